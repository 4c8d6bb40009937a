#pragma once
// The mesh side of our FBX layer: control points and polygons, the layers with their normal,
// UV and material elements, and the meshes the converter builds in memory to triangulate.
#include "platform/fbxsdk/KFbxGeometry.h"
#include "platform/fbxsdk/KFbxScene.h"

#include <memory>
#include <string>
#include <vector>

class KFbxSdkManager;

struct KFbxVector2
{
    double u = 0.0;
    double v = 0.0;
};

// A value array of a layer element; GetAt outside the array gives a zero value.
template <class T> class KFbxLayerElementArrayTemplate
{
public:
    int GetCount() const { return static_cast<int>(m_values.size()); }
    T GetAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_values[static_cast<std::size_t>(index)] : T();
    }
    std::vector<T>& Values() { return m_values; }
    const std::vector<T>& Values() const { return m_values; }

private:
    std::vector<T> m_values;
};

class KFbxLayerElement
{
public:
    enum EMappingMode
    {
        eNONE = 0,
        eBY_CONTROL_POINT = 1,
        eBY_POLYGON_VERTEX = 2,
        eBY_POLYGON = 3,
        eBY_EDGE = 4,
        eALL_SAME = 5,
    };
    enum EReferenceMode
    {
        eDIRECT = 0,
        eINDEX = 1,
        eINDEX_TO_DIRECT = 2,
    };
    // The SDK's element types; 3 is the diffuse-texture channel whose UVs the converter uses.
    enum ELayerElementType
    {
        eUNDEFINED = 0,
        eNORMAL = 1,
        eMATERIAL = 2,
        eDIFFUSE_TEXTURES = 3,
    };

    virtual ~KFbxLayerElement() = default;
    EMappingMode GetMappingMode() const { return m_mapping; }
    EReferenceMode GetReferenceMode() const { return m_reference; }
    const char* GetName() const { return m_name.c_str(); }
    KFbxLayerElementArrayTemplate<int>& GetIndexArray() { return m_index; }
    const KFbxLayerElementArrayTemplate<int>& GetIndexArray() const { return m_index; }

    void SetMappingMode(EMappingMode mode) { m_mapping = mode; }
    void SetReferenceMode(EReferenceMode mode) { m_reference = mode; }
    void SetName(std::string name) { m_name = std::move(name); }

private:
    EMappingMode m_mapping = eNONE;
    EReferenceMode m_reference = eDIRECT;
    std::string m_name;
    KFbxLayerElementArrayTemplate<int> m_index;
};

// An element with values of its own (normals, UVs); a material element has only its index
// array, into the node's materials.
template <class T> class KFbxLayerElementTemplate : public KFbxLayerElement
{
public:
    KFbxLayerElementArrayTemplate<T>& GetDirectArray() { return m_direct; }
    const KFbxLayerElementArrayTemplate<T>& GetDirectArray() const { return m_direct; }

private:
    KFbxLayerElementArrayTemplate<T> m_direct;
};

using KFbxLayerElementNormal = KFbxLayerElementTemplate<KFbxVector4>;
using KFbxLayerElementUV = KFbxLayerElementTemplate<KFbxVector2>;
using KFbxLayerElementMaterial = KFbxLayerElement;

// One layer: at most one element of each kind, each possibly absent.
class KFbxLayer
{
public:
    KFbxLayerElementNormal* GetNormals() const { return m_normals; }
    KFbxLayerElementMaterial* GetMaterials() const { return m_materials; }
    // Every UV set of the file belongs to the diffuse-texture channel.
    KFbxLayerElementUV* GetUVs(int type = KFbxLayerElement::eDIFFUSE_TEXTURES) const
    {
        return type == KFbxLayerElement::eDIFFUSE_TEXTURES ? m_uvs : nullptr;
    }

private:
    friend struct KFbxMeshBuilder;
    KFbxLayerElementNormal* m_normals = nullptr;
    KFbxLayerElementMaterial* m_materials = nullptr;
    KFbxLayerElementUV* m_uvs = nullptr;
};

// The data of a geometry, shared by the meshes of every node that uses it.
struct KFbxMeshData
{
    std::vector<KFbxVector4> controlPoints;
    // Control-point index of each polygon corner, decoded (never negative).
    std::vector<int> polygonVertices;
    // Position of each polygon's first corner, with the end as the last entry.
    std::vector<int> polygonStarts{0};
    std::vector<std::unique_ptr<KFbxLayerElement>> elements;
    std::vector<KFbxLayer> layers;
    // Texture-channel elements of 6.1 files ("LayerElementTexture", "...Textures"), kept
    // for the layer's own texture hookup: the channel's record name and the element.
    std::vector<std::pair<std::string, KFbxLayerElement*>> textureElements;
};

// Reads a geometry record into mesh data. A polygon corner naming a control point that does
// not exist makes the whole polygon list unusable: the mesh keeps its control points but has
// no polygons. Layer elements whose arrays do not cover the mesh are left out of the layers.
struct KFbxMeshBuilder
{
    static std::shared_ptr<KFbxMeshData> Read(const fbxsdk::Record& record);
    // Whether the element's arrays cover every item its mapping names.
    static bool Covers(const KFbxMeshData& data, const KFbxLayerElement& element, int directCount);
};

class KFbxMesh : public KFbxGeometry
{
public:
    // A mesh of the file, seen from the node that uses it.
    KFbxMesh(const fbxsdk::Object* object, const fbxsdk::Record* record,
             std::shared_ptr<KFbxMeshData> data, KFbxNode* node);
    // An empty mesh owned by the manager, for building polygons in memory.
    static KFbxMesh* Create(KFbxSdkManager* manager, const char* name);
    // Frees a mesh made by Create (the manager would free it with itself).
    void Destroy();

    const fbxsdk::Record* GetDataRecord() const { return m_record; }
    // The node this mesh is seen from: for a geometry that several nodes share, the node
    // whose attribute was asked for.
    KFbxNode* GetNode() const { return m_node; }

    int GetControlPointsCount() const { return static_cast<int>(m_data->controlPoints.size()); }
    KFbxVector4* GetControlPoints() { return m_data->controlPoints.data(); }
    const KFbxVector4* GetControlPoints() const { return m_data->controlPoints.data(); }
    int GetPolygonCount() const { return static_cast<int>(m_data->polygonStarts.size()) - 1; }
    // -1 for a polygon or corner that does not exist.
    int GetPolygonSize(int polygon) const;
    int GetPolygonVertex(int polygon, int corner) const;
    // Position of the polygon's first corner among all corners; -1 outside.
    int GetPolygonVertexIndex(int polygon) const;

    int GetLayerCount() const { return static_cast<int>(m_data->layers.size()); }
    KFbxLayer* GetLayer(int index);
    const KFbxLayer* GetLayer(int index) const;
    // The corner's normal from layer 0's normal element; false without one or when its
    // mapping or reference gives none for the corner.
    bool GetPolygonVertexNormal(int polygon, int corner, KFbxVector4& normal) const;
    // The position in layer 0's UV direct array for the corner (UVs by polygon vertex): the
    // index array's entry, or the corner's own position for direct reference; -1 otherwise.
    int GetTextureUVIndex(int polygon, int corner,
                          int type = KFbxLayerElement::eDIFFUSE_TEXTURES) const;

    // Building in memory.
    void InitControlPoints(int count);
    void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
    void AddPolygon(int index, int textureUVIndex = -1);
    void EndPolygon();

    const KFbxMeshData& GetData() const { return *m_data; }

private:
    const fbxsdk::Record* m_record;
    std::shared_ptr<KFbxMeshData> m_data;
    KFbxNode* m_node;
    KFbxSdkManager* m_manager = nullptr;
};
