#include "converters/sketchup/QuorinSketchUpReader.h"
#include "converters/sketchup/QuorinSketchUpBinding.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinCamera.h"
#include "core/QuorinDocument.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/ConverterSafety.h"
#include "core/tests/support/RunProgram.h"
#include "core/tests/support/TextureLines.h"
#include "platform/sketchup/SketchUpInterfaces.h"
#include "support/TempFolder.h"
#include "support/TextConversion.h"
#include "support/tests/support/AclText.h"
#include "support/tests/support/SystemUsers.h"

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace
{

namespace fs = std::filesystem;
using namespace quorin::sketchup;

std::string DataPath(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// CR LF line ends dropped; material keys without the document's random UUID.
std::string WithoutUuids(const std::string& text)
{
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain.push_back(c);
    return std::regex_replace(plain, std::regex("4_[0-9a-f-]{36}_"), "M");
}

// Slot of a virtual method in its interface (Itanium layout: a virtual member pointer holds
// one more than the byte offset into the vtable).
template <class M> std::ptrdiff_t SlotOf(M method)
{
    struct Raw
    {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(M) == sizeof(Raw));
    std::memcpy(&raw, &method, sizeof raw);
    return static_cast<std::ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

TEST(SketchUpInterfacesTest, MethodsSitAtTheirPositions)
{
    using namespace skp;
    const std::pair<std::ptrdiff_t, std::ptrdiff_t> slots[] = {
        {SlotOf(&SketchUpUnknown::QueryInterface), 0},
        {SlotOf(&SketchUpUnknown::Release), 2},
        {SlotOf(&SketchUpApplication::CreateTextureWriter), 9},
        {SlotOf(&SketchUpModelLoader::OpenModel), 3},
        {SlotOf(&SketchUpModel::GetCamera), 10},
        {SlotOf(&SketchUpEntities::GetFaces), 5},
        {SlotOf(&SketchUpEntities::GetComponentInstances), 11},
        {SlotOf(&SketchUpEntities::GetGroups), 15},
        {SlotOf(&SketchUpEntityList::GetCount), 3},
        {SlotOf(&SketchUpEntityList::GetItem), 4},
        {SlotOf(&SketchUpDrawingElement::IsVisible), 3},
        {SlotOf(&SketchUpDrawingElement::HasMaterial), 5},
        {SlotOf(&SketchUpDrawingElement::GetMaterial), 6},
        {SlotOf(&SketchUpMaterial::GetName), 3},
        {SlotOf(&SketchUpMaterial::HasTexture), 5},
        {SlotOf(&SketchUpMaterial::GetColor), 6},
        {SlotOf(&SketchUpMaterial::GetOpacity), 8},
        {SlotOf(&SketchUpMaterial::HasOpacity), 9},
        {SlotOf(&SketchUpFace::CreateMesh), 11},
        {SlotOf(&SketchUpFace::GetBackMaterial), 12},
        {SlotOf(&SketchUpFace::GetFrontMaterial), 13},
        {SlotOf(&SketchUpFace::CreateUVMapper), 16},
        {SlotOf(&SketchUpFace::CreateMeshWithUVMapper), 17},
        {SlotOf(&SketchUpGroup::GetEntities), 3},
        {SlotOf(&SketchUpGroup::GetTransform), 4},
        {SlotOf(&SketchUpComponentInstance::GetTransform), 5},
        {SlotOf(&SketchUpTransform::GetData), 3},
        {SlotOf(&SketchUpPoint3d::GetX), 4},
        {SlotOf(&SketchUpVector3d::GetZ), 6},
        {SlotOf(&SketchUpCamera::GetEye), 8},
        {SlotOf(&SketchUpCamera::GetTarget), 9},
        {SlotOf(&SketchUpCamera::GetUp), 10},
        {SlotOf(&SketchUpCamera::GetFieldOfView), 16},
        {SlotOf(&SketchUpPolygonMesh::GetPolygonCount), 3},
        {SlotOf(&SketchUpPolygonMesh::GetPointCount), 4},
        {SlotOf(&SketchUpPolygonMesh::GetPoint), 10},
        {SlotOf(&SketchUpPolygonMesh::GetPolygonVertexIndex), 12},
        {SlotOf(&SketchUpPolygonMesh::GetFrontUVQ), 14},
        {SlotOf(&SketchUpPolygonMesh::GetBackUVQ), 15},
        {SlotOf(&SketchUpPolygonMesh::GetNormal), 16},
        {SlotOf(&SketchUpTextureWriter::LoadFaceTexture), 3},
        {SlotOf(&SketchUpTextureWriter::LoadGroupTexture), 5},
        {SlotOf(&SketchUpTextureWriter::GetFaceTextureHandle), 7},
        {SlotOf(&SketchUpTextureWriter::GetGroupTextureHandle), 8},
        {SlotOf(&SketchUpTextureWriter::GetTextureFileName), 10},
        {SlotOf(&SketchUpTextureWriter::WriteAllTextures), 11},
        {SlotOf(&SketchUpTextureWriterEx::LoadInstanceTexture), 17},
        {SlotOf(&SketchUpTextureWriterEx::GetInstanceTextureHandle), 19},
        {SlotOf(&SketchUpErrorInfo::GetDescription), 3},
    };
    for (std::size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i].first, slots[i].second) << "entry " << i;
    EXPECT_EQ(FormatInterfaceId(SketchUpComponentInstance::kId),
              "{92868017-548A-40AA-843E-19F20114D00A}");
}

TEST(SketchUpInterfacesTest, SystemTextCarriesItsLengthAndSurvivesConversion)
{
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, u'b'};
    skp::SystemText text = skp::AllocSystemText(units, 4);
    ASSERT_NE(text, nullptr);
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - 4, 4);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(text[4], 0);
    EXPECT_EQ(TakeSystemText(text).GetStdWString(), std::wstring(L"a\U0001F600b"));
    const CQuorinSystemTextArgument argument(CQuorinString(L"x\U0001F600"));
    EXPECT_EQ(skp::SystemTextLength(argument.Get()), 3u);
}

TEST(SketchUpTextureFolderTest, FollowsTheOutputPath)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\out\\model.obj", L"C:/out/model_Textures/"},
        {L"/tmp/a.b/model.obj", L"/tmp/a.b/model_Textures/"},
        {L"model.v2.obj", L"model.v2_Textures/"},
        {L"out/model", L"out/model_Textures/"},
    };
    for (const auto& [output, folder] : cases)
        EXPECT_EQ(TextureFolderFor(CQuorinString(output)).GetStdWString(), std::wstring(folder))
            << support::wide_to_utf8(output);
}

class SketchUpReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorin::ResetProcessState();
        SetLibraryCandidates({QUORIN_SKETCHUP_LIBRARY});
        void* library = dlopen(QUORIN_SKETCHUP_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr);
        m_liveObjects = reinterpret_cast<skp::LiveObjectCountFunction>(
            dlsym(library, skp::kLiveObjectCountExport));
        ASSERT_NE(m_liveObjects, nullptr);
        m_cwd = fs::current_path();
        fs::current_path(m_folder.path());
    }
    void TearDown() override
    {
        fs::current_path(m_cwd);
        quorin::ResetProcessState();
        EXPECT_EQ(m_liveObjects(), 0);
    }
    // alive: what the library holds afterwards, the application once it was bound.
    CQuorinDocument* Import(const std::string& model, int alive = 1)
    {
        CQuorinSketchUpReader reader;
        reader.SetTextureFolder(CQuorinString((m_folder.path() + "/").c_str()));
        CQuorinDocument* document = reader.Import(CQuorinString(model.c_str()));
        m_failure = reader.GetFailureReason();
        // Only the process-wide application stays alive between imports.
        EXPECT_EQ(m_liveObjects(), alive);
        return document;
    }
    std::string ErrorLog() const { return ReadText(m_folder.pathOf("error_log.txt")); }
    // The last line of the log: every failed import appends one, naming the model and the
    // reason, which the reader also hands to its caller; "cannot convert" once the model was
    // read.
    std::string LastLogLine(const std::string& model, const std::string& what = "cannot read") const
    {
        const std::string log = ErrorLog();
        EXPECT_TRUE(!log.empty() && log.back() == '\n') << log;
        const std::size_t start = log.rfind('\n', log.size() - 2);
        const std::string line = log.substr(start == std::string::npos ? 0 : start + 1);
        EXPECT_EQ(line, what + " \"" + model + "\": " + m_failure + "\n");
        return m_failure;
    }

    support::TempFolder m_folder{"skpreader-"};
    fs::path m_cwd;
    skp::LiveObjectCountFunction m_liveObjects = nullptr;
    std::string m_failure;
};

TEST_F(SketchUpReaderTest, BuildsCameraNodesAndObjects)
{
    CQuorinDocument* document = Import(DataPath("textured.json"));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetEntityCount(eQuorinTypeCamera), 2);
    const CQuorinCamera* camera = document->GetCamera(1);
    EXPECT_EQ(camera->GetName().GetStdWString(), std::wstring(L"Camera1"));
    EXPECT_EQ(document->GetCurrentCameraID().GetIndex(), 1);
    const CQuorin3DVertex target = camera->GetTarget();
    EXPECT_NEAR(target.GetX(), 0.0, 1e-12);
    EXPECT_NEAR(target.GetY(), -9.0, 1e-12); // eye + unit direction
    EXPECT_NEAR(target.GetZ(), 2.0, 1e-12);
    EXPECT_NEAR(camera->GetUp().GetZ(), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(camera->GetProjection().m_fieldOfView, 30.0);
    EXPECT_DOUBLE_EQ(camera->GetProjection().m_aspect, 1280.0 / 720.0);
    EXPECT_EQ(camera->GetProjection().m_kind, 0);
    // Three materials, one object each.
    EXPECT_EQ(document->GetEntityCount(eQuorinType3DObject), 4);

    // Every visible group gets a node in each walk; the hidden one none.
    document = Import(DataPath("groups.json"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetEntityCount(eQuorinTypeTransformNode), 1 + 2);
    // Red at the top, Stone and Red inside the group.
    EXPECT_EQ(document->GetEntityCount(eQuorinType3DObject), 1 + 3);
}

TEST_F(SketchUpReaderTest, ComponentInstanceWithTexturedMaterial)
{
    CQuorinDocument* document = Import(DataPath("instance.json"));
    ASSERT_NE(document, nullptr);
    // One node per walk for the visible instance; none for the hidden one inside it.
    ASSERT_EQ(document->GetEntityCount(eQuorinTypeTransformNode), 1 + 2);
    // The 16 numbers come column by column: (0, 1, 0) is the first column.
    const CQuorinMatrix& matrix = document->GetTransformNode(2)->GetTransform()->GetMatrix();
    const double expected[4][4] = {{0, -1, 0, 3}, {1, 0, 0, 4}, {0, 0, 1, 5}, {0, 0, 0, 1}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(matrix(row, column), expected[row][column]) << row << "," << column;

    ASSERT_EQ(document->GetEntityCount(eQuorinType3DObject), 2);
    const CQuorinMaterial* material = document->Get3DObject(1)->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName().GetStdWString(), std::wstring(L"Tile"));
    const CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial();
    EXPECT_DOUBLE_EQ(general->GetDiffuseColor().GetRed(), 10.0 / 255.0);
    EXPECT_DOUBLE_EQ(general->GetDiffuseColor().GetAlpha(), 0.25);
    EXPECT_DOUBLE_EQ(general->GetAmbientColor().GetAlpha(), 1.0);
    EXPECT_DOUBLE_EQ(general->GetAlpha(), 0.25);
    // The folder and the name after the library's last separator, stored with '\\'.
    std::string expectedName = m_folder.path() + "/tile.png";
    std::replace(expectedName.begin(), expectedName.end(), '/', '\\');
    EXPECT_EQ(support::wide_to_utf8(general->GetTexture(0).GetFilename().GetStdWString()),
              expectedName);
}

TEST_F(SketchUpReaderTest, TruncatedDescriptionsFailCleanly)
{
    const std::string model = ReadText(DataPath("textured.json"));
    // The description ends in "}\n": every shorter cut is incomplete JSON.
    for (std::size_t length = 0; length + 2 < model.size(); length += 11)
    {
        WriteText(m_folder.pathOf("cut.json"), model.substr(0, length));
        EXPECT_EQ(Import(m_folder.pathOf("cut.json")), nullptr) << length;
        EXPECT_EQ(LastLogLine(m_folder.pathOf("cut.json")),
                  "SketchUp library error 0x80004005 in {D9B338BF-6B14-4813-AB17-DA7E7C64CAB5}: "
                  "the library cannot open it as a SketchUp model: it is not valid JSON");
    }
}

// Where a whole number is needed, a fraction or a number the library cannot hold makes the
// description unreadable, instead of a corner cut to another point, a colour or a code wrapped.
TEST_F(SketchUpReaderTest, NumbersThatAreNotWholeOrTooLargeFailCleanly)
{
    const struct
    {
        const char* what;
        const char* color;
        const char* polygon;
        const char* fail;
        const char* reason; // the library's, or null when the description reads
    } cases[] = {
        {"whole numbers written as reals", "[255, 0.0, 1e2]", "[1, 2.0, -3]", "{}", nullptr},
        {"a huge corner", "[255, 0, 0]", "[1, 26666666666666666666666, 3]", "{}",
         R"("polygons" needs numbers from -2147483647 to 2147483647)"},
        {"a fractional corner", "[255, 0, 0]", "[1, 2.5, 3]", "{}",
         R"("polygons" needs whole numbers)"},
        {"a corner beyond an int", "[255, 0, 0]", "[1, -2147483648, 3]", "{}",
         R"("polygons" needs numbers from -2147483647 to 2147483647)"},
        {"a huge colour", "[1e30, 0, 0]", "[1, 2, 3]", "{}",
         R"("color" needs numbers from 0 to 255)"},
        {"a colour beyond a byte", "[256, 0, 0]", "[1, 2, 3]", "{}",
         R"("color" needs numbers from 0 to 255)"},
        {"a code beyond 32 bits", "[255, 0, 0]", "[1, 2, 3]",
         R"({"SketchUpFace::CreateMesh": "180004004"})",
         R"("fail" of "SketchUpFace::CreateMesh" needs a code of 32 bits)"},
        {"a code that is no whole number", "[255, 0, 0]", "[1, 2, 3]",
         R"({"SketchUpFace::CreateMesh": 1e30})",
         R"("fail" of "SketchUpFace::CreateMesh" needs numbers from -2147483648 to 4294967295)"},
        {"a reason naming a key with a line break", "[255, 0, 0]", "[1, 2, 3]", R"({"a\nb": true})",
         R"("fail" of "a\nb" needs a number)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string model = m_folder.pathOf("numbers.json");
        WriteText(model, std::string(R"({"materials": [{"name": "Red", "color": )") + c.color +
                             R"(}], "faces": [{"front": "Red",
                             "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "polygons": [)" +
                             c.polygon + R"(]}], "fail": )" + c.fail + "}");
        CQuorinDocument* document = Import(model);
        if (!c.reason)
        {
            ASSERT_NE(document, nullptr) << m_failure;
            ASSERT_EQ(document->GetEntityCount(eQuorinType3DObject), 2);
            const CQuorin3DObject* object = document->Get3DObject(1);
            EXPECT_DOUBLE_EQ(
                object->GetMaterial()->GetGeneralMaterial()->GetDiffuseColor().GetBlue(),
                100.0 / 255.0);
            EXPECT_EQ(object->GetGeometry()->GetPolygonsTable()->GetPolygonsCount(), 1);
            continue;
        }
        EXPECT_EQ(document, nullptr);
        // The library's reason follows what failed.
        EXPECT_EQ(LastLogLine(model),
                  std::string("SketchUp library error 0x80004005 in "
                              "{D9B338BF-6B14-4813-AB17-DA7E7C64CAB5}: the library cannot open it "
                              "as a SketchUp model: ") +
                      c.reason);
    }
}

TEST_F(SketchUpReaderTest, FailuresGoToTheErrorLog)
{
    EXPECT_EQ(Import(m_folder.pathOf("missing.skp"), 0), nullptr);
    EXPECT_EQ(LastLogLine(m_folder.pathOf("missing.skp")), "input File (.skp) couldn't be found");

    WriteText(m_folder.pathOf("real.skp"), std::string("\xff\xfe\xff\x0eSketchUp Model", 18));
    EXPECT_EQ(Import(m_folder.pathOf("real.skp")), nullptr);
    EXPECT_EQ(LastLogLine(m_folder.pathOf("real.skp")),
              "SketchUp library error 0x80004005 in {D9B338BF-6B14-4813-AB17-DA7E7C64CAB5}: "
              "the library cannot open it as a SketchUp model: it is not valid JSON");

    const std::string folder = m_folder.path() + "/";
    const std::tuple<const char*, const char*, std::string, const char*> forced[] = {
        {"SketchUpFace::CreateMesh", "{02228DDC-5252-499A-B8DA-EC7F1BBA1ED8}",
         "the library failed while reading the model", "cannot read"},
        {"SketchUpTextureWriter::WriteAllTextures", "{5470F0F3-7883-4EF2-881F-9CA1DA8DD0E8}",
         "the library cannot write the textures into \"" + folder + "\"", "cannot convert"},
        {"SketchUpEntities::GetGroups", "{16BB046B-9742-4670-81C0-77C0804E2931}",
         "the library failed while reading the model", "cannot read"},
    };
    for (const auto& [method, id, step, what] : forced)
    {
        std::string model = ReadText(DataPath("groups.json"));
        model.insert(1, std::string("\"fail\": {\"") + method + "\": \"80004004\"},");
        WriteText(m_folder.pathOf("forced.json"), model);
        // Relative texture images resolve beside the description.
        fs::copy_file(DataPath("wood.png"), m_folder.pathOf("wood.png"),
                      fs::copy_options::overwrite_existing);
        EXPECT_EQ(Import(m_folder.pathOf("forced.json")), nullptr) << method;
        EXPECT_EQ(LastLogLine(m_folder.pathOf("forced.json"), what),
                  std::string("SketchUp library error 0x80004004 in ") + id + ": " + step)
            << method;
    }

    // The log is appended to, never written through a link; a log that is the model itself
    // is left alone.
    const std::string before = ErrorLog();
    fs::rename(m_folder.pathOf("error_log.txt"), m_folder.pathOf("victim.txt"));
    fs::create_symlink(m_folder.pathOf("victim.txt"), m_folder.pathOf("error_log.txt"));
    EXPECT_EQ(Import(m_folder.pathOf("missing.skp"), 1), nullptr);
    EXPECT_EQ(ReadText(m_folder.pathOf("victim.txt")), before);
    fs::remove(m_folder.pathOf("error_log.txt"));
    WriteText(m_folder.pathOf("error_log.txt"), "not a model");
    EXPECT_EQ(Import(m_folder.pathOf("error_log.txt"), 1), nullptr);
    EXPECT_EQ(ErrorLog(), "not a model");
}

TEST_F(SketchUpReaderTest, LibraryMissingOrWithoutItsExport)
{
    SetLibraryCandidates({m_folder.pathOf("libSketchUpReader.so")});
    EXPECT_EQ(Import(DataPath("groups.json"), 0), nullptr);
    EXPECT_EQ(LastLogLine(DataPath("groups.json")),
              "Could not load SketchUp Reader, can't find dll");

    SetLibraryCandidates({QUORIN_LIBRARY_WITHOUT_EXPORT});
    EXPECT_EQ(Import(DataPath("groups.json"), 0), nullptr);
    EXPECT_EQ(LastLogLine(DataPath("groups.json")), "Could not find the SKP Application!");
}

TEST_F(SketchUpReaderTest, IdentityAndTheModelLoaderQuery)
{
    CQuorinSkpRef<skp::SketchUpApplication> application = GetApplication();
    CQuorinSkpRef<skp::SketchUpModelLoader> loader = QueryModelLoader(application.Get());
    ASSERT_TRUE(loader);
    EXPECT_TRUE(SameObject(application.Get(), loader.Get()));
    EXPECT_TRUE(SameObject(nullptr, nullptr));
    EXPECT_FALSE(SameObject(application.Get(), nullptr));
    EXPECT_FALSE(QueryModelLoader(nullptr));
    try
    {
        Call(static_cast<skp::SketchUpModel*>(nullptr), &skp::SketchUpModel::GetCamera, nullptr);
        ADD_FAILURE();
    }
    catch (const CQuorinSketchUpLibraryError& error)
    {
        EXPECT_EQ(error.GetCode(), skp::kInvalidPointer);
        EXPECT_TRUE(error.GetInterfaceId() == skp::SketchUpModel::kId);
    }
}

class SketchUpProgramTest : public ::testing::Test
{
protected:
    // fileSizeLimit: no file of the run grows past it, as on a full disk (0: no limit).
    int Run(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0)
    {
        std::vector<std::string> all{QUORIN_SKETCHUP_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        quorin::test::ProgramRedirects redirects;
        redirects.workingFolder = m_folder.path();
        redirects.standardOutput = m_folder.pathOf("stdout.txt");
        redirects.standardError = m_folder.pathOf("stderr.txt");
        redirects.fileSizeLimit = fileSizeLimit;
        return quorin::test::RunProgram(all, redirects);
    }
    std::string File(const std::string& name) const
    {
        return ReadText(m_folder.path() + "/" + name);
    }
    // The run's working folder as the program sees it: the output path is made absolute
    // against it, and the texture folder and names with it.
    std::string Here() const { return fs::canonical(m_folder.path()).string() + "/"; }

    support::TempFolder m_folder{"skpprogram-"};
};

TEST_F(SketchUpProgramTest, TexturedFacesFrontAndBack)
{
    ASSERT_EQ(Run({"x", DataPath("textured.json"), "out/model.obj"}), 0);
    EXPECT_EQ(File("stdout.txt"), Here() + "out/model_Textures/");
    // wood.tga was written as wood.png, so the material names that file.
    EXPECT_EQ(File("out/model_Textures/wood.png"), "PNGDATA-wood");
    EXPECT_EQ(File("out/model_Textures/bark.jpg"), "JPGDATA-bark");
    EXPECT_EQ(WithoutUuids(File("out/model.obj")),
              "# Generated By Quorin Studio\nmtllib model.mtl\n"
              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\n"
              "v 0 0 2\nv 1 0 2\nv 0 1 2\nv 1 1 2\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              // Wood's UVQ divided by its 2 x 4 size; Bark's from the back side; Red's one
              // given UVQ, then (0, 0) for the points the description leaves out.
              "vt 0 0\nvt 1 0\nvt 1 1\nvt 1 1\nvt 0 0\nvt 0 1\n"
              "vt 0.5 0.25\nvt 0 0\nvt 0 0\nvt 0 0\n"
              "\nusemtl M1\nf 1/1/1 2/2/2 3/3/3 \n"
              "\nusemtl M2\nf 4/4/4 5/5/5 6/6/6 \n"
              // Corners 0 and 5 of a four-point mesh are skipped with their polygons, and so
              // are polygons of one or two corners.
              "\nusemtl M3\nf 7/7/7 8/8/8 10/10/10 9/9/9 \n");
    EXPECT_EQ(File("stderr.txt"),
              "SketchUp: 2 polygon(s) of fewer than three corners left out\n"
              "SketchUp: 2 polygon(s) with a corner that names no point of its face left out\n");
    EXPECT_EQ(WithoutUuids(File("out/model.mtl")),
              "\nnewmtl M0\nKd 0.7 0.7 0.7 1\nKa 0 0 0 1\nKs 0 0 0 1\nd 1\n"
              "\nnewmtl M1\nKd 1 0.501961 0 1\nKa 1 0.501961 0 1\nKs 1 0.501961 0 1\nd 1\n"
              "map_Kd " +
                  Here() +
                  "out/model_Textures/wood.png\n"
                  "\nnewmtl M2\nKd 0 0 0 1\nKa 0 0 0 1\nKs 0 0 0 1\nd 1\n"
                  "map_Kd " +
                  Here() +
                  "out/model_Textures/bark.jpg\n"
                  "\nnewmtl M3\nKd 1 0 0 0.5\nKa 1 0 0 1\nKs 1 0 0 1\nd 0.5\n");
}

TEST_F(SketchUpProgramTest, AnotherObjReaderReadsTheOutputBack)
{
    ASSERT_EQ(Run({"x", DataPath("textured.json"), "model.obj"}), 0);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error,
                                 m_folder.pathOf("model.obj").c_str(),
                                 (m_folder.path() + "/").c_str(), false))
        << error;
    EXPECT_EQ(attrib.vertices.size(), 30u);
    EXPECT_EQ(attrib.texcoords.size(), 20u);
    ASSERT_EQ(materials.size(), 4u);
    EXPECT_EQ(materials[1].diffuse_texname, Here() + "model_Textures/wood.png");
    EXPECT_FLOAT_EQ(materials[3].dissolve, 0.5f);
    std::size_t faces = 0;
    for (const tinyobj::shape_t& shape : shapes)
        faces += shape.mesh.num_face_vertices.size();
    EXPECT_EQ(faces, 3u);
    EXPECT_TRUE(fs::exists(materials[1].diffuse_texname));
}

TEST_F(SketchUpProgramTest, GroupsPassTheirMaterialAndTransformDown)
{
    ASSERT_EQ(Run({"x", DataPath("groups.json"), "model.obj"}), 0);
    EXPECT_EQ(WithoutUuids(File("model.obj")),
              "# Generated By Quorin Studio\nmtllib model.mtl\n"
              // The group's faces moved by its transform's fourth column (10, 20, 30).
              "v 10 20 30\nv 14 20 30\nv 10 22 30\nv 10 20 31\nv 11 20 31\nv 10 21 31\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              // The inherited Stone is not the face's front material: back UVQ over 4 x 2.
              "vt 1 1\nvt 1 1\nvt 1 1\nvt 0 0\nvt 0 0\nvt 0 0\n"
              "vt 0 0\nvt 0 0\nvt 0 0\nvt 0 0\nvt 0 0\nvt 0 0\n"
              "\nusemtl M2\nf 1/1/1 2/2/2 3/3/3 \n"
              "\nusemtl M1\nf 4/4/4 5/5/5 6/6/6 \n"
              // Both top-level Red faces share one object.
              "\nusemtl M1\nf 7/7/7 8/8/8 9/9/9 \nf 10/10/10 11/11/11 12/12/12 \n");
    EXPECT_EQ(WithoutUuids(File("model.mtl")),
              "\nnewmtl M0\nKd 0.7 0.7 0.7 1\nKa 0 0 0 1\nKs 0 0 0 1\nd 1\n"
              "\nnewmtl M2\nKd 0 0 1 1\nKa 0 0 1 1\nKs 0 0 1 1\nd 1\n"
              "map_Kd " +
                  Here() +
                  "model_Textures/stone.png\n"
                  "\nnewmtl M1\nKd 1 0 0 1\nKa 1 0 0 1\nKs 1 0 0 1\nd 1\n");
    EXPECT_EQ(File("model_Textures/stone.png"), "PNGDATA-wood");
}

// Run from a folder of its own, with the output elsewhere: the texture folder goes beside the
// output and the texture lines name its files from the MTL file's folder.
TEST(SketchUpElsewhereTest, TextureLinesNameTheTextureFolderFromTheOutputsFolder)
{
    const quorin::test::ElsewhereFolders folders;
    for (const char* name : {"textured.json", "wood.png", "bark.jpg"})
        folders.CopyIn(DataPath(name), name);
    quorin::test::ProgramRedirects redirects;
    redirects.workingFolder = folders.Work();
    redirects.standardOutput = folders.Out("stdout.txt");
    ASSERT_EQ(
        quorin::test::RunProgram({QUORIN_SKETCHUP_PROGRAM, "x", folders.InArgument("textured.json"),
                                  folders.OutArgument("model.obj")},
                                 redirects),
        0);
    EXPECT_EQ(quorin::test::ExpectTextureLinesResolve(
                  folders.Out("model.mtl"),
                  {folders.Out("model_Textures/wood.png"), folders.Out("model_Textures/bark.jpg")}),
              2u);
}

// Texture coordinates are divided by the texture's size only where that gives numbers: a size
// that is zero, subnormal or huge against the other leaves them as stored, and a quotient that
// overflows leaves the face out rather than writing "inf" (vt "" below).
TEST_F(SketchUpProgramTest, TextureSizesThatGiveNoNumbersLeaveCoordinatesUnscaled)
{
    const struct
    {
        const char* size;
        const char* uvq;
        const char* vt;
    } cases[] = {
        {"[2, 4]", "[2, 4, 1]", "vt 1 1\n"}, {"[1e308, 1e-308]", "[2, 4, 1]", "vt 2 4\n"},
        {"[0, 0]", "[2, 4, 1]", "vt 2 4\n"}, {"[4e-320, 1]", "[2, 4, 1]", "vt 2 4\n"},
        {"[1e-300, 1]", "[1e10, 4, 1]", ""},
    };
    fs::copy_file(DataPath("wood.png"), m_folder.pathOf("wood.png"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        WriteText(m_folder.pathOf("model.json"),
                  std::string(R"({"materials": [{"name": "T", "texture": {"file": "wood.png",
                                  "image": "wood.png", "size": )") +
                      c.size + R"(}}],
                  "faces": [{"front": "T", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                             "polygons": [[1, 2, 3]], "frontUVQ": [)" +
                      c.uvq + R"(, [0, 0, 1], [0, 0, 1]]}]})");
        ASSERT_EQ(Run({"x", m_folder.pathOf("model.json"), "model.obj"}), 0);
        const std::string obj = WithoutUuids(File("model.obj"));
        if (*c.vt == '\0')
        {
            EXPECT_EQ(obj.find("\nv"), std::string::npos) << obj;
            continue;
        }
        EXPECT_NE(obj.find(std::string("vn 0 0 1\n") + c.vt + "vt 0 0\nvt 0 0\n"),
                  std::string::npos)
            << obj;
    }
}

TEST_F(SketchUpProgramTest, OtherArgumentCountsMakeNothing)
{
    for (const auto& arguments :
         {std::vector<std::string>{"x", DataPath("groups.json")},
          std::vector<std::string>{"x", DataPath("groups.json"), "a.obj", "extra"}})
    {
        EXPECT_EQ(Run(arguments), 0);
        EXPECT_FALSE(fs::exists(m_folder.pathOf("a.obj")));
        EXPECT_FALSE(fs::exists(m_folder.pathOf("a_Textures")));
    }
}

// Every copy is named as its MTL line names it, whatever the library's file name holds: its
// base name (a name that climbs out lands inside the folder), a line break made '_', a Targa
// name made PNG; the image's bytes are copied as they are. Textures whose copy names agree get
// a copy each, the later one numbered. The folder holds nothing else.
TEST_F(SketchUpProgramTest, TextureCopiesAreTheFilesTheirMtlLinesName)
{
    ASSERT_EQ(Run({"x", DataPath("texture_names.json"), "out/a.obj"}), 0);
    const std::map<std::string, std::string> copies = {
        {"a b_map_Kd evil.png", "PNGDATA-wood"}, // "a b\nmap_Kd evil.png"
        {"up.png", "JPGDATA-bark"},              // "..\\..\\up.tga"
        {"plank.png", "JPGDATA-bark"},           // "maps/plank.png", a JPEG image
        {"wood.png", "PNGDATA-wood"},            // "C:\\one\\wood.tga"
        {"wood_2.png", "JPGDATA-bark"},          // "D:\\two\\wood.png", a name taken
    };
    std::map<std::string, std::string> written;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(m_folder.path() + "/out/a_Textures"))
        written[entry.path().filename().string()] = ReadText(entry.path().string());
    EXPECT_EQ(written, copies);
    std::vector<fs::path> files;
    for (const auto& [name, bytes] : copies)
        files.push_back(m_folder.path() + "/out/a_Textures/" + name);
    EXPECT_EQ(quorin::test::ExpectTextureLinesResolve(m_folder.path() + "/out/a.mtl", files), 5u);
    const std::vector<std::string> lines =
        quorin::test::TexturePathsOf(m_folder.path() + "/out/a.mtl");
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 5u);
    EXPECT_FALSE(fs::exists(m_folder.path() + "/../up.png"));
}

// A texture copy is readable by no more than its image, as a copy made with cp: the image's
// permission bits less the umask. A copy that replaces an older one keeps the older one's bits,
// as the OBJ and MTL files do, but never beyond its image's: a private image stays private in
// the texture folder, and an output made private stays private.
TEST_F(SketchUpProgramTest, TextureCopiesAreNeverReadableByMoreThanTheirImages)
{
    const mode_t umask = ::umask(022);
    ::umask(umask);
    // The images lie where anyone may reach them: only their own bits shut anyone out.
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    const auto modeOf = [&](const std::string& name)
    {
        struct stat info = {};
        ::lstat((m_folder.path() + "/" + name).c_str(), &info);
        return info.st_mode & 07777;
    };
    for (const char* name : {"textured.json", "wood.png", "bark.jpg"})
        fs::copy_file(DataPath(name), m_folder.pathOf(name));
    struct Round
    {
        const char* name;
        mode_t woodImage, barkImage;
        // The older files' modes set before the run (0: left as the last run made them).
        mode_t olderWood, olderBark, olderObj, olderMtl;
        mode_t wood, bark, obj, mtl;
    };
    const mode_t made = 0666 & ~umask;
    const Round rounds[] = {
        {"new copies", 0600, 0644, 0, 0, 0, 0, 0600 & ~umask, 0644 & ~umask, made, made},
        {"older files made private", 0600, 0644, 0, 0600, 0600, 0640, 0600, 0600, 0600, 0640},
        {"an older copy wider than its image", 0600, 0644, 0644, 0, 0, 0, 0600, 0600, 0600, 0640},
        {"an older copy narrower than its image", 0644, 0644, 0640, 0664, 0, 0, 0640,
         0644 & ~umask & 0664, 0600, 0640},
    };
    for (const Round& round : rounds)
    {
        SCOPED_TRACE(round.name);
        ::chmod(m_folder.pathOf("wood.png").c_str(), round.woodImage);
        ::chmod(m_folder.pathOf("bark.jpg").c_str(), round.barkImage);
        const std::pair<const char*, mode_t> older[] = {
            {"out/model_Textures/wood.png", round.olderWood},
            {"out/model_Textures/bark.jpg", round.olderBark},
            {"out/model.obj", round.olderObj},
            {"out/model.mtl", round.olderMtl}};
        for (const auto& [name, mode] : older)
        {
            if (mode != 0)
            {
                ASSERT_EQ(::chmod((m_folder.path() + "/" + name).c_str(), mode), 0) << name;
            }
        }
        ASSERT_EQ(Run({"x", "textured.json", "out/model.obj"}), 0);
        EXPECT_EQ(ReadText(m_folder.path() + "/out/model_Textures/wood.png"),
                  ReadText(DataPath("wood.png")));
        EXPECT_EQ(modeOf("out/model_Textures/wood.png"), round.wood);
        EXPECT_EQ(modeOf("out/model_Textures/bark.jpg"), round.bark);
        EXPECT_EQ(modeOf("out/model.obj"), round.obj);
        EXPECT_EQ(modeOf("out/model.mtl"), round.mtl);
    }
}

// As root, a copy that replaces an older copy of another owner or group takes that owner or
// group only where the system lets them read the image, through every folder on the way and the
// image's ACL; otherwise it stays root's. Its group and everyone else keep their bits only where
// they may read the image too: a group the image shuts out while others may read gains nothing
// through the copy, and a new copy in a set-group texture folder gets what cp gives it there.
TEST_F(SketchUpProgramTest, TextureCopiesGoToNoOneWhoCannotReadTheirImages)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own files as others";
    constexpr uid_t kSomeone = 4321;
    constexpr gid_t kTheirGroup = 8765;
    const auto users = support::test::system_users(1);
    ASSERT_EQ(users.size(), 1u) << "the system has no user with a group of its own";
    const auto [member, membersGroup] = users[0];
    const struct RestoredUmask
    {
        mode_t older;
        ~RestoredUmask() { ::umask(older); }
    } restored{::umask(022)};
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    fs::create_directory(m_folder.pathOf("private"));
    ASSERT_EQ(::chmod(m_folder.pathOf("private").c_str(), 0700), 0);
    for (const std::string& folder : {m_folder.path(), m_folder.pathOf("private")})
        for (const char* name : {"textured.json", "wood.png", "bark.jpg"})
            fs::copy_file(DataPath(name), folder + "/" + name);
    const std::string textures = m_folder.path() + "/out/model_Textures";
    const std::string copy = textures + "/wood.png";
    const struct
    {
        const char* name;
        bool privateImage; // the model and its images in a folder only root may enter
        gid_t imageGroup;
        mode_t imageMode;
        bool imageAclShutsOutMember;
        bool older; // an older copy of this owner, group and mode; else a set-group folder's
        uid_t olderOwner;
        gid_t olderGroup;
        mode_t olderMode;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        {"an owner who cannot read the image", false, 0, 0600, false, true, member, kTheirGroup,
         0644, 0, 0, 0600},
        {"an owner the system does not know", false, 0, 0644, false, true, kSomeone, kTheirGroup,
         0644, 0, kTheirGroup, 0644},
        {"a group that cannot read the image", false, 0, 0640, false, true, 0, kTheirGroup, 0644, 0,
         0, 0600},
        {"the image's group", false, kTheirGroup, 0640, false, true, 0, kTheirGroup, 0644, 0,
         kTheirGroup, 0640},
        {"anyone, when everyone may read the image", false, 0, 0644, false, true, member,
         kTheirGroup, 0664, member, kTheirGroup, 0644},
        {"a group shut out while others may read, over a copy of that group", false, kTheirGroup,
         0604, false, true, 0, kTheirGroup, 0644, 0, 0, 0600},
        {"a group shut out while others may read, in a set-group folder of that group", false,
         kTheirGroup, 0604, false, false, 0, 0, 0, 0, kTheirGroup, 0604},
        {"an image in a folder the older copy's owner cannot enter", true, 0, 0644, false, true,
         member, membersGroup, 0644, 0, 0, 0600},
        {"an image whose ACL shuts out the older copy's owner", false, 0, 0644, true, true, member,
         membersGroup, 0644, 0, membersGroup, 0604},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = c.privateImage ? m_folder.pathOf("private") : m_folder.path();
        const std::string image = folder + "/wood.png";
        ASSERT_EQ(::chown(image.c_str(), 0, c.imageGroup), 0);
        ASSERT_EQ(::chmod(image.c_str(), c.imageMode), 0);
        if (c.imageAclShutsOutMember)
        {
            if (support::test::set_acl(image, ACL_TYPE_ACCESS,
                                       "u::rw-,u:" + std::to_string(member) +
                                           ":---,g::r--,m::r--,o::r--") != 0)
                continue; // the file system keeps no ACLs
        }
        fs::remove_all(m_folder.path() + "/out");
        fs::create_directories(textures);
        if (c.older)
        {
            WriteText(copy, "older");
            ASSERT_EQ(::chown(copy.c_str(), c.olderOwner, c.olderGroup), 0);
            ASSERT_EQ(::chmod(copy.c_str(), c.olderMode), 0);
        }
        else
        {
            ASSERT_EQ(::chown(textures.c_str(), 0, kTheirGroup), 0);
            ASSERT_EQ(::chmod(textures.c_str(), 02755), 0);
        }
        ASSERT_EQ(Run({"x", folder + "/textured.json", "out/model.obj"}), 0) << File("stderr.txt");
        struct stat info = {};
        ASSERT_EQ(::lstat(copy.c_str(), &info), 0);
        EXPECT_EQ(ReadText(copy), ReadText(DataPath("wood.png")));
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

// A texture copy replaces a link planted in its place; the link's target stays as it was.
TEST_F(SketchUpProgramTest, TextureCopiesReplaceLinksPlantedInTheirPlace)
{
    fs::create_directories(m_folder.pathOf("out") + "/model_Textures");
    WriteText(m_folder.pathOf("victim.png"), "victim");
    fs::create_symlink(m_folder.pathOf("victim.png"),
                       m_folder.pathOf("out") + "/model_Textures/stone.png");
    ASSERT_EQ(Run({"x", DataPath("groups.json"), "out/model.obj"}), 0);
    EXPECT_EQ(File("victim.png"), "victim");
    EXPECT_TRUE(fs::is_regular_file(
        fs::symlink_status(m_folder.pathOf("out") + "/model_Textures/stone.png")));
    EXPECT_EQ(File("out/model_Textures/stone.png"), "PNGDATA-wood");
}

// The reader's own line goes to the working folder's log, the converter's beside the output;
// where the two are one file, or the converter's line falls back to the working folder's log (its
// folder missing, or a file), that log holds the failure once, in the converter's words.
TEST_F(SketchUpProgramTest, AFailedImportIsLoggedOnceInEachLog)
{
    const std::string missing = m_folder.pathOf("missing.skp");
    const std::string model = DataPath("textured.json");
    const std::string frameLine = "cannot read \"" + missing + "\": no such file\n";
    WriteText(m_folder.pathOf("afile"), "mine");
    fs::create_directory(m_folder.pathOf("elsewhere"));
    const struct
    {
        const char* what;
        std::string input;
        const char* output;
        std::string workingLog; // what the run adds to the working folder's log
        const char* besideLog;  // the log beside the output, when it is not that one
        std::string besideLine;
    } cases[] = {
        {"the output in the working folder", missing, "out.obj", frameLine, nullptr, ""},
        {"the output elsewhere", missing, "elsewhere/out.obj",
         "cannot read \"" + missing + "\": input File (.skp) couldn't be found\n",
         "elsewhere/error_log.txt", frameLine},
        {"the output in a folder that is missing", missing, "none/out.obj", frameLine, nullptr, ""},
        {"the output under a file", model, "afile/x.obj",
         "cannot convert \"" + model + "\": cannot make the folder \"" + Here() +
             "afile/x_Textures/\": not a directory\n",
         nullptr, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string before = File("error_log.txt");
        ASSERT_EQ(Run({"x", c.input, c.output}), 0);
        EXPECT_EQ(File("error_log.txt"), before + c.workingLog);
        if (c.besideLog)
        {
            EXPECT_EQ(File(c.besideLog), c.besideLine);
        }
    }
    EXPECT_FALSE(fs::exists(m_folder.pathOf("none")));
    EXPECT_EQ(File("afile"), "mine");
}

// What a folder holds (name -> bytes, "folder" for a folder, "link:<target>" for a link), "."
// for the folder itself ("link:<target>" when it is a link to a folder, whose entries follow); a
// file in its place is {".": "file"}, and nothing there gives nothing.
using FolderContents = std::map<std::string, std::string>;
FolderContents FolderState(const std::string& path)
{
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::exists(status))
        return {};
    FolderContents state{{".", "folder"}};
    if (fs::is_symlink(status) && fs::is_directory(fs::status(path)))
        state["."] = "link:" + fs::read_symlink(path).string();
    else if (!fs::is_directory(status))
        return {{".", "file"}};
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        state[entry.path().filename().string()] =
            entry.is_symlink()     ? "link:" + fs::read_symlink(entry.path()).string()
            : entry.is_directory() ? "folder"
                                   : ReadText(entry.path().string());
    return state;
}

// A failed conversion leaves everything as it was: no output, the texture folder's entries as
// they were (files byte for byte, links as links, none added), no folder that it made. The reason
// says what failed, on standard error and in the log: an image missing beside the description is
// one the model cannot be read without; an output, a copy or a folder that cannot be written or
// made is one of converting. An output that a full disk stops is one too, after the copies were
// made and an object was left out (said first): the folders the run made go all the same, and
// with them the log beside the output that would have been in one.
TEST_F(SketchUpProgramTest, AFailedConversionLeavesNothingItMade)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> images; // copied beside the description
        FolderContents before;           // the texture folder before the run
        const char* outputFolder;        // an output that is a folder: "model.obj", "model.mtl"
        const char* verb;
        bool libraryError;
        std::string reason;     // $IN and $OUT stand for the run's folders, $T for the textures'
        const char* under = ""; // folders below $OUT the output goes into, missing before
        const char* forced = nullptr; // a library method made to fail
        bool fullDisk = false; // a larger model, which no file of the run may grow past 32 KiB of
    };
    const FolderContents folder{{".", "folder"}};
    const FolderContents own{{".", "folder"},
                             {"wood.png", "mine"},
                             {"bark.jpg", "link:../elsewhere.jpg"},
                             {"notes.txt", "mine"}};
    const std::string noWood =
        R"(the image "$IN/wood.png" of the texture "C:\Textures\wood.tga" is missing)";
    const std::string mtlFolder =
        R"(couldn't open The .mtl File for writing: "$OUT/model.mtl": Is a directory)";
    const Case cases[] = {
        {"no image, folder made by the run", {}, {}, nullptr, "cannot read", true, noWood},
        {"no image, folder there before", {}, folder, nullptr, "cannot read", true, noWood},
        {"no image, output in folders that are missing",
         {},
         {},
         nullptr,
         "cannot read",
         true,
         R"(the image "$IN/wood.png" of the texture "C:\Textures\wood.tga" is missing)",
         "sub/none/"},
        // Images are read before any copy is written.
        {"one image of two",
         {"wood.png"},
         {},
         nullptr,
         "cannot read",
         true,
         R"(the image "$IN/bark.jpg" of the texture "bark.jpg" is missing)"},
        {"the MTL file a folder",
         {"wood.png", "bark.jpg"},
         {},
         "model.mtl",
         "cannot convert",
         false,
         mtlFolder},
        {"the MTL file a folder, the user's files and links in the texture folder",
         {"wood.png", "bark.jpg"},
         own,
         "model.mtl",
         "cannot convert",
         false,
         mtlFolder},
        {"the OBJ file a folder, the user's files and links in the texture folder",
         {"wood.png", "bark.jpg"},
         own,
         "model.obj",
         "cannot convert",
         false,
         R"(couldn't open The Supplied .obj File for writing: "$OUT/model.obj": Is a directory)"},
        {"the texture folder a link to the user's folder, the MTL file a folder",
         {"wood.png", "bark.jpg"},
         {{".", "link:elsewhere"}, {"wood.png", "mine"}, {"bark.jpg", "link:../elsewhere.jpg"}},
         "model.mtl",
         "cannot convert",
         false,
         mtlFolder},
        {"the second copy cannot be written",
         {"wood.png", "bark.jpg"},
         {{".", "folder"}, {"wood.png", "mine"}, {"bark.jpg", "folder"}},
         nullptr,
         "cannot convert",
         false,
         R"(cannot write "$T/bark.jpg": is a directory)"},
        {"the texture folder a file",
         {"wood.png", "bark.jpg"},
         {{".", "file"}},
         nullptr,
         "cannot convert",
         false,
         R"(cannot make the folder "$T/": a file is in its place)"},
        {"the copies fail in folders the run made",
         {"wood.png", "bark.jpg"},
         {},
         nullptr,
         "cannot convert",
         true,
         R"(the library cannot write the textures into "$T/")",
         "sub/none/",
         "SketchUpTextureWriter::WriteAllTextures"},
        {"a full disk stops the output in folders the run made",
         {"wood.png", "bark.jpg"},
         {},
         nullptr,
         "cannot convert",
         false,
         R"(couldn't write: "$OUT/sub/none/model.obj": File too large)",
         "sub/none/",
         nullptr,
         true},
        {"a full disk stops the output, the texture folder made by the run",
         {"wood.png", "bark.jpg"},
         {},
         nullptr,
         "cannot convert",
         false,
         R"(couldn't write: "$OUT/model.obj": File too large)",
         "",
         nullptr,
         true},
        {"a full disk stops the output, the user's files and links in the texture folder",
         {"wood.png", "bark.jpg"},
         own,
         nullptr,
         "cannot convert",
         false,
         R"(couldn't write: "$OUT/model.obj": File too large)",
         "",
         nullptr,
         true},
    };
    // For a full disk: an object whose position is no finite number once placed (left out of
    // the output, and said), and triangles enough for OBJ lines that outgrow the limit.
    std::string grid;
    for (int row = 0; row <= 40; ++row)
        for (int column = 0; column <= 40; ++column)
            grid += (grid.empty() ? "[" : ", [") + std::to_string(column) + ", " +
                    std::to_string(row) + ", 0]";
    grid += "], \"polygons\": [";
    for (int corner = 1; corner <= 40 * 40; ++corner)
        grid += (corner == 1 ? "[" : ", [") + std::to_string(corner) + ", " +
                std::to_string(corner + 1) + ", " + std::to_string(corner + 42) + "]";
    const std::string largerModel =
        R"("groups": [{"transform": [1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
                        "faces": [{"front": "Red", "points": [[1e300, 0, 0], [1, 0, 0], [0, 1, 0]],
                                   "polygons": [[1, 2, 3]]}]},
                       {"faces": [{"front": "Red", "points": [)" +
        grid + "]}]}],";
    constexpr rlim_t kFullDisk = 32 * 1024;
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string in = m_folder.pathOf("in" + std::to_string(k));
        const std::string out = m_folder.pathOf("out" + std::to_string(k));
        fs::create_directories(in);
        fs::create_directories(out);
        std::string model = ReadText(DataPath("textured.json"));
        if (c.forced)
            model.insert(1, std::string("\"fail\": {\"") + c.forced + "\": \"80004005\"},");
        if (c.fullDisk)
            model.insert(1, largerModel);
        WriteText(in + "/model.json", model);
        for (const char* image : c.images)
            fs::copy_file(DataPath(image), in + "/" + image);
        WriteText(out + "/elsewhere.jpg", "elsewhere");
        const std::string textures = out + "/" + c.under + "model_Textures";
        for (const auto& [name, bytes] : c.before)
        {
            std::string path = name == "." ? textures : textures + "/" + name;
            if (name == "." && bytes.starts_with("link:"))
            {
                fs::create_directory(out + "/" + bytes.substr(5));
                fs::create_directory_symlink(bytes.substr(5), path);
            }
            else if (bytes == "folder")
                fs::create_directory(path);
            else if (bytes.starts_with("link:"))
                fs::create_symlink(bytes.substr(5), path);
            else
                WriteText(path, bytes);
        }
        if (c.outputFolder)
            fs::create_directory(out + "/" + c.outputFolder);

        const std::string obj = out + "/" + c.under + "model.obj";
        ASSERT_EQ(Run({"x", in + "/model.json", obj}, c.fullDisk ? kFullDisk : 0), 0);
        std::string reason = std::regex_replace(c.reason, std::regex("\\$T"), textures);
        reason = std::regex_replace(std::regex_replace(reason, std::regex("\\$IN"), in),
                                    std::regex("\\$OUT"), out);
        const std::string line = std::string(c.verb) + " \"" + in + "/model.json\": " +
                                 (c.libraryError ? "SketchUp library error 0x80004005 in "
                                                   "{5470F0F3-7883-4EF2-881F-9CA1DA8DD0E8}: "
                                                 : "") +
                                 reason + "\n";
        // Nothing is left of the folders the run made, so the line goes to the working
        // folder's log.
        const std::string log =
            File(*c.under ? "error_log.txt"
                          : fs::relative(out, m_folder.path()).string() + "/error_log.txt");
        EXPECT_TRUE(log.ends_with(line)) << log;
        if (c.fullDisk)
        {
            EXPECT_TRUE(log.ends_with("\" is left out of \"" + obj +
                                      "\": a position of it, placed in the scene, is not a "
                                      "finite number\n" +
                                      line))
                << log;
        }
        EXPECT_NE(File("stderr.txt").find(line), std::string::npos) << File("stderr.txt");
        EXPECT_EQ(FolderState(textures), c.before);
        EXPECT_EQ(File(fs::relative(out, m_folder.path()).string() + "/elsewhere.jpg"),
                  "elsewhere");
        EXPECT_FALSE(fs::exists(out + "/sub"));
        for (const char* name : {"model.obj", "model.mtl"})
            EXPECT_EQ(fs::exists(out + "/" + name),
                      c.outputFolder && c.outputFolder == std::string(name));
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(out))
            if (entry.path().filename().string().starts_with("."))
                left.push_back(entry.path().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A texture copy that would land on the model itself or on an image the run reads, however it
// is spelled, is refused like an output that is the input, before anything is written.
TEST_F(SketchUpProgramTest, ATextureCopyOntoTheModelOrAnImageIsRefused)
{
    const struct
    {
        const char* what;
        const char* model;
        bool texturesLinkToModels; // else the model's folder is the texture folder, or "models"
        bool modelInTextures;
        const char* imageLink; // "symbolic" or "hard": the model's b.png names the user's file
        const char* clash;     // the copy refused and what it would replace ($M: the models)
        const char* is;
    } cases[] = {
        {"the model in the texture folder", "copied_onto_itself.json", false, true, nullptr,
         "copied_onto_itself.json", "the input file"},
        {"the texture folder a link to the model's", "copied_onto_itself.json", true, true, nullptr,
         "copied_onto_itself.json", "the input file"},
        {"a copy onto an image read later", "images_read.json", false, true, nullptr, "b.png",
         "the image \"$M/b.png\" that it reads"},
        {"a copy onto an image, through a link", "images_read.json", false, false, "symbolic",
         "b.png", "the image \"$M/b.png\" that it reads"},
        {"a copy onto an image, a hard link", "images_read.json", false, false, "hard", "b.png",
         "the image \"$M/b.png\" that it reads"},
    };
    int k = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string run = m_folder.pathOf("run" + std::to_string(k++));
        const std::string textures = run + "/o_Textures";
        const std::string models =
            c.texturesLinkToModels || !c.modelInTextures ? run + "/models" : textures;
        fs::create_directories(models);
        if (c.texturesLinkToModels)
            fs::create_directory_symlink(models, textures);
        else
            fs::create_directories(textures);
        fs::copy_file(DataPath(c.model), models + "/" + c.model);
        fs::copy_file(DataPath("wood.png"), models + "/wood.png");
        fs::copy_file(DataPath("wood.png"), models + "/a.png");
        if (!c.imageLink)
            fs::copy_file(DataPath("bark.jpg"), models + "/b.png");
        else
        {
            WriteText(textures + "/b.png", "the user's");
            if (c.imageLink == std::string("hard"))
                fs::create_hard_link(textures + "/b.png", models + "/b.png");
            else
                fs::create_symlink("../o_Textures/b.png", models + "/b.png");
        }
        const FolderContents modelsBefore = FolderState(models);
        const FolderContents texturesBefore = FolderState(textures);

        ASSERT_EQ(Run({"x", models + "/" + c.model, run + "/o.obj"}), 0);
        EXPECT_EQ(File(fs::relative(run, m_folder.path()).string() + "/error_log.txt"),
                  "cannot convert \"" + models + "/" + c.model + "\": its output \"" + textures +
                      "/" + c.clash + "\" is " +
                      std::regex_replace(c.is, std::regex("\\$M"), models) + "\n");
        EXPECT_EQ(FolderState(models), modelsBefore);
        EXPECT_EQ(FolderState(textures), texturesBefore);
        EXPECT_FALSE(fs::exists(run + "/o.obj"));
        EXPECT_FALSE(fs::exists(run + "/o.mtl"));
    }
}

quorin::test::ConverterUnderTest SketchUpConverter()
{
    quorin::test::ConverterUnderTest sketchUp;
    sketchUp.program = QUORIN_SKETCHUP_PROGRAM;
    sketchUp.fixture = DataPath("groups.json");
    sketchUp.extension = ".skp";
    const std::string whole = ReadText(DataPath("textured.json"));
    sketchUp.cutBytes = whole.substr(0, whole.size() / 2);
    sketchUp.foreignReason = sketchUp.cutReason =
        "SketchUp library error 0x80004005 in {D9B338BF-6B14-4813-AB17-DA7E7C64CAB5}: the "
        "library cannot open it as a SketchUp model: it is not valid JSON";
    sketchUp.exactlyThreeArguments = true;
    sketchUp.besideFixture = {DataPath("wood.png")};
    return sketchUp;
}

TEST(SketchUpProgramSafety, OutputsNamingTheInputAreRefused)
{
    quorin::test::ExpectOutputsNamingTheInputRefused(SketchUpConverter());
}

TEST(SketchUpProgramSafety, FailedReadsWriteNothingAndSayWhy)
{
    quorin::test::ExpectFailedReadsToWriteNothing(SketchUpConverter());
}

TEST(SketchUpProgramSafety, InputsThatAreNoRegularFileAreReadOnceWithinTheBudget)
{
    quorin::test::ExpectInputsThatAreNoRegularFileRead(SketchUpConverter());
}

TEST(SketchUpProgramSafety, ShortCommandLinesPrintUsage)
{
    quorin::test::ExpectShortCommandLinesToPrintUsage(SketchUpConverter());
}

TEST(SketchUpProgramSafety, NoFileIsWrittenThroughALink)
{
    quorin::test::ExpectNoFileWrittenThroughALink(SketchUpConverter());
}

TEST(SketchUpProgramSafety, OutputsWithoutAFileNameAreRefused)
{
    quorin::test::ExpectOutputsWithoutAFileNameRefused(SketchUpConverter());
}

TEST(SketchUpProgramSafety, OutputsStayTheirOwnWithoutStandardStreamsAndKeepTheirModes)
{
    quorin::test::ExpectOutputsToStayTheirOwn(SketchUpConverter());
}

// One textured face of 100 * scale by 200 quads: enough lines to be stopped while they are
// written, by then with its texture copy made and the texture folder too, which go with the rest.
TEST(SketchUpProgramSafety, AnInterruptedConversionLeavesNothing)
{
    const support::TempFolder inputs("large-");
    fs::copy_file(DataPath("wood.png"), inputs.pathOf("wood.png"));
    quorin::test::ExpectAnInterruptedConversionToLeaveNothing(
        SketchUpConverter(),
        [&](int scale)
        {
            const int rows = 100 * scale, columns = 200;
            std::string points, polygons;
            for (int row = 0; row <= rows; ++row)
                for (int column = 0; column <= columns; ++column)
                    points += (points.empty() ? "[" : ", [") + std::to_string(column) + ", " +
                              std::to_string(row) + ", 0]";
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                {
                    const int corner = row * (columns + 1) + column + 1;
                    polygons += (polygons.empty() ? "[" : ", [") + std::to_string(corner) + ", " +
                                std::to_string(corner + 1) + ", " +
                                std::to_string(corner + columns + 2) + ", " +
                                std::to_string(corner + columns + 1) + "]";
                }
            const std::string model = inputs.pathOf("large" + std::to_string(scale) + ".json");
            WriteText(model, R"({"materials": [{"name": "Wood", "texture": {"file": "wood.png",
                                "image": "wood.png", "size": [1, 1]}}],
                                "faces": [{"front": "Wood", "points": [)" +
                                 points + "], \"polygons\": [" + polygons + "]}]}");
            return model;
        });
}

} // namespace
