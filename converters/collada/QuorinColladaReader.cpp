/*
 * Turns a COLLADA file, loaded into a scene layer by CrtDriver, into a CQuorinDocument. Import
 * loads the scene, lets go of the source documents and hands the scene to ConvertScene, which
 * weighs the result against the expansion budget before it builds anything. Materials and
 * geometries are converted first and filed under their scene-layer pointers; the walk over the
 * nodes then looks them up as it places objects. Animation is filed in the shared
 * CQuorinKeyFrameManager under the ID of the transform or vertex table it moves.
 */
#include "converters/collada/QuorinColladaReader.h"

#include "converters/collada/QuorinColladaExpansion.h"
#include "converters/collada/rt/CrtDriver.h"
#include "converters/collada/rt/CrtScene.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinErrorLog.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "core/animation/QuorinMatrixFactories.h"
#include "support/ExpansionBudget.h"
#include "support/SameFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{

// Has to equal the rate used by the expansion estimate, which predicts from it how many frames
// BakeVertexKeys will make.
constexpr double kFramesPerSecond = 30.0;

// A matrix of the scene layer (column by column) as a scene matrix.
CQuorinMatrix FromCrtMatrix(const CrtMatrix& m)
{
    CQuorinMatrix result;
    // Row 1, column 3 reads m[4 * 3 + 1], that is m[13]. Swapping the two indices would transpose
    // every matrix.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(row, column) = m[static_cast<std::size_t>(4 * column + row)];
    return result;
}

// The product, in order, of the matrices that are not the identity.
CQuorinMatrix ProductOfNonIdentity(const std::vector<CQuorinMatrix>& matrices, std::size_t count)
{
    // Multiplies the first count matrices only, so count must not exceed the size of the vector. A
    // count of 0 gives the default matrix.
    CQuorinMatrix product;
    for (std::size_t i = 0; i < count; ++i)
        if (!matrices[i].IsIdentity())
            product *= matrices[i];
    return product;
}

// A null controller fails both casts and gives null, as does a controller that is neither skin nor
// morph. A kind added here has to be added to the estimate too, or its placements would be
// converted without being weighed.
CrtGeometry* BaseGeometryOf(const CrtController* controller)
{
    if (const auto* skin = dynamic_cast<const CrtSkin*>(controller))
        return skin->m_baseGeometry;
    if (const auto* morph = dynamic_cast<const CrtMorph*>(controller))
        return morph->m_baseGeometry;
    return nullptr;
}

// The controller keeps ownership of the result, and its contents belong to the scene's last
// Update. BakeVertexKeys therefore copies the vertices out at every frame.
const CrtGeometry* DeformedGeometryOf(const CrtController* controller)
{
    if (const auto* skin = dynamic_cast<const CrtSkin*>(controller))
        return skin->m_deformedGeometry.get();
    if (const auto* morph = dynamic_cast<const CrtMorph*>(controller))
        return morph->m_deformedGeometry.get();
    return nullptr;
}

// Room for a table of count entries; tables count in int, so larger ones just grow.
int ReserveCount(std::size_t count)
{
    return count <= static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? static_cast<int>(count)
               : 0;
}

void FileKey(std::unique_ptr<CQuorinKeyFrameData> key, int frame)
{
    CQuorinKeyFrameManager* manager = CQuorinKeyFrameManager::GetInstance();
    // The key covers this single frame. Its frames have to be set before the move below, which
    // leaves key empty.
    key->SetFrames(frame, frame);
    key->SetCurrentFrame(frame);
    // The keys the new one replaces are handed back and freed here.
    manager->GetOverlappingKeys(std::move(key));
    // The end frame only grows here: with an end of 50, a key at frame 20 leaves it at 50.
    if (frame > manager->GetEndFrame())
        manager->SetEndFrame(frame);
}

} // namespace

// Drops one leading quote, then cuts the text at the next quote: "a.dae" in quotes followed by
// options gives a.dae. A path without quotes comes back unchanged.
std::string ColladaLoadPath(const CQuorinString& path)
{
    std::string text = path.ToNarrow();
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    const std::size_t quote = text.find('"');
    if (quote != std::string::npos)
        text.resize(quote);
    return text;
}

// Runs one import with a reader of its own. The failure text is written only when no document
// comes back, while leftOut is overwritten either way: it is empty after a failed load, but filled
// when the budget refused a scene that did load.
CQuorinDocument* ImportColladaFile(CQuorinString path, std::string* failure,
                                   std::vector<CrtLeftOutReference>* leftOut)
{
    const auto reader = std::make_unique<CQuorinColladaReader>();
    CQuorinDocument* document = reader->Import(std::move(path));
    if (!document && failure)
        *failure = reader->GetFailureReason();
    if (leftOut)
        *leftOut = reader->GetLeftOutReferences();
    return document;
}

std::vector<quorin::ImportOutcome::LeftOutPart>
LeftOutParts(const std::vector<CrtLeftOutReference>& leftOut)
{
    // What the documents write may hold line breaks: each line stays one line.
    using support::printable_path;
    std::vector<quorin::ImportOutcome::LeftOutPart> parts;
    for (const CrtLeftOutReference& reference : leftOut)
    {
        // With the target b.dae and the reason "not found", why reads: cannot read "b.dae": not
        // found. Without a target it is the reason alone.
        quorin::ImportOutcome::LeftOutPart part;
        part.what = "the reference \"" + printable_path(reference.m_reference) + "\" in \"" +
                    printable_path(reference.m_document) + "\"";
        if (!reference.m_target.empty())
            part.why = "cannot read \"" + printable_path(reference.m_target) + "\": ";
        part.why += printable_path(reference.m_reason);
        parts.push_back(std::move(part));
    }
    return parts;
}

// The document is made with the reader and every conversion step creates its entities in it.
// Import makes no new one, so a second import with the same reader would add to the same document.
CQuorinColladaReader::CQuorinColladaReader() : m_document(CQuorinDocument::Create(true)) {}

CQuorinDocument* CQuorinColladaReader::Import(CQuorinString path)
{
    CrtDriver& driver = CrtDriver::Instance();
    driver.Init();
    // Both results are cleared before loading, so a failed load can't report what an earlier
    // import left behind.
    m_failureReason.clear();
    m_leftOutReferences.clear();
    m_scene = driver.Load(ColladaLoadPath(path));
    if (!m_scene)
    {
        m_failureReason = driver.GetLoadFailure();
        return nullptr;
    }
    // Copied while the scene still exists, because DeleteScene below ends it. They are kept even
    // if the conversion is then refused.
    m_leftOutReferences = m_scene->GetLeftOutReferences();
    // The conversion reads the scene alone: the documents go before the scene document grows.
    m_scene->CloseDocuments();
    CQuorinDocument* converted = ConvertScene(m_scene);
    if (!converted)
        m_failureReason = m_expansionFailure;
    // The driver owns the scene, so it is released through the driver. ConvertScene has by now
    // cleared its maps and m_scene, so the reader holds no pointers into it.
    driver.DeleteScene();
    return converted;
}

// Returns the reader's document, or null with m_expansionFailure set when the estimate is over
// budget. The caller keeps the scene and has to delete it.
CQuorinDocument* CQuorinColladaReader::ConvertScene(CrtScene* scene)
{
    m_scene = scene;
    CQuorinDocument* converted = nullptr;
    if (FitsExpansionBudget())
    {
        // The order matters: ConvertInstance skips a group that has no converted geometry and
        // leaves the material null when it finds none, so walking the nodes first would lose
        // objects without any error.
        ConvertMaterials();
        ConvertGeometries();
        ConvertNode(m_scene->m_rootNode.get(), nullptr);
        converted = m_document;
    }
    // The maps are keyed by addresses in this scene. Kept longer, they could match unrelated
    // objects of a later scene that happen to lie at the same addresses.
    m_materials.clear();
    m_geometries.clear();
    m_nodeTransforms.clear();
    m_textureCoordinates.clear();
    m_controllers.clear();
    m_scene = nullptr;
    return converted;
}

bool CQuorinColladaReader::FitsExpansionBudget()
{
    m_expansionFailure.clear();
    const quorin::collada::ExpansionEstimate estimate =
        quorin::collada::EstimateExpansion(*m_scene);
    // An infinite or NaN estimate fails this comparison and is refused like any other that is too
    // large.
    if (estimate.bytes <= static_cast<double>(m_expansionBudget))
        return true;
    constexpr double kMiB = 1024.0 * 1024.0;
    // Nested placements can pass what a double holds.
    const auto count = [](double value)
    {
        char text[64];
        if (std::isfinite(value))
            std::snprintf(text, sizeof text, "%.15g", value);
        else
            std::snprintf(text, sizeof text, "more than %.15g", std::numeric_limits<double>::max());
        return std::string(text);
    };
    // The needed size is rounded up so that a narrow refusal still reads as larger than the limit:
    // 512.2 MiB against a budget of 512 is reported as 513.
    m_expansionFailure =
        "its " + count(estimate.placements) + " node placements and what they carry would take " +
        count(std::ceil(estimate.bytes / kMiB)) + " MiB, more than the " +
        count(static_cast<double>(m_expansionBudget) / kMiB) + " MiB a conversion may build";
    return false;
}

void CQuorinColladaReader::ConvertMaterials()
{
    for (const auto& material : m_scene->m_materials)
    {
        CQuorinMaterial* converted = CQuorinMaterial::Create(m_document);
        // Filed before the effect is checked, so a material without an effect can still be bound
        // to objects and keeps its default colors.
        m_materials[material.get()] = converted;
        converted->SetName(CQuorinString(material->m_id.c_str()));
        CQuorinBasicGeneralMaterial* general = converted->GetGeneralMaterial();
        const CrtEffect* effect = material->m_effect;
        if (!general || !effect)
            continue;
        const auto set = [](CQuorinColor& target, const CrtColor& c)
        { target.Set(c.r, c.g, c.b, c.a); };
        general->SetAmbientColor(effect->m_ambient.r, effect->m_ambient.g, effect->m_ambient.b,
                                 effect->m_ambient.a);
        general->SetDiffuseColor(effect->m_diffuse.r, effect->m_diffuse.g, effect->m_diffuse.b,
                                 effect->m_diffuse.a);
        general->SetSpecularColor(effect->m_specular.r, effect->m_specular.g, effect->m_specular.b,
                                  effect->m_specular.a);
        set(general->GetEmissionColor(), effect->m_emission);

        const CrtColor& transparent = effect->m_transparent;
        // In RGB_ZERO mode the average of the color, scaled by the transparency, is taken away
        // from 1: white with a transparency of 0.25 gives 1 - 0.25 * 3 / 3 = 0.75. In the other
        // modes the color's alpha is multiplied by the transparency: 1 * 0.25 gives 0.25.
        double alpha = 0.0;
        if (effect->m_opaqueMode == "RGB_ZERO")
            alpha = 1.0 - static_cast<double>(effect->m_transparency) *
                              (static_cast<double>(transparent.r) + transparent.g + transparent.b) /
                              3.0;
        else
            alpha = static_cast<double>(transparent.a) * effect->m_transparency;
        // An effect without transparency has a transparency of 0: opaque, not invisible.
        if (alpha < 1e-9)
            alpha = 1.0;
        general->SetAlpha(alpha);

        for (const CrtImage* image : effect->m_textureImages)
            if (image)
                general->SetTextureFilename(CQuorinString(image->m_fileName.c_str()), 0);
    }
}

// Converts every geometry once, placed or not. Plain instances share these tables; controllers
// convert their base geometry again to get tables they can animate.
void CQuorinColladaReader::ConvertGeometries()
{
    for (const auto& geometry : m_scene->m_geometries)
        ConvertGeometry(geometry.get(), nullptr, nullptr);
}

// Makes one vertex table and one normal table for the whole geometry, then a polygons table and a
// geometry for each triangle group on top of them. The two out parameters may be null;
// ConvertController uses them to get at the tables it animates.
void CQuorinColladaReader::ConvertGeometry(const CrtGeometry* geometry,
                                           CQuorinVerticiesTable** verticesOut,
                                           CQuorinVerticiesNormalsTable** normalsOut)
{
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(m_document);
    CQuorinVerticiesNormalsTable* normals = CQuorinVerticiesNormalsTable::Create(m_document);
    const std::size_t count = geometry->GetVertexCount();
    // Straight into the tables' storage: one call per corner of every mesh adds up.
    CQuorinBasicVerticesTable& vertexStorage = vertices->GetStorage();
    CQuorinBasicVerticesTable& normalStorage = normals->GetStorage();
    vertexStorage.Reserve(ReserveCount(count));
    normalStorage.Reserve(ReserveCount(count));
    // Entry i of both tables belongs to vertex i, and the triangles below use that one index, so
    // no vertex may be skipped or reordered here.
    for (std::size_t i = 0; i < count; ++i)
    {
        const float* p = geometry->GetPosition(i);
        const float* n = geometry->GetNormal(i);
        vertexStorage.Add(CQuorin3DVertex(p[0], p[1], p[2]));
        normalStorage.Add(CQuorin3DVertex(n[0], n[1], n[2]));
    }
    if (verticesOut)
        *verticesOut = vertices;
    if (normalsOut)
        *normalsOut = normals;

    const CQuorinString name(geometry->m_id.c_str());
    for (const auto& group : geometry->m_groups)
    {
        // A group of another kind gets no entry in m_geometries, which makes ConvertInstance pass
        // over it. The static_cast below relies on this check.
        if (group->GetKind() != CrtPolyGroup::Kind::Triangles)
            continue;
        const auto& indices = static_cast<const CrtTriangles&>(*group).m_indices;
        CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(m_document);
        // An incomplete last triangle is dropped: 7 indices give two triangles, from 0 to 5. The
        // estimate's division by 3 counts the same way.
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
            polygons->AddTriangle(indices[t], indices[t + 1], indices[t + 2], 0, 0, 0);
        CQuorinGeometry* converted = CQuorinGeometry::Create(m_document);
        converted->SetName(name);
        converted->SetVerticiesTable(vertices);
        // Without normals in the file the writer computes them; zero normals would be wrong.
        if (group->m_hasNormals)
            converted->SetVerticiesNormalsTable(normals);
        converted->SetPolygonsTable(polygons);
        // Converting the same geometry again overwrites the entry. That is how the objects of a
        // controller come to use the controller's own tables.
        m_geometries[group.get()] = converted;
    }
}

// A null node does nothing, which covers a scene without a root and ends the recursion at nodes
// without children. Only the depth of the tree uses up the call stack.
void CQuorinColladaReader::ConvertNode(CrtNode* node, CQuorinSceneNode* parent)
{
    // Siblings in a loop: a node may have very many children.
    for (; node; node = node->GetNextSibling())
        ConvertOneNode(node, parent);
}

// Runs once per placement: a node in a shared subtree gets a new transform node each time, but all
// of them share one transform and so one set of keys.
void CQuorinColladaReader::ConvertOneNode(CrtNode* node, CQuorinSceneNode* parent)
{
    CQuorinTransformNode* converted = CQuorinTransformNode::Create(m_document);
    converted->SetName(CQuorinString(node->m_id.c_str()));
    CQuorinSceneNode::SetParent(converted, parent);
    // ConvertTransform must run only once per node, because evaluating the animation changes the
    // node's elements; a second run would take the values of the last key for the static ones. It
    // adds nothing to this map, so the reference stays good across the call.
    CQuorinTransform*& transform = m_nodeTransforms[node];
    if (!transform)
        transform = ConvertTransform(node);
    CQuorinSceneNode::SetTransform(transform, converted);

    for (const CrtInstanceGeometry* instance : node->m_geometryInstances)
    {
        if (!instance || !instance->m_geometry)
            continue;
        converted->SetNodeKind(CQuorinSceneNode::kNodeKindPart);
        ConvertInstance(instance->m_geometry, converted, nullptr, instance->m_materials);
    }
    for (const CrtInstanceController* instance : node->m_controllerInstances)
        ConvertController(instance, converted);
    ConvertNode(node->GetFirstChild(), converted);
}

// The first placement of an instance converts the base geometry anew and bakes its vertex keys;
// later placements reuse what was recorded. A null instance, or a controller without a base
// geometry, places nothing.
void CQuorinColladaReader::ConvertController(const CrtInstanceController* instance,
                                             CQuorinTransformNode* parent)
{
    CrtController* controller = instance ? instance->m_controller : nullptr;
    const CrtGeometry* base = controller ? BaseGeometryOf(controller) : nullptr;
    if (!base)
        return;
    // The record is filled in through this reference, and nothing called below adds to
    // m_controllers.
    const auto [placed, first] = m_controllers.try_emplace(instance);
    ConvertedController& record = placed->second;
    if (first)
    {
        // The controller's objects get tables of their own, which its vertex keys animate.
        CQuorinVerticiesTable* vertices = nullptr;
        CQuorinVerticiesNormalsTable* normals = nullptr;
        ConvertGeometry(base, &vertices, &normals);
        // Baking comes after the conversion because the keys are filed under the ID of the new
        // vertex table.
        if (vertices && normals)
            BakeVertexKeys(controller, vertices);
        if (const auto* skin = dynamic_cast<const CrtSkin*>(controller))
        {
            // The bind shape matrix goes on the objects themselves, below the node's own
            // transform. It is made once and shared by all placements of the instance.
            record.transform = CQuorinTransform::Create(m_document);
            record.transform->SetMatrix(FromCrtMatrix(skin->m_bindShapeMatrix));
        }
        // Remembers which geometries belong to this instance. Another controller on the same base
        // geometry may replace the entries in m_geometries before this instance is placed again,
        // and the record lets the later placement put them back.
        for (const auto& group : base->m_groups)
        {
            const auto converted = m_geometries.find(group.get());
            if (converted != m_geometries.end())
                record.geometries.emplace_back(group.get(), converted->second);
        }
    }
    else
    {
        // Baking again would give the same keys (the scene is sampled at the same times),
        // so a later placement shows the tables of the first, as a new conversion would
        // have shown its own.
        for (const auto& [group, geometry] : record.geometries)
            m_geometries[group] = geometry;
    }
    parent->SetNodeKind(CQuorinSceneNode::kNodeKindPart);
    // Picks its geometries from m_geometries, so this controller's entries have to be in place by
    // now.
    ConvertInstance(base, parent, record.transform, instance->m_materials);
}

// Reads the element's current values: the static ones before any evaluation, the animated ones
// after it. Null and unhandled kinds give the default matrix, which leaves the product as it is.
CQuorinMatrix CQuorinColladaReader::TransformMatrix(const CrtTransform* transform)
{
    if (!transform)
        return CQuorinMatrix();
    const CrtTransform& t = *transform;
    switch (t.m_kind)
    {
    case CrtTransform::kRotate:
        // The angle is stored in degrees and passed on in radians: 90 becomes about 1.5708.
        return Matrix4Rotation(t.m_w * 3.1415926535 / 180.0, t.m_x, t.m_y, t.m_z);
    case CrtTransform::kTranslate:
        return Matrix4Translation(t.m_x, t.m_y, t.m_z);
    case CrtTransform::kMatrix:
        return FromCrtMatrix(t.m_matrix);
    case CrtTransform::kScale:
        return Matrix4Scale(t.m_x, t.m_y, t.m_z);
    default:
        return CQuorinMatrix();
    }
}

// Multiplies the node's elements in file order into one matrix and files a key under the
// transform's ID for each key time that has a frame. For a static translation T followed by an
// animated rotation R, the key at a frame is T * R at that time, and a static scale S after them
// turns it into T * R * S.
CQuorinTransform* CQuorinColladaReader::ConvertTransform(CrtNode* node)
{
    CQuorinTransform* result = CQuorinTransform::Create(m_document);
    const CQuorinID id = result->GetID();
    CQuorinKeyFrameManager* manager = CQuorinKeyFrameManager::GetInstance();
    std::vector<CQuorinMatrix> matrices;
    matrices.reserve(node->m_transforms.size());
    for (CrtTransform& element : node->m_transforms)
    {
        // Has to be taken before Evaluate writes animated values into the element, since the
        // transform's static matrix is built from these at the end.
        const CQuorinMatrix staticMatrix = TransformMatrix(&element);
        matrices.push_back(staticMatrix);
        CrtAnimation* animation = element.m_animation;
        if (!animation)
        {
            // A static element after animated ones: their keys take it on.
            if (manager->HasKeys(id))
            {
                std::vector<CQuorinKeyFrameData*> keys;
                manager->GetKeys(id, keys);
                for (CQuorinKeyFrameData* key : keys)
                    if (auto* transformKey = dynamic_cast<CQuorinKeyFrameDataTransform*>(key))
                        for (CQuorinMatrix& matrix : transformKey->GetMatrices())
                            matrix = matrix * staticMatrix;
            }
            continue;
        }
        for (const float time : CollectKeyTimes(animation))
        {
            const std::optional<int> frame = FrameOfTime(time);
            if (!frame)
                continue;
            // Only the channels bound to this element drive it.
            for (const int index : element.m_channelIndices)
            {
                // An index that names no channel of this animation is passed over rather than read
                // out of bounds.
                if (index < 0 || static_cast<std::size_t>(index) >= animation->m_channels.size())
                    continue;
                const CrtAnimChannel* channel =
                    animation->m_channels[static_cast<std::size_t>(index)].get();
                animation->Evaluate(&element, channel->m_targetKind, channel, time);
            }
            // Built only after all bound channels have been evaluated, so one matrix holds, say,
            // the x, y and z of the same time.
            const CQuorinMatrix animated = TransformMatrix(&element);
            // Everything that stands before this element at this frame. A key already filed there
            // supplies its matrix; otherwise it is the static product without the last entry,
            // which is this element's own: with two matrices collected, only the first counts.
            CQuorinMatrix head;
            auto* existing =
                dynamic_cast<CQuorinKeyFrameDataTransform*>(manager->GetKeyAtFrame(id, *frame));
            if (existing)
            {
                // GetMatrix takes no frame, so the key is set to the wanted one first.
                existing->SetCurrentFrame(*frame);
                head = existing->GetMatrix();
            }
            else
                head = ProductOfNonIdentity(matrices, matrices.size() - 1);
            // Filing the new key frees those it overlaps, which can include existing. head is a
            // copy and stays valid, but existing must not be used after this.
            FileKey(CQuorinKeyFrameDataTransform::Create(head * animated, id), *frame);
        }
    }
    result->SetMatrix(ProductOfNonIdentity(matrices, matrices.size()));
    return result;
}

// Creates one object per converted group below parent. A null transform leaves the objects with
// none of their own.
void CQuorinColladaReader::ConvertInstance(const CrtGeometry* geometry,
                                           CQuorinTransformNode* parent,
                                           CQuorinTransform* transform, const Bindings& bindings)
{
    // The coordinates are the geometry's own: every instance of it shares one table.
    CQuorinTextureCoordinatesTable*& coordinates = m_textureCoordinates[geometry];
    if (!coordinates)
        coordinates = CreateTextureCoordinates(geometry);
    for (const auto& group : geometry->m_groups)
    {
        const auto converted = m_geometries.find(group.get());
        if (converted == m_geometries.end())
            continue;
        CQuorinMaterial* material = nullptr;
        for (const auto& binding : bindings)
        {
            if (binding && binding->m_symbol == group->m_materialSymbol)
            {
                const auto found = m_materials.find(binding->m_material);
                if (found != m_materials.end())
                    material = found->second;
                // The first binding with the group's symbol decides, even if its material was not
                // converted; the object then gets a null material, as it does when no binding
                // matches.
                break;
            }
        }
        CQuorin3DObject* object = CQuorin3DObject::Create(m_document);
        CQuorinSceneNode::SetParent(object, parent);
        object->SetGeometry(converted->second);
        object->SetMaterial(material);
        object->SetTextureCoordinatesTable(coordinates);
        if (transform)
            CQuorinSceneNode::SetTransform(transform, object);
    }
}

// Adds one coordinate per vertex in vertex order, so entry i belongs to entry i of the vertex
// table.
CQuorinTextureCoordinatesTable*
CQuorinColladaReader::CreateTextureCoordinates(const CrtGeometry* geometry)
{
    CQuorinTextureCoordinatesTable* table = CQuorinTextureCoordinatesTable::Create(m_document);
    const std::size_t count = geometry->GetVertexCount();
    for (std::size_t i = 0; i < count; ++i)
    {
        const float* uv = geometry->GetTexCoord(i);
        table->AddCoordinate(uv[0], uv[1]);
    }
    return table;
}

// Merges the key times of all curves, so that a key is made wherever any of them has one: {0, 1}
// and {0.5, 1} give {0, 0.5, 1}. The estimate calls this too, so a change here also changes the
// weight of transform keys.
std::vector<float> CQuorinColladaReader::CollectKeyTimes(const CrtAnimation* animation)
{
    std::vector<float> times;
    if (!animation)
        return times;
    for (const CrtAnimCurve& curve : animation->m_curves)
        times.insert(times.end(), curve.m_times.begin(), curve.m_times.end());
    std::sort(times.begin(), times.end());
    // std::unique removes only neighboring duplicates, hence the sort before it.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::optional<int> CQuorinColladaReader::FrameOfTime(double seconds)
{
    // Adding a half makes the cut below round to the nearest frame: 0.99 s gives 29.7 + 0.5 =
    // 30.2, so frame 30. The limits lie one past the int range because the cut drops the fraction,
    // so 2147483647.9 still fits.
    const double frame = kFramesPerSecond * seconds + 0.5;
    // The cut to an int is only defined for values that fit.
    if (!std::isfinite(frame) ||
        frame <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0 ||
        frame >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
    {
        CrtPrint("Key time %g s has no frame, skipped it.\n", seconds);
        return std::nullopt;
    }
    return static_cast<int>(frame);
}

// Each call makes new tables, so every key keeps its own shape while the scene goes on to deform
// the same geometry for the next frame.
std::pair<CQuorinKeyFrameDataVertices::Storage, CQuorinKeyFrameDataVertices::Storage>
CQuorinColladaReader::ConvertDeformedVertices(const CrtGeometry* geometry)
{
    auto positions = std::make_shared<CQuorinBasicVerticesTable>();
    auto normals = std::make_shared<CQuorinBasicVerticesTable>();
    const std::size_t count = geometry->GetVertexCount();
    positions->Reserve(ReserveCount(count));
    normals->Reserve(ReserveCount(count));
    for (std::size_t i = 0; i < count; ++i)
    {
        const float* p = geometry->GetPosition(i);
        const float* n = geometry->GetNormal(i);
        positions->Add(CQuorin3DVertex(p[0], p[1], p[2]));
        normals->Add(CQuorin3DVertex(n[0], n[1], n[2]));
    }
    return {std::move(positions), std::move(normals)};
}

// Plays the scene frame by frame and files the deformed positions as keys of the given table. It
// needs m_scene to be set, which ConvertScene sees to.
void CQuorinColladaReader::BakeVertexKeys(CrtController* controller,
                                          const CQuorinVerticiesTable* vertices)
{
    // The last frame is included: an end time of 2 s gives frame 60 and so 61 passes. An end time
    // without a frame bakes frame 0 only, as the estimate assumes.
    const int last = FrameOfTime(m_scene->m_endTime).value_or(0);
    // Every run starts from the clock at 0, whatever ran before.
    CrtScene::ResetClock();
    for (int i = 0; i <= last; ++i)
    {
        // Worked out from the frame number rather than added up step by step, so rounding errors
        // don't build up over a long animation.
        m_scene->m_requestedTime = static_cast<float>(i / kFramesPerSecond);
        m_scene->Update();
        // Fetched after Update so that it shows the requested time. A frame without a deformed
        // geometry gets no key, and the loop goes on.
        const CrtGeometry* deformed = DeformedGeometryOf(controller);
        if (!deformed)
            continue;
        FileKey(CQuorinKeyFrameDataVertices::Create(ConvertDeformedVertices(deformed).first,
                                                    vertices->GetID()),
                i);
    }
    // Puts the requested time and the clock back to 0, so the next controller doesn't start from
    // the end of this run.
    m_scene->m_requestedTime = 0.0f;
    CrtScene::ResetClock();
}
