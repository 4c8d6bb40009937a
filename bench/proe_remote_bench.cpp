// A surface of 1000 x 1000 vertices (about two million triangles) tessellated through the
// remote session, and, as the floor, `cat` copying a file of the reply's size to a pipe that
// this program reads whole.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr int kSide = 1000;
const std::string kInstall = PROE_INSTALL_DIR;

struct Fixture
{
    support::TempFolder folder{"proe-bench-"};
    ProMdl part = nullptr;
    size_t replyBytes = 0;

    Fixture()
    {
        {
            std::ofstream obj(folder.pathOf("grid.obj"));
            obj << "vn 0 0 1\n";
            for (int row = 0; row < kSide; ++row)
                for (int column = 0; column < kSide; ++column)
                    obj << "v " << column * 0.013 << ' ' << row * 0.017 << ' '
                        << (row * column % 97) * 0.001 << '\n';
            for (int row = 0; row + 1 < kSide; ++row)
                for (int column = 0; column + 1 < kSide; ++column)
                {
                    const int a = row * kSide + column + 1, b = a + 1, c = a + kSide, d = c + 1;
                    obj << "f " << a << "//1 " << b << "//1 " << d << "//1\n";
                    obj << "f " << a << "//1 " << d << "//1 " << c << "//1\n";
                }
        }
        std::ofstream(folder.pathOf("grid.prt"))
            << R"({"type": "part", "surfaces": [{"id": 1, "obj": "grid.obj"}]})";
        ::setenv("PRO_COMM_MSG_EXE", (kInstall + "/i486_nt/obj/pro_comm_msg").c_str(), 1);
        const char* const arguments[] = {"-g:no_graphics", "-i:rpc_input", nullptr};
        if (::chdir(folder.path().c_str()) != 0 ||
            ProEngineerStart((kInstall + "/bin/proe").c_str(), arguments, ".") != PRO_TK_NO_ERROR)
            std::abort();
        const std::string path = folder.pathOf("grid.prt");
        if (ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &part) !=
            PRO_TK_NO_ERROR)
            std::abort();
        int nv = 0, nt = 0;
        double *points, *normals;
        int* triangles;
        if (prodb_surface_tessellation(part, 1, 0.1, 0.5, nullptr, &nv, &points, &normals, nullptr,
                                       &nt, &triangles) != PRO_TK_NO_ERROR)
            std::abort();
        // The reply's frame: length, status, and the four counted arrays (uv empty).
        replyBytes = 4 + 4 + (4 + 24 * size_t(nv)) * 2 + 4 + (4 + 12 * size_t(nt));
        std::vector<char> bytes(replyBytes, 'x');
        std::ofstream(folder.pathOf("reply.bin"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~Fixture() { ProEngineerEnd(); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_RemoteTessellation(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
    {
        int nv = 0, nt = 0;
        double *points, *normals;
        int* triangles;
        if (prodb_surface_tessellation(f.part, 1, 0.1, 0.5, nullptr, &nv, &points, &normals,
                                       nullptr, &nt, &triangles) != PRO_TK_NO_ERROR)
            state.SkipWithError("the call failed");
        benchmark::DoNotOptimize(points[3 * nv - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.replyBytes));
}

void BM_CatThroughPipe(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string file = f.folder.pathOf("reply.bin");
    std::vector<char> buffer(f.replyBytes);
    for (auto _ : state)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(file.c_str()), nullptr};
        pid_t pid;
        if (::posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        size_t got = 0;
        for (ssize_t n; (n = ::read(fds[0], buffer.data() + got, buffer.size() - got)) > 0;)
            got += size_t(n);
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        if (got != f.replyBytes)
            state.SkipWithError("short copy");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.replyBytes));
}

} // namespace

// Real time throughout: most of the work is the other process's, which this one's CPU time and
// the byte rate worked out from it would leave out.
BENCHMARK(BM_RemoteTessellation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatThroughPipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
