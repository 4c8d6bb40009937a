#include "update/HttpUpdate.h"
#include "update/tests/LoopbackServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>

using namespace update;
using update::test::LoopbackServer;

namespace
{

class HttpUpdateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<LoopbackServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    static std::unique_ptr<LoopbackServer> s_server;
};

std::unique_ptr<LoopbackServer> HttpUpdateTest::s_server;

} // namespace

TEST_F(HttpUpdateTest, DescriptionsGiveTheirTagValues)
{
    struct Case
    {
        const char* name;
        std::string description;
        bool is64Bit;
        std::string version;
        std::string link;
        std::string buyUrl;
        bool newer;          // than 1.1.1
        std::string failure; // what Failure() says, "" when the versions were compared
    };
    const Case cases[] = {
        {"indented",
         "<update>\n  <win_version>\n     2.0.0\n  </win_version>\n  <win32>\n"
         "\thttp://h/a/setup32.exe \r\n  </win32>\n  <win64>http://h/setup64.exe</win64>\n"
         "  <buy_upgrade_url> http://h/buy </buy_upgrade_url>\n</update>\n",
         false, "2.0.0", "http://h/a/setup32.exe", "http://h/buy", true, ""},
        {"capitals", "<WIN_VERSION>1.2.0</WIN_VERSION><Win64>http://h/s64.exe</WIN64>", true,
         "1.2.0", "http://h/s64.exe", "", true, ""},
        {"missing", "<win_version>1.1.1</win_version>", false, "1.1.1", "", "", false, ""},
        {"unclosed", "<win_version>2.0.0<win32>http://h/s.exe</win32>", false, "", "http://h/s.exe",
         "", false, "the update description has no version"},
        {"closedfirst", "</win_version><win32>x</win32><win_version>3.0.0", false, "", "x", "",
         false, "the update description has no version"},
        {"no64", "<win_version>9.0.0</win_version><win32>http://h/s32.exe</win32>", true, "9.0.0",
         "", "", true, ""},
        {"errorpage", "<html>Service unavailable</html>", false, "", "", "", false,
         "the update description has no version"},
        {"wordversion", "<win_version>latest</win_version>", false, "latest", "", "", false,
         "the version in the update description cannot be read: latest"},
        {"keepscase",
         "<win_version>1.1.2</win_version><WIN32>https://Host.Example/Path/Setup.EXE</WIN32>"
         "<buy_upgrade_url>https://Host.Example/Buy?Id=AbC</buy_upgrade_url>",
         false, "1.1.2", "https://Host.Example/Path/Setup.EXE", "https://Host.Example/Buy?Id=AbC",
         true, ""},
        {"firstclosing", "<win32>a</win32>b</win32>", false, "", "a", "", false,
         "the update description has no version"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_server->WriteFile(c.name, c.description);
        HttpUpdate update("1.1.1");
        std::ostringstream out;
        update.SetOutput(out);
        EXPECT_EQ(update.Check(s_server->Url("/files/") + c.name, c.is64Bit), c.newer);
        EXPECT_EQ(update.NewVersion(), c.version);
        EXPECT_EQ(update.DownloadLink(), c.link);
        EXPECT_EQ(update.BuyUpgradeUrl(), c.buyUrl);
        EXPECT_EQ(update.CurrentVersion(), "1.1.1");
        EXPECT_EQ(update.Failure(), c.failure);
    }
}

TEST_F(HttpUpdateTest, CheckPrintsTheLowerCasedDescriptionAndItsValues)
{
    s_server->WriteFile("print.xml",
                        "<Win_Version>2.0.0</Win_Version>\n<WIN32>http://H/Setup.exe</WIN32>\n");
    HttpUpdate update("1.0.0");
    std::ostringstream out;
    update.SetOutput(out);
    EXPECT_TRUE(update.Check(s_server->Url("/chunked/print.xml"), false));
    EXPECT_EQ(out.str(), "BUFFER: \n"
                         "<win_version>2.0.0</win_version>\n<win32>http://h/setup.exe</win32>\n\n"
                         "New version: 2.0.0\n"
                         "Download link: http://H/Setup.exe\n");

    // A failed transfer is no update, and nothing is printed.
    HttpUpdate failed("1.0.0");
    std::ostringstream none;
    failed.SetOutput(none);
    EXPECT_FALSE(failed.Check(s_server->Url("/status/404"), false));
    EXPECT_EQ(none.str(), "");
    EXPECT_STRNE(failed.ErrorText(), "");
    // The transfer's reason is the check's.
    EXPECT_EQ(failed.Failure(), failed.ErrorText());
    EXPECT_NE(failed.Failure().find("404"), std::string::npos) << failed.Failure();
}

TEST(HttpUpdateVersions, NewerComparesNumbersInOrder)
{
    struct Case
    {
        const char* newVersion;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"2.0.0", "1.9.9", true},
        {"1.10.0", "1.9.9", true},
        {"1.9.10", "1.9.9", true},
        {"1.1.1", "1.1.1", false},
        {"1.9.9", "2.0.0", false},
        {"2.0", "1.9.9", true},          // the patch not read counts as 0
        {"2.0", "2.0.0", false},         //
        {"", "1.1.1", false},            // nothing read: 0.0.0
        {"", "0.0.0", false},            //
        {"x.y.z", "0.0.1", false},       //
        {"0.0.1", "x.y.z", true},        //
        {"99999999999", "1.1.1", false}, // too large for an int: not read
        {"1.99999999999.5", "1.0.0", false},
        {"1.2.3beta", "1.2.2", true}, // what follows the third number is ignored
        {" 1.2.3", "1.2.2", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpUpdate::IsNewer(c.newVersion, c.current), c.newer)
            << c.newVersion << " vs " << c.current;

    EXPECT_EQ(HttpUpdate::ParseVersion("1.10.0"), (std::array<int, 3>{1, 10, 0}));
    EXPECT_EQ(HttpUpdate::ParseVersion("3.x.7"), (std::array<int, 3>{3, 0, 0}));
    EXPECT_EQ(HttpUpdate::ParseVersion("-1.+2.3"), (std::array<int, 3>{-1, 2, 3}));

    // A version is whatever gives at least its first number.
    for (const char* version : {"2", "2.0", "1.2.3beta", " 7.1.1", "1.x"})
        EXPECT_TRUE(HttpUpdate::IsVersion(version)) << version;
    for (const char* version : {"", "abc", "x.1.1", ".1.1", "99999999999"})
        EXPECT_FALSE(HttpUpdate::IsVersion(version)) << version;
}

TEST(HttpUpdateLinks, FileNameIsTheTextAfterTheLastSlash)
{
    EXPECT_EQ(HttpUpdate::FileNameOfLink("http://h/a/Setup-2.0.exe"), "Setup-2.0.exe");
    EXPECT_EQ(HttpUpdate::FileNameOfLink("setup.exe"), "");
    EXPECT_EQ(HttpUpdate::FileNameOfLink("http://h/dir/"), "");
    EXPECT_EQ(HttpUpdate::FileNameOfLink(""), "");
}
