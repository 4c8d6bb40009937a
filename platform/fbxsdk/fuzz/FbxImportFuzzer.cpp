// Feeds arbitrary bytes through the FBX layer as the converter uses it: recognise, import,
// convert the axes, then walk the node tree asking for attributes, world matrices and the
// transform curves, and through each mesh's polygons, layer elements, materials, textures,
// shapes and skins as the converter does. Bytes that start as a vertex cache does (PC2,
// Maya cache data, an XML description) go through the cache readers instead.
#include "platform/fbxsdk/FbxCacheFiles.h"
#include "platform/fbxsdk/FbxRecord.h"
#include "platform/fbxsdk/KFbxConverters.h"
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The shapes' weights and the skins' clusters with their bind matrices and the bones' world
// matrices, as the converter samples them.
double WalkDeformers(KFbxNode* node, KFbxMesh* mesh)
{
    double sink = 0.0;
    const KTime time(KTime::kTicksPerFrame);
    for (int s = 0; s < mesh->GetShapeCount(); ++s)
    {
        sink += mesh->GetShapeChannel(s)->Evaluate(time);
        for (const auto& [index, offset] : mesh->GetShape(s)->offsets)
            sink += mesh->GetControlPoints()[index][0] + offset[1];
    }
    for (int d = 0; d < mesh->GetDeformerCount(KFbxDeformer::eSKIN); ++d)
    {
        const auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(d, KFbxDeformer::eSKIN));
        for (int c = 0; c < skin->GetClusterCount(); ++c)
        {
            const KFbxCluster* cluster = skin->GetCluster(c);
            KFbxXMatrix bind, linkBind;
            cluster->GetTransformMatrix(bind);
            cluster->GetTransformLinkMatrix(linkBind);
            if (KFbxNode* link = cluster->GetLink())
                sink += (node->GetGlobalFromCurrentTake(time).Inverse() *
                         link->GetGlobalFromCurrentTake(time) * linkBind.Inverse() * bind)
                            .Get(3, 0);
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
                sink += cluster->GetControlPointIndices()[k] * cluster->GetControlPointWeights()[k];
        }
    }
    if (const auto* cached = static_cast<KFbxVertexCacheDeformer*>(
            mesh->GetDeformer(0, KFbxDeformer::eVERTEX_CACHE)))
        sink += cached->IsActive() +
                (cached->GetCache() ? cached->GetCache()->GetCacheFileFormat() : 0);
    return sink;
}

// The cache readers over the bytes, read as the caches' files are.
int ReadCache(const std::uint8_t* data, std::size_t size)
{
    double sink = 0.0;
    std::vector<double> values;
    try
    {
        if (size >= 4 && (std::memcmp(data, "FOR4", 4) == 0 || std::memcmp(data, "FOR8", 4) == 0))
        {
            const auto cache = fbxsdk::ReadMayaCacheData(data, size, data[3] == '8');
            for (const auto& sample : cache.samples)
                for (const auto& entry : sample.entries)
                {
                    values.resize(3 * static_cast<std::size_t>(entry.pointCount));
                    fbxsdk::ReadMayaCacheEntry(data, size, entry, values.data());
                    sink += values.empty() ? 0.0 : values.back();
                }
        }
        else if (size >= 1 && data[0] == '<')
            sink +=
                static_cast<double>(fbxsdk::ReadMayaCacheDescription(data, size).channels.size());
        else
        {
            const auto header = fbxsdk::ReadPointCacheHeader(data, size);
            const auto points = static_cast<std::size_t>(header.pointCount);
            for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(header.sampleCount); ++s)
            {
                // Samples of no points would let a count of billions run on.
                const std::uint64_t offset = header.SampleOffset(s);
                if (points == 0 || offset > size || header.SampleSize() > size - offset)
                    break;
                values.resize(3 * points);
                fbxsdk::ReadPointCacheSample(data + offset, size - offset, points, values.data());
                sink += values.empty() ? 0.0 : values.front();
            }
        }
    }
    catch (const fbxsdk::FormatError&)
    {
    }
    return sink == 12345.678 ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if ((size >= 4 && (std::memcmp(data, "FOR4", 4) == 0 || std::memcmp(data, "FOR8", 4) == 0)) ||
        (size >= 1 && data[0] == '<') || (size >= 11 && std::memcmp(data, "POINTCACHE2", 11) == 0))
        return ReadCache(data, size);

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
            sink += WalkMesh(manager.get(), node, mesh) + WalkDeformers(node, mesh);
        for (int i = 0; i < node->GetChildCount(); ++i)
            pending.push_back(node->GetChild(i));
    }
    return sink == 12345.678 ? 1 : 0;
}
