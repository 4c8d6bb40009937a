// Our stand-in Pro/ENGINEER. Started without graphics in the toolkit's asynchronous mode it
// answers the toolkit calls of its caller, over its standard input and output, from the
// in-process session of described models. It ends at the end request or as soon as its input
// closes, so it never outlives its caller.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/RemoteFrames.h"
#include "support/ByteReader.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace protoolkit::remote;

int Usage()
{
    std::fprintf(stderr, "usage: proe -g:no_graphics -i:rpc_input [--start-delay MS]\n");
    return 2;
}

// The trail of this run: "trail.txt.N" in the working folder, the lowest N not yet taken; an
// existing trail is never written over.
FILE* OpenTrail()
{
    for (int n = 1; n < 1000000; ++n)
    {
        const std::string name = "trail.txt." + std::to_string(n);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            return ::fdopen(fd, "w");
        if (errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "proe: cannot create a trail file: %s\n", std::strerror(errno));
    return nullptr;
}

// Serves requests until the end request or the end of input; 1 when the caller broke the
// protocol.
int Serve(FILE* trail)
{
    std::vector<std::uint8_t> payload, reply;
    for (;;)
    {
        const FrameRead read = ReadFrame(0, payload);
        if (read == FrameRead::Closed)
            return 0;
        if (read == FrameRead::TooLarge)
        {
            std::fprintf(stderr, "proe: oversized request refused\n");
            return 1;
        }
        const auto served = protoolkit::remote::Serve(protoolkit::LocalBackend(), payload, reply);
        if (!served)
        {
            std::fprintf(stderr, "proe: malformed request\n");
            return 1;
        }
        if (trail)
        {
            std::fprintf(trail, "%s\n", OpName(*served));
            std::fflush(trail);
        }
        if (*served == Op::End)
            return 0;
        if (!WriteAll(1, reply.data(), reply.size()))
            return 0;
    }
}
} // namespace

int main(int argc, char** argv)
{
    bool noGraphics = false, rpcInput = false;
    long delayMs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "-g:no_graphics")
            noGraphics = true;
        else if (arg == "-i:rpc_input")
            rpcInput = true;
        else if (arg == "--start-delay" && i + 1 < argc)
        {
            char* end = nullptr;
            delayMs = std::strtol(argv[++i], &end, 10);
            if (*end || delayMs < 0)
                return Usage();
        }
        else
            return Usage();
    }
    if (!noGraphics || !rpcInput)
        return Usage();

    // A caller that goes away makes writes fail instead of killing us mid-line; stdout is the
    // channel, so whatever the toolkit prints goes to standard error.
    std::signal(SIGPIPE, SIG_IGN);
    protoolkit::SetConsole([](const std::string& text) { std::fputs(text.c_str(), stderr); });
    FILE* trail = OpenTrail();

    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    FrameWriter hello;
    for (const char* c = kHandshake; *c; ++c)
        hello.U8(static_cast<std::uint8_t>(*c));
    const auto& frame = hello.Finish();
    int status = 0;
    if (WriteAll(1, frame.data(), frame.size()))
        status = Serve(trail);
    if (trail)
        std::fclose(trail);
    return status;
}
