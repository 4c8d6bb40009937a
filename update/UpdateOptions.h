#pragma once
// The command line of kyv_update.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace update
{

struct UpdateOptions
{
    bool check = false;
    bool install = false;
    bool is64Bit = false;
    std::string version;
    std::string url;
};

inline constexpr const char* kUsageLine =
    "Usage: kyv_update [-check <version>]/[-install] [-url <url>] [-32/-64]\n";

// Reads the arguments after the program name; every option is compared whole and
// case-sensitively, later ones win and unknown ones are reported on out and skipped.
// Empty when an option lacks its argument or "-check" is followed by no version (the message
// is on out). url starts as defaultUrl.
std::optional<UpdateOptions> ParseUpdateOptions(const std::vector<std::string>& args,
                                                const std::string& defaultUrl, std::ostream& out);

} // namespace update
