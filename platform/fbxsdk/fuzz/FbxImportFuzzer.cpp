// Feeds arbitrary bytes through the FBX layer as the converter uses it: recognise, import,
// convert the axes, then walk the node tree asking for attributes and world matrices.
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
        for (int i = 0; i < node->GetChildCount(); ++i)
            pending.push_back(node->GetChild(i));
    }
    return sink == 12345.678 ? 1 : 0;
}
