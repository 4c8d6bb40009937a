// Feeds arbitrary bytes through the FBX layer as the converter uses it: recognise, import,
// convert the axes, then walk the node tree asking for attributes, world matrices and the
// transform curves, and through each mesh's polygons, layer elements, materials and
// textures as the converter does.
#include "platform/fbxsdk/KFbxConverters.h"
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

double WalkMesh(KFbxSdkManager* manager, KFbxNode* node, KFbxMesh* mesh)
{
    double sink = 0.0;
    const KFbxLayer* layer = mesh->GetLayer(0);
    const KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
    const KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    {
        const int n = mesh->GetPolygonSize(p);
        for (int k = 0; k < n; ++k)
        {
            sink += mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)][0];
            KFbxVector4 normal;
            if (mesh->GetPolygonVertexNormal(p, k, normal))
                sink += normal[1];
            if (uvs)
                sink += uvs->GetDirectArray().GetAt(mesh->GetTextureUVIndex(p, k)).u;
        }
        if (materials)
            if (KFbxSurfaceMaterial* material =
                    node->GetMaterial(materials->GetIndexArray().GetAt(p)))
                if (KFbxTexture* texture =
                        material->FindProperty("DiffuseColor").GetSrcObject<KFbxTexture>())
                    sink += texture->GetFileName()[0];
    }
    // The converter triangulates polygons of five corners and more one at a time; the whole
    // mesh at once covers the same code.
    KFbxGeometryConverter converter(manager);
    KFbxMesh* triangles = converter.TriangulateMesh(mesh);
    sink += triangles->GetPolygonCount();
    triangles->Destroy();
    for (int i = 0; i < node->GetMaterialCount(); ++i)
        if (const auto* lambert = dynamic_cast<const KFbxSurfaceLambert*>(node->GetMaterial(i)))
            sink += lambert->GetDiffuseColor()[0] + lambert->GetTransparencyFactor();
    return sink;
}

// The converter's transform keys: each key's frame and the node's matrices at its time, and
// the curve between keys.
double WalkCurves(KFbxNode* node)
{
    double sink = 0.0;
    for (const KFbxNodeLclProperty* property :
         {&node->LclTranslation, &node->LclRotation, &node->LclScaling})
        for (const char* channel : {"X", "Y", "Z"})
        {
            const KFCurve* curve = property->GetKFCurve(channel);
            if (!curve)
                continue;
            const int count = curve->KeyGetCount() < 16 ? curve->KeyGetCount() : 16;
            for (int i = 0; i < count; ++i)
            {
                const KTime time = curve->KeyGetTime(i);
                sink += time.GetFrame(true);
                sink += node->GetGlobalFromCurrentTake(time).Get(3, 2);
                sink += curve->Evaluate(KTime(time.Get() / 2 + KTime::kTicksPerFrame / 3));
            }
        }
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto manager = KFbxSdkManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager.get(), "");
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    if (!importer->InitializeFromBytes(std::vector<std::uint8_t>(data, data + size), "fuzz"))
        return 0;
    importer->Import(scene);
    KFbxAxisSystem(KFbxAxisSystem::eMax).ConvertScene(scene);
    std::vector<KFbxNode*> pending{scene->GetRootNode()};
    double sink = 0.0;
    while (!pending.empty())
    {
        KFbxNode* node = pending.back();
        pending.pop_back();
        if (KFbxNodeAttribute* attribute = node->GetNodeAttribute())
            sink += static_cast<int>(attribute->GetAttributeType());
        sink += node->GetGlobalFromCurrentTake(KTime(0)).Get(3, 0);
        sink += node->GetLocalMatrixFromCurrentTake(KTime(0)).Get(3, 1);
        sink += WalkCurves(node);
        if (KFbxMesh* mesh = node->GetMesh())
            sink += WalkMesh(manager.get(), node, mesh);
        for (int i = 0; i < node->GetChildCount(); ++i)
            pending.push_back(node->GetChild(i));
    }
    return sink == 12345.678 ? 1 : 0;
}
