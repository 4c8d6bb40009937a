#pragma once

#include "CrtBase.h"
#include "CrtGeometry.h"

#include <memory>
#include <vector>

class CrtAnimation;
class CrtNode;

class CrtController : public CrtBase
{
public:
    enum Kind
    {
        kSkin = 0,
        kMorph = 1
    };

    // Recomputes the deformed geometry for a time in seconds.
    virtual void Update(float time) { (void)time; }

    int m_kind = kSkin;
    std::vector<std::string> m_skeletonNames; // ids of the instance's skeleton roots
};

struct CrtJoint
{
    std::string m_name;
    CrtNode* m_node = nullptr;
};

// Influences of one source position.
struct CrtVertexWeights
{
    int m_count = 0;
    std::vector<float> m_weights;
    std::vector<int> m_joints;

    // Five or more influences are ordered by descending weight.
    void Sort();
};

class CrtSkin : public CrtController
{
public:
    CrtSkin() { m_kind = kSkin; }

    // Skins the base geometry into the deformed one with the joints' current matrices.
    void Update(float time) override;
    // Binds every joint to the node under root (root included) with its name; stops at the
    // first joint not found.
    void BindJoints(CrtNode* root);
    CrtNode* FindJointNode(CrtNode* node, const std::string& name) const;
    // Matrices given row by row, 16 values each; a partial one at the end is dropped.
    void SetInverseBindMatrices(const std::vector<float>& values);
    void GatherJointMatrices();
    // A joint without an inverse bind matrix of its own has the identity.
    CrtMatrix InverseBindMatrix(std::size_t joint) const;

    CrtMatrix m_bindShapeMatrix = CrtIdentityMatrix();
    std::vector<CrtJoint> m_joints;
    int m_jointsAreIds = 0;
    std::vector<CrtVertexWeights> m_influences;
    std::vector<CrtMatrix> m_inverseBindMatrices;
    std::vector<CrtMatrix> m_skinningMatrices;
    CrtGeometry* m_baseGeometry = nullptr; // the scene's
    std::unique_ptr<CrtGeometry> m_deformedGeometry;
};

class CrtMorph : public CrtController
{
public:
    CrtMorph() { m_kind = kMorph; }

    // Blends the targets into the deformed geometry; a time of -1 keeps the weights.
    void Update(float time) override;

    std::vector<CrtAnimation*> m_animations; // drive the weights; the scene's
    std::vector<CrtGeometry*> m_targets;     // the scene's
    std::vector<float> m_weights;
    std::unique_ptr<CrtGeometry> m_deformedGeometry;
    CrtGeometry* m_baseGeometry = nullptr; // the scene's
    int m_relative = 0;
};
