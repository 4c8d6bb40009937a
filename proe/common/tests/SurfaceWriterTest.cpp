// The surface writer against OBJ/MTL text worked out by hand from small described models.
#include "proe/common/SurfaceWriter.h"

#include "platform/protoolkit/ProModelStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace
{

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a caller can load or run it straight away.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Binary mode keeps every byte as written, so the comparisons are exact. A file that cannot be
// opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A triangle surface: points (x, 0, z), (x + 1, 0, z), (x, 1, z) with one normal and, when
// given, texture coordinates.
std::string Triangle(int id, double x, double z, const char* normal, const char* uv = nullptr,
                     const char* appearance = nullptr)
{
    // The stream prints six significant digits, and large values in exponent form such as 1e+300,
    // which JSON accepts. That lets the tests for overflowing numbers use this helper too.
    std::ostringstream s;
    s << "{\"id\": " << id << ", ";
    if (appearance)
        s << "\"appearance\": " << appearance << ", ";
    s << "\"mesh\": {\"points\": [[" << x << ",0," << z << "],[" << x + 1 << ",0," << z << "],["
      << x << ",1," << z << "]], \"normals\": [" << normal << "," << normal << "," << normal
      << "], ";
    // Without uv the key is left out altogether, which is how a test describes a surface that has
    // no texture coordinates.
    if (uv)
        s << "\"uv\": " << uv << ", ";
    s << "\"triangles\": [[0,1,2]]}}";
    return s.str();
}

// Wraps surface descriptions from Triangle into a part. An empty partAppearance leaves the key
// out, so surfaces without a record of their own then have no appearance at all and get the
// default material.
std::string Part(const std::string& partAppearance, const std::vector<std::string>& surfaces)
{
    std::string text = "{\"type\": \"part\", ";
    if (!partAppearance.empty())
        text += "\"appearance\": " + partAppearance + ", ";
    text += "\"surfaces\": [";
    for (size_t i = 0; i < surfaces.size(); ++i)
        text += (i ? ", " : "") + surfaces[i];
    return text + "]}";
}

// Holds one export in progress for each test: a folder for the model descriptions, a folder for
// the output, and the state that WriteSurface carries from surface to surface. A test loads a
// part, writes it with WriteAll, calls Close and compares obj and mtl with the expected text.
class SurfaceWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Models of an earlier test and a converter set in the caller's environment must not leak
        // in. A failed ASSERT in SetUp keeps the test body from running with unopened files.
        protoolkit::ResetSession();
        unsetenv("PRO_IMAGE_CONVERT_EXE");
        state.outputFolder = out.path() + "/";
        state.chordHeight = 0.01;
        state.angleControl = 0.5;
        // Axis 5 leaves coordinates as they are, so most expected texts can be read straight from
        // the triangle's points; see UpAxisMapping.
        state.upAxis = 5;
        ASSERT_TRUE(state.obj.open(out.pathOf("model.obj")));
        ASSERT_TRUE(state.mtl.open(out.pathOf("model.mtl")));
    }
    void TearDown() override
    {
        protoolkit::ResetSession();
        unsetenv("PRO_IMAGE_CONVERT_EXE");
    }

    // Writes the description and loads it as a model. It returns a value, so it has to use EXPECT:
    // ASSERT needs a function returning void. After a failed load the test goes on with whatever
    // the load left in model. The path is widened byte by byte, which is right for ASCII paths.
    ProMdl Load(const std::string& name, const std::string& description)
    {
        WriteFile(models.pathOf(name), description);
        const std::string path = models.pathOf(name);
        ProMdl model = nullptr;
        EXPECT_EQ(ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &model),
                  PRO_TK_NO_ERROR);
        return model;
    }

    // Every surface of the model, in order, as part partNumber.
    void WriteAll(ProMdl model, int partNumber, const ProMatrix* matrix = nullptr,
                  proe::ProeBuild build = proe::ProeBuild::Quillon4)
    {
        state.model = model;
        state.partNumber = partNumber;
        // This tessellation serves to list the surfaces; WriteSurface is handed just the surface
        // handle and works with the chord height in the state. The 0.1 and 0.2 passed here
        // therefore do not have to agree with the state's values.
        ProSurfaceTessellationData* surfaces = nullptr;
        ASSERT_EQ(ProPartTessellate(model, 0.1, 0.2, 1, &surfaces), PRO_TK_NO_ERROR);
        int count = 0;
        ProArraySizeGet(surfaces, &count);
        for (int i = 0; i < count; ++i)
            proe::WriteSurface(state, build, surfaces[i].surface, matrix);
        // ProArrayFree takes the address of a void pointer, hence the copy in a variable of that
        // type.
        void* array = surfaces;
        ProArrayFree(&array);
    }

    // Ends the export: both outputs are committed first and read back afterwards, because the text
    // is expected under the final names only once commit has succeeded. A test calls it after its
    // last WriteAll.
    void Close()
    {
        ASSERT_TRUE(state.obj.commit());
        ASSERT_TRUE(state.mtl.commit());
        obj = ReadFile(out.pathOf("model.obj"));
        mtl = ReadFile(out.pathOf("model.mtl"));
    }

    // Members are destroyed in reverse order, so the state with its open outputs goes before the
    // folders that hold them.
    support::TempFolder models, out;
    proe::ImportState state;
    std::string obj, mtl;
};

TEST_F(SurfaceWriter, EqualAppearancesOfAPartShareOneMaterial)
{
    // Two surfaces of the part's appearance and one with its own: the surface's record comes
    // before the part's. Up axis +Y writes (x, -z, y).
    const char* own = R"({"ambient": 1, "diffuse": 0.5, "specular": 0, "color": [0, 1, 0.5]})";
    // The colour is multiplied by each factor: diffuse 0.8 times (1, 0.5, 0.25) gives Kd 0.8 0.4
    // 0.2. Surface 3 has its own record with specular 0, so its Ks is 0 0 0 whatever the colour.
    ProMdl plate =
        Load("plate.prt",
             Part(R"({"ambient": 0.5, "diffuse": 0.8, "specular": 0.25, "color": [1, 0.5, 0.25]})",
                  {Triangle(1, 0, 2, "[0,0,1]"), Triangle(2, 2, 2, "[0,0,1]"),
                   Triangle(3, 4, 2, "[0,0,1]", nullptr, own)}));
    // With this axis the third corner of surface 1, (0, 1, 2), is written as 0 -2 1, and the
    // normal (0, 0, 1) as 0 -1 0: normals go through the same mapping as points.
    state.upAxis = 3;
    WriteAll(plate, 0);
    Close();
    EXPECT_EQ(obj, "v 0 -2 0\nv 1 -2 0\nv 0 -2 1\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                   "\nusemtl MTL_1\nf 1//1 2//2 3//3\n\n"
                   "v 2 -2 0\nv 3 -2 0\nv 2 -2 1\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                   "\nusemtl MTL_1\nf 4//4 5//5 6//6\n\n"
                   "v 4 -2 0\nv 5 -2 0\nv 4 -2 1\nvn 0 -1 0\nvn 0 -1 0\nvn 0 -1 0\n"
                   "\nusemtl MTL_2\nf 7//7 8//8 9//9\n\n");
    EXPECT_EQ(mtl, "newmtl MTL_1\nKa 0.5 0.25 0.125\nKd 0.8 0.4 0.2\nKs 0.25 0.125 0.0625\n\n\n"
                   "newmtl MTL_2\nKa 0 1 0.5\nKd 0 0.5 0.25\nKs 0 0 0\n\n\n");
    // The bases hold the next free index, counted from 1 as OBJ does: three surfaces of three
    // points move vertexBase from 1 to 10. No vt line was written, so textureBase stays 1. Two
    // materials leave the counter at 3, the next number to give out.
    EXPECT_EQ(state.vertexBase, 10);
    EXPECT_EQ(state.textureBase, 1);
    EXPECT_EQ(state.materialCounter, 3);
}

TEST_F(SurfaceWriter, OneAppearanceInTwoPartsThroughAMovedRotatedComponent)
{
    // The normal given here does not fit the triangle's plane. It is taken from the description as
    // it stands, and along x it shows the quarter turn, which a normal along z would not.
    ProMdl bolt = Load(
        "bolt.prt", Part(R"({"ambient": 1, "diffuse": 1, "specular": 1, "color": [0.2, 0.4, 0.6]})",
                         {Triangle(1, 0, 2, "[1,0,0]")}));
    WriteAll(bolt, 1);
    // A quarter turn about z, then moved by (3, 0, 0): (x, y, z) -> (3 - y, x, z).
    const ProMatrix turned = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}};
    // Points are row vectors and the last matrix row is the shift: (1, 0, 2) becomes (0, 1, 2) and
    // then (3, 1, 2). The normal (1, 0, 0) turns to (0, 1, 0) without the shift.
    WriteAll(bolt, 2, &turned);
    Close();
    EXPECT_EQ(obj, "v 0 0 2\nv 1 0 2\nv 0 1 2\nvn 1 0 0\nvn 1 0 0\nvn 1 0 0\n"
                   "\nusemtl MTL_1\nf 1//1 2//2 3//3\n\n"
                   "v 3 0 2\nv 3 1 2\nv 2 0 2\nvn 0 1 0\nvn 0 1 0\nvn 0 1 0\n"
                   "\nusemtl MTL_2\nf 4//4 5//5 6//6\n\n");
    // Equal appearances share a material within one part number but not across two, so the second
    // placement of the same bolt gets MTL_2 with the same values.
    EXPECT_EQ(mtl, "newmtl MTL_1\nKa 0.2 0.4 0.6\nKd 0.2 0.4 0.6\nKs 0.2 0.4 0.6\n\n\n"
                   "newmtl MTL_2\nKa 0.2 0.4 0.6\nKd 0.2 0.4 0.6\nKs 0.2 0.4 0.6\n\n\n");
}

TEST_F(SurfaceWriter, PartDecalWritesTextureCoordinatesAndTexturedFaces)
{
    ProMdl part = Load(
        "badge.prt", Part(R"({"ambient": 1, "diffuse": 1, "specular": 0.5, "color": [0.5, 0.5, 0.5],
                 "textures": {"decal": {"name": "logo.png", "flip": [0, 1]}}})",
                          {Triangle(1, 0, 0, "[0,0,1]", "[[0.25,0.5],[0.75,0.5],[0.25,1]]")}));
    WriteAll(part, 0);
    Close();
    // Unflipped, v is written negated; the flip in v cancels that, so the vt lines show the
    // coordinates just as the part gives them. The faces now have three indices, position, texture
    // and normal.
    EXPECT_EQ(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                   "vt 0.25 0.5\nvt 0.75 0.5\nvt 0.25 1\n"
                   "\nusemtl MTL_1\nf 1/1/1 2/2/2 3/3/3\n\n");
    EXPECT_EQ(mtl, "newmtl MTL_1\nKa 0.5 0.5 0.5\nKd 0.5 0.5 0.5\nKs 0.25 0.25 0.25\n"
                   "decal logo.png\n\n\n");
    // The slot tells which kind of texture was used, here the decal, and three vt lines move the
    // texture base from 1 to 4.
    EXPECT_EQ(state.textureSlot, proe::kDecalSlot);
    EXPECT_EQ(state.textureBase, 4);
}

TEST_F(SurfaceWriter, BasesRunOverTexturedAndPlainSurfaces)
{
    // Surfaces 1 and 3 carry one colour texture turned by 90 degrees, scaled (2, 1), moved by
    // (0.5, 0.25) and flipped both ways: U = -(v - 0.5) and W = 2 (u - 0.5) + 0.25 (to six
    // digits), written as (-U, W). Surface 2 has no appearance: the default material of part 4.
    const char* textured = R"({"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
        "textures": {"color": {"name": "grain.png", "angle": 90, "scale": [2, 1],
                               "offset": [0.5, 0.25], "flip": [1, 1]}}})";
    // Traced for (1, 0): U = -(0 - 0.5) = 0.5 and W = 2 * 0.5 + 0.25 = 1.25, written as -0.5 1.25.
    // The factor 2 belongs to u but ends up in W, which shows that scaling comes before the turn.
    const char* uv = "[[0,0],[1,0],[0,1]]";
    ProMdl part = Load("mixed.prt", Part("", {Triangle(1, 0, 0, "[0,0,1]", uv, textured),
                                              Triangle(2, 0, 0, "[0,0,1]"),
                                              Triangle(3, 0, 0, "[0,0,1]", uv, textured)}));
    WriteAll(part, 4);
    Close();
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
    const std::string vt = "vt -0.5 -0.75\nvt -0.5 1.25\nvt 0.5 -0.75\n";
    // The plain surface 2 uses up vertices 4 to 6 but no texture coordinates, so surface 3 starts
    // at vertex 7 and texture coordinate 4. One shared base would make its faces point at the
    // wrong vt lines.
    EXPECT_EQ(obj, v + vt + "\nusemtl MTL_1\nf 1/1/1 2/2/2 3/3/3\n\n" + v +
                       "\nusemtl  pro_default_mtl_4\nf 4//4 5//5 6//6\n\n" + v + vt +
                       "\nusemtl MTL_1\nf 7/4/7 8/5/8 9/6/9\n\n");
    // MTL_1 is written once although surface 2 lies between its two users, so a material is
    // recognised again later and not just when it repeats directly. The default material takes its
    // number from the part.
    EXPECT_EQ(mtl, "newmtl MTL_1\nKa 1 1 1\nKd 1 1 1\nKs 1 1 1\nmap_Kd grain.png\n\n\n"
                   "newmtl  pro_default_mtl_4\nKa 0.3 0.3 0.3\nKd 0.3 0.3 0.3\nKs 0.6 0.6 0.6\n"
                   "\n\n");
    EXPECT_EQ(state.vertexBase, 10);
    EXPECT_EQ(state.textureBase, 7);
}

TEST_F(SurfaceWriter, NoAppearanceWritesTheDefaultMaterialOnce)
{
    ProMdl part =
        Load("bare.prt", Part("", {Triangle(1, 0, 0, "[0,0,1]"), Triangle(2, 5, 0, "[0,0,1]")}));
    WriteAll(part, 0);
    Close();
    EXPECT_EQ(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                   "\nusemtl  pro_default_mtl_0\nf 1//1 2//2 3//3\n\n"
                   "v 5 0 0\nv 6 0 0\nv 5 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                   "\nusemtl  pro_default_mtl_0\nf 4//4 5//5 6//6\n\n");
    // Both surfaces name the default material in the OBJ text, yet its definition must appear once
    // per part.
    EXPECT_EQ(mtl, "newmtl  pro_default_mtl_0\nKa 0.3 0.3 0.3\nKd 0.3 0.3 0.3\nKs 0.6 0.6 0.6\n"
                   "\n\n");
}

TEST_F(SurfaceWriter, FailedTessellationAndCancelWriteNothing)
{
    ProMdl part = Load("bare.prt", Part("", {Triangle(1, 0, 0, "[0,0,1]")}));
    // WriteAll still gets its list of surfaces, since it passes its own chord height; the failure
    // therefore happens inside WriteSurface, which has to return without writing.
    state.chordHeight = 0; // the toolkit refuses it
    WriteAll(part, 0);
    // A surface that failed must not move the base, or the faces of the next one would refer to
    // vertices that were never written.
    EXPECT_EQ(state.vertexBase, 1);
    // The valid height is put back so that the cancel flag is the one reason left for writing
    // nothing.
    state.chordHeight = 0.01;
    state.cancelled = true;
    WriteAll(part, 0);
    Close();
    EXPECT_EQ(obj, "");
    EXPECT_EQ(state.vertexBase, 1);
}

// No OBJ or MTL line holds inf or nan: a surface whose positions or texture coordinates are not
// finite is left out with a warning that names it, on standard error and in the log; the next
// surface is written as if it were the first. A normal that is not finite is written as the
// zero normal, a colour as 0.
TEST_F(SurfaceWriter, NumbersNoLineCanHoldAreNeverWritten)
{
    // Follows the surface that is left out. Its expected text starts at index 1 and uses the
    // default material, so it also proves that the dropped surface left no vertices, indices or
    // material behind.
    const std::string plain = Triangle(2, 0, 0, "[0,0,1]");
    const std::string plainWritten = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                     "\nusemtl  pro_default_mtl_0\nf 1//1 2//2 3//3\n\n";
    const std::string defaultMaterial =
        "newmtl  pro_default_mtl_0\nKa 0.3 0.3 0.3\nKd 0.3 0.3 0.3\nKs 0.6 0.6 0.6\n\n\n";
    const char* textured = R"({"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
        "textures": {"color": {"name": "grain.png"ANGLE}}})";
    // Puts text in place of the ANGLE mark in a fresh copy; the template is not valid JSON until
    // this is done. An empty argument gives a texture without an angle.
    const auto texturedBy = [&](const char* angle)
    {
        std::string text = textured;
        return text.replace(text.find("ANGLE"), 5, angle);
    };
    // Scales by 1e10. A double ends near 1.8e308, so 1e300 times 1e10 overflows to infinity, while
    // ordinary points stay finite: 1 becomes 1e10, printed with a three-digit exponent as 1e+010.
    const ProMatrix huge = {{1e10, 0, 0, 0}, {0, 1e10, 0, 0}, {0, 0, 1e10, 0}, {0, 0, 0, 1}};
    struct Case
    {
        const char* what;
        std::string description;
        const ProMatrix* matrix;
        std::string obj, mtl;
        const char* warning; // empty for none
    };
    // The inputs are finite doubles; what overflows is the value worked out from them. In the
    // colour case ambient 1e308 times red 10 is infinite and written as 0, while green, 1e308
    // times 0.5, is kept as 5e+307: one bad channel does not spoil the others. A normal that
    // overflows gives no warning.
    const Case cases[] = {
        {"texture coordinate 1e308",
         Part("", {Triangle(1, 0, 0, "[0,0,1]", "[[0,0],[1e308,0],[0,1]]", texturedBy("").c_str()),
                   plain}),
         nullptr, plainWritten, defaultMaterial,
         "surface 1 of p.prt is left out: a position or texture coordinate is not a finite "
         "number"},
        {"texture angle 1e308",
         Part("", {Triangle(1, 0, 0, "[0,0,1]", "[[0,0],[1,0],[0,1]]",
                            texturedBy(", \"angle\": 1e308").c_str()),
                   plain}),
         nullptr, plainWritten, defaultMaterial,
         "surface 1 of p.prt is left out: a position or texture coordinate is not a finite "
         "number"},
        {"position beyond a double through the component's matrix",
         Part("", {Triangle(1, 1e300, 0, "[0,0,1]"), Triangle(2, 0, 0, "[0,0,1]")}), &huge,
         "v 0 0 0\nv 1e+010 0 0\nv 0 1e+010 0\nvn 0 0 1e+010\nvn 0 0 1e+010\nvn 0 0 1e+010\n"
         "\nusemtl  pro_default_mtl_0\nf 1//1 2//2 3//3\n\n",
         defaultMaterial,
         "surface 1 of p.prt is left out: a position or texture coordinate is not a finite "
         "number"},
        {"normal beyond a double through the component's matrix",
         Part("", {Triangle(1, 0, 0, "[1e300,0,0]")}), &huge,
         "v 0 0 0\nv 1e+010 0 0\nv 0 1e+010 0\nvn 0 0 0\nvn 0 0 0\nvn 0 0 0\n"
         "\nusemtl  pro_default_mtl_0\nf 1//1 2//2 3//3\n\n",
         defaultMaterial, ""},
        {"colour beyond a double",
         Part(R"({"ambient": 1e308, "diffuse": 1, "specular": 1, "color": [10, 0.5, 1]})",
              {Triangle(1, 0, 0, "[0,0,1]")}),
         nullptr,
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
         "\nusemtl MTL_1\nf 1//1 2//2 3//3\n\n",
         "newmtl MTL_1\nKa 0 5e+307 1e+308\nKd 10 0.5 1\nKs 10 0.5 1\n\n\n",
         "material MTL_1: a colour that is not a finite number is written as 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case loads a different description under the same name p.prt and starts with a
        // state of its own, so indices and material numbers begin at 1 each time.
        protoolkit::ResetSession();
        support::TempFolder target;
        proe::ImportState s;
        s.chordHeight = 0.01;
        s.upAxis = 5;
        ASSERT_TRUE(s.obj.open(target.pathOf("m.obj")));
        ASSERT_TRUE(s.mtl.open(target.pathOf("m.mtl")));
        ASSERT_TRUE(s.log.open(target.pathOf("m.log")));
        s.model = Load("p.prt", c.description);
        s.partNumber = 0;
        ProSurfaceTessellationData* surfaces = nullptr;
        ASSERT_EQ(ProPartTessellate(s.model, 0.1, 0.2, 1, &surfaces), PRO_TK_NO_ERROR);
        int count = 0;
        ProArraySizeGet(surfaces, &count);
        // Standard error is captured around the writing alone and compared whole, so an extra or
        // repeated message fails the case as well.
        testing::internal::CaptureStderr();
        for (int i = 0; i < count; ++i)
            proe::WriteSurface(s, proe::ProeBuild::Quillon4, surfaces[i].surface, c.matrix);
        const std::string said = testing::internal::GetCapturedStderr();
        void* array = surfaces;
        ProArrayFree(&array);
        // A null result means success. The log is not part of this step and is committed on its
        // own before it is read.
        ASSERT_EQ(s.PutOutputsInPlace(), nullptr);
        ASSERT_TRUE(s.log.commit());
        EXPECT_EQ(ReadFile(target.pathOf("m.obj")), c.obj);
        EXPECT_EQ(ReadFile(target.pathOf("m.mtl")), c.mtl);
        const std::string warning = *c.warning ? std::string(c.warning) + "\n" : "";
        EXPECT_EQ(said, warning);
        // The log has the same sentence as standard error with an asterisk and a space in front,
        // and stays empty when there was nothing to warn about.
        EXPECT_EQ(ReadFile(target.pathOf("m.log")), *c.warning ? "* " + warning : "");
    }
}

// A 3 x 2 image of six different colours, stored as PNG under a TX3 name.
QImage SampleImage()
{
    QImage image(3, 2, QImage::Format_RGB32);
    const QRgb colours[6] = {qRgb(255, 0, 0),  qRgb(0, 255, 0),    qRgb(0, 0, 255),
                             qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(255, 255, 255)};
    // Runs row by row: i = 4 is column 1, row 1. With six different colours a mirrored, turned or
    // channel-swapped copy cannot pass for the original.
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, colours[i]);
    return image;
}

TEST_F(SurfaceWriter, TexturesByBuildAndConverterOutcome)
{
    // NAME is replaced by each case's texture, inside a JSON string. The control-character case
    // therefore carries JSON escapes, which become real characters when the part is loaded and are
    // each written as an underscore.
    const std::string tx3Part = R"({"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
        "textures": {"color": {"name": "NAME"}}})";
    const std::string head = "newmtl MTL_1\nKa 1 1 1\nKd 1 1 1\nKs 1 1 1\n";
    struct Case
    {
        const char* what;
        const char* texture;
        proe::ProeBuild build;
        const char* converter; // empty: the built one
        const char* line;      // the texture line, empty for none
        const char* tiff;      // the file expected in the output folder, empty for none
        const char* obj = "m.obj";
        const char* says = ""; // on standard error, besides "cannot convert"
    };
    // An empty line means that the material is still written, but without a texture: a texture
    // that is not found or cannot be converted must not stop the export. No stone.TX3 is ever
    // saved, which makes that case the one with a missing source.
    const Case cases[] = {
        {"converted", "wood.TX3", proe::ProeBuild::Quillon4, "", "map_Kd wood.tif\n", "wood.tif"},
        {"any case of TX3", "oak.tx3", proe::ProeBuild::Plugin, "", "map_Kd oak.tif\n", "oak.tif"},
        {"Quillon2 keeps the name", "wood.TX3", proe::ProeBuild::Quillon2, "", "map_Kd wood.TX3\n",
         ""},
        {"texture path not found", "stone.TX3", proe::ProeBuild::Quillon3, "", "", ""},
        {"converter fails", "wood.TX3", proe::ProeBuild::Quillon4, "/bin/false", "", ""},
        {"converter missing", "wood.TX3", proe::ProeBuild::Quillon4, "/nonexistent/convert", "",
         ""},
        // The OBJ file named as the copy would be: the copy gives way, the OBJ file is written.
        {"the copy would be the OBJ file", "wood.TX3", proe::ProeBuild::Quillon4, "", "", "",
         "wood.tif", "it is the OBJ file being written"},
        {"control characters", "a\\u0001b\\nc.png", proe::ProeBuild::Quillon4, "",
         "map_Kd a_b_c.png\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        protoolkit::ResetSession();
        support::TempFolder dir, target;
        ASSERT_TRUE(SampleImage().save(QString::fromStdString(dir.pathOf("wood.TX3")), "PNG"));
        ASSERT_TRUE(SampleImage().save(QString::fromStdString(dir.pathOf("oak.tx3")), "PNG"));
        std::string appearance = tx3Part;
        appearance.replace(appearance.find("NAME"), 4, c.texture);
        WriteFile(dir.pathOf("p.prt"),
                  Part(appearance, {Triangle(1, 0, 0, "[0,0,1]", "[[0,0],[1,0],[0,1]]")}));
        const std::string path = dir.pathOf("p.prt");
        ProMdl model = nullptr;
        ASSERT_EQ(ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &model),
                  PRO_TK_NO_ERROR);
        // Set anew for every case, so the failing converter of one case does not carry over to the
        // next.
        setenv("PRO_IMAGE_CONVERT_EXE", *c.converter ? c.converter : CONVERT_IMAGE_PROGRAM, 1);

        proe::ImportState s;
        s.outputFolder = target.path() + "/";
        s.chordHeight = 0.01;
        s.model = model;
        // For the case whose OBJ file is called wood.tif this takes the name that the converted
        // wood.TX3 would get in the same folder.
        ASSERT_TRUE(s.obj.open(target.pathOf(c.obj)));
        ASSERT_TRUE(s.mtl.open(target.pathOf("m.mtl")));
        ProSurfaceTessellationData* surfaces = nullptr;
        ASSERT_EQ(ProPartTessellate(model, 0.1, 0.2, 1, &surfaces), PRO_TK_NO_ERROR);
        testing::internal::CaptureStderr();
        proe::WriteSurface(s, c.build, surfaces[0].surface, nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        void* array = surfaces;
        ProArrayFree(&array);
        ASSERT_EQ(s.PutOutputsInPlace(), nullptr);
        EXPECT_EQ(ReadFile(target.pathOf("m.mtl")), head + c.line + "\n\n");
        // The placement is used whether or not the file could be named.
        EXPECT_NE(ReadFile(target.pathOf(c.obj)).find("f 1/1/1 2/2/2 3/3/3\n"), std::string::npos);
        // Only the cases with a converter of their own or an expected message must complain. An
        // empty says is found at position 0, so the second check then holds by itself.
        if (*c.converter || *c.says)
        {
            EXPECT_NE(said.find("cannot convert"), std::string::npos) << said;
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        if (!*c.tiff)
            continue;

        // The TIFF holds the PNG's pixels.
        TIFF* tiff = TIFFOpen(target.pathOf(c.tiff).c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        ASSERT_EQ(width, 3u);
        ASSERT_EQ(height, 2u);
        // One packed RGBA value per pixel. The top-left orientation is asked for because libtiff's
        // plain RGBA read puts the first row at the bottom; this way raster[i] is the pixel at
        // column i % 3, row i / 3.
        std::vector<uint32_t> raster(width * height);
        ASSERT_EQ(
            TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0),
            1);
        TIFFClose(tiff);
        const QImage expected = SampleImage();
        for (uint32_t i = 0; i < width * height; ++i)
        {
            const QRgb want = expected.pixel(i % 3, i / 3);
            EXPECT_EQ(TIFFGetR(raster[i]), static_cast<uint32_t>(qRed(want))) << i;
            EXPECT_EQ(TIFFGetG(raster[i]), static_cast<uint32_t>(qGreen(want))) << i;
            EXPECT_EQ(TIFFGetB(raster[i]), static_cast<uint32_t>(qBlue(want))) << i;
        }
    }
}

TEST_F(SurfaceWriter, ConvertedTextureStaysInTheOutputFolder)
{
    support::TempFolder dir;
    ASSERT_TRUE(SampleImage().save(QString::fromStdString(dir.pathOf("x.TX3")), "PNG"));
    setenv("PRO_IMAGE_CONVERT_EXE", CONVERT_IMAGE_PROGRAM, 1);
    // The output folder lies inside another folder of the test, so a file that escaped through the
    // ".." in the texture name would turn up in out, where the test can look for it.
    const std::string inner = out.pathOf("inner");
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    state.outputFolder = inner + "/";
    // The result is the bare file name for the material. Folders are cut off at a slash or a
    // backslash, and the TX3 ending becomes tif.
    EXPECT_EQ(proe::ConvertTexture(state, dir.pathOf("x.TX3"), "../x.TX3"), "x.tif");
    EXPECT_EQ(proe::ConvertTexture(state, dir.pathOf("x.TX3"), "..\\sub\\y.TX3"), "y.tif");
    // The converted files are looked for after this step, which puts the outputs under their final
    // names.
    ASSERT_EQ(state.PutOutputsInPlace(), nullptr);
    std::ifstream inside(inner + "/x.tif"), outside(out.pathOf("x.tif"));
    EXPECT_TRUE(inside.good());
    EXPECT_FALSE(outside.good());
    testing::internal::CaptureStderr();
    // None of these names has a usable file part after its last separator, so the conversion gives
    // back an empty string.
    for (const char* name : {"", "dir/", "..", "a/."})
        EXPECT_EQ(proe::ConvertTexture(state, dir.pathOf("x.TX3"), name), "") << name;
    testing::internal::GetCapturedStderr();
}

// Stopped while the image converter runs, the export takes the converter's folder and what it
// wrote there with it: nothing is left in the temporary folder.
TEST_F(SurfaceWriter, AnInterruptedTextureConversionLeavesNoScratchFolder)
{
    support::TempFolder dir, scratchRoot;
    ASSERT_TRUE(SampleImage().save(QString::fromStdString(dir.pathOf("x.TX3")), "PNG"));
    // The converter writes half a TIFF and then has its parent stopped.
    const std::string converter = dir.pathOf("convert_image");
    // The script writes to its seventh argument, the output path, then signals the process that
    // started it. The sleep keeps the converter running while its parent deals with the signal, so
    // the clean-up happens in the middle of a conversion.
    WriteFile(converter, "#!/bin/sh\nprintf half > \"$7\"\nkill -TERM $PPID\nsleep 2\n");
    ASSERT_EQ(::chmod(converter.c_str(), 0700), 0);
    setenv("PRO_IMAGE_CONVERT_EXE", converter.c_str(), 1);
    // The conversion runs in a child process because it is meant to die from the signal; the test
    // itself has to survive and look at what is left.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child starts from the default action whatever the test program inherited. With
        // SIGTERM ignored it would not be ended by the signal.
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &defaults, nullptr);
        // Set in the child alone, so the scratch folder lands in a place the test can inspect and
        // the parent's environment stays as it was.
        setenv("TMPDIR", scratchRoot.path().c_str(), 1);
        proe::ConvertTexture(state, dir.pathOf("x.TX3"), "x.TX3");
        // Reached only when the signal did not end the child; status 3 then fails the WIFSIGNALED
        // check. _Exit skips the destructors, so the child does not delete folders that belong to
        // the parent.
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(std::filesystem::is_empty(scratchRoot.path()));
    EXPECT_FALSE(std::filesystem::exists(out.pathOf("x.tif")));
}

TEST(SurfaceWriterTables, UpAxisMapping)
{
    // Three different values make every swap and every change of sign visible. Axis 3, for
    // example, gives (1, -3, 2). Row axis - 1 of the table belongs to an axis, as the axes count
    // from 1.
    const double point[3] = {1, 2, 3};
    const double expected[6][3] = {{-3, 2, 1}, {3, 2, -1}, {1, -3, 2},
                                   {1, 3, -2}, {1, 2, 3},  {1, -2, -3}};
    for (int axis = 1; axis <= 6; ++axis)
    {
        double out[3];
        proe::MapUpAxis(axis, point, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out[k], expected[axis - 1][k]) << "axis " << axis << " coordinate " << k;
    }
}

TEST(SurfaceWriterTables, TextureCoordinatesThroughPlacements)
{
    // (u, v) = (0.75, 0.25): du = 0.25, dv = -0.25.
    struct Case
    {
        ProTexturePlacement p;
        double u, w; // written
    };
    // Turn and scale work about the centre (0.5, 0.5), and W is written negated. For scales 2 and
    // 4, U = 2 * 0.25 + 0.5 = 1 and W = 4 * -0.25 + 0.5 = -0.5, written as 0.5. Offsets are
    // subtracted: 0.75 - 0.1 = 0.65.
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 0, 0}, 0.75, -0.25},       // as given, v written negated
        {{0, 0, 0, 1, 1, 1, 1}, -0.75, 0.25},       // both flips
        {{0.1f, 0.2f, 0, 1, 1, 0, 0}, 0.65, -0.05}, // offsets subtract
        {{0, 0, 0, 2, 4, 0, 0}, 1.0, 0.5},          // scales: 0.5 + 0.5, -(0.5 - 1)
        {{0, 0, 180, 1, 1, 0, 0}, 0.25, -0.75},     // half turn: U = 0.5 - du, W = 0.5 - dv
        {{0, 0, 90, 1, 1, 0, 0}, 0.75, -0.75},      // U = -dv + 0.5, W = du + 0.5
    };
    for (const Case& c : cases)
    {
        double out[2];
        proe::PlacedTextureCoordinates(c.p, 0.75f, 0.25f, out);
        // Values such as 0.1f have no exact binary form and the turns go through sine and cosine,
        // hence a tolerance instead of equality.
        EXPECT_NEAR(out[0], c.u, 1e-6) << c.p.angle << " " << c.p.scale_u;
        EXPECT_NEAR(out[1], c.w, 1e-6) << c.p.angle << " " << c.p.scale_u;
    }
}

TEST(SurfaceWriterTables, ChordHeightFromOutline)
{
    struct Case
    {
        double outline[2][3];
        double factor, height;
    };
    // The height is the smallest non-zero extent times 0.005 times the factor. The second outline
    // has extents 4, 4 and 2, so 2 counts although the corners are not sorted. An outline that is
    // a single point gives 0, the value with which WriteSurface writes nothing.
    const Case cases[] = {
        {{{0, 0, 0}, {10, 20, 4}}, 0.5, 4 * 0.005 * 0.5},
        {{{5, -2, 1}, {1, 2, 3}}, 1, 2 * 0.005},   // corners in any order
        {{{0, 0, 7}, {10, 20, 7}}, 1, 10 * 0.005}, // flat: the smallest non-zero extent
        {{{1, 1, 1}, {1, 1, 1}}, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(proe::ChordHeightFromOutline(c.outline, c.factor), c.height);
}

} // namespace
