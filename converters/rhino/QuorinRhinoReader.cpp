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
#include "support/StoredPath.h"
#include "support/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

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

} // namespace

CQuorinDocument* CQuorinRhinoReader::Import(CQuorinString path)
{
    ClearFailure();
    ON::Begin();
    ON_TextLog log;
    const char* narrow = path.ToNarrow();
    // Texture names are stored relative to the model's folder; taken absolute, they hold
    // from wherever the output is written.
    m_modelFolder = std::filesystem::path(quorin::AbsolutePath(narrow)).parent_path().string();
    if (!m_model.Read(narrow, &log))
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
    return ConvertModel(log);
}

CQuorinDocument* CQuorinRhinoReader::ConvertModel(ON_TextLog& log)
{
    ClearFailure();
    m_document = CQuorinDocument::Create(true);
    m_unmeshedFaces = 0;
    m_extrusions = 0;
    m_definitionPath.clear();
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

    for (const ONX_Model_Object& object : m_model.m_object_table)
        if (object.m_attributes.Mode() != ON::idef_object)
            ConvertObject(object, nullptr, 0);

    for (const ON_3dmView& view : m_model.m_settings.m_views)
        MakeCamera(view.m_vp);
    if (!m_model.m_settings.m_views.empty())
        m_document->SetCurrentCamera(m_document->GetCamera(1));

    if (CQuorinCamera* fitted = m_document->GetCamera(0))
        fitted->FitToBoundingBox(&m_document->GetBoundingBox());

    if (m_unmeshedFaces > 0 || m_extrusions > 0)
        log.Print("Not converted: %d B-rep faces without a mesh, %d extrusion objects\n",
                  m_unmeshedFaces, m_extrusions);
    return m_document;
}

void CQuorinRhinoReader::ConvertObject(const ONX_Model_Object& object, CQuorinTransform* parent,
                                       int depth)
{
    const int layerIndex = object.m_attributes.m_layer_index;
    if (layerIndex < 0 || layerIndex >= static_cast<int>(m_model.m_layer_table.size()) ||
        !m_model.m_layer_table[layerIndex].IsVisible() || !object.m_object)
        return;

    const ON_Object& geometry = *object.m_object;
    ON_Material material;
    switch (geometry.ObjectType())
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
    if (geometry.ObjectType() == ON::extrusion_object)
        ++m_extrusions;
    CQuorinMaterial* converted = ConvertMaterial(material, layerIndex);
    ConvertGeometry(converted, geometry, parent, depth);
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

void CQuorinRhinoReader::ConvertGeometry(CQuorinMaterial* material, const ON_Object& geometry,
                                         CQuorinTransform* parent, int depth)
{
    switch (geometry.ObjectType())
    {
    case ON::instance_reference:
        ConvertInstance(material, static_cast<const ON_InstanceRef&>(geometry), parent, depth);
        break;
    case ON::brep_object:
        for (const ON_BrepFace& face : static_cast<const ON_Brep&>(geometry).m_F)
        {
            if (const ON_Mesh* mesh = face.Mesh(ON::mesh_type::render_mesh))
                ConvertMesh(*mesh, material, parent);
            else if (const ON_Mesh* any = face.Mesh(ON::mesh_type::any_mesh))
                ConvertMesh(*any, material, parent);
            else
            {
                std::unique_ptr<ON_Mesh> made;
                if (face.SurfaceOf())
                    made = face.CreateMesh(ON_MeshParameters());
                if (made && made->VertexCount() > 0)
                    ConvertMesh(*made, material, parent);
                else
                    ++m_unmeshedFaces;
            }
        }
        break;
    case ON::mesh_object:
        ConvertMesh(static_cast<const ON_Mesh&>(geometry), material, parent);
        break;
    case ON::surface_object:
        if (std::unique_ptr<ON_Mesh> mesh =
                ON_MeshSurface(static_cast<const ON_Surface&>(geometry)))
        {
            if (!mesh->HasVertexNormals())
                mesh->ComputeVertexNormals();
            ConvertMesh(*mesh, material, parent);
        }
        break;
    default:
        break;
    }
}

void CQuorinRhinoReader::ConvertInstance(CQuorinMaterial* /*material*/,
                                         const ON_InstanceRef& reference, CQuorinTransform* parent,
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

    CQuorinTransform* transform = CQuorinTransform::Create(m_document);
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

    m_definitionPath.push_back(definitionIndex);
    // Copied: converting members never changes the tables, but the copy keeps the loop
    // independent of the model's storage.
    const std::vector<ON_UUID> members = m_model.m_idef_table[definitionIndex].m_object_uuid;
    for (const ON_UUID& member : members)
    {
        const int objectIndex = m_model.ObjectIndex(member);
        if (objectIndex >= 0)
            ConvertObject(m_model.m_object_table[objectIndex], transform, depth + 1);
    }
    m_definitionPath.pop_back();
}

void CQuorinRhinoReader::ConvertMesh(const ON_Mesh& mesh, CQuorinMaterial* material,
                                     CQuorinTransform* parent)
{
    CQuorin3DObject* object = CQuorin3DObject::Create(m_document);
    CQuorinGeometry* geometry = CQuorinGeometry::Create(m_document);
    CQuorinVerticiesTable* vertices = CQuorinVerticiesTable::Create(m_document);
    CQuorinVerticiesNormalsTable* normals = CQuorinVerticiesNormalsTable::Create(m_document);
    CQuorinPolygonsTable* polygons = CQuorinPolygonsTable::Create(m_document);
    if (!object || !geometry || !vertices || !normals || !polygons)
        return;
    if (parent)
        CQuorinSceneNode::SetTransform(parent, object);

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
    object->SetGeometry(geometry);
    object->SetMaterial(material);

    if (mesh.HasTextureCoordinates())
        if (CQuorinTextureCoordinatesTable* coordinates =
                CQuorinTextureCoordinatesTable::Create(m_document))
        {
            for (const ON_2fPoint& uv : mesh.m_T)
                coordinates->AddCoordinate(uv.x, uv.y);
            object->SetTextureCoordinatesTable(coordinates);
        }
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
