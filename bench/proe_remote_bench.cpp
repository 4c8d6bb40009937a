// A surface of 1000 x 1000 vertices (about two million triangles) tessellated through the
// remote session, against the floor of that call: the same number of bytes sent by another
// process over a socket pair with the session's buffer sizes (4 MiB each way, set on both
// ends), one small request per reply as the session makes, read whole by this program into a
// buffer it keeps. The goal is the call within 1.5 x the floor; the counter x_floor is the
// ratio. Threads: on both sides one thread of the serving process writes and one thread of
// this one reads (the stand-in loads the model on more, before timing). Each row's label says
// so.
#include "BenchThreads.h"
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int kSide = 1000;
const std::string kInstall = PROE_INSTALL_DIR;

// The session's buffer size on both ends of its socket pair (RemoteSession.cpp).
constexpr int kSessionBuffer = 4 << 20;

// The floor's serving process: started before anything else, so that it inherits no thread and
// none of the session's descriptors. It answers each request (the size wanted, 8 bytes) with
// that many bytes from memory, and ends at the end of its socket.
class FloorServer
{
public:
    FloorServer()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            std::abort();
        for (int end : ends)
            for (int option : {SO_SNDBUF, SO_RCVBUF})
                ::setsockopt(end, SOL_SOCKET, option, &kSessionBuffer, sizeof kSessionBuffer);
        m_pid = ::fork();
        if (m_pid < 0)
            std::abort();
        if (m_pid == 0)
        {
            ::close(ends[0]);
            Serve(ends[1]);
            ::_exit(0);
        }
        ::close(ends[1]);
        m_socket = ends[0];
    }
    ~FloorServer()
    {
        ::close(m_socket);
        ::waitpid(m_pid, nullptr, 0);
    }

    // One request and its whole reply, into buffer.
    bool Call(std::vector<char>& buffer)
    {
        const std::uint64_t size = buffer.size();
        if (::write(m_socket, &size, sizeof size) != sizeof size)
            return false;
        std::size_t got = 0;
        for (ssize_t n; got < buffer.size() &&
                        (n = ::read(m_socket, buffer.data() + got, buffer.size() - got)) > 0;)
            got += std::size_t(n);
        return got == buffer.size();
    }

private:
    [[noreturn]] static void Serve(int socket)
    {
        std::vector<char> reply;
        for (std::uint64_t size; ::read(socket, &size, sizeof size) == sizeof size;)
        {
            reply.resize(size, 'x');
            for (std::size_t sent = 0; sent < reply.size();)
            {
                const ssize_t n = ::write(socket, reply.data() + sent, reply.size() - sent);
                if (n <= 0)
                    ::_exit(1);
                sent += std::size_t(n);
            }
        }
        ::_exit(0);
    }

    pid_t m_pid = -1;
    int m_socket = -1;
};

struct Fixture
{
    FloorServer floor; // first: see FloorServer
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
    }
    ~Fixture() { ProEngineerEnd(); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

double g_floorSeconds = 0;

void BM_SocketPairFloor(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<char> buffer(f.replyBytes);
    bench_threads::Label(state, "socket pair: 1 thread writes, 1 reads");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!f.floor.Call(buffer))
            state.SkipWithError("short copy");
    if (state.iterations() > 0)
        g_floorSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            static_cast<double>(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.replyBytes));
}

void BM_RemoteTessellation(benchmark::State& state)
{
    Fixture& f = Shared();
    bench_threads::Label(state, "session: 1 thread of proe writes, 1 reads");
    const auto start = std::chrono::steady_clock::now();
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
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0 && g_floorSeconds > 0)
        state.counters["x_floor"] =
            seconds / static_cast<double>(state.iterations()) / g_floorSeconds;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.replyBytes));
}

} // namespace

// Real time throughout: most of the work is the other process's, which this one's CPU time and
// the byte rate worked out from it would leave out. The floor first, for the ratio.
BENCHMARK(BM_SocketPairFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoteTessellation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
