/*
 * Turns command-line text, environment variables, registered settings and file system checks into
 * plain values for the import, keeping no state of its own. A result that cannot be worked out
 * comes back as an empty optional or string, which callers must test. Relative paths are joined to
 * a folder passed in by the caller, so their meaning does not change once the import moves to its
 * working folder. The path helpers split at the last separator, so dots in folder names do not
 * affect file names.
 */
#include "proe/importer/ImporterConfiguration.h"

#include "proe/common/ProeInstallation.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace proe
{
namespace
{

constexpr const char* kProePathVariable = "TARVIX_PROE_PATH";
constexpr const char* kProeExeVariable = "TARVIX_PROE_EXE";
constexpr const char* kConsoleExeVariable = "TARVIX_PROE_CONSOLE_EXE";
constexpr const char* kMessageProgramVariable = "TARVIX_PROE_COMM_MSG_EXE";
// Made in a candidate working folder to learn whether the import may write there.
constexpr const char* kProbeFolder = "Tarvixdi";

// A variable's value; an empty value counts as not set.
std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A backslash counts as a separator too; npos means the path is a bare file name.
size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

// Named by its absolute path: the import works inside it, and an interrupting signal, which takes
// it as it is named, comes while it does.
std::optional<WorkingFolder> PrivateFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillon-XXXXXX";
    // mkdtemp overwrites the six X characters in place and creates the folder, so it needs the
    // string's own writable buffer.
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    // A relative TMPDIR gives a relative pattern, hence the join. The true flag marks the folder
    // for removal at the end of the run.
    return WorkingFolder{AbsolutePath(pattern, CurrentFolder()), true};
}

} // namespace

std::optional<OutputNames> DeriveOutputNames(const std::string& outputPath)
{
    const size_t separator = LastSeparator(outputPath);
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    // Searching from nameStart finds the first dot of the file name: "/a.b/model.v2.obj" has the
    // base "/a.b/model.", giving "/a.b/model.mtl" and "/a.b/model.log". Without a dot,
    // "/out/model" gives "/out/modelmtl".
    const size_t dot = outputPath.find('.', nameStart);
    const std::string base = dot == std::string::npos ? outputPath : outputPath.substr(0, dot + 1);
    OutputNames names;
    names.mtlPath = base + "mtl";
    names.logPath = base + "log";
    if (names.mtlPath == outputPath || names.logPath == outputPath)
        return std::nullopt;
    const size_t mtlSeparator = LastSeparator(names.mtlPath);
    names.mtlFileName =
        mtlSeparator == std::string::npos ? names.mtlPath : names.mtlPath.substr(mtlSeparator + 1);
    names.outputFolder = FolderOf(outputPath);
    return names;
}

std::optional<double> LeadingNumber(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // The sign is read by hand because from_chars does not accept a leading '+'. Only one is
    // taken: "-2.5mm" gives -2.5, while "+-3" fails the digit check below and gives nothing.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // from_chars would also read "inf" and "nan"; a number starts with a digit or a point.
    if (at == text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the decimal mark is a point everywhere. It stops at the
    // first character that does not fit, and a lone "." is an error.
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec != std::errc()) // none, or beyond what a double holds
        return std::nullopt;
    return negative ? -value : value;
}

double TessellationSetting(std::string_view argument, double fallback)
{
    const std::optional<double> value = LeadingNumber(argument);
    // "0", "-1" and "abc" all end in the fallback; the value is tested for presence before it is
    // read.
    return value && *value > 0 && std::isfinite(*value) ? *value : fallback;
}

bool IsPartPath(const std::string& modelPath)
{
    const size_t separator = LastSeparator(modelPath);
    std::string name = separator == std::string::npos ? modelPath : modelPath.substr(separator + 1);
    // The cast to unsigned char matters for non-ASCII names: toupper is undefined for negative
    // values other than EOF.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.find(".PRT") != std::string::npos;
}

std::string AbsolutePath(const std::string& path, const std::string& folder)
{
    if (!path.empty() && path.front() == '/')
        return path;
    // An empty folder, as CurrentFolder returns on failure, leaves the path relative. The slash
    // test keeps "/" and "x" from becoming "//x".
    if (folder.empty() || folder.back() == '/')
        return folder + path;
    return folder + "/" + path;
}

std::string FolderOf(const std::string& path)
{
    const size_t separator = LastSeparator(path);
    // The separator is kept so that a file name can be appended directly: "/out/model.obj" gives
    // "/out/".
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string CurrentFolder()
{
    // The error_code overload reports failure, such as a working folder that has been deleted,
    // without throwing.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

std::optional<ProeLocation> LocateProe(const std::string& startFolder)
{
    const std::optional<std::string> proePath = Variable(kProePathVariable);
    const std::optional<std::string> proeExe = Variable(kProeExeVariable);
    ProeLocation location;
    // The path variable wins over the program variable for the install folder, but the program
    // variable still decides programPath below. With only the program set, "/opt/proe/bin/proe"
    // gives "/opt/proe". The registered settings are consulted only when both are unset.
    if (proePath)
        location.installFolder = AbsolutePath(*proePath, startFolder);
    else if (proeExe)
        // The program lies in the "bin" folder of the installation.
        location.installFolder = std::filesystem::path(AbsolutePath(*proeExe, startFolder))
                                     .parent_path()
                                     .parent_path()
                                     .string();
    else
    {
        const std::optional<std::string> folder = LastInstallFolder();
        if (InstalledRelease() == 0 || !folder || !IsFolder(*folder))
            return std::nullopt;
        location.installFolder = *folder;
    }
    location.programPath =
        proeExe ? AbsolutePath(*proeExe, startFolder) : ProgramPath(location.installFolder);

    if (const std::optional<std::string> console = Variable(kConsoleExeVariable))
    {
        // Split as a command line is quoted, never handed to a shell.
        for (const QString& part : QProcess::splitCommand(QString::fromUtf8(*console)))
            location.startCommand.push_back(part.toStdString());
        // The list is empty when the value holds only blanks, so front() needs the first test. A
        // bare command name stays bare; one containing a slash is fixed to startFolder, because
        // the import later works in another folder.
        if (!location.startCommand.empty() &&
            location.startCommand.front().find('/') != std::string::npos)
            location.startCommand.front() =
                AbsolutePath(location.startCommand.front(), startFolder);
    }
    else
        location.startCommand = {location.programPath, "-g:no_graphics", "-i:rpc_input"};

    const std::optional<std::string> message = Variable(kMessageProgramVariable);
    location.messageProgram = message ? AbsolutePath(*message, startFolder)
                                      : ToolPath(location.installFolder, kMessageProgram);
    return location;
}

std::optional<WorkingFolder> ChooseWorkingFolder(const std::string& rendererFolder)
{
    // An unknown or relative renderer folder would make "/bin" or a folder below the current
    // one the candidate.
    if (!rendererFolder.empty() && rendererFolder.front() == '/')
    {
        std::string candidate = rendererFolder + "/bin";
        if (!IsFolder(candidate))
            candidate = rendererFolder + "/bin64";
        const std::string probe = candidate + "/" + kProbeFolder;
        // Creating a folder is the actual test of write access, covering permissions and read-only
        // file systems in one call. Any failure, including a missing "bin64", leads to the private
        // folder.
        if (::mkdir(probe.c_str(), 0700) == 0)
        {
            ::rmdir(probe.c_str());
            // The false flag keeps the renderer's own folder from being treated as one made for
            // the run.
            return WorkingFolder{candidate, false};
        }
    }
    return PrivateFolder();
}

} // namespace proe
