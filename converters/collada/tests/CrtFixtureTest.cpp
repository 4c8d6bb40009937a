// Geometries of files written by other programs, checked against assimp's reading of the same
// files (its OBJ export, made by tests/data/make_fixtures.sh).

#include "CrtTestSupport.h"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace
{

using Point = std::array<long, 3>; // positions quantised to 1e-4

Point Quantise(double x, double y, double z)
{
    return {std::lround(x * 1e4), std::lround(y * 1e4), std::lround(z * 1e4)};
}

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
                const auto& p = positions.at(std::stoul(corner.substr(0, corner.find('/'))) - 1);
                const double x = p[0] / meter;
                const double y = (zUp ? -p[2] : p[1]) / meter;
                const double z = (zUp ? p[1] : p[2]) / meter;
                meshes[group].positions.insert(Quantise(x, y, z));
                ++corners;
            }
            if (corners >= 3)
                meshes[group].triangles += corners - 2;
        }
    }
    return meshes;
}

MeshReading OurReading(const CrtGeometry& geometry)
{
    MeshReading reading;
    for (const CrtTriangles* group : CrtGroupsOf<CrtTriangles>(geometry))
    {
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
        ASSERT_EQ(theirs.size(), f.geometries);
        for (const CrtGeometry* geometry : geometries)
        {
            SCOPED_TRACE(geometry->m_id);
            const auto found = theirs.find(geometry->m_id);
            ASSERT_NE(found, theirs.end());
            const MeshReading ours = OurReading(*geometry);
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
