// The toolkit utility layer: run modes, the reporter with its skip table, statistics and trace
// target, the text helpers, the model-name query and the assembly walk.
#include "proe/common/ToolkitUtilities.h"

#include "platform/protoolkit/ProModelStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Binary mode keeps the byte-order mark and line ends as they are in the file. A file that cannot
// be opened reads as empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills with blanks up to width and never cuts. The comparison comes before the subtraction
// because the sizes are unsigned: a text longer than width would otherwise ask for a huge number
// of blanks.
std::string Padded(const std::string& text, size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Collects console output in a string and counts aborts instead of ending the program, so one test
// can go through several crashes. Both hooks are session-wide and refer to this object.
class ToolkitUtilities : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reset();
        protoolkit::SetConsole([this](const std::string& text) { console += text; });
        protoolkit::SetAbortHandler([this] { ++aborts; });
    }
    void TearDown() override
    {
        Reset();
        // The hooks hold this object's address, so they have to be replaced before it is
        // destroyed.
        protoolkit::SetConsole({});
        protoolkit::SetAbortHandler({});
    }
    // Brings utilities, session and environment back to the start. ProUtilReset is what makes the
    // run mode be worked out again; changing the variables alone would have no effect after the
    // first query.
    void Reset()
    {
        proe::ProUtilReset();
        protoolkit::ResetSession();
        unsetenv("R_PRODEV_REGRESS");
        unsetenv("PROTOOL_DEBUG");
    }

    std::string console;
    int aborts = 0;
    support::TempFolder folder;
};

TEST_F(ToolkitUtilities, RunModesFromTheTwoVariables)
{
    struct Case
    {
        const char* regress; // null: unset
        const char* debug;
        int mode;
        const char* banner; // empty: none
    };
    // PROTOOL_DEBUG is matched in any case, and a value it does not know gives the report mode.
    // Once R_PRODEV_REGRESS is set, even to an empty string, it decides alone and without a
    // banner: no_crash in lower case gives report, the other values shown give crash.
    const Case cases[] = {
        {nullptr, nullptr, proe::PRO_UTIL_RUN_SILENT, "SILENT"},
        {nullptr, "Silent", proe::PRO_UTIL_RUN_SILENT, "SILENT"},
        {nullptr, "CRASH", proe::PRO_UTIL_RUN_CRASH, "CRASH"},
        {nullptr, "Stat", proe::PRO_UTIL_RUN_STATISTIC, "STATISTIC"},
        {nullptr, "crash_REP", proe::PRO_UTIL_RUN_CRASH_REPORT, "CRASH_REPORT"},
        {nullptr, "verbose", proe::PRO_UTIL_RUN_REPORT, "REPORT"},
        {"no_crash", "stat", proe::PRO_UTIL_RUN_REPORT, ""},
        {"NO_CRASH", nullptr, proe::PRO_UTIL_RUN_CRASH, ""},
        {"", nullptr, proe::PRO_UTIL_RUN_CRASH, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.regress ? c.regress : "-") << " / " << (c.debug ? c.debug : "-"));
        Reset();
        console.clear();
        if (c.regress)
            setenv("R_PRODEV_REGRESS", c.regress, 1);
        if (c.debug)
            setenv("PROTOOL_DEBUG", c.debug, 1);
        EXPECT_EQ(proe::ProUtilRunModeGet(), c.mode);
        EXPECT_EQ(console, *c.banner ? "\n   Pro/TOOLKIT Run Mode " + std::string(c.banner) + "\n\n"
                                     : std::string());
        // Computed once: a changed variable no longer counts.
        setenv("PROTOOL_DEBUG", "crash", 1);
        EXPECT_EQ(proe::ProUtilRunModeGet(), c.mode);
    }
}

TEST_F(ToolkitUtilities, ReportLinesAndCrashes)
{
    // Report mode writes every call to the trace target, which starts with a byte-order mark.
    setenv("PROTOOL_DEBUG", "report", 1);
    const std::string trace = folder.pathOf("trace.txt");
    proe::ProUtilTraceTargetSet(trace);
    proe::ProUtilCallReport("ProSelect()", "UserPick()", -5, true);
    proe::ProUtilCallReport("ProMdlLoad(path)", "Worker()", 0, false);
    // The trace is read after this reset, which also drops the computed mode so that the next part
    // of the test can choose crash.
    proe::ProUtilReset();
    EXPECT_EQ(ReadFile(trace),
              "\xEF\xBB\xBF" + Padded("ProSelect()", 37) + " " + Padded("UserPick()", 37) + "-5\n" +
                  Padded("ProMdlLoad(path)", 37) + " " + Padded("Worker()", 37) + " 0\n");

    // Crash mode: a skipped status is no failure; (ProSelect, -5) is.
    setenv("PROTOOL_DEBUG", "crash", 1);
    const std::string crashTrace = folder.pathOf("crash.txt");
    proe::ProUtilTraceTargetSet(crashTrace);
    ASSERT_EQ(proe::ProUtilRunModeGet(), proe::PRO_UTIL_RUN_CRASH);
    struct Case
    {
        const char* function;
        int status;
        bool crashes;
    };
    // A skip belongs to a pair of function and status: ProModelitemNameGet passes with -4 and
    // crashes with -5. ProSelectX shows that the whole name must match, not just its beginning.
    const Case cases[] = {
        {"ProSelect()", -3, false},          {"ProSelect()", -14, false},
        {"ProMenuProcess()", -5, false},     {"ProModelitemNameGet()", -4, false},
        {"ProSolidDisplay()", -5, false},    {"ProGraphicsColorSet()", -12, false},
        {"ProLinestyleSet()", -12, false},   {"ProSelect()", -5, true},
        {"ProModelitemNameGet()", -5, true}, {"ProSelectX()", -3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.function << " " << c.status);
        // The handler merely counts and returns, so both records have to be cleared for every
        // case.
        aborts = 0;
        console.clear();
        proe::ProUtilCallReport(c.function, "Caller()", c.status, true);
        EXPECT_EQ(aborts, c.crashes ? 1 : 0);
        if (c.crashes)
            EXPECT_EQ(console, "\n*** CRASHING Pro/TOOLKIT TEST ***\n    Function         : " +
                                   std::string(c.function) +
                                   "\n    Calling function : Caller()\n"
                                   "    Status           : " +
                                   std::to_string(c.status) + "\n");
        else
            EXPECT_EQ(console, "");
    }
    proe::ProUtilReset();
    const std::string crashed = ReadFile(crashTrace);
    EXPECT_NE(crashed.find("** CRASHED **\n"), std::string::npos);
    EXPECT_NE(crashed.find(Padded("ProSelect()", 37) + " " + Padded("Caller()", 37) + "-5\n"),
              std::string::npos);

    // Report mode without a target writes nothing and never crashes.
    proe::ProUtilReset();
    // The reset before this took the trace target away, so the failing call has nowhere to be
    // reported and must not count as a crash either.
    setenv("PROTOOL_DEBUG", "verbose", 1);
    aborts = 0;
    proe::ProUtilCallReport("ProSelect()", "Caller()", -5, true);
    EXPECT_EQ(aborts, 0);
}

TEST_F(ToolkitUtilities, StatisticsAreCountedSortedAndPrinted)
{
    setenv("PROTOOL_DEBUG", "stat", 1);
    const std::string trace = folder.pathOf("stat.txt");
    proe::ProUtilTraceTargetSet(trace);
    // Names longer than the column are shortened: 34 characters and two dots make 36, which leaves
    // one blank before the next column at 37.
    const std::string longName = "ProZ" + std::string(36, 'x'); // 40 characters
    proe::ProUtilCallReport("ProB()", "a()", 0, false);
    proe::ProUtilCallReport(longName.c_str(), "a()", 0, false);
    proe::ProUtilCallReport("ProA()", "a()", 0, false);
    proe::ProUtilCallReport("ProB()", "b()", 0, false);
    proe::ProUtilCallReport("ProA()", "a()", -1, true);
    proe::ProUtilStatPrint();
    const std::string internal = Padded("internal()", 20);
    // Calls are counted by function and status, not by caller: ProB from a() and b() is one row
    // with 2, while ProA has a row for -1 and one for 0. Rows are sorted by name, then by status.
    EXPECT_EQ(ReadFile(trace), "\xEF\xBB\xBF" + Padded("ProA()", 37) + internal + "-1     1    \n" +
                                   Padded("ProA()", 37) + internal + " 0     1    \n" +
                                   Padded("ProB()", 37) + internal + " 0     2    \n" +
                                   Padded("ProZ" + std::string(30, 'x') + "..", 37) + internal +
                                   " 0     1    \n");
}

TEST_F(ToolkitUtilities, FopenModes)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case
    {
        const char* mode;
        bool exists;
        bool opens;
        std::string after; // the file after writing "x" (when it opens)
    };
    // A file that starts empty, new or truncated, gets the byte-order mark; appending to existing
    // text must not put one in the middle. Modes rb and x are refused, whether or not the file
    // exists.
    const Case cases[] = {
        {"r", true, true, "old"},       {"r", false, false, ""},
        {"a", true, true, "oldx"},      {"a", false, true, bom + "x"},
        {"a+", true, true, "oldx"},     {"a+", false, true, bom + "x"},
        {"w", true, true, bom + "x"},   {"w+", true, true, bom + "x"},
        {"wt", false, true, bom + "x"}, {"w+t", true, true, bom + "x"},
        {"rb", true, false, ""},        {"x", false, false, ""},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << (c.exists ? " existing" : " new"));
        // Every case has a file name of its own, so a file made by an earlier case cannot turn a
        // new file into an existing one.
        const std::string path = folder.pathOf("f" + std::to_string(n++));
        if (c.exists)
            std::ofstream(path) << "old";
        FILE* file = proe::ProUtilFopen(path.c_str(), c.mode);
        ASSERT_EQ(file != nullptr, c.opens);
        if (!file)
            continue;
        // Mode r opens for reading only, so the file must still hold the old text afterwards.
        if (std::string(c.mode) != "r")
            std::fputs("x", file);
        std::fclose(file);
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

TEST_F(ToolkitUtilities, TextHelpers)
{
    EXPECT_EQ(proe::ProUtilStrcmpNoCase("Crash", "CRASH"), 0);
    EXPECT_EQ(proe::ProUtilStrcmpNoCase("", ""), 0);
    EXPECT_EQ(proe::ProUtilStrcmpNoCase("abc", "abd"), 'c' - 'd');
    // At the first difference the characters as written count.
    EXPECT_EQ(proe::ProUtilStrcmpNoCase("aBx", "abY"), 'x' - 'Y');
    // The end of the shorter text counts as 0, so the result is 0 - 'c'.
    EXPECT_EQ(proe::ProUtilStrcmpNoCase("ab", "abc"), -'c');
    EXPECT_EQ(proe::ProUtilStrToLower("Bracket.PRT"), "bracket.prt");
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// EXPECT is used because the function returns a value; after a failed load the caller gets the
// pointer as the load left it.
ProMdl Load(const std::string& path)
{
    ProMdl model = nullptr;
    EXPECT_EQ(ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &model),
              PRO_TK_NO_ERROR);
    return model;
}

const char* kLeaf = R"({"type": "part", "surfaces": []})";

// The paths the walk hands on, each the used entries; the entry after them must hold -1.
ProError Record(ProAsmcomppath* path, void* data)
{
    // The walk passes data through untyped, so callers must hand in the address of a vector of int
    // vectors.
    auto* paths = static_cast<std::vector<std::vector<int>>*>(data);
    // Copies the used entries, as the path is only looked at during the call. If the entry after
    // them is not -1, the extra -99 makes the comparison in the test fail; a full table has no
    // such entry to check.
    std::vector<int> ids(path->comp_id_table, path->comp_id_table + path->table_num);
    if (path->table_num < PRO_ASM_COMP_PATH_MAX && path->comp_id_table[path->table_num] != -1)
        ids.push_back(-99);
    paths->push_back(ids);
    return PRO_TK_NO_ERROR;
}

TEST_F(ToolkitUtilities, ModelNames)
{
    WriteFile(folder.pathOf("Leaf.prt"), kLeaf);
    WriteFile(folder.pathOf("sub.asm"),
              R"({"type": "assembly", "features": [{"id": 10, "model": "Leaf"}]})");
    ProMdl leaf = Load(folder.pathOf("Leaf.prt"));
    std::string name, type;
    ASSERT_EQ(proe::ProUtilModelnameGet(leaf, &name, &type), PRO_TK_NO_ERROR);
    EXPECT_EQ(name, "leaf");
    EXPECT_EQ(type, "prt");
    // A null model stands for the current one. None has been set yet, so the query fails and must
    // leave the caller's text alone.
    name = "unchanged";
    EXPECT_EQ(proe::ProUtilModelnameGet(nullptr, &name, nullptr), PRO_TK_E_NOT_FOUND);
    EXPECT_EQ(name, "unchanged");
    protoolkit::CurrentSession().SetCurrent(
        reinterpret_cast<protoolkit::Model*>(Load(folder.pathOf("sub.asm"))));
    // Either output may be null when it is not wanted.
    ASSERT_EQ(proe::ProUtilModelnameGet(nullptr, nullptr, &type), PRO_TK_NO_ERROR);
    EXPECT_EQ(type, "asm");
}

TEST_F(ToolkitUtilities, WalkPathsAndTheFilterOfEachBuild)
{
    WriteFile(folder.pathOf("leaf.prt"), kLeaf);
    WriteFile(folder.pathOf("sub.asm"),
              R"({"type": "assembly", "features": [{"id": 10, "model": "leaf"},
                                                   {"id": 11, "model": "leaf", "hidden": true}]})");
    WriteFile(folder.pathOf("top.asm"), R"({"type": "assembly", "features": [
        {"id": 1, "model": "leaf"}, {"id": 2, "model": "sub"},
        {"id": 3, "model": "leaf", "visible": false}, {"id": 4, "model": "leaf", "hidden": true},
        {"id": 5, "type": 917}]})");
    ProMdl top = Load(folder.pathOf("top.asm"));
    using Paths = std::vector<std::vector<int>>;
    // The walk hands on a component before the ones inside it, in feature order, hence {2} ahead
    // of {2, 10}. Hidden and invisible components are left out by two of the builds. Feature 5
    // names no model and appears in neither list.
    const Paths shown = {{1}, {2}, {2, 10}};
    const Paths all = {{1}, {2}, {2, 10}, {2, 11}, {3}, {4}};
    const struct
    {
        proe::ProeBuild build;
        Paths expected;
    } cases[] = {
        {proe::ProeBuild::Quillon4, shown},
        {proe::ProeBuild::Plugin, shown},
        {proe::ProeBuild::Quillon3, all},
        {proe::ProeBuild::Quillon2, all},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.build));
        Paths paths;
        EXPECT_EQ(proe::ProUtilAsmTraverse(top, Record, &paths, c.build), 0);
        EXPECT_EQ(paths, c.expected);
    }
}

TEST_F(ToolkitUtilities, WalkRefusesPathsDeeperThanTheTable)
{
    // c0 holds c1, ... c25 holds the leaf: 26 levels below c0.
    WriteFile(folder.pathOf("leaf.prt"), kLeaf);
    // The component inside c0 has id 100, and the leaf at the bottom has id 125.
    const int depth = 26;
    for (int i = 0; i < depth; ++i)
    {
        const std::string inner = i + 1 < depth ? "c" + std::to_string(i + 1) : "leaf";
        WriteFile(folder.pathOf("c" + std::to_string(i) + ".asm"),
                  R"({"type": "assembly", "features": [{"id": )" + std::to_string(100 + i) +
                      R"(, "model": ")" + inner + R"("}]})");
    }
    ProMdl top = Load(folder.pathOf("c0.asm"));
    ASSERT_NE(top, nullptr);
    std::vector<std::vector<int>> paths;
    testing::internal::CaptureStderr();
    // Reaching the limit is not an error of the walk: it still returns 0 and reports the refused
    // component on standard error.
    EXPECT_EQ(proe::ProUtilAsmTraverse(top, Record, &paths, proe::ProeBuild::Quillon4), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // One path per level is handed on, with ids 100 to 123 in the longest. Component 124 would be
    // the 25th entry; it is refused, and 125 below it is never reached.
    ASSERT_EQ(paths.size(), 24u);
    std::vector<int> deepest;
    for (int i = 0; i < 24; ++i)
        deepest.push_back(100 + i);
    EXPECT_EQ(paths.back(), deepest);
    EXPECT_NE(said.find("component 124 refused"), std::string::npos) << said;
}

} // namespace
