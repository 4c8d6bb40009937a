/*
 * Works out where a mesh's control points lie at each frame, from an open vertex cache or else
 * from blend shapes followed by skin clusters. The constructor chooses the source once and derives
 * the frame count from the scene's time span; Sample then relies on that choice for every frame. A
 * usable cache takes precedence, so shapes and skin are not evaluated on top of it. Results stay
 * in the mesh's own space, before the node's geometric offset. The skinning step reuses member
 * buffers between calls, and cache failures leave their text in a shared message.
 */
#include "converters/fbx/QuorinFbxVertexSampler.h"

#include "platform/fbxsdk/KFbxScene.h"

#include <algorithm>
#include <limits>

namespace quorin::fbx
{

namespace
{

// Gives weighted sums a start that adds nothing, unlike a default matrix, which is the identity.
KFbxXMatrix ZeroMatrix()
{
    KFbxXMatrix matrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix.Set(r, c, 0.0);
    return matrix;
}

// target += source · factor, entry by entry.
void AddScaled(KFbxXMatrix& target, const KFbxXMatrix& source, double factor)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            target.Set(r, c, target.Get(r, c) + source.Get(r, c) * factor);
}

} // namespace

KFbxXMatrix GeometricOffset(KFbxNode& node)
{
    KFbxXMatrix offset;
    offset.SetTRS(node.GetGeometricTranslation(KFbxNode::eSOURCE_SET),
                  node.GetGeometricRotation(KFbxNode::eSOURCE_SET),
                  node.GetGeometricScaling(KFbxNode::eSOURCE_SET));
    return offset;
}

// Each early return leaves the sampler with no frame count computed: for a mesh without a node, a
// cache that is missing or won't open, a scene without a time span, or a mesh that nothing
// deforms.
VertexSampler::VertexSampler(KFbxMesh& mesh) : m_mesh(mesh)
{
    KFbxNode* node = mesh.GetNode();
    if (!node)
        return;
    KFbxScene* scene = node->GetScene();
    KTime start, stop;
    bool timed = false;
    auto* cacheDeformer =
        static_cast<KFbxVertexCacheDeformer*>(mesh.GetDeformer(0, KFbxDeformer::eVERTEX_CACHE));
    if (cacheDeformer && cacheDeformer->IsActive())
    {
        // With an active cache the span is the scene's default timeline, since cached motion need
        // not have any animation curves to measure.
        scene->GetTimelineDefaultTimeSpan(start, stop);
        timed = true;
        KFbxCache* cache = cacheDeformer->GetCache();
        if (!cache)
            m_cacheMessage = std::string("the vertex cache deformer \"") +
                             cacheDeformer->GetName() + "\" names no cache";
        else if (!cache->IsOpen() && !cache->OpenFileForRead())
            m_cacheMessage = cache->GetLastError();
        // A cache that cannot be opened has no frame to give.
        if (!m_cacheMessage.empty())
            return;
        if (cache->GetCacheFileFormat() == KFbxCache::eMC)
        {
            // Without its channel the cache holds nothing for this mesh: it is not
            // cache-animated, and its shapes and skin move it over the timeline.
            m_cacheChannel = cache->GetChannelIndex(cacheDeformer->GetCacheChannel());
            if (m_cacheChannel >= 0)
                m_cache = cache;
            else
                m_cacheMessage = "the vertex cache \"" + cache->GetOpenedPath() +
                                 "\" has no channel \"" + cacheDeformer->GetCacheChannel() + "\"";
        }
        else
            m_cache = cache;
    }
    else
        timed = scene->GetAnimationInterval(start, stop);
    if (!timed)
        return;

    // A span that stops before time zero holds no frame from 0 on, so shapes and skin are left
    // off.
    const bool forward = stop.Get() >= 0;
    m_shaped = forward && mesh.GetShapeCount() > 0;
    // Stops at the first skin that has clusters; empty skins before it don't decide the link mode.
    for (int i = 0; i < mesh.GetDeformerCount(KFbxDeformer::eSKIN) && !m_skinned; ++i)
    {
        const auto* skin = static_cast<KFbxSkin*>(mesh.GetDeformer(i, KFbxDeformer::eSKIN));
        if (skin->GetClusterCount() > 0)
        {
            m_skinned = forward;
            // The first cluster's mode holds for every cluster.
            m_linkMode = skin->GetCluster(0)->GetLinkMode();
        }
    }
    if (!m_cache && !m_shaped && !m_skinned)
        return;
    // Frames 0 to the stop frame, both sampled, so that the last pose has its key.
    const int stopFrame = stop.GetFrame(true);
    // A stop at frame 30 gives 31 samples, 0 to 30. A negative stop gives none, and the largest
    // int is kept as it is because adding one would overflow.
    m_frameCount = stopFrame < 0                                 ? 0
                   : stopFrame < std::numeric_limits<int>::max() ? stopFrame + 1
                                                                 : stopFrame;
}

// Resizes positions to one entry per control point and fills them for the frame. On false the
// cache read failed, the message says why, and the contents of positions must not be used.
bool VertexSampler::Sample(int frame, std::vector<KFbxVector4>& positions)
{
    const int count = m_mesh.GetControlPointsCount();
    const std::size_t points = static_cast<std::size_t>(count);
    positions.resize(points);
    const KTime time(static_cast<std::int64_t>(frame) * KTime::kTicksPerFrame);
    if (m_cache)
    {
        m_cacheValues.resize(3 * points);
        // An eMC cache is read by channel and time, any other format by frame number.
        const bool read =
            m_cache->GetCacheFileFormat() == KFbxCache::eMC
                ? m_cache->Read(m_cacheChannel, time, m_cacheValues.data(),
                                static_cast<unsigned int>(count))
                : m_cache->Read(static_cast<unsigned int>(time.GetFrame(true)),
                                m_cacheValues.data(), static_cast<unsigned int>(count));
        if (!read)
        {
            m_cacheMessage = m_cache->GetLastError();
            return false;
        }
        // The cache buffer is flat, three values per point: point 2 takes entries 6, 7 and 8.
        for (std::size_t i = 0; i < points; ++i)
            positions[i].Set(m_cacheValues[3 * i], m_cacheValues[3 * i + 1],
                             m_cacheValues[3 * i + 2]);
        return true;
    }
    const KFbxVector4* controlPoints = m_mesh.GetControlPoints();
    for (std::size_t i = 0; i < points; ++i)
        positions[i].Set(controlPoints[i][0], controlPoints[i][1], controlPoints[i][2]);
    // Shapes come first because the skin moves the already shaped positions; swapped, the shape
    // offsets would not follow the bones.
    if (m_shaped)
        ApplyShapes(time, positions);
    if (m_skinned)
        ApplySkin(time, positions);
    return true;
}

void VertexSampler::ApplyShapes(KTime time, std::vector<KFbxVector4>& positions) const
{
    const auto count = static_cast<int>(positions.size());
    for (int s = 0; s < m_mesh.GetShapeCount(); ++s)
    {
        const KFbxShape* shape = m_mesh.GetShape(s);
        // Channel values are percentages: at 50 the weight is 0.5, and an offset of 4 moves the
        // point by 2. Offsets of several shapes add up.
        const double weight = m_mesh.GetShapeChannel(s)->Evaluate(time) / 100.0;
        if (weight == 0.0)
            continue;
        for (const auto& [index, offset] : shape->offsets)
            if (index >= 0 && index < count)
                for (int c = 0; c < 3; ++c)
                    positions[static_cast<std::size_t>(index)][c] += offset[c] * weight;
    }
}

void VertexSampler::ApplySkin(KTime time, std::vector<KFbxVector4>& positions)
{
    KFbxNode& node = *m_mesh.GetNode();
    const std::size_t count = positions.size();
    const bool additive = m_linkMode == KFbxCluster::eADDITIVE;
    // Additive clusters are multiplied together, so they start from the identity; the other modes
    // sum weighted matrices and start from zero.
    m_deformations.assign(count, additive ? KFbxXMatrix() : ZeroMatrix());
    m_weights.assign(count, 0.0);

    // The deformation ends in the node's space, where the geometric offset is applied; the
    // object's own transform applies that offset again, so each cluster's matrix takes the
    // positions back before it.
    const KFbxXMatrix offset = GeometricOffset(node);
    KFbxXMatrix unplace;
    // An offset that has no inverse, such as one with a zero scale, is not taken back at all.
    if (!offset.TryInverse(unplace))
        unplace.SetIdentity();
    const KFbxXMatrix global = node.GetGlobalFromCurrentTake(time, KFbxNode::eSOURCE_SET);
    for (int s = 0; s < m_mesh.GetDeformerCount(KFbxDeformer::eSKIN); ++s)
    {
        const auto* skin = static_cast<KFbxSkin*>(m_mesh.GetDeformer(s, KFbxDeformer::eSKIN));
        for (int c = 0; c < skin->GetClusterCount(); ++c)
        {
            const KFbxCluster* cluster = skin->GetCluster(c);
            KFbxNode* link = cluster->GetLink();
            if (!link)
                continue;
            // Where the cluster's bind matrix puts the mesh (L) and where the mesh is now (M).
            KFbxXMatrix bind, placed;
            KFbxNode* associate = cluster->GetAssociateModel();
            if (additive && associate)
            {
                cluster->GetTransformAssociateModelMatrix(bind);
                placed = associate->GetGlobalFromCurrentTake(time, KFbxNode::eSOURCE_SET) *
                         GeometricOffset(*associate);
            }
            else
            {
                cluster->GetTransformMatrix(bind);
                bind = bind * offset;
                placed = global;
            }
            KFbxXMatrix linkBind;
            cluster->GetTransformLinkMatrix(linkBind);
            // Read from right to left: bind pose to world, into the link's bind space, out to the
            // link's current place, then back into the mesh's space. If neither link nor mesh has
            // left its bind pose, the product is the identity and the point stays put.
            const KFbxXMatrix moved = unplace * placed.Inverse() *
                                      link->GetGlobalFromCurrentTake(time, KFbxNode::eSOURCE_SET) *
                                      linkBind.Inverse() * bind;
            const int* indices = cluster->GetControlPointIndices();
            const double* weights = cluster->GetControlPointWeights();
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
            {
                const int index = indices[k];
                const double weight = weights[k];
                if (index < 0 || static_cast<std::size_t>(index) >= count || weight == 0.0)
                    continue;
                const auto point = static_cast<std::size_t>(index);
                if (additive)
                {
                    // Blends the cluster's matrix with the identity: at weight 0.25 the result is
                    // a quarter of the movement plus 0.75 on the diagonal. At weight 1 it is the
                    // full movement.
                    KFbxXMatrix influence = ZeroMatrix();
                    AddScaled(influence, moved, weight);
                    for (int d = 0; d < 4; ++d)
                        influence.Set(d, d, influence.Get(d, d) + 1.0 - weight);
                    // Multiplying on the left applies this cluster after those already gathered,
                    // so cluster order matters in this mode.
                    m_deformations[point] = influence * m_deformations[point];
                    // Marks the point as touched, so that the last loop does not skip it; the
                    // weight is already in the matrix.
                    m_weights[point] = 1.0;
                }
                else
                {
                    AddScaled(m_deformations[point], moved, weight);
                    m_weights[point] += weight;
                }
            }
        }
    }

    for (std::size_t p = 0; p < count; ++p)
    {
        const double weight = m_weights[p];
        // Points that no cluster influences keep their shaped position instead of collapsing to
        // the origin through a zero matrix.
        if (weight == 0.0)
            continue;
        KFbxVector4 deformed = m_deformations[p].MultT(positions[p]);
        // Weights of 0.5 and 0.3 sum to 0.8, so the summed position is divided by 0.8 to make up a
        // full share.
        if (m_linkMode == KFbxCluster::eNORMALIZE)
            for (int c = 0; c < 3; ++c)
                deformed[c] /= weight;
        // The share missing from 1 is filled with the undeformed position: a weight sum of 0.6
        // adds 0.4 of it.
        if (m_linkMode == KFbxCluster::eTOTAL1)
            for (int c = 0; c < 3; ++c)
                deformed[c] += positions[p][c] * (1.0 - weight);
        positions[p].Set(deformed[0], deformed[1], deformed[2]);
    }
}

} // namespace quorin::fbx
