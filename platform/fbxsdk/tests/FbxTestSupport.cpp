#include "platform/fbxsdk/tests/FbxTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fbxtest
{

std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string WriteTempFile(const std::string& name, const std::string& text)
{
    return WriteTempFile(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

LoadedScene::LoadedScene(const std::string& path) : manager(KFbxSdkManager::Create())
{
    scene = KFbxScene::Create(manager.get(), "");
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    initialized = importer->Initialize(path.c_str());
    ok = initialized && importer->Import(scene);
    errorId = importer->GetLastErrorID();
    error = importer->GetLastErrorString();
    importer->Destroy();
}

LoadedScene::LoadedScene(const std::vector<std::uint8_t>& bytes) : manager(KFbxSdkManager::Create())
{
    scene = KFbxScene::Create(manager.get(), "");
    KFbxImporter* importer = KFbxImporter::Create(manager.get(), "");
    initialized = importer->InitializeFromBytes(bytes, "memory");
    ok = initialized && importer->Import(scene);
    errorId = importer->GetLastErrorID();
    error = importer->GetLastErrorString();
    importer->Destroy();
}

void LoadedScene::ConvertToZUp()
{
    KFbxAxisSystem(KFbxAxisSystem::eMax).ConvertScene(scene);
}

KFbxNode* LoadedScene::FindNode(const std::string& name) const
{
    std::vector<KFbxNode*> pending{scene->GetRootNode()};
    while (!pending.empty())
    {
        KFbxNode* node = pending.back();
        pending.pop_back();
        if (node->GetObject() && name == node->GetName())
            return node;
        for (int i = node->GetChildCount(); i-- > 0;)
            pending.push_back(node->GetChild(i));
    }
    return nullptr;
}

} // namespace fbxtest
