#include "platform/fbxsdk/KFbxSdkManager.h"

#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "support/InputFile.h"

#include <algorithm>
#include <cstdio>

namespace
{

template <class T> void Release(std::vector<std::unique_ptr<T>>& owned, T* object)
{
    owned.erase(std::remove_if(owned.begin(), owned.end(),
                               [object](const auto& p) { return p.get() == object; }),
                owned.end());
}

} // namespace

bool KFbxIOPluginRegistry::DetectFileFormat(const char* path, int& format) const
{
    if (!path)
        return false;
    // Only a regular file is looked at twice: a pipe's bytes would be gone for the import, and
    // an input that is not recognised here is read as the native format anyway.
    std::string reason;
    if (support::inspect_input(path, reason) != support::InputKind::Regular)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    // The version sits in the first bytes of a binary file and in the header extension at
    // the head of an ASCII one.
    std::vector<std::uint8_t> head(64 * 1024);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    bool binary = false;
    if (KFbxImporter::DetectVersion(head.data(), head.size(), binary) == 0)
        return false;
    format = kNativeReaderFormat;
    return true;
}

KFbxSdkManager::KFbxSdkManager() = default;

KFbxSdkManager::~KFbxSdkManager()
{
    // Importers and options first: nothing of theirs refers to a scene.
    m_importers.clear();
    m_options.clear();
    m_meshes.clear();
    m_scenes.clear();
}

std::unique_ptr<KFbxSdkManager> KFbxSdkManager::Create()
{
    return std::unique_ptr<KFbxSdkManager>(new KFbxSdkManager());
}

KFbxScene* KFbxSdkManager::CreateScene()
{
    m_scenes.push_back(std::unique_ptr<KFbxScene>(new KFbxScene(this)));
    return m_scenes.back().get();
}

KFbxImporter* KFbxSdkManager::CreateImporter()
{
    m_importers.push_back(std::unique_ptr<KFbxImporter>(new KFbxImporter(this)));
    return m_importers.back().get();
}

KFbxStreamOptionsFbxReader* KFbxSdkManager::CreateStreamOptions()
{
    m_options.push_back(
        std::unique_ptr<KFbxStreamOptionsFbxReader>(new KFbxStreamOptionsFbxReader(this)));
    return m_options.back().get();
}

KFbxMesh* KFbxSdkManager::CreateMesh()
{
    m_meshes.push_back(std::make_unique<KFbxMesh>(nullptr, nullptr, nullptr, nullptr));
    return m_meshes.back().get();
}

void KFbxSdkManager::DestroyMesh(KFbxMesh* mesh)
{
    Release(m_meshes, mesh);
}

void KFbxSdkManager::DestroyScene(KFbxScene* scene)
{
    Release(m_scenes, scene);
}
void KFbxSdkManager::DestroyImporter(KFbxImporter* importer)
{
    Release(m_importers, importer);
}
void KFbxSdkManager::DestroyStreamOptions(KFbxStreamOptionsFbxReader* options)
{
    Release(m_options, options);
}
