/*
 * Reports toolkit call results, counts them, and walks assembly components. Calls pass their
 * status to ProUtilCallReport, which drops known harmless statuses and then, by run mode, stays
 * quiet, counts, logs or aborts. Counting and logging share one trace stream, and both do nothing
 * until a target is named and opened. The walk recurses through the toolkit's feature visit and
 * keeps one component path up to date for the caller's action. The trace, its name, the counts and
 * the cached run mode are unguarded globals that last until ProUtilReset.
 */
#include "proe/common/ToolkitUtilities.h"

#include "support/TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace proe
{
namespace
{

struct SkippedStatus
{
    const char* function;
    int status;
};
// Statuses that are part of normal work, not failures.
constexpr SkippedStatus kSkipTable[] = {
    {"ProMenuProcess", -5},   {"ProModelitemNameGet", -4}, {"ProSelect", -14},
    {"ProSelect", -3},        {"ProSolidDisplay", -5},     {"ProGraphicsColorSet", -12},
    {"ProLinestyleSet", -12},
};

// Names of 38 or more characters are cut to 34 plus "..", giving 36, which fits the 37-wide column
// of the printout. A 37-character name stays whole. Long names that share their first 34
// characters are counted together when their status is equal.
constexpr size_t kStatNameCompared = 38;
constexpr size_t kStatNameKept = 34;

struct StatEntry
{
    int count;
    int status;
    std::string name;
};

// Zero means the mode has not been decided yet; ProUtilRunModeGet fills it on first use.
int g_runMode = 0;
std::string g_traceName;
FILE* g_trace = nullptr;
std::vector<StatEntry> g_stats;

bool IsConsoleTarget(const std::string& name)
{
    return name == "stderr" || name == "stdout";
}

// Needs g_traceName to be still the name the stream was opened under, because that name alone
// tells a console stream, which must stay open, from a file. Change the name only after this call.
void CloseTrace()
{
    if (g_trace && !IsConsoleTarget(g_traceName))
        std::fclose(g_trace);
    g_trace = nullptr;
}

// The text is cut at 255 characters, so an overlong function name can lose the status and the
// newline behind it.
std::string Format(const char* format, const char* a, const char* b, int status)
{
    char line[256];
    std::snprintf(line, sizeof line, format, a, b, status);
    return line;
}

// One context serves the whole recursion, so path always describes the component being visited at
// that moment.
struct WalkContext
{
    ProAsmcomppath path;
    ProUtilAsmTraverseAction action;
    void* data;
    ProeBuild build;
};

bool TestsVisibility(ProeBuild build)
{
    return build == ProeBuild::Quillon4 || build == ProeBuild::Plugin;
}

bool VisibleAndShown(ProFeature* feature)
{
    int visible = 0, hidden = 0;
    ProFeatureVisibilityGet(feature, &visible);
    ProModelitemIsHidden(feature, &hidden);
    return visible == 1 && !hidden;
}

// PRO_TK_CONTINUE makes the visit pass over a feature without calling the action; PRO_TK_NO_ERROR
// lets it through.
ProError ProUtilAsmcompFilter(ProFeature* feature, void* data)
{
    const auto* context = static_cast<WalkContext*>(data);
    int type = 0;
    ProFeatureTypeGet(feature, &type);
    if (type != PRO_FEAT_COMPONENT)
        return PRO_TK_CONTINUE;
    if (TestsVisibility(context->build) && !VisibleAndShown(feature))
        return PRO_TK_CONTINUE;
    return PRO_TK_NO_ERROR;
}

void ProUtilAsmcompVisit(ProSolid solid, WalkContext* context);

// Pushes the component onto the shared path, runs the caller's action, descends if the component
// is an assembly, then pops. Parents are therefore reported before their children.
ProError ProUtilAsmTravAction(ProFeature* feature, ProError, void* data)
{
    auto* context = static_cast<WalkContext*>(data);
    ProAsmcomppath& path = context->path;
    const int used = path.table_num;
    // The entry after the last used one holds -1, so the table takes 24 levels.
    if (used < 0 || used >= PRO_ASM_COMP_PATH_MAX - 1)
    {
        std::fprintf(stderr, "component %d refused: an assembly path holds at most %d levels\n",
                     feature->id, PRO_ASM_COMP_PATH_MAX - 1);
        ProUtilCallReport("ProUtilAsmTravAction()", "ProUtilAsmcompVisit()", PRO_TK_BAD_INPUTS,
                          true);
        // Returning success skips only this component, and the visit goes on with its siblings.
        return PRO_TK_NO_ERROR;
    }
    // With two levels in use, the id goes to entry 2, the end mark to entry 3 and table_num
    // becomes 3. The pop below sets entry 2 back to -1 and table_num to 2.
    path.comp_id_table[used] = feature->id;
    path.comp_id_table[used + 1] = -1;
    path.table_num = used + 1;

    ProMdl model = nullptr;
    ProError status = ProAsmcompMdlGet(feature, &model);
    ProUtilCallReport("ProAsmcompMdlGet()", "ProUtilAsmTravAction()", status,
                      status != PRO_TK_NO_ERROR);
    if (!TestsVisibility(context->build) || VisibleAndShown(feature))
    {
        // The action gets a pointer to the shared path, which changes as soon as the walk moves
        // on, so an action that keeps the path must copy it. Its result is ignored and cannot stop
        // the walk.
        context->action(&path, context->data);
        int type = 0;
        status = ProMdlTypeGet(model, &type);
        ProUtilCallReport("ProMdlTypeGet()", "ProUtilAsmTravAction()", status,
                          status != PRO_TK_NO_ERROR);
        if (type == PRO_MDL_ASSEMBLY)
            ProUtilAsmcompVisit(model, context);
    }
    path.comp_id_table[used] = -1;
    path.table_num = used;
    return PRO_TK_NO_ERROR;
}

void ProUtilAsmcompVisit(ProSolid solid, WalkContext* context)
{
    const ProError status =
        ProSolidFeatVisit(solid, ProUtilAsmTravAction, ProUtilAsmcompFilter, context);
    ProUtilCallReport("ProSolidFeatVisit()", "ProUtilAsmcompVisit()", status,
                      status != PRO_TK_NO_ERROR);
}

} // namespace

// The first call decides and later calls return the cached mode, so changing the environment has
// no effect until ProUtilReset. R_PRODEV_REGRESS wins over PROTOOL_DEBUG and prints no banner; any
// value but the exact "no_crash", even an empty one, selects the crash mode.
int ProUtilRunModeGet()
{
    if (g_runMode != 0)
        return g_runMode;
    if (const char* regress = std::getenv("R_PRODEV_REGRESS"))
    {
        g_runMode =
            std::strcmp(regress, "no_crash") == 0 ? PRO_UTIL_RUN_REPORT : PRO_UTIL_RUN_CRASH;
        return g_runMode;
    }
    const char* debug = std::getenv("PROTOOL_DEBUG");
    const char* banner;
    // Unset means silent, while a value that matches none of the words, including an empty one,
    // means report.
    if (!debug || ProUtilStrcmpNoCase(debug, "silent") == 0)
        g_runMode = PRO_UTIL_RUN_SILENT, banner = "SILENT";
    else if (ProUtilStrcmpNoCase(debug, "crash") == 0)
        g_runMode = PRO_UTIL_RUN_CRASH, banner = "CRASH";
    else if (ProUtilStrcmpNoCase(debug, "stat") == 0)
        g_runMode = PRO_UTIL_RUN_STATISTIC, banner = "STATISTIC";
    else if (ProUtilStrcmpNoCase(debug, "crash_rep") == 0)
        g_runMode = PRO_UTIL_RUN_CRASH_REPORT, banner = "CRASH_REPORT";
    else
        g_runMode = PRO_UTIL_RUN_REPORT, banner = "REPORT";
    ProTKPrintf("\n   Pro/TOOLKIT Run Mode %s\n\n", banner);
    return g_runMode;
}

void ProUtilCallReport(const char* function, const char* caller, int status, bool errorFlag)
{
    const std::string functionText = function ? function : "";
    const std::string callerText = caller ? caller : "";
    if (errorFlag)
    {
        // Callers pass names such as "ProSelect()", while the table holds them bare, so the text
        // from the parenthesis on is dropped before comparing. A match clears the error flag,
        // which keeps the status from being logged in crash-report mode or aborting in crash mode.
        const std::string name = functionText.substr(0, functionText.find('('));
        for (const SkippedStatus& skip : kSkipTable)
            if (name == skip.function && status == skip.status)
                errorFlag = false;
    }
    const int mode = ProUtilRunModeGet();
    const char* lineFormat = "%-37s %-37.37s% -d\n";
    switch (mode)
    {
    case PRO_UTIL_RUN_SILENT:
        break;
    case PRO_UTIL_RUN_STATISTIC:
        ProUtilStatAdd(functionText.c_str(), status);
        break;
    case PRO_UTIL_RUN_CRASH_REPORT:
        if (errorFlag)
            ProUtilLogFlush(
                Format(lineFormat, functionText.c_str(), callerText.c_str(), status).c_str());
        break;
    // Report and crash mode both arrive here and log every call, failed or not.
    default:
        if (g_trace)
        {
            ProUtilLogFlush(
                Format(lineFormat, functionText.c_str(), callerText.c_str(), status).c_str());
            ProUtilStatPrint();
            // ProUtilStatPrint has just closed the trace, so it is opened again for the next call
            // and for the crash line below. Files are opened for appending, so earlier lines
            // survive.
            ProUtilLogOpen();
        }
        break;
    }
    if (mode == PRO_UTIL_RUN_CRASH && errorFlag)
    {
        ProTKPrintf("\n*** CRASHING Pro/TOOLKIT TEST ***\n");
        ProTKPrintf("    Function         : %s\n", functionText.c_str());
        ProTKPrintf("    Calling function : %s\n", callerText.c_str());
        ProTKPrintf("    Status           : %d\n", status);
        // Written and flushed before the abort, since nothing after it can be relied on to run.
        ProUtilLogFlush("** CRASHED **\n");
        ProUtilStatPrint();
        ProEngineerAbort();
    }
}

void ProUtilStatAdd(const char* function, int status)
{
    if (!g_trace)
        return;
    std::string name = function ? function : "";
    if (name.size() >= kStatNameCompared)
        name = name.substr(0, kStatNameKept) + "..";
    for (StatEntry& entry : g_stats)
        if (entry.status == status &&
            entry.name.compare(0, kStatNameCompared, name, 0, kStatNameCompared) == 0)
        {
            ++entry.count;
            return;
        }
    // The list is kept sorted by name and then status, so ProUtilStatPrint can write it in order
    // as it stands.
    g_stats.push_back({1, status, name});
    if (g_stats.size() > 1)
        std::sort(g_stats.begin(), g_stats.end(),
                  [](const StatEntry& a, const StatEntry& b)
                  {
                      const int c =
                          a.name.compare(0, kStatNameCompared, b.name, 0, kStatNameCompared);
                      return c != 0 ? c < 0 : a.status < b.status;
                  });
}

// Ends a round of counting: the counts are emptied and the trace is closed, so further logging
// needs ProUtilLogOpen first.
void ProUtilStatPrint()
{
    if (!g_trace)
    {
        g_stats.clear();
        return;
    }
    for (const StatEntry& entry : g_stats)
    {
        char line[256];
        std::snprintf(line, sizeof line, "%-37s%-20s% -6d% -6d\n", entry.name.c_str(), "internal()",
                      entry.status, entry.count);
        std::fputs(line, g_trace);
    }
    g_stats.clear();
    std::fflush(g_trace);
    CloseTrace();
}

void ProUtilLogOpen()
{
    if (g_trace || g_traceName.empty())
        return;
    if (g_traceName == "stderr")
        g_trace = stderr;
    else if (g_traceName == "stdout")
        g_trace = stdout;
    else
        g_trace = ProUtilFopen(g_traceName.c_str(), "a");
}

void ProUtilLogFlush(const char* text)
{
    if (!g_trace || !text)
        return;
    std::fputs(text, g_trace);
    std::fflush(g_trace);
}

// Accepts only the modes listed here and returns null for others. New or emptied files start with
// a UTF-8 byte order mark; reading does not skip it, so the caller sees those three bytes.
FILE* ProUtilFopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    const std::string m = mode;
    if (m == "r")
        return std::fopen(path, "r");
    bool byteOrderMark = false;
    const char* openMode = nullptr;
    if (m == "a" || m == "a+")
    {
        struct stat info;
        // Must be tested before fopen, because append mode creates the file. An existing file,
        // even an empty one, gets no second mark.
        byteOrderMark = ::stat(path, &info) != 0;
        openMode = m.c_str();
    }
    else if (m == "w" || m == "wt")
        byteOrderMark = true, openMode = "w";
    else if (m == "w+" || m == "w+t")
        byteOrderMark = true, openMode = "w+";
    else
        return nullptr;
    FILE* file = std::fopen(path, openMode);
    if (file && byteOrderMark)
        std::fputs("\xEF\xBB\xBF", file);
    return file;
}

// Folds ASCII letters only, so "Crash" and "crash" give 0. Both pointers must be non-null.
int ProUtilStrcmpNoCase(const char* a, const char* b)
{
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (;; ++a, ++b)
    {
        const unsigned char x = static_cast<unsigned char>(*a);
        const unsigned char y = static_cast<unsigned char>(*b);
        if (upper(x) != upper(y))
            return x - y;
        if (x == 0)
            return 0;
    }
}

std::string ProUtilStrToLower(const std::string& text)
{
    std::string lower = text;
    // Only A to Z change; the bytes of multi-byte UTF-8 characters lie outside that range and pass
    // through intact.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A null model stands for the current one, and having none is returned without a report as a
// normal outcome. Either output may be null, and on failure neither is written.
ProError ProUtilModelnameGet(ProMdl model, std::string* name, std::string* type)
{
    ProError status = PRO_TK_NO_ERROR;
    if (!model)
    {
        status = ProMdlCurrentGet(&model);
        if (status == PRO_TK_E_NOT_FOUND)
            return status;
        ProUtilCallReport("ProMdlCurrentGet()", "ProUtilModelnameGet()", status,
                          status != PRO_TK_NO_ERROR);
        if (status != PRO_TK_NO_ERROR)
            return status;
    }
    ProMdldata data;
    status = ProMdlDataGet(model, &data);
    ProUtilCallReport("ProMdlDataGet()", "ProUtilModelnameGet()", status,
                      status != PRO_TK_NO_ERROR);
    if (status != PRO_TK_NO_ERROR)
        return status;
    // Ends both fixed-size buffers by force, so the conversions below cannot read past them.
    data.name[PRO_PATH_SIZE - 1] = 0;
    data.type[7] = 0;
    if (name)
        *name = ProUtilStrToLower(support::wide_to_utf8(data.name));
    if (type)
        *type = ProUtilStrToLower(support::wide_to_utf8(data.type));
    return status;
}

// The action is called for components only, not for the top assembly. The result is 0 even when
// the path cannot be set up; that failure shows only in the call report.
int ProUtilAsmTraverse(ProSolid assembly, ProUtilAsmTraverseAction action, void* data,
                       ProeBuild build)
{
    WalkContext context{};
    context.action = action;
    context.data = data;
    context.build = build;
    const ProError status = ProAsmcomppathInit(assembly, nullptr, 0, &context.path);
    ProUtilCallReport("ProAsmcomppathInit()", "ProUtilAsmTraverse()", status,
                      status != PRO_TK_NO_ERROR);
    if (status == PRO_TK_NO_ERROR && action)
        ProUtilAsmcompVisit(assembly, &context);
    return 0;
}

void ProUtilTraceTargetSet(const std::string& name)
{
    // The old stream is closed while its own name is still set. An empty new name leaves tracing
    // off.
    CloseTrace();
    g_traceName = name;
    ProUtilLogOpen();
}

void ProUtilReset()
{
    // Must come before the name is cleared, or a console stream would be taken for a file and
    // closed.
    CloseTrace();
    g_traceName.clear();
    g_stats.clear();
    g_runMode = 0;
}

} // namespace proe
