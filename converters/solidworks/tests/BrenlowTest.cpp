// Brenlow run as a child process in a private folder on the committed fixtures
// (readers/solidworks/tests/data/make_models.sh); its OBJ and MTL are compared with what the
// model descriptions in readers/solidworks/tests/support/SwFixtureModels.h give, worked out
// by hand.
#include "core/tests/support/ConverterSafety.h"
#include "core/tests/support/RunProgram.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using support::test::data_path;
using Point = std::array<double, 3>;
using Colour = std::array<double, 4>;
// A face corner: position, texture and normal index (0: none), as written.
using Corner = std::array<int, 3>;
using Face = std::vector<Corner>;

// One usemtl line with the faces that follow it, up to the next usemtl. Two runs under the same
// material stay two groups, so the order and splitting of the groups are compared as well.
struct Group
{
    std::string material;
    std::vector<Face> faces;
};

// The zero defaults differ from every expected material, whose colours end in 1 and whose d is 1.
// An MTL entry without its Kd, Ka, Ks or d line therefore fails the comparison instead of passing
// by default.
struct Material
{
    Colour kd{};
    Colour ka{};
    Colour ks{};
    double d = 0;
    // Stays empty without a map_Kd line, so an unwanted texture fails just as an absent one does.
    std::optional<std::string> map;
};

// Holds both what Parse reads and what the expected-output functions build. Face corners keep the
// 1-based numbers of the OBJ text, so corner index 1 means v[0], vt[0] or vn[0].
struct ObjOutput
{
    std::vector<std::string> header;
    std::vector<Point> v, vn;
    std::vector<std::array<double, 2>> vt;
    std::vector<Group> groups;
    std::map<std::string, Material> materials;
};

// The default material of every document: 0.7 grey, no specular.
const Material kDefaultMaterial{{0.7, 0.7, 0.7, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 1, std::nullopt};

// Splits at CR LF only; a bare line feed stays inside its line. Blank lines are kept as empty
// strings, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
        {
            // The tail is marked rather than dropped: "a\r\nb" gives "a" and "b <no CR LF>", so a
            // header line or material name without its line end no longer equals the expected one.
            lines.push_back(text.substr(start) + " <no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Reads the next N numbers of a line whose key has already been taken off the stream. Numbers that
// are absent or unreadable come out as 0, and text after the Nth is not looked at.
template <std::size_t N> std::array<double, N> Numbers(std::istringstream& in)
{
    std::array<double, N> values{};
    for (double& value : values)
        in >> value;
    return values;
}

// Splits at the slashes: "5/1/5" gives {5, 1, 5}, and "3//3" gives {3, 0, 3} because the empty
// middle part becomes 0. OBJ indices start at 1, so 0 cannot be mistaken for a real one. A part
// that is not a number makes std::stoi throw.
Corner ParseCorner(const std::string& text)
{
    Corner corner{};
    std::istringstream in(text);
    std::string part;
    for (int i = 0; i < 3 && std::getline(in, part, '/'); ++i)
        corner[i] = part.empty() ? 0 : std::stoi(part);
    return corner;
}

// Reads the OBJ text first, then the MTL text, choosing by the first word of each line. Unknown
// lines are recorded as failures without stopping, so one run reports them all. "usemtl ", "newmtl
// " and "map_Kd " are each 7 characters long, which is why the names start at substr(7) and keep
// any blanks inside them.
ObjOutput Parse(const std::string& obj, const std::string& mtl)
{
    ObjOutput out;
    for (const std::string& line : Lines(obj))
    {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "#" || key == "mtllib")
            out.header.push_back(line);
        else if (key == "v")
            out.v.push_back(Numbers<3>(in));
        else if (key == "vn")
            out.vn.push_back(Numbers<3>(in));
        else if (key == "vt")
            out.vt.push_back(Numbers<2>(in));
        else if (key == "usemtl")
            out.groups.push_back({line.substr(7), {}});
        else if (key == "f")
        {
            // The line cannot be empty here, since its key was just read as "f", so back() is
            // valid.
            EXPECT_EQ(line.back(), ' ') << "every corner is followed by a blank: " << line;
            Face face;
            std::string corner;
            // Extraction skips blanks, so the blank after the last corner does not produce an
            // extra, empty corner.
            while (in >> corner)
                face.push_back(ParseCorner(corner));
            if (!out.groups.empty())
                out.groups.back().faces.push_back(face);
            else
                ADD_FAILURE() << "face before usemtl: " << line;
        }
        else if (!line.empty())
            ADD_FAILURE() << "unexpected OBJ line: " << line;
    }
    // Points into out.materials. Inserting into a std::map leaves its other entries where they
    // are, so the pointer holds until the next newmtl moves it on. It is null until the first
    // newmtl.
    Material* current = nullptr;
    for (const std::string& line : Lines(mtl))
    {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "newmtl")
            current = &out.materials[line.substr(7)];
        else if (current == nullptr)
        {
            // Blank lines are accepted before the first material because the MTL text opens with
            // one.
            if (!line.empty())
                ADD_FAILURE() << "MTL line outside a material: " << line;
        }
        else if (key == "Kd")
            current->kd = Numbers<4>(in);
        else if (key == "Ka")
            current->ka = Numbers<4>(in);
        else if (key == "Ks")
            current->ks = Numbers<4>(in);
        else if (key == "d")
            in >> current->d;
        else if (key == "map_Kd")
            current->map = line.substr(7);
        else if (!line.empty())
            ADD_FAILURE() << "unexpected MTL line: " << line;
    }
    return out;
}

// Compares element by element once the counts agree. The ASSERT leaves only this function, so the
// caller still goes on to its other comparisons, and it keeps the loop from indexing past the
// shorter list. Messages count elements from 1, as OBJ indices do, and components from 0.
template <std::size_t N>
void ExpectNear(const std::vector<std::array<double, N>>& written,
                const std::vector<std::array<double, N>>& expected, double tolerance,
                const char* what)
{
    ASSERT_EQ(written.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t a = 0; a < N; ++a)
            EXPECT_NEAR(written[i][a], expected[i][a], tolerance)
                << what << " " << i + 1 << ", component " << a;
}

void ExpectMaterial(const Material& written, const Material& expected, const std::string& name)
{
    // Six significant digits are written.
    constexpr double kTolerance = 1e-6;
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(written.kd[i], expected.kd[i], kTolerance) << name << " Kd " << i;
        EXPECT_NEAR(written.ka[i], expected.ka[i], kTolerance) << name << " Ka " << i;
        EXPECT_NEAR(written.ks[i], expected.ks[i], kTolerance) << name << " Ks " << i;
    }
    // The opacity and the texture name are compared exactly; only the colours are given a
    // tolerance.
    EXPECT_EQ(written.d, expected.d) << name;
    EXPECT_EQ(written.map, expected.map) << name;
}

// Compares everything in written order except the materials, which are matched by name, so their
// order in the MTL file does not matter here.
void ExpectOutput(const ObjOutput& written, const ObjOutput& expected)
{
    EXPECT_EQ(written.header, expected.header);
    // The positions are whole numbers apart from the turn's rounding, so they hold to 1e-9.
    ExpectNear(written.v, expected.v, 1e-9, "v");
    ExpectNear(written.vn, expected.vn, 1e-9, "vn");
    // Six significant digits are written: the coordinates below 2 hold to within 5e-6.
    ExpectNear(written.vt, expected.vt, 5e-6, "vt");
    // Fatal, because the loop below indexes both lists with the same number.
    ASSERT_EQ(written.groups.size(), expected.groups.size());
    for (std::size_t g = 0; g < expected.groups.size(); ++g)
    {
        EXPECT_EQ(written.groups[g].material, expected.groups[g].material) << "group " << g;
        EXPECT_EQ(written.groups[g].faces, expected.groups[g].faces) << "group " << g;
    }
    std::set<std::string> writtenNames, expectedNames;
    for (const auto& [name, material] : written.materials)
        writtenNames.insert(name);
    for (const auto& [name, material] : expected.materials)
    {
        expectedNames.insert(name);
        // A material absent from the output is passed over here and reported by the comparison of
        // the name sets below, which also catches materials that should not have been written.
        if (const auto found = written.materials.find(name); found != written.materials.end())
            ExpectMaterial(found->second, material, name);
    }
    EXPECT_EQ(writtenNames, expectedNames);
}

// Takes the output name without its extension: "model" gives "mtllib model.mtl". The order of the
// two lines counts.
std::vector<std::string> Header(const std::string& outputName)
{
    return {"# Generated By Quorin Studio", "mtllib " + outputName + ".mtl"};
}

// Worked out by hand from the descriptions. Parts turn (x, y, z) into (x, -z, y); texture
// coordinates are scaled, then turned; a triangle whose winding disagrees with its first
// corner's normal is written reversed; a zero normal shows the stored strip order.
ObjOutput SmallPartOutput(const std::string& outputName)
{
    // The turn is a rotation, so it does not flip any winding by itself. Material__0 is expected
    // in the MTL even though no group uses it.
    ObjOutput o;
    o.header = Header(outputName);
    // By the turn, (1,1,2) becomes (1,-2,1). The eleven positions are numbered through all faces:
    // 1 to 4, 5 to 7 and 8 to 11.
    o.v = {// face 1a, (0,0,2) (1,0,2) (0,1,2) (1,1,2)
           {0, -2, 0},
           {1, -2, 0},
           {0, -2, 1},
           {1, -2, 1},
           // face 1b, (0,0,0) (2,0,0) (0,2,0)
           {0, 0, 0},
           {2, 0, 0},
           {0, 0, 2},
           // face 2a: the strip of 2 draws nothing, so (5,0,0) and (6,0,0) are not written;
           // (5,0,1) (6,0,1) (5,1,1) (6,1,1)
           {5, -1, 0},
           {6, -1, 0},
           {5, -1, 1},
           {6, -1, 1}};
    // One normal for each position, so both share an index in the faces. A stored (0,0,-1) turns
    // into (0,1,0), and (0,0,1) into (0,-1,0).
    o.vn = {{0, 1, 0},  {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, -1, 0}, {0, -1, 0},
            {0, -1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // (0,0) (1,0) (0,1) scaled by (2, 0.5): (0,0) (2,0) (0,0.5); turned by 30 degrees:
    // (u cos - v sin, v cos + u sin).
    o.vt = {{0, 0}, {1.7320508075688772, 1}, {-0.25, 0.4330127018922193}};
    // Strip triangle 0 1 2 is corners 1 2 3, written reversed as 3 2 1; 1 3 2 is 2 4 3, written as
    // 3 4 2. In the last face, strip vertex 2 is the first one written and has index 8, so 2 3 4
    // becomes 8 9 10.
    o.groups = {
        // Strip triangles 0 1 2 and 1 3 2 wind about +z; the normals point to -z.
        {"GreenPaint", {{{3, 0, 3}, {2, 0, 2}, {1, 0, 1}}, {{3, 0, 3}, {4, 0, 4}, {2, 0, 2}}}},
        {"Wood", {{{5, 1, 5}, {6, 2, 6}, {7, 3, 7}}}},
        // Strip triangles 2 3 4 and 3 5 4, as stored.
        {"Steel", {{{8, 0, 8}, {9, 0, 9}, {10, 0, 10}}, {{9, 0, 9}, {11, 0, 11}, {10, 0, 10}}}},
    };
    // 0x3366CC is red 0xCC, green 0x66, blue 0x33: 0.8, 0.4, 0.2 of 255.
    o.materials = {
        {"Material__0", kDefaultMaterial},
        {"Steel", {{0.8, 0.4, 0.2, 1}, {0, 0, 0, 1}, {0.4, 0.2, 0.1, 1}, 1, std::nullopt}},
        {"GreenPaint", {{0, 0.5, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, 1, std::nullopt}},
        {"Wood", {{0.6, 0.4, 0.2, 1}, {0, 0, 0, 1}, {0.15, 0.1, 0.05, 1}, 1, "oak.png"}},
    };
    return o;
}

// Components place (x, y, z) as p R + t, then turn it like a part.
ObjOutput AssemblyOutput(const std::string& outputName)
{
    ObjOutput o;
    o.header = Header(outputName);
    // The second component tells p R from R p: (1,0,0) picks the first row, (0,1,0), and moves to
    // (10,1,0), which turns into (10,0,1). Multiplying the other way round would give (10,0,-1).
    o.v = {// moved by (0,0,5)
           {0, -5, 0},
           {1, -5, 0},
           {0, -5, 1},
           // rows (0,1,0) (-1,0,0) (0,0,1), moved by (10,0,0): (10,0,0) (10,1,0) (9,0,0)
           {10, 0, 0},
           {10, 0, 1},
           {9, 0, 0}};
    // Normals take the rotation but not the move. The second component rotates about z, so its
    // (0,0,1) normals stay as they are and turn into (0,-1,0) like those of the first.
    o.vn = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
    // The hidden third component writes nothing, not even its material.
    o.groups = {{"Red", {{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}}},
                {"Blue", {{{4, 0, 4}, {5, 0, 5}, {6, 0, 6}}}}};
    o.materials = {
        {"Material__0", kDefaultMaterial},
        {"Red", {{1, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, 1, std::nullopt}},
        {"Blue", {{0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}, 1, std::nullopt}},
    };
    return o;
}

// Positions, normals, texture coordinates and groups stay empty, and the count checks in
// ExpectOutput then require the written file to have none either.
ObjOutput DrawingOutput(const std::string& outputName)
{
    ObjOutput o;
    o.header = Header(outputName);
    o.materials = {{"Material__0", kDefaultMaterial}};
    return o;
}

ObjOutput OldPartOutput(const std::string& outputName)
{
    ObjOutput o;
    o.header = Header(outputName);
    // The stored corners (1,0,0) (0,1,0) (0,0,1) after the turn. They wind about (1,1,1), which
    // agrees with the normal (1,0,0), so the triangle keeps its stored order.
    o.v = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    o.vn = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    o.groups = {{"Yellow", {{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}}}};
    o.materials = {
        {"Material__0", kDefaultMaterial},
        {"Yellow", {{1, 1, 0, 1}, {0, 0, 0, 1}, {1, 1, 0, 1}, 1, std::nullopt}},
    };
    return o;
}

// Puts the program path before the arguments and returns what RunProgram reports. The child works
// inside the test's folder, so a file it creates under a relative name also shows up in FilesIn.
int RunBrenlow(const std::vector<std::string>& arguments, const support::TempFolder& folder)
{
    std::vector<std::string> command{QUORIN_BRENLOW_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    quorin::test::ProgramRedirects redirects;
    redirects.workingFolder = folder.path();
    return quorin::test::RunProgram(command, redirects);
}

// Lists the names directly inside the folder, without descending. The set removes the dependence
// on directory order, which is unspecified.
std::set<std::string> FilesIn(const support::TempFolder& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(Brenlow, EachFixtureGivesTheHandWorkedObjAndMtl)
{
    // Four of the seven fixtures share SmallPartOutput: however the part is stored, the output
    // must be the same.
    const struct
    {
        const char* fixture;
        ObjOutput (*expected)(const std::string&);
    } cases[] = {
        {"part.SLDPRT", SmallPartOutput},       {"part_zlb.SLDPRT", SmallPartOutput},
        {"part_zlb16.sldprt", SmallPartOutput}, {"part_imploded.sldlfp", SmallPartOutput},
        {"assembly.SLDASM", AssemblyOutput},    {"drawing.SLDDRW", DrawingOutput},
        {"old_part.sldprt", OldPartOutput},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        // A new folder for each fixture, so the exact file list below cannot be satisfied by files
        // of an earlier run.
        support::TempFolder folder;
        // Without an extension the output gets ".obj".
        ASSERT_EQ(RunBrenlow({"x", data_path(c.fixture), folder.pathOf("model")}, folder), 0);
        ASSERT_EQ(FilesIn(folder), (std::set<std::string>{"model.obj", "model.mtl"}));
        ExpectOutput(Parse(support::test::read_text(folder.pathOf("model.obj")),
                           support::test::read_text(folder.pathOf("model.mtl"))),
                     c.expected("model"));
    }
}

// Compares the raw text, which also pins what Parse lets through: blank lines, the order of the
// entries and surplus numbers. Here the output name already ends in ".obj", and the material file
// must be d.mtl.
TEST(Brenlow, DrawingsGiveTheTwoHeaderLinesAndTheDefaultMaterialOnly)
{
    support::TempFolder folder;
    ASSERT_EQ(RunBrenlow({"x", data_path("drawing.SLDDRW"), folder.pathOf("d.obj")}, folder), 0);
    EXPECT_EQ(support::test::read_text(folder.pathOf("d.obj")),
              "# Generated By Quorin Studio\r\nmtllib d.mtl\r\n");
    EXPECT_EQ(support::test::read_text(folder.pathOf("d.mtl")),
              "\r\nnewmtl Material__0\r\nKd 0.7 0.7 0.7 1\r\nKa 0 0 0 1\r\nKs 0 0 0 1\r\nd 1\r\n");
}

// SolidWorks files that cannot be read say why on standard error and in the log beside the
// output, and write nothing else.
TEST(Brenlow, UnreadableInputsEndWithZeroAndNoOutput)
{
    // Shared by all cases. Since the full listing is checked after each one, an output left by any
    // case fails at once.
    support::TempFolder folder;
    // A valid part under an ending that names no SolidWorks file.
    std::filesystem::copy_file(data_path("part.SLDPRT"), folder.pathOf("part.txt"));
    const std::pair<std::string, const char*> cases[] = {
        {folder.pathOf("part.txt"), "its name ends in none of the endings"},
        {data_path("part_model_4101.sldprt"), "its version stamps (model 4101, display lists"},
        {data_path("part_display_lists_628.sldprt"),
         "its version stamps (model 4100, display "
         "lists 628) are not of a version that is read"},
        {data_path("part_without_display_lists.sldprt"), "it holds no readable display lists"},
        {data_path("not_compound.sldprt"), "not a SolidWorks file (no compound file)"},
    };
    for (const auto& [input, reason] : cases)
    {
        SCOPED_TRACE(input);
        // Standard error is captured in a folder of its own, so that stderr.txt does not appear in
        // the listing of the working folder.
        const support::TempFolder captures;
        quorin::test::ProgramRedirects redirects;
        redirects.workingFolder = folder.path();
        redirects.standardError = captures.pathOf("stderr.txt");
        // An unreadable input still ends with exit status 0, so the status alone does not tell a
        // failed conversion from a successful one; the message and the file list do.
        EXPECT_EQ(quorin::test::RunProgram(
                      {QUORIN_BRENLOW_PROGRAM, "x", input, folder.pathOf("out.obj")}, redirects),
                  0);
        const std::string line = "cannot read \"" + input + "\": " + reason;
        // rfind with position 0 matches only at the very start, so the message must come first on
        // standard error. The reasons in the table may be just the beginning of the full text. In
        // the log, the line may stand anywhere.
        EXPECT_EQ(support::test::read_text(captures.pathOf("stderr.txt")).rfind(line, 0), 0u)
            << support::test::read_text(captures.pathOf("stderr.txt"));
        EXPECT_NE(support::test::read_text(folder.pathOf("error_log.txt")).find(line),
                  std::string::npos);
        EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"error_log.txt", "part.txt"}));
    }
}

// Describes the converter for the shared safety checks; each test below builds its own copy and so
// reads the fixture again. The cut input is the first half of a valid part: its beginning is
// intact, so the expected reason is a damaged compound file and not a foreign one.
quorin::test::ConverterUnderTest Brenlow()
{
    const std::string part = support::test::read_text(data_path("part.SLDPRT"));
    quorin::test::ConverterUnderTest brenlow;
    brenlow.program = QUORIN_BRENLOW_PROGRAM;
    brenlow.fixture = data_path("part.SLDPRT");
    brenlow.extension = ".sldprt";
    brenlow.cutBytes = part.substr(0, part.size() / 2);
    brenlow.foreignReason = "not a SolidWorks file (no compound file)";
    brenlow.cutReason = "its compound file is damaged";
    return brenlow;
}

TEST(BrenlowSafety, OutputsNamingTheInputAreRefused)
{
    quorin::test::ExpectOutputsNamingTheInputRefused(Brenlow());
}

TEST(BrenlowSafety, FailedReadsWriteNothingAndSayWhy)
{
    quorin::test::ExpectFailedReadsToWriteNothing(Brenlow());
}

TEST(BrenlowSafety, InputsThatAreNoRegularFileAreReadOnceWithinTheBudget)
{
    quorin::test::ExpectInputsThatAreNoRegularFileRead(Brenlow());
}

TEST(BrenlowSafety, ShortCommandLinesPrintUsage)
{
    quorin::test::ExpectShortCommandLinesToPrintUsage(Brenlow());
}

TEST(BrenlowSafety, NoFileIsWrittenThroughALink)
{
    quorin::test::ExpectNoFileWrittenThroughALink(Brenlow());
}

TEST(BrenlowSafety, OutputsWithoutAFileNameAreRefused)
{
    quorin::test::ExpectOutputsWithoutAFileNameRefused(Brenlow());
}

TEST(BrenlowSafety, OutputsStayTheirOwnWithoutStandardStreamsAndKeepTheirModes)
{
    quorin::test::ExpectOutputsToStayTheirOwn(Brenlow());
}

} // namespace
