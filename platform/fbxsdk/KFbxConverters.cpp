#include "platform/fbxsdk/KFbxConverters.h"

#include "platform/fbxsdk/KFbxScene.h"

bool KFbxGeometryConverter::TriangulateInPlace(KFbxNode* node)
{
    (void)m_manager;
    const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    return attribute && attribute->GetAttributeType() == KFbxNodeAttribute::eMESH;
}

bool KFbxMaterialConverter::ConnectTexturesToMaterials(KFbxScene* scene)
{
    (void)m_manager;
    (void)m_defaultMaterial;
    return scene != nullptr;
}
