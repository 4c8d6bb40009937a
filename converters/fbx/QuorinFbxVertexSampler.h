#pragma once
// Vertex animation of one FBX mesh sampled at 30 frames a second: positions from its vertex
// cache, else its control points moved by its blend shapes and its skin, one frame at a time.
#include "platform/fbxsdk/KFbxDeformer.h"
#include "platform/fbxsdk/KFbxMesh.h"

#include <string>
#include <vector>

namespace quorin::fbx
{

// The node's geometric offset: the matrix that places its geometry (not its children).
KFbxXMatrix GeometricOffset(KFbxNode& node);

class VertexSampler
{
public:
    // Looks at what moves the mesh's control points and over how many frames: with an active
    // vertex cache the frames 0 to the stop frame of the default timeline span; otherwise the
    // frames 0 to the end of the take's keys when the mesh has shapes or a skin with clusters.
    explicit VertexSampler(KFbxMesh& mesh);
    VertexSampler(const VertexSampler&) = delete;
    VertexSampler& operator=(const VertexSampler&) = delete;

    // Frames 0 to GetFrameCount() - 1 are sampled; 0 when nothing moves the control points.
    int GetFrameCount() const { return m_frameCount; }
    // Why the vertex cache cannot be read (empty when it can or there is none).
    const std::string& GetCacheMessage() const { return m_cacheMessage; }

    // Every control point's position at the frame, in the mesh's own space (what its
    // control points are given in): the cache's positions, else the control points moved by
    // the shapes' weights at the frame and then by the skin. False when the cache holds no
    // such frame.
    bool Sample(int frame, std::vector<KFbxVector4>& positions);

private:
    void ApplyShapes(KTime time, std::vector<KFbxVector4>& positions) const;
    void ApplySkin(KTime time, std::vector<KFbxVector4>& positions);

    KFbxMesh& m_mesh;
    int m_frameCount = 0;
    // The opened cache and, for a Maya cache, the channel of this mesh.
    KFbxCache* m_cache = nullptr;
    int m_cacheChannel = -1;
    std::string m_cacheMessage;
    bool m_shaped = false;
    bool m_skinned = false;
    KFbxCluster::ELinkMode m_linkMode = KFbxCluster::eNORMALIZE;
    // The skin of one frame: each control point's cluster matrices and weights together.
    std::vector<KFbxXMatrix> m_deformations;
    std::vector<double> m_weights;
    std::vector<double> m_cacheValues;
};

} // namespace quorin::fbx
