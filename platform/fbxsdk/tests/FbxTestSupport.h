#pragma once
// Helpers of the FBX layer's tests: fixture paths, and a scene imported the way the
// converter imports it.
#include "platform/fbxsdk/KFbxImporter.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fbxtest
{

inline std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Writes the bytes to a fresh file in the test's temporary folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
std::string WriteTempFile(const std::string& name, const std::string& text);

struct LoadedScene
{
    explicit LoadedScene(const std::string& path);
    // Imports bytes in memory.
    explicit LoadedScene(const std::vector<std::uint8_t>& bytes);

    // The converter's axis conversion (Z up, front -Y, right-handed).
    void ConvertToZUp();
    // The first node of that name, depth first.
    KFbxNode* FindNode(const std::string& name) const;

    std::unique_ptr<KFbxSdkManager> manager;
    KFbxScene* scene = nullptr;
    bool initialized = false;
    bool ok = false;
    int errorId = 0;
    std::string error;
};

} // namespace fbxtest
