// Tandrel run as a child process on files written by rhino3dm; tinyobjloader reads the output
// back, and the drawn triangles are compared with rhino3dm's own reading of each file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_obj_loader.h>

#include "ArchiveFixtures.h"
#include "converters/rhino/QuorinRhinoReader.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinProcessState.h"
#include "core/tests/support/ConverterSafety.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/RunProgram.h"
#include "core/tests/support/TextureLines.h"
#include "support/ByteReader.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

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
int RunTandrel(std::vector<std::string> arguments, const std::string& outputFile)
{
    arguments.insert(arguments.begin(), QUORIN_TANDREL_PROGRAM);
    quorin::test::ProgramRedirects redirects;
    redirects.standardOutput = outputFile;
    return quorin::test::RunProgram(arguments, redirects);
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
        // as stored, an absolute one.
        ASSERT_FALSE(faceMaterials.empty());
        ASSERT_GE(faceMaterials[0], 0);
        const tinyobj::material_t& red = file.materials[faceMaterials[0]];
        EXPECT_FLOAT_EQ(red.diffuse[0], 1.0f);
        EXPECT_FLOAT_EQ(red.diffuse[1], 0.0f);
        const json& redOracle = model["materials"][0];
        const std::string texture = redOracle["textures"][0]["fileName"].get<std::string>();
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

json LoadJson(const std::string& name)
{
    std::ifstream in(DataPath(name));
    return json::parse(in);
}

// The MTL lines of one material, up to the next "newmtl".
std::string MaterialBlock(const std::string& mtl, const std::string& name)
{
    const std::size_t start = mtl.find("newmtl " + name + "\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = mtl.find("newmtl ", start + 1);
    return mtl.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The converter scenes of versions 4, 5 and 8: every drawn mesh's world triangles, normals,
// texture coordinates and material against rhino3dm's reading of the file.
TEST(RhinoProgramTest, ConverterScenesMatchTheOracle)
{
    support::TempFolder folder("tandrel-");
    for (const int version : {4, 5, 8})
    {
        const std::string stem = "convert_v" + std::to_string(version);
        SCOPED_TRACE(stem);
        const std::string obj = folder.pathOf(stem + ".obj");
        ASSERT_EQ(RunTandrel({"x", DataPath(stem + ".3dm"), obj}, folder.pathOf("log.txt")), 0);
        EXPECT_EQ(ReadText(folder.pathOf("log.txt")), "");
        const ObjFile file = LoadObj(obj, folder.path());
        ASSERT_TRUE(file.ok);
        ASSERT_EQ(file.shapes.size(), 1u);
        const tinyobj::mesh_t& mesh = file.shapes[0].mesh;
        const std::string mtl = ReadText(folder.pathOf(stem + ".mtl"));
        const json oracle = LoadJson(stem + ".json");

        std::size_t face = 0;
        std::map<std::string, int> materialOfKey;
        std::set<int> materialIds;
        for (const json& drawn : oracle["drawn"])
        {
            const json& material = drawn["material"];
            const std::string key =
                material["fromLayer"].get<bool>()
                    ? "layer " + std::to_string(material["layerIndex"].get<int>())
                    : "material " + material["name"].get<std::string>();
            for (const json& corners : drawn["faces"])
            {
                std::vector<std::array<int, 3>> triangles{{corners[0], corners[1], corners[2]}};
                if (corners[2] != corners[3])
                    triangles.push_back({corners[0], corners[2], corners[3]});
                for (const auto& triangle : triangles)
                {
                    ASSERT_LT(face, mesh.num_face_vertices.size());
                    for (int k = 0; k < 3; ++k)
                    {
                        const tinyobj::index_t& index = mesh.indices[3 * face + k];
                        const json& expected = drawn["vertices"][triangle[k]];
                        for (int c = 0; c < 3; ++c)
                            EXPECT_NEAR(file.attrib.vertices[3 * index.vertex_index + c],
                                        expected[c].get<double>(), 1e-5)
                                << "face " << face;
                        // Meshes without stored normals get computed ones.
                        EXPECT_GE(index.normal_index, 0);
                        EXPECT_EQ(index.texcoord_index >= 0,
                                  drawn["hasTextureCoordinates"].get<bool>());
                    }
                    const int id = mesh.material_ids[face];
                    ASSERT_GE(id, 0);
                    // One key, one material; different keys, different materials.
                    const auto [found, added] = materialOfKey.emplace(key, id);
                    EXPECT_EQ(found->second, id) << key;
                    if (added)
                    {
                        EXPECT_TRUE(materialIds.insert(id).second) << key;
                    }
                    const tinyobj::material_t& written = file.materials[id];
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(written.diffuse[c], material["diffuse"][c].get<int>() / 255.0,
                                    1e-5);
                    if (!material["fromLayer"].get<bool>())
                    {
                        for (int c = 0; c < 3; ++c)
                        {
                            EXPECT_NEAR(written.ambient[c],
                                        material["ambient"][c].get<int>() / 255.0, 1e-5);
                            EXPECT_NEAR(written.specular[c],
                                        material["specular"][c].get<int>() / 255.0, 1e-5);
                        }
                        EXPECT_NEAR(written.dissolve, 1.0 - material["transparency"].get<double>(),
                                    1e-9);
                        // A relative name is completed against the model's folder.
                        std::string bitmap = material["bitmap"].get<std::string>();
                        if (!bitmap.empty() && bitmap.front() != '/')
                            bitmap = DataPath(bitmap);
                        const std::string block = MaterialBlock(mtl, written.name);
                        EXPECT_EQ(block.find("map_kd"), bitmap.empty()
                                                            ? std::string::npos
                                                            : block.find("map_kd " + bitmap + "\n"))
                            << block;
                    }
                    ++face;
                }
            }
        }
        EXPECT_EQ(face, mesh.num_face_vertices.size());
        // The layer's material, the textured one and the unnamed one.
        EXPECT_EQ(materialIds.size(), 3u);
    }
}

// Run from a folder of its own, with the output elsewhere: the stored relative name
// "maps/wood.png" is completed against the model's folder, so the renderer finds the image
// from the MTL file's folder.
TEST(RhinoProgramTest, TextureLinesNameTheImageFromTheOutputsFolder)
{
    for (const char* stem : {"convert_v4", "convert_v8"})
    {
        SCOPED_TRACE(stem);
        const quorin::test::ElsewhereFolders folders;
        const std::string model = std::string(stem) + ".3dm";
        folders.CopyIn(DataPath(model), model);
        const std::string image = folders.MakeIn("maps/wood.png");
        quorin::test::ProgramRedirects redirects;
        redirects.workingFolder = folders.Work();
        redirects.standardOutput = folders.Out("log.txt");
        ASSERT_EQ(quorin::test::RunProgram({QUORIN_TANDREL_PROGRAM, "x", folders.InArgument(model),
                                            folders.OutArgument("model.obj")},
                                           redirects),
                  0);
        EXPECT_EQ(quorin::test::ExpectTextureLinesResolve(folders.Out("model.mtl"), {image}), 1u);
    }
}

class RhinoCameraTest : public quorin::test::CoreTest
{
};

// Views as cameras, read in process from the version-8 scene; the default camera frames the
// drawn scene, or the unit box when nothing is drawn.
TEST_F(RhinoCameraTest, ViewsAndTheFittedDefaultCamera)
{
    const json oracle = LoadJson("convert_v8.json");
    CQuorinRhinoReader reader;
    CQuorinDocument* document = reader.Import(CQuorinString(DataPath("convert_v8.3dm").c_str()));
    ASSERT_NE(document, nullptr);
    const json& views = oracle["views"];
    ASSERT_EQ(document->GetEntityCount(eQuorinTypeCamera), 1 + static_cast<int>(views.size()));
    EXPECT_EQ(document->GetCurrentCameraID(), document->GetCamera(1)->GetID());
    for (std::size_t i = 0; i < views.size(); ++i)
    {
        const json& vp = views[i]["viewport"];
        const CQuorinCamera* camera = document->GetCamera(static_cast<int>(i) + 1);
        SCOPED_TRACE(views[i]["name"].get<std::string>());
        EXPECT_EQ(camera->GetName(), CQuorinString(L"Camera") + CQuorinString(int(i) + 1));
        EXPECT_NEAR(camera->GetPosition().GetX(), vp["cameraLocation"][0].get<double>(), 1e-9);
        EXPECT_NEAR(camera->GetPosition().GetY(), vp["cameraLocation"][1].get<double>(), 1e-9);
        EXPECT_NEAR(camera->GetPosition().GetZ(), vp["cameraLocation"][2].get<double>(), 1e-9);
        const json& f = vp["frustum"];
        const double w = std::max(f["right"].get<double>(), -f["left"].get<double>());
        const double h = std::max(f["top"].get<double>(), -f["bottom"].get<double>());
        EXPECT_NEAR(camera->GetProjection().m_fieldOfView,
                    2.0 * std::atan(std::hypot(w, h) / f["near"].get<double>()) * 180.0 /
                        3.141592653589793,
                    1e-9);
        if (vp["isPerspective"].get<bool>())
        {
            EXPECT_EQ(camera->GetProjection().m_kind, 0);
            EXPECT_DOUBLE_EQ(camera->GetProjection().m_aspect,
                             vp["screenPortAspect"].get<double>());
        }
        else
        {
            EXPECT_EQ(camera->GetProjection().m_kind, 1);
            EXPECT_DOUBLE_EQ(camera->GetProjection().m_left, f["left"].get<double>());
            EXPECT_DOUBLE_EQ(camera->GetProjection().m_right, f["right"].get<double>());
            EXPECT_DOUBLE_EQ(camera->GetProjection().m_top, f["top"].get<double>());
            EXPECT_DOUBLE_EQ(camera->GetProjection().m_bottom, f["bottom"].get<double>());
        }
    }

    Point low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    for (const json& drawn : oracle["drawn"])
        for (const json& v : drawn["vertices"])
            for (int c = 0; c < 3; ++c)
            {
                low[c] = std::min(low[c], v[c].get<double>());
                high[c] = std::max(high[c], v[c].get<double>());
            }
    const CQuorinCamera* fitted = document->GetCamera(0);
    EXPECT_NEAR(fitted->GetTarget().GetX(), (low[0] + high[0]) / 2, 1e-5);
    EXPECT_NEAR(fitted->GetTarget().GetY(), (low[1] + high[1]) / 2, 1e-5);
    EXPECT_NEAR(fitted->GetTarget().GetZ(), (low[2] + high[2]) / 2, 1e-5);
    EXPECT_NEAR(fitted->GetProjection().m_top, high[0] - low[0], 1e-5);

    // Nothing drawn: the unit box.
    CQuorinRhinoReader empty;
    std::string messages;
    ON_TextLog log(messages);
    CQuorinDocument* nothing = empty.ConvertModel(log);
    ASSERT_NE(nothing, nullptr);
    EXPECT_DOUBLE_EQ(nothing->GetCamera(0)->GetTarget().GetX(), 0.5);
    EXPECT_DOUBLE_EQ(nothing->GetCamera(0)->GetProjection().m_top, 1.0);
}

// A reference to a missing definition: no files. A file damaged part way: the message and
// what came before the damage.
TEST(RhinoProgramTest, FailuresAndDamagedFiles)
{
    support::TempFolder folder("tandrel-");
    const std::string log = folder.pathOf("log.txt");
    const std::string badref = folder.pathOf("badref.obj");
    EXPECT_EQ(RunTandrel({"x", DataPath("badref_v8.3dm"), badref}, log), 0);
    EXPECT_FALSE(std::filesystem::exists(badref));
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("badref.mtl")));
    EXPECT_NE(ReadText(folder.pathOf("error_log.txt"))
                  .find("cannot read \"" + DataPath("badref_v8.3dm") +
                        "\": an instance definition places itself or one the model lacks\n"),
              std::string::npos);

    // Nothing could be read: the message, and no output.
    const std::string missing = folder.pathOf("nothing.3dm");
    const std::string empty = folder.pathOf("empty.obj");
    EXPECT_EQ(RunTandrel({"x", missing, empty}, log), 0);
    EXPECT_NE(ReadText(log).find("Unable to read file " + missing + "\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(empty));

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

// A top-level chunk of a version-50-or-later file (8-byte lengths): from its header to its end.
struct TopChunk
{
    std::uint32_t typecode;
    std::size_t start;
    std::size_t end;
};

std::vector<TopChunk> TopLevelChunks(const std::string& file)
{
    std::vector<TopChunk> chunks;
    std::size_t at = 32;
    while (at + 12 <= file.size())
    {
        const std::uint32_t typecode = support::load_u32_le(file.data() + at);
        const std::uint64_t length =
            typecode & 0x80000000u ? 0 : support::load_u64_le(file.data() + at + 4);
        chunks.push_back({typecode, at, at + 12 + static_cast<std::size_t>(length)});
        at = chunks.back().end;
    }
    return chunks;
}

const TopChunk& ChunkOf(const std::vector<TopChunk>& chunks, std::uint32_t typecode)
{
    return *std::find_if(chunks.begin(), chunks.end(),
                         [typecode](const TopChunk& chunk) { return chunk.typecode == typecode; });
}

// A byte of a fixture inverted, inside the data of the chunk of this typecode that starts at
// `chunkStart` (checked, so that a case cannot drift off its chunk).
struct FlippedByte
{
    const char* fixture;
    std::size_t chunkStart;
    std::uint32_t typecode;
    std::size_t at;
};

std::string Flipped(const FlippedByte& flip)
{
    std::string bytes = ReadText(DataPath(std::string(flip.fixture) + ".3dm"));
    const bool longValues = std::stoi(bytes.substr(24, 8)) >= 50;
    const std::size_t dataStart = flip.chunkStart + (longValues ? 12 : 8);
    EXPECT_EQ(support::load_u32_le(bytes.data() + flip.chunkStart), flip.typecode);
    const std::uint64_t length = longValues
                                     ? support::load_u64_le(bytes.data() + flip.chunkStart + 4)
                                     : support::load_u32_le(bytes.data() + flip.chunkStart + 4);
    EXPECT_GE(flip.at, dataStart);
    EXPECT_LT(flip.at, dataStart + length - 4); // before the chunk's stored CRC
    bytes[flip.at] = static_cast<char>(~bytes[flip.at]);
    return bytes;
}

std::string CrcMismatch(std::uint32_t typecode)
{
    char text[64];
    std::snprintf(text, sizeof text, "CRC mismatch in chunk 0x%08X", typecode);
    return text;
}

// A file damaged part way is converted as far as it could be read, and that is said beside the
// reader's own messages on standard output: one line naming the file and the damage on
// standard error and in the error log, where the suite's failures go. A whole file says nothing.
// The reader gives the same damage to its caller.
TEST(RhinoProgramTest, DamagedFilesAreSaidOnStandardErrorAndInTheErrorLog)
{
    const std::string whole = ReadText(DataPath("scene_v8.3dm"));
    const std::vector<TopChunk> chunks = TopLevelChunks(whole);
    ASSERT_EQ(chunks.back().typecode, 0x00007FFFu);
    ASSERT_EQ(chunks.back().end, whole.size());

    const std::size_t half = whole.size() / 2;
    const TopChunk& cutChunk =
        *std::find_if(chunks.begin(), chunks.end(),
                      [half](const TopChunk& c) { return c.start <= half && half < c.end; });
    char cutTable[16];
    std::snprintf(cutTable, sizeof cutTable, "0x%08X", cutChunk.typecode);

    // The stored checksum of the first object record, flipped: the record itself reads.
    std::string flipped = whole;
    const TopChunk& objects = ChunkOf(chunks, 0x10000013u);
    ASSERT_EQ(support::load_u32_le(whole.data() + objects.start + 12), 0x20008070u);
    const std::size_t recordEnd =
        objects.start + 24 + support::load_u64_le(whole.data() + objects.start + 16);
    flipped[recordEnd - 1] = static_cast<char>(flipped[recordEnd - 1] ^ 0x5A);

    // Without its material table, and with the end-of-file mark stating the new size.
    const TopChunk& materials = ChunkOf(chunks, 0x10000010u);
    std::string withoutTable = whole.substr(0, materials.start) + whole.substr(materials.end);
    support::store_u64_le(withoutTable.data() + withoutTable.size() - 8, withoutTable.size());

    struct Case
    {
        std::string name;
        std::string bytes;
        // Empty for a whole file.
        std::string problem;
        bool unreadable;
    };
    std::vector<Case> cases = {
        {"whole", whole, "", false},
        {"half", whole.substr(0, half),
         std::string("chunk ") + cutTable + " runs past the end of the file", true},
        {"no-end-mark", whole.substr(0, chunks.back().start), "no end-of-file mark", false},
        {"checksum", flipped, "CRC mismatch in chunk 0x20008070", true},
        {"no-material-table", withoutTable, "table 0x10000010 is missing", true},
    };
    // Bytes under a checksum in the parts of chunks that their readers leave (the rest of a
    // mesh, of attributes, of an instance definition) or read only in part: each changed the
    // output without a word before those parts were checked too.
    const FlippedByte flips[] = {
        {"scene_v8", 11429, 0x0002FFFCu, 13361},    // mesh data
        {"scene_v8", 11275, 0x02008072u, 11308},    // object attributes, items
        {"scene_v8", 10145, 0x40008002u, 10167},    // instance definition's own attributes
        {"scene_v6", 9795, 0x40008000u, 10023},     // instance definition, newer layout
        {"scene_v5", 26420, 0x0002FFFCu, 26435},    // mesh data
        {"scene_v4", 7263, 0x0002FFFCu, 7295},      // instance definition, older layout
        {"scene_v4", 15146, 0x02008072u, 15171},    // object attributes, older layout
        {"scene_v2", 12125, 0x0002FFFCu, 12135},    // mesh data
        {"surfaces_v4", 13633, 0x40008000u, 13928}, // B-rep surfaces
    };
    for (const FlippedByte& flip : flips)
    {
        const std::string stem = flip.fixture;
        cases.push_back({stem + "-" + std::to_string(flip.at), Flipped(flip),
                         CrcMismatch(flip.typecode), true});
        // Each fixture whole, too: its checked rests say nothing.
        if (std::none_of(cases.begin(), cases.end(),
                         [&](const Case& c) { return c.name == stem + "-whole"; }))
            cases.push_back({stem + "-whole", ReadText(DataPath(stem + ".3dm")), "", false});
    }
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        support::TempFolder folder("tandrel-");
        const std::string input = folder.pathOf(test.name + ".3dm");
        std::ofstream(input, std::ios::binary) << test.bytes;
        {
            CQuorinRhinoReader reader;
            EXPECT_NE(reader.Import(CQuorinString(input.c_str())), nullptr);
            EXPECT_EQ(reader.GetReadDamage(), test.problem);
            quorin::ResetProcessState();
        }
        const std::string obj = folder.pathOf("out.obj");
        quorin::test::ProgramRedirects redirects;
        redirects.standardOutput = folder.pathOf("stdout.txt");
        redirects.standardError = folder.pathOf("stderr.txt");
        ASSERT_EQ(quorin::test::RunProgram({QUORIN_TANDREL_PROGRAM, "x", input, obj}, redirects),
                  0);

        const ObjFile file = LoadObj(obj, folder.path());
        ASSERT_TRUE(file.ok);
        EXPECT_FALSE(file.attrib.vertices.empty());
        const std::string out = ReadText(redirects.standardOutput);
        EXPECT_EQ(out.find("Unable to read file " + input + "\n") != std::string::npos,
                  test.unreadable);
        if (test.problem.empty())
        {
            EXPECT_EQ(ReadText(redirects.standardError), "");
            EXPECT_FALSE(std::filesystem::exists(folder.pathOf("error_log.txt")));
            continue;
        }
        EXPECT_NE(out.find("3dm: " + test.problem + "\n"), std::string::npos) << out;
        const std::string line = "\"" + input + "\" is damaged: " + test.problem +
                                 "; only the objects that could be read were converted\n";
        EXPECT_EQ(ReadText(redirects.standardError), line);
        EXPECT_EQ(ReadText(folder.pathOf("error_log.txt")), line);
    }
}

// The line goes to the working folder's log when the output's folder cannot take it; when the
// output cannot be written, only that failure is said, since no file holds the part read.
TEST(RhinoProgramTest, DamagedFileLinesFollowTheFailureLogsRules)
{
    const std::string whole = ReadText(DataPath("scene_v8.3dm"));
    const quorin::test::ElsewhereFolders folders;
    const std::string input = folders.In("cut.3dm");
    std::ofstream(input, std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::filesystem::create_directory(folders.Out("error_log.txt"));
    quorin::test::ProgramRedirects redirects;
    redirects.workingFolder = folders.Work();
    redirects.standardOutput = folders.Out("stdout.txt");
    redirects.standardError = folders.Out("stderr.txt");
    const std::string workingLog = folders.Work() + "/error_log.txt";

    ASSERT_EQ(quorin::test::RunProgram({QUORIN_TANDREL_PROGRAM, "x", input, folders.Out("cut.obj")},
                                       redirects),
              0);
    EXPECT_TRUE(std::filesystem::exists(folders.Out("cut.obj")));
    const std::string said = ReadText(redirects.standardError);
    EXPECT_NE(said.find("\"" + input + "\" is damaged: "), std::string::npos) << said;
    EXPECT_EQ(ReadText(workingLog), said);

    std::filesystem::remove(workingLog);
    std::filesystem::create_directory(folders.Out("taken.obj"));
    ASSERT_EQ(quorin::test::RunProgram(
                  {QUORIN_TANDREL_PROGRAM, "x", input, folders.Out("taken.obj")}, redirects),
              0);
    const std::string failed = ReadText(redirects.standardError);
    EXPECT_EQ(failed.find("cannot convert \"" + input + "\": "), 0u) << failed;
    EXPECT_EQ(failed.find("is damaged"), std::string::npos) << failed;
    EXPECT_EQ(std::count(failed.begin(), failed.end(), '\n'), 1);
    EXPECT_EQ(ReadText(workingLog), failed);
}

quorin::test::ConverterUnderTest Tandrel()
{
    quorin::test::ConverterUnderTest tandrel;
    tandrel.program = QUORIN_TANDREL_PROGRAM;
    tandrel.fixture = DataPath("scene_v8.3dm");
    tandrel.extension = ".3dm";
    // The header and the start of the start section: no table can be read.
    tandrel.cutBytes = ReadText(tandrel.fixture).substr(0, 64);
    tandrel.foreignReason = "not a 3DM file";
    tandrel.cutReason = "start section: ";
    return tandrel;
}

TEST(TandrelSafety, OutputsNamingTheInputAreRefused)
{
    quorin::test::ExpectOutputsNamingTheInputRefused(Tandrel());
}

TEST(TandrelSafety, FailedReadsWriteNothingAndSayWhy)
{
    quorin::test::ExpectFailedReadsToWriteNothing(Tandrel());
}

TEST(TandrelSafety, InputsThatAreNoRegularFileAreReadOnceWithinTheBudget)
{
    quorin::test::ExpectInputsThatAreNoRegularFileRead(Tandrel());
}

TEST(TandrelSafety, ShortCommandLinesPrintUsage)
{
    quorin::test::ExpectShortCommandLinesToPrintUsage(Tandrel());
}

TEST(TandrelSafety, NoFileIsWrittenThroughALink)
{
    quorin::test::ExpectNoFileWrittenThroughALink(Tandrel());
}

TEST(TandrelSafety, OutputsWithoutAFileNameAreRefused)
{
    quorin::test::ExpectOutputsWithoutAFileNameRefused(Tandrel());
}

TEST(TandrelSafety, OutputsStayTheirOwnWithoutStandardStreamsAndKeepTheirModes)
{
    quorin::test::ExpectOutputsToStayTheirOwn(Tandrel());
}

// What cannot be drawn is counted: the version-8 surfaces file holds a trimmed plane face
// without a stored mesh and an extrusion; its version-4 twin stores the extrusion as a surface.
TEST(RhinoProgramTest, DroppedGeometryIsCountedOnTheLog)
{
    support::TempFolder folder("tandrel-");
    const std::string log = folder.pathOf("log.txt");
    EXPECT_EQ(RunTandrel({"x", DataPath("surfaces_v8.3dm"), folder.pathOf("v8.obj")}, log), 0);
    EXPECT_EQ(ReadText(log), "Not converted: 1 B-rep faces without a mesh, 1 extrusion objects, "
                             "0 surfaces too large to mesh\n");
    EXPECT_EQ(RunTandrel({"x", DataPath("surfaces_v4.3dm"), folder.pathOf("v4.obj")}, log), 0);
    EXPECT_EQ(ReadText(log), "Not converted: 1 B-rep faces without a mesh, 0 extrusion objects, "
                             "0 surfaces too large to mesh\n");
    EXPECT_EQ(RunTandrel({"x", DataPath("brep_v8.3dm"), folder.pathOf("brep.obj")}, log), 0);
    EXPECT_EQ(ReadText(log), "");
}

// A version-4 file: a one-triangle mesh in a definition, `levels` definitions each placing
// the one below `fan` times, and one placement of the top definition.
opennurbs_test::ByteVector BlockFanFile(int fan, int levels)
{
    using namespace opennurbs_test;
    ArchiveBuilder a(4);
    const auto uuid = [](unsigned group, int n)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%08X-0000-0000-0000-%012d", group, n);
        return std::string(text);
    };
    std::vector<ByteVector> idefs, objects;
    AttributesSpec member;
    member.uuid = uuid(0xCCCCCCCC, 0);
    member.mode = 3;
    objects.push_back(
        ObjectRecord(a, a.ClassRecord(kMeshClass, TriangleBody()), Attributes1Body(member)));
    idefs.push_back(IdefRecord(a, IdefBody(uuid(0xDDDDDDDD, 0), {member.uuid}, u"D0")));
    int next = 0;
    for (int level = 1; level <= levels; ++level)
    {
        std::vector<std::string> members;
        for (int i = 0; i < fan; ++i)
        {
            AttributesSpec placement;
            placement.uuid = uuid(0xEEEEEEEE, next++);
            placement.mode = 3;
            objects.push_back(ObjectRecord(
                a,
                a.ClassRecord(kInstanceRefClass, InstanceRefBody(uuid(0xDDDDDDDD, level - 1), i)),
                Attributes1Body(placement), 0x1000));
            members.push_back(placement.uuid);
        }
        idefs.push_back(IdefRecord(a, IdefBody(uuid(0xDDDDDDDD, level), members, u"D")));
    }
    AttributesSpec top;
    top.uuid = uuid(0xFFFFFFFF, 0);
    objects.push_back(
        ObjectRecord(a, a.ClassRecord(kInstanceRefClass, InstanceRefBody(uuid(0xDDDDDDDD, levels))),
                     Attributes1Body(top), 0x1000));
    return a.File({a.Table(0x10000011u, {LayerRecord(a, LayerSpec{})}), a.Table(0x10000021u, idefs),
                   a.Table(0x10000013u, objects)});
}

// Blocks placing blocks: a file of a few kilobytes that places a triangle 16.7 million times
// is refused before anything is made; the older output stays and the reason on standard
// error names the file. A thousand placements convert, every one drawn.
TEST(RhinoProgramTest, BlockFanOutPastTheBudgetWritesNothing)
{
    support::TempFolder folder("tandrel-");
    const std::string log = folder.pathOf("log.txt");
    const auto write = [&](const std::string& name, const opennurbs_test::ByteVector& bytes)
    {
        const std::string path = folder.pathOf(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::string bomb = write("bomb.3dm", BlockFanFile(16, 6));
    const std::string obj = folder.pathOf("bomb.obj");
    std::ofstream(obj) << "older\n";
    quorin::test::ProgramRedirects redirects;
    redirects.standardOutput = log;
    redirects.standardError = folder.pathOf("errors.txt");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(quorin::test::RunProgram({QUORIN_TANDREL_PROGRAM, "x", bomb, obj}, redirects), 0);
    // Converting would take hours and all memory; the refusal comes from counting.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              30.0);
    EXPECT_EQ(ReadText(obj), "older\n");
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("bomb.mtl")));
    EXPECT_NE(ReadText(redirects.standardError).find("\"" + bomb + "\": its scene would take"),
              std::string::npos);

    const std::string small = write("small.3dm", BlockFanFile(10, 3));
    const std::string smallObj = folder.pathOf("small.obj");
    ASSERT_EQ(quorin::test::RunProgram({QUORIN_TANDREL_PROGRAM, "x", small, smallObj}, redirects),
              0);
    const ObjFile file = LoadObj(smallObj, folder.path());
    ASSERT_TRUE(file.ok);
    std::size_t triangles = 0;
    for (const tinyobj::shape_t& shape : file.shapes)
        triangles += shape.mesh.num_face_vertices.size();
    EXPECT_EQ(triangles, 1000u);
    EXPECT_EQ(file.attrib.vertices.size(), 3u * 3000u);
}

} // namespace
