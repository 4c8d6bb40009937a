#pragma once
// The importer's log: plain lines and boxes framed by '*', each box line followed by one blank
// and a line end. Every write to the three streams of the import goes under their lock, since
// the cancel step may close them from the main thread at any time.
#include "proe/common/ImportState.h"

#include <string>
#include <string_view>

namespace proe
{

// A 75-wide box: a line of 75 '*', the text after '*' and the given number of blanks, padded
// with blanks up to the closing '*' at column 75, and another line of 75 '*'.
std::string LogBox(std::string_view text, int blanksBefore);
// The 83-wide box written when no Pro/ENGINEER release is found.
std::string RegistryErrorBox();

// Appends to the log when it is on and open, and hands the text to the system at once, so
// that the log tells how far a run got even when the process ends abruptly.
void WriteLog(ImportState& state, std::string_view text);
// Appends to the OBJ stream.
void WriteObj(ImportState& state, std::string_view text);

// Closes the log, then the OBJ and MTL streams. An output whose writing failed is named on
// standard error; false then.
bool CloseStreams(ImportState& state);

} // namespace proe
