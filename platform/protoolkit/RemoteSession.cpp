// The remote session: a child Pro/ENGINEER spoken to over one socket that is its standard input
// and output. Calls are serialised; the end call may come from another thread at any time.
#include "platform/protoolkit/RemoteSession.h"
#include "platform/protoolkit/ProToolkit.h"
#include "platform/protoolkit/RemoteFrames.h"
#include "platform/protoolkit/ToolkitBackend.h"
#include "support/InterruptCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace protoolkit
{
namespace detail
{
std::shared_ptr<ToolkitBackend> ActiveRemote();
void KillRemote();
void DropRemote();
} // namespace detail

namespace
{
using namespace remote;

std::chrono::milliseconds g_startTimeout{20000};
// How long the end call lets Pro/ENGINEER end on its own before it is killed.
constexpr std::chrono::milliseconds kEndGrace{2000};

// A start that fails because an interrupting signal is ending the process (and Pro/ENGINEER
// with it) says nothing: the process ends by the signal, and that says it all.
void Complain(const std::string& text)
{
    if (support::interrupt_under_way())
        return;
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool IsExecutableFile(const char* path)
{
    struct stat info;
    return path && *path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path, X_OK) == 0;
}

class RemoteToolkit final : public ToolkitBackend
{
public:
    RemoteToolkit(pid_t pid, int fd) : m_pid(pid), m_fd(fd) {}
    ~RemoteToolkit() override
    {
        Kill();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    pid_t Pid()
    {
        std::lock_guard state(m_state);
        return m_pid;
    }

    // Waits for the handshake; false (and the child killed) when anything else comes.
    bool Handshake()
    {
        const auto deadline = std::chrono::steady_clock::now() + g_startTimeout;
        std::vector<std::uint8_t> payload;
        const std::size_t size = std::strlen(kHandshake);
        if (ReadFrame(m_fd, payload, static_cast<std::uint32_t>(size), &deadline) !=
                FrameRead::Ok ||
            payload.size() != size || std::memcmp(payload.data(), kHandshake, size) != 0)
        {
            Kill();
            return false;
        }
        return true;
    }

    // Stops Pro/ENGINEER and waits for it. Idle, it is asked to end; with a call under way, the
    // call is cut off and the program terminated.
    void End()
    {
        // A second end at the same time waits for the first: it would read the descriptor
        // that the first is closing.
        std::lock_guard end(m_end);
        std::unique_lock call(m_call, std::try_to_lock);
        if (call.owns_lock())
        {
            if (m_fd >= 0)
            {
                FrameWriter request;
                request.U8(static_cast<std::uint8_t>(Op::End));
                const auto& frame = request.Finish();
                WriteAll(m_fd, frame.data(), frame.size());
                ::shutdown(m_fd, SHUT_WR);
            }
            Reap(false);
        }
        else
        {
            // Wakes the call waiting for its reply; it fails.
            ::shutdown(m_fd, SHUT_RDWR);
            Reap(true);
            call.lock();
        }
        Close();
    }

    // Stops a start under way: the handshake wait wakes and fails, and Pro/ENGINEER is killed.
    void CutStart()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        Kill();
    }

    // Kills Pro/ENGINEER at once; every later call fails.
    void Kill()
    {
        std::lock_guard state(m_state);
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            support::reap_listed_child(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    ProError MdlLoad(const std::wstring& path, ProMdl* model) override
    {
        return Call(FrameWriter().U8(U(Op::MdlLoad)).WideText(path),
                    [&](FrameReader& in) { *model = in.Handle<ProMdl>(); });
    }
    ProError MdlTypeGet(ProMdl model, int* type) override
    {
        return Call(FrameWriter().U8(U(Op::MdlTypeGet)).Handle(model),
                    [&](FrameReader& in) { *type = in.I32(); });
    }
    ProError MdlDataGet(ProMdl model, ProMdldata* data) override
    {
        return Call(FrameWriter().U8(U(Op::MdlDataGet)).Handle(model),
                    [&](FrameReader& in)
                    {
                        const std::wstring name = in.WideText();
                        const std::wstring type = in.WideText();
                        if (name.size() >= PRO_PATH_SIZE || type.size() >= 8)
                            throw support::ByteReadError(name.size(), 0, 0);
                        *data = ProMdldata{};
                        std::wcscpy(data->name, name.c_str());
                        std::wcscpy(data->type, type.c_str());
                    });
    }
    ProError MdlCurrentGet(ProMdl* model) override
    {
        return Call(FrameWriter().U8(U(Op::MdlCurrentGet)),
                    [&](FrameReader& in) { *model = in.Handle<ProMdl>(); });
    }
    bool IsModel(ProMdl model) override
    {
        return Call(FrameWriter().U8(U(Op::IsModel)).Handle(model), nullptr, Op::IsModel) == 1;
    }
    ProError SolidOutlineGet(ProSolid solid, double outline[2][3]) override
    {
        return Call(FrameWriter().U8(U(Op::SolidOutlineGet)).Handle(solid),
                    [&](FrameReader& in)
                    {
                        double values[2][3];
                        for (auto& corner : values)
                            for (double& v : corner)
                                v = in.F64();
                        std::memcpy(outline, values, sizeof values);
                    });
    }
    ProError PartTessellate(ProSolid part, double chordHeight, double angleControl,
                            std::vector<ProSurfaceTessellationData>* surfaces) override
    {
        return Call(
            FrameWriter().U8(U(Op::PartTessellate)).Handle(part).F64(chordHeight).F64(angleControl),
            [&](FrameReader& in)
            {
                const std::uint32_t n = in.U32();
                std::vector<ProSurfaceTessellationData> entries;
                for (std::uint32_t i = 0; i < n; ++i)
                {
                    ProSurfaceTessellationData entry;
                    entry.surface = in.Handle<ProSurface>();
                    entry.n_vertices = in.I32();
                    entry.n_facets = in.I32();
                    entries.push_back(entry); // each read checks the frame, so n cannot run away
                }
                *surfaces = std::move(entries);
            });
    }
    ProError SurfaceIdGet(ProSurface surface, int* id) override
    {
        return Call(FrameWriter().U8(U(Op::SurfaceIdGet)).Handle(surface),
                    [&](FrameReader& in) { *id = in.I32(); });
    }
    int SurfaceTessellation(ProMdl model, int surfaceId, double chordHeight, double angleControl,
                            const ProTexturePlacement* placement, const Mesh** mesh) override
    {
        FrameWriter request;
        request.U8(U(Op::SurfaceTessellation))
            .Handle(model)
            .I32(surfaceId)
            .F64(chordHeight)
            .F64(angleControl)
            .U8(placement ? 1 : 0);
        if (placement)
            request.Placement(*placement);
        // The arrays are read straight into the spare buffers, whose room is reused; the last
        // results stay as they are until the whole reply is in and sound.
        return Call(request,
                    [&](FrameStream& in)
                    {
                        Mesh& received = m_spare;
                        in.Doubles(received.points);
                        in.Doubles(received.normals);
                        in.Floats(received.uv);
                        in.Ints(received.triangles);
                        const std::size_t vertices = received.points.size() / 3;
                        // The caller reads three values per vertex and triangle and two uv per
                        // vertex.
                        if (received.points.size() % 3 ||
                            received.normals.size() != received.points.size() ||
                            received.triangles.size() % 3 ||
                            (placement && received.uv.size() != 2 * vertices))
                            throw support::ByteReadError(0, 0, 0);
                        std::swap(m_lastMesh, m_spare);
                        *mesh = &m_lastMesh;
                    });
    }
    int SurfaceProps(ProMdl model, int itemKind, int itemId, int textureType,
                     ProSurfaceAppearanceProps* props) override
    {
        return Call(
            FrameWriter()
                .U8(U(Op::SurfaceProps))
                .Handle(model)
                .I32(itemKind)
                .I32(itemId)
                .I32(textureType),
            [&](FrameReader& in) { in.Props(*props); }, Op::SurfaceProps);
    }
    ProError FeatureIds(ProSolid solid, std::vector<int>* ids) override
    {
        return Call(FrameWriter().U8(U(Op::FeatureIds)).Handle(solid),
                    [&](FrameReader& in) { in.Ints(*ids); });
    }
    ProError FeatureTypeGet(const ProModelitem& feature, int* type) override
    {
        return Call(FrameWriter().U8(U(Op::FeatureTypeGet)).Item(feature),
                    [&](FrameReader& in) { *type = in.I32(); });
    }
    ProError FeatureVisibilityGet(const ProModelitem& feature, int* visible) override
    {
        return Call(FrameWriter().U8(U(Op::FeatureVisibilityGet)).Item(feature),
                    [&](FrameReader& in) { *visible = in.I32(); });
    }
    ProError ModelitemIsHidden(const ProModelitem& item, int* hidden) override
    {
        return Call(FrameWriter().U8(U(Op::ModelitemIsHidden)).Item(item),
                    [&](FrameReader& in) { *hidden = in.I32(); });
    }
    ProError AsmcompMdlGet(const ProModelitem& component, ProMdl* model) override
    {
        return Call(FrameWriter().U8(U(Op::AsmcompMdlGet)).Item(component),
                    [&](FrameReader& in) { *model = in.Handle<ProMdl>(); });
    }
    ProError AsmcomppathMdlGet(const ProAsmcomppath& path, ProMdl* model) override
    {
        return Call(FrameWriter().U8(U(Op::AsmcomppathMdlGet)).Path(path),
                    [&](FrameReader& in) { *model = in.Handle<ProMdl>(); });
    }
    ProError AsmcomppathTrfGet(const ProAsmcomppath& path, ProMatrix matrix) override
    {
        return Call(FrameWriter().U8(U(Op::AsmcomppathTrfGet)).Path(path),
                    [&](FrameReader& in)
                    {
                        double values[4][4];
                        for (auto& row : values)
                            for (double& v : row)
                                v = in.F64();
                        std::memcpy(matrix, values, sizeof values);
                    });
    }
    ProError AsmcompVisibilityGet(const ProAsmcomppath& path, int* visible) override
    {
        return Call(FrameWriter().U8(U(Op::AsmcompVisibilityGet)).Path(path),
                    [&](FrameReader& in) { *visible = in.I32(); });
    }
    ProError TexturePathGet(const std::wstring& name, std::wstring* path) override
    {
        return Call(FrameWriter().U8(U(Op::TexturePathGet)).WideText(name),
                    [&](FrameReader& in) { *path = in.WideText(); });
    }

private:
    static std::uint8_t U(Op op) { return static_cast<std::uint8_t>(op); }

    // Sends the request and reads the reply; the results go to the caller only when the whole
    // reply is sound. A broken exchange kills Pro/ENGINEER: the stream is out of step for good.
    template <class Results>
    int Call(FrameWriter& request, Results&& results, Op op = Op::MdlTypeGet)
    {
        std::lock_guard call(m_call);
        if (m_fd < 0 || Pid() < 0)
            return PRO_TK_GENERAL_ERROR;
        const auto& frame = request.Finish();
        FrameStream in(m_fd);
        if (!WriteAll(m_fd, frame.data(), frame.size()) || in.Begin() != FrameRead::Ok)
            return Broken();
        // Results are read into temporaries first, so a bad reply leaves the caller's values.
        try
        {
            const int status = in.I32();
            if constexpr (std::is_invocable_v<Results&, FrameStream&>)
            {
                if (CarriesResults(op, status))
                    results(in);
            }
            else if constexpr (!std::is_same_v<std::decay_t<Results>, std::nullptr_t>)
            {
                if (CarriesResults(op, status))
                {
                    FrameReader fields(in.Rest(m_payload));
                    results(fields);
                    if (!fields.AtEnd())
                        return Broken();
                }
            }
            if (!in.AtEnd())
                return Broken();
            return status;
        }
        catch (const support::ByteReadError&)
        {
            return Broken();
        }
    }
    template <class Results>
    int Call(FrameWriter&& request, Results&& results, Op op = Op::MdlTypeGet)
    {
        return Call(request, std::forward<Results>(results), op);
    }

    int Broken()
    {
        Kill();
        return PRO_TK_GENERAL_ERROR;
    }

    // Waits for the child; terminate: ask it to stop first. Past the grace time it is killed.
    void Reap(bool terminate)
    {
        std::lock_guard state(m_state);
        if (m_pid <= 0)
            return;
        if (terminate)
            ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const pid_t done = support::reap_listed_child(m_pid, nullptr, WNOHANG);
            if (done == m_pid || done < 0)
            {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(m_pid, SIGKILL);
        support::reap_listed_child(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // With m_call held.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    std::mutex m_end;   // one end at a time
    std::mutex m_call;  // one call at a time
    std::mutex m_state; // the pid
    pid_t m_pid;
    int m_fd;
    Mesh m_lastMesh;
    Mesh m_spare; // the buffers before the last, filled by the next tessellation
    std::vector<std::uint8_t> m_payload; // kept between calls: replies reuse its room
};

std::mutex g_remoteMutex;
std::shared_ptr<RemoteToolkit> g_remote;
// The Pro/ENGINEER being started, until its handshake is in; the end call may stop it.
std::shared_ptr<RemoteToolkit> g_starting;
bool g_startStopped = false;

std::shared_ptr<RemoteToolkit> Current()
{
    std::lock_guard lock(g_remoteMutex);
    return g_remote;
}

// Spawns the program with the socket as its standard input and output; -1 on failure. An
// interrupting signal ends it with the caller: it writes into the caller's working folder (its
// trail file), which the caller's cleanup may be removing.
pid_t Spawn(const char* program, const char* const* arguments, int childEnd)
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const char* const* a = arguments; a && *a; ++a)
        argv.push_back(const_cast<char*>(*a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 1);
    pid_t pid = -1;
    // Listed before a signal can act: between the two it would miss the child.
    const support::InterruptsDeferred deferred;
    const int failed = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    support::end_on_interrupt(pid);
    return pid;
}
} // namespace

void SetStartTimeout(std::chrono::milliseconds timeout)
{
    g_startTimeout = timeout;
}

bool InterruptUnderWay()
{
    return support::interrupt_under_way();
}

int RemotePid()
{
    const auto remote = Current();
    return remote ? remote->Pid() : -1;
}

std::shared_ptr<ToolkitBackend> detail::ActiveRemote()
{
    return Current();
}

void detail::KillRemote()
{
    if (const auto remote = Current())
        remote->Kill();
}

void detail::DropRemote()
{
    std::shared_ptr<RemoteToolkit> remote;
    {
        std::lock_guard lock(g_remoteMutex);
        remote.swap(g_remote);
    }
    if (remote)
        remote->Kill();
}

} // namespace protoolkit

using namespace protoolkit;

extern "C"
{

    ProError ProEngineerStart(const char* program, const char* const* arguments,
                              const char* textFolder)
    {
        if (!program || !*program || !textFolder)
            return PRO_TK_BAD_INPUTS;
        const char* message = std::getenv("PRO_COMM_MSG_EXE");
        if (!IsExecutableFile(message))
        {
            Complain(std::string("Pro/ENGINEER start: PRO_COMM_MSG_EXE names no executable "
                                 "file: ") +
                     (message ? message : "(not set)"));
            return PRO_TK_GENERAL_ERROR;
        }
        detail::DropRemote(); // one Pro/ENGINEER per process
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        {
            Complain(std::string("Pro/ENGINEER start: no channel: ") + std::strerror(errno));
            return PRO_TK_GENERAL_ERROR;
        }
        // Tessellations are large: wide buffers save most of the switches between the two.
        for (int end : ends)
            for (int option : {SO_SNDBUF, SO_RCVBUF})
            {
                const int size = 4 << 20;
                ::setsockopt(end, SOL_SOCKET, option, &size, sizeof size);
            }
        const pid_t pid = Spawn(program, arguments, ends[1]);
        ::close(ends[1]);
        if (pid < 0)
        {
            ::close(ends[0]);
            Complain(std::string("Pro/ENGINEER start: cannot run ") + program);
            return PRO_TK_GENERAL_ERROR;
        }
        auto remote = std::make_shared<RemoteToolkit>(pid, ends[0]);
        {
            std::lock_guard lock(g_remoteMutex);
            g_starting = remote;
            g_startStopped = false;
        }
        const bool answered = remote->Handshake();
        bool stopped = false;
        {
            std::lock_guard lock(g_remoteMutex);
            g_starting.reset();
            stopped = g_startStopped;
            if (answered && !stopped)
            {
                g_remote = std::move(remote);
                return PRO_TK_NO_ERROR;
            }
        }
        remote->Kill();
        Complain(stopped ? std::string("Pro/ENGINEER start: stopped by the end call")
                         : std::string("Pro/ENGINEER start: no answer from ") + program);
        return PRO_TK_GENERAL_ERROR;
    }

    ProError ProEngineerEnd()
    {
        std::shared_ptr<RemoteToolkit> remote, starting;
        {
            std::lock_guard lock(g_remoteMutex);
            remote = g_remote;
            if (!remote && g_starting)
            {
                starting = g_starting;
                g_startStopped = true;
            }
        }
        if (starting)
        {
            starting->CutStart();
            return PRO_TK_NO_ERROR;
        }
        if (!remote)
            return PRO_TK_GENERAL_ERROR;
        remote->End();
        return PRO_TK_NO_ERROR;
    }

} // extern "C"
