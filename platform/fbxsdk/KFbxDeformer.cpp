/*
 * Copies a cluster's bind matrices into the caller's matrix, returning that same reference, and
 * looks up a skin's clusters by index.
 */
#include "platform/fbxsdk/KFbxDeformer.h"

KFbxXMatrix& KFbxCluster::GetTransformMatrix(KFbxXMatrix& matrix) const
{
    matrix = m_transformLink * m_transform;
    return matrix;
}

KFbxXMatrix& KFbxCluster::GetTransformLinkMatrix(KFbxXMatrix& matrix) const
{
    matrix = m_transformLink;
    return matrix;
}

KFbxXMatrix& KFbxCluster::GetTransformAssociateModelMatrix(KFbxXMatrix& matrix) const
{
    matrix = m_transformAssociateModel;
    return matrix;
}

// The skin keeps ownership; an index out of range gives null.
KFbxCluster* KFbxSkin::GetCluster(int index) const
{
    return index >= 0 && index < GetClusterCount()
               ? m_clusters[static_cast<std::size_t>(index)].get()
               : nullptr;
}
