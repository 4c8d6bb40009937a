#pragma once
// The Pro/ENGINEER front end as a whole: the application, its dialog, and the end of the
// program once the importer it started has ended.
#include <optional>
#include <string>
#include <vector>

class CMirelaneApp
{
public:
    // argc, argv: the program's command line; programFolder: where the importer programs are,
    // this program's own folder when not given.
    CMirelaneApp(int argc, char** argv, std::optional<std::string> programFolder = std::nullopt);

    // Runs the dialog and what follows it; the program's exit code (always 0).
    int Run();

private:
    std::string m_programName;
    std::vector<std::string> m_arguments;
    std::optional<std::string> m_programFolder;
};
