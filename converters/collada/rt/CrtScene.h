#pragma once

#include "CrtAnimation.h"
#include "CrtBase.h"
#include "CrtController.h"
#include "CrtGeometry.h"
#include "CrtInstance.h"
#include "CrtLeftOutReference.h"
#include "CrtLookupIndex.h"
#include "CrtMaterial.h"
#include "CrtNode.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DAE;
class daeDocument;
namespace quorin::collada
{
class CrtDom;
}
class daeElement;
namespace ColladaDOM141
{
class domCOLLADA;
class domGeometry;
class domMesh;
class domTriangles;
class domLines;
class domTristrips;
class domTrifans;
class domLinestrips;
class domPolylist;
class domPolygons;
class domLibrary_images;
class domLibrary_effects;
class domLibrary_materials;
class domLibrary_animations;
class domImage;
class domEffect;
class domMaterial;
class domLight;
class domCamera;
class domNode;
class domVisual_scene;
class domInstance_geometry;
class domInstance_controller;
class domInstance_material;
class domInstance_light;
class domInstance_camera;
class domController;
class domSkin;
class domMorph;
class domAnimation;
class domChannel;
class domCommon_color_or_texture_type;
class domCommon_color_or_texture_type_complexType;
class domCommon_float_or_param_type;
class domCommon_newparam_type;
} // namespace ColladaDOM141

// The run-time scene of one COLLADA file: what the converter reads and evaluates.
class CrtScene : public CrtBase
{
public:
    CrtScene();
    ~CrtScene() override;
    CrtScene(const CrtScene&) = delete;
    CrtScene& operator=(const CrtScene&) = delete;

    // Loads the file: 1 on success, 0 when the DOM cannot read it.
    int Load(const std::string& fileName);
    // The same for a document in memory that goes by the name fileName.
    int LoadFromMemory(const std::string& fileName, const std::string& text);
    // The same into a DOM set up before (none: a new one), which TakeDom hands back.
    int LoadFromMemory(const std::string& fileName, const std::string& text,
                       std::unique_ptr<quorin::collada::CrtDom> dom);
    // Clears the scene and hands its DOM over, emptied, for another load (or none).
    std::unique_ptr<quorin::collada::CrtDom> TakeDom();
    // Deletes everything the scene holds, the DOM last.
    void Clear();
    // Closes the documents once the scene is read, keeping what was read and the references
    // left out: nothing the scene holds points into them, and they take several times the
    // size of their text. The scene reads nothing more afterwards.
    void CloseDocuments();

    // Lookups by (id, document URI), both compared without case; none for an empty id.
    CrtImage* FindImage(const std::string& id, const std::string& documentUri) const;
    CrtEffect* FindEffect(const std::string& id, const std::string& documentUri) const;
    CrtMaterial* FindMaterial(const std::string& id, const std::string& documentUri) const;
    CrtGeometry* FindGeometry(const std::string& id, const std::string& documentUri) const;
    CrtLight* FindLight(const std::string& id, const std::string& documentUri) const;
    CrtCamera* FindCamera(const std::string& id, const std::string& documentUri) const;
    // The node with this COLLADA id, compared exactly.
    CrtNode* FindNode(const std::string& nodeId) const;

    // Reads a geometry element once per (id, document URI); none without an id or a mesh.
    CrtGeometry* ReadGeometry(ColladaDOM141::domGeometry* element);
    // Fills a geometry from a mesh: one group per primitive element.
    void ReadMesh(CrtGeometry* geometry, ColladaDOM141::domMesh* mesh);
    std::unique_ptr<CrtPolyGroup> ReadPolylist(CrtGeometry* geometry,
                                               ColladaDOM141::domPolylist* element);
    std::unique_ptr<CrtPolyGroup> ReadPolygons(CrtGeometry* geometry,
                                               ColladaDOM141::domPolygons* element);
    std::unique_ptr<CrtPolyGroup> ReadTriangles(CrtGeometry* geometry,
                                                ColladaDOM141::domTriangles* element);
    std::unique_ptr<CrtPolyGroup> ReadTriStrips(CrtGeometry* geometry,
                                                ColladaDOM141::domTristrips* element);
    std::unique_ptr<CrtPolyGroup> ReadTriFans(CrtGeometry* geometry,
                                              ColladaDOM141::domTrifans* element);
    std::unique_ptr<CrtPolyGroup> ReadLines(CrtGeometry* geometry,
                                            ColladaDOM141::domLines* element);
    std::unique_ptr<CrtPolyGroup> ReadLinestrips(CrtGeometry* geometry,
                                                 ColladaDOM141::domLinestrips* element);

    // Libraries, read in the order images, effects, materials, animations.
    void ReadImageLibrary(ColladaDOM141::domLibrary_images* library);
    void ReadEffectLibrary(ColladaDOM141::domLibrary_effects* library);
    void ReadMaterialLibrary(ColladaDOM141::domLibrary_materials* library);
    void ReadAnimationLibrary(ColladaDOM141::domLibrary_animations* library);

    // Element readers: each element is read once per (id, document URI); none without an id.
    CrtImage* ReadImage(ColladaDOM141::domImage* element);
    CrtEffect* ReadEffect(ColladaDOM141::domEffect* element);
    CrtMaterial* ReadMaterial(ColladaDOM141::domMaterial* element);
    CrtLight* ReadLight(ColladaDOM141::domLight* element);
    CrtCamera* ReadCamera(ColladaDOM141::domCamera* element);
    // The image of a diffuse texture, through the profile's sampler and surface parameters,
    // or the texture attribute taken as an image id.
    CrtImage* ReadTextureImage(
        const ColladaDOM141::domCommon_color_or_texture_type* element,
        const std::map<std::string, ColladaDOM141::domCommon_newparam_type*>& newparams);

    // The visual scene: the root node, its tree and the joint bindings of the skins.
    void ReadVisualScene(ColladaDOM141::domVisual_scene* element);
    // A node under its parent (already linked there), or a copy when a node of that id was
    // read before; none for a node inside itself or nested too deep.
    CrtNode* ReadNode(ColladaDOM141::domNode* element, CrtNode* parent);
    void ReadTransforms(CrtNode* node, ColladaDOM141::domNode* element);
    std::unique_ptr<CrtInstanceGeometry>
    ReadInstanceGeometry(ColladaDOM141::domInstance_geometry* element);
    std::unique_ptr<CrtInstanceController>
    ReadInstanceController(ColladaDOM141::domInstance_controller* element);
    std::unique_ptr<CrtInstanceMaterial>
    ReadInstanceMaterial(ColladaDOM141::domInstance_material* element);
    std::unique_ptr<CrtInstanceLight> ReadInstanceLight(ColladaDOM141::domInstance_light* element);
    std::unique_ptr<CrtInstanceCamera>
    ReadInstanceCamera(ColladaDOM141::domInstance_camera* element);

    // Controllers: every instance reads its own.
    CrtController* ReadController(ColladaDOM141::domController* element);
    std::unique_ptr<CrtController> ReadSkin(ColladaDOM141::domSkin* element);
    std::unique_ptr<CrtController> ReadMorph(ColladaDOM141::domMorph* element);

    CrtAnimation* ReadAnimation(ColladaDOM141::domAnimation* element);
    std::unique_ptr<CrtAnimChannel> ReadChannel(ColladaDOM141::domChannel* element,
                                                CrtAnimation* animation);

    // Evaluates the scene at the scene clock (or the requested time, when one is set): the
    // node tree, then every controller; then advances the clock.
    void Update();
    // The process-wide scene clock, in seconds.
    static float GetClock();

    // Deepest nesting of nodes that is read.
    static constexpr int kMaxNodeDepth = 1000;

    // The loaded document (none before a load).
    DAE* GetDom() const;
    ColladaDOM141::domCOLLADA* GetDocumentRoot() const { return m_documentRoot; }
    // The references into other documents that could not be followed, each once, in the order
    // they were met (none before a load).
    const std::vector<CrtLeftOutReference>& GetLeftOutReferences() const;

    // The process-wide scene clock back to 0 (tests).
    static void ResetClock();

    std::string m_fileName;
    // Why the last Load gave 0, in plain words without the file's name.
    std::string m_loadFailure;
    std::vector<std::unique_ptr<CrtInstanceCamera>> m_cameraInstances;
    std::vector<std::unique_ptr<CrtInstanceLight>> m_lightInstances;
    std::vector<std::unique_ptr<CrtInstanceGeometry>> m_geometryInstances;
    std::vector<std::unique_ptr<CrtInstanceController>> m_controllerInstances;
    std::vector<std::unique_ptr<CrtGeometry>> m_geometries;
    std::vector<std::unique_ptr<CrtLight>> m_lights;
    std::vector<std::unique_ptr<CrtCamera>> m_cameras;
    std::vector<std::unique_ptr<CrtMaterial>> m_materials;
    std::vector<std::unique_ptr<CrtImage>> m_images;
    std::vector<std::unique_ptr<CrtController>> m_controllers;
    std::vector<std::unique_ptr<CrtAnimation>> m_animations;
    std::vector<std::unique_ptr<CrtEffect>> m_effects;
    std::map<std::string, CrtNode*> m_nodeMap; // not owning: the nodes belong to the tree
    std::unique_ptr<CrtNode> m_rootNode;
    float m_endTime = 0.0f;
    float m_startTime = 0.0f;
    float m_requestedTime = 0.0f; // 0: no time requested

private:
    int LoadDocument(const std::string& fileName, const std::string* text,
                     std::unique_ptr<quorin::collada::CrtDom> dom);
    // A failed load: the DOM emptied and kept, 0.
    int KeepEmptied(std::unique_ptr<quorin::collada::CrtDom> dom);

    std::vector<ColladaDOM141::domNode*> m_readingPath; // nodes being read, outermost first
    // The nodes read so far by their document's URI and id: a node placed again is copied
    // only from the node of its own document, never from another document's node that
    // happens to share its id (two parts that each name their node "n").
    std::map<std::pair<std::string, std::string>, CrtNode*> m_nodesByDocument;
    // Files node under its id (m_nodeMap) and its document's URI and id.
    void RememberNode(CrtNode* node);
    // The init_from texts of the loaded document's images as written (CrtDom.h).
    std::unordered_map<std::string, std::string> m_imageSources;
    std::unique_ptr<quorin::collada::CrtDom> m_dom;
    ColladaDOM141::domCOLLADA* m_documentRoot = nullptr;
    // The first channel of an animation not yet bound that drives this node's element (node
    // id and element sid compared without case), as (animation, channel) numbers; none
    // without one.
    const std::pair<std::size_t, std::size_t>* FirstFreeChannel(const std::string& nodeId,
                                                                const std::string& sid);

    // The channels of the animations by the node and element they drive, in the order of the
    // animations and their channels; taken in as animations are read (a search of every
    // animation for every node's element grows with the square of an animated scene).
    std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>>
        m_channelsByTarget;
    CrtListFollower<CrtAnimation> m_animationsTaken;
    // The look-ups by (id, document URI) of the lists above.
    CrtLookupIndex<CrtImage> m_imageIndex;
    CrtLookupIndex<CrtEffect> m_effectIndex;
    CrtLookupIndex<CrtMaterial> m_materialIndex;
    CrtLookupIndex<CrtGeometry> m_geometryIndex;
    CrtLookupIndex<CrtLight> m_lightIndex;
    CrtLookupIndex<CrtCamera> m_cameraIndex;
};

// The colour of a colour-or-texture element: white for a texture.
CrtColor CrtReadColor(const ColladaDOM141::domCommon_color_or_texture_type_complexType* element);
// The value of a float-or-parameter element: 0 for a parameter.
float CrtReadFloat(const ColladaDOM141::domCommon_float_or_param_type* element);

// The part of a path after its last slash or backslash.
std::string CrtFileNameOnly(const std::string& path);

// Replaces every polygons and polylist element of every mesh in the document (in every
// document of the DOM when none is given) by a triangles element of fans around each
// polygon's first corner.
void CrtTriangulateScene(DAE* dom, daeDocument* document = nullptr);
// The same for the elements under root, which may belong to no document yet.
void CrtTriangulateTree(daeElement* root);
void CrtTriangulatePolylist(ColladaDOM141::domPolylist* polylist);
void CrtTriangulatePolygons(ColladaDOM141::domPolygons* polygons);
