#pragma once
// What the importer works out before Pro/ENGINEER starts: the names of its output files, the
// tessellation settings of its command line, where Pro/ENGINEER is installed and how it is
// started, and the folder the import runs in.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proe
{

// The files beside the output: the base name is the output path up to and including the first
// '.' of its file name (the whole path when the file name has none); the MTL and log paths are
// the base name followed by "mtl" and "log". A dot in a folder name is not looked at.
struct OutputNames
{
    std::string mtlPath;
    std::string logPath;
    std::string mtlFileName;  // the MTL path after its last separator, named by "mtllib"
    std::string outputFolder; // up to and including the output path's last separator, or empty
};
// Nothing when the MTL or log path would be the output file itself ("model.mtl").
std::optional<OutputNames> DeriveOutputNames(const std::string& outputPath);

// The leading decimal number of a text (blanks skipped, "2.5mm" gives 2.5); nothing when the
// text does not start with one.
std::optional<double> LeadingNumber(std::string_view text);
// A chord factor or angle control from its argument: its leading number when that is a positive
// finite number, else the fallback (a chord height of 0 would tessellate nothing).
double TessellationSetting(std::string_view argument, double fallback);

// Whether the model is read as a part: its file name, upper-cased, contains ".PRT"
// ("bracket.prt", "BRACKET.PRT.3"); the folders are not looked at.
bool IsPartPath(const std::string& modelPath);

// The path made absolute against the folder (kept as it is when it already is).
std::string AbsolutePath(const std::string& path, const std::string& folder);
// The path up to and including its last separator ('/' or '\'), empty when it has none.
std::string FolderOf(const std::string& path);
// The process's working folder.
std::string CurrentFolder();

// Where Pro/ENGINEER is and how it starts, from TARVIX_PROE_PATH, TARVIX_PROE_EXE,
// TARVIX_PROE_CONSOLE_EXE and TARVIX_PROE_COMM_MSG_EXE, else from the settings that
// Pro/ENGINEER registers. Relative paths are taken against startFolder.
struct ProeLocation
{
    std::string installFolder;
    std::string programPath;
    std::vector<std::string> startCommand; // the program to start and its arguments
    std::string messageProgram;
};
// Nothing when neither variable names Pro/ENGINEER and the settings name no release or no
// existing absolute install folder.
std::optional<ProeLocation> LocateProe(const std::string& startFolder);

// The folder the import runs in (Pro/ENGINEER leaves its trail files there): the renderer's
// "bin" folder, else its "bin64" folder, when a folder can be created in it; otherwise a new
// private folder, which the import removes at its end.
struct WorkingFolder
{
    std::string path;
    bool isPrivate = false;
};
// Nothing when not even a private folder can be made.
std::optional<WorkingFolder> ChooseWorkingFolder(const std::string& rendererFolder);

} // namespace proe
