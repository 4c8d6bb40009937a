#pragma once
// The scene side of our FBX layer: the scene with its node tree, node attributes, the axis
// system and the evaluation of node transforms, answered from the document model.
#include "platform/fbxsdk/FbxDocument.h"
#include "platform/fbxsdk/KFCurve.h"
#include "platform/fbxsdk/KFbxMaterial.h"
#include "platform/fbxsdk/KFbxXMatrix.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KFbxCache;
class KFbxDeformer;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;

class KFbxNodeAttribute
{
public:
    // The SDK's attribute kinds; the converter tells meshes, NURBS and patches apart from
    // everything else.
    enum EAttributeType
    {
        eUNIDENTIFIED = 0,
        eNULL = 1,
        eMARKER = 2,
        eSKELETON = 3,
        eMESH = 4,
        eNURB = 5,
        ePATCH = 6,
        eCAMERA = 7,
        eCAMERA_SWITCHER = 8,
        eLIGHT = 9,
        eOPTICAL_REFERENCE = 10,
        eOPTICAL_MARKER = 11,
        eCONSTRAINT = 12,
        eNURBS_CURVE = 13,
        eTRIM_NURBS_SURFACE = 14,
        eBOUNDARY = 15,
        eNURBS_SURFACE = 16,
        eSHAPE = 17,
        eLODGROUP = 18,
    };

    KFbxNodeAttribute(EAttributeType type, const fbxsdk::Object* object)
        : m_type(type), m_object(object)
    {
    }
    virtual ~KFbxNodeAttribute() = default;
    KFbxNodeAttribute(const KFbxNodeAttribute&) = delete;
    KFbxNodeAttribute& operator=(const KFbxNodeAttribute&) = delete;

    EAttributeType GetAttributeType() const { return m_type; }
    // The Geometry or NodeAttribute object, or for 6.1 the model that holds the attribute;
    // null for an attribute implied by a model's subtype alone.
    const fbxsdk::Object* GetObject() const { return m_object; }

private:
    EAttributeType m_type;
    const fbxsdk::Object* m_object;
};

// Animation curves of a property in a take; the curves themselves come with animation.
class KFCurveNode
{
};

// The curves of one animated property in the current take: one per channel X, Y, Z (a
// one-channel property uses the first), and the values of channels without a curve.
struct KFbxAnimatedProperty
{
    // Shared: a file may connect one curve to any number of properties.
    std::array<std::shared_ptr<KFCurve>, 3> curves;
    std::array<std::optional<double>, 3> defaults;
};

// One of a node's three local transform properties.
class KFbxNodeLclProperty
{
public:
    KFbxNodeLclProperty(KFbxNode* node, const char* name) : m_node(node), m_name(name) {}
    KFbxNodeLclProperty(const KFbxNodeLclProperty&) = delete;
    KFbxNodeLclProperty& operator=(const KFbxNodeLclProperty&) = delete;

    // The property's curve node in the take, made when missing and create is set.
    KFCurveNode* GetKFCurveNode(bool create = false, const char* takeName = nullptr);
    // The curve of the channel ("X", "Y" or "Z") in the take (the current take when none is
    // named), or null. Only the current take is loaded.
    KFCurve* GetKFCurve(const char* channel, const char* takeName = nullptr) const;
    const char* GetName() const { return m_name; }

private:
    KFbxNode* m_node;
    const char* m_name;
    std::unique_ptr<KFCurveNode> m_curveNode;
};

class KFbxNode
{
public:
    enum EPivotSet
    {
        eSOURCE_SET = 0,
        eDESTINATION_SET = 1,
    };
    enum EPivotState
    {
        ePIVOT_STATE_ACTIVE = 0,
        ePIVOT_STATE_REFERENCE = 1,
    };

    KFbxNode(KFbxScene* scene, const fbxsdk::Object* object);
    KFbxNode(const KFbxNode&) = delete;
    KFbxNode& operator=(const KFbxNode&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    KFbxNode* GetChild(int index) const;
    KFbxNode* GetParent() const { return m_parent; }
    KFbxNodeAttribute* GetNodeAttribute() const { return m_attribute; }
    KFbxScene* GetScene() const { return m_scene; }
    // The mesh attribute, or null when the attribute is of another kind.
    KFbxMesh* GetMesh() const;
    // The materials connected to the model, in connection order.
    int GetMaterialCount() const { return static_cast<int>(m_materials.size()); }
    KFbxSurfaceMaterial* GetMaterial(int index) const;
    // The Model object; null for the root.
    const fbxsdk::Object* GetObject() const { return m_object; }

    // The layer always evaluates with the file's pivots.
    void SetPivotState(EPivotSet, EPivotState) {}

    // Lcl Translation, Lcl Rotation (degrees) and Lcl Scaling at the time, as the file states
    // them for this node.
    KFbxVector4 GetLocalTFromCurrentTake(KTime time, bool applyLimits = false);
    KFbxVector4 GetLocalRFromCurrentTake(KTime time, bool applyLimits = false);
    KFbxVector4 GetLocalSFromCurrentTake(KTime time, bool applyLimits = false);
    // The node's matrix in the parent with pivots, offsets, pre/post rotations and the
    // rotation order applied.
    KFbxXMatrix GetLocalMatrixFromCurrentTake(KTime time);
    // The node's world matrix in the scene's axis system.
    KFbxXMatrix GetGlobalFromCurrentTake(KTime time, EPivotSet pivotSet = eSOURCE_SET,
                                         bool applyTarget = false);
    KFbxVector4 GetGeometricTranslation(EPivotSet pivotSet = eSOURCE_SET) const;
    KFbxVector4 GetGeometricRotation(EPivotSet pivotSet = eSOURCE_SET) const;
    KFbxVector4 GetGeometricScaling(EPivotSet pivotSet = eSOURCE_SET) const;

    KFbxNodeLclProperty LclTranslation;
    KFbxNodeLclProperty LclRotation;
    KFbxNodeLclProperty LclScaling;

private:
    friend class KFbxScene;
    KFbxVector4 GetVectorProperty(const char* name, double fallback) const;
    // The property's value at the time, its animation applied.
    KFbxVector4 GetAnimatedVector(const char* name, double fallback, KTime time) const;
    // The world matrix in the file's own axes.
    KFbxXMatrix GetFileGlobal(KTime time);

    KFbxScene* m_scene;
    const fbxsdk::Object* m_object;
    std::string m_name;
    KFbxNode* m_parent = nullptr;
    std::vector<KFbxNode*> m_children;
    KFbxNodeAttribute* m_attribute = nullptr;
    std::vector<KFbxSurfaceMaterial*> m_materials;
};

class KFbxScene
{
public:
    static KFbxScene* Create(KFbxSdkManager* manager, const char* name);
    ~KFbxScene();
    KFbxScene(const KFbxScene&) = delete;
    KFbxScene& operator=(const KFbxScene&) = delete;
    // Frees the scene (the manager would free it with itself).
    void Destroy();

    KFbxNode* GetRootNode() const { return m_root.get(); }
    // 6.1 Takes/Current, or the 7.x animation stack of the same role; empty without one.
    const std::string* GetCurrentTakeName() const { return &m_currentTake; }
    bool SetCurrentTake(const char* takeName);

    // Replaces the content with the document (node tree, attributes, axis system, deformers,
    // and the current take's curves when animation is loaded). Files the document names are
    // looked for in folder first (none when it is empty).
    void Build(std::unique_ptr<fbxsdk::Document> document, bool loadAnimation = true,
               const std::string& folder = {});
    // Back to an empty scene: a root without children.
    void Clear();
    const fbxsdk::Document* GetDocument() const { return m_document.get(); }
    // The folder of the file the scene was read from (absolute); empty when not known.
    const std::string& GetFolder() const { return m_folder; }

    // K of the axis conversions done so far (identity until ConvertScene).
    const KFbxXMatrix& GetAxisConversion() const { return m_axisConversion; }
    // The scene's axes: up, front and coordinate vectors.
    void GetAxes(KFbxVector4& up, KFbxVector4& front, KFbxVector4& coord) const;
    void ApplyAxisConversion(const KFbxXMatrix& conversion, const KFbxVector4& up,
                             const KFbxVector4& front, const KFbxVector4& coord);

    // The curves of an object's property in the current take, or null.
    const KFbxAnimatedProperty* FindAnimation(std::int64_t objectId,
                                              const std::string& property) const;
    // The span of every curve's keys in the current take; false without keyed curves.
    bool GetAnimationInterval(KTime& start, KTime& stop) const;
    // GlobalSettings' TimeSpanStart and TimeSpanStop (0 when absent).
    void GetTimelineDefaultTimeSpan(KTime& start, KTime& stop) const;
    // Messages about the animation that was not loaded as the file states it.
    const std::vector<std::string>& GetAnimationWarnings() const { return m_animationWarnings; }

private:
    friend class KFbxSdkManager;
    explicit KFbxScene(KFbxSdkManager* manager);
    void BuildNodes();
    void BuildAttributes();
    void ReadAxes();
    void BuildMaterials();
    void BuildAnimation();
    void BuildShapes();
    void BuildDeformers();
    // Indexes the OO connections by destination, for Sources.
    void IndexSources();
    // Objects of the kind (and subtype, unless null) connected OO to the destination, in
    // connection order.
    std::vector<const fbxsdk::Object*> Sources(std::int64_t destination, const char* kind,
                                               const char* subtype) const;
    void BuildStackAnimation();
    void BuildTakeAnimation();
    KFbxAnimatedProperty& AnimatedProperty(std::int64_t objectId, const std::string& property);
    void ConnectLayerTextures(KFbxNode* node,
                              const std::unordered_map<std::int64_t, KFbxTexture*>& textures);
    // Counts what the scene builds from the file's records (key lists, shape offsets, cluster
    // weights), which a file may ask for many times over by connecting one object to many;
    // throws a FormatError naming the record once it would pass the expansion budget.
    void CountDerived(std::uint64_t bytes, const fbxsdk::Record* record);

    KFbxSdkManager* m_manager;
    std::unique_ptr<fbxsdk::Document> m_document;
    std::unique_ptr<KFbxNode> m_root;
    std::vector<std::unique_ptr<KFbxNode>> m_nodes;
    // Each model's node by object id (the first model of an id).
    std::unordered_map<std::int64_t, KFbxNode*> m_nodeById;
    // The source objects of the OO connections, by destination and then in connection order,
    // so that a look-up costs what it finds rather than the whole list of connections.
    std::vector<std::pair<std::int64_t, const fbxsdk::Object*>> m_sourcesByDestination;
    std::vector<std::unique_ptr<KFbxNodeAttribute>> m_attributes;
    std::vector<std::unique_ptr<KFbxDeformer>> m_deformers;
    std::vector<std::unique_ptr<KFbxCache>> m_caches;
    // The folder of the file the scene was read from; empty for bytes in memory.
    std::string m_folder;
    // Materials, textures and layered textures of the file.
    std::vector<std::unique_ptr<KFbxObject>> m_surfaceObjects;
    std::string m_currentTake;
    // Object id -> property name -> its curves in the current take.
    std::unordered_map<std::int64_t, std::map<std::string, KFbxAnimatedProperty>> m_animation;
    std::vector<std::string> m_animationWarnings;
    std::uint64_t m_derivedBytes = 0;
    KFbxXMatrix m_axisConversion;
    KFbxVector4 m_up{0, 1, 0, 0};
    KFbxVector4 m_front{0, 0, 1, 0};
    KFbxVector4 m_coord{1, 0, 0, 0};
};

// An axis system: up axis, front parity and handedness, or one of the predefined systems.
class KFbxAxisSystem
{
public:
    enum eUpVector
    {
        XAxis = 1,
        YAxis = 2,
        ZAxis = 3,
    };
    enum eFrontVector
    {
        ParityEven = 1,
        ParityOdd = 2,
    };
    enum eCoorSystem
    {
        RightHanded = 0,
        LeftHanded = 1,
    };
    enum ePreDefinedAxisSystem
    {
        eMayaZUp = 0,
        eMayaYUp = 1,
        eMax = 2,
        eMotionBuilder = 3,
        eOpenGL = 4,
        eDirectX = 5,
        eLightwave = 6,
    };

    explicit KFbxAxisSystem(ePreDefinedAxisSystem system);
    KFbxAxisSystem(eUpVector up, int upSign, eFrontVector front, int frontSign,
                   eCoorSystem handedness);

    // Re-expresses the scene in this system: every world matrix becomes K times the one
    // before, K mapping the scene's up, front and coordinate vectors onto this system's.
    void ConvertScene(KFbxScene* scene) const;

private:
    KFbxVector4 m_up;
    KFbxVector4 m_front;
    KFbxVector4 m_coord;
};
