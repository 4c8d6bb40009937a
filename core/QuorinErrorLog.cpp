/*
 * Words a failure as one line and appends it to the error log for the output's folder, leaving the
 * choice of log and the writing to support::append_to_log.
 */
#include "core/QuorinErrorLog.h"

#include "support/ReplacingFile.h"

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
    return support::append_to_log(outputPath.GetFolder().ToNarrow(), kLogName, line + "\n", spared);
}

} // namespace quorin
