// Tandrel run as a child process on files written by rhino3dm; tinyobjloader reads the output
// back, and the drawn triangles are compared with rhino3dm's own reading of each file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_obj_loader.h>

#include "support/TempFolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

using nlohmann::json;
using Point = std::array<double, 3>;
using Matrix = std::array<std::array<double, 4>, 4>;

std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Runs Tandrel with its standard output in `outputFile`; the exit status.
int RunTandrel(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    std::vector<char*> argv{const_cast<char*>(QUORIN_TANDREL_PROGRAM)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Matrix Identity()
{
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0;
    return m;
}

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                m[r][c] += a[r][k] * b[k][c];
    return m;
}

struct Drawn
{
    std::vector<std::array<Point, 3>> triangles;
};

// What a conversion must draw, from rhino3dm's reading: meshes of objects on visible layers,
// definition members through their references' placements, in table order.
class Oracle
{
public:
    explicit Oracle(const json& model) : m_model(model)
    {
        for (const json& object : model["objects"])
            m_objects[object["id"].get<std::string>()] = &object;
    }

    std::vector<std::array<Point, 3>> Triangles()
    {
        for (const json& object : m_model["objects"])
            if (object["mode"].get<int>() != 3)
                Draw(object, Identity());
        return m_triangles;
    }

private:
    void Draw(const json& object, const Matrix& placement)
    {
        if (!m_model["layers"][object["layerIndex"].get<int>()]["visible"].get<bool>())
            return;
        if (object.contains("xform"))
        {
            Matrix local{};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    local[r][c] = object["xform"][r][c].get<double>();
            const Matrix combined = Multiply(placement, local);
            for (const json& definition : m_model["instanceDefinitions"])
                if (definition["id"] == object["parentIdefId"])
                    for (const json& member : definition["members"])
                        if (auto found = m_objects.find(member.get<std::string>());
                            found != m_objects.end())
                            Draw(*found->second, combined);
            return;
        }
        if (!object.contains("mesh"))
            return;
        const json& mesh = object["mesh"];
        auto point = [&](int index)
        {
            const json& v = mesh["vertices"][index];
            const double local[4] = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), 1};
            Point p{};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 4; ++k)
                    p[r] += placement[r][k] * local[k];
            return p;
        };
        for (const json& face : mesh["faces"])
        {
            const int a = face[0], b = face[1], c = face[2], d = face[3];
            m_triangles.push_back({point(a), point(b), point(c)});
            if (c != d)
                m_triangles.push_back({point(a), point(c), point(d)});
        }
    }

    const json& m_model;
    std::map<std::string, const json*> m_objects;
    std::vector<std::array<Point, 3>> m_triangles;
};

struct ObjFile
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    bool ok = false;
};

ObjFile LoadObj(const std::string& path, const std::string& folder)
{
    ObjFile file;
    std::string warning, error;
    file.ok = tinyobj::LoadObj(&file.attrib, &file.shapes, &file.materials, &warning, &error,
                               path.c_str(), folder.c_str(), false);
    return file;
}

TEST(RhinoProgramTest, FixturesMatchRhino3dmsReading)
{
    support::TempFolder folder("tandrel-");
    for (const char* stem : {"scene_v4", "scene_v5", "scene_v8", "scene_v2"})
    {
        SCOPED_TRACE(stem);
        const std::string obj = folder.pathOf(std::string(stem) + ".obj");
        ASSERT_EQ(
            RunTandrel({"x", DataPath(std::string(stem) + ".3dm"), obj}, folder.pathOf("log.txt")),
            0);
        const ObjFile file = LoadObj(obj, folder.path());
        ASSERT_TRUE(file.ok);
        std::ifstream in(DataPath(std::string(stem) + ".json"));
        const json model = json::parse(in);
        const std::vector<std::array<Point, 3>> expected = Oracle(model).Triangles();

        std::vector<std::array<Point, 3>> actual;
        std::vector<int> faceMaterials;
        for (const tinyobj::shape_t& shape : file.shapes)
        {
            for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f)
            {
                ASSERT_EQ(shape.mesh.num_face_vertices[f], 3);
                std::array<Point, 3> triangle{};
                for (int k = 0; k < 3; ++k)
                {
                    const int v = shape.mesh.indices[3 * f + k].vertex_index;
                    for (int c = 0; c < 3; ++c)
                        triangle[k][c] = file.attrib.vertices[3 * v + c];
                    EXPECT_GE(shape.mesh.indices[3 * f + k].normal_index, 0);
                }
                actual.push_back(triangle);
                faceMaterials.push_back(shape.mesh.material_ids[f]);
            }
        }
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t t = 0; t < actual.size(); ++t)
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(actual[t][k][c], expected[t][k][c], 1e-5)
                        << "triangle " << t << " corner " << k;

        // The first object uses the textured material RedMat: its colour and the file name
        // as stored (the scene core keeps texture names with '\' separators).
        ASSERT_FALSE(faceMaterials.empty());
        ASSERT_GE(faceMaterials[0], 0);
        const tinyobj::material_t& red = file.materials[faceMaterials[0]];
        EXPECT_FLOAT_EQ(red.diffuse[0], 1.0f);
        EXPECT_FLOAT_EQ(red.diffuse[1], 0.0f);
        const json& redOracle = model["materials"][0];
        std::string texture = redOracle["textures"][0]["fileName"].get<std::string>();
        std::replace(texture.begin(), texture.end(), '/', '\\');
        EXPECT_EQ(ReadText(folder.pathOf(std::string(stem) + ".mtl")).find("map_kd " + texture),
                  ReadText(folder.pathOf(std::string(stem) + ".mtl")).find("map_kd "));
        // Objects drawn with the layer's material share one material, of the layer colour.
        const json& layer = model["layers"][0]["color"];
        int layerMaterial = -1;
        for (std::size_t m = 0; m < file.materials.size(); ++m)
            if (std::fabs(file.materials[m].diffuse[0] - layer[0].get<int>() / 255.0) < 1e-5 &&
                std::fabs(file.materials[m].diffuse[2] - layer[2].get<int>() / 255.0) < 1e-5)
                layerMaterial = static_cast<int>(m);
        EXPECT_GE(layerMaterial, 0);
    }
}

// Two arguments: nothing written. A reference to a missing definition: no files. An
// unreadable file: the message and an empty scene. A cut file: what came before the cut.
TEST(RhinoProgramTest, FailuresAndShortCommandLines)
{
    support::TempFolder folder("tandrel-");
    const std::string log = folder.pathOf("log.txt");
    EXPECT_EQ(RunTandrel({"x", DataPath("scene_v8.3dm")}, log), 0);
    // Only the captured standard output is in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);

    const std::string badref = folder.pathOf("badref.obj");
    EXPECT_EQ(RunTandrel({"x", DataPath("badref_v8.3dm"), badref}, log), 0);
    EXPECT_FALSE(std::filesystem::exists(badref));
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("badref.mtl")));

    const std::string missing = folder.pathOf("nothing.3dm");
    const std::string empty = folder.pathOf("empty.obj");
    EXPECT_EQ(RunTandrel({"x", missing, empty}, log), 0);
    EXPECT_NE(ReadText(log).find("Unable to read file " + missing + "\n"), std::string::npos);
    const std::string emptyObj = ReadText(empty);
    EXPECT_EQ(emptyObj.find("\nv "), std::string::npos);
    EXPECT_NE(emptyObj.find("mtllib empty.mtl"), std::string::npos);
    EXPECT_NE(ReadText(folder.pathOf("empty.mtl")).find("newmtl "), std::string::npos);

    // Cut in the middle of the file: the objects before the cut are still drawn.
    const std::string whole = ReadText(DataPath("scene_v8.3dm"));
    const std::string cut = folder.pathOf("cut.3dm");
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
    const std::string cutObj = folder.pathOf("cut.obj");
    EXPECT_EQ(RunTandrel({"x", cut, cutObj}, log), 0);
    EXPECT_NE(ReadText(log).find("Unable to read file " + cut), std::string::npos);
    const ObjFile file = LoadObj(cutObj, folder.path());
    ASSERT_TRUE(file.ok);
    EXPECT_FALSE(file.attrib.vertices.empty());
}

// What cannot be drawn is counted: the version-8 surfaces file holds a trimmed plane face
// without a stored mesh and an extrusion; its version-4 twin stores the extrusion as a surface.
TEST(RhinoProgramTest, DroppedGeometryIsCountedOnTheLog)
{
    support::TempFolder folder("tandrel-");
    const std::string log = folder.pathOf("log.txt");
    EXPECT_EQ(RunTandrel({"x", DataPath("surfaces_v8.3dm"), folder.pathOf("v8.obj")}, log), 0);
    EXPECT_EQ(ReadText(log), "Not converted: 1 B-rep faces without a mesh, 1 extrusion objects\n");
    EXPECT_EQ(RunTandrel({"x", DataPath("surfaces_v4.3dm"), folder.pathOf("v4.obj")}, log), 0);
    EXPECT_EQ(ReadText(log), "Not converted: 1 B-rep faces without a mesh, 0 extrusion objects\n");
    EXPECT_EQ(RunTandrel({"x", DataPath("brep_v8.3dm"), folder.pathOf("brep.obj")}, log), 0);
    EXPECT_EQ(ReadText(log), "");
}

} // namespace
