#pragma once
// A small layer around the toolkit shared by the importer and the plug-in: the status reporter
// that wrapped toolkit calls go through (run modes chosen by environment variables, a skip list
// of harmless statuses, statistics and a trace target), text helpers, the model-name query and
// the assembly walk.
#include "platform/protoolkit/ProToolkit.h"
#include "proe/common/ImportState.h"

#include <cstdio>
#include <string>

namespace proe
{

enum ProUtilRunMode
{
    PRO_UTIL_RUN_SILENT = 1,
    PRO_UTIL_RUN_REPORT = 2,
    PRO_UTIL_RUN_CRASH = 3,
    PRO_UTIL_RUN_STATISTIC = 4,
    PRO_UTIL_RUN_CRASH_REPORT = 5,
};

// Reports a toolkit call's status; errorFlag marks a failure. See the run modes.
void ProUtilCallReport(const char* function, const char* caller, int status, bool errorFlag);
// The run mode, computed on the first call from R_PRODEV_REGRESS and PROTOOL_DEBUG (which also
// prints its banner on the toolkit console) and kept.
int ProUtilRunModeGet();

void ProUtilStatAdd(const char* function, int status);
void ProUtilStatPrint();
// Opens the trace target named by ProUtilTraceTargetSet ("stderr", "stdout" or a file).
void ProUtilLogOpen();
void ProUtilLogFlush(const char* text);
// Opens a file: "r" plainly; "a" and "a+" keep an existing file; "w", "w+", "wt", "w+t" and
// new "a"/"a+" files start with a UTF-8 byte-order mark; other modes give no file.
FILE* ProUtilFopen(const char* path, const char* mode);

// Compares after upper-casing; at the first difference returns the difference of the
// characters as written, 0 at the common end.
int ProUtilStrcmpNoCase(const char* a, const char* b);
std::string ProUtilStrToLower(const std::string& text);

// The model's name and type ("prt", "asm"), lower-cased; the current model when model is null.
// Either output may be null. No result on a failing status.
ProError ProUtilModelnameGet(ProMdl model, std::string* name, std::string* type);

// Called for each component of the walk with its path (the used entries followed by -1).
typedef ProError (*ProUtilAsmTraverseAction)(ProAsmcomppath* path, void* data);

// Walks the assembly's components depth first; the filter and the per-component step are those
// of the build. A component deeper than the path holds is refused and reported. Returns 0.
int ProUtilAsmTraverse(ProSolid assembly, ProUtilAsmTraverseAction action, void* data,
                       ProeBuild build);

// Where reports go: "stderr", "stdout", a file name or empty (none, the default); opened now.
void ProUtilTraceTargetSet(const std::string& name);
// Forgets the run mode, the statistics and the trace target (tests).
void ProUtilReset();

} // namespace proe
