#pragma once
// Helpers of the FBX reader's tests: fixture paths, files, scene nodes by name and the keys
// an import files.
#include "converters/fbx/QuorinFbxReader.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/animation/QuorinKeyFrameData.h"
#include "core/animation/QuorinKeyFrameManager.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fbxreadertest
{

inline std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// The first transform node of that name, or null.
inline CQuorinSceneNode* FindNode(CQuorinDocument* document, const std::string& name)
{
    for (int i = 1; i < document->GetEntityCount(eQuorinTypeTransformNode); ++i)
    {
        CQuorinTransformNode* node = document->GetTransformNode(i);
        if (node && name == node->GetName().ToNarrow())
            return node;
    }
    return nullptr;
}

inline std::string WriteFile(const support::TempFolder& folder, const std::string& name,
                             const std::string& text)
{
    const std::string path = folder.pathOf(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The transform keys of a node: frame and matrix of each, in frame order.
inline std::vector<std::pair<int, CQuorinMatrix>> TransformKeys(CQuorinSceneNode* node)
{
    std::vector<CQuorinKeyFrameData*> keys;
    CQuorinKeyFrameManager::GetInstance()->GetKeys(node->GetTransform()->GetID(), keys);
    std::vector<std::pair<int, CQuorinMatrix>> result;
    for (CQuorinKeyFrameData* key : keys)
    {
        EXPECT_EQ(key->GetKind(), CQuorinKeyFrameData::kKindTransform);
        EXPECT_EQ(key->GetFirstFrame(), key->GetLastFrame());
        result.emplace_back(key->GetFirstFrame(),
                            static_cast<CQuorinKeyFrameDataTransform*>(key)->GetMatrix());
    }
    return result;
}

// The vertices table of the node's only 3D object, or null.
inline CQuorin3DVectorsTable* OnlyObjectVertices(CQuorinDocument* document, const std::string& name)
{
    CQuorinSceneNode* node = document ? FindNode(document, name) : nullptr;
    std::vector<CQuorinSceneNode*> children;
    if (node)
        node->GetChildren(children);
    auto* object = children.size() == 1 ? dynamic_cast<CQuorin3DObject*>(children[0]) : nullptr;
    return object ? object->GetGeometry()->GetVerticiesTable() : nullptr;
}

// The vertex keys of the node's only 3D object after an import with animation.
inline std::vector<CQuorinKeyFrameData*>
ImportVertexKeys(CQuorinFbxReader& reader, const std::string& path, const std::string& name)
{
    CQuorinDocument* document = reader.ImportWithOptions(true, false, CQuorinString(path.c_str()));
    std::vector<CQuorinKeyFrameData*> keys;
    if (CQuorin3DVectorsTable* vertices = OnlyObjectVertices(document, name))
        CQuorinKeyFrameManager::GetInstance()->GetKeys(vertices->GetID(), keys);
    else
        ADD_FAILURE() << "no single object under " << name;
    return keys;
}

} // namespace fbxreadertest
