// The remote session against the stand-in `proe` of the build's stand-in installation.
#include "platform/protoolkit/RemoteSession.h"
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "platform/protoolkit/tests/TestFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the same toolkit calls inside this process and through a separately started program,
// compares the answers, and checks that each way of starting and stopping that program ends
// cleanly. The fixture gives every test a reset session and a temporary working folder filled with
// small models, and afterwards checks that no child process remains. For the comparisons one
// routine runs twice, first in process and then, after a session reset and a start, remotely, and
// its recorded results must match. Other tests end or abort the program, some from a second
// thread, or spawn it directly without the toolkit. Models and trail files are often named
// relative to the working folder, so the fixture's change of folder must come first.
extern char** environ;

namespace
{

// The folder comes from a macro that the build has to define; the two programs below are looked
// for at fixed places under it.
const std::string kInstall = PROE_INSTALL_DIR;
const std::string kProe = kInstall + "/bin/proe";
const std::string kMessageProgram = kInstall + "/i486_nt/obj/pro_comm_msg";
// Ends with a null pointer like an argv. The direct spawn below takes its first two entries.
const char* const kArguments[] = {"-g:no_graphics", "-i:rpc_input", nullptr};

using protoolkit::testing::ReadFile;
using protoolkit::testing::WriteFile;

// No child of this process is left, running or unreaped.
bool NoChildLeft()
{
    // With WNOHANG, waitpid gives 0 while a child still runs and a pid for one that has ended but
    // was not collected; both count as left over. Only -1 with ECHILD means there are no children.
    // An ended child found here is collected by the check itself.
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A part with a plain, a cylindrical and a hidden textured surface, a slow part (its surface
// takes 30 s, far beyond any bound a test puts on a call cut short), and an assembly placing
// them, one of them through a sub-assembly.
void WriteModels(const std::string& dir)
{
    // The first surface is a unit square of two triangles with texture coordinates, the second has
    // its own colour, and the third is hidden and has no texture coordinates, so each takes
    // another path through Describer::Part.
    WriteFile(dir + "/bracket.prt", R"({
      "type": "part", "texture_path": ["."],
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
    // The content is no image; the tests ask for the texture's path, not its pixels.
    WriteFile(dir + "/wood.TX3", "texture");
    WriteFile(dir + "/bolt.prt", R"({
      "type": "part",
      "appearance": {"textures": {"decal": {"name": "logo.png"}}},
      "surfaces": [{"id": 7, "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]],
                                      "normals": [[0,0,1],[0,0,1],[0,0,1]],
                                      "triangles": [[0,1,2]]}}]})");
    WriteFile(dir + "/slow.prt", R"({
      "type": "part",
      "surfaces": [{"id": 1, "delay_ms": 30000, "cylinder": {"radius": 1, "height": 1}}]})");
    // The last row of a matrix is the translation. This one moves the bolt by 1 in x, and
    // drive.asm moves the sub-assembly by 10 in y, so this bolt ends up at (1, 10, 0).
    WriteFile(dir + "/sub.asm", R"({
      "type": "assembly",
      "features": [{"id": 10, "model": "bolt",
                    "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[1,0,0,1]]}]})");
    // Features 1 to 3 place models, the third with a quarter turn about z. Feature 4 has a type
    // but no model, and 5, 6 and 7 each switch off a different one of the flags visible, hidden
    // and in_simprep.
    WriteFile(dir + "/drive.asm", R"({
      "type": "assembly",
      "features": [
        {"id": 1, "model": "bracket", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,5,1]]},
        {"id": 2, "model": "sub", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,10,0,1]]},
        {"id": 3, "model": "bolt", "matrix": [[0,1,0,0],[-1,0,0,0],[0,0,1,0],[3,0,0,1]]},
        {"id": 4, "type": 917},
        {"id": 5, "model": "bolt", "visible": false},
        {"id": 6, "model": "bolt", "hidden": true},
        {"id": 7, "model": "bolt", "in_simprep": false}
      ]})");
}

// Everything the toolkit answers about a model tree, as text: handles are left out (they are
// the answering process's own), the values behind them are not.
struct Describer
{
    // All methods append here and nothing clears it, so each description needs a Describer of its
    // own.
    std::ostringstream out;

    void Part(ProMdl part)
    {
        ProSurfaceTessellationData* surfaces = nullptr;
        out << "tessellate " << ProPartTessellate(part, 0.01, 0.5, 1, &surfaces) << "\n";
        int count = 0;
        ProArraySizeGet(surfaces, &count);
        for (int i = 0; i < count; ++i)
        {
            int id = -1;
            // The id is printed after the call that fills it, on one line. That relies on C++17,
            // which evaluates the operands of << from left to right; the same holds for the other
            // lines that print a status and then its result.
            out << " surface " << ProSurfaceIdGet(surfaces[i].surface, &id) << " " << id << " "
                << surfaces[i].n_vertices << " " << surfaces[i].n_facets;
            // A model item is made up by hand from type, id and owner, so the id just read must be
            // the right one for the hidden flag to belong to this surface.
            ProModelitem item{PRO_SURFACE, id, part};
            int hidden = -1;
            out << " hidden " << ProModelitemIsHidden(&item, &hidden) << " " << hidden;
            ProSurfaceAppearanceProps props;
            for (int texture : {PRO_TEXTURE_COLOR, PRO_TEXTURE_DECAL})
            {
                out << " props " << prodb_get_surface_props(part, PRO_SURFACE, id, texture, &props);
                out << " " << props.color_rgb[1] << " " << props.texture_flag;
            }
            // Each mesh is taken without and with a texture placement, so both forms of the
            // request are compared.
            for (bool placed : {false, true})
            {
                const ProTexturePlacement placement{0, 0, 0, 1, 1, 0, 0};
                int nv = 0, nt = 0;
                double *points = nullptr, *normals = nullptr;
                float* uv = nullptr;
                int* triangles = nullptr;
                out << "\n  mesh "
                    << prodb_surface_tessellation(part, id, 0.01, 0.5,
                                                  placed ? &placement : nullptr, &nv, &points,
                                                  &normals, &uv, &nt, &triangles)
                    << " " << nv << " " << nt << " uv " << (uv != nullptr) << ":";
                // Three coordinates per vertex, with each point value beside its normal value.
                // Below follow two texture coordinates per vertex, if there are some, and three
                // vertex indices per triangle.
                for (int k = 0; k < 3 * nv; ++k)
                    out << " " << points[k] << "/" << normals[k];
                for (int k = 0; uv && k < 2 * nv; ++k)
                    out << " " << uv[k];
                for (int k = 0; k < 3 * nt; ++k)
                    out << " " << triangles[k];
            }
            out << "\n";
        }
        // Freed only after the loop, which reads the surface handles and sizes from this array.
        ProArrayFree(reinterpret_cast<void**>(&surfaces));
        ProSurfaceAppearanceProps props;
        // Here the part itself is asked for instead of one of its surfaces, with -1 in place of a
        // surface id.
        out << "part props "
            << prodb_get_surface_props(part, PRO_PART, -1, PRO_TEXTURE_COLOR, &props) << " "
            << props.ambient << " " << props.color_texture_name << " " << props.placement.angle
            << " " << props.placement.flip_u << "\n";
        wchar_t path[PRO_PATH_SIZE];
        out << "texture " << ProTexturePathGet(L"wood.TX3", 0, path) << " " << (path[0] != 0)
            << "\n";
    }

    // Walks the tree depth first. top stays the root, while ids holds the feature ids leading from
    // it to model: empty for the root, and {2, 10} for the bolt inside the sub-assembly of
    // drive.asm. Each level must leave ids as it found it, or the paths of later siblings would be
    // wrong.
    void Model(ProMdl top, ProMdl model, std::vector<int>& ids)
    {
        ProMdldata data;
        int type = 0;
        out << "model " << ProMdlDataGet(model, &data) << " ";
        // Each wide character is cut down to a char, which is enough for the plain ASCII names
        // used here.
        out << std::string(data.name, data.name + std::wcslen(data.name)) << " "
            << ProMdlTypeGet(model, &type) << " " << type << "\n";
        double outline[2][3];
        out << "outline " << ProSolidOutlineGet(model, outline);
        for (auto& corner : outline)
            for (double v : corner)
                out << " " << v;
        out << "\n";
        // Parts end the recursion; whatever follows is for assemblies.
        if (type == PRO_MDL_PART)
            return Part(model);
        // The visit takes a plain function pointer, so its lambda cannot capture anything. What it
        // needs travels through the untyped last argument and is cast back inside.
        struct Context
        {
            Describer* self;
            ProMdl top;
            std::vector<int>* ids;
        } context{this, top, &ids};
        const ProError visited = ProSolidFeatVisit(
            model,
            [](ProFeature* feature, ProError, void* data) -> ProError
            {
                auto* c = static_cast<Context*>(data);
                std::ostringstream& out = c->self->out;
                int type = -1, visible = -1, hidden = -1;
                out << "feature " << feature->id << " " << ProFeatureTypeGet(feature, &type) << " "
                    << type << " " << ProFeatureVisibilityGet(feature, &visible) << " " << visible
                    << " " << ProModelitemIsHidden(feature, &hidden) << " " << hidden << "\n";
                ProMdl child = nullptr;
                // A feature without a component model, such as number 4, has no path and no child.
                // Answering no error lets the visit go on to the next feature.
                if (ProAsmcompMdlGet(feature, &child) != PRO_TK_NO_ERROR)
                    return PRO_TK_NO_ERROR;
                // Must come before the path is built, since the path ends with this feature, and
                // is undone after the recursion.
                c->ids->push_back(feature->id);
                ProAsmcomppath path;
                ProMdl placed = nullptr;
                ProMatrix m;
                int shown = -1;
                // Writes the status of each path call, whether the path leads to the same handle
                // as the feature did, and then the matrix from the root down. Comparing handles
                // inside one process is fine, because only the yes or no is printed.
                out << "path "
                    << ProAsmcomppathInit(c->top, c->ids->data(), static_cast<int>(c->ids->size()),
                                          &path)
                    << " " << ProAsmcomppathMdlGet(&path, &placed) << " " << (placed == child)
                    << " " << ProAsmcompVisibilityGet(&path, nullptr, &shown) << " " << shown << " "
                    << ProAsmcomppathTrfGet(&path, 1, m);
                for (auto& row : m)
                    for (double v : row)
                        out << " " << v;
                out << "\n";
                // Starts a nested visit from within the callback, so the toolkit has to allow one
                // visit inside another, remotely too.
                c->self->Model(c->top, child, *c->ids);
                c->ids->pop_back();
                return PRO_TK_NO_ERROR;
            },
            nullptr, &context);
        out << "visited " << visited << "\n";
    }

    std::string Describe(const std::string& path)
    {
        // The failing calls below are part of the description, so their error codes are compared
        // as well. The missing file is loaded into current, which leaves model intact for the walk
        // at the end.
        ProMdl model = nullptr, current = nullptr;
        const std::wstring wide(path.begin(), path.end());
        out << "load " << ProMdlLoad(wide.c_str(), -1, 0, &model) << "\n";
        out << "current " << ProMdlCurrentGet(&current) << "\n";
        out << "missing " << ProMdlLoad(L"/nonexistent/x.prt", -1, 0, &current) << "\n";
        out << "bad handle " << ProMdlTypeGet(reinterpret_cast<ProMdl>(0x10), nullptr) << "\n";
        std::vector<int> ids;
        Model(model, model, ids);
        return out.str();
    }
};

class RemoteSession : public ::testing::Test
{
protected:
    // The session belongs to the whole process, so it is reset before anything else. The old
    // folder has to be read before the chdir, or TearDown could not return to it.
    void SetUp() override
    {
        protoolkit::ResetSession();
        // As long as the toolkit's own: a start on a busy machine may be slow.
        protoolkit::SetStartTimeout(std::chrono::milliseconds(20000));
        ::setenv("PRO_COMM_MSG_EXE", kMessageProgram.c_str(), 1);
        ASSERT_TRUE(getcwd(m_saved, sizeof m_saved));
        // proe leaves its trail files in the working folder it inherits.
        ASSERT_EQ(::chdir(work.path().c_str()), 0);
        WriteModels(work.path());
    }
    // The reset comes before the child check, so a program that a test left running has its chance
    // to be stopped. The handler is cleared because one test installs a lambda that refers to its
    // own local variable. Going back happens before the member work is destroyed, so the process
    // does not sit in a removed folder.
    void TearDown() override
    {
        protoolkit::ResetSession();
        protoolkit::SetAbortHandler({});
        EXPECT_EQ(::chdir(m_saved), 0);
        EXPECT_TRUE(NoChildLeft());
    }

    // Extra arguments go between the two usual ones and the closing null pointer. Tests that need
    // another program build the list themselves.
    ProError Start(const std::vector<const char*>& extra = {})
    {
        std::vector<const char*> args{"-g:no_graphics", "-i:rpc_input"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(nullptr);
        return ProEngineerStart(kProe.c_str(), args.data(), ".");
    }

    support::TempFolder work{"proe-remote-"};

private:
    char m_saved[4096];
};

TEST_F(RemoteSession, AnswersAsTheInProcessSession)
{
    // No program has been started yet, so these answers come from this process and serve as the
    // reference.
    const std::string local = Describer().Describe(work.pathOf("drive.asm"));
    // The description covers the whole tree (checked in detail by the in-process tests).
    EXPECT_NE(local.find("model 0 BOLT 0 2"), std::string::npos);
    // Texture name, angle and flip as Part prints them: 30 and 1 are the values written into
    // bracket.prt.
    EXPECT_NE(local.find("wood.TX3 30 1"), std::string::npos);
    // Drops the models loaded here. Otherwise the count of 0 checked after the start would not
    // show where the second description was worked out.
    protoolkit::ResetSession();

    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    // Kept now, because after the end RemotePid answers -1 and the process could no longer be
    // probed.
    const int pid = protoolkit::RemotePid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(protoolkit::CurrentSession().LoadedCount(), 0u);
    const std::string remote = Describer().Describe(work.pathOf("drive.asm"));
    EXPECT_EQ(protoolkit::CurrentSession().LoadedCount(), 0u) << "loaded by proe, not here";
    EXPECT_EQ(remote, local);

    EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
    EXPECT_EQ(protoolkit::RemotePid(), -1);
    // Signal 0 sends nothing and only asks whether the process exists. One that had ended but was
    // not collected would still answer 0, so -1 shows that it was reaped too.
    EXPECT_EQ(::kill(pid, 0), -1);
    ProMdl model;
    EXPECT_NE(ProMdlLoad(L"bolt.prt", -1, 0, &model), PRO_TK_NO_ERROR)
        << "after the end every call fails";
    EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR) << "a second end has nothing to stop";
}

// Tessellations large enough to travel as arrays written in place and read into reused
// buffers, with sizes changing from call to call: every value arrives as in process.
TEST_F(RemoteSession, LargeTessellationsAnswerAsInProcess)
{
    // 100 by 100 points give 10000 vertices and 99 * 99 * 2 = 19602 triangles.
    constexpr int kSide = 100;
    std::ostringstream grid;
    grid << "vn 0 0 1\n";
    // The heights follow row * column modulo 97, so neighbouring vertices differ and a shifted or
    // swapped block of values would be noticed.
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            grid << "v " << column * 0.013 << ' ' << row * 0.017 << ' ' << (row * column % 97)
                 << "\nvt " << column * 0.01 << ' ' << row * 0.02 << '\n';
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            // OBJ counts vertices from 1. The first cell has a = 1, b = 2, c = 101 and d = 102,
            // and is split along its diagonal into a b d and a d c.
            const int a = row * kSide + column + 1, b = a + 1, c = a + kSide, d = c + 1;
            grid << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << d << '/' << d
                 << "/1\nf " << a << '/' << a << "/1 " << d << '/' << d << "/1 " << c << '/' << c
                 << "/1\n";
        }
    WriteFile(work.pathOf("grid.obj"), grid.str());
    WriteFile(work.pathOf("grid.prt"), R"({"type": "part", "surfaces": [
        {"id": 1, "obj": "grid.obj"}, {"id": 2, "cylinder": {"radius": 1, "height": 2}}]})");

    // Surface and whether placed, in an order that grows and shrinks the arrays.
    const std::pair<int, bool> calls[] = {{1, true}, {2, false}, {1, false}, {2, true}, {1, true}};
    // Loads the part anew in each run, because a handle from before the session reset means
    // nothing to the remote one.
    const auto tessellateAll = [&]
    {
        ProMdl part = nullptr;
        EXPECT_EQ(ProMdlLoad(L"grid.prt", -1, 0, &part), PRO_TK_NO_ERROR);
        std::vector<std::string> results;
        for (const auto& [id, placed] : calls)
        {
            const ProTexturePlacement placement{0, 0, 0, 1, 1, 0, 0};
            int nv = 0, nt = 0;
            double *points = nullptr, *normals = nullptr;
            float* uv = nullptr;
            int* triangles = nullptr;
            EXPECT_EQ(prodb_surface_tessellation(part, id, 0.01, 0.5, placed ? &placement : nullptr,
                                                 &nv, &points, &normals, &uv, &nt, &triangles),
                      PRO_TK_NO_ERROR);
            // The values are copied out as raw bytes before the next call, which may use the same
            // buffers again. Per vertex that is 24 bytes for the point, 24 for the normal and 8
            // for the texture coordinates, and per triangle 12 for its indices. Bytes also show
            // differences that printed numbers would round away.
            std::string bytes = std::to_string(nv) + " " + std::to_string(nt) + ":";
            bytes.append(reinterpret_cast<const char*>(points), 24 * size_t(nv));
            bytes.append(reinterpret_cast<const char*>(normals), 24 * size_t(nv));
            if (uv)
                bytes.append(reinterpret_cast<const char*>(uv), 8 * size_t(nv));
            bytes.append(reinterpret_cast<const char*>(triangles), 12 * size_t(nt));
            results.push_back(bytes);
        }
        return results;
    };
    const std::vector<std::string> local = tessellateAll();
    ASSERT_EQ(local.size(), 5u);
    EXPECT_EQ(local[0].substr(0, 12), "10000 19602:");
    // 12 characters of heading, 560000 bytes for the vertices and 235224 for the triangles:
    // 795236. The size proves that texture coordinates are included.
    EXPECT_EQ(local[0].size(), 12 + (24 + 24 + 8) * 10000u + 12 * 19602u);
    protoolkit::ResetSession();

    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    const std::vector<std::string> remote = tessellateAll();
    // Compared as a truth value, since a failing EXPECT_EQ would print hundreds of kilobytes of
    // binary data.
    for (std::size_t i = 0; i < local.size(); ++i)
        EXPECT_TRUE(remote[i] == local[i]) << "call " << i;
    EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
}

TEST_F(RemoteSession, FailedStartsLeaveNoChild)
{
    // The script's first four bytes, "hell", arrive where the handshake has its length. exec turns
    // the shell into the sleep, so killing the one process leaves no grandchild behind.
    WriteFile(work.pathOf("garbage"),
              "#!/bin/sh\nprintf 'hello there, not a frame'\nexec sleep 30\n");
    ::chmod(work.pathOf("garbage").c_str(), 0700);
    WriteFile(work.pathOf("plain"), "not executable");
    struct Case
    {
        const char* what;
        std::string program;
        // No value means that the environment variable is removed, which is a different case from
        // naming a file that does not exist.
        std::optional<std::string> message;
        std::vector<const char*> extra;
    };
    const Case cases[] = {
        {"message program unset", kProe, std::nullopt, {}},
        {"message program missing", kProe, work.pathOf("none"), {}},
        {"message program not executable", kProe, work.pathOf("plain"), {}},
        {"message program a folder", kProe, work.path(), {}},
        {"program missing", work.pathOf("none"), kMessageProgram, {}},
        {"program not executable", work.pathOf("plain"), kMessageProgram, {}},
        {"program ends at once", "/bin/false", kMessageProgram, {}},
        {"program prints garbage", work.pathOf("garbage"), kMessageProgram, {}},
        {"handshake too late", kProe, kMessageProgram, {"--start-delay", "30000"}},
        {"proe refuses its arguments", kProe, kMessageProgram, {"--graphics"}},
    };
    // Every failure is found within this limit, or at once; a start that waited for more would
    // wait 30 s (the garbage program's sleep, the late handshake).
    protoolkit::SetStartTimeout(std::chrono::milliseconds(300));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case sets or removes the variable itself, so none depends on the one before it.
        if (c.message)
            ::setenv("PRO_COMM_MSG_EXE", c.message->c_str(), 1);
        else
            ::unsetenv("PRO_COMM_MSG_EXE");
        std::vector<const char*> args{"-g:no_graphics", "-i:rpc_input"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(nullptr);
        const auto begun = std::chrono::steady_clock::now();
        // Captured for every case, because a failed start must also report itself and not just
        // return an error.
        testing::internal::CaptureStderr();
        EXPECT_NE(ProEngineerStart(c.program.c_str(), args.data(), "."), PRO_TK_NO_ERROR);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Pro/ENGINEER start"),
                  std::string::npos);
        // Far above the 300 ms limit, to allow for a busy machine, yet well below the 30 s of the
        // programs that hang.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
        EXPECT_EQ(protoolkit::RemotePid(), -1);
        EXPECT_TRUE(NoChildLeft());
        ProMdl model;
        EXPECT_NE(ProMdlCurrentGet(&model), PRO_TK_NO_ERROR);
    }
    // A start held back within the limit succeeds.
    ::setenv("PRO_COMM_MSG_EXE", kMessageProgram.c_str(), 1);
    // The short limit would leave a real start too little time, so the fixture's own value is put
    // back.
    protoolkit::SetStartTimeout(std::chrono::milliseconds(20000));
    EXPECT_EQ(Start({"--start-delay", "100"}), PRO_TK_NO_ERROR);
    EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
}

TEST_F(RemoteSession, EndFromAnotherThreadCutsOffTheCallInFlight)
{
    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    const int pid = protoolkit::RemotePid();
    ProMdl slow = nullptr;
    const std::wstring path = L"slow.prt";
    ASSERT_EQ(ProMdlLoad(path.c_str(), -1, 0, &slow), PRO_TK_NO_ERROR);
    // Starts as success, so the check at the end fails unless the call really reports an error.
    int status = PRO_TK_NO_ERROR;
    std::thread call(
        [&]
        {
            int nv = 0, nt = 0;
            double *points, *normals;
            int* triangles;
            status = prodb_surface_tessellation(slow, 1, 0.01, 0.5, nullptr, &nv, &points, &normals,
                                                nullptr, &nt, &triangles);
        });
    // Most likely in flight by then; an end that comes first stops an idle Pro/ENGINEER, and the
    // call fails all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The clock starts before the end call and is read after the join, so it covers both the
    // stopping and the return of the call that was cut off.
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
    call.join();
    // An end that waited for the call would take the surface's 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    // Read only after the join, since the other thread writes it.
    EXPECT_NE(status, PRO_TK_NO_ERROR);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_TRUE(NoChildLeft());
}

// The importer's worker and its cancel step may both end Pro/ENGINEER at the same moment.
TEST_F(RemoteSession, TwoEndsAtOnceBothSucceedAndLeaveNoChild)
{
    // Repeated because the two calls do not overlap in the same way each time.
    for (int round = 0; round < 5; ++round)
    {
        ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
        const int pid = protoolkit::RemotePid();
        std::atomic<int> ready{0};
        // Both start as errors, so each thread has to bring back its own success.
        ProError first = PRO_TK_GENERAL_ERROR, second = PRO_TK_GENERAL_ERROR;
        auto end = [&](ProError* status)
        {
            // Each thread counts itself in and then spins until both are there, so the two end
            // calls begin almost together. The main thread is one of the two.
            ++ready;
            while (ready < 2)
            {
            }
            *status = ProEngineerEnd();
        };
        std::thread other(end, &second);
        end(&first);
        other.join();
        EXPECT_EQ(first, PRO_TK_NO_ERROR);
        EXPECT_EQ(second, PRO_TK_NO_ERROR);
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST_F(RemoteSession, EndFromAnotherThreadStopsAStartUnderWay)
{
    // A caller that gives up while Pro/ENGINEER is still starting must not leave it running.
    // The handshake would come after 30 s, well within the start's limit: only the end call can
    // stop the start before then.
    protoolkit::SetStartTimeout(std::chrono::milliseconds(60000));
    // Starts as success, so a start that was not stopped cannot pass as one that failed.
    ProError status = PRO_TK_NO_ERROR;
    std::atomic<bool> returned{false};
    // Begun before the thread, so nothing the start writes is missed, and read after the join,
    // when it has finished writing.
    testing::internal::CaptureStderr();
    std::thread start(
        [&]
        {
            status = Start({"--start-delay", "30000"});
            returned = true;
        });
    // The end call has something to stop once the start is under way; before that it answers
    // that nothing runs.
    std::chrono::steady_clock::time_point begun;
    // Tries again until an end call finds something to stop. returned breaks the loop when the
    // start comes back by itself, which would otherwise go on for ever.
    bool ended = false;
    while (!ended && !returned)
    {
        // Taken anew for every attempt, so the time measured below begins with the end call that
        // succeeded and leaves out the waiting before it.
        begun = std::chrono::steady_clock::now();
        ended = ProEngineerEnd() == PRO_TK_NO_ERROR;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    start.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    EXPECT_NE(status, PRO_TK_NO_ERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("stopped by the end call"),
              std::string::npos);
    EXPECT_EQ(protoolkit::RemotePid(), -1);
    EXPECT_TRUE(NoChildLeft());
    // Unlike the second end after a completed start, which succeeds, an end after a start that
    // never completed is an error.
    EXPECT_EQ(ProEngineerEnd(), PRO_TK_GENERAL_ERROR) << "nothing started, nothing to end";

    // The next start is not affected.
    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
}

TEST_F(RemoteSession, AbortKillsProeAndLaterCallsFail)
{
    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    const int pid = protoolkit::RemotePid();
    bool aborted = false;
    // The test goes on after ProEngineerAbort, so with a handler in place the call returns to its
    // caller once the handler has run.
    protoolkit::SetAbortHandler([&] { aborted = true; });
    ProEngineerAbort();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_TRUE(NoChildLeft());
    ProMdl model;
    EXPECT_EQ(ProMdlLoad(L"bolt.prt", -1, 0, &model), PRO_TK_GENERAL_ERROR);
}

TEST_F(RemoteSession, TrailFilesAreNumberedWithoutOverwriting)
{
    // With 1 and 3 taken, the first run has to use the gap at 2, and the second run, finding 1 to
    // 3 in use, goes on to 4.
    WriteFile("trail.txt.1", "first run\n");
    WriteFile("trail.txt.3", "third run\n");
    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    ProMdl model;
    ASSERT_EQ(ProMdlLoad(L"bolt.prt", -1, 0, &model), PRO_TK_NO_ERROR);
    int type = 0;
    ASSERT_EQ(ProMdlTypeGet(model, &type), PRO_TK_NO_ERROR);
    ASSERT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
    // The trail holds one line for each toolkit call in the order made, the end call included; the
    // start itself is not listed.
    EXPECT_EQ(ReadFile("trail.txt.2"), "ProMdlLoad\nProMdlTypeGet\nProEngineerEnd\n");
    ASSERT_EQ(Start(), PRO_TK_NO_ERROR);
    ASSERT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
    EXPECT_EQ(ReadFile("trail.txt.4"), "ProEngineerEnd\n");
    EXPECT_EQ(ReadFile("trail.txt.1"), "first run\n");
    EXPECT_EQ(ReadFile("trail.txt.3"), "third run\n");
}

// The program itself, without the toolkit: it answers the handshake, ends when its input
// closes, and refuses other command lines.
TEST_F(RemoteSession, ProeEndsWhenItsInputCloses)
{
    int ends[2];
    // The child gets ends[1] as its input and output through the dup2 actions, whose copies do not
    // carry the close-on-exec flag. The flag closes the originals in the child. Without it proe
    // would hold ends[0] itself and never see its input close.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // argv asks for pointers to non-const characters, although posix_spawn does not change them;
    // hence the casts.
    char* argv[] = {const_cast<char*>(kProe.c_str()), const_cast<char*>(kArguments[0]),
                    const_cast<char*>(kArguments[1]), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, kProe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // The handshake: its length, then the text.
    char hello[14] = {};
    // The 14 bytes are a 4-byte length and 10 characters of text, and they may arrive in several
    // pieces.
    size_t got = 0;
    while (got < sizeof hello)
    {
        const ssize_t n = ::read(ends[0], hello + got, sizeof hello - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    // The length 10 in little-endian order. The explicit 4 is needed because the string would
    // otherwise stop at its first zero byte.
    EXPECT_EQ(std::string(hello, 4), std::string("\x0a\0\0\0", 4));
    EXPECT_EQ(std::string(hello + 4, 10), "proe-rpc 1");
    ::close(ends[0]);
    // It ends at once; a proe that keeps running past 30 s never would.
    int status = -1;
    // At most 3000 waits of 10 ms, about 30 s. waitpid gives 0 while proe still runs and otherwise
    // collects it with its status, which ends the loop.
    for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Once collected, the pid no longer answers, so success here means that proe is still running.
    // It is killed and collected before the test fails, so that TearDown does not find a child as
    // well.
    if (::kill(pid, 0) == 0)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "proe outlived its input";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RemoteSession, ProeRefusesOtherCommandLines)
{
    // Without "-i:rpc_input" (and without a start delay) proe is the host: see the host tests.
    const std::vector<std::vector<const char*>> lines = {
        {"-i:rpc_input"},
        {"--host"},
        {"-g:no_graphics", "--start-delay", "5"},
        {"-g:no_graphics", "-i:rpc_input", "--host"},
        {"-g:no_graphics", "-i:rpc_input", "--start-delay"},
        {"-g:no_graphics", "-i:rpc_input", "--start-delay", "soon"},
    };
    // The lines lack one of the needed arguments, add an unknown one, or give the start delay no
    // number.
    for (const auto& line : lines)
    {
        std::vector<char*> argv{const_cast<char*>(kProe.c_str())};
        // The strings are not copied; argv points into the literals of lines, which outlive the
        // spawn.
        for (const char* a : line)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        // Its output goes nowhere; only the exit code counts.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, kProe.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A refusal is a normal exit with code 2, so a crash or a kill by a signal does not count
        // as one.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << line.size();
    }
    // In a fresh folder the first trail would get number 1, so checking this one name is enough.
    EXPECT_EQ(::access("trail.txt.1", F_OK), -1) << "a refused start leaves no trail";
}

} // namespace
