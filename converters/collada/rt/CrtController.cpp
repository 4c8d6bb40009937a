// Skin and morph controllers: reading, joint binding and deformation.

#include "CrtController.h"

#include "CrtAnimation.h"
#include "CrtDom.h"
#include "CrtDriver.h"
#include "CrtMatrix.h"
#include "CrtNode.h"
#include "CrtScene.h"

#include <cstdio>
#include <utility>

using namespace quorin::collada;

namespace
{

// Building a std::string from a null pointer is undefined, so a text the DOM does not have becomes
// an empty one.
std::string Text(const char* text)
{
    return text ? text : "";
}

// Gives what the first input with this semantic resolves to, or null when there is no such input
// or its source does not resolve. It is a template because the joints and the vertex weights pass
// different input array types.
template <class Inputs> daeElement* InputSource(const Inputs& inputs, const char* semantic)
{
    for (std::size_t i = 0; i < inputs.getCount(); ++i)
    {
        if (inputs[i]->getSemantic() && CrtEqualNoCase(inputs[i]->getSemantic(), semantic))
            return ResolveElement(inputs[i]->getSource());
    }
    return nullptr;
}

// A missing source or one without a float array gives an empty list, so callers can pass the
// result of a failed cast straight in.
std::vector<float> FloatValues(const domSource* source)
{
    std::vector<float> values;
    if (!source || !source->getFloat_array())
        return values;
    const domListOfFloats& list = source->getFloat_array()->getValue();
    values.reserve(list.getCount());
    for (std::size_t i = 0; i < list.getCount(); ++i)
        values.push_back(static_cast<float>(list[i]));
    return values;
}

} // namespace

// --- influences and joints --------------------------------------------------------------------

void CrtVertexWeights::Sort()
{
    // Up to four influences keep the order of the document.
    if (m_count < 5)
        return;
    // Each pass carries the smallest weight left towards the end, so m_count - 1 passes are
    // enough. 0.1, 0.3, 0.2, 0.25, 0.15 becomes 0.3, 0.2, 0.25, 0.15, 0.1 after the first pass and
    // is in order after the second.
    for (int pass = 0; pass < m_count - 1; ++pass)
    {
        for (int i = 0; i + 1 < m_count; ++i)
        {
            if (m_weights[i] < m_weights[i + 1])
            {
                // Weights and joints are parallel lists: both entries must move together, or a
                // weight would apply to another joint.
                std::swap(m_weights[i], m_weights[i + 1]);
                std::swap(m_joints[i], m_joints[i + 1]);
            }
        }
    }
    for (int i = 0; i + 1 < m_count; ++i)
        CrtAssert("Weight Indices werern't sorted properly \n", m_weights[i + 1] <= m_weights[i]);
}

void CrtSkin::SetInverseBindMatrices(const std::vector<float>& values)
{
    m_inverseBindMatrices.clear();
    // With 40 values, matrices start at 0 and 16, and the last 8 values are ignored.
    for (std::size_t i = 0; i + 16 <= values.size(); i += 16)
        m_inverseBindMatrices.push_back(CrtMatrixFromRows(&values[i]));
}

CrtMatrix CrtSkin::InverseBindMatrix(std::size_t joint) const
{
    return joint < m_inverseBindMatrices.size() ? m_inverseBindMatrices[joint]
                                                : CrtIdentityMatrix();
}

// The node itself is tested before its descendants, so when a name occurs twice the first node in
// depth-first order wins. Returns null when nothing matches; the start node must not be null.
CrtNode* CrtSkin::FindJointNode(CrtNode* node, const std::string& name) const
{
    // Depth first from the node through each child chain, without recursion.
    std::vector<CrtNode*> pending{node};
    while (!pending.empty())
    {
        CrtNode* current = pending.back();
        pending.pop_back();
        const std::string& key = m_jointsAreIds ? current->m_nodeId : current->m_nodeSid;
        // A node without the attribute has an empty key, which must not match a joint whose name
        // is empty too.
        if (!key.empty() && CrtEqualNoCase(key, name))
            return current;
        std::vector<CrtNode*> children;
        for (CrtNode* child = current->GetFirstChild(); child; child = child->GetNextSibling())
            children.push_back(child);
        // The stack is taken from its back, so the children go on in reverse: of A, B and C, A
        // comes off first and its whole subtree is searched before B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

void CrtSkin::BindJoints(CrtNode* root)
{
    for (std::size_t j = 0; j < m_joints.size(); ++j)
    {
        CrtJoint& joint = m_joints[j];
        CrtNode* node = FindJointNode(root, joint.m_name);
        if (!node)
        {
            // Joints bound before this one stay bound. Those after it are not tried, and while
            // they have no node GatherJointMatrices gives them the identity.
            CrtPrint(" Failed to make joint binding for Controller %s for Joint %s \n",
                     m_id.c_str(), joint.m_name.c_str());
            return;
        }
        joint.m_node = node;
        node->m_joint = 1;
        // Joint j takes matrix j: names and matrices are matched by position alone.
        node->m_inverseBindMatrix = InverseBindMatrix(j);
        CrtPrint(" Skin Controller (%s) joint binding made to node (%s) \n", m_id.c_str(),
                 joint.m_name.c_str());
    }
}

// Copies the matrices out of the nodes into a list parallel to m_joints, so that the vertex loop
// can index it directly with the joint numbers of the influences. The list is rebuilt at each call
// and needs the nodes' matrices to be up to date.
void CrtSkin::GatherJointMatrices()
{
    // A joint bound to no node does not move what it influences.
    m_skinningMatrices.assign(m_joints.size(), CrtIdentityMatrix());
    for (std::size_t j = 0; j < m_joints.size(); ++j)
    {
        if (m_joints[j].m_node)
            m_skinningMatrices[j] = m_joints[j].m_node->m_skinningMatrix;
    }
}

// Each vertex goes through the bind shape matrix once, then through the matrix of each influencing
// joint; the results are added up by weight and divided by the sum of the weights.
void CrtSkin::Update(float time)
{
    (void)time; // the joint nodes were updated for this time just before
    if (!m_baseGeometry || !m_deformedGeometry)
        return;
    GatherJointMatrices();
    CrtMatrix bindShapeRotation = m_bindShapeMatrix;
    // Elements 12 to 14 are the translation in column order. Normals are directions, so they must
    // turn with the bind shape but not shift with it.
    bindShapeRotation[12] = bindShapeRotation[13] = bindShapeRotation[14] = 0.0f;
    const std::size_t count =
        std::min(m_baseGeometry->GetVertexCount(), m_deformedGeometry->GetVertexCount());
    for (std::size_t i = 0; i < count; ++i)
    {
        // Influences belong to source positions, not to vertices: if vertices 0 and 7 both come
        // from position 3, both use m_influences[3].
        const int source = m_baseGeometry->GetSourceIndex(i);
        if (source < 0 || static_cast<std::size_t>(source) >= m_influences.size() ||
            m_influences[source].m_count == 0)
        {
            std::fputs("No Influences \n", stdout);
            // The vertex keeps whatever the deformed geometry already holds for it.
            continue;
        }
        const CrtVertexWeights& weights = m_influences[source];
        float v[3];
        float n[3];
        CrtMatrixTransformPoint(m_bindShapeMatrix, m_baseGeometry->GetPosition(i), v);
        CrtMatrixRotateVector(bindShapeRotation, m_baseGeometry->GetNormal(i), n);
        float position[3] = {0, 0, 0};
        float normal[3] = {0, 0, 0};
        float sum = 0.0f;
        for (int k = 0; k < weights.m_count; ++k)
        {
            // The index needs no check here: ReadSkin keeps only joints below m_joints.size(), and
            // GatherJointMatrices makes the list that long.
            const CrtMatrix& matrix = m_skinningMatrices[weights.m_joints[k]];
            const float s = weights.m_weights[k];
            float p[3];
            float q[3];
            CrtMatrixTransformPoint(matrix, v, p);
            CrtMatrixRotateVector(matrix, n, q);
            for (int c = 0; c < 3; ++c)
            {
                position[c] += s * p[c];
                normal[c] += s * q[c];
            }
            sum += s;
        }
        float* outPosition = m_deformedGeometry->GetPosition(i);
        float* outNormal = m_deformedGeometry->GetNormal(i);
        // This also keeps the division below from dividing by zero.
        if (sum == 0.0f)
        {
            // Weights that cancel out leave the vertex where the bind shape puts it.
            std::copy(v, v + 3, outPosition);
            std::copy(n, n + 3, outNormal);
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            // Dividing makes up for weights that do not add up to one. With weights 0.5 and 0.3 on
            // x values 2 and 4, the total is 2.2 and the sum 0.8, which gives 2.75.
            outPosition[c] = sum == 1.0f ? position[c] : position[c] / sum;
            outNormal[c] = sum == 1.0f ? normal[c] : normal[c] / sum;
        }
    }
}

// Brings the weights up to date from the animations first, then computes every vertex as a share
// of the base plus each target times its weight.
void CrtMorph::Update(float time)
{
    if (!m_baseGeometry || !m_deformedGeometry)
        return;
    if (time != -1.0f)
    {
        for (CrtAnimation* animation : m_animations)
        {
            for (const auto& channel : animation->m_channels)
            {
                // The number at the start of the member picks the weight, so "2" drives
                // m_weights[2]. Text without leading digits gives 0, the first weight, and an
                // index past the end is ignored.
                const int c = CrtLeadingNumber(channel->m_targetMember);
                if (c >= 0 && static_cast<std::size_t>(c) < m_weights.size())
                    animation->EvaluateValue(m_weights[c], channel->m_targetKind, channel.get(),
                                             time);
            }
        }
    }
    float sum = 0.0f;
    for (float weight : m_weights)
        sum += weight;
    // A relative morph adds its targets to the whole base; otherwise the base gets what the
    // weights leave over. With weights 0.25 and 0.5, base x 4 and target x 8 and 6, b is 0.25 and
    // the result 1 + 2 + 3 = 6; the relative result is 4 + 2 + 3 = 9.
    const float b = m_relative ? 1.0f : 1.0f - sum;
    const std::size_t count =
        std::min(m_baseGeometry->GetVertexCount(), m_deformedGeometry->GetVertexCount());
    // Target j goes with weight j; a target or weight without a partner is not blended.
    const std::size_t blended = std::min(m_targets.size(), m_weights.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        float* position = m_deformedGeometry->GetPosition(i);
        float* normal = m_deformedGeometry->GetNormal(i);
        for (int c = 0; c < 3; ++c)
        {
            // Assigned rather than added, so each update starts from the base again and nothing
            // builds up from the one before.
            position[c] = b * m_baseGeometry->GetPosition(i)[c];
            normal[c] = b * m_baseGeometry->GetNormal(i)[c];
        }
        for (std::size_t j = 0; j < blended; ++j)
        {
            const CrtGeometry* target = m_targets[j];
            if (target->GetVertexCount() != m_baseGeometry->GetVertexCount())
                continue; // another shape: reported when read
            for (int c = 0; c < 3; ++c)
            {
                position[c] += m_weights[j] * target->GetPosition(i)[c];
                normal[c] += m_weights[j] * target->GetNormal(i)[c];
            }
        }
    }
}

// --- reading ----------------------------------------------------------------------------------

CrtController* CrtScene::ReadController(domController* element)
{
    // Null, a missing id and an empty id are all refused before anything is read.
    if (!element || !element->getId() || !*element->getId())
        return nullptr;
    CrtPrint("Add new controller %s \n", element->getId());
    std::unique_ptr<CrtController> controller;
    if (element->getMorph())
        controller = ReadMorph(element->getMorph());
    if (element->getSkin())
    {
        // When an element holds both kinds, a skin that could be read replaces the morph; one that
        // could not leaves the morph in place.
        if (auto skin = ReadSkin(element->getSkin()))
            controller = std::move(skin);
    }
    if (!controller)
        return nullptr;
    m_controllers.push_back(std::move(controller));
    // The scene owns the controller. The pointer stays valid as the list grows, because only the
    // unique_ptr moves, not the object.
    return m_controllers.back().get();
}

// Gives null unless the source resolves to a geometry that can be read. Missing joints, matrices
// or weights do not fail the skin; they leave the matching lists empty.
std::unique_ptr<CrtController> CrtScene::ReadSkin(domSkin* element)
{
    // The id is taken from the enclosing controller element.
    const std::string controllerId = Text(element->getParent()->getID());
    daeElement* source = ResolveElement(element->getSource());
    if (!source)
        return nullptr;
    auto* geometryElement = daeSafeCast<domGeometry>(source);
    if (!geometryElement)
    {
        CrtPrint("Skin=%s source is not geometry, not supported\n", controllerId.c_str());
        return nullptr;
    }
    auto skin = std::make_unique<CrtSkin>();
    skin->m_baseGeometry = ReadGeometry(geometryElement);
    if (!skin->m_baseGeometry)
        return nullptr;
    // The mesh is read a second time into a geometry the skin owns, so that Update can overwrite
    // it while the scene's base geometry stays as it was.
    skin->m_deformedGeometry = std::make_unique<CrtGeometry>();
    ReadMesh(skin->m_deformedGeometry.get(), geometryElement->getMesh());
    skin->m_id = controllerId;
    skin->m_documentUri = DocumentUriOf(element);

    if (element->getBind_shape_matrix())
    {
        const domFloat4x4& values = element->getBind_shape_matrix()->getValue();
        // With fewer than 16 values the bind shape stays the identity. The document writes rows,
        // so the translation at values 3, 7 and 11 ends up at elements 12, 13 and 14.
        if (values.getCount() >= 16)
        {
            float rows[16];
            for (int i = 0; i < 16; ++i)
                rows[i] = static_cast<float>(values[i]);
            skin->m_bindShapeMatrix = CrtMatrixFromRows(rows);
        }
    }

    const domSource* jointSource = nullptr;
    const domSource* inverseBindSource = nullptr;
    if (element->getJoints())
    {
        jointSource =
            daeSafeCast<domSource>(InputSource(element->getJoints()->getInput_array(), "JOINT"));
        inverseBindSource = daeSafeCast<domSource>(
            InputSource(element->getJoints()->getInput_array(), "INV_BIND_MATRIX"));
    }
    if (jointSource)
    {
        // The kind of array decides how FindJointNode matches later: names are compared with the
        // nodes' sids, IDREFs with their ids. Empty entries are kept, because the weights refer to
        // joints by position in this list.
        if (const domName_array* names = jointSource->getName_array())
        {
            skin->m_jointsAreIds = 0;
            for (std::size_t i = 0; i < names->getValue().getCount(); ++i)
                skin->m_joints.push_back({Text(names->getValue()[i]), nullptr});
        }
        else if (const domIDREF_array* ids = jointSource->getIDREF_array())
        {
            skin->m_jointsAreIds = 1;
            for (std::size_t i = 0; i < ids->getValue().getCount(); ++i)
                skin->m_joints.push_back({Text(ids->getValue()[i].getID()), nullptr});
        }
        else
        {
            CrtAssert("Should never assert here\n", false);
        }
    }
    skin->SetInverseBindMatrices(FloatValues(inverseBindSource));

    if (const domSkin::domVertex_weights* weights = element->getVertex_weights())
    {
        const std::vector<float> weightValues =
            FloatValues(daeSafeCast<domSource>(InputSource(weights->getInput_array(), "WEIGHT")));
        // These stand in for a missing vcount or v, so the loop needs no null checks; being
        // static, they outlive the references bound to them.
        static const domListOfInts kNoInts;
        static const domListOfUInts kNoUInts;
        const domListOfUInts& counts =
            weights->getVcount() ? weights->getVcount()->getValue() : kNoUInts;
        const domListOfInts& pairs = weights->getV() ? weights->getV()->getValue() : kNoInts;
        // The smaller of the declared count and the length of vcount, which keeps counts[v] in
        // range.
        const std::size_t positions =
            static_cast<std::size_t>(std::min<domUint>(weights->getCount(), counts.getCount()));
        skin->m_influences.resize(positions);
        std::size_t next = 0;
        for (std::size_t v = 0; v < positions; ++v)
        {
            CrtVertexWeights& influence = skin->m_influences[v];
            // next runs on through v across all positions, two integers per influence. Counts 2, 1
            // with pairs 0 0 1 1 0 2 give position 0 the pairs (0, 0) and (1, 1), and position 1
            // the pair (0, 2). A pair that is left out still advances next, or all later ones
            // would shift. A list that ends early ends the reading.
            for (domUint k = 0; k < counts[v] && next + 1 < pairs.getCount(); ++k, next += 2)
            {
                const domInt joint = pairs[next];
                const domInt weight = pairs[next + 1];
                // Influences naming a joint or weight that does not exist are left out.
                if (joint < 0 || static_cast<std::size_t>(joint) >= skin->m_joints.size() ||
                    weight < 0 || static_cast<std::size_t>(weight) >= weightValues.size())
                    continue;
                influence.m_joints.push_back(static_cast<int>(joint));
                influence.m_weights.push_back(weightValues[static_cast<std::size_t>(weight)]);
            }
            // Taken from what was kept, not from vcount, and set before Sort, which relies on it.
            influence.m_count = static_cast<int>(influence.m_joints.size());
            influence.Sort();
        }
    }
    return skin;
}

// Gives null only when the base geometry cannot be read; inputs and targets that cannot be used
// are passed over.
std::unique_ptr<CrtController> CrtScene::ReadMorph(domMorph* element)
{
    auto* baseElement = ResolveElementAs<domGeometry>(element->getSource());
    CrtGeometry* base = ReadGeometry(baseElement);
    if (!base)
        return nullptr;
    auto morph = std::make_unique<CrtMorph>();
    morph->m_baseGeometry = base;
    morph->m_id = Text(element->getParent()->getID());
    morph->m_documentUri = DocumentUriOf(element);
    // Any method other than relative is blended as normalized.
    morph->m_relative = element->getMethod() == MORPHMETHODTYPE_RELATIVE ? 1 : 0;
    std::string weightSourceId;
    if (element->getTargets())
    {
        const domInputLocal_Array& inputs = element->getTargets()->getInput_array();
        for (std::size_t i = 0; i < inputs.getCount(); ++i)
        {
            const char* semantic = inputs[i]->getSemantic();
            auto* source = ResolveElementAs<domSource>(inputs[i]->getSource());
            if (!semantic || !source)
                continue;
            if (CrtEqualNoCase(semantic, "MORPH_TARGET"))
            {
                if (!source->getIDREF_array())
                    continue;
                const xsIDREFS& ids = source->getIDREF_array()->getValue();
                for (std::size_t j = 0; j < ids.getCount(); ++j)
                {
                    CrtGeometry* target = ReadGeometry(ResolveIdRefAs<domGeometry>(ids[j]));
                    if (!target)
                        continue;
                    // Told once here, since Update skips such a target without a message.
                    if (target->GetVertexCount() != base->GetVertexCount())
                        CrtPrint("Morph %s target %s has %zu vertices for %zu, not blended.\n",
                                 morph->m_id.c_str(), target->m_id.c_str(),
                                 target->GetVertexCount(), base->GetVertexCount());
                    // A target of another vertex count still takes its place in the list, so that
                    // the targets after it stay paired with their own weights.
                    morph->m_targets.push_back(target);
                }
            }
            else if (CrtEqualNoCase(semantic, "MORPH_WEIGHT"))
            {
                // Kept for the search below: channels that animate the weights name this source as
                // their target.
                weightSourceId = Text(source->getId());
                const std::vector<float> weights = FloatValues(source);
                morph->m_weights.insert(morph->m_weights.end(), weights.begin(), weights.end());
            }
            else
            {
                CrtPrint("ReadMorph semantic=%s no understood\n", semantic);
            }
        }
    }
    morph->m_deformedGeometry = std::make_unique<CrtGeometry>();
    ReadMesh(morph->m_deformedGeometry.get(), baseElement->getMesh());
    // Builds the first shape from the weights in the document, without evaluating any animation.
    morph->Update(-1.0f);
    // Without this test, a source that has no id would match every channel whose target id is
    // empty.
    if (!weightSourceId.empty())
    {
        // Only animations already in the scene are found, so they must be read before the morphs
        // they drive.
        for (const auto& animation : m_animations)
        {
            for (const auto& channel : animation->m_channels)
            {
                if (CrtEqualNoCase(channel->m_targetId, weightSourceId))
                    morph->m_animations.push_back(animation.get());
            }
        }
    }
    return morph;
}
