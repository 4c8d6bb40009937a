#pragma once
// The IGES front end as a whole: the application, its dialog and the conversion's worker thread.
#include <string>
#include <vector>

class CHaldexGUIApp
{
public:
    // argc, argv: the program's command line.
    CHaldexGUIApp(int argc, char** argv);

    // Runs the conversion under the dialog; the program's exit code (always 0).
    int Run();

private:
    std::string m_programName;
    std::vector<std::string> m_arguments;
};
