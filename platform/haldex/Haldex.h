#pragma once
// Our stand-in for the IGES converter library that the IGES front end links. It reads the
// IGES file record by record and reports what it finds (one message line per section with
// its record count, one per malformed record) and how far it got, but converts no geometry
// and writes nothing. A conversion keeps at most 1000 such lines; past them it counts, and
// reports the count in the line "... N more" before its last line.
//
// The three queries may be called from any thread while a conversion runs on another; a text
// returned by getPrintStr stays valid for the life of the process (or until ResetReports).

#define HALDEX_API __attribute__((visibility("default")))

// Runs one conversion and returns when it is done. The first text is the IGES file; the second
// to the fourth are not used by the stand-in; a fifth text that is a decimal number is a pause
// in milliseconds after each record (to watch a conversion progress). Null texts count as
// empty. Conversions run one at a time.
HALDEX_API void DoTheConversion(const char* input, const char* second, const char* third,
                                const char* fourth, const char* fifth);

// The number of message lines of the current (or last) conversion so far.
HALDEX_API int getNumString();

// Message line i (from 0) of the current (or last) conversion; "" for a line that does not
// exist.
HALDEX_API const char* getPrintStr(int i);

// Percent done of the current (or last) conversion, 0 to 100.
HALDEX_API int GetProgress();

namespace haldex
{
// Drops the lines of every conversion so far, as in a fresh process: for tests and fuzzing,
// with no conversion running and no text of getPrintStr in use.
HALDEX_API void ResetReports();
} // namespace haldex
