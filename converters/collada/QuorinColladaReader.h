#pragma once
// Converts a COLLADA file, loaded into the runtime scene layer, into a scene document:
// materials, triangle geometries, the node tree with its transforms and the objects the nodes
// place. Animated transforms and deformed meshes also get key frames.
#include "core/QuorinString.h"
#include "core/animation/QuorinKeyFrameData.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CrtAnimation;
class CrtGeometry;
class CrtMaterial;
class CrtNode;
class CrtPolyGroup;
class CrtScene;
struct CrtInstanceMaterial;
struct CrtTransform;
class CQuorinDocument;
class CQuorinGeometry;
class CQuorinMaterial;
class CQuorinMatrix;
class CQuorinSceneNode;
class CQuorinTransform;
class CQuorinTransformNode;
class CQuorinTextureCoordinatesTable;
class CQuorinVerticiesNormalsTable;
class CQuorinVerticiesTable;

class CQuorinColladaReader
{
public:
    using Bindings = std::vector<std::unique_ptr<CrtInstanceMaterial>>;

    // Creates the document that the import fills.
    CQuorinColladaReader();

    // The document, or none when the file cannot be loaded (the empty document stays in the
    // documents container).
    CQuorinDocument* Import(CQuorinString path);
    // Why the last Import gave no document, in plain words without the file's name.
    const std::string& GetFailureReason() const { return m_failureReason; }

    void ConvertMaterials();
    void ConvertGeometries();
    // Converts the geometry's triangle groups; hands out the new shared tables on request.
    void ConvertGeometry(const CrtGeometry* geometry, CQuorinVerticiesTable** verticesOut,
                         CQuorinVerticiesNormalsTable** normalsOut);
    // Converts the node, its subtree and its following siblings under the parent.
    void ConvertNode(CrtNode* node, CQuorinSceneNode* parent);
    CQuorinTransform* ConvertTransform(CrtNode* node);
    static CQuorinMatrix TransformMatrix(const CrtTransform* transform);
    void ConvertInstance(const CrtGeometry* geometry, CQuorinTransformNode* parent,
                         CQuorinTransform* transform, const Bindings& bindings);
    CQuorinTextureCoordinatesTable* CreateTextureCoordinates(const CrtGeometry* geometry);

    // Key frames.
    static std::vector<float> CollectKeyTimes(const CrtAnimation* animation);
    static std::pair<CQuorinKeyFrameDataVertices::Storage, CQuorinKeyFrameDataVertices::Storage>
    ConvertDeformedVertices(const CrtGeometry* geometry);
    // The frame at 30 per second of a time in seconds; none (with a message) for a time that is
    // not finite or whose frame does not fit an int.
    static std::optional<int> FrameOfTime(double seconds);

    CQuorinDocument* GetDocument() const { return m_document; }

private:
    void ConvertOneNode(CrtNode* node, CQuorinSceneNode* parent);
    void BakeVertexKeys(class CrtController* controller, const CQuorinVerticiesTable* vertices);

    std::map<const CrtMaterial*, CQuorinMaterial*> m_materials;
    std::map<const CrtPolyGroup*, CQuorinGeometry*> m_geometries;
    CrtScene* m_scene = nullptr;
    CQuorinDocument* m_document = nullptr;
    std::string m_failureReason;
};

// Imports the file with a reader of its own, which is freed afterwards; the document stays
// in the documents container. Without a document the reason goes to *failure, when given.
CQuorinDocument* ImportColladaFile(CQuorinString path, std::string* failure = nullptr);

// The path as the scene layer loads it: a leading double quote is dropped and the path ends
// at the next double quote.
std::string ColladaLoadPath(const CQuorinString& path);
