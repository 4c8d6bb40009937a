#include "frontends/proe/ImporterLaunch.h"

#include "support/InterruptCleanup.h"

#include <algorithm>
#include <charconv>
#include <spawn.h>

extern char** environ;

namespace mirelane
{

namespace
{

constexpr float kSliderScale = 100.0f;
constexpr float kFinestQuality = 0.99f;
constexpr double kAngleOffset = 0.01;
constexpr double kCoarsestAngle = 0.99;
constexpr int kValueDecimals = 6; // what "%f" prints
constexpr int kLabelDecimals = 2;
constexpr const char* kImporterName = "Quillon";

std::string Fixed(double value, int decimals)
{
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

} // namespace

TessellationValues TessellationFromSlider(int position)
{
    const float quality = std::min(static_cast<float>(position) / kSliderScale, kFinestQuality);
    const double angle = std::min(1.0 - quality + kAngleOffset, kCoarsestAngle);
    return {Fixed(quality, kValueDecimals), Fixed(angle, kValueDecimals)};
}

std::string SliderLabel(int position)
{
    return Fixed(position / 100.0, kLabelDecimals);
}

int GenerationFromText(const char* text)
{
    std::string_view rest(text);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    if (rest.starts_with('+'))
        rest.remove_prefix(1);
    int generation = 0;
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), generation);
    return result.ec == std::errc() ? generation : 0;
}

std::string ImporterPath(const std::string& programFolder, int generation)
{
    return programFolder + "/" + kImporterName + std::to_string(generation);
}

std::variant<pid_t, StartError> StartImporter(const std::string& program,
                                              const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t process = 0;
    // A signal that came between the start and the listing would end this program and leave
    // the importer running: the signal waits until the child is listed.
    const support::InterruptsDeferred deferred;
    // The path is used as it is, never looked up on the search path.
    const int error =
        ::posix_spawn(&process, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return StartError{error};
    support::pass_on_interrupt(process);
    return process;
}

void WaitForExit(pid_t process)
{
    // Taken off the list before it is reaped: the signal handler must never send the signal to
    // a process that has taken over the pid.
    support::reap_listed_child(process, nullptr, 0);
}

} // namespace mirelane
