/*
 * Turns a COLLADA document into a run-time scene and evaluates it over time. Both ways of loading,
 * from a file or from memory, end in LoadDocument, which opens the text in a DOM, triangulates it,
 * reads the libraries and then the visual scene that uses them. The scene owns what was read in
 * its lists and node tree, and the Find methods search those lists through matching indexes.
 * Update runs the tree and the controllers on a clock shared by the whole process. Clear, TakeDom
 * and CloseDocuments release the scene in part or whole, in an order that keeps the DOM until
 * last.
 */
#include "CrtScene.h"

#include "CrtDom.h"
#include "CrtDriver.h"

using namespace quorin::collada;

namespace
{

// The scene clock of CrtScene::Update: one for the process.
float g_sceneClock = 0.0f;

} // namespace

std::string CrtFileNameOnly(const std::string& path)
{
    // Both kinds of slash count, so "a/b\c.dae" gives "c.dae"; a path that ends in a separator
    // gives an empty name.
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

CrtScene::CrtScene() = default;

CrtScene::~CrtScene()
{
    // Without this call the members would go in reverse order of declaration, and m_dom, declared
    // after the public lists, would go before them.
    Clear();
}

int CrtScene::KeepEmptied(std::unique_ptr<CrtDom> dom)
{
    // Nothing of a failed load stays; the DOM itself only for TakeDom.
    dom->Reset();
    m_dom = std::move(dom);
    return 0;
}

DAE* CrtScene::GetDom() const
{
    return m_dom.get();
}

std::unique_ptr<CrtDom> CrtScene::TakeDom()
{
    // Moved out first, because Clear destroys whatever m_dom still holds.
    std::unique_ptr<CrtDom> dom = std::move(m_dom);
    // What was read from the documents goes before the documents do.
    Clear();
    if (dom)
        dom->Reset();
    return dom;
}

void CrtScene::ResetClock()
{
    g_sceneClock = 0.0f;
}

const std::vector<CrtLeftOutReference>& CrtScene::GetLeftOutReferences() const
{
    // Gives the returned reference something to bind to without a DOM. Otherwise it points into
    // the DOM and ends with it, at Clear, TakeDom or the next load.
    static const std::vector<CrtLeftOutReference> kNone;
    return m_dom ? m_dom->m_leftOutReferences : kNone;
}

float CrtScene::GetClock()
{
    return g_sceneClock;
}

void CrtScene::Update()
{
    // A requested time pins the clock: the advance below is overwritten at the next call. As 0
    // means none, time 0 itself cannot be requested.
    if (m_requestedTime != 0.0f)
        g_sceneClock = m_requestedTime;
    if (m_rootNode)
        m_rootNode->Update(g_sceneClock);
    for (const auto& controller : m_controllers)
        controller->Update(g_sceneClock);
    // The clock now holds the time of the next evaluation, not of the one just made, and every
    // scene that updates moves it. With a time step of 0.25 and an end time of 1.5, a clock of 1.0
    // goes to 1.5, which is still evaluated, and then 2.0 wraps to 0.
    g_sceneClock += 2.0f * CrtDriver::Instance().GetTimeStep();
    if (g_sceneClock > m_endTime)
        g_sceneClock = 0.0f;
}

void CrtScene::Clear()
{
    m_cameraInstances.clear();
    m_lightInstances.clear();
    m_geometryInstances.clear();
    m_controllerInstances.clear();
    m_lights.clear();
    m_cameras.clear();
    m_materials.clear();
    m_images.clear();
    m_effects.clear();
    m_controllers.clear();
    m_animations.clear();
    m_geometries.clear();
    // Each index is emptied along with its list, so that no look-up answers for deleted objects. A
    // new list with an index needs both clears here.
    m_imageIndex.Clear();
    m_effectIndex.Clear();
    m_materialIndex.Clear();
    m_geometryIndex.Clear();
    m_lightIndex.Clear();
    m_cameraIndex.Clear();
    m_channelsByTarget.clear();
    m_animationsTaken.Clear();
    // These maps hold plain pointers into the tree, so they are emptied before the root node takes
    // its nodes with it.
    m_nodeMap.clear();
    m_nodesByDocument.clear();
    m_rootNode.reset();
    m_documentRoot = nullptr;
    m_dom.reset();
}

void CrtScene::CloseDocuments()
{
    m_documentRoot = nullptr;
    m_readingPath.clear();
    if (!m_dom)
        return;
    // Only the contents go. The CrtDom object stays, since GetLeftOutReferences reads its list
    // from there.
    m_dom->clear();
    m_dom->getRawRefCache().clear();
    m_dom->getSidRefCache().clear();
}

CrtImage* CrtScene::FindImage(const std::string& id, const std::string& documentUri) const
{
    return m_imageIndex.Find(m_images, id, documentUri);
}

CrtEffect* CrtScene::FindEffect(const std::string& id, const std::string& documentUri) const
{
    return m_effectIndex.Find(m_effects, id, documentUri);
}

CrtMaterial* CrtScene::FindMaterial(const std::string& id, const std::string& documentUri) const
{
    return m_materialIndex.Find(m_materials, id, documentUri);
}

CrtGeometry* CrtScene::FindGeometry(const std::string& id, const std::string& documentUri) const
{
    return m_geometryIndex.Find(m_geometries, id, documentUri);
}

CrtLight* CrtScene::FindLight(const std::string& id, const std::string& documentUri) const
{
    return m_lightIndex.Find(m_lights, id, documentUri);
}

CrtCamera* CrtScene::FindCamera(const std::string& id, const std::string& documentUri) const
{
    return m_cameraIndex.Find(m_cameras, id, documentUri);
}

CrtNode* CrtScene::FindNode(const std::string& nodeId) const
{
    // Unlike the other look-ups this one takes no document URI, so an id used in two documents
    // still yields a single node.
    if (nodeId.empty() || m_nodeMap.empty())
        return nullptr;
    const auto found = m_nodeMap.find(nodeId);
    return found == m_nodeMap.end() ? nullptr : found->second;
}

int CrtScene::Load(const std::string& fileName)
{
    return LoadDocument(fileName, nullptr, nullptr);
}

int CrtScene::LoadFromMemory(const std::string& fileName, const std::string& text)
{
    return LoadDocument(fileName, &text, nullptr);
}

int CrtScene::LoadFromMemory(const std::string& fileName, const std::string& text,
                             std::unique_ptr<CrtDom> dom)
{
    return LoadDocument(fileName, &text, std::move(dom));
}

int CrtScene::LoadDocument(const std::string& fileName, const std::string* text,
                           std::unique_ptr<CrtDom> dom)
{
    const std::string nameOnly = CrtFileNameOnly(fileName);
    ConfigureDom();
    if (dom)
        dom->Reset();
    else
        dom = std::make_unique<CrtDom>();
    CrtPrint("COLLADA_DOM Load Started \n");
    const std::string uri = MakeFileUri(fileName);
    // The file is read here, so that the DOM never parses what was not checked first.
    std::string readFailure;
    // An empty text still counts as read; only a file that cannot be read leaves this unset, which
    // the failure branch uses to choose its message.
    const std::optional<std::string> fileText =
        text ? std::optional<std::string>(*text) : ReadWholeFile(fileName, readFailure);
    m_imageSources.clear();
    daeElement* loaded =
        fileText ? OpenDocumentText(*dom, uri, *fileText, &m_imageSources) : nullptr;
    if (!loaded)
    {
        if (!fileText)
            m_loadFailure = readFailure.empty() ? "the file cannot be read" : readFailure;
        else
            m_loadFailure = DocumentRefusal(*fileText, dom->m_openFailure);
        CrtPrint("Error loading the COLLADA file %s make sure it is COLLADA 1.4 or greater\n",
                 fileName.c_str());
        return KeepEmptied(std::move(dom));
    }
    CrtPrint("COLLADA_DOM Runtime database initialized from %s.\n\n", fileName.c_str());
    CrtPrint("nameOnly: %p\n\n", static_cast<const void*>(nameOnly.c_str()));
    CrtPrint("nameOnly: %s\n\n", nameOnly.c_str());

    // The document by its file name first, as a reference relative to the working folder,
    // then by the URI it was opened with.
    daeElement* root = dom->getRoot(MakeFileUri(nameOnly));
    if (!root)
        root = dom->getRoot(uri);
    // The type check is what makes the static_cast to domCOLLADA below valid.
    if (!root || root->typeID() != domCOLLADA::ID())
    {
        m_loadFailure = "not a COLLADA document";
        CrtPrint("COLLADA File loaded to the dom, but query for the dom assets failed \n");
        CrtPrint("COLLADA Load Aborted! \n");
        return KeepEmptied(std::move(dom));
    }
    m_dom = std::move(dom);
    m_documentRoot = static_cast<domCOLLADA*>(root);

    CrtPrint("Begin Conditioning\n");
    // Runs before anything is read, so the mesh readers meet triangles: a polygon with corners 0 1
    // 2 3 becomes 0 1 2 and 0 2 3.
    CrtTriangulateScene(m_dom.get());
    CrtPrint("Finish Conditioning\n");

    // Only the message tells the axis: geometry keeps the file's axes and units.
    const domAssetRef asset = m_documentRoot->getAsset();
    if (asset && asset->getUp_axis())
    {
        switch (asset->getUp_axis()->getValue())
        {
        case UPAXISTYPE_X_UP:
            CrtPrint("\tX Axis is Up axis! default camera is adjusted\n");
            break;
        case UPAXISTYPE_Y_UP:
            CrtPrint("\tY Axis is Up axis!n");
            break;
        case UPAXISTYPE_Z_UP:
            CrtPrint("\tZ Axis is Up axis! default camera is adjusted\n");
            break;
        default:
            break;
        }
    }
    // Set only once the document is accepted; a failed load leaves the earlier name.
    m_fileName = fileName;

    // Geometries, controllers, lights, cameras and nodes have no pass of their own: what the
    // visual scene places is read when it is met.
    for (std::size_t i = 0; i < m_documentRoot->getLibrary_images_array().getCount(); ++i)
        ReadImageLibrary(m_documentRoot->getLibrary_images_array()[i]);
    for (std::size_t i = 0; i < m_documentRoot->getLibrary_effects_array().getCount(); ++i)
        ReadEffectLibrary(m_documentRoot->getLibrary_effects_array()[i]);
    for (std::size_t i = 0; i < m_documentRoot->getLibrary_materials_array().getCount(); ++i)
        ReadMaterialLibrary(m_documentRoot->getLibrary_materials_array()[i]);
    for (std::size_t i = 0; i < m_documentRoot->getLibrary_animations_array().getCount(); ++i)
        ReadAnimationLibrary(m_documentRoot->getLibrary_animations_array()[i]);
    const domCOLLADA::domSceneRef scene = m_documentRoot->getScene();
    if (scene && scene->getInstance_visual_scene())
    {
        // A missing scene or a URL that does not resolve is no failure: the load still gives 1,
        // without a tree from this document.
        if (auto* visualScene =
                ResolveElementAs<domVisual_scene>(scene->getInstance_visual_scene()->getUrl()))
            ReadVisualScene(visualScene);
    }
    return 1;
}
