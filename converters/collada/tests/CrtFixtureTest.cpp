// Geometries of files written by other programs, checked against assimp's reading of the same
// files (its OBJ export, made by tests/data/make_fixtures.sh).

#include "CrtTestSupport.h"

#include "converters/collada/rt/CrtMatrix.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace
{

using Point = std::array<long, 3>; // positions quantised to 1e-4

// Rounds each coordinate to the nearest 1e-4 step, so 0.12344 becomes 1234 and -0.00001 becomes 0.
// Integer points can be ordered and compared exactly in a set, but two nearly equal inputs on
// either side of a rounding boundary still end up one step apart.
Point Quantise(double x, double y, double z)
{
    return {std::lround(x * 1e4), std::lround(y * 1e4), std::lround(z * 1e4)};
}

// A summary that doesn't depend on vertex order or indexing. Points that quantise alike collapse
// in the set, so the triangle count is kept beside it to notice faces lost or doubled over the
// same positions.
struct MeshReading
{
    std::set<Point> positions; // used by triangles
    std::size_t triangles = 0;
};

// assimp's OBJ: per group ("g" line, named after the geometry), the positions its faces use
// and the triangles of fans around each face's first corner. assimp turns the file's up axis
// to +Y and scales to meters; `zUp` and `meter` undo that.
std::map<std::string, MeshReading> ReadAssimpObj(const std::string& path, bool zUp, double meter)
{
    std::istringstream text(CrtReadFile(path));
    // Kept across "g" lines, because OBJ face indices count vertices through the whole file and
    // not per group.
    std::vector<std::array<double, 3>> positions;
    std::map<std::string, MeshReading> meshes;
    std::string group;
    std::string line;
    while (std::getline(text, line))
    {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "v")
        {
            std::array<double, 3> p{};
            fields >> p[0] >> p[1] >> p[2];
            positions.push_back(p);
        }
        else if (tag == "g")
        {
            fields >> group;
        }
        else if (tag == "f")
        {
            std::string corner;
            std::size_t corners = 0;
            while (fields >> corner)
            {
                // A corner such as "12/5/7" is cut at the first slash to "12" and becomes index
                // 11, since OBJ counts from 1. Without a slash, find returns npos and the whole
                // string is used. An index outside the vertices read so far makes at() throw.
                const auto& p = positions.at(std::stoul(corner.substr(0, corner.find('/'))) - 1);
                const double x = p[0] / meter;
                // With `zUp`, a file point (1, 2, 3) stands in the OBJ as (1, 3, -2): y comes back
                // as -(-2) = 2 and z as 3. The division then returns from meters to the file's
                // unit.
                const double y = (zUp ? -p[2] : p[1]) / meter;
                const double z = (zUp ? p[1] : p[2]) / meter;
                // The map entry appears with a group's first corner, so a group without faces is
                // absent from the result and from its size.
                meshes[group].positions.insert(Quantise(x, y, z));
                ++corners;
            }
            // A fan over n corners has n - 2 triangles, so a quad adds 2. The guard also keeps the
            // unsigned subtraction from wrapping for fewer than two corners.
            if (corners >= 3)
                meshes[group].triangles += corners - 2;
        }
    }
    return meshes;
}

// Walks the indices rather than the vertex array, so that only positions used by triangles count,
// as in the OBJ reading.
MeshReading OurReading(const CrtGeometry& geometry)
{
    MeshReading reading;
    for (const CrtTriangles* group : CrtGroupsOf<CrtTriangles>(geometry))
    {
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(group->m_indices.size(), 3 * group->m_primitiveCount);
        reading.triangles += group->m_primitiveCount;
        for (int index : group->m_indices)
        {
            const float* p = geometry.GetPosition(index);
            reading.positions.insert(Quantise(p[0], p[1], p[2]));
        }
    }
    return reading;
}

struct Fixture
{
    const char* name;
    bool zUp;
    double meter;
    std::size_t geometries;
};

} // namespace

TEST_F(CrtTest, FixtureGeometriesMatchAssimpsReading)
{
    const Fixture fixtures[] = {
        {"blender_ngons", true, 1.0, 2},
        {"assimp_mixed", false, 1.0, 2},
    };
    for (const Fixture& f : fixtures)
    {
        SCOPED_TRACE(f.name);
        const std::string base = std::string(TEST_DATA_DIR) + "/" + f.name;
        CrtScene* scene = CrtDriver::Instance().Load(base + ".dae");
        ASSERT_NE(scene, nullptr);
        const std::vector<CrtGeometry*> geometries = CrtReadAllGeometries(*scene);
        ASSERT_EQ(geometries.size(), f.geometries);
        const auto theirs = ReadAssimpObj(base + ".assimp.obj", f.zUp, f.meter);
        // Equal counts, together with the lookup by id below, also catch a group that only
        // assimp's reading has.
        ASSERT_EQ(theirs.size(), f.geometries);
        for (const CrtGeometry* geometry : geometries)
        {
            SCOPED_TRACE(geometry->m_id);
            const auto found = theirs.find(geometry->m_id);
            ASSERT_NE(found, theirs.end());
            const MeshReading ours = OurReading(*geometry);
            // Two empty readings would compare equal, so an empty geometry has to fail here.
            EXPECT_GT(ours.triangles, 0u);
            EXPECT_EQ(ours.triangles, found->second.triangles);
            EXPECT_EQ(ours.positions, found->second.positions);
            // Every corner has a vertex of its own.
            EXPECT_EQ(geometry->GetVertexCount(), 3 * ours.triangles);
        }
    }
}

TEST_F(CrtTest, BlenderFixtureCarriesNormalsTextureCoordinatesAndMaterials)
{
    CrtScene* scene = CrtDriver::Instance().Load(std::string(TEST_DATA_DIR) + "/blender_ngons.dae");
    ASSERT_NE(scene, nullptr);
    // Gathered over all geometries, so the final comparison fails for a missing symbol as well as
    // for an extra one.
    std::set<std::string> symbols;
    for (CrtGeometry* geometry : CrtReadAllGeometries(*scene))
    {
        for (const CrtTriangles* group : CrtGroupsOf<CrtTriangles>(*geometry))
            symbols.insert(group->m_materialSymbol);
        for (std::size_t i = 0; i < geometry->GetVertexCount(); ++i)
        {
            const float* n = geometry->GetNormal(i);
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4);
            const float* uv = geometry->GetTexCoord(i);
            EXPECT_GE(uv[0], 0.0f);
            EXPECT_LE(uv[0], 1.0f);
        }
    }
    EXPECT_EQ(symbols, (std::set<std::string>{"Blue-material", "Red-material"}));
}

namespace
{

// Malformed text makes parse throw, which ends the calling test as a failure.
nlohmann::json ReadJson(const std::string& path)
{
    return nlohmann::json::parse(CrtReadFile(path));
}

} // namespace

TEST_F(CrtTest, BlenderNodeMatricesAndInstancedGeometry)
{
    const std::string base = std::string(TEST_DATA_DIR) + "/blender_matrix_nodes";
    CrtScene* scene = CrtDriver::Instance().Load(base + ".dae");
    ASSERT_NE(scene, nullptr);
    // Has to come before the world matrices are read below.
    scene->Update();
    const nlohmann::json blender = ReadJson(base + ".json");
    for (const char* name : {"Parent", "Child", "Twin"})
    {
        SCOPED_TRACE(name);
        const CrtNode* node = scene->FindNode(name);
        ASSERT_NE(node, nullptr);
        const auto& rows = blender["matrix_world"][name];
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                const double expected = rows[r][c].get<double>();
                // The JSON holds rows, while m_worldMatrix is stored by columns: row 1, column 3
                // is element 13. The tolerance is absolute up to magnitude 1 and relative above
                // it, so an expected 20 allows 2e-4.
                EXPECT_NEAR(node->m_worldMatrix[4 * c + r], expected,
                            1e-5 * std::max(1.0, std::fabs(expected)))
                    << r << ", " << c;
            }
        }
    }
    // The cube's mesh is placed twice and read once.
    ASSERT_EQ(scene->m_geometryInstances.size(), 3u);
    EXPECT_EQ(scene->m_geometries.size(), 2u);
    // Compares identity, not content: both nodes must refer to the same geometry object.
    EXPECT_EQ(scene->FindNode("Parent")->m_geometryInstances[0]->m_geometry,
              scene->FindNode("Twin")->m_geometryInstances[0]->m_geometry);

    // Node world times mesh positions: where assimp puts the vertices.
    std::set<Point> ours;
    // Goes by instance, so the shared mesh is transformed once for each node that places it and
    // contributes points at both places.
    for (const auto& instance : scene->m_geometryInstances)
    {
        const CrtGeometry& geometry = *instance->m_geometry;
        for (const CrtTriangles* group : CrtGroupsOf<CrtTriangles>(geometry))
        {
            for (int index : group->m_indices)
            {
                float p[3];
                CrtMatrixTransformPoint(instance->m_node->m_worldMatrix,
                                        geometry.GetPosition(index), p);
                ours.insert(Quantise(p[0], p[1], p[2]));
            }
        }
    }
    // Groups are merged because only the final placement is compared, not which node a point came
    // from.
    std::set<Point> theirs;
    for (const auto& [group, reading] : ReadAssimpObj(base + ".assimp.obj", true, 1.0))
        theirs.insert(reading.positions.begin(), reading.positions.end());
    // Rounding may put a coordinate on either side of a step: compare within one step.
    ASSERT_EQ(ours.size(), theirs.size());
    // Both sets are sorted the same way, so points of equal rank are paired. The size check above
    // keeps `a` from running past its end.
    auto a = ours.begin();
    for (auto b = theirs.begin(); b != theirs.end(); ++a, ++b)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::labs((*a)[i] - (*b)[i]), 1);
    }
}

TEST_F(CrtTest, BlenderSkinDeformsToBlendersVertices)
{
    const std::string base = std::string(TEST_DATA_DIR) + "/blender_skin";
    CrtScene* scene = CrtDriver::Instance().Load(base + ".dae");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->m_controllers.size(), 1u);
    // The cast yields null for any other kind of controller.
    auto* skin = dynamic_cast<CrtSkin*>(scene->m_controllers[0].get());
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->m_joints.size(), 2u);
    EXPECT_NE(skin->m_joints[0].m_node, nullptr);
    EXPECT_NE(skin->m_joints[1].m_node, nullptr);
    // Must precede the reads of m_deformedGeometry, whose positions are compared in their updated
    // state.
    scene->Update();
    const nlohmann::json blender = ReadJson(base + ".json");
    const auto& vertices = blender["skinned_world_vertices"];
    const CrtGeometry& deformed = *skin->m_deformedGeometry;
    ASSERT_GT(deformed.GetVertexCount(), 0u);
    for (std::size_t i = 0; i < deformed.GetVertexCount(); ++i)
    {
        // Several deformed vertices can stem from one Blender vertex, so the source index selects
        // the expected position. A negative index turns into a huge unsigned value, and at()
        // throws.
        const auto& expected = vertices.at(static_cast<std::size_t>(deformed.GetSourceIndex(i)));
        // The deformed positions are compared with world positions directly, with no node matrix
        // applied.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(deformed.GetPosition(i)[c], expected[c].get<double>(), 1e-5) << i;
    }
}
