/*
 * Turns a parsed FBX document into a scene graph and answers transform and animation queries on
 * it. Build drives the work in a fixed order: axes, nodes, attributes, materials, then curves,
 * each step reading what earlier ones left in shared members such as m_nodeById and m_animation.
 * Nodes, attributes and materials keep pointers into the document's objects, so the scene owns the
 * document as long as they live. Transforms are computed on demand: a local matrix comes from file
 * properties overlaid with the current take's curves, and a global one from the chain of parents.
 * Axis conversion is kept as one matrix put in front of global results, so the values read from
 * the file are not rewritten.
 */
#include "platform/fbxsdk/KFbxScene.h"

#include "platform/fbxsdk/KFbxMaterial.h"
#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxSdkManager.h"
#include "support/ExpansionBudget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

using fbxsdk::Connection;
using fbxsdk::Document;
using fbxsdk::Object;
using fbxsdk::Record;

namespace
{

// The fallback for scale properties that the file leaves out. Translations and rotations fall back
// to 0, but a scale of 0 would collapse the geometry to a point.
constexpr double kDefaultScale = 1.0;

// The attribute kind that a NodeAttribute subtype or a model's subtype word names.
bool AttributeTypeFromWord(const std::string& word, KFbxNodeAttribute::EAttributeType& type)
{
    // Several words share one kind: "LimbNode", "Limb" and "Root" are all skeleton parts. The
    // table is static, so it is built on the first call and reused.
    static const std::unordered_map<std::string, KFbxNodeAttribute::EAttributeType> kinds = {
        {"Null", KFbxNodeAttribute::eNULL},
        {"Marker", KFbxNodeAttribute::eMARKER},
        {"FKEffector", KFbxNodeAttribute::eMARKER},
        {"IKEffector", KFbxNodeAttribute::eMARKER},
        {"LimbNode", KFbxNodeAttribute::eSKELETON},
        {"Limb", KFbxNodeAttribute::eSKELETON},
        {"Root", KFbxNodeAttribute::eSKELETON},
        {"Mesh", KFbxNodeAttribute::eMESH},
        {"Camera", KFbxNodeAttribute::eCAMERA},
        {"CameraStereo", KFbxNodeAttribute::eCAMERA},
        {"CameraSwitcher", KFbxNodeAttribute::eCAMERA_SWITCHER},
        {"Light", KFbxNodeAttribute::eLIGHT},
        {"NurbsCurve", KFbxNodeAttribute::eNURBS_CURVE},
        {"TrimNurbsSurface", KFbxNodeAttribute::eTRIM_NURBS_SURFACE},
        {"NurbsSurface", KFbxNodeAttribute::eNURBS_SURFACE},
        {"LodGroup", KFbxNodeAttribute::eLODGROUP},
    };
    const auto found = kinds.find(word);
    // An unknown word leaves type as the caller set it. BuildAttributes depends on this: it
    // presets eUNIDENTIFIED and, for a model without a subtype, fills in eMESH itself afterwards.
    if (found == kinds.end())
        return false;
    type = found->second;
    return true;
}

// Builds the rotation for one of the file's rotation orders. Matrices act on column vectors, so
// the rightmost factor applies first: order 0 gives z * y * x, which turns about X, then Y, then
// Z. A value outside 1 to 5 is treated as XYZ.
KFbxXMatrix EulerRotation(const KFbxVector4& angles, std::int64_t order)
{
    const KFbxXMatrix x = KFbxXMatrix::RotationX(angles[0]);
    const KFbxXMatrix y = KFbxXMatrix::RotationY(angles[1]);
    const KFbxXMatrix z = KFbxXMatrix::RotationZ(angles[2]);
    // The order names the rotations in the order they apply, first letter first.
    switch (order)
    {
    case 1: // XZY
        return y * z * x;
    case 2: // YZX
        return x * z * y;
    case 3: // YXZ
        return z * x * y;
    case 4: // ZXY
        return y * x * z;
    case 5: // ZYX
        return x * y * z;
    default: // XYZ, and spheric XYZ
        return z * y * x;
    }
}

KFbxXMatrix TranslationOf(const KFbxVector4& v)
{
    return KFbxXMatrix::Translation(v[0], v[1], v[2]);
}
// The inverse of TranslationOf for the same vector. The local matrix uses the two as a pair around
// a rotation or a scaling to make it act about a pivot.
KFbxXMatrix NegatedTranslationOf(const KFbxVector4& v)
{
    return KFbxXMatrix::Translation(-v[0], -v[1], -v[2]);
}

} // namespace

// The curve node is made on the first call that asks for creation and stays owned by the property.
// Without create the result may be null.
KFCurveNode* KFbxNodeLclProperty::GetKFCurveNode(bool create, const char*)
{
    if (!m_curveNode && create)
        m_curveNode = std::make_unique<KFCurveNode>();
    return m_curveNode.get();
}

// Looks up the curve in the scene's animation table by object id and property name. The table
// holds curves of one take, so asking for a take by any name but the current one gives null; a
// null takeName skips that check. The root has no object and so no curves.
KFCurve* KFbxNodeLclProperty::GetKFCurve(const char* channel, const char* takeName) const
{
    const KFbxScene* scene = m_node->GetScene();
    if (!channel || !m_node->GetObject() || (takeName && *scene->GetCurrentTakeName() != takeName))
        return nullptr;
    const std::string_view name(channel);
    // Any other channel name gives -1, which is tested below before the index is used on the
    // array.
    const int index = name == "X" ? 0 : name == "Y" ? 1 : name == "Z" ? 2 : -1;
    const KFbxAnimatedProperty* animated = scene->FindAnimation(m_node->GetObject()->id, m_name);
    return index >= 0 && animated ? animated->curves[static_cast<std::size_t>(index)].get()
                                  : nullptr;
}

// Each Lcl property keeps a pointer back to this node and the property name under which the file
// and the animation table know it. The node must therefore stay at its address, which is why the
// scene holds nodes through unique_ptr. A null object marks the scene's root.
KFbxNode::KFbxNode(KFbxScene* scene, const Object* object)
    : LclTranslation(this, "Lcl Translation"), LclRotation(this, "Lcl Rotation"),
      LclScaling(this, "Lcl Scaling"), m_scene(scene), m_object(object)
{
    m_name = object ? object->name : std::string("RootNode");
}

KFbxNode* KFbxNode::GetChild(int index) const
{
    return index >= 0 && index < GetChildCount() ? m_children[static_cast<std::size_t>(index)]
                                                 : nullptr;
}

// Reads a vector property of the model, with the fallback in all three components when there is no
// object or document. The fourth component is 0 in either case.
KFbxVector4 KFbxNode::GetVectorProperty(const char* name, double fallback) const
{
    const Document* document = m_scene->GetDocument();
    if (!m_object || !document)
        return KFbxVector4(fallback, fallback, fallback, 0.0);
    const auto value = document->GetVector(*m_object, name, {fallback, fallback, fallback});
    return KFbxVector4(value[0], value[1], value[2], 0.0);
}

// Chooses each component on its own: a curve with keys wins, then the default stated by the take,
// then the static property. With a static value of (1, 2, 3), a curve giving 5 on Y and a take
// default of 7 on Z, the result is (1, 5, 7).
KFbxVector4 KFbxNode::GetAnimatedVector(const char* name, double fallback, KTime time) const
{
    KFbxVector4 value = GetVectorProperty(name, fallback);
    const KFbxAnimatedProperty* animated =
        m_object ? m_scene->FindAnimation(m_object->id, name) : nullptr;
    if (!animated)
        return value;
    for (std::size_t c = 0; c < 3; ++c)
    {
        const KFCurve* curve = animated->curves[c].get();
        // A curve without keys has nothing to evaluate, so it must not hide the take's default
        // value in the branch below.
        if (curve && curve->KeyGetCount() > 0)
            value[static_cast<int>(c)] = curve->Evaluate(time);
        else if (animated->defaults[c])
            value[static_cast<int>(c)] = *animated->defaults[c];
    }
    return value;
}

KFbxVector4 KFbxNode::GetLocalTFromCurrentTake(KTime time, bool)
{
    return GetAnimatedVector("Lcl Translation", 0.0, time);
}

KFbxVector4 KFbxNode::GetLocalRFromCurrentTake(KTime time, bool)
{
    return GetAnimatedVector("Lcl Rotation", 0.0, time);
}

KFbxVector4 KFbxNode::GetLocalSFromCurrentTake(KTime time, bool)
{
    return GetAnimatedVector("Lcl Scaling", kDefaultScale, time);
}

// The geometric translation, rotation and scaling are reported on their own. The local and global
// matrices in this code leave them out, so children do not inherit them and a caller that wants
// them on the geometry has to apply them itself.
KFbxVector4 KFbxNode::GetGeometricTranslation(EPivotSet) const
{
    return GetVectorProperty("GeometricTranslation", 0.0);
}

KFbxVector4 KFbxNode::GetGeometricRotation(EPivotSet) const
{
    return GetVectorProperty("GeometricRotation", 0.0);
}

KFbxVector4 KFbxNode::GetGeometricScaling(EPivotSet) const
{
    return GetVectorProperty("GeometricScaling", kDefaultScale);
}

namespace
{

// The parts of a node's local matrix that the inheritance rules handle apart.
struct LocalParts
{
    KFbxXMatrix local;
    KFbxXMatrix rotation; // Rpre · R · Rpost⁻¹
    KFbxXMatrix scaling;  // S
};

} // namespace

// Composes the node's transform relative to its parent, in the file's own axes. The root, having
// no object, gets a default matrix. GetFileGlobal multiplies these along the parent chain.
KFbxXMatrix KFbxNode::GetLocalMatrixFromCurrentTake(KTime time)
{
    const Document* document = m_scene->GetDocument();
    if (!m_object || !document)
        return KFbxXMatrix();
    const KFbxVector4 t = GetLocalTFromCurrentTake(time);
    const KFbxVector4 r = GetLocalRFromCurrentTake(time);
    const KFbxVector4 s = GetLocalSFromCurrentTake(time);
    const KFbxVector4 rotationOffset = GetVectorProperty("RotationOffset", 0.0);
    const KFbxVector4 rotationPivot = GetVectorProperty("RotationPivot", 0.0);
    const KFbxVector4 scalingOffset = GetVectorProperty("ScalingOffset", 0.0);
    const KFbxVector4 scalingPivot = GetVectorProperty("ScalingPivot", 0.0);
    // Without RotationActive (or with rotation space for limits only) pre- and post-rotation
    // and the rotation order are ignored.
    const bool rotationActive = document->GetInt(*m_object, "RotationActive", 0) != 0 &&
                                document->GetInt(*m_object, "RotationSpaceForLimitOnly", 0) == 0;
    // Without active rotation these stay default-constructed and order stays 0, so the product
    // below reduces to the plain XYZ rotation. The pivots and offsets apply in both cases.
    KFbxXMatrix pre, post;
    std::int64_t order = 0;
    if (rotationActive)
    {
        const KFbxVector4 preAngles = GetVectorProperty("PreRotation", 0.0);
        const KFbxVector4 postAngles = GetVectorProperty("PostRotation", 0.0);
        pre = KFbxXMatrix::RotationXYZ(preAngles[0], preAngles[1], preAngles[2]);
        post = KFbxXMatrix::RotationXYZ(postAngles[0], postAngles[1], postAngles[2]);
        order = document->GetInt(*m_object, "RotationOrder", 0);
    }
    KFbxXMatrix postInverse;
    post.TryInverse(postInverse); // a rotation always has one
    const KFbxXMatrix rotation = EulerRotation(r, order);
    // Read from right to left: move the scaling pivot to the origin, scale, move back, add the
    // scaling offset, then do the same for the rotation about its own pivot, and translate last.
    // With a scaling pivot of (1, 0, 0), a scale of 2 and the rest zero, the point (1, 0, 0) goes
    // to 0, stays 0 and returns to (1, 0, 0): the pivot does not move. Reordering factors breaks
    // this.
    return TranslationOf(t) * TranslationOf(rotationOffset) * TranslationOf(rotationPivot) * pre *
           rotation * postInverse * NegatedTranslationOf(rotationPivot) *
           TranslationOf(scalingOffset) * TranslationOf(scalingPivot) *
           KFbxXMatrix::Scaling(s[0], s[1], s[2]) * NegatedTranslationOf(scalingPivot);
}

// Computes the node's world matrix in the file's axes, before any axis conversion. The result
// depends on InheritType, which decides how the parent's scale reaches the child.
KFbxXMatrix KFbxNode::GetFileGlobal(KTime time)
{
    // The chain from the top-level ancestor down to this node, walked without recursion so
    // that deep trees cannot exhaust the stack.
    std::vector<KFbxNode*> chain;
    // Entry 0 is this node and the last entry its top-level ancestor. The walk ends at the scene's
    // root, which has no object; BuildNodes has broken parent cycles, so it does end.
    for (KFbxNode* node = this; node && node->m_object; node = node->m_parent)
        chain.push_back(node);
    if (chain.empty())
        return KFbxXMatrix();
    const Document* document = m_scene->GetDocument();
    // The topmost node starts the product with its local matrix alone. Its parent is the root,
    // which adds no transform, so its InheritType makes no difference and is not read.
    KFbxXMatrix global = chain.back()->GetLocalMatrixFromCurrentTake(time);
    // Walks from the second-highest node down to this one. For a chain of 3 the unsigned index
    // starts at 2, and the test decrements it before the body runs, giving 1 and then 0; with a
    // single entry the body does not run.
    for (std::size_t i = chain.size() - 1; i-- > 0;)
    {
        KFbxNode* node = chain[i];
        KFbxNode* parent = chain[i + 1];
        const KFbxXMatrix local = node->GetLocalMatrixFromCurrentTake(time);
        // The template's default is 0; 6.1 and most 7.x writers state 1 on every model.
        const std::int64_t inherit = document->GetInt(*node->m_object, "InheritType", 0);
        // Type 1, and any value other than 0 and 2, is the ordinary matrix product, where the
        // parent's whole matrix acts on the child. The other two need the parent's scale kept
        // apart from its rotation.
        if (inherit != 0 && inherit != 2)
        {
            global = global * local;
            continue;
        }
        // Split the parent's world matrix into translation, rotation and scale-shear.
        const KFbxXMatrix& parentGlobal = global;
        KFbxXMatrix parentRotation;
        for (int c = 0; c < 3; ++c)
        {
            // The length of a column is the parent's scale along that axis. It is never negative,
            // so a mirrored parent keeps its mirror in the rotation part: a column (-2, 0, 0) has
            // length 2 and becomes (-1, 0, 0). A zero column stays zero instead of being divided
            // by 0.
            const double length =
                std::sqrt(parentGlobal.GetColumnForm(0, c) * parentGlobal.GetColumnForm(0, c) +
                          parentGlobal.GetColumnForm(1, c) * parentGlobal.GetColumnForm(1, c) +
                          parentGlobal.GetColumnForm(2, c) * parentGlobal.GetColumnForm(2, c));
            for (int r = 0; r < 3; ++r)
                parentRotation.SetColumnForm(
                    r, c, length > 0.0 ? parentGlobal.GetColumnForm(r, c) / length : 0.0);
        }
        KFbxXMatrix parentRotationInverse;
        KFbxXMatrix linearParent = parentGlobal;
        // The translation must go before the next product, so that parentScale holds scale and
        // shear alone.
        linearParent.SetT(KFbxVector4(0, 0, 0));
        // This fails when the parent is scaled to zero along some axis, since no rotation can be
        // recovered from a zero column. The plain product is then used for this node.
        if (!parentRotation.TryInverse(parentRotationInverse))
        {
            global = global * local;
            continue;
        }
        // With the rotation inverted in front, parentRotation * parentScale gives back the
        // parent's linear part. What is not rotation, shear included, thus ends up here.
        KFbxXMatrix parentScale = parentRotationInverse * linearParent;
        // Type 2 leaves out the scale of the direct parent but keeps what comes from further up.
        // If a grandparent scales by 3 and the parent by 2, with ordinary inheritance between them
        // and no rotation, parentScale is 6, and multiplying by 1/2 leaves 3 for this node.
        if (inherit == 2)
        {
            const KFbxVector4 ownScale = parent->GetLocalSFromCurrentTake(time);
            KFbxXMatrix ownScaleInverse;
            // A parent scale with a zero component has no inverse to take out, so the node falls
            // back to the plain product.
            if (!KFbxXMatrix::Scaling(ownScale[0], ownScale[1], ownScale[2])
                     .TryInverse(ownScaleInverse))
            {
                global = global * local;
                continue;
            }
            parentScale = parentScale * ownScaleInverse;
        }

        // The same test as in GetLocalMatrixFromCurrentTake. The rotation is built again here
        // because it is needed without the pivots, offsets and scale that the local matrix mixes
        // in; a change to the rotation rules has to be made in both places.
        const bool rotationActive =
            document->GetInt(*node->m_object, "RotationActive", 0) != 0 &&
            document->GetInt(*node->m_object, "RotationSpaceForLimitOnly", 0) == 0;
        KFbxXMatrix localRotation;
        {
            const KFbxVector4 r = node->GetLocalRFromCurrentTake(time);
            if (rotationActive)
            {
                const KFbxVector4 preAngles = node->GetVectorProperty("PreRotation", 0.0);
                const KFbxVector4 postAngles = node->GetVectorProperty("PostRotation", 0.0);
                KFbxXMatrix postInverse;
                KFbxXMatrix::RotationXYZ(postAngles[0], postAngles[1], postAngles[2])
                    .TryInverse(postInverse);
                localRotation =
                    KFbxXMatrix::RotationXYZ(preAngles[0], preAngles[1], preAngles[2]) *
                    EulerRotation(r, document->GetInt(*node->m_object, "RotationOrder", 0)) *
                    postInverse;
            }
            else
            {
                localRotation = EulerRotation(r, 0);
            }
        }
        const KFbxVector4 s = node->GetLocalSFromCurrentTake(time);
        const KFbxXMatrix localScale = KFbxXMatrix::Scaling(s[0], s[1], s[2]);
        // In type 0 the parent's scale stands to the right of the child's rotation, so it acts
        // along the child's own axes and causes no shear there. With a parent scale of (2, 1, 1)
        // and a child turned 90 degrees about Z, the child's X axis is stretched, whereas the
        // plain product would stretch its Y axis.
        const KFbxXMatrix rotationScale =
            inherit == 0 ? parentRotation * localRotation * parentScale * localScale
                         : parentRotation * parentScale * localRotation * localScale;
        // The position comes from the full parent matrix whatever the type. A child at (1, 0, 0)
        // under an unrotated parent at the origin with scale 2 sits at (2, 0, 0); the inheritance
        // type changes the rotation and scale part but not where the node stands.
        const KFbxVector4 translation = (parentGlobal * local).GetT();
        global = TranslationOf(translation) * rotationScale;
    }
    return global;
}

// The conversion stands in front, so it acts last, on a finished file-space matrix. Local queries
// do not include it and keep answering in the file's axes.
KFbxXMatrix KFbxNode::GetGlobalFromCurrentTake(KTime time, EPivotSet, bool)
{
    return m_scene->GetAxisConversion() * GetFileGlobal(time);
}

// Clear does the setup too, so a scene that has not been built yet already has a root and default
// axes. It has no document then, which is why the queries test for one.
KFbxScene::KFbxScene(KFbxSdkManager* manager) : m_manager(manager)
{
    Clear();
}

KFbxScene* KFbxScene::Create(KFbxSdkManager* manager, const char*)
{
    return manager ? manager->CreateScene() : nullptr;
}

// The manager created the scene, so it also takes it down. Callers should treat their pointer as
// gone after this call.
void KFbxScene::Destroy()
{
    m_manager->DestroyScene(this);
}

// Returns the scene to its empty state, as used by the constructor and at the start of Build.
// Nodes, attributes and materials point into the document's objects, so they are dropped before
// the document is released.
void KFbxScene::Clear()
{
    m_nodes.clear();
    m_nodeById.clear();
    m_surfaceObjects.clear();
    m_sourcesByDestination.clear();
    m_attributes.clear();
    m_deformers.clear();
    m_caches.clear();
    m_folder.clear();
    // The root stands for no object of the file. That null object gives it the name "RootNode" and
    // ends the ancestor walk in GetFileGlobal.
    m_root = std::make_unique<KFbxNode>(this, nullptr);
    m_document.reset();
    m_currentTake.clear();
    m_animation.clear();
    m_animationWarnings.clear();
    // The count of derived bytes starts again with each scene; otherwise earlier files would use
    // up the budget of the next one.
    m_derivedBytes = 0;
    m_axisConversion.SetIdentity();
    // Y up, Z front and X as the third axis, the same system that ReadAxes falls back to.
    m_up.Set(0, 1, 0, 0);
    m_front.Set(0, 0, 1, 0);
    m_coord.Set(1, 0, 0, 0);
}

// Stores the name and reads nothing: the curves in m_animation stay those that Build read for the
// take current at that time. GetKFCurve compares its take argument with this name.
bool KFbxScene::SetCurrentTake(const char* takeName)
{
    if (!takeName)
        return false;
    m_currentTake = takeName;
    return true;
}

void KFbxScene::GetAxes(KFbxVector4& up, KFbxVector4& front, KFbxVector4& coord) const
{
    up = m_up;
    front = m_front;
    coord = m_coord;
}

// The new conversion goes in front of the earlier ones, so it applies after them. The axes are
// updated with it so that the next ConvertScene starts from the system now in force; converting to
// the same system again then yields an identity matrix.
void KFbxScene::ApplyAxisConversion(const KFbxXMatrix& conversion, const KFbxVector4& up,
                                    const KFbxVector4& front, const KFbxVector4& coord)
{
    m_axisConversion = conversion * m_axisConversion;
    m_up = up;
    m_front = front;
    m_coord = coord;
}

// Fills the scene from a document, which must not be null. The order matters: attributes and
// materials look up the nodes, and the texture hookup in BuildMaterials reads the meshes that
// BuildAttributes made. Without loadAnimation the table stays empty, and transform queries answer
// with the static properties.
void KFbxScene::Build(std::unique_ptr<Document> document, bool loadAnimation,
                      const std::string& folder)
{
    Clear();
    m_folder = folder;
    m_document = std::move(document);
    // Taken before BuildAnimation, which reads just the take of this name and does nothing when
    // the name is empty.
    m_currentTake = m_document->GetCurrentTakeName();
    ReadAxes();
    IndexSources();
    BuildNodes();
    BuildAttributes();
    BuildMaterials();
    if (loadAnimation)
        BuildAnimation();
    BuildShapes();
    BuildDeformers();
}

void KFbxScene::ReadAxes()
{
    const Record* settings = m_document->GetGlobalSettings();
    auto axis =
        [&](const char* name, const char* signName, std::int64_t fallback, int& index, double& sign)
    {
        // Checked before it becomes an int: cut to 32 bits, 4294967298 would be axis 2.
        const std::int64_t axis = m_document->FindProperty(settings, name).GetInt(0, fallback);
        // An index outside 0 to 2 becomes -1, so the validity test below rejects the whole set.
        index = axis >= 0 && axis <= 2 ? static_cast<int>(axis) : -1;
        // A negative value flips the axis; zero, a positive value or a missing property keeps it
        // positive.
        sign = m_document->FindProperty(settings, signName).GetInt(0, 1) < 0 ? -1.0 : 1.0;
    };
    int up = 1, front = 2, coord = 0;
    double upSign = 1, frontSign = 1, coordSign = 1;
    axis("UpAxis", "UpAxisSign", 1, up, upSign);
    axis("FrontAxis", "FrontAxisSign", 2, front, frontSign);
    axis("CoordAxis", "CoordAxisSign", 0, coord, coordSign);
    // Three distinct axes are needed because ConvertScene treats them as an orthonormal set. A
    // file that states UpAxis 2 and nothing else fails here, since the front axis falls back to 2
    // as well.
    const bool valid = up >= 0 && up <= 2 && front >= 0 && front <= 2 && coord >= 0 && coord <= 2 &&
                       up != front && up != coord && front != coord;
    if (!valid)
    {
        std::fprintf(
            stderr,
            "FBX: the axis settings name no three distinct axes; Y up, Z front is assumed\n");
        // All three axes and their signs are replaced together. Keeping the valid ones could again
        // leave two that coincide.
        up = 1, front = 2, coord = 0;
        upSign = frontSign = coordSign = 1;
    }
    auto unit = [](int index, double sign)
    {
        KFbxVector4 v(0, 0, 0, 0);
        v[index] = sign;
        return v;
    };
    m_up = unit(up, upSign);
    m_front = unit(front, frontSign);
    m_coord = unit(coord, coordSign);
}

// Builds the node tree in four passes: one node per model, a parent link for each from the
// connections, removal of cycles, and finally hanging the nodes under their parents in order. No
// children are set until the links are free of cycles.
void KFbxScene::BuildNodes()
{
    const auto& objects = m_document->GetObjects();
    std::unordered_map<std::int64_t, KFbxNode*>& nodeById = m_nodeById;
    nodeById.reserve(objects.size());
    for (const Object& object : objects)
    {
        if (object.kind != "Model")
            continue;
        m_nodes.push_back(std::make_unique<KFbxNode>(this, &object));
        // If two models share an id, emplace keeps the first for lookups. The second still has a
        // node, but no connection can reach it, so it ends up under the root.
        nodeById.emplace(object.id, m_nodes.back().get());
    }

    // Parents from the first Model -> Model or Model -> root connection of each model; the
    // position of that connection orders the children.
    struct ParentLink
    {
        KFbxNode* parent = nullptr; // null: the root
        std::size_t order = 0;
        bool set = false;
    };
    std::unordered_map<KFbxNode*, ParentLink> links;
    const auto& connections = m_document->GetConnections();
    for (std::size_t i = 0; i < connections.size(); ++i)
    {
        const Connection& connection = connections[i];
        // Of all connections, those between two models or from a model to the root count here.
        // Others are skipped before a link is recorded, so they cannot take the place of the first
        // parent.
        if (connection.type != "OO")
            continue;
        const auto child = nodeById.find(connection.source);
        if (child == nodeById.end())
            continue;
        KFbxNode* parent = nullptr;
        if (connection.destination != fbxsdk::kRootId)
        {
            const auto found = nodeById.find(connection.destination);
            if (found == nodeById.end())
                continue;
            parent = found->second;
        }
        ParentLink& link = links[child->second];
        if (link.set)
            continue; // the first parent wins
        // A null parent with set true means connected to the root, which is different from having
        // no link: such a node keeps its place in the connection order.
        link = ParentLink{parent, i, true};
    }

    // Break cycles: walk up from each node; a walk that meets itself drops the link of the
    // cycle that the file made last.
    std::unordered_map<KFbxNode*, int> state; // 1 on the current walk, 2 done
    for (const auto& owned : m_nodes)
    {
        std::vector<KFbxNode*> path;
        KFbxNode* node = owned.get();
        // Climbs until it meets the top, a node finished by an earlier walk, or a node of this
        // same walk. Each node is climbed from once, so the pass stays linear even for deep trees.
        while (node && state[node] == 0)
        {
            state[node] = 1;
            path.push_back(node);
            const auto link = links.find(node);
            node = link == links.end() ? nullptr : link->second.parent;
        }
        // State 1 here can only come from the current walk, because earlier walks were set to 2 at
        // their end. So the node just met lies on a cycle.
        if (node && state[node] == 1)
        {
            // Goes round the cycle once, starting from the node that was met again; nodes that
            // merely lead into the cycle are not compared. With links made at positions 4, 7 and
            // 9, the one at 9 is dropped and the other two stay.
            KFbxNode* latest = node;
            KFbxNode* walk = node;
            do
            {
                if (links[walk].order > links[latest].order)
                    latest = walk;
                walk = links[walk].parent;
            } while (walk != node);
            // Clearing both fields turns this node into an orphan, so it goes under the root after
            // the connected nodes, with the rest of the former cycle below it.
            links[latest].parent = nullptr;
            links[latest].set = false;
        }
        for (KFbxNode* done : path)
            state[done] = 2;
    }

    // Children in connection order; models without a parent (orphans, broken cycles) go
    // under the root after the connected ones so their geometry is not lost.
    std::vector<std::pair<std::size_t, KFbxNode*>> ordered;
    for (const auto& owned : m_nodes)
    {
        const auto link = links.find(owned.get());
        // SIZE_MAX sorts nodes without a link behind all connected ones. With links at positions 5
        // and 2 and one orphan, the order is 2, 5, orphan.
        ordered.emplace_back(
            link != links.end() && link->second.set ? link->second.order : SIZE_MAX, owned.get());
    }
    // The sort has to be stable because orphans share the same key; it keeps them in the order in
    // which the document lists them.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, node] : ordered)
    {
        const auto link = links.find(node);
        KFbxNode* parent = link != links.end() && link->second.set && link->second.parent
                               ? link->second.parent
                               : m_root.get();
        node->m_parent = parent;
        parent->m_children.push_back(node);
    }
}

// Gives each node its attribute. An attribute object connected to the model comes first; without
// one, the model's own subtype or its own mesh arrays decide. A node may end up with none.
void KFbxScene::BuildAttributes()
{
    const std::unordered_map<std::int64_t, KFbxNode*>& nodeById = m_nodeById;
    // Attribute objects connected to each model, in connection order.
    std::unordered_map<KFbxNode*, std::vector<const Object*>> candidates;
    for (const Connection& connection : m_document->GetConnections())
    {
        if (connection.type != "OO")
            continue;
        const auto node = nodeById.find(connection.destination);
        if (node == nodeById.end())
            continue;
        const Object* source = m_document->FindObject(connection.source);
        if (source && (source->kind == "Geometry" || source->kind == "NodeAttribute"))
            candidates[node->second].push_back(source);
    }
    // One attribute per attribute object, shared by the models that use it; a mesh is one
    // data set shared by a mesh attribute per model, so that each answers with its own node.
    std::unordered_map<const Object*, KFbxNodeAttribute*> made;
    // Keyed by geometry record, so a geometry used by several models is decoded once and its
    // control points are stored once.
    std::unordered_map<const Record*, std::shared_ptr<KFbxMeshData>> meshData;
    auto makeAttribute = [&](KFbxNodeAttribute::EAttributeType type, const Object* object,
                             const Record* record, KFbxNode* node) -> KFbxNodeAttribute*
    {
        if (type == KFbxNodeAttribute::eMESH)
        {
            std::shared_ptr<KFbxMeshData> data;
            if (record)
            {
                auto& shared = meshData[record];
                if (!shared)
                    shared = KFbxMeshBuilder::Read(*record);
                data = shared;
            }
            // The attribute is owned by m_attributes, and nodes hold plain pointers. Growing the
            // vector moves the unique_ptrs but not the attributes, so those pointers stay valid.
            // For a mesh without a record, data is null.
            m_attributes.push_back(std::make_unique<KFbxMesh>(object, record, data, node));
        }
        else
            m_attributes.push_back(std::make_unique<KFbxNodeAttribute>(type, object));
        return m_attributes.back().get();
    };
    for (const auto& owned : m_nodes)
    {
        KFbxNode* node = owned.get();
        const Object& model = *node->m_object;
        const auto found = candidates.find(node);
        if (found != candidates.end() && !found->second.empty())
        {
            const auto& list = found->second;
            // The model may name which of its connected attributes to use. An index outside the
            // list falls back to the first: 5 with two attributes picks entry 0.
            const std::int64_t index = m_document->GetInt(model, "DefaultAttributeIndex", 0);
            const Object* chosen = index >= 0 && static_cast<std::size_t>(index) < list.size()
                                       ? list[static_cast<std::size_t>(index)]
                                       : list.front();
            // Legacy Nurb and Patch geometry is not read: like every kind the layer does not
            // know, it is an unidentified attribute, converted as a plain node.
            KFbxNodeAttribute::EAttributeType type = KFbxNodeAttribute::eUNIDENTIFIED;
            // The word alone is not enough for a mesh: the object must also be a Geometry, because
            // a NodeAttribute with the subtype "Mesh" has no polygon data to read. Such an object,
            // and any unknown subtype, becomes unidentified.
            if (!AttributeTypeFromWord(chosen->subtype, type) ||
                (type == KFbxNodeAttribute::eMESH) !=
                    (chosen->kind == "Geometry" && chosen->subtype == "Mesh"))
                type = KFbxNodeAttribute::eUNIDENTIFIED;
            if (type == KFbxNodeAttribute::eMESH)
            {
                node->m_attribute = makeAttribute(type, chosen, chosen->record, node);
                continue;
            }
            // Kinds other than meshes do not depend on the node, so the first model to use the
            // object creates the attribute and later ones share it.
            auto& attribute = made[chosen];
            if (!attribute)
                attribute = makeAttribute(type, chosen, nullptr, node);
            node->m_attribute = attribute;
            continue;
        }
        // No attribute object: a 6.1 model holds its attribute itself, and a model whose
        // subtype names an attribute kind gets one of that kind.
        KFbxNodeAttribute::EAttributeType type = KFbxNodeAttribute::eUNIDENTIFIED;
        const bool holdsMesh =
            model.record->Find("Vertices") && model.record->Find("PolygonVertexIndex");
        // A model with an empty subtype gets a mesh if it holds both vertex arrays. One with a
        // subtype that is not in the table gets no attribute at all.
        if (AttributeTypeFromWord(model.subtype, type) || (model.subtype.empty() && holdsMesh))
        {
            if (model.subtype.empty())
                type = KFbxNodeAttribute::eMESH;
            // The model's record is passed on only when it really holds the arrays. A model of
            // subtype "Mesh" without them still gets a mesh attribute, but with null data.
            node->m_attribute = makeAttribute(
                type, m_document->IsVersion7() ? nullptr : &model,
                type == KFbxNodeAttribute::eMESH && holdsMesh ? model.record : nullptr, node);
        }
    }
}

KFbxMesh* KFbxNode::GetMesh() const
{
    // The type test is what makes the cast valid: makeAttribute creates each eMESH attribute as a
    // KFbxMesh.
    return m_attribute && m_attribute->GetAttributeType() == KFbxNodeAttribute::eMESH
               ? static_cast<KFbxMesh*>(m_attribute)
               : nullptr;
}

// An index outside the list gives null. ConnectLayerTextures relies on this for polygons whose
// material index names no material of the node.
KFbxSurfaceMaterial* KFbxNode::GetMaterial(int index) const
{
    return index >= 0 && index < GetMaterialCount() ? m_materials[static_cast<std::size_t>(index)]
                                                    : nullptr;
}

// Works in two steps: first it creates the material and texture objects, then it follows the
// connections between them and the models. The objects must all exist first, because a connection
// is resolved by looking both of its ends up in the maps.
void KFbxScene::BuildMaterials()
{
    const std::unordered_map<std::int64_t, KFbxNode*>& nodeById = m_nodeById;
    std::unordered_map<std::int64_t, KFbxSurfaceMaterial*> materials;
    std::unordered_map<std::int64_t, KFbxTexture*> textures;
    std::unordered_map<std::int64_t, KFbxLayeredTexture*> layeredTextures;
    for (const Object& object : m_document->GetObjects())
    {
        if (object.kind == "Material")
        {
            // The shading model picks the class: Lambert, Phong, or a plain surface material.
            const Record* record = object.record ? object.record->Find("ShadingModel") : nullptr;
            std::string model = record ? record->GetString() : std::string();
            // The property is consulted only when the object has no ShadingModel record; with
            // neither, the material counts as Lambert.
            if (!record)
                model = m_document->FindProperty(object, "ShadingModel").GetString("Lambert");
            // Lower case makes "Phong" and "phong" equal. The lambda takes unsigned char because
            // std::tolower is undefined for negative values other than EOF, which a plain char can
            // hold.
            std::transform(model.begin(), model.end(), model.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::unique_ptr<KFbxSurfaceMaterial> material;
            if (model == "lambert")
                material = std::make_unique<KFbxSurfaceLambert>(this, &object);
            else if (model == "phong")
                material = std::make_unique<KFbxSurfacePhong>(this, &object);
            else
                material = std::make_unique<KFbxSurfaceMaterial>(this, &object);
            // The maps are there for the lookups by id, while m_surfaceObjects owns the objects.
            // Separate maps per class keep the concrete type without casts.
            materials.emplace(object.id, material.get());
            m_surfaceObjects.push_back(std::move(material));
        }
        else if (object.kind == "Texture")
        {
            auto texture = std::make_unique<KFbxTexture>(this, &object);
            textures.emplace(object.id, texture.get());
            m_surfaceObjects.push_back(std::move(texture));
        }
        else if (object.kind == "LayeredTexture")
        {
            auto layered = std::make_unique<KFbxLayeredTexture>(this, &object);
            layeredTextures.emplace(object.id, layered.get());
            m_surfaceObjects.push_back(std::move(layered));
        }
    }
    if (materials.empty() && textures.empty())
        return;

    // Textures reach the model (6.1 layer textures), a layered texture or a material
    // property; materials reach models, in connection order.
    std::unordered_map<KFbxNode*, std::unordered_map<std::int64_t, KFbxTexture*>> modelTextures;
    std::unordered_map<KFbxNode*, std::vector<std::int64_t>> modelTextureOrder;
    for (const Connection& connection : m_document->GetConnections())
    {
        const auto material = materials.find(connection.source);
        const auto texture = textures.find(connection.source);
        const auto layered = layeredTextures.find(connection.source);
        if (connection.type == "OO")
        {
            const auto node = nodeById.find(connection.destination);
            // The order of these calls fixes each material's index on the node, which is what the
            // mesh's material element refers to. Dropping or reordering entries would give
            // polygons the wrong material.
            if (node != nodeById.end() && material != materials.end())
                node->second->m_materials.push_back(material->second);
            else if (node != nodeById.end() && texture != textures.end())
                modelTextureOrder[node->second].push_back(connection.source);
            // A layered texture collects its layers in connection order.
            const auto stack = layeredTextures.find(connection.destination);
            if (stack != layeredTextures.end() && texture != textures.end())
                stack->second->layers.push_back(texture->second);
        }
        else if (connection.type == "OP")
        {
            // A property connection counts only when its destination is a material; the
            // connection's property name tells which slot the texture or layered texture goes to.
            const auto target = materials.find(connection.destination);
            if (target == materials.end())
                continue;
            if (texture != textures.end())
                target->second->ConnectSource(connection.property, texture->second);
            else if (layered != layeredTextures.end())
                target->second->ConnectSource(connection.property, layered->second);
        }
    }
    // This runs after all connections have been followed, so textures connected directly to a
    // material property are already in place. ConnectLayerTextures skips occupied properties, and
    // direct connections therefore win.
    for (auto& [node, ids] : modelTextureOrder)
    {
        std::unordered_map<std::int64_t, KFbxTexture*> byIndex;
        // A texture layer element refers to textures by their position among those connected to
        // the model, so the first connected gets index 0, the second index 1.
        for (std::size_t i = 0; i < ids.size(); ++i)
            byIndex.emplace(static_cast<std::int64_t>(i), textures[ids[i]]);
        ConnectLayerTextures(node, byIndex);
    }
}

namespace
{

// The material property that a 6.1 texture channel ("LayerElementTexture",
// "LayerElement<X>Textures", "LayerElement<X>_Textures") feeds.
std::string PropertyOfTextureChannel(const std::string& channel)
{
    if (channel == "LayerElementTexture")
        return "DiffuseColor";
    // Cuts the prefix and then the suffix, so the name must contain both.
    // "LayerElementSpecular_Textures" becomes "Specular_Textures", then "Specular_", then
    // "Specular", and finally "SpecularColor" through the list below.
    std::string name = channel.substr(std::string("LayerElement").size());
    name.resize(name.size() - std::string("Textures").size());
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name == "Shininess")
        return "ShininessExponent";
    static const char* const colours[] = {"Emissive",    "Ambient",    "Diffuse",     "Specular",
                                          "Transparent", "Reflection", "Displacement"};
    // These channels feed properties whose names end in "Color". A name outside the list, such as
    // "Bump", is returned as it is.
    for (const char* colour : colours)
        if (name == colour)
            return name + "Color";
    return name;
}

} // namespace

void KFbxScene::ConnectLayerTextures(KFbxNode* node,
                                     const std::unordered_map<std::int64_t, KFbxTexture*>& textures)
{
    // 6.1 files may connect textures to the model and pick one per polygon through texture
    // layer elements: each picked texture goes onto the channel's property of the polygon's
    // material, unless that property has a texture already.
    KFbxMesh* mesh = node->GetMesh();
    // Layer 0 alone supplies the material element. Without a mesh or that element there is no way
    // to tell which material a polygon uses, so nothing is connected.
    const KFbxLayer* layer = mesh ? mesh->GetLayer(0) : nullptr;
    const KFbxLayerElement* materialElement = layer ? layer->GetMaterials() : nullptr;
    if (!mesh || !materialElement)
        return;
    for (const auto& [channel, element] : mesh->GetData().textureElements)
    {
        const std::string property = PropertyOfTextureChannel(channel);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        {
            auto at = [p](const KFbxLayerElement* e)
            {
                // With eALL_SAME one entry serves the whole mesh; otherwise the entry is looked up
                // by polygon number. GetAt answers 0 beyond the end of the array, so a polygon
                // without an entry picks index 0.
                return e->GetMappingMode() == KFbxLayerElement::eALL_SAME
                           ? e->GetIndexArray().GetAt(0)
                           : e->GetIndexArray().GetAt(p);
            };
            const auto texture = textures.find(at(element));
            KFbxSurfaceMaterial* material = node->GetMaterial(at(materialElement));
            // An index of -1, or any other that names no connected texture, is skipped here. So is
            // a material whose property is already filled: if polygons 0 and 1 share a material
            // but pick textures 3 and 4, the material gets texture 3.
            if (texture == textures.end() || !material ||
                material->FindProperty(property.c_str()).GetSrcObject<KFbxObject>())
                continue;
            material->ConnectSource(property, texture->second);
        }
    }
}

namespace
{

KFbxVector4 Cross(const KFbxVector4& a, const KFbxVector4& b)
{
    return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0], 0.0);
}

// A sign of 0 counts as positive. The axis must be 0, 1 or 2.
KFbxVector4 AxisVector(int axis, int sign)
{
    KFbxVector4 v(0, 0, 0, 0);
    v[axis] = sign < 0 ? -1.0 : 1.0;
    return v;
}

} // namespace

// Builds the three unit axes of a system from its up axis, the parity of its front axis and its
// handedness. The third axis is derived, so the three are always perpendicular.
KFbxAxisSystem::KFbxAxisSystem(eUpVector up, int upSign, eFrontVector front, int frontSign,
                               eCoorSystem handedness)
{
    const int upAxis = up == XAxis ? 0 : up == ZAxis ? 2 : 1;
    // The front axis is the first (even) or second (odd) of the two other axes in X, Y, Z order.
    const int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    // For Z up the remaining axes are X and Y, so ParityOdd picks Y. With a front sign of -1 the
    // front is (0, -1, 0), and the cross product below gives (1, 0, 0) for the third axis.
    const int frontAxis = others[upAxis][front == ParityOdd ? 1 : 0];
    m_up = AxisVector(upAxis, upSign);
    m_front = AxisVector(frontAxis, frontSign);
    // Right-handed systems have coord × up = front, so coord = up × front.
    m_coord = Cross(m_up, m_front);
    // Flipping the third axis alone changes the handedness and leaves up and front as they were
    // asked for.
    if (handedness == LeftHanded)
        m_coord.Set(-m_coord[0], -m_coord[1], -m_coord[2], 0.0);
}

// The presets differ in two choices. Maya Z-up and Max use Z up with -Y in front, the others Y up
// with +Z in front; DirectX and Lightwave are left-handed, which turns their third axis from +X to
// -X.
KFbxAxisSystem::KFbxAxisSystem(ePreDefinedAxisSystem system)
    : KFbxAxisSystem(system == eMayaZUp || system == eMax ? ZAxis : YAxis, 1, ParityOdd,
                     system == eMayaZUp || system == eMax ? -1 : 1,
                     system == eDirectX || system == eLightwave ? LeftHanded : RightHanded)
{
}

// Computes the rotation, or mirror, that carries the scene's present axes onto this system's and
// hands it to the scene. Control points and local transforms are untouched; the change shows in
// global matrices.
void KFbxAxisSystem::ConvertScene(KFbxScene* scene) const
{
    if (!scene)
        return;
    KFbxVector4 up, front, coord;
    scene->GetAxes(up, front, coord);
    // K = [U' F' C'] · [U F C]ᵀ: the scene's axes are unit vectors, so the transpose is the
    // inverse.
    const KFbxVector4 target[3] = {m_up, m_front, m_coord};
    const KFbxVector4 source[3] = {up, front, coord};
    KFbxXMatrix conversion;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Each entry sums over up, front and third axis, pairing a target axis with its
            // source. Going from Z up, -Y front to Y up, Z front with X kept, the file's (0, 0, 1)
            // becomes (0, 1, 0).
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += target[k][r] * source[k][c];
            conversion.SetColumnForm(r, c, sum);
        }
    // The determinant is negative when the scene's axes and the target's differ in handedness; no
    // pure rotation can join the two.
    if (conversion.Determinant3() < 0.0)
        std::fprintf(
            stderr,
            "FBX: the file's axes are left-handed; the scene is mirrored into right-handed axes\n");
    scene->ApplyAxisConversion(conversion, m_up, m_front, m_coord);
}

// Keeps a running total of the memory that decoded data takes and stops the build with an
// exception once it passes the budget; a total exactly at the budget is still accepted. The record
// gives the position for the error, 0 without one. Shifting by 20 turns bytes into MiB: 3145728
// reads as 3.
void KFbxScene::CountDerived(std::uint64_t bytes, const fbxsdk::Record* record)
{
    m_derivedBytes += bytes;
    if (m_derivedBytes > support::kExpansionBudget)
        throw fbxsdk::FormatError(record ? record->offset : 0,
                                  "the scene built from it would take more than " +
                                      std::to_string(support::kExpansionBudget >> 20) +
                                      " MiB, beyond what a file may expand to");
}

// Creates the entry if it is missing, so it is meant for the build steps. Queries go through
// FindAnimation, which adds nothing to the table.
KFbxAnimatedProperty& KFbxScene::AnimatedProperty(std::int64_t objectId,
                                                  const std::string& property)
{
    return m_animation[objectId][property];
}

const KFbxAnimatedProperty* KFbxScene::FindAnimation(std::int64_t objectId,
                                                     const std::string& property) const
{
    const auto object = m_animation.find(objectId);
    if (object == m_animation.end())
        return nullptr;
    const auto found = object->second.find(property);
    return found == object->second.end() ? nullptr : &found->second;
}

// Finds the earliest first key and the latest last key over all curves, taking the keys to be in
// time order. Curves over 10 to 50 and 20 to 80 give 10 to 80. Without any key it returns false
// and leaves start and stop as they were.
bool KFbxScene::GetAnimationInterval(KTime& start, KTime& stop) const
{
    bool found = false;
    std::int64_t first = 0, last = 0;
    for (const auto& [id, properties] : m_animation)
        for (const auto& [name, property] : properties)
            for (const auto& curve : property.curves)
            {
                if (!curve || curve->KeyGetCount() == 0)
                    continue;
                const std::int64_t from = curve->GetKeys().front().time;
                const std::int64_t to = curve->GetKeys().back().time;
                // The first curve sets the range outright. Comparing with the initial 0 instead
                // would pull a range that starts at 10 back to 0.
                first = found ? std::min(first, from) : from;
                last = found ? std::max(last, to) : to;
                found = true;
            }
    if (found)
    {
        start.Set(first);
        stop.Set(last);
    }
    return found;
}

// The span comes from the file's global settings and not from the curves, so it can differ from
// GetAnimationInterval. Both ends are 0 when there are no settings or no document.
void KFbxScene::GetTimelineDefaultTimeSpan(KTime& start, KTime& stop) const
{
    const Record* settings = m_document ? m_document->GetGlobalSettings() : nullptr;
    start.Set(settings ? m_document->FindProperty(settings, "TimeSpanStart").GetInt(0, 0) : 0);
    stop.Set(settings ? m_document->FindProperty(settings, "TimeSpanStop").GetInt(0, 0) : 0);
}

// Loads the curves of the current take. Version 7 files keep them as connected objects, older ones
// in a nested Takes record; both paths fill the same table. Problems with single curves are
// gathered as warnings and printed at the end, so one bad curve does not stop the rest.
void KFbxScene::BuildAnimation()
{
    if (m_currentTake.empty())
        return;
    if (m_document->IsVersion7())
        BuildStackAnimation();
    else
        BuildTakeAnimation();
    for (const std::string& warning : m_animationWarnings)
        std::fprintf(stderr, "FBX: %s\n", warning.c_str());
}

namespace
{

// The channel a curve name stands for: X, Y, Z, or the one channel of other properties.
std::size_t ChannelIndex(std::string_view name)
{
    // "d|Y" is cut to "Y" and gives 1. Any name other than Y and Z gives 0, so "d|DeformPercent"
    // lands in slot 0, where single-channel properties keep their curve.
    if (name.size() > 2 && name.substr(0, 2) == "d|")
        name.remove_prefix(2);
    return name == "Y" ? 1 : name == "Z" ? 2 : 0;
}

} // namespace

// Follows the connections downward: the stack with the take's name, its first layer, the layer's
// curve nodes, and their curves. It passes over the connection list several times because the file
// may list the links in any order.
void KFbxScene::BuildStackAnimation()
{
    const Object* stack = nullptr;
    for (const Object& object : m_document->GetObjects())
        if (object.kind == "AnimationStack" && object.name == m_currentTake)
        {
            stack = &object;
            break;
        }
    if (!stack)
        return;
    // An id that belongs to no object answers false, so later code may use FindObject's result
    // without a test for ids that passed.
    auto isKind = [this](std::int64_t id, const char* kind)
    {
        const Object* object = m_document->FindObject(id);
        return object && object->kind == kind;
    };
    const auto& connections = m_document->GetConnections();
    std::vector<std::int64_t> layers;
    for (const Connection& connection : connections)
        if (connection.type == "OO" && connection.destination == stack->id &&
            isKind(connection.source, "AnimationLayer"))
            layers.push_back(connection.source);
    if (layers.empty())
        return;
    if (layers.size() > 1)
        m_animationWarnings.push_back("the take \"" + m_currentTake + "\" has " +
                                      std::to_string(layers.size()) +
                                      " animation layers; only the first is used");
    // The layer's curve nodes and the properties they animate.
    std::unordered_map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> targets;
    // First enters the layer's curve nodes with empty target lists. The map then serves as a
    // filter: curve nodes of other layers or takes are not in it and are ignored by the next two
    // passes.
    for (const Connection& connection : connections)
        if (connection.type == "OO" && connection.destination == layers.front() &&
            isKind(connection.source, "AnimationCurveNode"))
            targets.emplace(connection.source, std::vector<std::pair<std::int64_t, std::string>>());
    for (const Connection& connection : connections)
    {
        const auto found = targets.find(connection.source);
        if (connection.type != "OP" || found == targets.end())
            continue;
        // One curve node may drive several properties, so the targets form a list. It has to be
        // complete before the curves are handed out below.
        found->second.emplace_back(connection.destination, connection.property);
        const Object* curveNode = m_document->FindObject(connection.source);
        KFbxAnimatedProperty& property =
            AnimatedProperty(connection.destination, connection.property);
        static const char* const kChannels[] = {"d|X", "d|Y", "d|Z"};
        // The curve node's own values stand in for channels without keys. Properties with three
        // components state them as "d|X", "d|Y" and "d|Z".
        for (std::size_t c = 0; c < 3; ++c)
            if (const auto value = m_document->FindProperty(*curveNode, kChannels[c]))
                property.defaults[c] = value.GetDouble();
        // A property with a single value states it under its own name, for example
        // "d|DeformPercent" for DeformPercent, and it goes to slot 0.
        if (const auto value = m_document->FindProperty(*curveNode, "d|" + connection.property))
            property.defaults[0] = value.GetDouble();
    }
    std::unordered_map<const Object*, std::shared_ptr<KFCurve>> curves;
    for (const Connection& connection : connections)
    {
        const auto found = targets.find(connection.destination);
        // Curve nodes that drive no property are passed over before any reading, so their curves
        // cost neither time nor budget.
        if (connection.type != "OP" || found == targets.end() || found->second.empty() ||
            !isKind(connection.source, "AnimationCurve"))
            continue;
        const Object* curveObject = m_document->FindObject(connection.source);
        // Each curve is read once, however many curve nodes and properties it drives.
        auto [read, first] = curves.try_emplace(curveObject);
        // A curve that cannot be read leaves its null entry in the map. Later connections find
        // that entry, so the warning is given once and the test below skips the curve each time.
        if (first)
        {
            auto curve = std::make_shared<KFCurve>();
            std::string error;
            if (!curveObject->record ||
                !curve->ReadCurveRecord(*curveObject->record, !m_document->IsBinary(), error))
                m_animationWarnings.push_back(error.empty() ? "an animation curve has no record"
                                                            : error);
            else
            {
                // Counted when the curve is read, not when it is assigned: the properties share
                // one copy of the keys through the shared_ptr.
                CountDerived(curve->GetKeys().size() * sizeof(KFCurveKey), curveObject->record);
                read->second = std::move(curve);
            }
        }
        if (!read->second)
            continue;
        const std::size_t channel = ChannelIndex(connection.property);
        for (const auto& [id, name] : found->second)
            AnimatedProperty(id, name).curves[channel] = read->second;
    }
}

// Reads the older layout, where a take lists models by name and nests their channels. A missing
// Takes record or take leaves the scene without animation.
void KFbxScene::BuildTakeAnimation()
{
    const Record* takes = m_document->GetRoot().Find("Takes");
    if (!takes)
        return;
    const Record* take = nullptr;
    for (const Record& child : takes->children)
        if (child.name == "Take" && child.GetString() == m_currentTake)
        {
            take = &child;
            break;
        }
    if (!take)
        return;
    // Takes refer to models by name, while the animation table is keyed by id. When several models
    // have the same name, the first one receives the channels.
    std::unordered_map<std::string, std::int64_t> models;
    for (const Object& object : m_document->GetObjects())
        if (object.kind == "Model")
            models.emplace(object.name, object.id);
    auto readChannel = [this](const Record& channel, std::int64_t id, const std::string& property,
                              std::size_t index)
    {
        KFCurve curve;
        std::string error;
        // A channel that fails to parse adds a warning and stores nothing, so the component keeps
        // its static value.
        if (!curve.ReadChannelRecord(channel, error))
        {
            m_animationWarnings.push_back(error + " (" + property + ")");
            return;
        }
        CountDerived(curve.GetKeys().size() * sizeof(KFCurveKey), &channel);
        KFbxAnimatedProperty& animated = AnimatedProperty(id, property);
        // The default is recorded only if the channel states one; otherwise the static property
        // would be hidden by a value the file never gave. A curve without keys is still stored,
        // and GetAnimatedVector then turns to this default.
        if (channel.Find("Default"))
            animated.defaults[index] = curve.GetValue();
        animated.curves[index] = std::make_shared<KFCurve>(std::move(curve));
    };
    // A property channel holds its keys itself or in X, Y and Z sub-channels.
    auto readProperty = [&](const Record& channel, std::int64_t id, const std::string& property)
    {
        // Tells whether X, Y or Z sub-channels were found. If not, the channel itself is read as a
        // single value into slot 0.
        bool components = false;
        for (const Record& sub : channel.children)
            if (sub.name == "Channel")
            {
                const std::string name = sub.GetString();
                if (name == "X" || name == "Y" || name == "Z")
                {
                    components = true;
                    readChannel(sub, id, property, ChannelIndex(name));
                }
            }
        if (!components)
            readChannel(channel, id, property, 0);
    };
    const bool binary = m_document->IsBinary();
    for (const Record& model : take->children)
    {
        if (model.name != "Model")
            continue;
        std::string name, className;
        // The record holds the name together with its class, and the models map is keyed by the
        // name alone.
        Document::SplitNameClass(model.GetString(), binary, name, className);
        const auto found = models.find(name);
        if (found == models.end())
            continue;
        for (const Record& channel : model.children)
        {
            if (channel.name != "Channel")
                continue;
            const std::string channelName = channel.GetString();
            // Outside Transform the channel's name is already the property's name and is used as
            // the key unchanged.
            if (channelName != "Transform")
            {
                readProperty(channel, found->second, channelName);
                continue;
            }
            for (const Record& part : channel.children)
            {
                if (part.name != "Channel")
                    continue;
                const std::string partName = part.GetString();
                // The short names are mapped to the property names that the nodes' local transform
                // queries look up. The Y sub-channel of "T" under Transform thus becomes curve 1
                // of "Lcl Translation". Other parts are ignored.
                const char* property = partName == "T"   ? "Lcl Translation"
                                       : partName == "R" ? "Lcl Rotation"
                                       : partName == "S" ? "Lcl Scaling"
                                                         : nullptr;
                if (property)
                    readProperty(part, found->second, property);
            }
        }
    }
}
