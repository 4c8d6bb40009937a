#include "converters/collada/QuorinColladaExpansion.h"

#include "converters/collada/QuorinColladaReader.h"
#include "converters/collada/rt/CrtScene.h"
#include "core/Quorin3DVertex.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace quorin::collada
{

namespace
{

// What the scene document holds per entity and per table entry, measured on the release
// build (heap in use, rounded up): the entity with its name, ID registration and the links
// the conversion gives it.
constexpr double kTransformNodeBytes = 1024.0; // with its name and links to parent, transform
constexpr double kObjectBytes = 1536.0;        // with its links to geometry, material, tables
// What the OBJ writer holds per object while it writes: its world matrix, its runs of lines
// and the list of the vertices its faces use.
constexpr double kObjectWritingBytes = 1536.0;
constexpr double kUsedVertexBytes = 4.0;
constexpr double kTransformBytes = 768.0;
constexpr double kGeometryBytes = 1024.0;
constexpr double kVectorsTableBytes = 512.0;
constexpr double kCoordinatesTableBytes = 512.0;
constexpr double kPolygonsTableBytes = 1024.0;
constexpr double kVertexBytes = 32.0;     // a position or a normal
constexpr double kCoordinateBytes = 24.0; // a texture coordinate
constexpr double kTriangleBytes = 56.0;
constexpr double kTransformKeyBytes = 512.0;
constexpr double kVertexKeyBytes = 448.0; // the key and its storage, without the positions
constexpr double kKeyVertexBytes = static_cast<double>(sizeof(CQuorin3DVertex));

constexpr double kFramesPerSecond = 30.0;

const CrtGeometry* BaseGeometryOf(const CrtController* controller)
{
    if (const auto* skin = dynamic_cast<const CrtSkin*>(controller))
        return skin->m_baseGeometry;
    if (const auto* morph = dynamic_cast<const CrtMorph*>(controller))
        return morph->m_baseGeometry;
    return nullptr;
}

double TriangleCount(const CrtPolyGroup& group)
{
    return static_cast<double>(static_cast<const CrtTriangles&>(group).m_indices.size() / 3);
}

// One placement of a geometry: an object per triangle group, in the document and in the
// writer, whose triangles use three vertices each of their own.
double PlacedGeometryBytes(const CrtGeometry& geometry)
{
    double bytes = 0.0;
    for (const auto& group : geometry.m_groups)
        if (group->GetKind() == CrtPolyGroup::Kind::Triangles)
            bytes +=
                kObjectBytes + kObjectWritingBytes + 3.0 * TriangleCount(*group) * kUsedVertexBytes;
    return bytes;
}

// One conversion of a geometry: its vertex and normal tables, a polygons table and a
// geometry per triangle group.
double GeometryBytes(const CrtGeometry& geometry)
{
    const double vertices = static_cast<double>(geometry.GetVertexCount());
    double bytes = 2.0 * (kVectorsTableBytes + vertices * kVertexBytes);
    for (const auto& group : geometry.m_groups)
    {
        if (group->GetKind() != CrtPolyGroup::Kind::Triangles)
            continue;
        bytes += kPolygonsTableBytes + TriangleCount(*group) * kTriangleBytes + kGeometryBytes;
    }
    return bytes;
}

// The frames a controller is baked at: 0 to the frame of the scene's end time, as the
// reader bakes them (an end time without a frame bakes frame 0 only).
double FramesToBake(float endTime)
{
    const double last = kFramesPerSecond * static_cast<double>(endTime) + 0.5;
    if (!std::isfinite(last) || last < 0.0 ||
        last >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
        return 1.0;
    return std::floor(last) + 1.0;
}

class Estimator
{
public:
    explicit Estimator(const CrtScene& scene) : m_scene(scene) {}

    ExpansionEstimate Run()
    {
        ExpansionEstimate estimate;
        for (const auto& geometry : m_scene.m_geometries)
            estimate.bytes += GeometryBytes(*geometry);
        const CrtNode* root = m_scene.m_rootNode.get();
        if (!root)
            return estimate;
        CountOnce(root);
        const Chain placed = CostOfChain(root);
        estimate.bytes += placed.bytes + m_onceBytes;
        estimate.placements = placed.placements;
        return estimate;
    }

private:
    struct Chain
    {
        double bytes = 0.0;
        double placements = 0.0;
    };

    // A chain of siblings and everything under it, per placement of the chain. A subtree
    // shared by copies is one chain, costed once and counted as often as it is placed.
    Chain CostOfChain(const CrtNode* head)
    {
        if (!head)
            return {};
        const auto known = m_chains.find(head);
        if (known != m_chains.end())
            return known->second;
        Chain chain;
        for (const CrtNode* node = head; node; node = node->GetNextSibling())
        {
            const Chain below = CostOfChain(node->GetFirstChild());
            chain.bytes += PlacementBytes(*node) + below.bytes;
            chain.placements += 1.0 + below.placements;
        }
        m_chains.emplace(head, chain);
        return chain;
    }

    // Every placement of a node: its transform node and the objects of what it places.
    static double PlacementBytes(const CrtNode& node)
    {
        double bytes = kTransformNodeBytes;
        for (const CrtInstanceGeometry* instance : node.m_geometryInstances)
            if (instance && instance->m_geometry)
                bytes += PlacedGeometryBytes(*instance->m_geometry);
        for (const CrtInstanceController* instance : node.m_controllerInstances)
        {
            const CrtGeometry* base = instance && instance->m_controller
                                          ? BaseGeometryOf(instance->m_controller)
                                          : nullptr;
            if (base)
                bytes += PlacedGeometryBytes(*base);
        }
        return bytes;
    }

    // What the conversion makes once however often it is placed: per node of the scene
    // layer its transform and transform keys, per placed geometry its texture coordinates,
    // per controller instance its own geometry and vertex keys. Every node is owned by one
    // chain, so following owners only visits each once.
    void CountOnce(const CrtNode* head)
    {
        for (const CrtNode* node = head; node; node = node->GetNextSibling())
        {
            m_onceBytes += kTransformBytes;
            for (const CrtTransform& element : node->m_transforms)
                if (element.m_animation)
                    m_onceBytes += KeyTimeCount(element.m_animation) * kTransformKeyBytes;
            for (const CrtInstanceGeometry* instance : node->m_geometryInstances)
                if (instance && instance->m_geometry)
                    CountCoordinates(*instance->m_geometry);
            for (const CrtInstanceController* instance : node->m_controllerInstances)
                CountController(instance);
            if (node->IsOwner())
                CountOnce(node->GetFirstChild());
        }
    }

    void CountCoordinates(const CrtGeometry& geometry)
    {
        if (m_coordinates.insert(&geometry).second)
            m_onceBytes += kCoordinatesTableBytes +
                           static_cast<double>(geometry.GetVertexCount()) * kCoordinateBytes;
    }

    void CountController(const CrtInstanceController* instance)
    {
        const CrtGeometry* base =
            instance && instance->m_controller ? BaseGeometryOf(instance->m_controller) : nullptr;
        if (!base || !m_controllers.insert(instance).second)
            return;
        CountCoordinates(*base);
        m_onceBytes += GeometryBytes(*base) + kTransformBytes;
        const double positions = static_cast<double>(base->GetVertexCount()) * kKeyVertexBytes;
        m_onceBytes += FramesToBake(m_scene.m_endTime) * (kVertexKeyBytes + positions);
    }

    double KeyTimeCount(const CrtAnimation* animation)
    {
        const auto known = m_keyTimes.find(animation);
        if (known != m_keyTimes.end())
            return known->second;
        const double count =
            static_cast<double>(CQuorinColladaReader::CollectKeyTimes(animation).size());
        m_keyTimes.emplace(animation, count);
        return count;
    }

    const CrtScene& m_scene;
    std::unordered_map<const CrtNode*, Chain> m_chains;
    std::unordered_set<const CrtGeometry*> m_coordinates;
    std::unordered_set<const CrtInstanceController*> m_controllers;
    std::unordered_map<const CrtAnimation*, double> m_keyTimes;
    double m_onceBytes = 0.0;
};

} // namespace

ExpansionEstimate EstimateExpansion(const CrtScene& scene)
{
    return Estimator(scene).Run();
}

} // namespace quorin::collada
