#pragma once
// Deformers of a geometry: skins with their clusters (the bones that move control points, with
// weights and bind matrices) and vertex-cache deformers with their caches.
#include "platform/fbxsdk/KFbxCache.h"
#include "platform/fbxsdk/KFbxXMatrix.h"

#include <memory>
#include <string>
#include <vector>

class KFbxNode;

class KFbxDeformer
{
public:
    // The SDK's deformer kinds the converter asks for.
    enum EDeformerType
    {
        eUNIDENTIFIED = 0,
        eSKIN = 1,
        eVERTEX_CACHE = 2,
    };

    virtual ~KFbxDeformer() = default;
    KFbxDeformer(const KFbxDeformer&) = delete;
    KFbxDeformer& operator=(const KFbxDeformer&) = delete;

    virtual EDeformerType GetDeformerType() const = 0;
    const char* GetName() const { return m_name.c_str(); }

protected:
    explicit KFbxDeformer(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

class KFbxCluster
{
public:
    enum ELinkMode
    {
        eNORMALIZE = 0,
        eADDITIVE = 1,
        eTOTAL1 = 2,
    };

    KFbxCluster() = default;
    KFbxCluster(const KFbxCluster&) = delete;
    KFbxCluster& operator=(const KFbxCluster&) = delete;

    // Files store no link mode: every cluster read normalizes.
    ELinkMode GetLinkMode() const { return m_linkMode; }
    void SetLinkMode(ELinkMode mode) { m_linkMode = mode; }
    // The bone; null when the cluster names none.
    KFbxNode* GetLink() const { return m_link; }
    // Files name no associate model.
    KFbxNode* GetAssociateModel() const { return nullptr; }

    // The mesh's global matrix at bind time: TransformLink · Transform, since files store
    // Transform relative to the bone.
    KFbxXMatrix& GetTransformMatrix(KFbxXMatrix& matrix) const;
    // The bone's global matrix at bind time.
    KFbxXMatrix& GetTransformLinkMatrix(KFbxXMatrix& matrix) const;
    KFbxXMatrix& GetTransformAssociateModelMatrix(KFbxXMatrix& matrix) const;

    // Control-point indices as stored (not checked against the mesh) and one weight each.
    int GetControlPointIndicesCount() const { return static_cast<int>(m_indices.size()); }
    const int* GetControlPointIndices() const { return m_indices.data(); }
    const double* GetControlPointWeights() const { return m_weights.data(); }

private:
    friend class KFbxScene;
    ELinkMode m_linkMode = eNORMALIZE;
    KFbxNode* m_link = nullptr;
    KFbxXMatrix m_transform;
    KFbxXMatrix m_transformLink;
    KFbxXMatrix m_transformAssociateModel;
    std::vector<int> m_indices;
    std::vector<double> m_weights;
};

class KFbxSkin : public KFbxDeformer
{
public:
    explicit KFbxSkin(std::string name) : KFbxDeformer(std::move(name)) {}
    EDeformerType GetDeformerType() const override { return eSKIN; }
    int GetClusterCount() const { return static_cast<int>(m_clusters.size()); }
    KFbxCluster* GetCluster(int index) const;

private:
    friend class KFbxScene;
    std::vector<std::unique_ptr<KFbxCluster>> m_clusters;
};

class KFbxVertexCacheDeformer : public KFbxDeformer
{
public:
    KFbxVertexCacheDeformer(std::string name, bool active, std::string channel, KFbxCache* cache)
        : KFbxDeformer(std::move(name)), m_active(active), m_channel(std::move(channel)),
          m_cache(cache)
    {
    }
    EDeformerType GetDeformerType() const override { return eVERTEX_CACHE; }
    bool IsActive() const { return m_active; }
    // The cache's channel holding this mesh's positions (Maya caches).
    const char* GetCacheChannel() const { return m_channel.c_str(); }
    // The cache; null when the deformer names none.
    KFbxCache* GetCache() const { return m_cache; }

private:
    bool m_active;
    std::string m_channel;
    KFbxCache* m_cache;
};
