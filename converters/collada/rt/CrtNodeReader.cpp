// Reading the visual scene: nodes with their transform elements and what they place.

#include "CrtDom.h"
#include "CrtDriver.h"
#include "CrtMatrix.h"
#include "CrtScene.h"

#include <algorithm>

using namespace quorin::collada;

namespace
{

// Null text becomes an empty string, since a std::string must not be built from a null pointer.
std::string Text(const char* text)
{
    return text ? text : "";
}

// The first `count` values of a value list; missing ones are zero.
template <class List> void CopyValues(const List& values, float* out, std::size_t count)
{
    // A short list is filled up instead of being read past its end: "1 2" for three values gives
    // 1, 2, 0.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = i < values.getCount() ? static_cast<float>(values[i]) : 0.0f;
}

template <class Instance>
void ReadBindings(CrtScene& scene, Instance* element,
                  std::vector<std::unique_ptr<CrtInstanceMaterial>>& bindings)
{
    // Shared by geometry and controller instances. An element without bindings leaves the list
    // empty, which is no error.
    const domBind_material* bind = element->getBind_material();
    if (!bind || !bind->getTechnique_common())
        return;
    const domInstance_material_Array& materials =
        bind->getTechnique_common()->getInstance_material_array();
    // ReadInstanceMaterial returns a record even when its material could not be read, so the
    // bindings keep the count and order of the document.
    for (std::size_t i = 0; i < materials.getCount(); ++i)
        bindings.push_back(scene.ReadInstanceMaterial(materials[i]));
}

} // namespace

void CrtScene::ReadTransforms(CrtNode* node, domNode* element)
{
    // Transforms are stored in document order because UpdateLocal multiplies them in that order,
    // and swapping a rotation with a translation would move the node. The node's m_nodeId must be
    // set before this call, as the search for channels uses it.
    daeTArray<daeSmartRef<daeElement>> children = element->getChildren();
    for (std::size_t i = 0; i < children.getCount(); ++i)
    {
        daeElement* child = children[i];
        const int kind = CrtTransformKind(Text(child->getElementName()));
        if (kind == CrtTransform::kSkew)
        {
            CrtPrint("Skew transforms not supported yet\n");
            continue;
        }
        CrtTransform transform;
        transform.m_kind = kind;
        if (auto* rotate = daeSafeCast<domRotate>(child))
        {
            float values[4];
            CopyValues(rotate->getValue(), values, 4);
            transform.m_x = values[0];
            transform.m_y = values[1];
            transform.m_z = values[2];
            transform.m_w = values[3];
        }
        else if (kind == CrtTransform::kTranslate || kind == CrtTransform::kScale)
        {
            // Translate and scale share one base type for their three values. The kind comes from
            // the element's name, so the cast to the real type may still give null, and the
            // element is then skipped.
            auto* value =
                kind == CrtTransform::kScale
                    ? static_cast<domTargetableFloat3_complexType*>(daeSafeCast<domScale>(child))
                    : static_cast<domTargetableFloat3_complexType*>(
                          daeSafeCast<domTranslate>(child));
            if (!value)
                continue;
            float values[3];
            CopyValues(value->getValue(), values, 3);
            transform.m_x = values[0];
            transform.m_y = values[1];
            transform.m_z = values[2];
        }
        else if (auto* lookat = daeSafeCast<domLookat>(child))
        {
            CopyValues(lookat->getValue(), transform.m_lookAt.data(), 9);
        }
        else if (auto* matrix = daeSafeCast<domMatrix>(child))
        {
            float rows[16];
            CopyValues(matrix->getValue(), rows, 16);
            transform.m_matrix = CrtMatrixFromRows(rows);
        }
        else
        {
            continue; // not a transform element
        }
        transform.m_sid = child->getAttribute("sid");
        node->m_transforms.push_back(transform);
        // Channels are looked up by node id and sid, so an element without a sid stays in the list
        // but gets no animation.
        if (transform.m_sid.empty())
            continue;
        // The first channel of an animation not yet taken that names this node and element.
        CrtTransform& added = node->m_transforms.back();
        // The pair holds the animation's position in m_animations and the channel's position
        // inside that animation. It points into the index, so it is used up here, before another
        // look-up can change the index.
        const auto* found = FirstFreeChannel(node->m_nodeId, added.m_sid);
        if (!found)
            continue;
        CrtAnimation* animation = m_animations[found->first].get();
        // Marks the animation as taken: FirstFreeChannel passes over it from now on, so no later
        // element is given one of its channels.
        animation->m_bound = 1;
        added.m_animation = animation;
        added.m_channelIndices.push_back(static_cast<int>(found->second));
        // UpdateLocal evaluates animations only when this is above zero.
        ++node->m_animationCount;
    }
}

const std::pair<std::size_t, std::size_t>* CrtScene::FirstFreeChannel(const std::string& nodeId,
                                                                      const std::string& sid)
{
    // The index follows the list: animations read since are taken in, and a list emptied or
    // replaced is indexed anew.
    m_animationsTaken.Follow(
        m_animations, [this] { m_channelsByTarget.clear(); },
        [this](std::size_t index, const CrtAnimation& animation)
        {
            // Each animation is indexed once, when first met, so its channels and their targets
            // must be complete before it is followed; a channel added afterwards would not be
            // found.
            for (std::size_t c = 0; c < animation.m_channels.size(); ++c)
            {
                const CrtAnimChannel& channel = *animation.m_channels[c];
                m_channelsByTarget[CrtLookupKey(channel.m_targetId, channel.m_targetSid)]
                    .emplace_back(index, c);
            }
        });
    // The key folds ASCII case, so a channel aimed at "Arm" also matches a node with the id "arm".
    const auto candidates = m_channelsByTarget.find(CrtLookupKey(nodeId, sid));
    if (candidates == m_channelsByTarget.end())
        return nullptr;
    // In list order, so the first entry of an animation is its first channel that matches.
    for (const auto& candidate : candidates->second)
        if (!m_animations[candidate.first]->m_bound)
            return &candidate;
    // Every matching animation is already bound. If animation 0 has two channels for the target
    // and animation 1 has one, the entries are (0,0), (0,1), (1,0); once animation 0 is bound,
    // both of its entries are passed over and (1,0) is returned.
    return nullptr;
}

void CrtScene::ReadVisualScene(domVisual_scene* element)
{
    // m_id takes the name and m_nodeId the id, here as in ReadNode; look-ups go by m_nodeId.
    auto root = std::make_unique<CrtNode>();
    root->m_id = Text(element->getName());
    root->m_nodeId = Text(element->getId());
    root->m_documentUri = DocumentUriOf(element);
    CrtPrint(" CrtScene::Reading Collada Scene %s\n", root->m_id.c_str());
    m_rootNode = std::move(root);
    CrtNode* rootNode = m_rootNode.get();
    // ReadNode derives its depth from the length of this path, so it must be empty for the top
    // nodes to count as level 1.
    m_readingPath.clear();
    for (std::size_t i = 0; i < element->getNode_array().getCount(); ++i)
    {
        if (CrtNode* node = ReadNode(element->getNode_array()[i], rootNode))
            RememberNode(node);
    }
    // Remembered last, so the root replaces any node entered under the same id.
    RememberNode(rootNode);
    rootNode->m_height = 1;
    for (CrtNode* child = rootNode->GetFirstChild(); child; child = child->GetNextSibling())
        rootNode->m_height = std::max(rootNode->m_height, child->m_height + 1);

    // Joints are bound only after the whole tree is read: the joint nodes must exist, and the
    // skeleton names were gathered by ReadInstanceController along the way.
    for (const auto& controller : m_controllers)
    {
        if (controller->m_kind != CrtController::kSkin)
            continue;
        auto* skin = static_cast<CrtSkin*>(controller.get());
        // Joints named by id are sought from the root, so no skeleton is needed; the others are
        // sought below each skeleton node that can be found.
        if (skin->m_jointsAreIds)
        {
            skin->BindJoints(rootNode);
            continue;
        }
        for (const std::string& name : skin->m_skeletonNames)
        {
            if (CrtNode* skeleton = FindNode(name))
                skin->BindJoints(skeleton);
        }
    }
}

void CrtScene::RememberNode(CrtNode* node)
{
    // Two maps with different reach: m_nodeMap goes by id alone, so the latest node with an id
    // wins across documents, while m_nodesByDocument keeps the documents apart and lets ReadNode
    // recognise an element it has already read.
    m_nodeMap[node->m_nodeId] = node;
    m_nodesByDocument[{node->m_documentUri, node->m_nodeId}] = node;
}

CrtNode* CrtScene::ReadNode(domNode* element, CrtNode* parent)
{
    // Places one node element under parent and returns the node, or null when it is refused. An
    // element already read is placed as a copy; otherwise the node is created, given its
    // transforms and instances, hung under the parent, and its children are read by recursion. The
    // caller must pass the result to RememberNode, or the next placement would read the element
    // again.
    const std::string nodeId = Text(element->getId());
    // The path holds the elements being read above this one: with two of them this node is at
    // level 3.
    const int depth = static_cast<int>(m_readingPath.size()) + 1;
    // Nodes without an id are not looked up, or all the unnamed nodes of a document would pass for
    // the same one.
    const auto read = nodeId.empty() ? m_nodesByDocument.end()
                                     : m_nodesByDocument.find({DocumentUriOf(element), nodeId});
    if (read != m_nodesByDocument.end())
    {
        CrtNode* known = read->second;
        // A copy shares the children: the whole subtree must still fit under the limit.
        if (depth + known->m_height - 1 > kMaxNodeDepth)
        {
            CrtPrint("Node %s nests deeper than %d levels here, not placed again.\n",
                     nodeId.c_str(), kMaxNodeDepth);
            return nullptr;
        }
        // The copy shares the known node's children but gets its own parent from AddChild, so its
        // world matrix follows the new place.
        auto copy = std::make_unique<CrtNode>(*known);
        CrtNode* placed = copy.get();
        parent->AddChild(std::move(copy));
        return placed;
    }
    // A node enters the maps only after its subtree is read, so a reference back to a node still
    // being read is not found above and has to be caught here. Elements are compared by address,
    // which also works without an id. Without this test such a loop would run on until the depth
    // limit.
    if (std::find(m_readingPath.begin(), m_readingPath.end(), element) != m_readingPath.end())
    {
        CrtPrint("Node %s is inside itself, not entered again.\n", nodeId.c_str());
        return nullptr;
    }
    // Bounds the recursion here and, later, that of CrtNode::Update.
    if (depth > kMaxNodeDepth)
    {
        CrtPrint("Node %s nests deeper than %d levels, not read.\n", nodeId.c_str(), kMaxNodeDepth);
        return nullptr;
    }
    CrtPrint(" CrtScene::Reading Scene Node %s \n", nodeId.c_str());
    auto created = std::make_unique<CrtNode>();
    CrtNode* node = created.get();
    node->m_id = Text(element->getName());
    node->m_nodeId = nodeId;
    node->m_nodeSid = Text(element->getSid());
    node->m_documentUri = DocumentUriOf(element);
    node->m_parent = parent;
    ReadTransforms(node, element);

    // The scene owns the instance and the node lists a plain pointer, so get() has to come before
    // the move. A geometry that could not be read leaves no instance, and the node is kept.
    for (std::size_t i = 0; i < element->getInstance_geometry_array().getCount(); ++i)
    {
        if (auto instance = ReadInstanceGeometry(element->getInstance_geometry_array()[i]))
        {
            instance->m_node = node;
            node->m_geometryInstances.push_back(instance.get());
            m_geometryInstances.push_back(std::move(instance));
        }
    }
    for (std::size_t i = 0; i < element->getInstance_controller_array().getCount(); ++i)
    {
        if (auto instance = ReadInstanceController(element->getInstance_controller_array()[i]))
        {
            instance->m_node = node;
            node->m_controllerInstances.push_back(instance.get());
            m_controllerInstances.push_back(std::move(instance));
        }
    }
    for (std::size_t i = 0; i < element->getInstance_light_array().getCount(); ++i)
    {
        if (auto instance = ReadInstanceLight(element->getInstance_light_array()[i]))
        {
            instance->m_node = node;
            node->m_lightInstances.push_back(instance.get());
            m_lightInstances.push_back(std::move(instance));
        }
    }
    // The node keeps no list of cameras; the link runs only from the instance to the node through
    // m_node.
    for (std::size_t i = 0; i < element->getInstance_camera_array().getCount(); ++i)
    {
        if (auto instance = ReadInstanceCamera(element->getInstance_camera_array()[i]))
        {
            instance->m_node = node;
            m_cameraInstances.push_back(std::move(instance));
        }
    }
    // The parent owns the node from here on, and the plain pointer stays valid because the object
    // itself does not move.
    parent->AddChild(std::move(created));

    // Pushed just before the children are read and popped right after them; a return in between
    // would leave the element on the path and falsify depth and loop checks for later nodes.
    m_readingPath.push_back(element);
    auto readChild = [this, node](domNode* childElement)
    {
        if (CrtNode* child = ReadNode(childElement, node))
        {
            RememberNode(child);
            node->m_height = std::max(node->m_height, child->m_height + 1);
        }
    };
    for (std::size_t i = 0; i < element->getNode_array().getCount(); ++i)
        readChild(element->getNode_array()[i]);
    // A referenced node becomes a child like a nested one, read on its first use and copied after
    // that. A reference that leads to no node is skipped.
    for (std::size_t i = 0; i < element->getInstance_node_array().getCount(); ++i)
    {
        if (domNode* target =
                ResolveElementAs<domNode>(element->getInstance_node_array()[i]->getUrl()))
            readChild(target);
    }
    m_readingPath.pop_back();
    return node;
}

std::unique_ptr<CrtInstanceGeometry> CrtScene::ReadInstanceGeometry(domInstance_geometry* element)
{
    // The geometry is shared between instances while the bindings belong to each one, so the same
    // mesh can carry different materials in different places.
    CrtGeometry* geometry = ReadGeometry(ResolveElementAs<domGeometry>(element->getUrl()));
    if (!geometry)
        return nullptr;
    auto instance = std::make_unique<CrtInstanceGeometry>();
    instance->m_geometry = geometry;
    ReadBindings(*this, element, instance->m_materials);
    return instance;
}

std::unique_ptr<CrtInstanceMaterial> CrtScene::ReadInstanceMaterial(domInstance_material* element)
{
    auto instance = std::make_unique<CrtInstanceMaterial>();
    instance->m_symbol = Text(element->getSymbol());
    // The target's text is kept in every case, so a binding without a material still tells what it
    // named.
    instance->m_target = WrittenReference(element->getTarget());
    // The message below is for a target that exists but gave no material; one that does not
    // resolve skips it and leaves m_material null.
    if (ResolveElement(element->getTarget()))
    {
        instance->m_material = ReadMaterial(ResolveElementAs<domMaterial>(element->getTarget()));
        if (!instance->m_material)
            CrtPrint("*** Couldn't find instance Materials for binding: %s\n",
                     instance->m_target.c_str());
    }
    return instance;
}

std::unique_ptr<CrtInstanceController>
CrtScene::ReadInstanceController(domInstance_controller* element)
{
    CrtController* controller = ReadController(ResolveElementAs<domController>(element->getUrl()));
    if (!controller)
        return nullptr;
    auto instance = std::make_unique<CrtInstanceController>();
    instance->m_controller = controller;
    ReadBindings(*this, element, instance->m_materials);
    const domInstance_controller::domSkeleton_Array& skeletons = element->getSkeleton_array();
    if (skeletons.getCount() > 1)
        CrtPrint("There are more than one skeleton, RT is not supported yet\n");
    // Takes the first skeleton that resolves: if the first of two leads nowhere, the second is
    // used. The id goes to the controller, not to this instance, so instances sharing a controller
    // add to one list, which ReadVisualScene works through at the end.
    for (std::size_t i = 0; i < skeletons.getCount(); ++i)
    {
        if (daeElement* skeleton = ResolveElement(skeletons[i]->getValue()))
        {
            controller->m_skeletonNames.push_back(Text(skeleton->getID()));
            break;
        }
    }
    return instance;
}

std::unique_ptr<CrtInstanceLight> CrtScene::ReadInstanceLight(domInstance_light* element)
{
    // Resolved as a plain element first, so that the message covers only a target that cannot be
    // found; one of another kind becomes null in the cast below.
    daeElement* target = ResolveElement(element->getUrl());
    if (!target)
    {
        CrtPrint("*** Can't find this light: %s\n", WrittenReference(element->getUrl()).c_str());
        return nullptr;
    }
    CrtLight* light = ReadLight(daeSafeCast<domLight>(target));
    if (!light)
        return nullptr;
    auto instance = std::make_unique<CrtInstanceLight>();
    instance->m_light = light;
    return instance;
}

std::unique_ptr<CrtInstanceCamera> CrtScene::ReadInstanceCamera(domInstance_camera* element)
{
    daeElement* target = ResolveElement(element->getUrl());
    if (!target)
    {
        CrtPrint("*** Can't find this camera: %s\n", WrittenReference(element->getUrl()).c_str());
        return nullptr;
    }
    // As with lights, no instance is made when ReadCamera gives none, so m_camera is set in every
    // instance the scene keeps.
    CrtCamera* camera = ReadCamera(daeSafeCast<domCamera>(target));
    if (!camera)
        return nullptr;
    auto instance = std::make_unique<CrtInstanceCamera>();
    instance->m_camera = camera;
    return instance;
}
