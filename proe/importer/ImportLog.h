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

// Puts the complete OBJ and MTL files and the texture copies in place. The caller holds the
// stream lock. Empty when all are in place; otherwise the reason ("cannot write "PATH":
// REASON"), also on standard error, and none has replaced an older file.
std::string CommitOutput(ImportState& state);

// Ends the run's files: an OBJ or MTL file or texture copy that CommitOutput has not put in
// place is discarded, so that an older output stays as it was, and then discardReason (when given)
// goes to the log; the log is renamed into place last. A log that cannot be is named on standard
// error.
void CloseStreams(ImportState& state, std::string_view discardReason = {});

} // namespace proe
