// The plug-in inside the host, in this process: loaded from a stand-in installation's
// protk.dat, its command pressed, its dialogs answered as a user would.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ToolkitHost.h"
#include "proe/common/tests/TestApplication.h"
#include "proe/plugin/tests/PluginTestSupport.h"
#include "support/ProgramStart.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSlider>
#include <QTimer>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <thread>

// An allocation that a test makes fail: the next operator new of exactly this many bytes
// throws, once. The plug-in, loaded into this process, allocates through these too.
static std::atomic<std::size_t> g_failingAllocation{0};

void* operator new(std::size_t size)
{
    std::size_t failing = size;
    if (size && g_failingAllocation.compare_exchange_strong(failing, 0))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{
namespace fs = std::filesystem;
namespace host = protoolkit::host;
using namespace plugin::testing;

// Answers the dialogs that come up while it lives: the render dialog through a handler that
// returns true once it has answered (it is asked again every few milliseconds until then),
// message boxes by noting their text and pressing OK.
class Answerer
{
public:
    using RenderHandler = std::function<bool(QWidget*)>;
    Answerer() : Answerer(Render()) {}
    explicit Answerer(RenderHandler render) : m_render(std::move(render))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(5);
    }

    // Clicks the named radio button, then Render.
    static RenderHandler Render(const char* upAxis = nullptr)
    {
        return [upAxis](QWidget* dialog)
        {
            if (upAxis)
                dialog->findChild<QAbstractButton*>(upAxis)->click();
            dialog->findChild<QAbstractButton*>("Render_pushButton")->click();
            return true;
        };
    }

    int renderDialogs = 0;
    std::vector<QString> boxes;
    std::vector<Qt::TextFormat> boxFormats;
    std::vector<QString> boxTitles;

private:
    void Poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == m_answered)
            return;
        if (dialog->objectName() == QLatin1String("RenderDlgClass"))
        {
            if (dialog != m_seen)
                ++renderDialogs;
            m_seen = dialog;
            if (m_render(dialog))
                m_answered = dialog;
        }
        else if (auto* box = qobject_cast<QMessageBox*>(dialog))
        {
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            boxes.push_back(box->text());
            boxFormats.push_back(box->textFormat());
            boxTitles.push_back(box->windowTitle());
            m_answered = dialog;
            box->button(QMessageBox::Ok)->click();
        }
    }

    RenderHandler m_render;
    QTimer m_poll;
    QPointer<QWidget> m_seen, m_answered;
};

class Plugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        proe::testing::TestApplication();
        host::ResetHost();
        protoolkit::ResetSession();
        // The private export folder goes under TMPDIR: make that ours.
        if (const char* tmp = std::getenv("TMPDIR"))
            m_savedTmpdir = tmp;
        fs::create_directories(Path("tmp"));
        setenv("TMPDIR", Path("tmp").c_str(), 1);
        unsetenv("TARVIX_TEMP_FOLDER");
        unsetenv("VelmorantExe");
        setenv("VELMORANT_RECORD", Path("record").c_str(), 1);
        fs::create_directories(Path("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(Path("config")));

        // A stand-in Pro/ENGINEER installation registering the plug-in as the build lays it
        // out for the installer.
        fs::create_directories(Path("proe/text"));
        fs::copy_file(std::string(VELMORANT_INSTALL_DIR) + "/plugins/wf4/protk.dat",
                      Path("proe/text/protk.dat"));
        ASSERT_EQ(host::LoadApplications(Path("proe")), 1);
    }

    void TearDown() override
    {
        host::ResetHost();
        protoolkit::ResetSession();
        if (m_savedTmpdir)
            setenv("TMPDIR", m_savedTmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        unsetenv("VELMORANT_RECORD");
        unsetenv("TARVIX_TEMP_FOLDER");
        unsetenv("VelmorantExe");
        unsetenv("PRO_IMAGE_CONVERT_EXE");
    }

    std::string Path(const std::string& name) const { return m_root.path() + "/" + name; }

    // Velmorant installed in a folder of ours with the given renderer programs, each a
    // recording stand-in.
    void InstallRenderer(const std::vector<std::string>& programs)
    {
        for (const std::string& program : programs)
            WriteRecordingRenderer(Path("velmorant/" + program));
        WriteFile(Path("config/Marrowick/Velmorant.conf"),
                  "[General]\nInstallationFolder=" + Path("velmorant") + "\n");
    }

    // The renderer as above, the real image converter, and models/wood.TX3 for a texture.
    void InstallRendererAndWoodTexture()
    {
        InstallRenderer({"bin/velmorant"});
        setenv("PRO_IMAGE_CONVERT_EXE", CONVERT_IMAGE_PROGRAM, 1);
        fs::create_directories(Path("models"));
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        ASSERT_TRUE(image.save(QString::fromStdString(Path("models/wood.TX3")), "PNG"));
    }

    int Open(const std::string& name, const std::string& description)
    {
        WriteFile(Path("models/" + name), description);
        const auto window = host::OpenModel(Path("models/" + name));
        EXPECT_TRUE(window);
        return window.value_or(-1);
    }

    void Press() { EXPECT_TRUE(host::PressButton("UserMenu", "MainBtn1").ran); }

    // Exports into a folder of ours, named through TARVIX_TEMP_FOLDER with '\' separators.
    std::string UseExportFolder()
    {
        fs::create_directories(Path("out put/exp"));
        setenv("TARVIX_TEMP_FOLDER", (Path("out put") + "\\exp").c_str(), 1);
        return Path("out put/exp");
    }

    support::TempFolder m_root{"velmorant-plugin-"};
    std::optional<std::string> m_savedTmpdir;
};

TEST_F(Plugin, RegistersItsMenuAfterUtilities)
{
    EXPECT_EQ(host::StartedApplications(), std::vector<std::string>{"velmorant"});
    const auto& menus = host::MenuBar();
    const auto utilities = std::find_if(menus.begin(), menus.end(),
                                        [](const host::Menu& m) { return m.name == "Utilities"; });
    ASSERT_NE(utilities, menus.end());
    ASSERT_NE(utilities + 1, menus.end());
    EXPECT_EQ(utilities[1].name, "UserMenu");
    EXPECT_EQ(utilities[1].label, "Velmorant");
    ASSERT_EQ(utilities[1].buttons.size(), 1u);
    const host::MenuButton& button = utilities[1].buttons[0];
    EXPECT_EQ(button.name, "MainBtn1");
    EXPECT_EQ(button.label, "Render in Velmorant");
    EXPECT_EQ(button.help, "Exports the model on screen and opens it in Velmorant");
    EXPECT_EQ(host::CommandName(button.command), "UserSetUpVector");

    // Only the two entries leave the library.
    void* library = ::dlopen(VELMORANT_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(::dlsym(library, "user_initialize_plus"), nullptr);
    EXPECT_NE(::dlsym(library, "user_terminate_plus"), nullptr);
    for (const char* inside : {"user_initialize", "_ZN6plugin15user_initializeEv",
                               "_ZN9RenderDlg16staticMetaObjectE", "_ZN4proe13ImporterStateEv"})
        EXPECT_EQ(::dlsym(library, inside), nullptr) << inside;
    ::dlclose(library);
}

TEST_F(Plugin, ExportsThePartOnScreenAndStartsTheRenderer)
{
    const std::string folder = UseExportFolder();
    // bin64/velmorant64 is missing: the next in line is started, not the one after it.
    InstallRenderer({"bin64/velmorant", "bin/velmorant"});
    const int window = Open("plate.prt", kPlate);
    Answerer answerer(Answerer::Render("pX_radioButton"));
    Press();

    EXPECT_EQ(answerer.renderDialogs, 1);
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.obj"),
              "mtllib " + Path("out put") + "/exp/Velmorant_Pro.mtl\n\n" + kPlateUpX);
    EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.mtl"), kPlateMtl);
    EXPECT_EQ(AwaitRecord(Path("record")),
              (std::vector<std::string>{Path("velmorant/bin64/velmorant"), "-import",
                                        Path("out put") + "/exp/Velmorant_Pro.obj"}));
    EXPECT_EQ(host::CurrentWindow(), window);
    EXPECT_EQ(host::ActiveWindow(), window);
}

TEST_F(Plugin, RepaintsItsWindowWhileTheDialogIsUpAndReturnsToIt)
{
    const std::string folder = UseExportFolder();
    InstallRenderer({"bin/velmorant"});
    const int other = Open("other.prt", R"({"type": "part", "surfaces": []})");
    const int window = Open("plate.prt", kPlate);
    int repaintsAtRender = -1;
    // The user waits for two repaints and meanwhile brings the other window forward.
    Answerer answerer(
        [&](QWidget* dialog)
        {
            if (host::RepaintCount(window) < 2)
                return false;
            EXPECT_EQ(ProWindowCurrentSet(other), PRO_TK_NO_ERROR);
            EXPECT_EQ(ProWindowActivate(other), PRO_TK_NO_ERROR);
            repaintsAtRender = host::RepaintCount(window);
            dialog->findChild<QAbstractButton*>("pZ_radioButton")->click();
            dialog->findChild<QAbstractButton*>("Render_pushButton")->click();
            return true;
        });
    Press();

    EXPECT_GE(repaintsAtRender, 2);
    EXPECT_EQ(host::RepaintCount(window), repaintsAtRender) << "no repaint after the dialog";
    EXPECT_EQ(host::RepaintCount(other), 0);
    EXPECT_EQ(host::CurrentWindow(), window);
    EXPECT_EQ(host::ActiveWindow(), window);
    // The model the command was given is exported, not the one brought forward meanwhile.
    EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.obj"),
              "mtllib " + folder + "/Velmorant_Pro.mtl\n\n" + kPlateUpZ);
    EXPECT_EQ(answerer.boxes, std::vector<QString>{});
}

// Up axis +Z throughout: a point of a component is written as the component's matrix places
// it.
TEST_F(Plugin, ExportsAnAssemblyThroughItsSimplifiedRepresentation)
{
    const std::string folder = UseExportFolder();
    InstallRenderer({"bin/velmorant"});
    WriteFile(Path("models/bolt.prt"), R"({"type": "part",
      "appearance": {"ambient": 1, "diffuse": 1, "specular": 0, "color": [0.5, 0.5, 0.5]},
      "surfaces": [{"id": 1, "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]],
                                      "normals": [[0,0,1],[0,0,1],[0,0,1]],
                                      "triangles": [[0,1,2]]}}]})");
    WriteFile(Path("models/plate.prt"), kPlate);
    // Component 3 and 7 are written; 4 is not in the representation, 5 is not visible, 6 is
    // hidden; the plate's hidden surface is left out.
    Open("drive.asm", R"({"type": "assembly", "features": [
      {"id": 3, "model": "bolt", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[10,0,0,1]]},
      {"id": 4, "model": "bolt", "in_simprep": false},
      {"id": 5, "model": "bolt", "visible": false},
      {"id": 6, "model": "bolt", "hidden": true},
      {"id": 7, "model": "plate", "matrix": [[0,1,0,0],[-1,0,0,0],[0,0,1,0],[0,0,0,1]]}]})");
    Answerer answerer(Answerer::Render("pZ_radioButton"));
    Press();

    // The plate turned a quarter about z: (x, y, z) -> (-y, x, z).
    EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.obj"),
              "mtllib " + folder +
                  "/Velmorant_Pro.mtl\n\n"
                  "v 10 0 0\nv 11 0 0\nv 10 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                  "\nusemtl MTL_1\nf 1//1 2//2 3//3\n\n"
                  "v 0 1 2\nv 0 3 2\nv -1 3 2\nv -1 1 2\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                  "\nusemtl MTL_2\nf 4//4 5//5 6//6\nf 4//4 6//6 7//7\n\n");
    EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.mtl"),
              std::string("newmtl MTL_1\nKa 0.5 0.5 0.5\nKd 0.5 0.5 0.5\nKs 0 0 0\n\n\n") +
                  "newmtl MTL_2\nKa 0.5 0.25 0.125\nKd 0.8 0.4 0.2\nKs 0.25 0.125 0.0625\n\n\n");
    EXPECT_EQ(AwaitRecord(Path("record")).size(), 3u);
}

// A cylinder of radius 0.008 beside a triangle spanning 2000 in every axis: the chord height
// (2000 x 0.005 x quality) never binds, so the segment count shows the angle control:
// 1.01 - quality, at most 0.99.
const char* const kPin = R"({"type": "part", "surfaces": [
  {"id": 1, "cylinder": {"radius": 0.008, "height": 1}},
  {"id": 2, "mesh": {"points": [[-1000,-1000,-1000],[1000,1000,1000],[1000,-1000,1000]],
                     "normals": [[0,0,1],[0,0,1],[0,0,1]], "triangles": [[0,1,2]]}}]})";

size_t VertexCount(const std::string& obj)
{
    size_t vertices = 0;
    for (size_t at = obj.find("\nv "); at != std::string::npos; at = obj.find("\nv ", at + 1))
        ++vertices;
    return vertices;
}

TEST_F(Plugin, QualityReachesTheTessellationAsAngleControl)
{
    const std::string folder = UseExportFolder();
    Open("pin.prt", kPin);
    struct Case
    {
        int slider;
        double quality;
        int segments; // the smallest n >= 3 with 2 / n <= angle control
    };
    const Case cases[] = {
        {50, 0.5, 4},    // angle 0.51
        {99, 0.99, 100}, // angle 0.02
        {1, 0.0005, 3},  // angle 0.99
    };
    for (const Case& c : cases)
    {
        Answerer answerer(
            [&](QWidget* dialog)
            {
                auto* slider = dialog->findChild<QSlider*>("horizontalSlider");
                slider->setValue(c.slider == 50 ? 51 : 50);
                slider->setValue(c.slider);
                dialog->findChild<QAbstractButton*>("Render_pushButton")->click();
                return true;
            });
        Press();
        EXPECT_EQ(VertexCount(ReadFile(folder + "/Velmorant_Pro.obj")), 2u * (c.segments + 1) + 3u)
            << c.quality;
    }
}

TEST_F(Plugin, DrawingOrNoModelShowsTheBoxAndExportsNothing)
{
    const std::string folder = UseExportFolder();
    InstallRenderer({"bin/velmorant"});
    for (bool drawing : {false, true})
    {
        if (drawing)
            Open("sheet.drw", R"({"type": "drawing"})");
        Answerer answerer;
        Press();
        EXPECT_EQ(answerer.renderDialogs, 0);
        EXPECT_EQ(answerer.boxes, std::vector<QString>{"No active part or assembly was found"});
        EXPECT_EQ(answerer.boxTitles, std::vector<QString>{"velmorant"});
        EXPECT_EQ(answerer.boxFormats, std::vector<Qt::TextFormat>{Qt::PlainText});
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(Path("record")));
}

TEST_F(Plugin, MissingRendererShowsTheWarningBox)
{
    const std::string folder = UseExportFolder();
    Open("plate.prt", kPlate);
    const QString warning =
        QString("velmorant in not installed on the machine. You can download it from<br>"
                "<a href=\"%1\">%1</a>")
            .arg(QString(DOWNLOAD_URL).toHtmlEscaped());
    // No installation and no VelmorantExe; then a VelmorantExe that names nothing.
    int run = 0;
    for (const char* named : {static_cast<const char*>(nullptr), "/nonexistent/velmorant"})
    {
        ++run;
        if (named)
            setenv("VelmorantExe", named, 1);
        fs::remove(folder + "/Velmorant_Pro.obj");
        Answerer answerer;
        Press();
        EXPECT_EQ(answerer.boxes, std::vector<QString>{warning}) << (named ? named : "unset");
        EXPECT_EQ(answerer.boxFormats, std::vector<Qt::TextFormat>{Qt::RichText});
        EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.mtl"), WithMaterial(kPlateMtl, run))
            << "exported all the same";
    }
}

TEST_F(Plugin, LaterCommandsReuseThePrivateFolderAndGoOnCountingMaterials)
{
    InstallRenderer({"bin/velmorant"});
    Open("plate.prt", kPlate);
    std::string objPath;
    for (int run = 1; run <= 2; ++run)
    {
        fs::remove(Path("record"));
        Answerer answerer(Answerer::Render("pZ_radioButton"));
        Press();
        const auto record = AwaitRecord(Path("record"));
        ASSERT_EQ(record.size(), 3u);
        if (run == 1)
            objPath = record[2];
        EXPECT_EQ(record[2], objPath) << "the folder made by the first command is reused";
        const std::string folder = fs::path(objPath).parent_path().string();
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(Path("tmp")));
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(ReadFile(objPath),
                  "mtllib " + folder + "/Velmorant_Pro.mtl\n\n" + WithMaterial(kPlateUpZ, run));
        EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.mtl"), WithMaterial(kPlateMtl, run));
    }
}

// A folder that cannot be written, and one whose name the "mtllib" line could not hold as it is
// (it names the material library by its whole path), whether given or the private folder's
// place: nothing is made in it and no renderer is started.
TEST_F(Plugin, ExportFilesThatCannotBeOpenedStartNothing)
{
    struct Case
    {
        const char* variable; // TARVIX_TEMP_FOLDER or TMPDIR
        std::string folder;   // its value, made beforehand unless missing
        std::string says;
    };
    const auto refused = [](const std::string& shown)
    {
        return "velmorant: nothing exported: the output \"" + shown +
               "/Velmorant_Pro.obj\" holds a line break or another control character, which no "
               "OBJ or MTL line can name";
    };
    const Case cases[] = {
        {"TARVIX_TEMP_FOLDER", Path("missing"),
         "velmorant: cannot write \"" + Path("missing") +
             "/Velmorant_Pro.obj\": No such file or directory"},
        {"TARVIX_TEMP_FOLDER", Path("a\nb"), refused(Path("a\\nb"))},
        {"TMPDIR", Path("t\tmp"), refused(Path("t\\tmp") + "/velmorant-XXXXXX")},
    };
    InstallRenderer({"bin/velmorant"});
    Open("plate.prt", kPlate);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        if (c.folder != Path("missing"))
            fs::create_directories(c.folder);
        setenv(c.variable, c.folder.c_str(), 1);
        Answerer answerer;
        ::testing::internal::CaptureStderr();
        Press();
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(messages.find(c.says + "\n"), std::string::npos) << messages;
        EXPECT_EQ(answerer.boxes, std::vector<QString>{});
        EXPECT_TRUE(!fs::exists(c.folder) || fs::is_empty(c.folder)) << "nothing made in it";
        unsetenv("TARVIX_TEMP_FOLDER");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Path("record")));
}

TEST_F(Plugin, AnExportCutShortByAnExceptionStartsNothing)
{
    // The export folder's name is long, so that the OBJ file's "mtllib" line is the first
    // allocation of its size once the dialog is answered.
    const std::string folder = Path(std::string(150, 'x') + "/" + std::string(150, 'y'));
    fs::create_directories(folder);
    setenv("TARVIX_TEMP_FOLDER", folder.c_str(), 1);
    InstallRenderer({"bin/velmorant"});
    Open("plate.prt", kPlate);
    const std::string mtlPath = folder + "/Velmorant_Pro.mtl";
    Answerer answerer(
        [&](QWidget* dialog)
        {
            g_failingAllocation = std::string("mtllib ").size() + mtlPath.size() + 1;
            return Answerer::Render()(dialog);
        });
    // The last command's export stays as it was.
    WriteFile(folder + "/Velmorant_Pro.obj", "older obj\n");
    WriteFile(mtlPath, "older mtl\n");
    ::testing::internal::CaptureStderr();
    Press();
    const std::string messages = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_failingAllocation, 0u) << "the allocation never came";
    EXPECT_NE(messages.find("velmorant: the export failed: std::bad_alloc\n"), std::string::npos)
        << messages;
    EXPECT_EQ(ReadFile(folder + "/Velmorant_Pro.obj"), "older obj\n");
    EXPECT_EQ(ReadFile(mtlPath), "older mtl\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "no temporary left";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Path("record"))) << "a renderer was shown the cut export";
}

TEST_F(Plugin, PlantedLinksInTheExportFolderAreReplacedNotWrittenThrough)
{
    const std::string folder = UseExportFolder();
    InstallRendererAndWoodTexture();
    // Links at the two export files to someone else's files, and a dangling one where the
    // TX3 texture's TIFF goes (a write through it would make its target).
    for (const char* name : {"obj", "mtl"})
    {
        WriteFile(Path(std::string("victims/") + name), std::string("not yours: ") + name);
        fs::create_symlink(Path(std::string("victims/") + name), folder + "/Velmorant_Pro." + name);
    }
    fs::create_symlink(Path("victims/made-through-a-link"), folder + "/wood.tif");
    Open("tex.prt", R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
                               "textures": {"color": {"name": "wood.TX3"}}},
       "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
                "uv": [[0,0],[1,0],[0,1]], "triangles": [[0,1,2]]}}]})");
    Answerer answerer(Answerer::Render("pZ_radioButton"));
    Press();

    for (const char* name : {"obj", "mtl"})
        EXPECT_EQ(ReadFile(Path(std::string("victims/") + name)),
                  std::string("not yours: ") + name);
    EXPECT_FALSE(fs::exists(Path("victims/made-through-a-link")));
    for (const char* name : {"Velmorant_Pro.obj", "Velmorant_Pro.mtl", "wood.tif"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/" + name))) << name;
    EXPECT_NE(ReadFile(folder + "/Velmorant_Pro.mtl").find("\nmap_Kd wood.tif\n"),
              std::string::npos);
    EXPECT_EQ(AwaitRecord(Path("record")).size(), 3u);
}

// An export that fails, or is stopped, changes nothing that was there: the last export's OBJ and
// MTL files and the user's own wood.tif, which the texture's TIFF copy would replace, stay byte
// for byte, no temporary is left and no renderer is started. A target that is no regular file
// is refused before the model is exported.
TEST_F(Plugin, AFailedExportChangesNothingThatExisted)
{
    static constexpr const char* kInterruptedFolder = "PLUGIN_TEST_INTERRUPTED_FOLDER";
    enum class Fault
    {
        Target,      // made by prepare
        FullDisk,    // files may grow to 2 KiB: the TIFF copy fits, the OBJ file does not
        Interrupted, // SIGTERM to the host while a slow surface is tessellated
    };
    struct Case
    {
        const char* what;
        Fault fault;
        std::function<void(const std::string& folder)> prepare;
        const char* says; // after "cannot write "<folder>/", empty for none
        // Without TARVIX_TEMP_FOLDER: the first export of the session makes its own folder.
        bool ownFolder = false;
    };
    const auto folderAt = [](const char* name)
    { return [name](const std::string& folder) { fs::create_directories(folder + "/" + name); }; };
    const auto none = [](const std::string&) {};
    const Case cases[] = {
        {"SIGTERM during the export", Fault::Interrupted, none, ""},
        {"the MTL file a folder", Fault::Target, folderAt("Velmorant_Pro.mtl"),
         "Velmorant_Pro.mtl\": Is a directory"},
        {"the OBJ file a folder", Fault::Target, folderAt("Velmorant_Pro.obj"),
         "Velmorant_Pro.obj\": Is a directory"},
        {"the OBJ file a pipe", Fault::Target,
         [](const std::string& folder)
         { ASSERT_EQ(::mkfifo((folder + "/Velmorant_Pro.obj").c_str(), 0600), 0); },
         "Velmorant_Pro.obj\": it is not a regular file"},
        {"a full disk", Fault::FullDisk, none, "Velmorant_Pro.obj\": File too large"},
        {"a full disk in a folder of its own", Fault::FullDisk, none,
         "Velmorant_Pro.obj\": File too large", true},
    };
    InstallRendererAndWoodTexture();
    const std::string textured = R"({"type": "part", "surfaces": [
      {"id": 1, "appearance": {"ambient": 1, "diffuse": 1, "specular": 1, "color": [1, 1, 1],
                               "textures": {"color": {"name": "wood.TX3"}}},
       "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
                "uv": [[0,0],[1,0],[0,1]], "triangles": [[0,1,2]]}}, )";
    const std::string slow = R"({"id": 2, "delay_ms": 30000,
       "mesh": {"points": [[0,0,1],[1,0,1],[0,1,1]], "normals": [[0,0,1],[0,0,1],[0,0,1]],
                "triangles": [[0,1,2]]}}]})";
    const std::string cylinder = R"({"id": 2, "cylinder": {"radius": 1, "height": 2}}]})";
    const std::string older[][2] = {{"Velmorant_Pro.obj", "older obj\n"},
                                    {"Velmorant_Pro.mtl", "older mtl\n"},
                                    {"wood.tif", "the user's own wood.tif\n"}};
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string folder = Path("export" + std::to_string(k));
        fs::create_directories(folder);
        c.prepare(folder);
        for (const auto& [name, text] : older)
            if (!fs::exists(folder + "/" + name))
                WriteFile(folder + "/" + name, text);
        if (c.ownFolder)
            unsetenv("TARVIX_TEMP_FOLDER");
        else
            setenv("TARVIX_TEMP_FOLDER", folder.c_str(), 1);
        Open("tex" + std::to_string(k) + ".prt",
             textured + (c.fault == Fault::Interrupted ? slow : cylinder));
        std::string messages;
        if (c.fault == Fault::Interrupted)
        {
            // The child runs this test again from its start (so this row comes first) and is
            // stopped once the texture's copy waits beside its target: well inside the export,
            // whose next surface takes half a minute. Its fixture is its own: it exports into
            // this one's folder, whose files are looked at below.
            setenv(kInterruptedFolder, folder.c_str(), 0);
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            EXPECT_EXIT(
                {
                    const std::string target = std::getenv(kInterruptedFolder);
                    setenv("TARVIX_TEMP_FOLDER", target.c_str(), 1);
                    std::thread(
                        [folder = target]
                        {
                            for (;;)
                            {
                                for (const auto& entry : fs::directory_iterator(folder))
                                    if (entry.path().filename().string().rfind(".wood.tif.", 0) ==
                                        0)
                                        ::kill(::getpid(), SIGTERM);
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            }
                        })
                        .detach();
                    Answerer answerer;
                    Press();
                    std::_Exit(3);
                },
                ::testing::KilledBySignal(SIGTERM), "");
            unsetenv(kInterruptedFolder);
        }
        else if (c.fault == Fault::FullDisk)
        {
            ::testing::internal::CaptureStderr();
            rlimit saved{};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // The host takes a write past the limit as a failed one, as the `proe` program does
            // from its start; the image converter it starts gets SIGXFSZ at its default.
            struct sigaction savedAction = {};
            ::sigaction(SIGXFSZ, nullptr, &savedAction);
            support::prepare_program();
            rlimit limited = saved;
            limited.rlim_cur = 2048;
            ::setrlimit(RLIMIT_FSIZE, &limited);
            Answerer answerer;
            Press();
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::sigaction(SIGXFSZ, &savedAction, nullptr);
            messages = ::testing::internal::GetCapturedStderr();
        }
        else
        {
            ::testing::internal::CaptureStderr();
            Answerer answerer;
            Press();
            messages = ::testing::internal::GetCapturedStderr();
        }
        if (c.ownFolder)
        {
            EXPECT_NE(messages.find("velmorant: cannot write \"" + Path("tmp") + "/velmorant-"),
                      std::string::npos)
                << messages;
            EXPECT_NE(messages.find(std::string(c.says) + "\n"), std::string::npos) << messages;
            // The folder it made goes with it ("velmorant-XXXXXX"), and so does the image
            // converter's.
            for (const auto& entry : fs::directory_iterator(Path("tmp")))
            {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE((name.rfind("velmorant-", 0) == 0 && name.size() == 16) ||
                             name.rfind("proe-texture-", 0) == 0)
                    << name;
            }
        }
        else if (*c.says)
        {
            EXPECT_NE(messages.find("velmorant: cannot write \"" + folder + "/" + c.says + "\n"),
                      std::string::npos)
                << messages;
        }
        for (const auto& [name, text] : older)
            if (fs::is_regular_file(folder + "/" + name))
            {
                EXPECT_EQ(ReadFile(folder + "/" + name), text) << name;
            }
        std::vector<std::string> temporaries;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().front() == '.')
                temporaries.push_back(entry.path().filename().string());
        EXPECT_EQ(temporaries, std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_fifo(Path("export3/Velmorant_Pro.obj")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Path("record"))) << "a renderer was shown a failed export";
}

// The pin of the quality test: its cylinder's vertices show the quality, its big triangle the
// up axis.
TEST_F(Plugin, TitleBarCloseExportsWithTheLastChoicesAndCancelExportsNothing)
{
    const std::string folder = UseExportFolder();
    InstallRenderer({"bin/velmorant"});
    Open("pin.prt", kPin);
    {
        Answerer answerer(
            [](QWidget* dialog)
            {
                dialog->findChild<QAbstractButton*>("pX_radioButton")->click();
                dialog->findChild<QSlider*>("horizontalSlider")->setValue(99);
                dialog->findChild<QAbstractButton*>("Render_pushButton")->click();
                return true;
            });
        Press();
    }
    // Each renderer is awaited before the next command, so a late one cannot pass for it.
    EXPECT_EQ(AwaitRecord(Path("record")).size(), 3u);
    fs::remove(folder + "/Velmorant_Pro.obj");
    fs::remove(Path("record"));
    {
        // The dialog starts at +Y and 0.5 again, but closing it keeps +X and 0.99.
        Answerer answerer([](QWidget* dialog) { return dialog->close(); });
        Press();
    }
    const std::string obj = ReadFile(folder + "/Velmorant_Pro.obj");
    EXPECT_EQ(VertexCount(obj), 2u * (100 + 1) + 3u);
    // (-1000, -1000, -1000) written as (-z, y, x).
    EXPECT_NE(obj.find("\nv 1000 -1000 -1000\n"), std::string::npos);
    EXPECT_EQ(AwaitRecord(Path("record")).size(), 3u);

    fs::remove(folder + "/Velmorant_Pro.obj");
    fs::remove(Path("record"));
    {
        Answerer answerer(
            [](QWidget* dialog)
            {
                dialog->findChild<QAbstractButton*>("Cancel_pushButton")->click();
                return true;
            });
        Press();
    }
    EXPECT_FALSE(fs::exists(folder + "/Velmorant_Pro.obj"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Path("record")));
}

} // namespace
