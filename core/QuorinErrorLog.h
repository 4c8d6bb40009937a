#pragma once
// Where a conversion reports what went wrong: "error_log.txt" beside the output, else in the
// working folder, one line per failure naming the file and the reason.
#include "core/QuorinString.h"

#include <string>

namespace quorin
{

// The line for a failure: what failed, the file in double quotes and the reason, as in
// `cannot read "/models/a.dae": no such file`.
std::string FailureLine(const std::string& what, const CQuorinString& path,
                        const std::string& reason);

// Appends the line and a line end to "error_log.txt" in the folder of outputPath, or, when that
// log cannot be written, to "error_log.txt" in the working folder. A log is never written
// through a link (one planted there is refused) and never created over something else; a log
// that is the file `spared` names (the input of the conversion) is passed over. The line goes in
// whole or not at all: a log that cannot take it (a full disk) is left as it was, and one that
// did not exist is not left behind. False when no log took the line.
bool AppendToErrorLog(const CQuorinString& outputPath, const std::string& line,
                      const std::string& spared = {});

} // namespace quorin
