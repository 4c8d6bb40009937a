// Conversion of 3DM models into scene documents, on models built in memory: materials through
// the cache, mesh faces, normals and texture coordinates, blocks, layers, views and cameras.
#include "converters/rhino/QuorinRhinoReader.h"
#include "core/Quorin3DObject.h"
#include "core/Quorin3DVectorsTable.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygon.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/QuorinTransform.h"
#include "core/tests/support/CoreTest.h"
#include "platform/opennurbs/opennurbs.h"
#include "support/ExpansionBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{

using Triangle = std::array<int, 3>;

class RhinoReaderTest : public quorin::test::CoreTest
{
protected:
    int AddLayer(bool visible, ON_Color colour)
    {
        ON_Layer layer;
        layer.m_bVisible = visible;
        layer.m_color = colour;
        layer.m_layer_index = static_cast<int>(model().m_layer_table.size());
        layer.m_layer_id = ON_CreateUuid();
        model().m_layer_table.push_back(layer);
        return layer.m_layer_index;
    }

    // A unit square as two triangles or one quad, optionally with normals and coordinates.
    static std::unique_ptr<ON_Mesh> Square(bool quad, bool normals, bool coordinates)
    {
        auto mesh = std::make_unique<ON_Mesh>();
        mesh->m_V = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        if (quad)
            mesh->m_F = {{{0, 1, 2, 3}}};
        else
            mesh->m_F = {{{0, 1, 2, 2}}, {{0, 2, 3, 3}}};
        if (normals)
            mesh->m_N.assign(4, {0, 0, 1});
        if (coordinates)
            mesh->m_T = {{0.f, 0.f}, {0.5f, 0.f}, {0.5f, 0.25f}, {0.f, 0.25f}};
        return mesh;
    }

    ON_UUID AddObject(std::unique_ptr<ON_Object> geometry, int layer, int mode = 0,
                      int materialIndex = -1)
    {
        ONX_Model_Object object;
        object.m_object = std::move(geometry);
        object.m_attributes.m_uuid = ON_CreateUuid();
        object.m_attributes.m_layer_index = layer;
        object.m_attributes.m_mode = static_cast<unsigned char>(mode);
        if (materialIndex >= 0)
        {
            object.m_attributes.m_material_index = materialIndex;
            object.m_attributes.m_material_source = ON::material_from_object;
        }
        const ON_UUID id = object.m_attributes.m_uuid;
        model().m_object_table.push_back(std::move(object));
        return id;
    }

    int AddMaterial(const std::wstring& name, ON_Color diffuse)
    {
        ON_Material material;
        material.m_material_id = ON_CreateUuid();
        material.m_material_name = name;
        material.m_diffuse = diffuse;
        material.m_material_index = static_cast<int>(model().m_material_table.size());
        model().m_material_table.push_back(material);
        return material.m_material_index;
    }

    ON_UUID AddDefinition(const std::vector<ON_UUID>& members)
    {
        ON_InstanceDefinition definition;
        definition.m_uuid = ON_CreateUuid();
        definition.m_object_uuid = members;
        model().m_idef_table.push_back(definition);
        return definition.m_uuid;
    }

    static std::unique_ptr<ON_InstanceRef> Reference(ON_UUID definition, double dx, double sx)
    {
        auto reference = std::make_unique<ON_InstanceRef>();
        reference->m_instance_definition_uuid = definition;
        reference->m_xform.m_xform[0][0] = sx;
        reference->m_xform.m_xform[0][3] = dx;
        return reference;
    }

    // Converts the tables as built, cleaned up and indexed as a read leaves them.
    CQuorinDocument* Convert()
    {
        model().Polish();
        std::string text;
        ON_TextLog log(text);
        CQuorinDocument* document = m_reader.ConvertModel(log);
        m_log = text;
        return document;
    }

    ONX_Model& model() { return m_reader.GetModel(); }

    static std::vector<Triangle> Triangles(const CQuorin3DObject* object)
    {
        std::vector<Triangle> out;
        CQuorinPolygonsTable* polygons = object->GetGeometry()->GetPolygonsTable();
        for (int i = 0; i < polygons->GetPolygonsCount(); ++i)
        {
            const CQuorinPolygon* p = polygons->GetPolygon(i);
            out.push_back({p->GetIndex(0), p->GetIndex(1), p->GetIndex(2)});
        }
        return out;
    }

    // Blocks placing blocks: a one-triangle mesh in a definition, then `levels` definitions
    // each placing the one below `fan` times, and one placement of the top definition.
    void AddBlockFan(int layer, int fan, int levels)
    {
        auto triangle = std::make_unique<ON_Mesh>();
        triangle->m_V = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        triangle->m_F = {{{0, 1, 2, 2}}};
        ON_UUID below = AddDefinition({AddObject(std::move(triangle), layer, ON::idef_object)});
        for (int level = 0; level < levels; ++level)
        {
            std::vector<ON_UUID> placements;
            for (int i = 0; i < fan; ++i)
                placements.push_back(AddObject(Reference(below, i, 1), layer, ON::idef_object));
            below = AddDefinition(placements);
        }
        AddObject(Reference(below, 0, 1), layer);
    }

    // A flat NURBS surface of degree order - 1 with `count` control points each way, clamped
    // and uniform: (count - order + 1) spans each way.
    static std::unique_ptr<ON_NurbsSurface> FlatSurface(int order, int count)
    {
        auto surface = std::make_unique<ON_NurbsSurface>();
        for (int dir = 0; dir < 2; ++dir)
        {
            surface->m_order[dir] = order;
            surface->m_cv_count[dir] = count;
            for (int k = 0; k < order + count - 2; ++k)
                surface->m_knot[dir].push_back(std::clamp(k - order + 2, 0, count - order + 1));
        }
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
                surface->m_cv.insert(surface->m_cv.end(), {double(i), double(j), 0.0});
        return surface;
    }

    // Seconds the conversion took.
    double TimedConvert(CQuorinDocument*& document)
    {
        const auto start = std::chrono::steady_clock::now();
        document = Convert();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    CQuorinRhinoReader m_reader;
    std::string m_log;
};

// Layer materials are shared per layer; object materials per UUID; an unnamed material keeps
// its default name; the diffuse colour and texture come from the Rhino material.
TEST_F(RhinoReaderTest, MaterialsAreSharedThroughTheCache)
{
    const int layer = AddLayer(true, ON_Color(10, 20, 30, 0));
    const int red = AddMaterial(L"RedMat", ON_Color(255, 0, 0, 0));
    const int unnamed = AddMaterial(L"", ON_Color(0, 200, 0, 0));
    ON_Texture off;
    off.m_bOn = false;
    off.m_filename = L"off.png";
    ON_Texture bitmap;
    bitmap.m_filename = L"wood.png";
    ON_Texture bump;
    bump.m_type = ON_Texture::bump_texture;
    bump.m_filename = L"bump.png";
    model().m_material_table[red].m_textures = {bitmap, off, bump};
    model().m_material_table[red].m_transparency = 0.25;
    AddObject(Square(false, true, false), layer);
    AddObject(Square(false, true, false), layer);
    AddObject(Square(false, true, false), layer, 0, red);
    AddObject(Square(false, true, false), layer, 0, red);
    AddObject(Square(false, true, false), layer, 0, unnamed);

    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetEntityCount(eQuorinType3DObject), 6); // index 0 is no object
    std::vector<CQuorinMaterial*> used;
    for (int i = 1; i <= 5; ++i)
        used.push_back(document->Get3DObject(i)->GetMaterial());
    EXPECT_EQ(used[0], used[1]);
    EXPECT_EQ(used[2], used[3]);
    EXPECT_NE(used[0], used[2]);
    EXPECT_NE(used[2], used[4]);

    const CQuorinBasicGeneralMaterial* byLayer = used[0]->GetGeneralMaterial();
    EXPECT_NEAR(byLayer->GetDiffuseColor().GetRed(), 10 / 255.0, 1e-12);
    EXPECT_NEAR(byLayer->GetDiffuseColor().GetBlue(), 30 / 255.0, 1e-12);

    const CQuorinBasicGeneralMaterial* redGeneral = used[2]->GetGeneralMaterial();
    EXPECT_EQ(used[2]->GetName(), CQuorinString(L"RedMat"));
    EXPECT_DOUBLE_EQ(redGeneral->GetDiffuseColor().GetRed(), 1.0);
    EXPECT_DOUBLE_EQ(redGeneral->GetAlpha(), 0.75);
    EXPECT_EQ(redGeneral->GetTexture(0).GetFilename(), CQuorinString(L"wood.png"));

    EXPECT_EQ(used[4]->GetName(),
              used[4]->GetTypeName() + CQuorinString(L"::") + CQuorinString(used[4]->GetIndex()));
    EXPECT_NEAR(used[4]->GetGeneralMaterial()->GetDiffuseColor().GetGreen(), 200 / 255.0, 1e-12);
}

// Faces, normals and texture coordinates of one mesh each.
TEST_F(RhinoReaderTest, MeshesBecomeTriangleObjects)
{
    const int layer = AddLayer(true, ON_Color(1, 2, 3, 0));
    AddObject(Square(true, true, true), layer);
    AddObject(Square(false, false, false), layer);
    auto broken = Square(false, true, false);
    broken->m_F.push_back({{0, 2, 9, 9}});  // names a vertex the mesh lacks
    broken->m_F.push_back({{-1, 0, 1, 1}}); // and a negative one
    AddObject(std::move(broken), layer);

    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    const CQuorin3DObject* quad = document->Get3DObject(1);
    EXPECT_EQ(Triangles(quad), (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
    const CQuorinTextureCoordinatesTable* uv = quad->GetTextureCoordinatesTable();
    ASSERT_NE(uv, nullptr);
    ASSERT_EQ(uv->GetCoordinatesCount(), 4);
    EXPECT_DOUBLE_EQ(uv->GetCoordinate(2).u, 0.5);
    EXPECT_DOUBLE_EQ(uv->GetCoordinate(2).v, 0.25);
    EXPECT_EQ(quad->GetGeometry()->GetVerticiesNormalsTable()->GetVectorsCount(), 4);

    // Without stored normals: a computed table, and the model's mesh stays without normals.
    const CQuorin3DObject* plain = document->Get3DObject(2);
    EXPECT_EQ(plain->GetTextureCoordinatesTable(), nullptr);
    const CQuorinVerticiesNormalsTable* normals = plain->GetGeometry()->GetVerticiesNormalsTable();
    ASSERT_NE(normals, nullptr);
    ASSERT_EQ(normals->GetVectorsCount(), 4);
    EXPECT_DOUBLE_EQ(normals->GetVector(0)->GetZ(), 1.0);
    EXPECT_FALSE(
        static_cast<const ON_Mesh&>(*model().m_object_table[1].m_object).HasVertexNormals());

    EXPECT_EQ(Triangles(document->Get3DObject(3)), (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
}

// Hidden objects are drawn, objects on hidden layers and definition members at top level not;
// a block in a block is placed by outer x inner; members the model lacks are skipped.
TEST_F(RhinoReaderTest, LayersModesAndNestedBlocks)
{
    const int visible = AddLayer(true, ON_Color(0, 0, 0, 0));
    const int hidden = AddLayer(false, ON_Color(0, 0, 0, 0));
    AddObject(Square(false, true, false), visible, ON::hidden_object);
    AddObject(Square(false, true, false), hidden);
    const ON_UUID member = AddObject(Square(false, true, false), visible, ON::idef_object);
    const ON_UUID inner = AddDefinition({member, ON_CreateUuid()});
    const ON_UUID nested = AddObject(Reference(inner, 5.0, 2.0), visible, ON::idef_object);
    const ON_UUID outer = AddDefinition({nested});
    AddObject(Reference(outer, 1.0, 3.0), visible);

    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetEntityCount(eQuorinType3DObject), 3);
    EXPECT_EQ(document->Get3DObject(1)->GetTransform(), nullptr);
    const CQuorinTransform* placed = document->Get3DObject(2)->GetTransform();
    ASSERT_NE(placed, nullptr);
    // x -> 3 (2 x + 5) + 1
    EXPECT_DOUBLE_EQ(placed->GetMatrix()(0, 0), 6.0);
    EXPECT_DOUBLE_EQ(placed->GetMatrix()(0, 3), 16.0);
    EXPECT_EQ(m_log, "");
}

// A definition that places itself makes the audit fail: no document, the empty one stays.
TEST_F(RhinoReaderTest, SelfPlacingDefinitionGivesNoDocument)
{
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    ON_InstanceDefinition definition;
    definition.m_uuid = ON_CreateUuid();
    const ON_UUID self = AddObject(Reference(definition.m_uuid, 0, 1), layer, ON::idef_object);
    definition.m_object_uuid = {self};
    model().m_idef_table.push_back(definition);
    AddObject(Reference(definition.m_uuid, 0, 1), layer);
    EXPECT_EQ(Convert(), nullptr);
    ASSERT_NE(m_reader.GetDocument(), nullptr);
    EXPECT_EQ(m_reader.GetDocument()->GetEntityCount(eQuorinType3DObject), 1);
}

// The audit passes a definition that places itself through a member of normal mode, and
// chains of any depth up to its own limit; the walk enters no definition twice on one path
// and stops at its depth limit.
TEST_F(RhinoReaderTest, InstanceWalkEndsOnCyclesAndDeepChains)
{
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    ON_InstanceDefinition cyclic;
    cyclic.m_uuid = ON_CreateUuid();
    const ON_UUID drawn = AddObject(Square(false, true, false), layer, ON::idef_object);
    const ON_UUID back = AddObject(Reference(cyclic.m_uuid, 1, 1), layer);
    cyclic.m_object_uuid = {drawn, back};
    model().m_idef_table.push_back(cyclic);

    // d[0] -> d[1] -> ... -> d[99], each with a mesh of its own.
    constexpr int kChain = 100;
    std::vector<ON_UUID> chain(kChain);
    for (ON_UUID& id : chain)
        id = ON_CreateUuid();
    for (int i = 0; i < kChain; ++i)
    {
        ON_InstanceDefinition definition;
        definition.m_uuid = chain[i];
        definition.m_object_uuid.push_back(
            AddObject(Square(false, true, false), layer, ON::idef_object));
        if (i + 1 < kChain)
            definition.m_object_uuid.push_back(
                AddObject(Reference(chain[i + 1], 0, 1), layer, ON::idef_object));
        model().m_idef_table.push_back(definition);
    }
    AddObject(Reference(chain[0], 0, 1), layer);

    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    // Slot 0, the cyclic definition's mesh once, and one mesh per level of the chain walked.
    EXPECT_EQ(document->GetEntityCount(eQuorinType3DObject),
              2 + CQuorinRhinoReader::kMaxInstanceDepth);
}

// One camera per view, named by its table index, the first current; perspective and
// parallel projections; the default camera framing the scene.
TEST_F(RhinoReaderTest, ViewsBecomeCameras)
{
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    auto mesh = Square(false, true, false);
    for (ON_3fPoint& p : mesh->m_V)
        p.x += 100.0f;
    AddObject(std::move(mesh), layer);
    for (int i = 0; i < 3; ++i)
    {
        ON_3dmView view;
        ON_Viewport& vp = view.m_vp;
        vp.m_projection = i == 0 ? ON::perspective_view : ON::parallel_view;
        vp.m_bValidCamera = vp.m_bValidFrustum = true;
        vp.m_CamLoc = {0, 0, 10.0 + i};
        vp.m_CamDir = {0, 0, -1};
        vp.m_CamUp = {0, 2, 0};
        vp.m_frus_left = -3;
        vp.m_frus_right = 3;
        vp.m_frus_bottom = -4;
        vp.m_frus_top = 4;
        vp.m_frus_near = 5;
        vp.m_frus_far = 100;
        vp.m_bValidPort = i == 0;
        vp.m_port_right = 200;
        vp.m_port_bottom = 100;
        model().m_settings.m_views.push_back(view);
    }
    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetEntityCount(eQuorinTypeCamera), 4);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(document->GetCamera(i)->GetName(), CQuorinString(L"Camera") + CQuorinString(i));
    EXPECT_EQ(document->GetCurrentCameraID(), document->GetCamera(1)->GetID());

    const CQuorinCamera* perspective = document->GetCamera(1);
    EXPECT_EQ(perspective->GetProjection().m_kind, 0);
    EXPECT_DOUBLE_EQ(perspective->GetProjection().m_aspect, 2.0);
    // Half diagonal atan(5 / 5) = 45 degrees.
    EXPECT_NEAR(perspective->GetProjection().m_fieldOfView, 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(perspective->GetPosition().GetZ(), 10.0);
    EXPECT_NEAR(perspective->GetUp().GetY(), 1.0, 1e-12);

    const CQuorinCamera* parallel = document->GetCamera(2);
    EXPECT_EQ(parallel->GetProjection().m_kind, 1);
    EXPECT_DOUBLE_EQ(parallel->GetProjection().m_left, -3.0);
    EXPECT_DOUBLE_EQ(parallel->GetProjection().m_top, 4.0);

    // The default camera looks at the scene far out on x.
    EXPECT_GT(document->GetCamera(0)->GetTarget().GetX(), 50.0);
}

// Faces that cannot be meshed and extrusions are counted on the log.
TEST_F(RhinoReaderTest, DroppedGeometryIsReported)
{
    class Extrusion : public ON_Object
    {
    public:
        ON::object_type ObjectType() const override { return ON::extrusion_object; }
    };
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    auto brep = std::make_unique<ON_Brep>();
    brep->m_F.resize(2);
    for (ON_BrepFace& face : brep->m_F)
        face.m_brep = brep.get();
    brep->m_F[0].m_render_mesh = Square(false, true, false);
    AddObject(std::move(brep), layer);
    AddObject(std::make_unique<Extrusion>(), layer);
    AddObject(std::make_unique<Extrusion>(), layer);

    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetEntityCount(eQuorinType3DObject), 2);
    EXPECT_EQ(m_reader.GetUnmeshedFaceCount(), 1);
    EXPECT_EQ(m_reader.GetExtrusionCount(), 2);
    EXPECT_EQ(m_log, "Not converted: 1 B-rep faces without a mesh, 2 extrusion objects, "
                     "0 surfaces too large to mesh\n");
}

// Blocks placing blocks are counted before anything is made. A thousand placements fit and
// share one mesh's tables; sixteen placements a level over six levels (16.7 million triangles
// from under a hundred objects) are refused at once: no document, nothing made.
TEST_F(RhinoReaderTest, NestedBlocksAreCountedBeforeAnythingIsMade)
{
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    AddBlockFan(layer, 10, 3);
    CQuorinDocument* document = Convert();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetEntityCount(eQuorinType3DObject), 1 + 1000);
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeGeometry), 1 + 1);
    // Each placement hangs under the transform of its own reference.
    std::set<const CQuorinTransform*> placements;
    for (int i = 1; i <= 1000; ++i)
        placements.insert(document->Get3DObject(i)->GetTransform());
    EXPECT_EQ(placements.size(), 1000u);
    const CQuorin3DObject* last = document->Get3DObject(1000);
    EXPECT_EQ(last->GetGeometry(), document->Get3DObject(1)->GetGeometry());
    EXPECT_EQ(Triangles(last), (std::vector<Triangle>{{0, 1, 2}}));
    // Placed 9 + 9 + 9 along x by the last reference at each level.
    EXPECT_DOUBLE_EQ(last->GetTransform()->GetMatrix()(0, 3), 27.0);
    EXPECT_GT(m_reader.GetPlannedBytes(), 1000u * 1024u);
    EXPECT_TRUE(m_reader.GetRefusal().empty());

    m_reader.GetModel().Destroy();
    const int bombLayer = AddLayer(true, ON_Color(0, 0, 0, 0));
    AddBlockFan(bombLayer, 16, 6);
    const double seconds = TimedConvert(document);
    EXPECT_EQ(document, nullptr);
    EXPECT_NE(m_reader.GetRefusal().find("MiB a conversion may use"), std::string::npos);
    EXPECT_GT(m_reader.GetPlannedBytes(), support::kExpansionBudget);
    ASSERT_NE(m_reader.GetDocument(), nullptr);
    EXPECT_EQ(m_reader.GetDocument()->GetEntityCount(eQuorinType3DObject), 1);
    EXPECT_EQ(m_reader.GetDocument()->GetEntityCount(eQuorinTypeTransform),
              CQuorinDocument::Create(true)->GetEntityCount(eQuorinTypeTransform));
    // Converting would take hours; counting stops at the budget.
    EXPECT_LT(seconds, 30.0);
}

// A model whose blocks visit more objects than the walk may is refused, even when none of
// them draws: 4096 placements of 4096 objects on a hidden layer.
TEST_F(RhinoReaderTest, BlocksVisitingTooManyObjectsAreRefused)
{
    const int visible = AddLayer(true, ON_Color(0, 0, 0, 0));
    const int hidden = AddLayer(false, ON_Color(0, 0, 0, 0));
    std::vector<ON_UUID> members;
    for (int i = 0; i < 4096; ++i)
        members.push_back(AddObject(Square(false, true, false), hidden, ON::idef_object));
    const ON_UUID inner = AddDefinition(members);
    std::vector<ON_UUID> placements;
    for (int i = 0; i < 4096; ++i)
        placements.push_back(AddObject(Reference(inner, i, 1), visible, ON::idef_object));
    AddObject(Reference(AddDefinition(placements), 0, 1), visible);
    EXPECT_EQ(Convert(), nullptr);
    EXPECT_NE(m_reader.GetRefusal().find("place more than 16777216 objects"), std::string::npos);
}

// Grids are sized before anything is evaluated. An order-64 surface that would mesh for
// minutes is left out wherever it is placed, and so is an untrimmed face on it; each
// placement is counted on the log. A small surface is still meshed.
TEST_F(RhinoReaderTest, SurfacesPastTheGridLimitsAreLeftOutAndCounted)
{
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    AddObject(FlatSurface(4, 5), layer);
    const ON_UUID heavy = AddObject(FlatSurface(64, 200), layer);
    AddObject(Reference(AddDefinition({heavy}), 0, 1), layer);
    auto brep = std::make_unique<ON_Brep>();
    brep->m_S.push_back(FlatSurface(64, 200));
    for (ON_BrepTrim::ISO iso :
         {ON_BrepTrim::S_iso, ON_BrepTrim::E_iso, ON_BrepTrim::N_iso, ON_BrepTrim::W_iso})
    {
        ON_BrepTrim trim;
        trim.m_iso = iso;
        brep->m_T.push_back(trim);
    }
    brep->m_L.push_back(ON_BrepLoop{0, {0, 1, 2, 3}, 1, 0});
    ON_BrepFace& face = brep->m_F.emplace_back();
    face.m_brep = brep.get();
    face.m_li = {0};
    face.m_si = 0;
    ASSERT_TRUE(face.IsUntrimmed());
    AddObject(std::move(brep), layer);

    CQuorinDocument* document = nullptr;
    const double seconds = TimedConvert(document);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetEntityCount(eQuorinType3DObject), 2);
    // Degree 3, two spans each way: a 7 x 7 grid.
    EXPECT_EQ(document->Get3DObject(1)->GetGeometry()->GetVerticiesTable()->GetVectorsCount(), 49);
    EXPECT_EQ(m_reader.GetOversizedSurfaceCount(), 3);
    EXPECT_EQ(m_log, "Not converted: 0 B-rep faces without a mesh, 0 extrusion objects, "
                     "3 surfaces too large to mesh\n");
    EXPECT_LT(seconds, 30.0);
}

// The file's totals: surfaces are taken in the order the conversion meets them until the
// next would go past the total; placements of a surface taken are all drawn.
TEST_F(RhinoReaderTest, SurfacesPastTheFileTotalAreLeftOut)
{
    const int layer = AddLayer(true, ON_Color(0, 0, 0, 0));
    // 49 vertices and 49 x 16 = 784 control-point weighings each.
    const ON_UUID first = AddObject(FlatSurface(4, 5), layer);
    AddObject(FlatSurface(4, 5), layer);
    AddObject(FlatSurface(4, 5), layer);
    AddObject(Reference(AddDefinition({first}), 5, 1), layer);
    const struct
    {
        CQuorinRhinoReader::GridLimits limits;
        int drawn;
    } cases[] = {
        {{49, 784, 100, 1000000}, 3},  {{49, 784, 1000, 1600}, 3},    {{48, 784, 1000, 1000000}, 0},
        {{49, 783, 1000, 1000000}, 0}, {{49, 784, 1000, 1000000}, 4},
    };
    for (const auto& c : cases)
    {
        m_reader.SetGridLimits(c.limits);
        CQuorinDocument* document = Convert();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetEntityCount(eQuorinType3DObject) - 1, c.drawn);
        EXPECT_EQ(m_reader.GetOversizedSurfaceCount(), 4 - c.drawn);
    }
}

} // namespace
