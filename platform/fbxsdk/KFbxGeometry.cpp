/*
 * Gives access to a geometry's shapes and deformers by index, with null for an index out of range.
 */
#include "platform/fbxsdk/KFbxGeometry.h"

const KFbxShape* KFbxGeometry::GetShape(int index) const
{
    return index >= 0 && index < GetShapeCount() ? &(*m_shapes)[static_cast<std::size_t>(index)]
                                                 : nullptr;
}

// Null either for a missing shape or for one without a weight curve.
const KFCurve* KFbxGeometry::GetShapeChannel(int index) const
{
    const KFbxShape* shape = GetShape(index);
    return shape ? shape->weight.get() : nullptr;
}

int KFbxGeometry::GetDeformerCount(KFbxDeformer::EDeformerType type) const
{
    int count = 0;
    for (int i = 0; i < GetDeformerCount(); ++i)
        count += GetDeformer(i)->GetDeformerType() == type ? 1 : 0;
    return count;
}

KFbxDeformer* KFbxGeometry::GetDeformer(int index) const
{
    return index >= 0 && index < GetDeformerCount()
               ? (*m_deformers)[static_cast<std::size_t>(index)]
               : nullptr;
}

KFbxDeformer* KFbxGeometry::GetDeformer(int index, KFbxDeformer::EDeformerType type) const
{
    // The index drops only on deformers of the wanted type: among skin, cache, skin, index 1 of
    // eSKIN gives the third.
    for (int i = 0; i < GetDeformerCount(); ++i)
        if (GetDeformer(i)->GetDeformerType() == type && index-- == 0)
            return GetDeformer(i);
    return nullptr;
}
