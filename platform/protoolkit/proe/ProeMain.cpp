// Our stand-in Pro/ENGINEER. Started without graphics in the toolkit's asynchronous mode it
// answers the toolkit calls of its caller, over its standard input and output, from the
// in-process session of described models. It ends at the end request or as soon as its input
// closes, so it never outlives its caller.
//
// Started without "-i:rpc_input" it is the host of the applications that its installation's
// text/protk.dat registers: it loads them, then reads commands on standard input, one a line:
//     open MODEL          shows the model in a window as the current model
//     press MENU BUTTON   presses a menu button by the names the application gave them
//     quit                ends the applications and the program (so does the end of input)
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/RemoteFrames.h"
#include "platform/protoolkit/ToolkitHost.h"
#include "support/ByteReader.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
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
    std::fprintf(stderr, "usage: proe -g:no_graphics -i:rpc_input [--start-delay MS]\n"
                         "       proe [-g:no_graphics]   (host: commands on standard input)\n");
    return 2;
}

// The installation this program belongs to: the folder above its bin folder, as it was
// started (a linked program belongs to the installation that links it).
std::string InstallFolder(const char* argv0)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path program = argv0 && std::strchr(argv0, '/') ? fs::absolute(argv0, ec)
                                                        : fs::read_symlink("/proc/self/exe", ec);
    return program.parent_path().parent_path().string();
}

int Host(const std::string& installFolder)
{
    namespace host = protoolkit::host;
    host::LoadApplications(installFolder);
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        if (command == "quit")
            break;
        if (command == "open")
        {
            std::string path;
            std::getline(words >> std::ws, path);
            if (!path.empty() && path.back() == '\r')
                path.pop_back();
            host::OpenModel(path); // a model that cannot be loaded says so itself
        }
        else if (command == "press")
        {
            std::string menu, button, rest;
            if (!(words >> menu >> button) || (words >> rest))
                std::fprintf(stderr, "proe: usage: press MENU BUTTON\n");
            else if (!host::PressButton(menu, button).found)
                std::fprintf(stderr, "proe: no button \"%s\" in the menu \"%s\"\n", button.c_str(),
                             menu.c_str());
        }
        else
            std::fprintf(stderr, "proe: unknown command \"%s\"\n", command.c_str());
    }
    host::TerminateApplications();
    return 0;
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
    std::vector<std::uint8_t> payload;
    // Tessellations go out straight from where the session keeps them.
    FrameWriter reply;
    reply.ReferToArrays();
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
        if (!reply.WriteTo(1))
            return 0;
    }
}
} // namespace

int main(int argc, char** argv)
{
    bool noGraphics = false, rpcInput = false, delayGiven = false;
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
            delayGiven = true;
            if (*end || delayMs < 0)
                return Usage();
        }
        else
            return Usage();
    }
    if (!rpcInput && !delayGiven)
        return Host(InstallFolder(argv[0]));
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
