#pragma once
// How the Pro/ENGINEER front end starts the importer: which program, with which arguments, and
// the wait for its end.
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace mirelane
{

// The importer's chord-height factor and angle control for a slider position 1 to 100, as
// "%f" text made without the locale: q = position / 100 in single precision, at most 0.99;
// a = 1 - q + 0.01, at most 0.99.
struct TessellationValues
{
    std::string chordFactor;
    std::string angleControl;
};
TessellationValues TessellationFromSlider(int position);

// The quality a slider position stands for, as the dialog shows it ("0.50").
std::string SliderLabel(int position);

// The Wildfire generation named by a text: its leading decimal number, 0 when it has none.
int GenerationFromText(const char* text);

// The importer build for a generation: "Quillon<n>" in the given folder.
std::string ImporterPath(const std::string& programFolder, int generation);

// Starts program with the given arguments (after its own name), inheriting the environment,
// the working folder and the standard streams. The child's process ID, or the errno of the
// failed start. Until it is waited for with WaitForExit, an interrupting signal (SIGINT, SIGTERM,
// SIGHUP) that ends this program is passed on to the child first, and the child's end waited
// for: the importer then takes back what it made (its temporaries, its working folder, its
// Pro/ENGINEER session) rather than running on and replacing the older outputs afterwards.
struct StartError
{
    int error;
};
std::variant<pid_t, StartError> StartImporter(const std::string& program,
                                              const std::vector<std::string>& arguments);

// Blocks until the process started by StartImporter has ended, and reaps it.
void WaitForExit(pid_t process);

} // namespace mirelane
