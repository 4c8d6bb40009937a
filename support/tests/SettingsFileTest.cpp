#include "support/SettingsFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Sets (or, with nothing, unsets) environment variables for the life of the object.
class ScopedVariables
{
public:
    explicit ScopedVariables(
        const std::vector<std::pair<const char*, std::optional<std::string>>>& values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~ScopedVariables()
    {
        for (const auto& [name, value] : m_saved)
            set(name, value);
    }

private:
    static void set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

std::string workingFolder()
{
    return fs::current_path().string();
}

// Runs check in a child process and gives its exit code; a child that is still running after
// the deadline (waiting in an open, say) is ended and counts as -1.
template <typename Check> int inChildWithin(std::chrono::seconds deadline, Check check)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(check());
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The files are those Qt's settings read in the user scope, in its order, however the
// environment names the folders.
TEST(SettingsFile, FilesFollowTheXdgFoldersAsQtReadsThem)
{
    const std::string here = workingFolder();
    using Value = std::optional<std::string>;
    struct Case
    {
        const char* what;
        Value configHome, home, configDirs;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"config home and no system folders",
         "/u/cfg",
         "/home/x",
         std::nullopt,
         {"/u/cfg/PTC/Pro/ENGINEER.conf", "/u/cfg/PTC.conf", "/etc/xdg/PTC/Pro/ENGINEER.conf",
          "/etc/xdg/PTC.conf"}},
        {"empty config home: the home's .config",
         "",
         "/home/x/",
         "",
         {"/home/x/.config/PTC/Pro/ENGINEER.conf", "/home/x/.config/PTC.conf",
          "/etc/xdg/PTC/Pro/ENGINEER.conf", "/etc/xdg/PTC.conf"}},
        {"neither config home nor home",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"/.config/PTC/Pro/ENGINEER.conf", "/.config/PTC.conf", "/etc/xdg/PTC/Pro/ENGINEER.conf",
          "/etc/xdg/PTC.conf"}},
        {"relative folders, an empty entry, doubled separators and dots",
         "rel/./c//",
         "/home/x",
         "sys:/a//b/../c:",
         {here + "/rel/c/PTC/Pro/ENGINEER.conf", here + "/rel/c/PTC.conf",
          here + "/sys/PTC/Pro/ENGINEER.conf", "/a/c/PTC/Pro/ENGINEER.conf",
          "/PTC/Pro/ENGINEER.conf", here + "/sys/PTC.conf", "/a/c/PTC.conf", "/PTC.conf"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ScopedVariables variables({{"XDG_CONFIG_HOME", c.configHome},
                                         {"HOME", c.home},
                                         {"XDG_CONFIG_DIRS", c.configDirs}});
        EXPECT_EQ(support::settings_files("PTC", "Pro/ENGINEER"), c.files);
    }
}

// A settings file that is not a regular file is named and makes the settings unreadable; one
// that is absent, regular or a link to a regular file is read as before. Nothing is opened: a
// named pipe that no one writes would keep an open waiting.
TEST(SettingsFile, OnlyRegularFilesOrNothingMayBeRead)
{
    const support::TempFolder folder("support-settings-");
    const std::string regular = folder.pathOf("regular.conf");
    std::ofstream(regular) << "[General]\nInstallationFolder=/opt/v\n";
    struct Case
    {
        const char* what;
        std::string name;
        bool readable;
    };
    const std::string pipe = folder.pathOf("pipe.conf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder.pathOf("folder.conf"));
    fs::create_symlink(regular, folder.pathOf("link.conf"));
    fs::create_symlink(pipe, folder.pathOf("pipe-link.conf"));
    fs::create_symlink("/dev/null", folder.pathOf("null.conf"));
    fs::create_symlink(folder.pathOf("absent.conf"), folder.pathOf("dangling.conf"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.pathOf("socket.conf");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const Case cases[] = {
        {"absent", "absent.conf", true},
        {"regular", "regular.conf", true},
        {"link to a regular file", "link.conf", true},
        {"dangling link", "dangling.conf", true},
        {"named pipe", "pipe.conf", false},
        {"link to a named pipe", "pipe-link.conf", false},
        {"folder", "folder.conf", false},
        {"link to a device", "null.conf", false},
        {"socket", "socket.conf", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder.pathOf(c.name);
        // In a child: an open of the pipe would wait for good, and ends the test as a failure.
        const int code = inChildWithin(
            std::chrono::seconds(60),
            [&]
            {
                ::testing::internal::CaptureStderr();
                const bool readable =
                    support::settings_files_readable({folder.pathOf("absent.conf"), path, regular});
                const std::string said = ::testing::internal::GetCapturedStderr();
                const std::string expected =
                    c.readable ? std::string()
                               : "cannot read \"" + path + "\": it is not a regular file\n";
                return readable == c.readable && said == expected ? 0 : 1;
            });
        EXPECT_EQ(code, 0);
    }
    ::close(listener);
}

// A program that looks at its settings several times names a file once.
TEST(SettingsFile, AFileIsNamedOncePerProcess)
{
    const support::TempFolder folder("support-settings-");
    const std::string pipe = folder.pathOf("line\nbreak.conf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    support::reset_settings_file_reports();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(support::settings_files_readable({pipe}));
    EXPECT_FALSE(support::settings_files_readable({pipe}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "cannot read \"" + folder.path() +
                  "/line\\nbreak.conf\": it is not a regular file\n");
    support::reset_settings_file_reports();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(support::settings_files_readable({pipe}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "cannot read \"" + folder.path() +
                  "/line\\nbreak.conf\": it is not a regular file\n");
    support::reset_settings_file_reports();
}
