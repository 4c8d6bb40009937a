/*
 * Turns a SketchUp model into a scene document and puts its textures on disk. ImportModel opens
 * the model, converts the camera and walks the entity tree twice: the first walk loads textures
 * into the library's writer, the second builds face geometry and materials. The textures are then
 * planned, written into private folders, and moved to their final names or left for the caller.
 * Failures travel up as exceptions to Import, which makes a failure reason of them, undoes the
 * files and releases the library objects. Texture handles tie the stages together: sources, names,
 * rounds and materials are looked up by them.
 */
#include "converters/sketchup/QuorinSketchUpReaderState.h"

#include "converters/sketchup/QuorinSketchUpReader.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinErrorLog.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinImage.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "support/InputFile.h"
#include "support/InterruptCleanup.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"
#include "support/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::sketchup;

namespace
{

// Flags the library expects for mesh creation and UV mapping.
constexpr int kMeshFlags = 7;
// The values the library's face calls take for a side. WalkFaces uses -1 beside them for a face
// that has no texture of its own to load.
constexpr int kFrontSide = 1;
constexpr int kBackSide = 0;

// Asks the material one yes-or-no question through the getter passed in. A failed call raises, so
// false is never a failure in disguise.
bool Flag(skp::SketchUpMaterial* material, skp::Result (skp::SketchUpMaterial::*method)(bool*))
{
    bool value = false;
    Call(material, method, &value);
    return value;
}

// Serves points and vectors alike, since both have the three getters. A getter that fails raises,
// so no half-read vertex comes back.
template <class T> CQuorin3DVertex ReadXyz(T* object)
{
    double x = 0, y = 0, z = 0;
    Call(object, &T::GetX, &x);
    Call(object, &T::GetY, &y);
    Call(object, &T::GetZ, &z);
    return {x, y, z};
}

// Calls visit(item) for every visible element of the list, in index order.
template <class Visit> void ForEachVisible(skp::SketchUpEntityList* list, Visit visit)
{
    // List indexes run from 0, unlike the points, polygons and corners of a mesh, which
    // ConvertFace counts from 1.
    int count = 0;
    Call(list, &skp::SketchUpEntityList::GetCount, &count);
    for (int i = 0; i < count; ++i)
    {
        CQuorinSkpRef<skp::SketchUpUnknown> item;
        Call(list, &skp::SketchUpEntityList::GetItem, i, item.Out());
        CQuorinSkpRef<skp::SketchUpDrawingElement> element =
            Query<skp::SketchUpDrawingElement>(item.Get());
        bool visible = false;
        Call(element.Get(), &skp::SketchUpDrawingElement::IsVisible, &visible);
        // A hidden group or instance is passed over with everything inside it, because only the
        // visitor descends into children. Both pointers are borrowed: item and element release
        // their objects at the end of each round, so a visitor that keeps one must hold a
        // reference of its own.
        if (visible)
            visit(item.Get(), element.Get());
    }
}

std::string Utf8(const CQuorinString& text)
{
    return support::wide_to_utf8(text.GetStdWString());
}

std::string Quoted(const std::string& path)
{
    return "\"" + support::printable_path(path) + "\"";
}

// Fits a system message into the middle of a line: "Permission denied" becomes "permission
// denied". Only the letters A to Z change, so text in another script or starting with a digit
// stays as it is.
std::string LowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// name with "_<number>" before its extension, the first such name not taken yet.
std::wstring SuffixedName(const std::wstring& name, std::set<std::wstring>& taken)
{
    const std::size_t dot = name.rfind(L'.');
    // The number goes before the extension: "wood.png" gives "wood_2.png". A name without a dot,
    // or whose last dot is its first character, is all stem: ".png" gives ".png_2".
    const std::size_t stemLength = dot == std::wstring::npos || dot == 0 ? name.size() : dot;
    // Counting starts at 2 because the first texture of a name keeps the plain one. The insert
    // both tests and reserves a candidate, so a name handed out here cannot be handed out again
    // from the same set.
    for (int number = 2;; ++number)
    {
        std::wstring candidate =
            name.substr(0, stemLength) + L"_" + std::to_wstring(number) + name.substr(stemLength);
        if (taken.insert(candidate).second)
            return candidate;
    }
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text does not make the loop run forever. An empty search text would match everywhere, hence
    // the early return.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// Runs ImportModel between a reset and a cleanup, so that the object can be used for one import
// after another. Standard exceptions, the library's errors among them, end here as a null document
// with m_failureReason set.
CQuorinDocument* CQuorinSketchUpReaderState::Import(const CQuorinString& path)
{
    CQuorinDocument* document = nullptr;
    m_failureReason.clear();
    m_step.clear();
    m_failedAfterReading = false;
    m_shortPolygons = m_strayPolygons = 0;
    // Copies and folders that an earlier import left waiting are removed first: the lists hold the
    // files of one import only.
    DiscardTextureCopies();
    try
    {
        document = ImportModel(path);
    }
    catch (const CQuorinSketchUpLibraryError& error)
    {
        // The library's code says only that a call failed; unless the library says why
        // itself, what the import was doing tells why it matters.
        m_failureReason = error.what();
        // A bare "SketchUp library error 0x80004005 in {...}" is thus followed by ": the library
        // failed while reading the model". With a description the step is left out, which
        // ImportModel takes into account when it opens the model.
        if (!m_step.empty() && error.GetDescription().empty())
            m_failureReason += ": " + m_step;
        document = nullptr;
    }
    catch (const std::exception& error)
    {
        m_failureReason = error.what();
        document = nullptr;
    }
    if (!document)
    {
        // Whichever stage raised, the copies, private folders and new folders listed so far are
        // undone here. The stages therefore only have to list what they make before they raise.
        DiscardTextureCopies();
        if (m_logsFailures)
            LogFailure(path);
    }
    // Runs after success and failure alike. Clear drops the face, group and instance references
    // held in m_textureSources before the model and the application are let go. m_document is only
    // the working pointer; the result is in the local one.
    Clear();
    m_model.Reset();
    m_application.Reset();
    m_textureWriterAux.Reset();
    m_textureWriter.Reset();
    m_document = nullptr;
    return document;
}

void CQuorinSketchUpReaderState::LogFailure(const CQuorinString& path) const
{
    constexpr const char* kLog = "error_log.txt";
    const std::string input = Utf8(path);
    // The log lies in the working folder under a fixed name. Should the input be that very file,
    // appending a line would alter the user's input, so nothing is logged.
    if (support::names_same_file(kLog, input))
        return;
    const char* what = m_failedAfterReading ? "cannot convert" : "cannot read";
    support::append_to_file(kLog, quorin::FailureLine(what, path, m_failureReason) + "\n");
}

// Hands the list over and leaves an empty one, so a later import or discard no longer goes through
// these copies. The files still lie in the private folders, which KeepTextureCopies and
// DiscardTextureCopies both empty: they have to be moved out before either is called.
std::vector<support::Placement> CQuorinSketchUpReaderState::TakeTextureCopies()
{
    return std::exchange(m_copies, {});
}

// The order matters: copies first, then the private folders, then the folders made for the run,
// deepest first, because each can only be removed once it is empty. A folder that has meanwhile
// received some other file therefore stays. With empty lists nothing happens, so repeated calls do
// no harm.
void CQuorinSketchUpReaderState::DiscardTextureCopies()
{
    for (const support::Placement& copy : m_copies)
        support::remove_temporary(copy.temporary);
    m_copies.clear();
    RemoveStagingFolders();
    // rmdir removes an empty folder only, never a file or a link put in its place.
    for (const std::string& folder : m_madeFolders)
    {
        ::rmdir(folder.c_str());
        support::forget_on_interrupt(folder);
    }
    m_madeFolders.clear();
}

// Differs from discarding in what becomes of the folders made: they are only struck off the list
// for interrupts and forgotten, so neither a signal nor a later discard removes them.
void CQuorinSketchUpReaderState::KeepTextureCopies()
{
    RemoveStagingFolders();
    for (const std::string& folder : m_madeFolders)
        support::forget_on_interrupt(folder);
    m_madeFolders.clear();
}

void CQuorinSketchUpReaderState::RemoveStagingFolders()
{
    for (const std::string& folder : m_stagingFolders)
    {
        // An empty entry stands for a round without textures, for which MakeTextureFolder made no
        // folder.
        if (folder.empty())
            continue;
        // Only the library writes in them: whatever is left is a copy of this run.
        std::error_code error;
        // With the error code passed in, a folder that cannot be opened gives an empty range
        // instead of an exception, and the cleanup goes on with the next one.
        for (const std::filesystem::directory_entry& entry :
             std::filesystem::directory_iterator(folder, error))
            support::remove_temporary(entry.path().string());
        ::rmdir(folder.c_str());
        support::forget_on_interrupt(folder);
    }
    m_stagingFolders.clear();
}

CQuorinDocument* CQuorinSketchUpReaderState::ImportModel(const CQuorinString& path)
{
    // Looked at without reading it: a pipe is read once, by the library.
    std::string unreadable;
    // Only a missing input is refused here. The kind is kept because a stream needs its own
    // wording when the library runs out of memory below.
    const support::InputKind kind = support::inspect_input(Utf8(path), unreadable);
    if (kind == support::InputKind::Missing)
        throw std::runtime_error("input File (.skp) couldn't be found");

    // Set ahead of the calls it describes, here and at each later stage: Import adds the text to a
    // library error without a description, and a stale one would blame the wrong stage.
    m_step = "the reader library cannot be started";
    m_application = GetApplication();
    CQuorinSkpRef<skp::SketchUpApplication>& application = m_application;
    // An application without a loader gives an empty reference and no error. The OpenModel call
    // below then raises the invalid-pointer error, by which time the step speaks of opening the
    // model.
    CQuorinSkpRef<skp::SketchUpModelLoader> loader = QueryModelLoader(application.Get());
    m_step = "the library cannot open it as a SketchUp model";
    {
        const CQuorinSystemTextArgument text(path);
        try
        {
            Call(loader.Get(), &skp::SketchUpModelLoader::OpenModel, text.Get(), m_model.Out());
        }
        catch (const CQuorinSketchUpLibraryError& error)
        {
            // The library reads a pipe or a device no further than the budget and then runs
            // out of memory on purpose: that is the reason, not the model.
            if (kind == support::InputKind::Stream && error.GetCode() == skp::kOutOfMemory)
                throw std::runtime_error(
                    support::stream_too_long_reason(support::kExpansionBudget));
            // Without a description the error goes on unchanged and Import adds the step. With
            // one, Import leaves the step out, so it is put in front of the description here;
            // either way the user reads it once.
            if (error.GetDescription().empty())
                throw;
            // What the library says is wrong with the model, after what failed.
            throw CQuorinSketchUpLibraryError(error.GetCode(), error.GetObject(),
                                              error.GetInterfaceId(),
                                              m_step + ": " + error.GetDescription());
        }
    }
    m_step = "the library failed while reading the model";
    CQuorinSkpRef<skp::SketchUpEntities> entities = Query<skp::SketchUpEntities>(m_model.Get());
    CQuorinSkpRef<skp::SketchUpUnknown> writer;
    Call(application.Get(), &skp::SketchUpApplication::CreateTextureWriter, writer.Out());
    // Two interfaces of one writer object are kept: this one loads textures, gives their handles
    // and writes them, the other is what the mesh and UV mapper calls ask for.
    m_textureWriter = Query<skp::SketchUpTextureWriterEx>(writer.Get());
    m_textureWriterAux = Query<skp::SketchUpTextureWriterAux>(m_textureWriter.Get());

    m_document = CQuorinDocument::Create(true);
    ConvertCamera();
    Clear();

    // WalkFaces stops before any conversion while this is set, so the textures of the whole tree
    // are loaded before the first mesh or UV mapper is made. The second walk asks for the handles
    // again and converts the faces with them.
    m_firstPass = true;
    Walk(entities.Get(), nullptr, nullptr, -1);
    m_firstPass = false;
    Walk(entities.Get(), nullptr, nullptr, -1);
    // ConvertFace does the counting and runs in the second walk only, so the two walks do not
    // double the numbers. Such polygons are worth a warning; the import goes on without them.
    if (m_shortPolygons > 0)
        std::fprintf(stderr, "SketchUp: %d polygon(s) of fewer than three corners left out\n",
                     m_shortPolygons);
    if (m_strayPolygons > 0)
        std::fprintf(stderr,
                     "SketchUp: %d polygon(s) with a corner that names no point of its face "
                     "left out\n",
                     m_strayPolygons);

    m_step = "the library failed while naming the textures";
    // Names are dealt out and bad targets refused before the first folder is made, so a refusal
    // leaves the disk as it was.
    PlanTextureCopies(path);
    // The model is read: what fails from here on is the conversion.
    m_failedAfterReading = true;
    MakeTextureFolder();
    m_step = "the library cannot write the textures into \"" + Utf8(m_textureFolder) + "\"";
    WriteTextureCopies();
    NameTextures();
    Clear();
    // When the caller takes over, m_copies and both folder lists stay filled after the import
    // returns. They are the caller's to finish with KeepTextureCopies or DiscardTextureCopies.
    if (!m_handsOverCopies)
    {
        int error = 0;
        std::size_t failed = 0;
        // The call reports through failed which entry of m_copies went wrong, so the message can
        // name its target. The list is still filled when this raises, and Import's discard removes
        // what is left of the temporaries.
        if (!support::put_in_place(m_copies, &error, &failed))
            throw std::runtime_error("cannot write " + Quoted(m_copies[failed].target) + ": " +
                                     LowerFirst(support::error_text(error)));
        // The copies are now the user's files and leave the list. KeepTextureCopies then drops the
        // private folders and lets go of the texture folder, so that the next import's discard
        // does not touch it.
        m_copies.clear();
        KeepTextureCopies();
    }
    return m_document;
}

// Empties the tables that belong to one import's handles and materials. m_copies, m_stagingFolders
// and m_madeFolders are left alone on purpose: they must outlive Import when the caller puts the
// copies in place.
void CQuorinSketchUpReaderState::Clear()
{
    m_materialTextures.clear();
    m_materialCache.clear();
    m_loadedTextures.clear();
    m_copyNames.clear();
    m_targetNames.clear();
    m_textureSources.clear();
    m_imagePaths.clear();
    m_rounds.clear();
}

void CQuorinSketchUpReaderState::ConvertCamera()
{
    CQuorinSkpRef<skp::SketchUpCamera> source;
    Call(m_model.Get(), &skp::SketchUpModel::GetCamera, source.Out());
    CQuorinSkpRef<skp::SketchUpPoint3d> eye;
    CQuorinSkpRef<skp::SketchUpVector3d> direction;
    CQuorinSkpRef<skp::SketchUpVector3d> up;
    double fieldOfView = 0.0;
    Call(source.Get(), &skp::SketchUpCamera::GetEye, eye.Out());
    Call(source.Get(), &skp::SketchUpCamera::GetTarget, direction.Out());
    Call(source.Get(), &skp::SketchUpCamera::GetUp, up.Out());
    Call(source.Get(), &skp::SketchUpCamera::GetFieldOfView, &fieldOfView);

    CQuorinCamera* camera = CQuorinCamera::Create(m_document);
    const CQuorin3DVertex position = ReadXyz(eye.Get());
    const CQuorin3DVertex upDirection = ReadXyz(up.Get());
    camera->SetPosition(position.GetX(), position.GetY(), position.GetZ());
    camera->SetUp(upDirection.GetX(), upDirection.GetY(), upDirection.GetZ());
    camera->SetView(ReadXyz(direction.Get()), camera->GetPosition(), 1.0);
    camera->GetProjection().m_fieldOfView = fieldOfView;
    camera->SetName(CQuorinString(L"Camera" + std::to_wstring(camera->GetIndex())));

    CQuorinImage* image = m_document->GetCurrentImage();
    // The aspect ratio below comes from the image's size, so a document without a current image
    // gets one first.
    if (!image)
        image = CQuorinImage::Create(m_document);
    camera->GetProjection().m_kind = CQuorinProjectionMatrix::kPerspective;
    // Divided as floating-point numbers: 1920 by 1080 gives about 1.78, where a whole-number
    // division would give 1.
    camera->GetProjection().m_aspect =
        static_cast<double>(image->GetWidth()) / static_cast<double>(image->GetHeight());
    m_document->SetCurrentCamera(m_document->GetCamera(1));
}

// Converts one level of the tree: its faces, then its groups, then its component instances.
// WalkElements calls back into this method for the children. material and handle are what the
// enclosing element passes down; the top level starts with null and -1, for no material and no
// texture.
void CQuorinSketchUpReaderState::Walk(skp::SketchUpEntities* entities, CQuorinSceneNode* parent,
                                      skp::SketchUpMaterial* material, int handle)
{
    WalkFaces(entities, parent, material, handle);
    WalkElements(entities, parent, material, handle, false);
    WalkElements(entities, parent, material, handle, true);
}

void CQuorinSketchUpReaderState::WalkFaces(skp::SketchUpEntities* entities,
                                           CQuorinSceneNode* parent,
                                           skp::SketchUpMaterial* inherited, int inheritedHandle)
{
    // One object for each material on this level: faces that share a material go into the same
    // geometry, and those without any share the entry of the null material. The map is local, so
    // the faces inside a group or instance get objects of their own under its node.
    std::map<CQuorinMaterial*, CQuorin3DObject*> faceGroups;
    CQuorinSkpRef<skp::SketchUpEntityList> faces;
    Call(entities, &skp::SketchUpEntities::GetFaces, faces.Out());
    ForEachVisible(faces.Get(),
                   [&](skp::SketchUpUnknown* item, skp::SketchUpDrawingElement*)
                   {
                       CQuorinSkpRef<skp::SketchUpFace> face = Query<skp::SketchUpFace>(item);

                       // The textured side wins; a face without materials takes what its group
                       // gives.
                       CQuorinSkpRef<skp::SketchUpMaterial> front;
                       CQuorinSkpRef<skp::SketchUpMaterial> back;
                       Call(face.Get(), &skp::SketchUpFace::GetFrontMaterial, front.Out());
                       CQuorinSkpRef<skp::SketchUpMaterial> chosen;
                       int handle = -1;
                       int side = -1;
                       if (front)
                       {
                           chosen = front;
                           if (Flag(front.Get(), &skp::SketchUpMaterial::HasTexture))
                               side = kFrontSide;
                           else
                           {
                               // The back is asked about only when the front has no texture. A
                               // plain front gives way to a textured back but stays chosen over a
                               // plain one; in that case side remains -1 and no texture is loaded.
                               Call(face.Get(), &skp::SketchUpFace::GetBackMaterial, back.Out());
                               if (back && Flag(back.Get(), &skp::SketchUpMaterial::HasTexture))
                               {
                                   chosen = back;
                                   side = kBackSide;
                               }
                           }
                       }
                       else
                       {
                           Call(face.Get(), &skp::SketchUpFace::GetBackMaterial, back.Out());
                           if (back)
                           {
                               chosen = back;
                               if (Flag(back.Get(), &skp::SketchUpMaterial::HasTexture))
                                   side = kBackSide;
                           }
                           else if (inherited)
                           {
                               chosen = CQuorinSkpRef<skp::SketchUpMaterial>();
                               // Out gives the bare slot and adds no reference, so one is added by
                               // hand. Without it, chosen would release the reference that the
                               // enclosing element still relies on.
                               inherited->AddRef();
                               *chosen.Out() = inherited;
                               // The enclosing element has already loaded its texture, so its
                               // handle is taken over and side stays -1: there is nothing to load
                               // for the face itself.
                               handle = inheritedHandle;
                           }
                       }
                       if (side >= 0)
                       {
                           Call(m_textureWriter.Get(), &skp::SketchUpTextureWriter::LoadFaceTexture,
                                face.Get(), side);
                           Call(m_textureWriter.Get(),
                                &skp::SketchUpTextureWriter::GetFaceTextureHandle, face.Get(), side,
                                &handle);
                           // The first face to bring a handle is remembered, with its side, as the
                           // place the texture can be loaded from again: WriteTextureCopies needs
                           // that when two textures share a file name. In the second walk the
                           // handle is known already and nothing changes.
                           if (m_loadedTextures.insert(handle).second)
                               m_textureSources[handle] = {face, side, {}, {}};
                       }
                       if (m_firstPass)
                           return;

                       CQuorinMaterial* material = ConvertMaterial(chosen.Get(), handle);
                       // A reference to the map's own entry: a material met for the first time has
                       // a null one, and the object made for it is stored in place for the faces
                       // that follow.
                       CQuorin3DObject*& object = faceGroups[material];
                       if (!object)
                           object = CreateFaceGroupObject(material, parent);
                       // Two missing pointers count as the same object, so a face without any
                       // material reads its front coordinates. A chosen back material differs from
                       // the front one and is passed on, which makes ConvertFace read the back
                       // ones.
                       const bool frontSide = SameObject(chosen.Get(), front.Get());
                       ConvertFace(face.Get(), frontSide ? nullptr : chosen.Get(), handle, object);
                   });
}

// The tables are made empty and attached at once, because ConvertFace fetches them from the object
// and appends without testing for null. parent is null on the top level.
CQuorin3DObject* CQuorinSketchUpReaderState::CreateFaceGroupObject(CQuorinMaterial* material,
                                                                   CQuorinSceneNode* parent)
{
    CQuorin3DObject* object = CQuorin3DObject::Create(m_document);
    CQuorinGeometry* geometry = CQuorinGeometry::Create(m_document);
    geometry->SetVerticiesTable(CQuorinVerticiesTable::Create(m_document));
    geometry->SetVerticiesNormalsTable(CQuorinVerticiesNormalsTable::Create(m_document));
    geometry->SetPolygonsTable(CQuorinPolygonsTable::Create(m_document));
    object->SetGeometry(geometry);
    object->SetTextureCoordinatesTable(CQuorinTextureCoordinatesTable::Create(m_document));
    object->SetMaterial(material);
    CQuorinSceneNode::SetParent(object, parent);
    return object;
}

// backSide is the material when the face's coordinates come from its back, else null.
void CQuorinSketchUpReaderState::ConvertFace(skp::SketchUpFace* face,
                                             skp::SketchUpMaterial* backSide, int handle,
                                             CQuorin3DObject* object)
{
    CQuorinSkpRef<skp::SketchUpPolygonMesh> mesh;
    // Handles below 1 mean that there is no texture to map, so the mesh is made without a UV
    // mapper. The mapper needs a handle that the writer has given.
    if (handle < 1)
        Call(face, &skp::SketchUpFace::CreateMesh, kMeshFlags, m_textureWriterAux.Get(),
             mesh.Out());
    else
    {
        CQuorinSkpRef<skp::SketchUpUVMapper> mapper;
        Call(face, &skp::SketchUpFace::CreateUVMapper, 1, 1, m_textureWriterAux.Get(), handle,
             mapper.Out());
        Call(face, &skp::SketchUpFace::CreateMeshWithUVMapper, kMeshFlags, mapper.Get(),
             mesh.Out());
    }

    CQuorinGeometry* geometry = object->GetGeometry();
    CQuorinVerticiesTable* vertices = geometry->GetVerticiesTable();
    CQuorinVerticiesNormalsTable* normals = geometry->GetVerticiesNormalsTable();
    CQuorinPolygonsTable* polygons = geometry->GetPolygonsTable();
    CQuorinTextureCoordinatesTable* coordinates = object->GetTextureCoordinatesTable();

    int pointCount = 0;
    int polygonCount = 0;
    Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetPointCount, &pointCount);
    Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetPolygonCount, &polygonCount);
    // The faces of one material share these tables, so the points of this mesh start behind those
    // already there. Every corner index below is shifted by this count.
    const int base = vertices->GetVectorsCount();
    // Each round adds one vertex and one normal, which keeps the two tables in step: an index into
    // one fits the other as well.
    for (int i = 1; i <= pointCount; ++i)
    {
        CQuorinSkpRef<skp::SketchUpPoint3d> point;
        Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetPoint, i, point.Out());
        vertices->AddVector(ReadXyz(point.Get()));
        CQuorinSkpRef<skp::SketchUpVector3d> normal;
        Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetNormal, i, normal.Out());
        normals->AddVector(ReadXyz(normal.Get()));
    }
    std::vector<int> corners;
    for (int p = 1; p <= polygonCount; ++p)
    {
        int cornerCount = 0;
        Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetPolygonVertexCount, p, &cornerCount);
        corners.clear();
        // One or two corners make no face; an OBJ face line of them would be a point or a line.
        if (cornerCount < 3)
        {
            ++m_shortPolygons;
            continue;
        }
        bool valid = true;
        // Ends at the first corner out of range, and the polygon is then left out whole. Its
        // points stay in the vertex table, since taking them out would shift the indexes of
        // polygons already added.
        for (int c = 1; valid && c <= cornerCount; ++c)
        {
            int index = 0;
            Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetPolygonVertexIndex, p, c, &index);
            const int point = std::abs(index);
            // A corner outside this mesh would name the vertices of another face.
            valid = point >= 1 && point <= pointCount;
            // The mesh counts its points from 1, the table from 0, and the sign of an index plays
            // no part in the position: with a base of 8, both 3 and -3 name entry 10.
            corners.push_back(base + point - 1);
        }
        if (valid)
            polygons->AddPolygon(corners.data(), static_cast<int>(corners.size()), 0, 0, 0);
        else
            ++m_strayPolygons;
    }
    // Goes over the points in the same order as the first loop, so the coordinate of a point ends
    // up at the same index as its vertex.
    for (int i = 1; i <= pointCount; ++i)
    {
        CQuorinSkpRef<skp::SketchUpPoint3d> uvq;
        if (backSide)
            Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetBackUVQ, i, uvq.Out());
        else
            Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetFrontUVQ, i, uvq.Out());
        const CQuorin3DVertex value = ReadXyz(uvq.Get());
        coordinates->AddCoordinate(value.GetX(), value.GetY());
    }
    // Coordinates are matched to vertices by position. Filling a shorter table with zeros makes
    // the next face's coordinates start at that face's base instead of sliding onto earlier
    // vertices.
    while (coordinates->GetCoordinatesCount() < vertices->GetVectorsCount())
        coordinates->AddCoordinate(0.0, 0.0);
}

// Handles groups and component instances by the same steps; instances picks the calls where the
// two interfaces differ. A visible element becomes a transform node under parent, and its contents
// are walked with that node as their parent, so nested transforms follow the nesting of the model.
void CQuorinSketchUpReaderState::WalkElements(skp::SketchUpEntities* entities,
                                              CQuorinSceneNode* parent,
                                              skp::SketchUpMaterial* inherited, int inheritedHandle,
                                              bool instances)
{
    CQuorinSkpRef<skp::SketchUpEntityList> list;
    Call(entities,
         instances ? &skp::SketchUpEntities::GetComponentInstances
                   : &skp::SketchUpEntities::GetGroups,
         list.Out());
    ForEachVisible(list.Get(),
                   [&](skp::SketchUpUnknown* item, skp::SketchUpDrawingElement* element)
                   {
                       CQuorinSkpRef<skp::SketchUpGroup> group;
                       CQuorinSkpRef<skp::SketchUpComponentInstance> instance;
                       CQuorinSkpRef<skp::SketchUpTransform> transform;
                       if (instances)
                       {
                           instance = Query<skp::SketchUpComponentInstance>(item);
                           Call(instance.Get(), &skp::SketchUpComponentInstance::GetTransform,
                                transform.Out());
                       }
                       else
                       {
                           group = Query<skp::SketchUpGroup>(item);
                           Call(group.Get(), &skp::SketchUpGroup::GetTransform, transform.Out());
                       }
                       double values[16] = {};
                       Call(transform.Get(), &skp::SketchUpTransform::GetData, values);
                       // The library gives the matrix column by column.
                       CQuorinMatrix matrix;
                       // k % 4 is the row and k / 4 the column: values[13] goes to row 1, column
                       // 3.
                       for (int k = 0; k < 16; ++k)
                           matrix(k % 4, k / 4) = values[k];
                       CQuorinTransform* sceneTransform = CQuorinTransform::Create(m_document);
                       sceneTransform->SetMatrix(matrix);
                       CQuorinTransformNode* node = CQuorinTransformNode::Create(m_document);
                       CQuorinSceneNode::SetTransform(sceneTransform, node);
                       CQuorinSceneNode::SetParent(node, parent);

                       CQuorinSkpRef<skp::SketchUpMaterial> material;
                       int handle = inheritedHandle;
                       bool hasMaterial = false;
                       Call(element, &skp::SketchUpDrawingElement::HasMaterial, &hasMaterial);
                       if (hasMaterial)
                           Call(element, &skp::SketchUpDrawingElement::GetMaterial, material.Out());
                       // Tests the reference, not hasMaterial: an element that claims a material
                       // but hands out none inherits like one without.
                       if (material)
                       {
                           if (Flag(material.Get(), &skp::SketchUpMaterial::HasTexture))
                           {
                               if (instances)
                               {
                                   Call(m_textureWriter.Get(),
                                        &skp::SketchUpTextureWriterEx::LoadInstanceTexture,
                                        instance.Get());
                                   Call(m_textureWriter.Get(),
                                        &skp::SketchUpTextureWriterEx::GetInstanceTextureHandle,
                                        instance.Get(), &handle);
                                   // As with faces, the first to bring a handle stays its source;
                                   // an entry made by a face or another element is not replaced.
                                   // The reference stored here keeps the instance at hand until
                                   // Clear.
                                   if (!m_textureSources.count(handle))
                                       m_textureSources[handle] = {{}, 0, {}, instance};
                               }
                               else
                               {
                                   Call(m_textureWriter.Get(),
                                        &skp::SketchUpTextureWriter::LoadGroupTexture, group.Get());
                                   Call(m_textureWriter.Get(),
                                        &skp::SketchUpTextureWriter::GetGroupTextureHandle,
                                        group.Get(), &handle);
                                   if (!m_textureSources.count(handle))
                                       m_textureSources[handle] = {{}, 0, group, {}};
                               }
                               m_loadedTextures.insert(handle);
                           }
                       }
                       else if (inherited)
                       {
                           // The added reference belongs to material, which releases it when this
                           // element is done; the caller's own stays untouched.
                           inherited->AddRef();
                           *material.Out() = inherited;
                       }

                       CQuorinSkpRef<skp::SketchUpEntities> children;
                       // An instance is asked for the entities interface itself, while a group
                       // hands out a separate object that has it.
                       if (instances)
                           children = Query<skp::SketchUpEntities>(item);
                       else
                       {
                           CQuorinSkpRef<skp::SketchUpUnknown> object;
                           Call(group.Get(), &skp::SketchUpGroup::GetEntities, object.Out());
                           children = Query<skp::SketchUpEntities>(object.Get());
                       }
                       // The element's material, its own or the inherited one, becomes the
                       // fallback for the faces inside that have none. Elements without visible
                       // children end the recursion.
                       Walk(children.Get(), node, material.Get(), handle);
                   });
}

CQuorinMaterial* CQuorinSketchUpReaderState::ConvertMaterial(skp::SketchUpMaterial* source,
                                                             int handle)
{
    // A face without a material is nothing unusual: WalkFaces takes the null as the key of the
    // object that collects such faces.
    if (!source)
        return nullptr;
    skp::SystemText text = nullptr;
    Call(source, &skp::SketchUpMaterial::GetName, &text);
    const CQuorinString name = TakeSystemText(text);
    // The key is the name together with the texture handle. One name met with handles 3 and 5
    // gives two materials, because NameTextures gives each material a single texture file. The
    // reference lets the new material be stored straight into its entry.
    CQuorinMaterial*& material = m_materialCache[name.GetStdWString()][handle];
    if (material)
        return material;
    material = CQuorinMaterial::Create(m_document);
    material->SetName(name);

    const bool hasColor = Flag(source, &skp::SketchUpMaterial::HasColor);
    const bool hasTexture = Flag(source, &skp::SketchUpMaterial::HasTexture);
    // The material is in the cache by now, so later faces with the same name and handle get it as
    // well, with the colours it was created with.
    if (!hasColor && !hasTexture)
        return material;
    std::uint32_t color = 0;
    Call(source, &skp::SketchUpMaterial::GetColor, &color);
    // Red is in the lowest byte: 0x336699 gives red 0x99, or 0.6, green 0x66, or 0.4, and blue
    // 0x33, or 0.2.
    const double red = double(color & 0xFF) / 255.0;
    const double green = double((color >> 8) & 0xFF) / 255.0;
    const double blue = double((color >> 16) & 0xFF) / 255.0;
    CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial();
    general->SetAmbientColor(red, green, blue, 1.0);
    general->SetDiffuseColor(red, green, blue, 1.0);
    general->SetSpecularColor(red, green, blue, 1.0);
    if (Flag(source, &skp::SketchUpMaterial::HasOpacity))
    {
        double opacity = 1.0;
        Call(source, &skp::SketchUpMaterial::GetOpacity, &opacity);
        // The diffuse colour is set once more with the opacity as its fourth value, and the alpha
        // follows it: 0.5 goes into both. A material without the flag keeps the 1.0 set above.
        general->SetDiffuseColor(red, green, blue, opacity);
        general->SetAlpha(opacity);
    }
    // Only the handle is noted, since the file name is not settled until PlanTextureCopies has
    // seen the names of all textures. NameTextures fills it in at the end.
    if (hasTexture)
        m_materialTextures[material] = handle;
    return material;
}

// The library is asked once for each handle and the cleaned name is kept. The result is a
// reference into m_copyNames, so it must not be used after Clear.
const std::wstring& CQuorinSketchUpReaderState::CopyNameOf(int handle)
{
    const auto known = m_copyNames.find(handle);
    if (known != m_copyNames.end())
        return known->second;
    skp::SystemText text = nullptr;
    Call(m_textureWriter.Get(), &skp::SketchUpTextureWriter::GetTextureFileName, handle, &text);
    return m_copyNames[handle] = TextureCopyName(TakeSystemText(text)).GetStdWString();
}

// Decides which file each texture gets and which writer writes it, then checks the targets against
// the files the import reads. It fills m_targetNames, m_rounds and, where the library names image
// files, m_imagePaths; the methods that make folders and write copies work from these.
void CQuorinSketchUpReaderState::PlanTextureCopies(const CQuorinString& path)
{
    // Handles count in the order the textures were loaded: the first of a name keeps it, the
    // later ones are numbered, so that each texture has a file of its own.
    std::map<std::wstring, std::vector<int>> byName;
    for (const int handle : m_loadedTextures)
        byName[CopyNameOf(handle)].push_back(handle);
    std::set<std::wstring> taken;
    // Every plain name is reserved before the first one is numbered. With two textures called
    // "wood.png" and one called "wood_2.png", the second "wood.png" therefore becomes
    // "wood_3.png".
    for (const auto& [name, handles] : byName)
        taken.insert(name);
    // Round 0 is there even when it stays empty. It takes the names that occur once; shared names
    // start at round 1.
    m_rounds.assign(1, {});
    for (const auto& [name, handles] : byName)
    {
        if (handles.size() == 1)
        {
            m_targetNames[handles.front()] = name;
            m_rounds.front().push_back(handles.front());
            continue;
        }
        // The library writes every texture of a writer under its name: those that share one
        // are written by writers of their own.
        for (std::size_t k = 0; k < handles.size(); ++k)
        {
            m_targetNames[handles[k]] = k == 0 ? name : SuffixedName(name, taken);
            if (m_rounds.size() < k + 2)
                m_rounds.resize(k + 2);
            // Two textures named "wood.png" go to rounds 1 and 2. Another shared name uses the
            // same rounds again, because within a round no two library names are equal.
            m_rounds[k + 1].push_back(handles[k]);
        }
    }

    // The stand-in library reads each image from a file of its own; the real one has none.
    std::vector<std::string> images;
    // Asked directly and not through Query, because a writer without this interface is no failure.
    // The list of images then stays empty and only the model itself is compared with the targets.
    Ref<skp::SketchUpTextureImage> source;
    if (m_textureWriter &&
        !skp::Failed(m_textureWriter->QueryInterface(skp::SketchUpTextureImage::kId,
                                                     reinterpret_cast<void**>(source.Out()))) &&
        source)
        for (const int handle : m_loadedTextures)
        {
            skp::SystemText text = nullptr;
            // A texture without an image path gets no entry in m_imagePaths; WriteTextureCopies
            // then goes by the access bits of the copy itself.
            if (source->GetTextureImagePath(handle, &text) == skp::kOk)
                images.push_back(m_imagePaths[handle] = Utf8(TakeSystemText(text)));
            else
                skp::FreeSystemText(text);
        }

    const std::string input = Utf8(path);
    for (const auto& [handle, name] : m_targetNames)
    {
        if (name.empty() || name == L"." || name == L"..")
            continue; // the library refuses such a name itself
        const std::string copy = Utf8(m_textureFolder + CQuorinString(name));
        // One mistyped path must not cost the user the model or an image of it: refused like
        // an output that is the input, before any copy is written.
        if (support::names_same_file(copy, input))
        {
            // ImportModel sets this only after the method returns, so a refusal has to set it
            // itself. It makes the failure count as one to convert, and LogFailure words its line
            // accordingly.
            m_failedAfterReading = true;
            throw std::runtime_error("its output " + Quoted(copy) + " is the input file");
        }
        for (const std::string& image : images)
            if (support::names_same_file(copy, image))
            {
                m_failedAfterReading = true;
                throw std::runtime_error("its output " + Quoted(copy) + " is the image " +
                                         Quoted(image) + " that it reads");
            }
        // Asked before the library writes anything, so that one target that cannot be replaced
        // stops the import early. Zero means that nothing stands in the way.
        if (const int problem = support::replacement_problem(copy))
        {
            m_failedAfterReading = true;
            throw std::runtime_error("cannot write " + Quoted(copy) + ": " +
                                     LowerFirst(support::error_text(problem)));
        }
    }
}

// Makes the texture folder with its missing parents, then a private folder for each round that has
// textures. A failure is only noted in problem until the folders made so far are listed, so that
// DiscardTextureCopies can remove them after the exception.
void CQuorinSketchUpReaderState::MakeTextureFolder()
{
    std::string folder = Utf8(m_textureFolder);
    // A slash left at the end would make the probe below visit the same folder twice. A lone "/"
    // is kept, as it is the root.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The folders missing on the way, deepest first.
    std::vector<std::string> missing;
    struct stat info;
    // If neither exists, "out/house_Textures" gives the list "out/house_Textures", "out". lstat
    // looks at a link itself, so a link that leads nowhere counts as present; the stat further
    // down then reports it.
    for (std::string probe = folder; !probe.empty();)
    {
        if (::lstat(probe.c_str(), &info) == 0 || errno != ENOENT)
            break;
        missing.push_back(probe);
        const std::size_t slash = probe.rfind('/');
        probe.resize(slash == std::string::npos ? 0 : slash);
    }

    std::string problem;
    {
        // An interrupting signal waits until every folder made is listed for removal, the
        // private ones first: the handler removes them in that order, and a folder only once
        // it is empty.
        support::InterruptsDeferred deferred;
        std::vector<std::string> made;
        // Goes from the outermost folder inwards, as mkdir needs the parent to exist. Each one is
        // put at the front of made, which leaves that list deepest first, the order in which the
        // folders can be removed again.
        for (auto folderToMake = missing.rbegin(); folderToMake != missing.rend(); ++folderToMake)
        {
            if (::mkdir(folderToMake->c_str(), 0777) != 0)
            {
                // Copied at once, because building the message calls functions that may change
                // errno.
                const int error = errno;
                problem = "cannot make the folder " + Quoted(*folderToMake + "/") + ": " +
                          LowerFirst(std::strerror(error));
                break;
            }
            made.insert(made.begin(), *folderToMake);
        }
        // Unlike lstat, stat follows links, so a link to an existing folder is accepted as the
        // texture folder.
        if (problem.empty() && ::stat(folder.c_str(), &info) != 0)
        {
            const int error = errno;
            problem = "cannot make the folder " + Quoted(folder + "/") + ": " +
                      LowerFirst(std::strerror(error));
        }
        else if (problem.empty() && !S_ISDIR(info.st_mode))
            problem = "cannot make the folder " + Quoted(folder + "/") + ": a file is in its place";
        const bool copies =
            std::any_of(m_rounds.begin(), m_rounds.end(), [](auto& r) { return !r.empty(); });
        // m_stagingFolders runs parallel to m_rounds. A round without textures adds an empty
        // string, so the index still fits in WriteTextureCopies.
        for (std::size_t round = 0; problem.empty() && copies && round < m_rounds.size(); ++round)
        {
            std::string staging;
            if (!m_rounds[round].empty())
            {
                // mkdtemp replaces the six X's in place and makes a folder that only its owner can
                // enter. Because it lies inside the texture folder, the copies are written on the
                // same file system as that folder.
                staging = folder + "/.textures-XXXXXX";
                if (!::mkdtemp(staging.data()))
                {
                    const int error = errno;
                    problem = "cannot write into the folder " + Quoted(folder + "/") + ": " +
                              LowerFirst(std::strerror(error));
                    break;
                }
            }
            m_stagingFolders.push_back(staging);
        }
        for (const std::string& staging : m_stagingFolders)
            if (!staging.empty())
                support::remove_on_interrupt(staging, support::Removal::Folder);
        for (const std::string& folderMade : made)
            support::remove_on_interrupt(folderMade, support::Removal::Folder);
        m_madeFolders = std::move(made);
    }
    // Without copies a folder that cannot be made stops nothing: the output may still be
    // written.
    if (!problem.empty() && !m_loadedTextures.empty())
        throw std::runtime_error(problem);
}

// Goes through the rounds, has the library write each into its private folder and lists the
// results in m_copies with their final targets and access. Nothing gets its final name here.
void CQuorinSketchUpReaderState::WriteTextureCopies()
{
    const std::string folder = Utf8(m_textureFolder);
    for (std::size_t round = 0; round < m_stagingFolders.size(); ++round)
    {
        const std::string& staging = m_stagingFolders[round];
        if (staging.empty())
            continue;
        // Round 0 uses the writer of the two walks, which holds all textures and writes them all.
        // Only those listed in m_rounds[0] are taken from its folder; the others, whose names
        // clash, are removed with the folder.
        Ref<skp::SketchUpTextureWriterEx> writer = m_textureWriter;
        if (round > 0)
        {
            Ref<skp::SketchUpUnknown> created;
            Call(m_application.Get(), &skp::SketchUpApplication::CreateTextureWriter,
                 created.Out());
            writer = Query<skp::SketchUpTextureWriterEx>(created.Get());
            // A fresh writer gets the textures of this round only, so no file overwrites another
            // of the same name. Each is loaded from the face, group or instance recorded for its
            // handle during the walks.
            for (const int handle : m_rounds[round])
            {
                const TextureSource& source = m_textureSources.at(handle);
                if (source.face)
                    Call(writer.Get(), &skp::SketchUpTextureWriter::LoadFaceTexture,
                         source.face.Get(), source.side);
                else if (source.group)
                    Call(writer.Get(), &skp::SketchUpTextureWriter::LoadGroupTexture,
                         source.group.Get());
                else
                    Call(writer.Get(), &skp::SketchUpTextureWriterEx::LoadInstanceTexture,
                         source.instance.Get());
            }
        }
        // Listed before the library writes them, so that an interrupted run takes them along.
        const std::vector<int>& written =
            round == 0 ? std::vector<int>(m_loadedTextures.begin(), m_loadedTextures.end())
                       : m_rounds[round];
        for (const int handle : written)
            support::remove_on_interrupt(staging + "/" + support::wide_to_utf8(CopyNameOf(handle)));
        const CQuorinSystemTextArgument target(CQuorinString(staging.c_str()) +
                                               CQuorinString(L"/"));
        try
        {
            Call(writer.Get(), &skp::SketchUpTextureWriter::WriteAllTextures, target.Get());
        }
        catch (const CQuorinSketchUpLibraryError& error)
        {
            // The private folder is no name the user knows: the texture folder is.
            std::string description = error.GetDescription();
            // The library's message would show the temporary path, such as
            // "out/house_Textures/.textures-" with six odd letters; the user reads
            // "out/house_Textures/" in its place.
            ReplaceAll(description, support::printable_path(staging + "/"),
                       support::printable_path(folder));
            throw CQuorinSketchUpLibraryError(error.GetCode(), error.GetObject(),
                                              error.GetInterfaceId(), description);
        }
        for (const int handle : m_rounds[round])
        {
            // A copy gets what cp would give it there (the image's bits, as the folder's umask
            // or default ACL lets a new file have them), or an older copy's access within the
            // image's bits, but no one reads the image through its copy who could not read the
            // image itself, as the system judges it. Where the library names no image file, the
            // copy as made stands for it.
            const std::string staged = staging + "/" + support::wide_to_utf8(CopyNameOf(handle));
            struct stat made = {};
            // Read before the chmod below, which would hide the mode the library gave the file.
            // Only the nine permission bits count, and 0600 is assumed when the file cannot be
            // examined.
            const unsigned madeBits =
                ::stat(staged.c_str(), &made) == 0 ? made.st_mode & 0777 : 0600;
            struct stat image = {};
            const auto path = m_imagePaths.find(handle);
            const bool imageKnown =
                path != m_imagePaths.end() && ::stat(path->second.c_str(), &image) == 0;
            const struct stat& source = imageKnown ? image : made;
            // A known image decides: if its mode is 0640, then 0640 is handed on, whatever mode
            // the library gave the copy.
            const unsigned bits = imageKnown ? image.st_mode & 0777 : madeBits;
            const support::CopySource readers = {imageKnown ? path->second : std::string(),
                                                 source.st_uid, source.st_gid, bits};
            // Its owner's alone until it is placed, whatever the library made it with: the
            // folder is the run's own, and the final access is given through the file itself.
            ::chmod(staged.c_str(), 0600);
            // The copy has the library's name in the private folder and its planned one as target:
            // "wood.png" of round 2 may be bound for "wood_2.png". Each is listed right away, so a
            // failure in a later round still finds it for removal.
            m_copies.push_back({staged, folder + support::wide_to_utf8(m_targetNames.at(handle)),
                                bits, bits, readers});
        }
    }
}

// Uses the planned targets and not the temporary names, so it can run before the copies are put in
// place, and the document is complete either way.
void CQuorinSketchUpReaderState::NameTextures()
{
    // Each material names its texture's copy as it will be in the folder: the MTL line must
    // name the file on disk.
    for (const auto& [material, handle] : m_materialTextures)
    {
        const auto target = m_targetNames.find(handle);
        // A material whose handle has no planned file is left without a file name.
        if (handle == -1 || target == m_targetNames.end())
            continue;
        std::wstring path = m_textureFolder.GetStdWString() + target->second;
        // The name is stored with backslashes: "out/house_Textures/wood.png" becomes
        // "out\house_Textures\wood.png". Only this text changes; the files are written under the
        // path with slashes.
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        if (CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial())
            general->SetTextureFilename(CQuorinString(path), 0);
    }
}
