/*
 * Loads a file into an SDK scene and rebuilds it as a new scene document of transform nodes, mesh
 * objects, materials and animation keys. Import runs the sequence: ConvertScene first has
 * PlanScene estimate the size, then prepares every node, then converts them parents first. Three
 * containers filled in step (scene nodes, FBX nodes and the map from an FBX node to its position)
 * let a child find the scene node of its parent. One running byte total, begun by the plan and
 * raised by ReserveKeyFrames, limits geometry and animation together. A scene over the limit gives
 * no document, while animation over it is left out and the static scene stays.
 */
#include "converters/fbx/QuorinFbxReaderState.h"

#include "converters/fbx/QuorinFbxVertexSampler.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/Quorin3DVertex.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/animation/QuorinKeyFrameData.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "platform/fbxsdk/KFbxConverters.h"
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "support/ExpansionBudget.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace
{

// The stream options the import sets, in this order, and the one that follows the
// animation choice.
constexpr const char* kImportedParts[] = {"MATERIAL", "TEXTURE", "LINK",
                                          "SHAPE",    "GOBO",    "GLOBAL SETTINGS"};
constexpr const char* kAnimationOption = "ANIMATION";

CQuorinMatrix ToSceneMatrix(const KFbxXMatrix& matrix)
{
    // The SDK keeps the translation in the fourth row, the scene core in the fourth column.
    CQuorinMatrix result;
    // Swapping the indices transposes the matrix: the SDK's x translation, at row 3, column 0,
    // lands in result(0, 3).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = matrix.Get(c, r);
    return result;
}

// Each node before its children, children in order, as a recursive walk would go; walked
// with a list rather than by recursion, because a file may nest models very deeply.
template <class Visit> void VisitNodeThenChildren(KFbxNode* node, Visit visit)
{
    // Used as a stack: the node added last is visited next, so a whole subtree is finished before
    // the next sibling begins.
    std::vector<KFbxNode*> pending{node};
    while (!pending.empty())
    {
        KFbxNode* current = pending.back();
        pending.pop_back();
        if (!current)
            continue;
        visit(current);
        // Children are pushed last to first so that they come off in order: for A, B, C the stack
        // receives C, B, A, and A with everything below it is visited before B. They are read
        // after the visit, so the walk sees the node as the visitor left it.
        for (int i = current->GetChildCount(); i-- > 0;)
            pending.push_back(current->GetChild(i));
    }
}

// What the scene document holds for what the conversion makes, in bytes, as measured on this
// build: a node's transform node and transform; a mesh object with its transform, geometry
// and vertex, normal, texture-coordinate and polygon tables; a polygon corner's vertex,
// normal and coordinates, and a triangle, with the headroom of tables that grow by doubling;
// a transform key.
constexpr std::uint64_t kNodeBytes = 2048;
constexpr std::uint64_t kMeshObjectBytes = 5120;
constexpr std::uint64_t kCornerBytes = 128;
constexpr std::uint64_t kTriangleBytes = 96;
constexpr std::uint64_t kTransformKeyBytes = 384;

// A sum that would wrap stays at the largest value instead, so an enormous scene still compares as
// over the budget. The test subtracts from the maximum because adding first would already have
// wrapped.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t MiB(std::uint64_t bytes)
{
    // Rounds up to whole mebibytes: 1 byte gives 1, and 1048577 bytes give 2.
    return (bytes + (1u << 20) - 1) >> 20;
}

// The direct-array position of a control point's value in an element mapped by control point.
int ControlPointItem(const KFbxLayerElement& element, int controlPoint)
{
    // With an index array the control point selects an index, and that index selects the value;
    // otherwise the control point is itself the position. Callers check first that the reference
    // mode is one of the direct kinds.
    return element.GetReferenceMode() == KFbxLayerElement::eINDEX_TO_DIRECT
               ? element.GetIndexArray().GetAt(controlPoint)
               : controlPoint;
}

} // namespace

CQuorinFbxReaderState::~CQuorinFbxReaderState() = default;

void CQuorinFbxReaderState::ClearLists()
{
    m_sceneNodes.clear();
    m_fbxNodes.clear();
    m_positionOfNode.clear();
    m_convertedMaterials.clear();
    m_sceneMaterials.clear();
    m_objects.clear();
    m_objectCount = 0;
    m_currentNode = nullptr;
    // Only the pointer is dropped. The document itself was returned to the caller of the import
    // that made it and is not freed here.
    m_document = nullptr;
    m_plannedBytes = 0;
    m_refusal.clear();
}

// Gives the new document, or null with the reason in m_failureReason. Every failure leaves through
// Fail, which also frees the SDK manager, whatever keepSdkManager says.
CQuorinDocument* CQuorinFbxReaderState::Import(bool importAnimation, bool keepSdkManager,
                                               const CQuorinString& path)
{
    m_importAnimation = importAnimation;
    m_failureReason.clear();
    // Lists of an earlier import name nodes of a document and a scene that may be gone.
    ClearLists();
    // The path reaches the layer as UTF-8.
    const std::string narrowPath = path.ToNarrow();

    // A manager kept by the previous import is freed with its scene now.
    m_sdkManager = KFbxSdkManager::Create();
    if (!m_sdkManager)
        return Fail("out of memory");
    KFbxSdkManager* manager = m_sdkManager.get();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    KFbxStreamOptionsFbxReader* options = KFbxStreamOptionsFbxReader::Create(manager, "");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");

    int format = -1;
    // A file whose format is not recognised is still tried with the native reader, so a failure to
    // open it is reported with the importer's own reason.
    if (!manager->GetIOPluginRegistry()->DetectFileFormat(narrowPath.c_str(), format))
        format = manager->GetIOPluginRegistry()->GetNativeReaderFormat();
    importer->SetFileFormat(format);

    if (!importer->Initialize(narrowPath.c_str()))
        return Fail(importer->GetLastErrorReason());

    for (const char* part : kImportedParts)
        options->SetOption(part, true);
    options->SetOption(kAnimationOption, importAnimation);
    // A body that cannot be read (or a password) gives no document: an empty scene converted
    // in its place would replace an older output with nothing.
    if (!importer->Import(scene, options))
        return Fail(importer->GetLastErrorReason());
    // ConvertMaterial finds textures only through the properties of a material, so for other
    // formats the textures have to be connected to the materials before the scene is converted.
    if (!importer->IsFBX())
    {
        KFbxMaterialConverter converter(manager, nullptr);
        converter.ConnectTexturesToMaterials(scene);
    }
    // The options and the importer have done their work; the scene must stay, because the
    // conversion below reads it.
    options->Destroy();
    importer->Destroy();

    ConvertScene(scene);
    // ConvertScene returns nothing, so the text left by PlanScene is what tells a refused scene
    // from a converted one. No document exists yet in that case.
    if (!m_refusal.empty())
        return Fail(m_refusal);

    CQuorinDocument* document = m_document;
    if (!keepSdkManager)
    {
        // The lists name FBX nodes of the scene that goes with the manager.
        m_fbxNodes.assign(m_fbxNodes.size(), nullptr);
        // m_fbxNodes keeps its length, so its positions still match those of m_sceneNodes, but the
        // map is keyed by the nodes themselves and has to be emptied.
        m_positionOfNode.clear();
        m_sdkManager.reset();
    }
    return document;
}

// The reason is taken by value so that the text is copied before the manager, and the importer it
// may have come from, are released. The result is null, which lets callers fail and return in one
// statement.
CQuorinDocument* CQuorinFbxReaderState::Fail(std::string reason)
{
    m_failureReason = std::move(reason);
    m_sdkManager.reset();
    return nullptr;
}

// Fills m_document, or leaves it null and sets m_refusal when the plan is over budget. The order
// matters: count, create the document, convert the axes, prepare the animation, then convert the
// nodes.
void CQuorinFbxReaderState::ConvertScene(KFbxScene* scene)
{
    scene->SetCurrentTake(scene->GetCurrentTakeName()->c_str());
    const std::string takeName = *scene->GetCurrentTakeName();

    // A mesh that many nodes use, or one of many polygons, multiplies what a small file
    // describes: the whole document is counted before anything is made, and a scene that
    // would not fit is not begun.
    if (!PlanScene(scene->GetRootNode()))
        return;

    m_document = CQuorinDocument::Create(true);
    // Read before any material is converted, so it counts only those the new document starts with.
    m_materialStartIndex = m_document->GetEntityCount(eQuorinTypeMaterial);

    // Has to come before any matrix or control point is read, or the converted nodes would be in
    // the file's axes rather than the chosen ones.
    KFbxAxisSystem(KFbxAxisSystem::eMax).ConvertScene(scene);

    // A scene without a root gives an empty document, not a failure; PlanScene accepts it as well.
    KFbxNode* root = scene->GetRootNode();
    if (!root)
        return;
    // Position 0 stands for the FBX root and has no scene node. FindSceneNode therefore gives null
    // for the root, and its direct children are placed by their world matrices.
    m_sceneNodes.push_back(nullptr);
    m_fbxNodes.push_back(nullptr);
    m_positionOfNode.emplace(root, 0);

    // All nodes are prepared before the first is converted, because NodeMatrixAt evaluates the
    // parent's global matrix as well as the node's own.
    for (int i = 0; i < root->GetChildCount(); ++i)
        PrepareNodeAnimation(root->GetChild(i), takeName.c_str());
    for (int i = 0; i < root->GetChildCount(); ++i)
        ConvertNode(root->GetChild(i));
}

// Adds up an estimate in m_plannedBytes and compares it with the budget. The total is kept after a
// successful plan, and the animation keys are later charged on top of it. The choices here must
// follow ConvertNode and ConvertMesh, or the estimate no longer matches what they make.
bool CQuorinFbxReaderState::PlanScene(KFbxNode* root)
{
    m_plannedBytes = 0;
    if (!root)
        return true;
    // Corners and triangles of each geometry, counted once however many nodes use it.
    std::unordered_map<const KFbxMeshData*, std::pair<std::uint64_t, std::uint64_t>> meshes;
    const auto plan = [this](std::uint64_t bytes)
    { m_plannedBytes = SaturatingAdd(m_plannedBytes, bytes); };
    for (int i = 0; i < root->GetChildCount(); ++i)
        VisitNodeThenChildren(
            root->GetChild(i),
            [&](KFbxNode* node)
            {
                // As ConvertNode goes: NURBS and patches are converted only where the
                // geometry converter can triangulate them, which it cannot without meshes.
                const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
                // A node without an attribute gets no scene node and costs nothing, but the walk
                // still goes on to its children.
                if (!attribute)
                    return;
                const auto type = attribute->GetAttributeType();
                if (type == KFbxNodeAttribute::eNURB || type == KFbxNodeAttribute::ePATCH)
                    return;
                plan(kNodeBytes);
                KFbxMesh* mesh = type == KFbxNodeAttribute::eMESH ? node->GetMesh() : nullptr;
                const int polygons = mesh ? mesh->GetPolygonCount() : 0;
                // ConvertMesh makes objects only while it goes through polygons, so an empty mesh
                // costs no more than its node.
                if (polygons <= 0)
                    return;
                auto [counts, first] = meshes.try_emplace(&mesh->GetData());
                if (first)
                {
                    // This list holds one entry for each polygon corner, and ConvertMesh makes a
                    // vertex for every corner without sharing any. A polygon of n corners then
                    // counts n - 2 triangles: 2 for a quad, 4 for a hexagon, and 0 for one of two
                    // corners.
                    counts->second.first = mesh->GetData().polygonVertices.size();
                    for (int p = 0; p < polygons; ++p)
                        counts->second.second +=
                            static_cast<std::uint64_t>(std::max(0, mesh->GetPolygonSize(p) - 2));
                }
                // One object per material the polygons name (and one for none), else one.
                const KFbxLayer* layer = mesh->GetLayer(0);
                const KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
                const int materialCount = node->GetMaterialCount();
                // An upper bound on the objects ConvertMesh can make. With 3 materials, 10
                // polygons give at most 4 objects, the fourth for polygons that name no material,
                // while 2 polygons give at most 2.
                const std::uint64_t objects =
                    materials && materials->GetMappingMode() == KFbxLayerElement::eBY_POLYGON &&
                            materialCount > 0
                        ? static_cast<std::uint64_t>(std::min(polygons, materialCount + 1))
                        : 1;
                // Charged for every node that uses the mesh, since each gets its own tables. A
                // cube of 6 quads in one object has 24 corners and 12 triangles: 5120 + 24 * 128 +
                // 12 * 96 = 9344 bytes, beside the 2048 of its node.
                plan(SaturatingAdd(objects * kMeshObjectBytes,
                                   counts->second.first * kCornerBytes +
                                       counts->second.second * kTriangleBytes));
            });
    if (m_plannedBytes <= support::kExpansionBudget)
        return true;
    m_refusal = "its scene would take " + std::to_string(MiB(m_plannedBytes)) +
                " MiB, beyond the " + std::to_string(MiB(support::kExpansionBudget)) +
                " MiB a conversion may use";
    return false;
}

// Charges animation keys to the total only when they fit. A refused request leaves the total as it
// was, so a smaller one from a later node may still succeed.
bool CQuorinFbxReaderState::ReserveKeyFrames(std::uint64_t bytes)
{
    const std::uint64_t planned = SaturatingAdd(m_plannedBytes, bytes);
    if (planned > support::kExpansionBudget)
        return false;
    m_plannedBytes = planned;
    return true;
}

// Puts the node and everything below it into the pivot state that NodeMatrixAt evaluates with, and
// asks for the curve nodes of the take. The returned curve nodes are not used here; the calls are
// made for their effect on the node.
void CQuorinFbxReaderState::PrepareNodeAnimation(KFbxNode* node, const char* takeName)
{
    VisitNodeThenChildren(node,
                          [takeName](KFbxNode* current)
                          {
                              current->SetPivotState(KFbxNode::eSOURCE_SET,
                                                     KFbxNode::ePIVOT_STATE_ACTIVE);
                              current->LclTranslation.GetKFCurveNode(true, takeName);
                              current->LclRotation.GetKFCurveNode(true, takeName);
                              current->LclScaling.GetKFCurveNode(true, takeName);
                          });
}

// Parents must be converted before their children, because CreateTransformNode looks up the
// parent's scene node. Where a parent was skipped, as one without an attribute is, the lookup
// fails and the child stands without a parent, placed by its world matrix.
void CQuorinFbxReaderState::ConvertNode(KFbxNode* node)
{
    VisitNodeThenChildren(node,
                          [this](KFbxNode* current)
                          {
                              KFbxNodeAttribute* attribute = current->GetNodeAttribute();
                              if (!attribute)
                                  return;
                              KFbxGeometryConverter converter(m_sdkManager.get());
                              switch (attribute->GetAttributeType())
                              {
                              case KFbxNodeAttribute::eMESH:
                                  ConvertMeshNode(current);
                                  break;
                              case KFbxNodeAttribute::eNURB:
                              case KFbxNodeAttribute::ePATCH:
                                  // ConvertMeshNode reads the node's mesh, so the surface has to
                                  // be replaced by triangles first. If that fails the node is left
                                  // out, though its children are still visited.
                                  if (converter.TriangulateInPlace(current))
                                      ConvertMeshNode(current);
                                  break;
                              // Any other attribute still gives a transform node, so that meshes
                              // below it keep their place in the hierarchy.
                              default:
                                  ConvertTransformNode(current);
                                  break;
                              }
                          });
}

// Null has two sources: a node that was not converted or is itself null, and the FBX root, whose
// entry at position 0 is null. Callers treat both as having no parent.
CQuorinTransformNode* CQuorinFbxReaderState::FindSceneNode(KFbxNode* fbxNode) const
{
    const auto found = m_positionOfNode.find(fbxNode);
    return found == m_positionOfNode.end() ? nullptr : m_sceneNodes[found->second];
}

// Makes the scene node, hangs it under its parent's and gives it the placement at time zero. It
// does not enter the node in the lists; the two callers do that.
CQuorinTransformNode* CQuorinFbxReaderState::CreateTransformNode(KFbxNode* node, bool mesh)
{
    CQuorinTransformNode* sceneNode = CQuorinTransformNode::Create(m_document);
    sceneNode->SetName(CQuorinString(node->GetName()));
    if (mesh)
    {
        sceneNode->SetNodeKind(CQuorinSceneNode::kNodeKindPart);
        m_objectCount = 0;
    }

    CQuorinTransformNode* parent = FindSceneNode(node->GetParent());
    if (parent)
        CQuorinSceneNode::SetParent(sceneNode, parent);
    CQuorinTransform* transform = CQuorinTransform::Create(m_document);
    // The matrix must be local exactly when a parent was set above. A world matrix under a parent
    // would apply the parent's placement twice.
    transform->SetMatrix(ToSceneMatrix(NodeMatrixAt(node, KTime(0), parent != nullptr)));
    CQuorinSceneNode::SetTransform(transform, sceneNode);
    return sceneNode;
}

// With localTransform set, the node must have a parent, which is used without a test. The callers
// pass true only when FindSceneNode found the parent's scene node.
KFbxXMatrix CQuorinFbxReaderState::NodeMatrixAt(KFbxNode* node, KTime time,
                                                bool localTransform) const
{
    const KFbxXMatrix global = node->GetGlobalFromCurrentTake(time, KFbxNode::eSOURCE_SET);
    if (!localTransform)
        return global;
    // Placed under its parent's scene node: the parent's world matrix undone, so that
    // pivots, offsets, pre/post rotations, rotation orders and inheritance land where the
    // file puts them; without an inverse, the node's full local matrix.
    KFbxXMatrix parentInverse;
    // For a parent moved to x = 10 and a node whose world position is x = 15, the product leaves x
    // = 5, which the parent's scene node brings back to 15.
    if (node->GetParent()
            ->GetGlobalFromCurrentTake(time, KFbxNode::eSOURCE_SET)
            .TryInverse(parentInverse))
        return parentInverse * global;
    // Reached when the parent's matrix cannot be inverted, for example when the parent is scaled
    // to zero along an axis.
    return node->GetLocalMatrixFromCurrentTake(time);
}

// Uses the curve only for its key times; each key stores the node's whole matrix at that time.
// ConvertMeshNode calls this once per channel curve, and m_keyedFrames is shared between those
// calls.
void CQuorinFbxReaderState::ConvertTransformCurve(KFCurve* curve, KFbxNode* node,
                                                  CQuorinTransform* transform, bool localTransform)
{
    if (!curve || !node || !transform)
        return;
    CQuorinKeyFrameManager* manager = CQuorinKeyFrameManager::GetInstance();
    for (int i = 0; i < curve->KeyGetCount(); ++i)
    {
        const KTime time = curve->KeyGetTime(i);
        const int frame = time.GetFrame(true);
        // A frame gets one key however many curves name it: keys at 0 and 10 on X and at 10 and 20
        // on Y give three. Keys at different times within one frame also count as one, with the
        // matrix of the first one met.
        if (!m_keyedFrames.insert(frame).second)
            continue;
        // The same matrix the static conversion gives at time zero, so that keyed and
        // static placements agree.
        auto key = CQuorinKeyFrameDataTransform::Create(
            ToSceneMatrix(NodeMatrixAt(node, time, localTransform)), transform->GetID());
        key->SetFrames(frame, frame);
        key->SetCurrentFrame(frame);
        // Keys it displaces are freed as they leave the manager.
        manager->GetOverlappingKeys(std::move(key));
        // The end frame is only ever moved later, so a short curve cannot cut off the keys of a
        // longer one.
        if (frame > manager->GetEndFrame())
            manager->SetEndFrame(frame);
    }
}

void CQuorinFbxReaderState::ConvertTransformNode(KFbxNode* node)
{
    CQuorinTransformNode* sceneNode = CreateTransformNode(node, false);
    // The size before the push is the position the node is about to take. Both lists must grow
    // together, or the map would lead to another node's scene node.
    m_positionOfNode.emplace(node, m_fbxNodes.size());
    m_fbxNodes.push_back(node);
    m_sceneNodes.push_back(sceneNode);
}

void CQuorinFbxReaderState::ConvertMeshNode(KFbxNode* node)
{
    CQuorinTransformNode* sceneNode = CreateTransformNode(node, true);
    // CreateMeshObject hangs its objects under m_currentNode, so it must be set before ConvertMesh
    // runs.
    m_currentNode = sceneNode;
    if (KFbxMesh* mesh = node->GetMesh())
        ConvertMesh(mesh);
    if (m_importAnimation)
    {
        // The set belongs to one node. Frames left from the previous mesh node would keep this one
        // from getting keys there.
        m_keyedFrames.clear();
        // The same test CreateTransformNode used for the parent, so the keyed matrices are in the
        // same space as the static one.
        const bool local = FindSceneNode(node->GetParent()) != nullptr;
        const char* takeName = node->GetScene()->GetCurrentTakeName()->c_str();
        std::vector<KFCurve*> curves;
        // An upper bound, since curves often share frames: nine curves of 100 keys reserve 900 *
        // 384 = 345600 bytes, even if they all name the same 100 frames.
        std::uint64_t keys = 0;
        for (const KFbxNodeLclProperty* property :
             {&node->LclTranslation, &node->LclRotation, &node->LclScaling})
            for (const char* channel : {"X", "Y", "Z"})
                if (KFCurve* curve = property->GetKFCurve(channel, takeName))
                {
                    curves.push_back(curve);
                    keys += static_cast<std::uint64_t>(curve->KeyGetCount());
                }
        // At most one key a key of the curves, counted before any is made.
        if (ReserveKeyFrames(keys * kTransformKeyBytes))
            for (KFCurve* curve : curves)
                ConvertTransformCurve(curve, node, sceneNode->GetTransform(), local);
        else
            std::fprintf(stderr,
                         "FBX: the %llu transform keys of node \"%s\" would take the scene past "
                         "%llu MiB; they are not made\n",
                         static_cast<unsigned long long>(keys), node->GetName(),
                         static_cast<unsigned long long>(MiB(support::kExpansionBudget)));
    }
    m_positionOfNode.emplace(node, m_fbxNodes.size());
    m_fbxNodes.push_back(node);
    m_sceneNodes.push_back(sceneNode);
}

// Makes an empty object under m_currentNode and appends it to m_objects. The returned reference
// lasts only until the next object is added, since the list may then move its elements.
CQuorinFbxReaderState::MeshObject&
CQuorinFbxReaderState::CreateMeshObject(KFbxNode* node, KFbxSurfaceMaterial* material)
{
    CQuorin3DObject* object = CQuorin3DObject::Create(m_document);
    CQuorinSceneNode::SetParent(object, m_currentNode);
    // The node's geometric offset moves its geometry but not its children.
    const KFbxXMatrix offset = node ? quorin::fbx::GeometricOffset(*node) : KFbxXMatrix();
    CQuorinTransform* transform = CQuorinTransform::Create(m_document);
    transform->SetMatrix(ToSceneMatrix(offset));
    CQuorinSceneNode::SetTransform(transform, object);

    // Holds the same tables that are given to the geometry and the object below, so what
    // ConvertMesh adds through this record ends up in the document.
    MeshObject made;
    made.material = material;
    made.vertices = CQuorinVerticiesTable::Create(m_document);
    made.normals = CQuorinVerticiesNormalsTable::Create(m_document);
    made.textureCoordinates = CQuorinTextureCoordinatesTable::Create(m_document);
    made.polygons = CQuorinPolygonsTable::Create(m_document);
    CQuorinGeometry* geometry = CQuorinGeometry::Create(m_document);
    geometry->SetVerticiesTable(made.vertices);
    geometry->SetVerticiesNormalsTable(made.normals);
    geometry->SetPolygonsTable(made.polygons);
    object->SetGeometry(geometry);
    object->SetTextureCoordinatesTable(made.textureCoordinates);

    if (material)
    {
        // A material is converted when the first object needs it and then shared by every later
        // object that uses it, across nodes too. If the conversion fails, the object is left
        // without a material.
        auto scene = m_sceneMaterials.find(material);
        if (scene == m_sceneMaterials.end() && ConvertMaterial(material))
            scene = m_sceneMaterials.find(material);
        if (scene != m_sceneMaterials.end())
            object->SetMaterial(scene->second);
    }
    m_objects.push_back(made);
    m_objectCount = static_cast<int>(m_objects.size());
    return m_objects.back();
}

// Sorts the polygons into one object per material and gives each corner a vertex of its own, so
// corners that share a control point stay separate. Vertex animation is added at the end, when the
// corners of every object are known.
void CQuorinFbxReaderState::ConvertMesh(KFbxMesh* mesh)
{
    // The list describes one mesh at a time; ConvertVertexAnimation goes through the same list and
    // must not meet objects of an earlier mesh.
    m_objects.clear();
    KFbxNode* node = mesh->GetNode();
    const int polygonCount = mesh->GetPolygonCount();
    // Only meshes whose cache, shapes or skin move their control points are sampled.
    std::optional<quorin::fbx::VertexSampler> sampler;
    if (m_importAnimation)
        sampler.emplace(*mesh);
    const bool sampled = sampler && sampler->GetFrameCount() > 0;
    if (sampler && !sampler->GetCacheMessage().empty())
        std::fprintf(stderr, "FBX: %s\n", sampler->GetCacheMessage().c_str());
    const KFbxVector4* controlPoints = mesh->GetControlPoints();
    const KFbxLayer* layer = mesh->GetLayer(0);
    const KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    const KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    const KFbxLayerElementUV* uvs =
        layer ? layer->GetUVs(KFbxLayerElement::eDIFFUSE_TEXTURES) : nullptr;
    const int materialCount = node ? node->GetMaterialCount() : 0;
    const bool materialsByPolygon =
        materials && materials->GetMappingMode() == KFbxLayerElement::eBY_POLYGON;

    // An index and not a pointer, because adding an object may move the ones already in m_objects.
    std::size_t current = 0;
    KFbxSurfaceMaterial* previous = nullptr;
    // Collected over the whole loop so that a mesh gives one message, not one for each polygon
    // concerned.
    bool namesMissingMaterial = false;
    KFbxGeometryConverter converter(m_sdkManager.get());
    for (int p = 0; p < polygonCount; ++p)
    {
        // The node's material the element names for the polygon; none outside the list.
        KFbxSurfaceMaterial* material = nullptr;
        if (materials && node)
        {
            const int index = materials->GetIndexArray().GetAt(
                materials->GetMappingMode() == KFbxLayerElement::eALL_SAME ? 0 : p);
            material = node->GetMaterial(index);
            namesMissingMaterial |= materialCount > 0 && (index < 0 || index >= materialCount);
        }

        // True when the polygon goes into the same object as the one before. The first polygon
        // never stays, so an object always exists before vertices are added. For materials A, A,
        // B, A by polygon, the first makes object 0, the second stays, the third makes object 1,
        // and the fourth goes back to object 0 through the search below.
        const bool stay = p > 0 && ((material == previous && materialCount > 0) ||
                                    (materials && !materialsByPolygon) || materialCount == 0);
        if (!stay)
        {
            // The list size means not found, and it is also the position CreateMeshObject gives
            // the new object, so current is right in both cases.
            std::size_t found = m_objects.size();
            if (materialsByPolygon)
                for (std::size_t i = 0; i < m_objects.size(); ++i)
                    if (m_objects[i].material == material)
                    {
                        found = i;
                        break;
                    }
            if (found == m_objects.size())
                CreateMeshObject(node, material);
            current = found;
        }
        previous = material;
        // Taken only after a possible CreateMeshObject, which could have left an earlier reference
        // dangling.
        MeshObject& object = m_objects[current];
        ++object.polygonCount;

        const int n = mesh->GetPolygonSize(p);
        // Read before this polygon's vertices are added, so it is the index of its first corner.
        // All triangle indices below are counted from it.
        const int base = object.vertices->GetVectorsCount();
        // While the mesh is sampled, cornerPoints gets one control point for each vertex, in the
        // same order. ConvertVertexAnimation relies on that to rebuild the table for every frame.
        for (int k = 0; k < n; ++k)
        {
            const int controlPoint = mesh->GetPolygonVertex(p, k);
            const KFbxVector4& point = controlPoints[controlPoint];
            object.vertices->AddVectorXYZ(point[0], point[1], point[2]);
            if (sampled)
                object.cornerPoints.push_back(controlPoint);
        }

        if (normals)
        {
            const auto mapping = normals->GetMappingMode();
            const auto reference = normals->GetReferenceMode();
            const bool referenced = reference == KFbxLayerElement::eDIRECT ||
                                    reference == KFbxLayerElement::eINDEX_TO_DIRECT;
            for (int k = 0; k < n && referenced; ++k)
            {
                KFbxVector4 normal;
                bool found = false;
                // Normals by control point are looked up here; those by corner or by polygon come
                // from the mesh, which may report none. Other mappings add no normals.
                if (mapping == KFbxLayerElement::eBY_CONTROL_POINT)
                {
                    normal = normals->GetDirectArray().GetAt(
                        ControlPointItem(*normals, mesh->GetPolygonVertex(p, k)));
                    found = true;
                }
                else if (mapping == KFbxLayerElement::eBY_POLYGON_VERTEX ||
                         mapping == KFbxLayerElement::eBY_POLYGON)
                    found = mesh->GetPolygonVertexNormal(p, k, normal);
                if (found)
                    object.normals->AddVectorXYZ(normal[0], normal[1], normal[2]);
            }
        }

        if (uvs)
        {
            const auto mapping = uvs->GetMappingMode();
            const auto reference = uvs->GetReferenceMode();
            const bool referenced = reference == KFbxLayerElement::eDIRECT ||
                                    reference == KFbxLayerElement::eINDEX_TO_DIRECT;
            for (int k = 0; k < n && referenced; ++k)
            {
                // Set by the mapping to a position in the direct array. A mapping that is neither
                // by control point nor by corner ends the loop, and the polygon adds no
                // coordinates.
                int item = -1;
                if (mapping == KFbxLayerElement::eBY_CONTROL_POINT)
                    item = ControlPointItem(*uvs, mesh->GetPolygonVertex(p, k));
                else if (mapping == KFbxLayerElement::eBY_POLYGON_VERTEX)
                    item = mesh->GetTextureUVIndex(p, k, KFbxLayerElement::eDIFFUSE_TEXTURES);
                else
                    break;
                const KFbxVector2 uv = uvs->GetDirectArray().GetAt(item);
                object.textureCoordinates->AddCoordinate(uv.u, uv.v);
            }
        }

        // Polygons of fewer than three corners match none of these cases: their vertices are in
        // the table, but no triangle uses them. The plan counts no triangle for them either.
        if (n == 3)
            object.polygons->AddTriangle(base, base + 1, base + 2, 0, 0, 0);
        else if (n == 4)
        {
            // The quad is cut from its first to its third corner: with base 8 the triangles are 8,
            // 9, 10 and 8, 10, 11.
            object.polygons->AddTriangle(base, base + 1, base + 2, 0, 0, 0);
            object.polygons->AddTriangle(base, base + 2, base + 3, 0, 0, 0);
        }
        else if (n >= 5)
        {
            // Larger polygons go through the SDK's triangulation as a mesh of one polygon. Its
            // control points are numbered 0 to n - 1 like the corners, so adding base to a
            // resulting index gives the vertex in this object.
            KFbxMesh* scratch = KFbxMesh::Create(m_sdkManager.get(), "tempMesh");
            scratch->InitControlPoints(n);
            for (int k = 0; k < n; ++k)
            {
                const CQuorin3DVertex* vertex = object.vertices->GetVector(base + k);
                scratch->GetControlPoints()[k].Set(vertex->GetX(), vertex->GetY(), vertex->GetZ(),
                                                   1.0);
            }
            scratch->BeginPolygon(-1, -1, -1, true);
            for (int k = 0; k < n; ++k)
                scratch->AddPolygon(k, -1);
            scratch->EndPolygon();
            KFbxMesh* triangles = converter.TriangulateMesh(scratch);
            for (int t = 0; triangles && t < triangles->GetPolygonCount(); ++t)
                if (triangles->GetPolygonSize(t) == 3)
                    object.polygons->AddTriangle(base + triangles->GetPolygonVertex(t, 0),
                                                 base + triangles->GetPolygonVertex(t, 1),
                                                 base + triangles->GetPolygonVertex(t, 2), 0, 0, 0);
            if (triangles)
                triangles->Destroy();
            // Both temporary meshes belong to the SDK manager, so without these calls they would
            // pile up there for every large polygon.
            scratch->Destroy();
        }
    }
    // The flag can only be set when there is a node, so its name can be used here without a test.
    if (namesMissingMaterial)
        std::fprintf(stderr,
                     "FBX: mesh \"%s\" names a material its node does not have; those "
                     "polygons take the default material\n",
                     node->GetName());
    if (sampled)
        ConvertVertexAnimation(mesh, *sampler);
}

// Returns false, and enters nothing in the lists, when the scene material has no general part to
// fill.
bool CQuorinFbxReaderState::ConvertMaterial(KFbxSurfaceMaterial* material)
{
    CQuorinMaterial* sceneMaterial = CQuorinMaterial::Create(m_document);
    sceneMaterial->SetName(CQuorinString(material->GetName()));
    CQuorinBasicGeneralMaterial* general = sceneMaterial->GetGeneralMaterial();
    if (!general)
        return false;

    auto setColours = [general](const KFbxSurfaceShading& surface)
    {
        const KFbxDouble3 ambient = surface.GetAmbientColor();
        const KFbxDouble3 diffuse = surface.GetDiffuseColor();
        const KFbxDouble3 emissive = surface.GetEmissiveColor();
        general->SetAmbientColor(ambient[0], ambient[1], ambient[2], 1.0);
        general->SetDiffuseColor(diffuse[0], diffuse[1], diffuse[2], 1.0);
        general->GetEmissionColor().Set(emissive[0], emissive[1], emissive[2], 1.0);
        general->SetAlpha(1.0 + surface.GetTransparencyFactor());
    };
    // A material of neither kind keeps the colours it was created with but still goes through the
    // texture search.
    if (const auto* lambert = dynamic_cast<const KFbxSurfaceLambert*>(material))
        setColours(*lambert);
    else if (const auto* phong = dynamic_cast<const KFbxSurfacePhong*>(material))
    {
        setColours(*phong);
        const KFbxDouble3 specular = phong->GetSpecularColor();
        general->SetSpecularColor(specular[0], specular[1], specular[2], 1.0);
    }

    // The colour map: the diffuse texture, else the bump texture, else the transparent
    // colour's; a bump or transparency map in the colour slot would paint the surface with it.
    for (const char* property : {"DiffuseColor", "Bump", "TransparentColor"})
    {
        const KFbxProperty found = material->FindProperty(property);
        KFbxTexture* texture = nullptr;
        // Of a layered texture only the first layer is used. One without layers counts as no
        // texture, and the search goes on with the next property.
        if (KFbxLayeredTexture* layered = found.GetSrcObject<KFbxLayeredTexture>(0))
            texture = layered->layers.empty() ? nullptr : layered->layers.front();
        else
            texture = found.GetSrcObject<KFbxTexture>(0);
        if (texture)
        {
            general->SetTextureFilename(CQuorinString(texture->GetFileName()), 0);
            break;
        }
    }
    m_convertedMaterials.push_back(material);
    // This entry is what CreateMeshObject looks for right after the call, and what keeps the
    // material from being converted again.
    m_sceneMaterials.emplace(material, sceneMaterial);
    return true;
}

namespace
{

// A storage's own bookkeeping beside its vertices, as counted against the budget: the
// storage, its key and the manager's entry for it, as measured on this build.
constexpr double kStorageOverhead = 256.0;

} // namespace

// Adds, for each sampled frame and each object of the current mesh, a key holding a full copy of
// the vertex positions. It needs the cornerPoints that ConvertMesh gathered and empties them at
// the end.
void CQuorinFbxReaderState::ConvertVertexAnimation(KFbxMesh* mesh,
                                                   quorin::fbx::VertexSampler& sampler)
{
    // A mesh without polygons has no vertex to key: its frames are not worth sampling.
    int frameCount = m_objects.empty() ? 0 : sampler.GetFrameCount();
    double corners = 0;
    for (const MeshObject& object : m_objects)
        corners += static_cast<double>(object.cornerPoints.size());
    // Worked out in floating point so that large counts cannot wrap. For 100 frames and 2 objects
    // the overhead alone is 100 * 2 * 256 = 51200 bytes. The comparison with the budget comes
    // before the cast, because converting a double beyond the integer's range is undefined.
    const double bytes = static_cast<double>(frameCount) *
                         (corners * static_cast<double>(sizeof(CQuorin3DVertex)) +
                          static_cast<double>(m_objects.size()) * kStorageOverhead);
    // The storages share the conversion's budget with the document: a take that would take
    // it past is not sampled.
    if (bytes > static_cast<double>(support::kExpansionBudget) ||
        !ReserveKeyFrames(static_cast<std::uint64_t>(bytes)))
    {
        std::fprintf(stderr,
                     "FBX: the animation of mesh \"%s\" over %d frames would need %.0f MiB, "
                     "taking the scene past %llu MiB; it is not sampled\n",
                     mesh->GetNode()->GetName(), frameCount, bytes / (1024.0 * 1024.0),
                     static_cast<unsigned long long>(MiB(support::kExpansionBudget)));
        // No frame is then sampled, but the function still runs on to release the corner lists;
        // the mesh keeps its static vertices.
        frameCount = 0;
    }
    std::vector<KFbxVector4> positions;
    CQuorinKeyFrameManager* manager = CQuorinKeyFrameManager::GetInstance();
    for (int frame = 0; frame < frameCount; ++frame)
    {
        // A cache cut short keeps the frames read before it.
        if (!sampler.Sample(frame, positions))
        {
            if (!sampler.GetCacheMessage().empty())
                std::fprintf(stderr, "FBX: %s\n", sampler.GetCacheMessage().c_str());
            break;
        }
        for (const MeshObject& object : m_objects)
        {
            // Filled in the order of cornerPoints, so entry i belongs to vertex i of the object's
            // table. A control point used by two corners is written twice.
            auto storage = std::make_shared<CQuorinBasicVerticesTable>();
            for (int point : object.cornerPoints)
            {
                const KFbxVector4& position = positions[static_cast<std::size_t>(point)];
                storage->Add(CQuorin3DVertex(position[0], position[1], position[2]));
            }
            // The key refers to the object's vertex table by its ID, which ties these positions to
            // that one object.
            auto key = CQuorinKeyFrameDataVertices::Create(storage, object.vertices->GetID());
            key->SetFrames(frame, frame);
            key->SetCurrentFrame(frame);
            // Keys it displaces are freed as they leave the manager.
            manager->GetOverlappingKeys(std::move(key));
        }
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do; the objects
    // themselves stay in the list until the next mesh.
    for (MeshObject& object : m_objects)
        std::vector<int>().swap(object.cornerPoints);
}
