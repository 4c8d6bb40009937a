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
#include "support/ReplacingFile.h"
#include "support/SameFile.h"
#include "support/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorin::sketchup;

namespace
{

// Flags the library expects for mesh creation and UV mapping.
constexpr int kMeshFlags = 7;
constexpr int kFrontSide = 1;
constexpr int kBackSide = 0;

bool Flag(skp::SketchUpMaterial* material, skp::Result (skp::SketchUpMaterial::*method)(bool*))
{
    bool value = false;
    Call(material, method, &value);
    return value;
}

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
        if (visible)
            visit(item.Get(), element.Get());
    }
}

std::string Utf8(const CQuorinString& text)
{
    return support::wide_to_utf8(text.GetStdWString());
}

} // namespace

CQuorinDocument* CQuorinSketchUpReaderState::Import(const CQuorinString& path)
{
    CQuorinDocument* document = nullptr;
    m_failureReason.clear();
    m_step.clear();
    m_failedAfterReading = false;
    m_newCopies.clear();
    try
    {
        document = ImportModel(path);
    }
    catch (const CQuorinSketchUpLibraryError& error)
    {
        // The library's code says only that a call failed; unless the library says why
        // itself, what the import was doing tells why it matters.
        m_failureReason = error.what();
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
        DiscardTextureCopies();
        if (m_logsFailures)
            LogFailure(path);
    }
    Clear();
    m_model.Reset();
    m_textureWriterAux.Reset();
    m_textureWriter.Reset();
    m_document = nullptr;
    return document;
}

void CQuorinSketchUpReaderState::LogFailure(const CQuorinString& path) const
{
    constexpr const char* kLog = "error_log.txt";
    const std::string input = Utf8(path);
    if (support::names_same_file(kLog, input))
        return;
    const char* what = m_failedAfterReading ? "cannot convert" : "cannot read";
    support::append_to_file(kLog, quorin::FailureLine(what, path, m_failureReason) + "\n");
}

void CQuorinSketchUpReaderState::DiscardTextureCopies()
{
    // unlink removes a file or a link put in its place, never what a link points to.
    for (const std::string& copy : m_newCopies)
        ::unlink(copy.c_str());
    m_newCopies.clear();
}

CQuorinDocument* CQuorinSketchUpReaderState::ImportModel(const CQuorinString& path)
{
    // Looked at without reading it: a pipe is read once, by the library.
    std::string unreadable;
    const support::InputKind kind = support::inspect_input(Utf8(path), unreadable);
    if (kind == support::InputKind::Missing)
        throw std::runtime_error("input File (.skp) couldn't be found");

    m_step = "the reader library cannot be started";
    CQuorinSkpRef<skp::SketchUpApplication> application = GetApplication();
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
            throw;
        }
    }
    m_step = "the library failed while reading the model";
    CQuorinSkpRef<skp::SketchUpEntities> entities = Query<skp::SketchUpEntities>(m_model.Get());
    CQuorinSkpRef<skp::SketchUpUnknown> writer;
    Call(application.Get(), &skp::SketchUpApplication::CreateTextureWriter, writer.Out());
    m_textureWriter = Query<skp::SketchUpTextureWriterEx>(writer.Get());
    m_textureWriterAux = Query<skp::SketchUpTextureWriterAux>(m_textureWriter.Get());

    m_document = CQuorinDocument::Create(true);
    ConvertCamera();
    Clear();

    m_firstPass = true;
    Walk(entities.Get(), nullptr, nullptr, -1);
    m_firstPass = false;
    Walk(entities.Get(), nullptr, nullptr, -1);

    m_step = "the library failed while naming the textures";
    PlanTextureCopies(path);
    // The model is read: what fails from here on is the conversion.
    m_failedAfterReading = true;
    m_step = "the library cannot write the textures into \"" + Utf8(m_textureFolder) + "\"";
    {
        const CQuorinSystemTextArgument folder(m_textureFolder);
        Call(m_textureWriter.Get(), &skp::SketchUpTextureWriter::WriteAllTextures, folder.Get());
    }
    NameTextures();
    Clear();
    return m_document;
}

void CQuorinSketchUpReaderState::Clear()
{
    m_materialTextures.clear();
    m_materialCache.clear();
    m_loadedTextures.clear();
    m_copyNames.clear();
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
    if (!image)
        image = CQuorinImage::Create(m_document);
    camera->GetProjection().m_kind = CQuorinProjectionMatrix::kPerspective;
    camera->GetProjection().m_aspect =
        static_cast<double>(image->GetWidth()) / static_cast<double>(image->GetHeight());
    m_document->SetCurrentCamera(m_document->GetCamera(1));
}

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
                               inherited->AddRef();
                               *chosen.Out() = inherited;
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
                           m_loadedTextures.insert(handle);
                       }
                       if (m_firstPass)
                           return;

                       CQuorinMaterial* material = ConvertMaterial(chosen.Get(), handle);
                       CQuorin3DObject*& object = faceGroups[material];
                       if (!object)
                           object = CreateFaceGroupObject(material, parent);
                       const bool frontSide = SameObject(chosen.Get(), front.Get());
                       ConvertFace(face.Get(), frontSide ? nullptr : chosen.Get(), handle, object);
                   });
}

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
    const int base = vertices->GetVectorsCount();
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
        bool valid = cornerCount > 0;
        for (int c = 1; valid && c <= cornerCount; ++c)
        {
            int index = 0;
            Call(mesh.Get(), &skp::SketchUpPolygonMesh::GetPolygonVertexIndex, p, c, &index);
            const int point = std::abs(index);
            // A corner outside this mesh would name the vertices of another face.
            valid = point >= 1 && point <= pointCount;
            corners.push_back(base + point - 1);
        }
        if (valid)
            polygons->AddPolygon(corners.data(), static_cast<int>(corners.size()), 0, 0, 0);
    }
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
    while (coordinates->GetCoordinatesCount() < vertices->GetVectorsCount())
        coordinates->AddCoordinate(0.0, 0.0);
}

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
                               }
                               else
                               {
                                   Call(m_textureWriter.Get(),
                                        &skp::SketchUpTextureWriter::LoadGroupTexture, group.Get());
                                   Call(m_textureWriter.Get(),
                                        &skp::SketchUpTextureWriter::GetGroupTextureHandle,
                                        group.Get(), &handle);
                               }
                               m_loadedTextures.insert(handle);
                           }
                       }
                       else if (inherited)
                       {
                           inherited->AddRef();
                           *material.Out() = inherited;
                       }

                       CQuorinSkpRef<skp::SketchUpEntities> children;
                       if (instances)
                           children = Query<skp::SketchUpEntities>(item);
                       else
                       {
                           CQuorinSkpRef<skp::SketchUpUnknown> object;
                           Call(group.Get(), &skp::SketchUpGroup::GetEntities, object.Out());
                           children = Query<skp::SketchUpEntities>(object.Get());
                       }
                       Walk(children.Get(), node, material.Get(), handle);
                   });
}

CQuorinMaterial* CQuorinSketchUpReaderState::ConvertMaterial(skp::SketchUpMaterial* source,
                                                             int handle)
{
    if (!source)
        return nullptr;
    skp::SystemText text = nullptr;
    Call(source, &skp::SketchUpMaterial::GetName, &text);
    const CQuorinString name = TakeSystemText(text);
    CQuorinMaterial*& material = m_materialCache[name.GetStdWString()][handle];
    if (material)
        return material;
    material = CQuorinMaterial::Create(m_document);
    material->SetName(name);

    const bool hasColor = Flag(source, &skp::SketchUpMaterial::HasColor);
    const bool hasTexture = Flag(source, &skp::SketchUpMaterial::HasTexture);
    if (!hasColor && !hasTexture)
        return material;
    std::uint32_t color = 0;
    Call(source, &skp::SketchUpMaterial::GetColor, &color);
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
        general->SetDiffuseColor(red, green, blue, opacity);
        general->SetAlpha(opacity);
    }
    if (hasTexture)
        m_materialTextures[material] = handle;
    return material;
}

const std::wstring& CQuorinSketchUpReaderState::CopyNameOf(int handle)
{
    const auto known = m_copyNames.find(handle);
    if (known != m_copyNames.end())
        return known->second;
    skp::SystemText text = nullptr;
    Call(m_textureWriter.Get(), &skp::SketchUpTextureWriter::GetTextureFileName, handle, &text);
    return m_copyNames[handle] = TextureCopyName(TakeSystemText(text)).GetStdWString();
}

void CQuorinSketchUpReaderState::PlanTextureCopies(const CQuorinString& path)
{
    const std::string input = Utf8(path);
    for (const int handle : m_loadedTextures)
    {
        const std::string copy = Utf8(m_textureFolder + CQuorinString(CopyNameOf(handle)));
        // One mistyped path must not cost the user the model: refused like an output that
        // is the input, before any copy is written.
        if (support::names_same_file(copy, input))
        {
            m_failedAfterReading = true;
            throw std::runtime_error("its output \"" + copy + "\" is the input file");
        }
        struct stat info;
        if (::lstat(copy.c_str(), &info) != 0 && errno == ENOENT)
            m_newCopies.insert(copy);
    }
}

void CQuorinSketchUpReaderState::NameTextures()
{
    // Each material names its texture's copy as the library wrote it: the MTL line must name
    // the file on disk.
    for (const auto& [material, handle] : m_materialTextures)
    {
        if (handle == -1)
            continue;
        std::wstring path = m_textureFolder.GetStdWString() + CopyNameOf(handle);
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        if (CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial())
            general->SetTextureFilename(CQuorinString(path), 0);
    }
}
