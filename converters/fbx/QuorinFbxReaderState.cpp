#include "converters/fbx/QuorinFbxReaderState.h"

#include "core/QuorinDocument.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "platform/fbxsdk/KFbxConverters.h"
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxScene.h"

#include <cstdio>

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
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = matrix.Get(c, r);
    return result;
}

// Each node before its children, children in order, as a recursive walk would go; walked
// with a list rather than by recursion, because a file may nest models very deeply.
template <class Visit> void VisitNodeThenChildren(KFbxNode* node, Visit visit)
{
    std::vector<KFbxNode*> pending{node};
    while (!pending.empty())
    {
        KFbxNode* current = pending.back();
        pending.pop_back();
        if (!current)
            continue;
        visit(current);
        for (int i = current->GetChildCount(); i-- > 0;)
            pending.push_back(current->GetChild(i));
    }
}

} // namespace

CQuorinFbxReaderState::~CQuorinFbxReaderState() = default;

void CQuorinFbxReaderState::ClearLists()
{
    m_sceneNodes.clear();
    m_fbxNodes.clear();
    m_positionOfNode.clear();
    m_convertedMaterials.clear();
    m_objectCount = 0;
    m_currentNode = nullptr;
    m_document = nullptr;
}

CQuorinDocument* CQuorinFbxReaderState::Import(bool importAnimation, bool keepSdkManager,
                                               const CQuorinString& path)
{
    m_importAnimation = importAnimation;
    // Lists of an earlier import name nodes of a document and a scene that may be gone.
    ClearLists();
    // The path reaches the layer as UTF-8.
    const std::string narrowPath = path.ToNarrow();

    // A manager kept by the previous import is freed with its scene now.
    m_sdkManager = KFbxSdkManager::Create();
    if (!m_sdkManager)
        return nullptr;
    KFbxSdkManager* manager = m_sdkManager.get();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    KFbxStreamOptionsFbxReader* options = KFbxStreamOptionsFbxReader::Create(manager, "");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");

    int format = -1;
    if (!manager->GetIOPluginRegistry()->DetectFileFormat(narrowPath.c_str(), format))
        format = manager->GetIOPluginRegistry()->GetNativeReaderFormat();
    importer->SetFileFormat(format);

    if (!importer->Initialize(narrowPath.c_str()))
    {
        std::fprintf(stderr, "%s\n", importer->GetLastErrorString().c_str());
        m_sdkManager.reset();
        return nullptr;
    }

    for (const char* part : kImportedParts)
        options->SetOption(part, true);
    options->SetOption(kAnimationOption, importAnimation);
    const bool imported = importer->Import(scene, options);
    if (!imported && importer->GetLastErrorID() == KFbxImporter::ePASSWORD_ERROR)
    {
        std::fprintf(stderr, "%s\n", importer->GetLastErrorString().c_str());
        m_sdkManager.reset();
        return nullptr;
    }
    if (imported && !importer->IsFBX())
    {
        KFbxMaterialConverter converter(manager, nullptr);
        converter.ConnectTexturesToMaterials(scene);
    }
    options->Destroy();
    importer->Destroy();

    ConvertScene(scene);

    CQuorinDocument* document = m_document;
    if (!keepSdkManager)
    {
        // The lists name FBX nodes of the scene that goes with the manager.
        m_fbxNodes.assign(m_fbxNodes.size(), nullptr);
        m_positionOfNode.clear();
        m_sdkManager.reset();
    }
    return document;
}

void CQuorinFbxReaderState::ConvertScene(KFbxScene* scene)
{
    scene->SetCurrentTake(scene->GetCurrentTakeName()->c_str());
    const std::string takeName = *scene->GetCurrentTakeName();

    m_document = CQuorinDocument::Create(true);
    m_materialStartIndex = m_document->GetEntityCount(eQuorinTypeMaterial);

    KFbxAxisSystem(KFbxAxisSystem::eMax).ConvertScene(scene);

    KFbxNode* root = scene->GetRootNode();
    if (!root)
        return;
    m_sceneNodes.push_back(nullptr);
    m_fbxNodes.push_back(nullptr);
    m_positionOfNode.emplace(root, 0);

    for (int i = 0; i < root->GetChildCount(); ++i)
        PrepareNodeAnimation(root->GetChild(i), takeName.c_str());
    for (int i = 0; i < root->GetChildCount(); ++i)
        ConvertNode(root->GetChild(i));
}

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
                                  if (converter.TriangulateInPlace(current))
                                      ConvertMeshNode(current);
                                  break;
                              default:
                                  ConvertTransformNode(current);
                                  break;
                              }
                          });
}

CQuorinTransformNode* CQuorinFbxReaderState::FindSceneNode(KFbxNode* fbxNode) const
{
    const auto found = m_positionOfNode.find(fbxNode);
    return found == m_positionOfNode.end() ? nullptr : m_sceneNodes[found->second];
}

CQuorinTransformNode* CQuorinFbxReaderState::CreateTransformNode(KFbxNode* node, bool mesh)
{
    CQuorinTransformNode* sceneNode = CQuorinTransformNode::Create(m_document);
    sceneNode->SetName(CQuorinString(node->GetName()));
    if (mesh)
    {
        sceneNode->SetNodeKind(CQuorinSceneNode::kNodeKindPart);
        m_objectCount = 0;
    }

    const KTime timeZero(0);
    CQuorinTransformNode* parent = FindSceneNode(node->GetParent());
    const KFbxXMatrix global = node->GetGlobalFromCurrentTake(timeZero, KFbxNode::eSOURCE_SET);
    KFbxXMatrix matrix = global;
    if (parent)
    {
        // Placed under its parent's scene node: the parent's world matrix undone, so that
        // pivots, offsets, pre/post rotations, rotation orders and inheritance land where
        // the file puts them; without an inverse, the node's full local matrix.
        CQuorinSceneNode::SetParent(sceneNode, parent);
        KFbxXMatrix parentInverse;
        if (node->GetParent()
                ->GetGlobalFromCurrentTake(timeZero, KFbxNode::eSOURCE_SET)
                .TryInverse(parentInverse))
            matrix = parentInverse * global;
        else
            matrix = node->GetLocalMatrixFromCurrentTake(timeZero);
    }
    CQuorinTransform* transform = CQuorinTransform::Create(m_document);
    transform->SetMatrix(ToSceneMatrix(matrix));
    CQuorinSceneNode::SetTransform(transform, sceneNode);
    return sceneNode;
}

void CQuorinFbxReaderState::ConvertTransformNode(KFbxNode* node)
{
    CQuorinTransformNode* sceneNode = CreateTransformNode(node, false);
    m_positionOfNode.emplace(node, m_fbxNodes.size());
    m_fbxNodes.push_back(node);
    m_sceneNodes.push_back(sceneNode);
}

void CQuorinFbxReaderState::ConvertMeshNode(KFbxNode* node)
{
    CQuorinTransformNode* sceneNode = CreateTransformNode(node, true);
    m_currentNode = sceneNode;
    m_positionOfNode.emplace(node, m_fbxNodes.size());
    m_fbxNodes.push_back(node);
    m_sceneNodes.push_back(sceneNode);
}
