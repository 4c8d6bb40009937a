// The toolkit stand-in answers from small described models, with the answers worked out from
// the descriptions by hand.
#include "platform/protoolkit/ProToolkit.h"
#include "platform/protoolkit/ProModelStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The temporary stream closes at the end of the statement, so the text is on disk when the
// function returns and a load may follow at once.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The toolkit calls work on one session shared by the whole process. It is reset before and after
// each test, so that neither a loaded model nor a current model passes from one test to the next.
class ProToolkit : public ::testing::Test
{
protected:
    void SetUp() override { protoolkit::ResetSession(); }
    void TearDown() override { protoolkit::ResetSession(); }

    // Loads a file of the test's folder through the toolkit call. Path and name are widened
    // character by character, which is right for ASCII names. The check is an EXPECT because an
    // ASSERT cannot stand in a function that returns a value; callers test the handle for null
    // themselves.
    ProMdl Load(const std::string& name)
    {
        const std::wstring wide(name.begin(), name.end());
        ProMdl model = nullptr;
        EXPECT_EQ(ProMdlLoad(
                      (L"" + std::wstring(folder.path().begin(), folder.path().end()) + L"/" + wide)
                          .c_str(),
                      -1, 0, &model),
                  PRO_TK_NO_ERROR)
            << name;
        return model;
    }

    support::TempFolder folder;
};

// bracket.prt: a unit square (two triangles, with texture coordinates), a cylinder of radius 1
// and height 2, and a hidden triangle; its part appearance carries a colour texture.
// bolt.prt: one triangle; its part appearance carries a decal.
// sub.asm: the bolt moved by (1, 0, 0).
// drive.asm: the bracket (through the "models" table) moved by (0, 0, 5); sub moved by
// (0, 10, 0); the bolt turned a quarter about z and moved by (3, 0, 0); a datum feature; the
// bolt invisible, hidden, and outside the representation.
void WriteModels(const std::string& dir)
{
    // The square shares its diagonal 0-2 between two triangles, so four points serve six corners.
    // Surface 1 has no appearance of its own and surface 2 has one without a texture, which the
    // appearance queries rely on. Surface 3 has no "uv", for the case where coordinates are asked
    // for but not given.
    WriteFile(dir + "/bracket.prt", R"({
      "type": "part",
      "appearance": {"ambient": 0.2, "diffuse": 0.6, "specular": 0.1, "color": [1, 0.5, 0.25],
                     "textures": {"color": {"name": "wood.TX3", "offset": [0.1, 0.2], "angle": 30,
                                            "scale": [2, 3], "flip": [1, 0]}}},
      "surfaces": [
        {"id": 1, "mesh": {"points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
                           "normals": [[0,0,1],[0,0,1],[0,0,1],[0,0,1]],
                           "uv": [[0,0],[1,0],[1,1],[0,1]],
                           "triangles": [[0,1,2],[0,2,3]]}},
        {"id": 2, "appearance": {"color": [0, 1, 0]}, "cylinder": {"radius": 1, "height": 2}},
        {"id": 3, "hidden": true, "mesh": {"points": [[0.5,0.5,0],[0.6,0.5,0],[0.5,0.6,0]],
                                           "normals": [[0,0,1],[0,0,1],[0,0,1]],
                                           "triangles": [[0,1,2]]}}
      ]})");
    // The file name carries a number after the extension; the toolkit still has to report the
    // model as BOLT. The assemblies reach it through their "models" tables.
    WriteFile(dir + "/bolt.prt.3", R"({
      "type": "part",
      "appearance": {"textures": {"decal": {"name": "logo.png"}}},
      "surfaces": [{"id": 7, "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]],
                                      "normals": [[0,0,1],[0,0,1],[0,0,1]],
                                      "triangles": [[0,1,2]]}}]})");
    // Matrices are written in rows for row vectors: the first three rows are the images of the
    // axes and the fourth is the shift, here (1, 0, 0).
    WriteFile(dir + "/sub.asm", R"({
      "type": "assembly", "models": {"bolt": "bolt.prt.3"},
      "features": [{"id": 10, "model": "bolt",
                    "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[1,0,0,1]]}]})");
    // "sub" is missing from the "models" table, so it has to be found by its name as sub.asm in
    // the same folder. "bolt" leads to the same file as it does in sub.asm, which is what lets the
    // test ask for one handle for both.
    WriteFile(dir + "/drive.asm", R"({
      "type": "assembly", "models": {"br": "bracket.prt", "bolt": "bolt.prt.3"},
      "features": [
        {"id": 1, "model": "br", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,5,1]]},
        {"id": 2, "model": "sub", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,10,0,1]]},
        {"id": 3, "model": "bolt", "matrix": [[0,1,0,0],[-1,0,0,0],[0,0,1,0],[3,0,0,1]]},
        {"id": 4, "type": 917},
        {"id": 5, "model": "bolt", "visible": false},
        {"id": 6, "model": "bolt", "hidden": true},
        {"id": 7, "model": "bolt", "in_simprep": false}
      ]})");
}

struct Walk
{
    // One entry for each component visited, holding the feature ids from the top assembly down to
    // it; a parent stands before its children.
    std::vector<std::vector<int>> paths;
    ProMdl top;
};

// PRO_TK_NO_ERROR lets the feature through to the visiting function and PRO_TK_CONTINUE passes
// over it. The filter does not ask about the representation, so feature 7 gets through although it
// is outside it.
ProError Filter(ProFeature* feature, void*)
{
    int type = 0, visible = 0, hidden = 0;
    ProFeatureTypeGet(feature, &type);
    ProFeatureVisibilityGet(feature, &visible);
    ProModelitemIsHidden(feature, &hidden);
    return type == PRO_FEAT_COMPONENT && visible && !hidden ? PRO_TK_NO_ERROR : PRO_TK_CONTINUE;
}

// Walks depth first. All levels share one prefix, which holds the ids down to the current
// component, so each level must leave it as it found it.
void Visit(ProSolid solid, std::vector<int>& prefix, Walk& walk)
{
    // The visiting function goes to the toolkit as a plain function pointer, so the lambda can
    // capture nothing and gets its state through the data pointer. The context is a local
    // variable, good for the length of the visit.
    struct Context
    {
        std::vector<int>* prefix;
        Walk* walk;
    } context{&prefix, &walk};
    ProSolidFeatVisit(
        solid,
        [](ProFeature* feature, ProError, void* data) -> ProError
        {
            auto* c = static_cast<Context*>(data);
            c->prefix->push_back(feature->id);
            // Stores a copy of the prefix, because the prefix itself changes as the walk goes on.
            c->walk->paths.push_back(*c->prefix);
            ProMdl model;
            int type = 0;
            // The order of the tests matters: model has no value until ProAsmcompMdlGet succeeds,
            // so its type may be asked for only then.
            if (ProAsmcompMdlGet(feature, &model) == PRO_TK_NO_ERROR &&
                ProMdlTypeGet(model, &type) == PRO_TK_NO_ERROR && type == PRO_MDL_ASSEMBLY)
                Visit(model, *c->prefix, *c->walk);
            // Without this the next sibling would be recorded below this one: feature 2 of the
            // drive would appear as {1, 2} instead of {2}.
            c->prefix->pop_back();
            return PRO_TK_NO_ERROR;
        },
        Filter, &context);
}

} // namespace

TEST_F(ProToolkit, AnswersFromAnAssemblyDescription)
{
    WriteModels(folder.path());
    ProMdl drive = Load("drive.asm");
    ASSERT_NE(drive, nullptr);

    ProMdl current;
    // Loading a model does not make it the current one; the session has to be told.
    EXPECT_EQ(ProMdlCurrentGet(&current), PRO_TK_E_NOT_FOUND);
    // The cast works because a ProMdl handle is the address of the session's Model. The comparison
    // below checks that the same handle comes back.
    protoolkit::CurrentSession().SetCurrent(reinterpret_cast<protoolkit::Model*>(drive));
    EXPECT_EQ(ProMdlCurrentGet(&current), PRO_TK_NO_ERROR);
    EXPECT_EQ(current, drive);

    int type = 0;
    ProMdldata data;
    ASSERT_EQ(ProMdlDataGet(drive, &data), PRO_TK_NO_ERROR);
    // The toolkit gives the name in capitals and without its extension, which it reports apart as
    // the type.
    EXPECT_EQ(std::wstring(data.name), L"DRIVE");
    EXPECT_EQ(std::wstring(data.type), L"ASM");
    ASSERT_EQ(ProMdlTypeGet(drive, &type), PRO_TK_NO_ERROR);
    EXPECT_EQ(type, PRO_MDL_ASSEMBLY);

    // The walk with the importer's filter: the datum, the invisible and the hidden component
    // are skipped; the sub-assembly is entered.
    Walk walk{{}, drive};
    std::vector<int> prefix;
    Visit(drive, prefix, walk);
    const std::vector<std::vector<int>> expected = {{1}, {2}, {2, 10}, {3}, {7}};
    EXPECT_EQ(walk.paths, expected);

    // A component path with a point in the component's own coordinates and the same point in those
    // of the top assembly.
    struct PathCase
    {
        std::vector<int> ids;
        const char* model;
        double point[3];
        double placed[3];
        int visible;
    };
    // For {2, 10} the origin of the bolt goes to (1, 0, 0) in sub and then to (1, 10, 0) in the
    // drive. For {3} the point (1, 0, 0) takes the first matrix row, (0, 1, 0), and the shift (3,
    // 0, 0) makes it (3, 1, 0). Feature 7 has no matrix and stays in place; being outside the
    // representation makes it not visible.
    const PathCase cases[] = {
        {{1}, "BRACKET", {1, 1, 0}, {1, 1, 5}, 1},   {{2}, "SUB", {0, 0, 0}, {0, 10, 0}, 1},
        {{2, 10}, "BOLT", {0, 0, 0}, {1, 10, 0}, 1}, {{3}, "BOLT", {1, 0, 0}, {3, 1, 0}, 1},
        {{7}, "BOLT", {0, 0, 0}, {0, 0, 0}, 0},
    };
    ProMdl bolt = nullptr;
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.model);
        ProAsmcomppath path;
        ASSERT_EQ(ProAsmcomppathInit(drive, c.ids.data(), static_cast<int>(c.ids.size()), &path),
                  PRO_TK_NO_ERROR);
        // The table of ids is closed by -1 right behind the last one, so for {2, 10} it stands at
        // index 2.
        EXPECT_EQ(path.comp_id_table[c.ids.size()], -1);
        ProMdl model;
        ASSERT_EQ(ProAsmcomppathMdlGet(&path, &model), PRO_TK_NO_ERROR);
        ASSERT_EQ(ProMdlDataGet(model, &data), PRO_TK_NO_ERROR);
        EXPECT_EQ(std::wstring(data.name), std::wstring(c.model, c.model + std::strlen(c.model)));
        if (std::string(c.model) == "BOLT")
        {
            // The first bolt met sets the handle and the later ones are compared with it: the bolt
            // inside sub, the turned one and the one outside the representation must be one loaded
            // model.
            if (bolt)
            {
                EXPECT_EQ(model, bolt) << "one model, one handle";
            }
            bolt = model;
        }
        ProMatrix m;
        // With 1 as its second argument the call gives the matrix from the component up to the top
        // assembly, the direction that the expected points need.
        ASSERT_EQ(ProAsmcomppathTrfGet(&path, 1, m), PRO_TK_NO_ERROR);
        double placed[3];
        ProPntTrfEval(c.point, m, placed);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(placed[k], c.placed[k], 1e-12);
        // Starts at a value that is neither answer, so a call that succeeds without writing a
        // result is noticed.
        int visible = -1;
        ASSERT_EQ(ProAsmcompVisibilityGet(&path, nullptr, &visible), PRO_TK_NO_ERROR);
        EXPECT_EQ(visible, c.visible);
    }
    // A vector turns without moving.
    ProAsmcomppath path;
    const int three = 3;
    ProAsmcomppathInit(drive, &three, 1, &path);
    ProMatrix m;
    ProAsmcomppathTrfGet(&path, 1, m);
    const double x[3] = {1, 0, 0};
    double turned[3];
    ProVectorTrfEval(x, m, turned);
    // Feature 3 turns x into y. As a point, (1, 0, 0) went to (3, 1, 0); as a vector it must give
    // (0, 1, 0), without the shift.
    EXPECT_NEAR(turned[0], 0, 1e-12);
    EXPECT_NEAR(turned[1], 1, 1e-12);

    // Outline: the bracket's cylinder box [-1, 1]^2 x [0, 2] moved up 5; the bolt through sub
    // at (1..2, 10..11, 0), the turned one at (2..3, 0..1, 0), the other three at (0..1, 0..1, 0).
    double outline[2][3];
    ASSERT_EQ(ProSolidOutlineGet(drive, outline), PRO_TK_NO_ERROR);
    // The lower x and y come from the cylinder and the lower z from the bolts. The upper x is the
    // turned bolt's, the upper y that of the bolt in sub, and the upper z is 5 + 2. The three
    // unmoved bolts lie within these limits, so the result does not show whether they are counted.
    const double low[3] = {-1, -1, 0}, high[3] = {3, 11, 7};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(outline[0][k], low[k], 1e-12);
        EXPECT_NEAR(outline[1][k], high[k], 1e-12);
    }
}

TEST_F(ProToolkit, PartSurfacesAndTheirAppearances)
{
    WriteModels(folder.path());
    // The search only needs a file of this name; the contents are no image and do not matter here.
    WriteFile(folder.pathOf("wood.TX3"), "texture");
    ProMdl bracket = Load("bracket.prt");
    ASSERT_NE(bracket, nullptr);

    ProSurfaceTessellationData* surfaces = nullptr;
    ASSERT_EQ(ProPartTessellate(bracket, 0.1, 0.2, 1, &surfaces), PRO_TK_NO_ERROR);
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    // The hidden surface is tessellated and listed like the others. Whoever wants to leave it out
    // has to ask ProModelitemIsHidden, as is done below.
    ASSERT_EQ(count, 3);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
    {
        int id;
        ASSERT_EQ(ProSurfaceIdGet(surfaces[i].surface, &id), PRO_TK_NO_ERROR);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    ProModelitem hiddenItem{PRO_SURFACE, 3, bracket}, shownItem{PRO_SURFACE, 1, bracket};
    int hidden = -1;
    ProModelitemIsHidden(&hiddenItem, &hidden);
    EXPECT_EQ(hidden, 1);
    ProModelitemIsHidden(&shownItem, &hidden);
    EXPECT_EQ(hidden, 0);
    // ProArrayFree takes the address of a void pointer, and the address of a typed pointer does
    // not convert to that, hence the copy.
    void* array = surfaces;
    ProArrayFree(&array);

    // The square comes back as given; texture coordinates only with a placement.
    int nv, nt;
    double *points, *normals;
    // Starts as a pointer that is not null, so the null found after the call must have been
    // written by it.
    float* uv = reinterpret_cast<float*>(1);
    int* triangles;
    ASSERT_EQ(prodb_surface_tessellation(bracket, 1, 0.1, 0.2, nullptr, &nv, &points, &normals, &uv,
                                         &nt, &triangles),
              PRO_TK_NO_ERROR);
    EXPECT_EQ(nv, 4);
    EXPECT_EQ(nt, 2);
    EXPECT_EQ(uv, nullptr);
    // Two triangles of three indices each, counted from 0 and in the order of the description.
    EXPECT_EQ(std::vector<int>(triangles, triangles + 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    ProTexturePlacement placement{};
    prodb_surface_tessellation(bracket, 1, 0.1, 0.2, &placement, &nv, &points, &normals, &uv, &nt,
                               &triangles);
    ASSERT_NE(uv, nullptr);
    // Two floats for each of the four vertices, in vertex order.
    EXPECT_EQ(std::vector<float>(uv, uv + 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    // The hidden triangle has no coordinates: zeros.
    prodb_surface_tessellation(bracket, 3, 0.1, 0.2, &placement, &nv, &points, &normals, &uv, &nt,
                               &triangles);
    EXPECT_EQ(std::vector<float>(uv, uv + 6), std::vector<float>(6, 0.0f));

    // Appearance queries: the square has none of its own; the cylinder's has no texture; the
    // part's answers every texture type, with the flag for the colour texture only.
    struct PropsCase
    {
        // status is the return value of the call, here 1 when the item has an appearance of its
        // own and 0 when it has none, which is not the way of the ProError codes. flag tells
        // whether the record names a texture.
        int kind, id, texture, status, flag;
    };
    // The id -1 stands for the part as a whole, so PRO_PART with id 4 finds nothing. The surface
    // without an appearance also answers 0: the part's appearance is not put in its place.
    const PropsCase props[] = {
        {PRO_SURFACE, 1, PRO_TEXTURE_COLOR, 0, 0}, {PRO_SURFACE, 2, PRO_TEXTURE_COLOR, 1, 0},
        {PRO_PART, -1, PRO_TEXTURE_COLOR, 1, 1},   {PRO_PART, -1, PRO_TEXTURE_DECAL, 1, 0},
        {PRO_PART, -1, PRO_TEXTURE_BUMP, 1, 0},    {PRO_PART, 4, PRO_TEXTURE_COLOR, 0, 0},
    };
    for (const PropsCase& c : props)
    {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.id << "/" << c.texture);
        // The record is left unset on purpose of the check below: the call has to write the flag
        // even when it answers 0.
        ProSurfaceAppearanceProps record;
        EXPECT_EQ(prodb_get_surface_props(bracket, c.kind, c.id, c.texture, &record), c.status);
        EXPECT_EQ(record.texture_flag, c.flag);
    }
    ProSurfaceAppearanceProps part;
    prodb_get_surface_props(bracket, PRO_PART, -1, PRO_TEXTURE_COLOR, &part);
    // Compared exactly, since the description and the test write the same decimal and both become
    // the nearest double. The placement values are compared as floats.
    EXPECT_EQ(part.ambient, 0.2);
    EXPECT_EQ(part.color_rgb[1], 0.5);
    EXPECT_STREQ(part.color_texture_name, "wood.TX3");
    EXPECT_FLOAT_EQ(part.placement.offset_v, 0.2f);
    EXPECT_FLOAT_EQ(part.placement.angle, 30);
    EXPECT_FLOAT_EQ(part.placement.scale_v, 3);
    EXPECT_EQ(part.placement.flip_u, 1);
    EXPECT_EQ(part.placement.flip_v, 0);

    // Textures are looked for beside the model, then along "texture_path".
    wchar_t path[PRO_PATH_SIZE];
    ASSERT_EQ(ProTexturePathGet(L"wood.TX3", 1, path), PRO_TK_NO_ERROR);
    const std::string expected = folder.pathOf("wood.TX3");
    EXPECT_EQ(std::wstring(path), std::wstring(expected.begin(), expected.end()));
    // A name that is not found must leave an empty string; path still holds the wood texture from
    // the call before.
    ProTexturePathGet(L"stone.TX3", 1, path);
    EXPECT_EQ(std::wstring(path), L"");
}

TEST_F(ProToolkit, TexturePathFolders)
{
    // A folder of its own, apart from the model's, so that stone.TX3 can be found through
    // "texture_path" and not by lying beside plate.prt.
    support::TempFolder textures;
    WriteFile(textures.pathOf("stone.TX3"), "texture");
    WriteFile(folder.pathOf("plate.prt"),
              "{\"type\": \"part\", \"texture_path\": [\"" + textures.path() + "\"]}");
    ASSERT_NE(Load("plate.prt"), nullptr);
    wchar_t path[PRO_PATH_SIZE];
    ProTexturePathGet(L"stone.TX3", 1, path);
    const std::string expected = textures.pathOf("stone.TX3");
    EXPECT_EQ(std::wstring(path), std::wstring(expected.begin(), expected.end()));
    // A name is a file name, never a way out of the folders.
    ProTexturePathGet(L"../stone.TX3", 1, path);
    EXPECT_EQ(std::wstring(path), L"");
}

TEST_F(ProToolkit, CylinderSegmentsFollowChordAndAngle)
{
    // n is the smallest n >= 3 with r (1 - cos(pi / n)) <= chord and 2 pi / n <= angle x pi:
    // r 1, chord 0.1: cos(pi / n) >= 0.9, pi / n <= 0.4510 -> 7; r 2, chord 0.1:
    // cos(pi / n) >= 0.95, pi / n <= 0.3176 -> 10; angle 0.1 asks for n >= 20.
    struct Case
    {
        // angle is a fraction of pi: 1 allows half a turn for each segment and 0.1 allows 18
        // degrees.
        double radius, chord, angle;
        int segments; // 0: the call fails
    };
    // In the third case the chord asks for 10 segments and the angle for 20, and the larger number
    // wins. A chord of 5 is wider than the cylinder and sets no limit: the angle 1 then gives the
    // least number, 3, and 0.25 gives 2 / 0.25 = 8. A zero, a negative chord and NaN must give no
    // number; NaN fails every ordered comparison, so a test written as "chord <= 0" would let it
    // through.
    const Case cases[] = {
        {1, 0.1, 1, 7}, {2, 0.1, 1, 10}, {2, 0.1, 0.1, 20}, {1, 5, 1, 3},   {1, 5, 0.25, 8},
        {1, 0, 1, 0},   {1, 0.1, 0, 0},  {1, -1, 1, 0},     {1, NAN, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.chord << " " << c.angle);
        const std::optional<int> n = protoolkit::CylinderSegments(c.radius, c.chord, c.angle);
        if (c.segments == 0)
        {
            EXPECT_FALSE(n.has_value());
            continue;
        }
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(*n, c.segments);
    }

    // Through the toolkit: 2 (n + 1) vertices on the radius, the seam doubled, 2n triangles.
    WriteModels(folder.path());
    ProMdl bracket = Load("bracket.prt");
    int nv, nt;
    double *points, *normals;
    float* uv;
    int* triangles;
    ProTexturePlacement placement{};
    ASSERT_EQ(prodb_surface_tessellation(bracket, 2, 0.1, 1, &placement, &nv, &points, &normals,
                                         &uv, &nt, &triangles),
              PRO_TK_NO_ERROR);
    // Radius 1 and chord 0.1 give 7 segments, as in the first case above: 2 x 8 vertices and 2 x 7
    // triangles.
    EXPECT_EQ(nv, 16);
    EXPECT_EQ(nt, 14);
    // Vertices 0 to 7 are the ring at height 0 and 8 to 15 the ring at height 2. v % 8 is the
    // place in the ring, so vertex 9 has the texture coordinates (1/7, 1) and z 2.
    for (int v = 0; v < nv; ++v)
    {
        EXPECT_NEAR(std::hypot(points[3 * v], points[3 * v + 1]), 1, 1e-12);
        EXPECT_NEAR(uv[2 * v], (v % 8) / 7.0, 1e-6);
        EXPECT_EQ(uv[2 * v + 1], v < 8 ? 0 : 1);
        EXPECT_EQ(points[3 * v + 2], v < 8 ? 0 : 2);
    }
    // Vertex 7 closes the ring on vertex 0. The two need the same position but the texture
    // coordinates 1 and 0, which one vertex could not hold. The comparison is exact, since a
    // difference in the last bit would open the seam.
    EXPECT_EQ(points[0], points[3 * 7]); // the seam
    EXPECT_EQ(prodb_surface_tessellation(bracket, 2, 0, 1, nullptr, &nv, &points, &normals, &uv,
                                         &nt, &triangles),
              PRO_TK_BAD_INPUTS);
}

TEST_F(ProToolkit, ObjSurfaceFromAThirdPartyToolComesBackAsItsTriangles)
{
    // sphere.obj was written by assimp's command-line tool (tests/data/make_sphere_obj.sh).
    const std::string obj = std::string(TEST_DATA_DIR) + "/sphere.obj";
    // The path in the description is that of the test data, outside the folder of the model; the
    // file is read where it lies.
    WriteFile(folder.pathOf("ball.prt"),
              "{\"type\": \"part\", \"surfaces\": [{\"id\": 1, \"obj\": \"" + obj + "\"}]}");
    ProMdl ball = Load("ball.prt");
    ASSERT_NE(ball, nullptr);
    int nv, nt;
    double *points, *normals;
    float* uv;
    int* triangles;
    ASSERT_EQ(prodb_surface_tessellation(ball, 1, 0.1, 0.2, nullptr, &nv, &points, &normals, &uv,
                                         &nt, &triangles),
              PRO_TK_NO_ERROR);

    // The file's own triangles, read here line by line, as position triples.
    std::ifstream in(obj);
    std::vector<std::array<double, 3>> v;
    // Multisets compare the triangles without regard to their order but do count repeated ones. A
    // key keeps its corners in order, so a triangle that is turned over, or begins at another
    // corner, counts as different.
    std::multiset<std::array<long, 9>> expected, got;
    std::string line;
    auto key = [](const std::array<double, 3>& a, const std::array<double, 3>& b,
                  const std::array<double, 3>& c)
    {
        std::array<long, 9> k;
        const std::array<double, 3>* p[3] = {&a, &b, &c};
        // Rounded to whole millionths, 0.5 becoming 500000, so that the double read here and the
        // value the toolkit took from the same text give the same key.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                k[3 * i + j] = std::lround((*p[i])[j] * 1e6);
        return k;
    };
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "v")
        {
            std::array<double, 3> p;
            words >> p[0] >> p[1] >> p[2];
            v.push_back(p);
        }
        else if (tag == "f")
        {
            std::string corner[3];
            words >> corner[0] >> corner[1] >> corner[2];
            // stoi stops at the first slash: "12//7" gives 12, which is index 11 counted from 0.
            // This holds for positive indices; relative ones would need the number of vertices
            // read so far.
            const int a = std::stoi(corner[0]) - 1, b = std::stoi(corner[1]) - 1,
                      c = std::stoi(corner[2]) - 1;
            expected.insert(key(v[a], v[b], v[c]));
        }
    }
    // Makes sure that the data file was found and read; otherwise two empty sets would compare as
    // equal.
    ASSERT_EQ(expected.size(), 80u);
    ASSERT_EQ(nt, 80);
    auto at = [&](int i) {
        return std::array<double, 3>{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    };
    for (int t = 0; t < nt; ++t)
        got.insert(key(at(triangles[3 * t]), at(triangles[3 * t + 1]), at(triangles[3 * t + 2])));
    // Matching the file's own triangles also shows that chord and angle, which shape a cylinder,
    // do not change an OBJ surface.
    EXPECT_EQ(got, expected);
    for (int i = 0; i < nv; ++i)
        EXPECT_NEAR(std::hypot(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]), 1, 1e-5);
}

TEST_F(ProToolkit, BrokenDescriptionsFailCleanly)
{
    // A sound part with one triangle. Some cases use its text under a wrong file name, others name
    // it as a component, so that the fault met is the intended one.
    const std::string good =
        R"({"type": "part", "surfaces": [{"id": 1, "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]], "normals": [[0,0,1],[0,0,1],[0,0,1]], "triangles": [[0,1,2]]}}]})";
    struct Case
    {
        // what labels the case in a failure report, file is the name to load, and says is a piece
        // of the message that must name the fault.
        const char* what;
        const char* file;
        std::string text;
        const char* says;
        bool folder = false; // the file is a folder of that name
    };
    // Each text has one fault. With a single point the only index allowed is 0, so [0,0,1] names
    // vertex 1 of 1. 1e30 fits no int and 0.5 is no whole number, and each has its own message
    // instead of being cut to an int. 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit
    // number. In "contains itself" a.asm names b, and the b.asm written below names a again.
    const Case cases[] = {
        {"a folder", "a.prt", "", "it is a folder", true},
        {"not JSON", "a.prt", "{\"type\": \"part\",", "not JSON"},
        {"wrong type", "a.prt", R"({"type": "assembly"})", "as the file name says"},
        {"no model extension", "a.txt", good, "not named like"},
        {"surfaces not a list", "a.prt", R"({"type": "part", "surfaces": 3})", "not a list"},
        {"index out of range", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "mesh": {"points": [[0,0,0]], "normals": [[0,0,1]], "triangles": [[0,0,1]]}}]})",
         "names vertex 1 of 1"},
        {"an index that is no int", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "mesh": {"points": [[0,0,0]], "normals": [[0,0,1]], "triangles": [[0,0,1e30]]}}]})",
         "\"triangles\" holds a number that is out of range"},
        {"a fractional index", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "mesh": {"points": [[0,0,0],[1,0,0]], "normals": [[0,0,1],[0,0,1]], "triangles": [[0,0.5,1]]}}]})",
         "\"triangles\" holds a number that is not a whole number"},
        {"a feature type beyond 64 signed bits", "a.asm",
         R"({"type": "assembly", "features": [{"id": 1, "type": 18446744073709551615}]})",
         "\"type\" is out of range"},
        {"counts disagree", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "mesh": {"points": [[0,0,0],[1,0,0]], "normals": [[0,0,1]], "triangles": []}}]})",
         "2 points but 1 normals"},
        {"a point of two numbers", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "mesh": {"points": [[0,0]], "normals": [[0,0,1]], "triangles": []}}]})",
         "not 3 numbers"},
        {"repeated surface id", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "cylinder": {"radius": 1, "height": 1}}, {"id": 1, "cylinder": {"radius": 1, "height": 1}}]})",
         "not repeated"},
        {"cylinder without radius", "a.prt",
         R"({"type": "part", "surfaces": [{"id": 1, "cylinder": {"height": 1}}]})",
         "positive radius"},
        {"missing OBJ", "a.prt", R"({"type": "part", "surfaces": [{"id": 1, "obj": "none.obj"}]})",
         "cannot read"},
        {"unknown model", "a.asm",
         R"({"type": "assembly", "features": [{"id": 1, "model": "nothing"}]})",
         "unknown model \"nothing\""},
        {"contains itself", "a.asm",
         R"({"type": "assembly", "features": [{"id": 1, "model": "good"}, {"id": 2, "model": "b"}]})",
         "contains itself"},
        {"matrix of three rows", "a.asm",
         R"({"type": "assembly", "features": [{"id": 1, "model": "good", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0]]}]})",
         "four rows"},
        {"a component without a model", "a.asm", R"({"type": "assembly", "features": [{"id": 1}]})",
         "names no model"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        support::TempFolder dir;
        // These two files are written for every case, though few refer to them, so that the cases
        // differ in the file under test alone.
        WriteFile(dir.pathOf("good.prt"), good);
        WriteFile(dir.pathOf("b.asm"),
                  R"({"type": "assembly", "features": [{"id": 1, "model": "a"}]})");
        if (c.folder)
            std::filesystem::create_directory(dir.pathOf(c.file));
        else
            WriteFile(dir.pathOf(c.file), c.text);
        // A session of its own, not the one behind the toolkit calls, so its count of models
        // starts at 0 in each case.
        protoolkit::Session session;
        // Only one capture can run at a time. The check that follows is an EXPECT, so that a
        // failure still reaches GetCapturedStderr, which ends the capture before the next case.
        testing::internal::CaptureStderr();
        EXPECT_EQ(session.Load(dir.pathOf(c.file)), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        // The message has to say both that the load failed and, in the next check, why.
        EXPECT_NE(said.find("cannot load \""), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Nothing that the failed load read stays, the good part included.
        EXPECT_EQ(session.LoadedCount(), 0u);
    }
}

TEST_F(ProToolkit, ObjCornersBecomeVerticesInTheOrderTheyFirstAppear)
{
    // Worked out by hand: corners 3/1/1, 1/1/1, 2/1/1 make vertices 0, 1, 2; 2/2/1 and 2/1/2
    // differ from 2/1/1 in the texture coordinate and the normal and make vertices 3 and 4.
    const std::string plain = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n"
                              "f 3/1/1 1/1/1 2/1/1\nf 1/1/1 3/1/1 2/2/1\nf 2/1/2 1/1/1 3/1/1\n";
    // The same with a line element, which leaves the file to tinyobjloader.
    for (const std::string& text : {plain, plain + "l 1 2\n"})
    {
        SCOPED_TRACE(text);
        support::TempFolder dir;
        WriteFile(dir.pathOf("t.obj"), text);
        WriteFile(dir.pathOf("t.prt"),
                  R"({"type": "part", "surfaces": [{"id": 1, "obj": "t.obj"}]})");
        protoolkit::Session session;
        const protoolkit::Model* part = session.Load(dir.pathOf("t.prt"));
        ASSERT_NE(part, nullptr);
        const protoolkit::Mesh& m = part->surfaces.at(0)->mesh;
        // The second face is 1/1/1, 3/1/1 and 2/2/1: the first two are known as 1 and 0, the third
        // is new and becomes 3. In the third face 2/1/2 becomes 4, then 1 and 0 are used again.
        EXPECT_EQ(m.triangles, (std::vector<int>{0, 1, 2, 1, 0, 3, 4, 1, 0}));
        // Vertices stand in the order of first use, so position 3 of the file, (0, 1, 0), comes
        // first. Position 2, (1, 0, 0), is there three times, for vertices 2, 3 and 4.
        EXPECT_EQ(m.points, (std::vector<double>{0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
        // Vertex 4 alone has the second normal, pointing down.
        EXPECT_EQ(m.normals, (std::vector<double>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1}));
        // Vertex 3 alone has the second texture coordinate, (1, 1).
        EXPECT_EQ(m.uv, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 0, 0}));
    }
}

TEST_F(ProToolkit, ObjFilesNamingWhatTheyDoNotHoldFailCleanly)
{
    // One position, one texture coordinate and one normal, so that index 2 is past the end of each
    // list and -2 lies before its beginning, -1 being the one entry.
    const std::string one = "v 0 0 0\nvt 0 0\nvn 0 0 1\n";
    struct Case
    {
        const char* what;
        std::string obj;
        const char* says;
    };
    // The "l" line sends a file to tinyobjloader, so the check on indices is tried behind both
    // readers. Index 0 fails in tinyobjloader itself and so counts as a file that cannot be read.
    // A normal is needed at each corner; texture coordinates may be missing, but then at all
    // corners.
    const Case cases[] = {
        {"a position past the end", one + "f 1//1 2//1 1//1\n", "that it does not hold"},
        {"a relative position before the first", one + "f -2//1 1//1 1//1\n",
         "that it does not hold"},
        {"a normal past the end", one + "f 1//1 1//2 1//1\n", "that it does not hold"},
        {"a texture coordinate past the end", one + "f 1/1/1 1/2/1 1/1/1\n",
         "that it does not hold"},
        {"past the end, read by tinyobjloader", one + "l 1 1\nf 1//1 1//1 9//1\n",
         "that it does not hold"},
        {"a corner without a normal", one + "f 1 1 1\n", "has a corner without a normal"},
        {"texture coordinates at some corners", one + "f 1/1/1 1//1 1/1/1\n",
         "gives texture coordinates to some corners only"},
        {"index 0, refused by tinyobjloader", one + "f 0//1 1//1 1//1\n", "cannot read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        support::TempFolder dir;
        WriteFile(dir.pathOf("bad.obj"), c.obj);
        WriteFile(dir.pathOf("a.prt"),
                  R"({"type": "part", "surfaces": [{"id": 1, "obj": "bad.obj"}]})");
        protoolkit::Session session;
        testing::internal::CaptureStderr();
        EXPECT_EQ(session.Load(dir.pathOf("a.prt")), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // The part must not stay in the session without its surface, or a later load could find it
        // there.
        EXPECT_EQ(session.LoadedCount(), 0u);
    }
}

TEST_F(ProToolkit, OfSeveralFaultsTheFirstSurfacesIsReported)
{
    // The OBJ files of a part are read side by side; the fault reported is still the one that
    // reading the surfaces in order meets first.
    const std::string good = R"({"id": 1, "obj": "good.obj"})";
    // past.obj names vertex 2 of a file with one, and bare.obj gives no normals. The two messages
    // differ, so the text shows which file was reported.
    const std::string past = R"({"id": 2, "obj": "past.obj"})";
    const std::string bare = R"({"id": 3, "obj": "bare.obj"})";
    // Takes the id of the first surface again. This fault shows in the description itself, without
    // reading an OBJ file.
    const std::string repeated = R"({"id": 1, "cylinder": {"radius": 1, "height": 1}})";
    struct Case
    {
        std::string surfaces;
        const char* says;
    };
    // The first two cases swap the faulty files, so the answer must follow the order in the list
    // and not which reading ends first. They also end in a repeated id, which must not be reported
    // ahead of the files before it; in the third case it comes before past.obj and must win.
    const Case cases[] = {
        {good + ", " + past + ", " + bare + ", " + repeated, "past.obj\" names a vertex"},
        {good + ", " + bare + ", " + past + ", " + repeated, "bare.obj\" has a corner"},
        {good + ", " + repeated + ", " + past, "not repeated"},
    };
    const std::string one = "v 0 0 0\nvn 0 0 1\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.surfaces);
        support::TempFolder dir;
        // One vertex used three times makes a triangle without area, which the reader takes: it
        // checks the indices, not the shape.
        WriteFile(dir.pathOf("good.obj"), one + "f 1//1 1//1 1//1\n");
        WriteFile(dir.pathOf("past.obj"), one + "f 1//1 1//1 2//1\n");
        WriteFile(dir.pathOf("bare.obj"), one + "f 1 1 1\n");
        WriteFile(dir.pathOf("a.prt"), R"({"type": "part", "surfaces": [)" + c.surfaces + "]}");
        protoolkit::Session session;
        testing::internal::CaptureStderr();
        EXPECT_EQ(session.Load(dir.pathOf("a.prt")), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}
