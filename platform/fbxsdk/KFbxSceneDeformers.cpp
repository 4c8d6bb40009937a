// The scene's geometry extras: blend shapes and deformers (skins with clusters, vertex caches).
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxScene.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

using fbxsdk::Connection;
using fbxsdk::Object;
using fbxsdk::Record;

namespace
{

// Values outside 0 to 0x7fffffff become -1, because a plain cast would cut them to a different
// index that looks valid: 4294967296 would turn into 0.
int ToIndex(std::int64_t value)
{
    return value >= 0 && value <= 0x7fffffffLL ? static_cast<int>(value) : -1;
}

// A matrix stored as 16 numbers in the SDK's element order; the identity when it is not
// whole.
KFbxXMatrix MatrixOf(const Record* record)
{
    KFbxXMatrix matrix;
    if (!record)
        return matrix;
    const std::vector<double> values = record->GetReals();
    if (values.size() < 16)
        return matrix;
    // The sixteen numbers run row by row, so k = 13 lands on Set(3, 1), the y translation in the
    // SDK's layout. Only elements are written: the matrix still remembers no rotation and unit
    // scaling, and a later SetR or SetS would rebuild the 3x3 part from those.
    for (int k = 0; k < 16; ++k)
        matrix.Set(k / 4, k % 4, values[static_cast<std::size_t>(k)]);
    return matrix;
}

// Sparse offsets of a shape record (Indexes, Vertices) scaled by factor(j) for the j-th index;
// indices outside the control points are dropped.
template <class Factor>
std::vector<std::pair<int, KFbxVector4>> ShapeOffsets(const Record& shape, std::size_t count,
                                                      Factor factor)
{
    std::vector<std::int64_t> indexes;
    std::vector<double> offsets;
    if (const Record* record = shape.Find("Indexes"))
        indexes = record->GetInts();
    if (const Record* record = shape.Find("Vertices"))
        offsets = record->GetReals();
    std::vector<std::pair<int, KFbxVector4>> result;
    // The loop ends with the shorter of the two arrays, counting only whole triples: 4 indexes
    // with 10 reals give three offsets, since j = 3 would need element 11.
    for (std::size_t j = 0; j < indexes.size() && 3 * j + 2 < offsets.size(); ++j)
    {
        if (indexes[j] < 0 || static_cast<std::uint64_t>(indexes[j]) >= count)
            continue;
        // The factor is asked for by position in Indexes, not in result, so a dropped index does
        // not shift the factors of those after it.
        const double f = factor(j);
        result.emplace_back(
            static_cast<int>(indexes[j]),
            KFbxVector4(offsets[3 * j] * f, offsets[3 * j + 1] * f, offsets[3 * j + 2] * f, 0.0));
    }
    return result;
}

// The most offsets ShapeOffsets can make of the shape record.
std::size_t OffsetBound(const Record& shape)
{
    // Mirrors the loop limit of ShapeOffsets and must change with it: 4 indexes and 10 reals give
    // min(4, 3) = 3. Dropped indices can only make the real number smaller.
    const Record* indexes = shape.Find("Indexes");
    const Record* offsets = shape.Find("Vertices");
    return indexes && offsets ? std::min(indexes->GetCount(), offsets->GetCount() / 3) : 0;
}

} // namespace

KFbxScene::~KFbxScene() = default;

// Builds the table that Sources searches, so it has to run before BuildShapes and BuildDeformers.
// It is a flat list of (destination, source) pairs sorted by destination, and running it again
// starts from empty.
void KFbxScene::IndexSources()
{
    m_sourcesByDestination.clear();
    // A connection whose source object is not found is left out here, which is why callers of
    // Sources can use its results without a null check.
    for (const Connection& connection : m_document->GetConnections())
        if (connection.type == "OO")
            if (const Object* source = m_document->FindObject(connection.source))
                m_sourcesByDestination.emplace_back(connection.destination, source);
    // Stable: the sources of one destination stay in connection order.
    std::stable_sort(m_sourcesByDestination.begin(), m_sourcesByDestination.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Binary search finds the first pair of the destination, then the run of equal ids is filtered;
// this relies on the sort in IndexSources. A null subtype matches every subtype. The result keeps
// connection order, which callers depend on when they take front() or back(), and a source
// connected twice appears twice.
std::vector<const Object*> KFbxScene::Sources(std::int64_t destination, const char* kind,
                                              const char* subtype) const
{
    std::vector<const Object*> found;
    auto first =
        std::lower_bound(m_sourcesByDestination.begin(), m_sourcesByDestination.end(), destination,
                         [](const auto& entry, std::int64_t id) { return entry.first < id; });
    for (; first != m_sourcesByDestination.end() && first->first == destination; ++first)
    {
        const Object* source = first->second;
        if (source->kind == kind && (!subtype || source->subtype == subtype))
            found.push_back(source);
    }
    return found;
}

// Gives each mesh the blend shapes of its geometry object, with offsets made for that geometry's
// control point count. It reads m_attributes, the table of IndexSources and the animations behind
// FindAnimation, so those must be in place first.
void KFbxScene::BuildShapes()
{
    bool blender = false;
    if (const Record* header = m_document->GetRoot().Find("FBXHeaderExtension"))
        if (const Record* creator = header->Find("Creator"))
            blender = creator->GetString().find("Blender") != std::string::npos;
    if (const Record* creator = m_document->GetRoot().Find("Creator"))
        blender = blender || creator->GetString().find("Blender") != std::string::npos;

    // The weight of a channel or inline shape in percent: its curve in the current take when
    // it has one, else the fixed value.
    auto weightOf = [this](const Object& object, const std::string& property,
                           double fixed) -> std::shared_ptr<const KFCurve>
    {
        // The animated property's own default goes before the object's property value, and that
        // before the fixed argument. A value without a curve is wrapped in a curve of its own, so
        // a shape's weight is never null and can be evaluated like an animated one.
        const KFbxAnimatedProperty* animated = FindAnimation(object.id, property);
        if (animated && animated->curves[0])
            return animated->curves[0];
        auto weight = std::make_shared<KFCurve>();
        weight->SetValue(animated && animated->defaults[0]
                             ? *animated->defaults[0]
                             : m_document->GetDouble(object, property, fixed));
        return weight;
    };

    // Meshes made from the same object share one list. A null entry means not built yet, while a
    // geometry without shapes gets an empty, non-null list and is not searched again.
    std::unordered_map<const Object*, std::shared_ptr<const std::vector<KFbxShape>>> made;
    for (const auto& attribute : m_attributes)
    {
        auto* mesh = dynamic_cast<KFbxMesh*>(attribute.get());
        const Object* object = mesh ? mesh->GetObject() : nullptr;
        if (!object || !mesh->GetDataRecord())
            continue;
        auto& shapes = made[object];
        if (!shapes)
        {
            auto list = std::make_shared<std::vector<KFbxShape>>();
            const std::size_t count = mesh->GetData().controlPoints.size();
            // 6.1 and 7.0-7.1: shapes inside the geometry, each weighted by a property of the
            // model (6.1) or geometry (7.x) that bears its name.
            for (const Record& child : mesh->GetDataRecord()->children)
            {
                if (child.name != "Shape")
                    continue;
                KFbxShape shape;
                shape.name = child.GetString();
                // The upper bound is counted before ShapeOffsets builds the list, so the size is
                // known ahead of the memory being used.
                CountDerived(OffsetBound(child) * sizeof(shape.offsets[0]), &child);
                shape.offsets = ShapeOffsets(child, count, [](std::size_t) { return 1.0; });
                shape.weight = weightOf(*object, shape.name, 0.0);
                list->push_back(std::move(shape));
            }
            // 7.2 on: blend-shape deformers with one channel per target.
            for (const Object* blendShape : Sources(object->id, "Deformer", "BlendShape"))
                for (const Object* channel :
                     Sources(blendShape->id, "Deformer", "BlendShapeChannel"))
                {
                    const auto targets = Sources(channel->id, "Geometry", "Shape");
                    if (targets.empty() || !targets.back()->record)
                        continue;
                    // With in-between targets the last one is the full shape.
                    const Record& target = *targets.back()->record;
                    std::vector<double> fullWeights;
                    if (channel->record)
                        if (const Record* record = channel->record->Find("FullWeights"))
                            fullWeights = record->GetReals();
                    // Needed to tell the two meanings of FullWeights apart: one number per target,
                    // or one per entry of the target's Indexes.
                    std::size_t indexCount = 0;
                    if (const Record* record = target.Find("Indexes"))
                        indexCount = record->GetInts().size();
                    // Blender writes a percentage per shape index rather than one per target.
                    const bool perIndex = fullWeights.size() == indexCount &&
                                          (blender || fullWeights.size() != targets.size());
                    // With one target, 200 indexes and 200 weights, the numbers are per index
                    // whoever wrote the file. With one target, one index and one weight both
                    // readings fit, and only a Blender file is read per index: a weight of 50 then
                    // halves the offset, while otherwise it stays whole.
                    KFbxShape shape;
                    shape.name = channel->name;
                    // One target may serve any number of channels, each with offsets of
                    // its own.
                    CountDerived(OffsetBound(target) * sizeof(shape.offsets[0]), &target);
                    // Reading fullWeights[j] stays in range because perIndex requires as many
                    // weights as the target has indexes, and j runs over those same indexes.
                    shape.offsets = ShapeOffsets(
                        target, count,
                        [&](std::size_t j) { return perIndex ? fullWeights[j] / 100.0 : 1.0; });
                    // The channel record's own number is only the last resort of weightOf; without
                    // it the weight is 0.
                    double percent = 0.0;
                    if (channel->record)
                        if (const Record* record = channel->record->Find("DeformPercent"))
                            percent = record->GetDouble();
                    shape.weight = weightOf(*channel, "DeformPercent", percent);
                    list->push_back(std::move(shape));
                }
            shapes = std::move(list);
        }
        if (!shapes->empty())
            mesh->SetShapes(shapes);
    }
}

// Builds the skins and vertex cache deformers of each geometry object once and shares the list
// between its meshes. The scene owns the results through m_deformers and m_caches; the lists hold
// plain pointers to them. IndexSources must have run and m_nodeById must be filled, or clusters
// find no bones.
void KFbxScene::BuildDeformers()
{
    const std::unordered_map<std::int64_t, KFbxNode*>& nodeById = m_nodeById;
    std::unordered_map<const Object*, KFbxCache*> caches;
    auto cacheOf = [&](const Object& deformer) -> KFbxCache*
    {
        const auto found = Sources(deformer.id, "Cache", nullptr);
        if (found.empty())
            return nullptr;
        // Taken by reference, so storing the new cache below also fills the map. Deformers
        // connected to the same cache object thus share one KFbxCache, even though the deformers
        // themselves are made per geometry.
        KFbxCache*& cache = caches[found.front()];
        if (!cache)
        {
            const Object& object = *found.front();
            // A type no int holds is of no known format (-1), not cut to one.
            const std::int64_t type = m_document->GetInt(object, "CacheFileType", 0);
            m_caches.push_back(std::make_unique<KFbxCache>(
                m_document->FindProperty(object, "CacheFileName").GetString(),
                m_document->FindProperty(object, "CacheAbsoluteFileName").GetString(),
                type >= INT_MIN && type <= INT_MAX ? static_cast<int>(type) : -1, m_folder));
            // The pointer stays good when m_caches grows, since growing moves the unique_ptrs and
            // not the caches they own.
            cache = m_caches.back().get();
        }
        return cache;
    };
    auto makeSkin = [&](const Object& object) -> KFbxDeformer*
    {
        auto skin = std::make_unique<KFbxSkin>(object.name);
        for (const Object* clusterObject : Sources(object.id, "Deformer", "Cluster"))
        {
            auto cluster = std::make_unique<KFbxCluster>();
            const Record* record = clusterObject->record;
            // A cluster is made again for every skin, and a skin for every geometry, that
            // the file connects it to.
            const Record* indexRecord = record->Find("Indexes");
            const Record* weightRecord = record->Find("Weights");
            // Counts the index and weight pairs before either array is copied. With a 4-byte int,
            // 100 indexes and 80 weights count as 80 * 12 = 960 bytes.
            CountDerived(std::min(indexRecord ? indexRecord->GetCount() : 0,
                                  weightRecord ? weightRecord->GetCount() : 0) *
                             (sizeof(int) + sizeof(double)),
                         record);
            std::vector<std::int64_t> indexes;
            std::vector<double> weights;
            if (indexRecord)
                indexes = indexRecord->GetInts();
            if (weightRecord)
                weights = weightRecord->GetReals();
            // Indices and weights are parallel arrays, so both are cut to the shorter one: 5
            // indexes with 3 weights leave three pairs.
            const std::size_t count = std::min(indexes.size(), weights.size());
            cluster->m_indices.reserve(count);
            // An index that ToIndex turns into -1 is kept rather than skipped, because skipping it
            // would pair every later index with the wrong weight. Users of m_indices therefore
            // have to expect -1.
            for (std::size_t i = 0; i < count; ++i)
                cluster->m_indices.push_back(ToIndex(indexes[i]));
            weights.resize(count);
            cluster->m_weights = std::move(weights);
            cluster->m_transform = MatrixOf(record->Find("Transform"));
            cluster->m_transformLink = MatrixOf(record->Find("TransformLink"));
            cluster->m_transformAssociateModel = MatrixOf(record->Find("TransformAssociateModel"));
            // The first connected model counts as the bone. When there is none, or no node was
            // made for it, m_link is not assigned.
            const auto links = Sources(clusterObject->id, "Model", nullptr);
            if (!links.empty())
                if (const auto link = nodeById.find(links.front()->id); link != nodeById.end())
                    cluster->m_link = link->second;
            skin->m_clusters.push_back(std::move(cluster));
        }
        m_deformers.push_back(std::move(skin));
        return m_deformers.back().get();
    };

    std::unordered_map<const Object*, std::shared_ptr<const std::vector<KFbxDeformer*>>> made;
    for (const auto& attribute : m_attributes)
    {
        auto* mesh = dynamic_cast<KFbxMesh*>(attribute.get());
        const Object* object = mesh ? mesh->GetObject() : nullptr;
        if (!object)
            continue;
        auto& deformers = made[object];
        if (!deformers)
        {
            auto list = std::make_shared<std::vector<KFbxDeformer*>>();
            // The list follows connection order. Subtypes other than the two below add nothing to
            // it; blend shapes are handled by BuildShapes.
            for (const Object* deformer : Sources(object->id, "Deformer", nullptr))
            {
                if (!deformer->record)
                    continue;
                if (deformer->subtype == "Skin")
                    list->push_back(makeSkin(*deformer));
                else if (deformer->subtype == "VertexCacheDeformer")
                {
                    // A deformer without an Active property counts as active, and one without a
                    // connected cache gets a null cache pointer.
                    m_deformers.push_back(std::make_unique<KFbxVertexCacheDeformer>(
                        deformer->name, m_document->GetInt(*deformer, "Active", 1) != 0,
                        m_document->FindProperty(*deformer, "ChannelName").GetString(),
                        cacheOf(*deformer)));
                    list->push_back(m_deformers.back().get());
                }
            }
            deformers = std::move(list);
        }
        if (!deformers->empty())
            mesh->SetDeformers(deformers);
    }
}
