#include "core/QuorinErrorLog.h"

#include "support/ReplacingFile.h"
#include "support/SameFile.h"

namespace quorin
{

namespace
{

constexpr const char* kLogName = "error_log.txt";

} // namespace

std::string FailureLine(const std::string& what, const CQuorinString& path,
                        const std::string& reason)
{
    return what + " \"" + path.ToNarrow() + "\": " + reason;
}

bool AppendToErrorLog(const CQuorinString& outputPath, const std::string& line,
                      const std::string& spared)
{
    const CQuorinString folder = outputPath.GetFolder();
    const std::string beside = (folder + CQuorinString(kLogName)).ToNarrow();
    const std::string text = line + "\n";
    auto append = [&](const std::string& log)
    {
        return (spared.empty() || !support::names_same_file(log, spared)) &&
               support::append_to_file(log, text);
    };
    if (append(beside))
        return true;
    return !folder.IsEmpty() && append(kLogName);
}

} // namespace quorin
