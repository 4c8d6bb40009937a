#pragma once
// Converts a COLLADA file, loaded into the runtime scene layer, into a scene document:
// materials, triangle geometries, the node tree with its transforms and the objects the nodes
// place. Animated transforms and deformed meshes also get key frames.
#include "converters/collada/rt/CrtLeftOutReference.h"
#include "core/QuorinConverterEntry.h"
#include "core/QuorinString.h"
#include "core/animation/QuorinKeyFrameData.h"
#include "support/ExpansionBudget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CrtAnimation;
class CrtGeometry;
class CrtMaterial;
class CrtNode;
class CrtPolyGroup;
class CrtScene;
struct CrtInstanceController;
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
    // Converts a scene the caller loaded (Import's own steps after the load). The document, or
    // none when the scene asks for more than the expansion budget (GetExpansionFailure says
    // why).
    CQuorinDocument* ConvertScene(CrtScene* scene);
    // A smaller budget for what the conversion may build (fuzzing, whose memory and time
    // limits are tighter than a conversion's); support::kExpansionBudget by default.
    void SetExpansionBudget(std::uint64_t bytes) { m_expansionBudget = bytes; }
    // Why the last Import gave no document, in plain words without the file's name.
    const std::string& GetFailureReason() const { return m_failureReason; }
    // The references into other documents that the last Import could not follow.
    const std::vector<CrtLeftOutReference>& GetLeftOutReferences() const
    {
        return m_leftOutReferences;
    }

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
    // Why the last import gave no document because of what the file asks to build (a plain
    // reason, without the file's name); empty otherwise.
    const std::string& GetExpansionFailure() const { return m_expansionFailure; }

private:
    // What a controller instance became the first time it was placed; later placements of
    // the same instance take it again.
    struct ConvertedController
    {
        std::vector<std::pair<const CrtPolyGroup*, CQuorinGeometry*>> geometries;
        CQuorinTransform* transform = nullptr;
    };

    // Whether the document the scene asks for fits the expansion budget; records why not.
    bool FitsExpansionBudget();
    void ConvertOneNode(CrtNode* node, CQuorinSceneNode* parent);
    void ConvertController(const CrtInstanceController* instance, CQuorinTransformNode* parent);
    void BakeVertexKeys(class CrtController* controller, const CQuorinVerticiesTable* vertices);

    std::map<const CrtMaterial*, CQuorinMaterial*> m_materials;
    std::map<const CrtPolyGroup*, CQuorinGeometry*> m_geometries;
    // A node of the scene layer that is placed again (through a shared subtree) is the same
    // node with the same transform elements: its transform and keys are made once. Likewise
    // one texture-coordinate table per geometry, and one conversion per controller instance.
    std::unordered_map<const CrtNode*, CQuorinTransform*> m_nodeTransforms;
    std::unordered_map<const CrtGeometry*, CQuorinTextureCoordinatesTable*> m_textureCoordinates;
    std::unordered_map<const CrtInstanceController*, ConvertedController> m_controllers;
    std::string m_expansionFailure;
    std::uint64_t m_expansionBudget = support::kExpansionBudget;
    CrtScene* m_scene = nullptr;
    CQuorinDocument* m_document = nullptr;
    std::string m_failureReason;
    std::vector<CrtLeftOutReference> m_leftOutReferences;
};

// Imports the file with a reader of its own, which is freed afterwards; the document stays
// in the documents container. Without a document the reason goes to *failure, when given;
// the references that could not be followed go to *leftOut, when given.
CQuorinDocument* ImportColladaFile(CQuorinString path, std::string* failure = nullptr,
                                   std::vector<CrtLeftOutReference>* leftOut = nullptr);

// Each reference that was left out of the conversion, as the converter frame says it: what
// (the reference and the document that makes it) and why.
std::vector<quorin::ImportOutcome::LeftOutPart>
LeftOutParts(const std::vector<CrtLeftOutReference>& leftOut);

// The path as the scene layer loads it: a leading double quote is dropped and the path ends
// at the next double quote.
std::string ColladaLoadPath(const CQuorinString& path);
