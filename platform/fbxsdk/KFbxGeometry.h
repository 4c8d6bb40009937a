#pragma once
// What a geometry carries besides its polygons: its blend shapes and its deformers.
#include "platform/fbxsdk/KFCurve.h"
#include "platform/fbxsdk/KFbxDeformer.h"
#include "platform/fbxsdk/KFbxScene.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A blend-shape target: its channel's name, the offsets it moves control points by when
// fully applied (sparse, as files store them: a shape's full positions are the control points
// plus these), and the weight curve of its channel in percent (a curve without keys holding
// the channel's fixed weight when it is not animated).
struct KFbxShape
{
    std::string name;
    std::vector<std::pair<int, KFbxVector4>> offsets;
    // Shared with every other property the file drives by the same curve.
    std::shared_ptr<const KFCurve> weight;
};

class KFbxGeometry : public KFbxNodeAttribute
{
public:
    using KFbxNodeAttribute::KFbxNodeAttribute;

    // One shape per blend-shape channel of the geometry: the shapes stored in the geometry
    // itself (6.1 and 7.0-7.1 files), then the channels of its blend-shape deformers in
    // connection order.
    int GetShapeCount() const { return m_shapes ? static_cast<int>(m_shapes->size()) : 0; }
    const KFbxShape* GetShape(int index) const;
    // The channel's weight curve in percent.
    const KFCurve* GetShapeChannel(int index) const;
    void SetShapes(std::shared_ptr<const std::vector<KFbxShape>> shapes)
    {
        m_shapes = std::move(shapes);
    }

    // The deformers connected to the geometry (7.x) or its model (6.1), in connection order.
    int GetDeformerCount() const { return m_deformers ? static_cast<int>(m_deformers->size()) : 0; }
    int GetDeformerCount(KFbxDeformer::EDeformerType type) const;
    KFbxDeformer* GetDeformer(int index) const;
    // The index-th deformer of the kind.
    KFbxDeformer* GetDeformer(int index, KFbxDeformer::EDeformerType type) const;
    void SetDeformers(std::shared_ptr<const std::vector<KFbxDeformer*>> deformers)
    {
        m_deformers = std::move(deformers);
    }

private:
    std::shared_ptr<const std::vector<KFbxShape>> m_shapes;
    std::shared_ptr<const std::vector<KFbxDeformer*>> m_deformers;
};
