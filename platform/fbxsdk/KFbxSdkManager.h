#pragma once
// The manager that owns every object of our FBX layer (scenes, importers, import options),
// and the registry that tells which reader takes a file.
#include <memory>
#include <vector>

class KFbxImporter;
class KFbxMesh;
class KFbxScene;
class KFbxStreamOptionsFbxReader;

class KFbxIOPluginRegistry
{
public:
    // The one reader of the layer: FBX, binary or ASCII.
    static constexpr int kNativeReaderFormat = 0;

    // True, with the native format, when the file's content is FBX; the layer reads nothing
    // else, so any other file (whatever its extension) is detected as no format.
    bool DetectFileFormat(const char* path, int& format) const;
    int GetNativeReaderFormat() const { return kNativeReaderFormat; }
};

class KFbxSdkManager
{
public:
    static std::unique_ptr<KFbxSdkManager> Create();
    KFbxSdkManager(const KFbxSdkManager&) = delete;
    KFbxSdkManager& operator=(const KFbxSdkManager&) = delete;
    ~KFbxSdkManager();

    KFbxIOPluginRegistry* GetIOPluginRegistry() { return &m_registry; }

    // Made through the classes' Create; freed by their Destroy or with the manager.
    KFbxScene* CreateScene();
    KFbxImporter* CreateImporter();
    KFbxStreamOptionsFbxReader* CreateStreamOptions();
    KFbxMesh* CreateMesh();
    void DestroyScene(KFbxScene* scene);
    void DestroyImporter(KFbxImporter* importer);
    void DestroyStreamOptions(KFbxStreamOptionsFbxReader* options);
    void DestroyMesh(KFbxMesh* mesh);

private:
    KFbxSdkManager();

    KFbxIOPluginRegistry m_registry;
    std::vector<std::unique_ptr<KFbxScene>> m_scenes;
    std::vector<std::unique_ptr<KFbxImporter>> m_importers;
    std::vector<std::unique_ptr<KFbxStreamOptionsFbxReader>> m_options;
    std::vector<std::unique_ptr<KFbxMesh>> m_meshes;
};
