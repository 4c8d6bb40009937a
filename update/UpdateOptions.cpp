/*
 * Turns the argument words into an UpdateOptions in one pass from left to right, writing any
 * complaint to the given stream. A missing or malformed argument ends the pass with no result,
 * while an unknown word is only reported.
 */
#include "update/UpdateOptions.h"

#include "update/HttpUpdate.h"

#include <ostream>

namespace update
{

std::optional<UpdateOptions> ParseUpdateOptions(const std::vector<std::string>& args,
                                                const std::string& defaultUrl, std::ostream& out)
{
    UpdateOptions options;
    options.url = defaultUrl;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "-check")
        {
            if (i + 1 == args.size())
            {
                out << "Missing version tag after -check <version>\n";
                return std::nullopt;
            }
            // A word that reads as no number would be compared as 0.0.0, and every release
            // would be announced as newer.
            if (!HttpUpdate::IsVersion(args[i + 1]))
            {
                out << "Not a version after -check: " << args[i + 1] << "\n" << kUsageLine;
                return std::nullopt;
            }
            options.check = true;
            // Steps over the version so that the loop does not read it as an option: with "-check
            // 1.2.0 -64", i goes from 0 to 1 here and the next round sees "-64".
            options.version = args[++i];
        }
        else if (arg == "-install")
            options.install = true;
        else if (arg == "-url")
        {
            if (i + 1 == args.size())
            {
                out << "Missing url after -url <url>\n";
                return std::nullopt;
            }
            options.url = args[++i];
        }
        else if (arg == "-64")
            options.is64Bit = true;
        else if (arg == "-32")
            options.is64Bit = false;
        else
            out << "Unknown argument: " << arg << "\n";
    }
    // Neither flow, or both, may be chosen here; RunUpdateChecker tests check first and prints the
    // usage when neither is set.
    return options;
}

} // namespace update
