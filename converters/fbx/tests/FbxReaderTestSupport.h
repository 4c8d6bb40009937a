#pragma once
// Helpers of the FBX reader's tests: fixture paths and scene nodes by name.
#include "core/QuorinDocument.h"
#include "core/QuorinTransformNode.h"

#include <string>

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

} // namespace fbxreadertest
