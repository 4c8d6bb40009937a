#include "converters/rhino/QuorinRhinoReader.h"

#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinConverterEntry.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/animation/QuorinBoundingBox.h"
#include "platform/opennurbs/opennurbs.h"
#include "support/ExpansionBudget.h"
#include "support/StoredPath.h"
#include "support/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace
{

constexpr double kPi = 3.141592653589793;

CQuorinMatrix ToMatrix(const ON_Xform& xform)
{
    CQuorinMatrix matrix;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix(row, column) = xform.m_xform[row][column];
    return matrix;
}

bool FaceNamesVertices(const ON_MeshFace& face, int vertexCount)
{
    return std::all_of(std::begin(face.vi), std::end(face.vi),
                       [vertexCount](int index) { return index >= 0 && index < vertexCount; });
}

// What the scene document holds for what the conversion makes, in bytes, as measured on
// this build: a 3D object with its links, a transform, and the geometry with its vertex,
// normal, polygon and texture-coordinate tables that all placements of one mesh share; a
// vertex with its normal and coordinates, and a triangle, with the headroom of tables that
// grow by doubling.
constexpr std::uint64_t kPlacedObjectBytes = 1536;
constexpr std::uint64_t kTransformBytes = 1024;
constexpr std::uint64_t kSharedMeshBytes = 4096;
constexpr std::uint64_t kVertexBytes = 128;
constexpr std::uint64_t kTriangleBytes = 96;

std::uint64_t SharedMeshBytes(std::uint64_t vertices, std::uint64_t triangles)
{
    return kSharedMeshBytes + vertices * kVertexBytes + triangles * kTriangleBytes;
}

std::uint64_t MiB(std::uint64_t bytes)
{
    return (bytes + (1u << 20) - 1) >> 20;
}

} // namespace

CQuorinDocument* CQuorinRhinoReader::Import(CQuorinString path)
{
    ClearFailure();
    m_readDamage.clear();
    ON::Begin();
    ON_TextLog log;
    const char* narrow = path.ToNarrow();
    // Texture names are stored relative to the model's folder; taken absolute, they hold
    // from wherever the output is written.
    m_modelFolder = std::filesystem::path(quorin::AbsolutePath(narrow)).parent_path().string();
    const bool whole = m_model.Read(narrow, &log);
    if (!whole)
    {
        log.Print("Unable to read file %s\n", narrow);
        // A file damaged part way still gives what was read before the damage; one that gave
        // no object at all (missing, empty, foreign, cut before its objects) gives nothing,
        // so that no empty output takes the place of an older one.
        if (m_model.m_object_table.empty())
        {
            m_document = nullptr;
            const std::string& problem = m_model.ReadProblem();
            return Fail(problem.empty() ? "no object could be read" : problem);
        }
    }
    // Past a checksum error or a record it cannot read the read goes on, at a cut it stops:
    // either way the document is not the whole model, and a caller that reads only the
    // failure log must learn that too.
    std::string damage = m_model.ReadProblem();
    if (damage.empty() && !whole)
        damage = "it could not be read in full";
    CQuorinDocument* document = ConvertModel(log);
    if (document)
        m_readDamage = std::move(damage);
    return document;
}

CQuorinDocument* CQuorinRhinoReader::ConvertModel(ON_TextLog& log)
{
    ClearFailure();
    m_document = CQuorinDocument::Create(true);
    m_unmeshedFaces = 0;
    m_extrusions = 0;
    m_oversizedSurfaces = 0;
    m_refusal.clear();
    return Convert(log);
}

CQuorinDocument* CQuorinRhinoReader::Convert(ON_TextLog& log)
{
    if (!m_document)
        return nullptr;
    // A negative audit means a definition places itself or a missing one: the model cannot
    // be drawn as a whole, and the empty document stays behind in the container.
    if (m_model.Audit(false, nullptr, nullptr, nullptr) < 0)
        return Fail("an instance definition places itself or one the model lacks");

    m_definitionMembers.assign(m_model.m_idef_table.size(), {});
    for (std::size_t d = 0; d < m_model.m_idef_table.size(); ++d)
        for (const ON_UUID& member : m_model.m_idef_table[d].m_object_uuid)
            if (const int objectIndex = m_model.ObjectIndex(member); objectIndex >= 0)
                m_definitionMembers[d].push_back(objectIndex);
    m_objectMaterials.assign(m_model.m_object_table.size(), nullptr);

    // Blocks placing blocks multiply what a small file draws: the whole document is counted
    // before anything is made, and one that would not fit is not begun. The empty document
    // stays behind in the container, as after a failed audit.
    if (!Walk(Pass::Plan) || !Walk(Pass::Convert))
        return Fail(m_refusal);

    for (const ON_3dmView& view : m_model.m_settings.m_views)
        MakeCamera(view.m_vp);
    if (!m_model.m_settings.m_views.empty())
        m_document->SetCurrentCamera(m_document->GetCamera(1));

    if (CQuorinCamera* fitted = m_document->GetCamera(0))
        fitted->FitToBoundingBox(&m_document->GetBoundingBox());

    if (m_unmeshedFaces > 0 || m_extrusions > 0 || m_oversizedSurfaces > 0)
        log.Print("Not converted: %d B-rep faces without a mesh, %d extrusion objects, %d "
                  "surfaces too large to mesh\n",
                  m_unmeshedFaces, m_extrusions, m_oversizedSurfaces);
    return m_document;
}

bool CQuorinRhinoReader::Walk(Pass pass)
{
    m_pass = pass;
    m_stopped = false;
    m_visits = 0;
    m_definitionPath.clear();
    m_sharedMeshes.clear();
    if (pass == Pass::Plan)
    {
        m_plannedBytes = 0;
        m_gridVertices = 0;
        m_gridWork = 0;
        m_gridChoices.clear();
    }
    for (std::size_t i = 0; i < m_model.m_object_table.size() && !m_stopped; ++i)
        if (m_model.m_object_table[i].m_attributes.Mode() != ON::idef_object)
            ConvertObject(static_cast<int>(i), nullptr, 0);
    return !m_stopped;
}

bool CQuorinRhinoReader::Visit()
{
    if (m_stopped)
        return false;
    if (++m_visits > kMaxVisitedObjects)
    {
        m_refusal = "its blocks place more than " + std::to_string(kMaxVisitedObjects) + " objects";
        m_stopped = true;
    }
    return !m_stopped;
}

bool CQuorinRhinoReader::Plan(std::uint64_t bytes)
{
    if (m_stopped)
        return false;
    m_plannedBytes = bytes > std::numeric_limits<std::uint64_t>::max() - m_plannedBytes
                         ? std::numeric_limits<std::uint64_t>::max()
                         : m_plannedBytes + bytes;
    if (m_plannedBytes > support::kExpansionBudget)
    {
        m_refusal = "its scene would take more than " + std::to_string(MiB(m_plannedBytes)) +
                    " MiB, beyond the " + std::to_string(MiB(support::kExpansionBudget)) +
                    " MiB a conversion may use";
        m_stopped = true;
    }
    return !m_stopped;
}

void CQuorinRhinoReader::ConvertObject(int objectIndex, CQuorinTransform* parent, int depth)
{
    if (!Visit())
        return;
    const ONX_Model_Object& object = m_model.m_object_table[static_cast<std::size_t>(objectIndex)];
    const int layerIndex = object.m_attributes.m_layer_index;
    if (layerIndex < 0 || layerIndex >= static_cast<int>(m_model.m_layer_table.size()) ||
        !m_model.m_layer_table[layerIndex].IsVisible() || !object.m_object)
        return;

    const ON_Object& geometry = *object.m_object;
    if (m_pass == Pass::Convert)
    {
        if (geometry.ObjectType() == ON::extrusion_object)
            ++m_extrusions;
        MaterialOf(objectIndex);
    }
    ConvertGeometry(objectIndex, geometry, parent, depth);
}

CQuorinMaterial* CQuorinRhinoReader::MaterialOf(int objectIndex)
{
    // An object's material depends on the object alone: it is made at its first placement
    // and every later placement takes it from here.
    CQuorinMaterial*& converted = m_objectMaterials[static_cast<std::size_t>(objectIndex)];
    if (converted)
        return converted;
    const ONX_Model_Object& object = m_model.m_object_table[static_cast<std::size_t>(objectIndex)];
    ON_Material material;
    switch (object.m_object->ObjectType())
    {
    case ON::instance_reference:
    case ON::brep_object:
    case ON::mesh_object:
    case ON::surface_object:
        m_model.GetRenderMaterial(object.m_attributes, material);
        break;
    default:
        // Other geometry draws nothing; the material is still made, as it always was.
        material.m_emission = m_model.WireframeColor(object.m_attributes);
        material.m_ambient = material.m_diffuse = material.m_specular = ON_Color(0, 0, 0);
        material.m_material_id = ON_nil_uuid;
        break;
    }
    converted = ConvertMaterial(material, object.m_attributes.m_layer_index);
    return converted;
}

CQuorinMaterial* CQuorinRhinoReader::ConvertMaterial(const ON_Material& material, int layerIndex)
{
    const bool byLayer = material.m_material_id.IsNil();
    const CQuorinString key = byLayer
                                  ? CQuorinString(std::to_wstring(layerIndex))
                                  : CQuorinString(ON_UuidToString(material.m_material_id).c_str());
    if (auto found = m_materials.find(key); found != m_materials.end())
        return found->second;

    CQuorinMaterial* converted = CQuorinMaterial::Create(m_document);
    CQuorinBasicGeneralMaterial* general = converted ? converted->GetGeneralMaterial() : nullptr;
    if (general && byLayer)
    {
        const ON_Color colour = m_model.m_layer_table[layerIndex].Color();
        general->SetDiffuseColor(colour.FractionRed(), colour.FractionGreen(),
                                 colour.FractionBlue(), colour.FractionAlpha());
    }
    else if (general)
    {
        const auto fractions = [](ON_Color c, auto set)
        { set(c.FractionRed(), c.FractionGreen(), c.FractionBlue(), c.FractionAlpha()); };
        fractions(material.m_ambient, [general](double r, double g, double b, double a)
                  { general->SetAmbientColor(r, g, b, a); });
        fractions(material.m_diffuse, [general](double r, double g, double b, double a)
                  { general->SetDiffuseColor(r, g, b, a); });
        fractions(material.m_specular, [general](double r, double g, double b, double a)
                  { general->SetSpecularColor(r, g, b, a); });
        fractions(material.m_emission, [general](double r, double g, double b, double a)
                  { general->GetEmissionColor().Set(r, g, b, a); });
        general->SetAlpha(1.0 - material.m_transparency);
        if (!material.Name().empty())
            converted->SetName(CQuorinString(material.Name()));
        // The last enabled bitmap wins; bump and transparency maps have no slot here.
        for (const ON_Texture& texture : material.m_textures)
            if (texture.m_bOn && texture.m_type == ON_Texture::bitmap_texture)
                general->SetTextureFilename(
                    CQuorinString(support::utf8_to_wide(support::complete_stored_name(
                        m_modelFolder, support::wide_to_utf8(texture.m_filename)))),
                    0);
    }
    m_materials.emplace(key, converted);
    return converted;
}

void CQuorinRhinoReader::ConvertGeometry(int objectIndex, const ON_Object& geometry,
                                         CQuorinTransform* parent, int depth)
{
    switch (geometry.ObjectType())
    {
    case ON::instance_reference:
        ConvertInstance(static_cast<const ON_InstanceRef&>(geometry), parent, depth);
        break;
    case ON::brep_object:
        for (const ON_BrepFace& face : static_cast<const ON_Brep&>(geometry).m_F)
            if (Visit())
                ConvertFace(objectIndex, face, parent);
        break;
    case ON::mesh_object:
        PlaceMesh(objectIndex, &geometry, static_cast<const ON_Mesh&>(geometry), parent);
        break;
    case ON::surface_object:
        ConvertGrid(objectIndex, &geometry, static_cast<const ON_Surface&>(geometry), parent,
                    false);
        break;
    default:
        break;
    }
}

void CQuorinRhinoReader::ConvertFace(int objectIndex, const ON_BrepFace& face,
                                     CQuorinTransform* parent)
{
    if (const ON_Mesh* mesh = face.Mesh(ON::mesh_type::render_mesh))
        PlaceMesh(objectIndex, mesh, *mesh, parent);
    else if (const ON_Mesh* any = face.Mesh(ON::mesh_type::any_mesh))
        PlaceMesh(objectIndex, any, *any, parent);
    else if (const ON_Surface* surface = face.SurfaceOf(); surface && face.IsUntrimmed())
        ConvertGrid(objectIndex, &face, *surface, parent, true);
    else if (m_pass == Pass::Convert)
        ++m_unmeshedFaces;
}

CQuorinRhinoReader::GridChoice CQuorinRhinoReader::ChooseGrid(const ON_Surface& surface)
{
    const ON_SurfaceGridSize size = ON_MeshSurfaceGridSize(surface);
    if (size.vertices > m_gridLimits.surfaceVertices || size.work > m_gridLimits.surfaceWork ||
        m_gridVertices + size.vertices > m_gridLimits.fileVertices ||
        m_gridWork + size.work > m_gridLimits.fileWork)
        return GridChoice::Oversized;
    m_gridVertices += size.vertices;
    m_gridWork += size.work;
    // A grid of n vertices has fewer than n quads, two triangles each.
    const auto vertices = static_cast<std::uint64_t>(size.vertices);
    Plan(SharedMeshBytes(vertices, 2 * vertices));
    return GridChoice::Meshed;
}

void CQuorinRhinoReader::ConvertGrid(int objectIndex, const void* key, const ON_Surface& surface,
                                     CQuorinTransform* parent, bool face)
{
    // The limits are checked before anything is evaluated, once per surface, in the order the
    // conversion meets them; placements of a surface left out are each counted as not drawn.
    if (m_pass == Pass::Plan)
    {
        auto [choice, first] = m_gridChoices.try_emplace(key, GridChoice::Oversized);
        if (first)
            choice->second = ChooseGrid(surface);
        if (choice->second == GridChoice::Meshed)
            Plan(kPlacedObjectBytes);
        return;
    }
    const auto choice = m_gridChoices.find(key);
    if (choice == m_gridChoices.end() || choice->second == GridChoice::Oversized)
    {
        ++m_oversizedSurfaces;
        return;
    }
    auto shared = m_sharedMeshes.find(key);
    if (shared == m_sharedMeshes.end())
    {
        // The grid is made once and its scene data shared; the mesh itself is not kept.
        SharedMesh made;
        std::unique_ptr<ON_Mesh> mesh =
            face ? static_cast<const ON_BrepFace*>(key)->CreateMesh(ON_MeshParameters())
                 : ON_MeshSurface(surface);
        if (mesh && (!face || mesh->VertexCount() > 0))
        {
            if (!mesh->HasVertexNormals())
                mesh->ComputeVertexNormals();
            made = ConvertMesh(*mesh);
        }
        shared = m_sharedMeshes.emplace(key, made).first;
    }
    if (!shared->second.geometry && face)
        ++m_unmeshedFaces;
    PlaceShared(objectIndex, shared->second, parent);
}

void CQuorinRhinoReader::ConvertInstance(const ON_InstanceRef& reference, CQuorinTransform* parent,
                                         int depth)
{
    const int definitionIndex = m_model.IDefIndex(reference.m_instance_definition_uuid);
    if (definitionIndex < 0)
        return;
    // The audit already refuses self-placing definitions; the walk guards itself anyway, so
    // that no file can drive the recursion past the stack.
    if (depth >= kMaxInstanceDepth || std::find(m_definitionPath.begin(), m_definitionPath.end(),
                                                definitionIndex) != m_definitionPath.end())
        return;

    CQuorinTransform* transform = nullptr;
    if (m_pass == Pass::Plan)
    {
        if (!Plan(kTransformBytes))
            return;
    }
    else
    {
        transform = CQuorinTransform::Create(m_document);
        if (!transform)
            return;
        const CQuorinMatrix placement = ToMatrix(reference.m_xform);
        if (!parent)
            transform->SetMatrix(placement);
        else
        {
            transform->SetName(parent->GetName());
            transform->SetMatrix(reference.m_xform.IsIdentity(CQuorinMatrix::kIdentityTolerance)
                                     ? parent->GetMatrix()
                                     : parent->GetMatrix() * placement);
        }
    }

    m_definitionPath.push_back(definitionIndex);
    for (int member : m_definitionMembers[static_cast<std::size_t>(definitionIndex)])
    {
        if (m_stopped)
            break;
        ConvertObject(member, transform, depth + 1);
    }
    m_definitionPath.pop_back();
}

void CQuorinRhinoReader::PlaceMesh(int objectIndex, const void* key, const ON_Mesh& mesh,
                                   CQuorinTransform* parent)
{
    if (m_pass == Pass::Plan)
    {
        if (m_sharedMeshes.try_emplace(key).second)
        {
            std::uint64_t triangles = 0;
            for (const ON_MeshFace& face : mesh.m_F)
                triangles += face.IsQuad() ? 2 : 1;
            if (!Plan(SharedMeshBytes(mesh.m_V.size(), triangles)))
                return;
        }
        Plan(kPlacedObjectBytes);
        return;
    }
    auto shared = m_sharedMeshes.find(key);
    if (shared == m_sharedMeshes.end())
        shared = m_sharedMeshes.emplace(key, ConvertMesh(mesh)).first;
    PlaceShared(objectIndex, shared->second, parent);
}

void CQuorinRhinoReader::PlaceShared(int objectIndex, const SharedMesh& shared,
                                     CQuorinTransform* parent)
{
    // Every placement is a 3D object of its own, with its own transform and material; the
    // tables it draws are made at the mesh's first placement and shared after.
    if (!shared.geometry)
        return;
    CQuorin3DObject* object = CQuorin3DObject::Create(m_document);
    if (!object)
        return;
    if (parent)
        CQuorinSceneNode::SetTransform(parent, object);
    object->SetGeometry(shared.geometry);
    object->SetMaterial(m_objectMaterials[static_cast<std::size_t>(objectIndex)]);
    if (shared.coordinates)
        object->SetTextureCoordinatesTable(shared.coordinates);
}

CQuorinRhinoReader::SharedMesh CQuorinRhinoReader::ConvertMesh(const ON_Mesh& mesh)
{
    SharedMesh made;
    CQuorinGeometry* geometry = CQuorinGeometry::Create(m_document);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(m_document);
    CQuorinVerticiesNormalsTable* normals = CQuorinVerticiesNormalsTable::Create(m_document);
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(m_document);
    if (!geometry || !vertices || !normals || !polygons)
        return made;

    // A mesh without normals is drawn with normals computed on a copy; the model stays as read.
    ON_Mesh copy;
    const ON_Mesh* source = &mesh;
    if (!mesh.HasVertexNormals())
    {
        copy.m_V = mesh.m_V;
        copy.m_F = mesh.m_F;
        copy.ComputeVertexNormals();
        source = &copy;
    }
    const bool withNormals = source->HasVertexNormals();
    vertices->GetStorage().Reserve(source->VertexCount());
    if (withNormals)
        normals->GetStorage().Reserve(source->VertexCount());
    for (int i = 0; i < source->VertexCount(); ++i)
    {
        const ON_3fPoint& point = source->m_V[i];
        vertices->AddVectorXYZ(point.x, point.y, point.z);
        if (withNormals)
        {
            const ON_3fVector& normal = source->m_N[i];
            normals->AddVectorXYZ(normal.x, normal.y, normal.z);
        }
    }
    geometry->SetVerticiesTable(vertices);
    if (withNormals)
        geometry->SetVerticiesNormalsTable(normals);

    // A face naming a vertex the mesh lacks would name another object's vertices in the OBJ
    // file; it is left out.
    const int vertexCount = mesh.VertexCount();
    for (const ON_MeshFace& face : mesh.m_F)
    {
        if (!FaceNamesVertices(face, vertexCount))
            continue;
        polygons->AddTriangle(face.vi[0], face.vi[1], face.vi[2], 0, 0, 0);
        if (face.IsQuad())
            polygons->AddTriangle(face.vi[0], face.vi[2], face.vi[3], 0, 0, 0);
    }
    geometry->SetPolygonsTable(polygons);
    made.geometry = geometry;

    if (mesh.HasTextureCoordinates())
        if (CQuorinTextureCoordinatesTable* coordinates =
                CQuorinTextureCoordinatesTable::Create(m_document))
        {
            for (const ON_2fPoint& uv : mesh.m_T)
                coordinates->AddCoordinate(uv.x, uv.y);
            made.coordinates = coordinates;
        }
    return made;
}

void CQuorinRhinoReader::MakeCamera(const ON_Viewport& viewport)
{
    CQuorinCamera* camera = CQuorinCamera::Create(m_document);
    if (!camera)
        return;
    camera->ResetView();
    const ON_3dPoint& location = viewport.CameraLocation();
    ON_3dVector up = viewport.CameraUp();
    ON_Unitize(up);
    const ON_3dVector& direction = viewport.CameraDirection();
    camera->SetPosition(location.x, location.y, location.z);
    camera->SetUp(up.x, up.y, up.z);
    camera->SetView(CQuorin3DVertex(direction.x, direction.y, direction.z),
                    CQuorin3DVertex(location.x, location.y, location.z), 1.0);

    CQuorinProjectionMatrix& projection = camera->GetProjection();
    double halfDiagonal = 0.0;
    viewport.GetCameraAngle(&halfDiagonal, nullptr, nullptr);
    projection.m_fieldOfView = 2.0 * halfDiagonal * 180.0 / kPi;
    camera->SetName(CQuorinString(L"Camera") + CQuorinString(camera->GetIndex()));
    if (viewport.Projection() == ON::perspective_view)
    {
        projection.m_kind = CQuorinProjectionMatrix::kPerspective;
        double aspect = 0.0;
        viewport.GetScreenPortAspect(aspect);
        projection.m_aspect = aspect;
    }
    else
    {
        projection.m_kind = CQuorinProjectionMatrix::kParallel;
        double left = 0, right = 0, bottom = 0, top = 0;
        viewport.GetFrustum(&left, &right, &bottom, &top);
        projection.m_left = left;
        projection.m_right = right;
        projection.m_top = top;
        projection.m_bottom = bottom;
    }
}
