// Surfaces and untrimmed B-rep faces meshed as grids: rhino3dm's own evaluation of the fixture
// surfaces, grids worked by hand, and surfaces that must give no mesh.
#include "ArchiveFixtures.h"
#include "ReadExercise.h"
#include "platform/opennurbs/opennurbs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace
{

using nlohmann::json;
using namespace opennurbs_test;

std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// The largest absolute coordinate, but at least 1, so that a tolerance is relative far from the
// origin and absolute near it. For (0, -200, 3) it gives 200, and a relative 1e-9 then allows
// 2e-7.
double Scale(const json& p)
{
    return std::max({1.0, std::fabs(p[0].get<double>()), std::fabs(p[1].get<double>()),
                     std::fabs(p[2].get<double>())});
}

void ExpectNear3(double x, double y, double z, const json& expected, double relative,
                 const std::string& what)
{
    const double tolerance = relative * Scale(expected);
    EXPECT_NEAR(x, expected[0].get<double>(), tolerance) << what;
    EXPECT_NEAR(y, expected[1].get<double>(), tolerance) << what;
    EXPECT_NEAR(z, expected[2].get<double>(), tolerance) << what;
}

// Tells whether a recorded normal can be compared at all; callers skip the comparison where its
// length is not 1 within 1e-6.
bool IsUnit(const json& n)
{
    const double x = n[0], y = n[1], z = n[2];
    return std::fabs(std::sqrt(x * x + y * y + z * z) - 1.0) < 1e-6;
}

// Looks for the exact double, with no tolerance, so mesh parameters must equal the recorded ones.
// A value that is not there gives params.size(), which callers have to test before using the
// index.
std::size_t IndexOf(const json& params, double value)
{
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].get<double>() == value)
            return i;
    return params.size();
}

// Evaluation, flags and the grid mesh of one surface against rhino3dm's view of it.
void ExpectSurfaceAsOracle(const ON_Surface& surface, const json& o, int vertices, int faces,
                           const std::string& what)
{
    // A failed ASSERT_ returns from this function alone, so the calling test goes on with its next
    // object or face.
    for (int dir = 0; dir < 2; ++dir)
    {
        const std::string in = what + " dir " + std::to_string(dir);
        const ON_Interval domain = surface.Domain(dir);
        EXPECT_NEAR(domain.m_t[0], o["domain"][dir][0].get<double>(), 1e-9) << in;
        EXPECT_NEAR(domain.m_t[1], o["domain"][dir][1].get<double>(), 1e-9) << in;
        EXPECT_EQ(surface.Degree(dir), o["degree"][dir].get<int>()) << in;
        const std::vector<double> spans = surface.SpanVector(dir);
        ASSERT_EQ(spans.size(), o["spanVector"][dir].size()) << in;
        for (std::size_t i = 0; i < spans.size(); ++i)
            EXPECT_NEAR(spans[i], o["spanVector"][dir][i].get<double>(),
                        1e-9 * std::max(1.0, std::fabs(spans[i])))
                << in;
        EXPECT_EQ(surface.IsClosed(dir), o["closed"][dir].get<bool>()) << in;
        EXPECT_EQ(surface.IsPeriodic(dir), o["periodic"][dir].get<bool>()) << in;
    }
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(surface.IsSingular(side), o["singular"][side].get<bool>())
            << what << " side " << side;

    const json& us = o["u"];
    const json& vs = o["v"];
    // The recorded points form one flat list with u outer and v inner, so k has to grow by one per
    // pair in this loop order. With 5 v values, u number 2 and v number 3 sit at 2 * 5 + 3 = 13.
    std::size_t k = 0;
    for (const json& u : us)
        for (const json& v : vs)
        {
            const std::string at = what + " at (" + u.dump() + ", " + v.dump() + ")";
            ON_3dPoint p;
            ON_3dVector n;
            ASSERT_TRUE(surface.EvNormal(u.get<double>(), v.get<double>(), p, n)) << at;
            ExpectNear3(p.x, p.y, p.z, o["points"][k], 1e-9, at);
            if (IsUnit(o["normals"][k]))
                ExpectNear3(n.x, n.y, n.z, o["normals"][k], 1e-9, at + " normal");
            ++k;
        }

    const auto mesh = ON_MeshSurface(surface);
    ASSERT_NE(mesh, nullptr) << what;
    EXPECT_EQ(mesh->VertexCount(), vertices) << what;
    EXPECT_EQ(mesh->FaceCount(), faces) << what;
    ASSERT_EQ(mesh->m_S.size(), mesh->m_V.size()) << what;
    ASSERT_EQ(mesh->m_N.size(), mesh->m_V.size()) << what;
    ASSERT_EQ(mesh->m_T.size(), mesh->m_V.size()) << what;
    // Every vertex lies where rhino3dm puts its surface parameter (seam and pinched vertices
    // took the coordinates of points that coincide with it).
    for (int i = 0; i < mesh->VertexCount(); ++i)
    {
        // A vertex is taken back to its place in the recorded grid by its parameters, not by its
        // index, because vertices dropped at singular sides shift the indices.
        const std::size_t iu = IndexOf(us, mesh->m_S[i].x), iv = IndexOf(vs, mesh->m_S[i].y);
        ASSERT_LT(iu, us.size()) << what;
        ASSERT_LT(iv, vs.size()) << what;
        const std::size_t g = iu * vs.size() + iv;
        const std::string at = what + " vertex " + std::to_string(i);
        // The tolerance is 1e-6 where the evaluation had 1e-9, because mesh vertices and normals
        // are floats with about seven digits.
        ExpectNear3(mesh->m_V[i].x, mesh->m_V[i].y, mesh->m_V[i].z, o["points"][g], 1e-6, at);
        if (IsUnit(o["normals"][g]))
            ExpectNear3(mesh->m_N[i].x, mesh->m_N[i].y, mesh->m_N[i].z, o["normals"][g], 1e-6,
                        at + " normal");
        // Texture u is the parameter's fraction of the domain: over [0, 2] a parameter of 0.5
        // gives 0.25.
        const double tu = (mesh->m_S[i].x - us.front().get<double>()) /
                          (us.back().get<double>() - us.front().get<double>());
        EXPECT_FLOAT_EQ(mesh->m_T[i].x, static_cast<float>(tu)) << at;
    }
    for (const ON_MeshFace& face : mesh->m_F)
        EXPECT_TRUE(face.IsValid(mesh->VertexCount())) << what;
}

// Expected mesh size for one fixture object. A grid cell gives one face even where it is pinched
// to a triangle: the sphere's 9 x 5 grid has 8 x 4 = 32 faces although two vertices are dropped,
// the cone's 5 x 2 grid has 4 x 1.
struct Counts
{
    const char* name;
    int vertices;
    int faces;
};

// In the order make_fixtures.js adds them. Singular sides each leave one vertex unused: the
// sphere's two poles (9 x 5 - 2), the cone's tip (5 x 2 - 1), the turned half circle's two
// poles (9 x 3 - 2), and so do the two lines turned from pole to pole (9 x 3 - 2).
const Counts kFixtureCounts[] = {
    {"plane", 4, 1},      {"sphere", 43, 32}, {"cone", 9, 4},     {"half circle", 25, 16},
    {"extrusion", 18, 8}, {"cubic", 70, 54},  {"polyline", 9, 4}, {"polycurve", 25, 16},
};

// The parameter is the archive version; it picks the file pair and the number of surfaces
// expected.
class SurfaceFixture : public testing::TestWithParam<int>
{
};

TEST_P(SurfaceFixture, SurfacesAndFacesMeshWhereRhino3dmEvaluatesThem)
{
    const std::string stem = "surfaces_v" + std::to_string(GetParam());
    ONX_Model model;
    ASSERT_TRUE(model.Read(DataPath(stem + ".3dm").c_str()));
    std::ifstream in(DataPath(stem + ".json"));
    const json oracle = json::parse(in);

    int surfaces = 0, breps = 0;
    for (std::size_t i = 0; i < oracle["objects"].size(); ++i)
    {
        const json& entry = oracle["objects"][i];
        const ON_UUID id = ON_UuidFromString(entry["id"].get<std::string>());
        const auto found =
            std::find_if(model.m_object_table.begin(), model.m_object_table.end(),
                         [&](const ONX_Model_Object& o) { return o.m_attributes.m_uuid == id; });
        if (entry["objectType"].get<unsigned>() == ON::extrusion_object)
        {
            // Later archives keep extrusions in their own class, which is not a surface; only
            // their presence is kept.
            ASSERT_NE(found, model.m_object_table.end());
            EXPECT_EQ(found->m_object->ObjectType(), ON::extrusion_object);
            EXPECT_EQ(dynamic_cast<const ON_Surface*>(found->m_object.get()), nullptr);
            continue;
        }
        ASSERT_NE(found, model.m_object_table.end()) << stem << " object " << i;
        if (entry.contains("surface"))
        {
            // The entry's index also picks its expected counts, so the surfaces have to stand
            // first in the JSON, in the order of kFixtureCounts. A skipped extrusion still takes
            // up its index.
            ASSERT_LT(i, std::size(kFixtureCounts));
            const auto* surface = dynamic_cast<const ON_Surface*>(found->m_object.get());
            ASSERT_NE(surface, nullptr) << kFixtureCounts[i].name;
            ExpectSurfaceAsOracle(*surface, entry["surface"], kFixtureCounts[i].vertices,
                                  kFixtureCounts[i].faces, stem + " " + kFixtureCounts[i].name);
            ++surfaces;
            continue;
        }
        const auto* brep = dynamic_cast<const ON_Brep*>(found->m_object.get());
        ASSERT_NE(brep, nullptr);
        ASSERT_EQ(brep->m_F.size(), entry["faces"].size());
        // Six faces tell the box from the trimmed plane, the other B-rep in the fixture.
        const bool box = brep->m_F.size() == 6;
        for (std::size_t f = 0; f < brep->m_F.size(); ++f)
        {
            const ON_BrepFace& face = brep->m_F[f];
            EXPECT_EQ(face.Mesh(ON::mesh_type::any_mesh), nullptr);
            const ON_Surface* surface = face.SurfaceOf();
            ASSERT_NE(surface, nullptr);
            const auto mesh = face.CreateMesh(ON_MeshParameters());
            const std::string what =
                stem + (box ? " box face " : " trimmed face ") + std::to_string(f);
            if (box)
            {
                // Each box face is its whole surface: one quad.
                ASSERT_NE(mesh, nullptr) << what;
                ExpectSurfaceAsOracle(*surface, entry["faces"][f], 4, 1, what);
            }
            else
            {
                // The trimmed plane's face is not its surface, and trimmed faces are not meshed.
                EXPECT_EQ(mesh, nullptr) << what;
            }
        }
        ++breps;
    }
    // The version 4 file holds the extrusion as a surface and gives 8; in the version 8 file it is
    // an extrusion object, skipped above, which leaves 7.
    EXPECT_EQ(surfaces, GetParam() == 4 ? 8 : 7);
    EXPECT_EQ(breps, 2);
}

INSTANTIATE_TEST_SUITE_P(Rhino3dm, SurfaceFixture, testing::Values(4, 8));

TEST(SurfaceMesh, PlaneSurfaceIsOneQuadWithExactTextureCorners)
{
    ON_PlaneSurface plane;
    plane.m_origin = {0, 0, 5};
    plane.m_xaxis = {1, 0, 0};
    plane.m_yaxis = {0, 1, 0};
    // Domain and extents differ, so a mix-up of the two shows: u in [0, 2] runs over x from -1 to
    // 1 and v in [0, 3] over y from 0 to 6, so v = 3 must land on y = 6 with texture 1.
    plane.m_domain[0] = {{0, 2}};
    plane.m_domain[1] = {{0, 3}};
    plane.m_extents[0] = {{-1, 1}};
    plane.m_extents[1] = {{0, 6}};
    // Sized before evaluating: 2 x 2 vertices, each weighing 2 x 2 corners.
    EXPECT_EQ(ON_MeshSurfaceGridSize(plane).vertices, 4);
    EXPECT_EQ(ON_MeshSurfaceGridSize(plane).work, 16);
    const auto mesh = ON_MeshSurface(plane);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->VertexCount(), 4);
    ASSERT_EQ(mesh->FaceCount(), 1);
    // u outer, v inner; the domain maps onto the extents.
    const float expectedV[4][3] = {{-1, 0, 5}, {-1, 6, 5}, {1, 0, 5}, {1, 6, 5}};
    const float expectedT[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const double expectedS[4][2] = {{0, 0}, {0, 3}, {2, 0}, {2, 3}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mesh->m_V[i].x, expectedV[i][0]);
        EXPECT_EQ(mesh->m_V[i].y, expectedV[i][1]);
        EXPECT_EQ(mesh->m_V[i].z, expectedV[i][2]);
        EXPECT_EQ(mesh->m_T[i].x, expectedT[i][0]);
        EXPECT_EQ(mesh->m_T[i].y, expectedT[i][1]);
        EXPECT_EQ(mesh->m_S[i].x, expectedS[i][0]);
        EXPECT_EQ(mesh->m_S[i].y, expectedS[i][1]);
        EXPECT_EQ(mesh->m_N[i].z, 1.0f);
    }
    // The vertex index is iu * 2 + iv, so 0, 2, 3, 1 walks (u0,v0), (u1,v0), (u1,v1), (u0,v1):
    // counter-clockwise seen from +z, in keeping with the normal.
    const int quad[4] = {0, 2, 3, 1};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mesh->m_F[0].vi[k], quad[k]);
    EXPECT_EQ(mesh->m_srf_domain[1].m_t[1], 3.0);
}

// A bilinear cone: 3 x 2 control points whose first row in v (or column in u when transposed)
// is the tip.
ON_NurbsSurface BilinearCone(bool tipAlongU)
{
    ON_NurbsSurface s;
    s.m_order[0] = s.m_order[1] = 2;
    const ON_3dPoint rim[3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    const ON_3dPoint tip{0, 0, 1};
    s.m_cv_count[0] = tipAlongU ? 3 : 2;
    s.m_cv_count[1] = tipAlongU ? 2 : 3;
    // A direction needs count + order - 2 knots: 3 + 2 - 2 = 3 along the rim, 2 + 2 - 2 = 2 from
    // tip to rim.
    s.m_knot[0] = tipAlongU ? std::vector<double>{0, 1, 2} : std::vector<double>{0, 1};
    s.m_knot[1] = tipAlongU ? std::vector<double>{0, 1} : std::vector<double>{0, 1, 2};
    // Control points are stored with i outer and j inner, three numbers each. The tip is written
    // once per rim point, and these coinciding points are what make that side singular.
    for (int i = 0; i < s.m_cv_count[0]; ++i)
        for (int j = 0; j < s.m_cv_count[1]; ++j)
        {
            const bool atTip = tipAlongU ? j == 0 : i == 0;
            const ON_3dPoint p = atTip ? tip : rim[tipAlongU ? i : j];
            s.m_cv.insert(s.m_cv.end(), {p.x, p.y, p.z});
        }
    return s;
}

TEST(SurfaceMesh, SingularSidesBecomeTrianglesCornerByCorner)
{
    struct Case
    {
        bool tipAlongU;
        int side;
        int faces[2][4];
    };
    // South tip (3 x 2 grid): quads (0,2,3,1) and (2,4,5,3) become (NE, NW, apex): apex 0 for
    // the first half of the side, then the next side vertex (4); vertex 2 drops out and the
    // indices above it move down. West tip (2 x 3 grid): quads (0,3,4,1) and (1,4,5,2) become
    // (SE, NE, apex) with apexes 0 and 2; vertex 1 drops out.
    const Case cases[] = {
        {true, ON_Surface::south, {{2, 1, 0, 0}, {4, 2, 3, 3}}},
        {false, ON_Surface::west, {{2, 3, 0, 0}, {3, 4, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        const ON_NurbsSurface cone = BilinearCone(c.tipAlongU);
        for (int side = 0; side < 4; ++side)
            EXPECT_EQ(cone.IsSingular(side), side == c.side) << side;
        const auto mesh = ON_MeshSurface(cone);
        ASSERT_NE(mesh, nullptr);
        // Six grid vertices less one: two of the three at the tip stay, one as the apex of each
        // triangle.
        ASSERT_EQ(mesh->VertexCount(), 5);
        ASSERT_EQ(mesh->FaceCount(), 2);
        // Worked through for the south tip: the second quad (2,4,5,3) turns into (5,3,4) and, with
        // vertex 2 gone, into (4,2,3); the last corner is repeated to mark a triangle, giving
        // (4,2,3,3).
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(mesh->m_F[f].vi[k], c.faces[f][k]) << c.side << " face " << f;
        // The tip keeps its limit normal: a unit vector, not zero.
        const ON_3fVector& n = mesh->m_N[0];
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0, 1e-6);
        EXPECT_EQ(mesh->m_V[0].z, 1.0f);
    }
}

TEST(SurfaceMesh, PeriodicTestLooksOnlyAtTheFirstRow)
{
    // Quadratic periodic knots in u; the first row of control points wraps, the second not.
    ON_NurbsSurface s;
    s.m_order[0] = 3;
    s.m_order[1] = 2;
    s.m_cv_count[0] = 5;
    s.m_cv_count[1] = 2;
    // Order 3 with 5 control points takes 5 + 3 - 2 = 6 knots. The domain runs from the knot 0 to
    // the knot 3, which leaves three spans of width 1.
    s.m_knot[0] = {-1, 0, 1, 2, 3, 4};
    s.m_knot[1] = {0, 1};
    // With degree 2, a periodic row repeats its first two points as its last two: (1,0) and (0,1)
    // stand at both ends.
    const double ring[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {1, 0}, {0, 1}};
    // The second row is stretched and shifted by i, so its x values run 2, 1, 0, 5, 4 and do not
    // wrap. The u direction must count as periodic and closed all the same.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
            s.m_cv.insert(s.m_cv.end(),
                          {ring[i][0] * (j + 1) + (j == 1 ? i : 0), ring[i][1], double(j)});
    EXPECT_TRUE(s.IsPeriodic(0));
    EXPECT_TRUE(s.IsClosed(0));
    EXPECT_FALSE(s.IsPeriodic(1));
    EXPECT_FALSE(s.IsClosed(1));
    // The seam column takes the last column's coordinates and, being periodic, its normals.
    const auto mesh = ON_MeshSurface(s);
    ASSERT_NE(mesh, nullptr);
    // Three spans at two steps each, as many as the degree, give 7 columns of u.
    const int Nv = 2, Nu = 2 * 3 + 1;
    ASSERT_EQ(mesh->VertexCount(), Nu * Nv);
    for (int iv = 0; iv < Nv; ++iv)
    {
        // Column 0 is compared with column 6. In the second row the surface itself does not close:
        // x is (2 + 1) / 2 = 1.5 at the start and (5 + 4) / 2 = 4.5 at the end, so the equality
        // below needs one column to have been copied over the other.
        const int first = iv, last = (Nu - 1) * Nv + iv;
        EXPECT_EQ(mesh->m_V[first].x, mesh->m_V[last].x);
        EXPECT_EQ(mesh->m_V[first].y, mesh->m_V[last].y);
        EXPECT_EQ(mesh->m_N[first].x, mesh->m_N[last].x);
        EXPECT_EQ(mesh->m_T[first].x, 0.0f);
        EXPECT_EQ(mesh->m_T[last].x, 1.0f);
    }
}

TEST(SurfaceMesh, SurfacesThatCannotBeMeshedGiveNothing)
{
    // Zero weights everywhere: no point can be evaluated.
    ON_NurbsSurface weightless = BilinearCone(true);
    weightless.m_is_rat = true;
    // Emptied first because resize fills just the elements it adds; the old coordinates would stay
    // otherwise. A rational point takes 4 numbers, so 3 x 2 of them take 24.
    weightless.m_cv.clear();
    weightless.m_cv.resize(3 * 2 * 4, 0.0);
    EXPECT_EQ(ON_MeshSurface(weightless), nullptr);

    // Knots that only repeat: no span.
    ON_NurbsSurface noSpan = BilinearCone(true);
    noSpan.m_knot[0] = {1, 1, 1};
    EXPECT_TRUE(noSpan.SpanVector(0).empty());
    EXPECT_EQ(ON_MeshSurfaceGridSize(noSpan).vertices, 0);
    EXPECT_EQ(ON_MeshSurface(noSpan), nullptr);

    // Decreasing knots, and counts that disagree.
    ON_NurbsSurface decreasing = BilinearCone(true);
    decreasing.m_knot[0] = {0, 2, 1};
    EXPECT_EQ(ON_MeshSurface(decreasing), nullptr);
    ON_NurbsSurface shortKnots = BilinearCone(true);
    shortKnots.m_knot[0].pop_back();
    EXPECT_EQ(ON_MeshSurface(shortKnots), nullptr);

    // A point at infinity.
    ON_NurbsSurface huge = BilinearCone(true);
    // Entries 0 and 3 are the x of the first tip point and of the first rim point. They differ by
    // 2e308, beyond the largest double of about 1.8e308, so their difference becomes infinite.
    huge.m_cv[0] = 1e308;
    huge.m_cv[3] = -1e308;
    huge.m_knot[0] = {0, 1e-300, 2};
    EXPECT_EQ(ON_MeshSurface(huge), nullptr);

    // Two degree-63 curves of 800 spans each ask for over 2^31 vertices.
    ON_SumSurface sum;
    for (auto& curve : sum.m_curve)
    {
        auto nurbs = std::make_unique<ON_NurbsCurve>();
        nurbs->m_order = 64;
        // Knots needed: 863 + 64 - 2 = 925, made up below of 63 at each end and 799 between them.
        nurbs->m_cv_count = 63 + 800;
        for (int i = 0; i < 63; ++i)
            nurbs->m_knot.push_back(0);
        for (int i = 1; i < 800; ++i)
            nurbs->m_knot.push_back(i);
        for (int i = 0; i < 63; ++i)
            nurbs->m_knot.push_back(800);
        nurbs->m_cv.assign(std::size_t(nurbs->m_cv_count) * 3, 0.0);
        ASSERT_EQ(nurbs->SpanCount(), 800);
        curve = std::move(nurbs);
    }
    // (800 x 63 + 1)^2 vertices of 64 x 64 weighings each, counted without overflow.
    EXPECT_EQ(ON_MeshSurfaceGridSize(sum).vertices, 50401LL * 50401LL);
    // 50401 squared is 2540260801, already past the 32-bit int limit of 2147483647, and the work
    // is about 1.04e13, hence the LL factors.
    EXPECT_EQ(ON_MeshSurfaceGridSize(sum).work, 50401LL * 50401LL * 4096LL);
    EXPECT_EQ(ON_MeshSurface(sum), nullptr);
}

TEST(SurfaceMesh, OnlyFacesThatAreTheirWholeSurfaceAreMeshed)
{
    ON_Brep brep;
    auto plane = std::make_unique<ON_PlaneSurface>();
    plane->m_xaxis = {1, 0, 0};
    plane->m_yaxis = {0, 1, 0};
    plane->m_domain[0] = plane->m_domain[1] = plane->m_extents[0] = plane->m_extents[1] = {{0, 1}};
    brep.m_S.push_back(std::move(plane));
    brep.m_S.push_back(nullptr);
    const ON_BrepTrim::ISO sides[4] = {ON_BrepTrim::S_iso, ON_BrepTrim::E_iso, ON_BrepTrim::N_iso,
                                       ON_BrepTrim::W_iso};
    // The order here fixes the trim indices the loops use: 0 south, 1 east, 2 north, 3 west, and 4
    // for the trim added afterwards.
    for (ON_BrepTrim::ISO iso : sides)
    {
        ON_BrepTrim trim;
        trim.m_iso = iso;
        brep.m_T.push_back(trim);
    }
    ON_BrepTrim inside;
    inside.m_iso = ON_BrepTrim::x_iso;
    brep.m_T.push_back(inside);
    // Loop 0 is the whole boundary. Loop 1 swaps north for the inside trim 4, loop 2 names trim 9
    // where there are five, and loop 3 has no trims.
    brep.m_L.push_back(ON_BrepLoop{.m_ti = {0, 1, 2, 3}});
    brep.m_L.push_back(ON_BrepLoop{.m_ti = {0, 1, 4, 3}});
    brep.m_L.push_back(ON_BrepLoop{.m_ti = {0, 1, 2, 9}});
    brep.m_L.push_back(ON_BrepLoop{});

    struct Case
    {
        const char* what;
        std::vector<int> loops;
        int surface;
        bool reversed;
        bool meshed;
    };
    const Case cases[] = {
        {"four side trims", {0}, 0, false, true},
        {"reversed face", {0}, 0, true, true},
        {"a trim inside the domain", {1}, 0, false, false},
        {"a trim index out of range", {2}, 0, false, false},
        {"an empty loop", {3}, 0, false, false},
        {"a hole", {0, 0}, 0, false, false},
        {"no loop", {}, 0, false, false},
        {"an empty surface slot", {0}, 1, false, false},
        {"a surface index out of range", {0}, 7, false, false},
    };
    for (const Case& c : cases)
    {
        // The face stays outside brep.m_F; its back pointer is enough for it to find loops, trims
        // and surfaces by index.
        ON_BrepFace face;
        face.m_brep = &brep;
        face.m_li = c.loops;
        face.m_si = c.surface;
        face.m_bRev = c.reversed;
        const auto mesh = face.CreateMesh(ON_MeshParameters());
        EXPECT_EQ(mesh != nullptr, c.meshed) << c.what;
        if (mesh)
        {
            EXPECT_EQ(mesh->m_N[0].z, 1.0f) << c.what; // the reversed flag is ignored
        }
    }
}

// Hand-built archives: surfaces and curves as files hold them, broken ones included.
constexpr std::uint32_t kLayerTable = 0x10000011u;
constexpr std::uint32_t kObjectTable = 0x10000013u;
const std::string kNurbsSurfaceClass = "4ED7D4DE-E947-11D3-BFE5-0010830122F0";
const std::string kSumSurfaceClass = "C4CD5359-446D-4690-9FF5-29059732472B";
const std::string kLineCurveClass = "4ED7D4DB-E947-11D3-BFE5-0010830122F0";
const std::string kPolyCurveClass = "4ED7D4E0-E947-11D3-BFE5-0010830122F0";

// By default a bilinear patch that reads well. The stored count and the number of points written
// are separate, so a test can change one and leave the other.
struct NurbsSpec
{
    int order[2] = {2, 2};
    int count[2] = {2, 2};
    std::vector<double> knots[2] = {{0, 1}, {0, 1}};
    std::int32_t storedCvCount = 4;
    int writtenCvs = 4;
};

Body NurbsSurfaceBody(const NurbsSpec& s)
{
    Body b;
    b.U8(0x10).I32(3).I32(0);
    b.I32(s.order[0]).I32(s.order[1]).I32(s.count[0]).I32(s.count[1]).I32(0).I32(0).Zeros(48);
    for (const auto& knots : s.knots)
    {
        b.I32(static_cast<std::int32_t>(knots.size()));
        for (double k : knots)
            b.F64(k);
    }
    b.I32(s.storedCvCount);
    // Integer division and remainder give (0,0), (0,1), (1,0), (1,1) for i = 0 to 3: u outer, v
    // inner, on the unit square. The test expects the last one at vertex 3.
    for (int i = 0; i < s.writtenCvs; ++i)
        b.F64(i / 2).F64(i % 2).F64(0);
    return b;
}

Body LineCurveBody(double x0, double x1)
{
    Body b;
    b.U8(0x10).F64(x0).F64(0).F64(0).F64(x1).F64(0).F64(0).F64(0).F64(1).I32(3);
    return b;
}

// A polycurve holding `depth` polycurves inside each other around one line.
ByteVector NestedPolyCurve(const ArchiveBuilder& a, int depth)
{
    if (depth == 0)
        return a.ClassRecord(kLineCurveClass, LineCurveBody(0, 1));
    Body b;
    // One segment, so two segment parameters, 0 and 1, matching the line's own domain.
    b.U8(0x10).I32(1).I32(0).I32(0).Zeros(48).I32(2).F64(0).F64(1);
    b.Nest(NestedPolyCurve(a, depth - 1));
    return a.ClassRecord(kPolyCurveClass, b);
}

ByteVector SumSurfaceRecord(const ArchiveBuilder& a, int depth)
{
    Body b;
    b.U8(0x10).F64(0).F64(0).F64(0).Zeros(48);
    // The first curve spans x from 0 to 1 at whatever depth, the second y from 0 to 2. The far
    // corner of their sum is (1, 0, 0) + (0, 2, 0) = (1, 2, 0), vertex 3 of the mesh.
    b.Nest(NestedPolyCurve(a, depth));
    Body v;
    v.U8(0x10).F64(0).F64(0).F64(0).F64(0).F64(2).F64(0).F64(0).F64(1).I32(3);
    b.Nest(a.ClassRecord(kLineCurveClass, v));
    return a.ClassRecord(kSumSurfaceClass, b);
}

// A revolution of the version-1 layout (its parameters are the angles) about the z axis.
ByteVector RevSurfaceV1Record(const ArchiveBuilder& a, bool transposed)
{
    Body b;
    b.U8(0x10).F64(0).F64(0).F64(0).F64(0).F64(0).F64(1);
    b.F64(0).F64(std::numbers::pi / 2).Zeros(48).I32(transposed ? 1 : 0).U8(1);
    Body line;
    // An upright line at x = 1 from z = 0 to z = 1, so the surface is a quarter of a cylinder of
    // radius 1.
    line.U8(0x10).F64(1).F64(0).F64(0).F64(1).F64(0).F64(1).F64(0).F64(1).I32(3);
    b.Nest(a.ClassRecord(kLineCurveClass, line));
    return a.ClassRecord("A16220D3-163B-11D4-8000-0010830122F0", b);
}

TEST(SurfaceRead, HandBuiltSurfacesReadAndBrokenOnesAreRefused)
{
    ArchiveBuilder a(4);
    NurbsSpec good;
    NurbsSpec knotCount = good;
    // Three knots where 2 + 2 - 2 = 2 belong.
    knotCount.knots[0] = {0, 1, 2};
    NurbsSpec cvCount = good;
    // Five points are both claimed and written, so the one mismatch is that 2 x 2 asks for 4.
    cvCount.storedCvCount = 5;
    cvCount.writtenCvs = 5;
    NurbsSpec badOrder = good;
    badOrder.order[0] = 1;
    // Order 1 with 2 points takes 2 + 1 - 2 = 1 knot. Giving just that leaves the order itself as
    // the reason to refuse.
    badOrder.knots[0] = {0};
    NurbsSpec cut = good;
    // Four points are claimed and three written, so the record ends before the fourth.
    cut.writtenCvs = 3;
    NurbsSpec hugeCount = good;
    hugeCount.count[0] = 0x7FFFFFFF;
    hugeCount.storedCvCount = 0x7FFFFFFF;
    struct Case
    {
        const char* what;
        ByteVector record;
        bool read;
        int vertices = 0;
        // Index of the vertex held against expected. The defaults serve the refused records, which
        // are never meshed.
        int checked = 0;
        float expected[3] = {};
    };
    // Half of the quarter turn is 45 degrees, where sine and cosine are sqrt(0.5). With u as the
    // angle that is vertex 1 * 2 + 0 = 2; transposed, with the angle as v, it is vertex 0 * 3 + 1
    // = 1.
    const double c = std::sqrt(0.5);
    const Case cases[] = {
        {"bilinear patch",
         a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(good)),
         true,
         4,
         3,
         {1, 1, 0}},
        // A quarter turn is one span of degree 2: three angles by the line's two ends.
        {"revolution", RevSurfaceV1Record(a, false), true, 6, 2, {float(c), float(c), 0}},
        {"transposed revolution", RevSurfaceV1Record(a, true), true, 6, 1, {float(c), float(c), 0}},
        {"knot count", a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(knotCount)), false},
        {"control point count", a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(cvCount)),
         false},
        {"order 1", a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(badOrder)), false},
        {"points cut short", a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(cut)), false},
        {"count beyond the bytes", a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(hugeCount)),
         false},
        {"polycurves three deep", SumSurfaceRecord(a, 3), true, 4, 3, {1, 2, 0}},
        {"polycurves past the depth limit", SumSurfaceRecord(a, 20), false},
    };
    for (const Case& k : cases)
    {
        const ByteVector file =
            a.File({a.Table(kLayerTable, {LayerRecord(a, LayerSpec{})}),
                    a.Table(kObjectTable, {ObjectRecord(a, k.record, Attributes1Body({}), 8)})});
        ONX_Model model;
        std::string log;
        ON_TextLog textLog(log);
        // Read's result is not looked at: what counts is whether the object made it into the
        // table. The log goes into the message when that is wrong.
        model.Read(std::span<const std::uint8_t>(file), &textLog);
        ASSERT_EQ(model.m_object_table.size(), k.read ? 1u : 0u) << k.what << "\n" << log;
        if (!k.read)
            continue;
        const auto* surface =
            dynamic_cast<const ON_Surface*>(model.m_object_table[0].m_object.get());
        ASSERT_NE(surface, nullptr) << k.what;
        const auto mesh = ON_MeshSurface(*surface);
        ASSERT_NE(mesh, nullptr) << k.what;
        ASSERT_EQ(mesh->VertexCount(), k.vertices) << k.what;
        EXPECT_NEAR(mesh->m_V[k.checked].x, k.expected[0], 1e-6) << k.what;
        EXPECT_NEAR(mesh->m_V[k.checked].y, k.expected[1], 1e-6) << k.what;
        EXPECT_NEAR(mesh->m_V[k.checked].z, k.expected[2], 1e-6) << k.what;
    }
}

TEST(SurfaceRead, EveryCutAndDamagedByteOfASurfaceArchiveIsSurvived)
{
    ArchiveBuilder a(4);
    AttributesSpec second;
    second.uuid = "BBBBBBBB-0000-0000-0000-000000000002";
    // One surface stands directly in its object and one goes through two levels of polycurves, so
    // cuts and flips also fall into nested records.
    const ByteVector whole = a.File(
        {a.Table(kLayerTable, {LayerRecord(a, LayerSpec{})}),
         a.Table(kObjectTable,
                 {ObjectRecord(a, a.ClassRecord(kNurbsSurfaceClass, NurbsSurfaceBody(NurbsSpec{})),
                               Attributes1Body({}), 8),
                  ObjectRecord(a, SumSurfaceRecord(a, 2), Attributes1Body(second), 8)})});
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        ONX_Model model;
        model.Read(std::span<const std::uint8_t>(whole.data(), length));
        // ExerciseSurface passes over grids above its limits, so a damaged count that asks for a
        // huge one does not hold up these loops.
        ExerciseModel(model);
    }
    for (std::size_t at = 0; at < whole.size(); ++at)
        for (std::uint8_t mask : {std::uint8_t(0xFF), std::uint8_t(0x01), std::uint8_t(0x80)})
        {
            ByteVector damaged = whole;
            damaged[at] ^= mask;
            ONX_Model model;
            model.Read(std::span<const std::uint8_t>(damaged));
            ExerciseModel(model);
        }
}

} // namespace
