/*
 * Runs UrlDownloader against a loopback HTTP server and checks what a caller sees: the return
 * value, the appended text or written file, the error text, the progress figures and the abort
 * flag. One server and one generated body serve the whole suite, while every test gets its own
 * temporary folder. The server's URL paths select the behaviour under test, such as chunked,
 * redirected, endless, silent or throttled replies. A small subclass hooks the progress callback
 * to record reports and to abort in the middle of a transfer.
 */
#include "update/UrlDownloader.h"
#include "update/tests/LoopbackServer.h"
#include "update/tests/TestFiles.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace update;
using update::test::LoopbackServer;
using Clock = std::chrono::steady_clock;

using update::test::ReadFile;

namespace
{

// Remembers the last progress report and can set the abort flag from inside one.
class RecordingDownloader : public UrlDownloader
{
public:
    void OnProgress(std::int64_t total, std::int64_t received) override
    {
        // The base call keeps LastPercent() up to date, which the progress test reads after the
        // transfer.
        UrlDownloader::OnProgress(total, received);
        lastTotal = total;
        lastReceived = received;
        // A negative threshold turns aborting off. With 0, the first report that counts at least
        // one byte sets the flag, while reports of 0 received do not.
        if (abortAfterBytes >= 0 && received > abortAfterBytes)
            SetAbort(1);
    }
    std::int64_t lastTotal = -1;
    std::int64_t lastReceived = -1;
    std::int64_t abortAfterBytes = -1;
};

// Uses the steady clock, so a change of the system time cannot distort the measured limits.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class UrlDownloaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<LoopbackServer>();
        // The body comes to 28890 bytes: far below the 1 << 20 cap most tests pass, and well above
        // the cap of 100 used to force a failure.
        std::string body;
        for (int i = 0; i < 3000; ++i)
            body += "line " + std::to_string(i) + "\n";
        s_server->WriteFile("body.txt", body);
        // Kept so that tests can compare downloads with exactly what the server was given.
        s_body = body;
    }
    // Ends the server with the suite instead of leaving it to static destruction at program exit.
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable string
        // and holds the real folder name afterwards.
        std::string pattern = ::testing::TempDir() + "kyv-dl-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    static std::unique_ptr<LoopbackServer> s_server;
    static std::string s_body;
    std::string m_folder;
};

std::unique_ptr<LoopbackServer> UrlDownloaderTest::s_server;
std::string UrlDownloaderTest::s_body;

} // namespace

TEST_F(UrlDownloaderTest, TransfersSucceedOnlyWithACompleteSuccessfulReply)
{
    struct Case
    {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"/files/body.txt", true},
        {"/chunked/body.txt", true},
        {"/redirect?to=/files/body.txt", true},
        {"/files/missing.txt", false},
        {"/status/404", false},
        {"/status/500", false},
        {"/short", false},
        {"/redirect?to=file:///etc/hostname", false},
        {"/redirect?to=ftp://127.0.0.1:1/body.txt", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        UrlDownloader downloader;
        // The text starts non-empty to show that a fetch appends to it and leaves earlier content
        // alone.
        std::string text = "kept:";
        const bool ok = downloader.FetchToText(s_server->Url(c.path), text, 1 << 20);
        EXPECT_EQ(ok, c.ok) << downloader.ErrorText();
        if (c.ok)
        {
            EXPECT_EQ(text, "kept:" + s_body);
            EXPECT_STREQ(downloader.ErrorText(), "");
        }
        else
        {
            EXPECT_STRNE(downloader.ErrorText(), "");
            // Neither an error page nor a local file may pass for the reply.
            EXPECT_EQ(text.find("error page"), std::string::npos);
            // 5 is the length of "kept:", so a failed fetch must have added nothing. The short
            // reply is exempt because part of its body may arrive before the failure shows.
            EXPECT_TRUE(text.size() <= 5 || c.path == "/short") << text;
            // Refused by scheme, not merely unreachable.
            if (c.path.find("file:") != std::string::npos ||
                c.path.find("ftp:") != std::string::npos)
            {
                // The first letter is left out so that the match does not depend on its case; the
                // other error text searches do the same.
                EXPECT_NE(std::string(downloader.ErrorText()).find("rotocol"), std::string::npos)
                    << downloader.ErrorText();
            }
        }
    }
}

TEST_F(UrlDownloaderTest, OnlyHttpAndHttpsUrlsAreFetched)
{
    // Here the scheme is in the URL handed in, whereas the table above reaches other schemes
    // through a redirect.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:1/x", "gopher://127.0.0.1/"})
    {
        UrlDownloader downloader;
        std::string text;
        EXPECT_FALSE(downloader.FetchToText(url, text, 1 << 20)) << url;
        EXPECT_EQ(text, "");
    }
}

TEST_F(UrlDownloaderTest, AnEndlessDescriptionStopsAtTheCap)
{
    UrlDownloader downloader;
    std::string text;
    const std::size_t cap = downloader.Limits().descriptionCap;
    EXPECT_EQ(cap, 1u << 20);
    EXPECT_FALSE(downloader.FetchToText(s_server->Url("/endless"), text, cap));
    EXPECT_LE(text.size(), cap);
    // More than half the cap must have arrived, which shows that the transfer ran on towards the
    // cap and did not fail at the start.
    EXPECT_GT(text.size(), cap / 2);
}

TEST_F(UrlDownloaderTest, ASilentServerFailsWithinTheLimits)
{
    // The server keeps silent for five minutes, and a limit ignored would leave the next one
    // (a minute) to end the transfer; well under that, the limit under test has ended it.
    {
        // The whole-transfer limit of a document.
        UrlDownloader downloader;
        // Only this limit is shortened; the others keep their defaults, so the timeout text and
        // the elapsed time both point to it.
        downloader.Limits().documentTimeout = std::chrono::milliseconds(500);
        std::string text;
        const auto start = Clock::now();
        EXPECT_FALSE(downloader.FetchToText(s_server->Url("/silent"), text, 1 << 20));
        EXPECT_LT(SecondsSince(start), 30.0);
        EXPECT_NE(std::string(downloader.ErrorText()).find("imed out"), std::string::npos)
            << downloader.ErrorText();
    }
    {
        // A file has no overall limit; the low-speed limit ends it.
        UrlDownloader downloader;
        downloader.Limits().lowSpeedTime = std::chrono::seconds(1);
        const auto start = Clock::now();
        EXPECT_FALSE(downloader.FetchToFile(s_server->Url("/silent"), m_folder + "/silent"));
        EXPECT_LT(SecondsSince(start), 30.0);
        EXPECT_NE(std::string(downloader.ErrorText()).find("too slow"), std::string::npos)
            << downloader.ErrorText();
    }
}

TEST_F(UrlDownloaderTest, AnAbortSetFromTheProgressHookStopsTheTransfer)
{
    RecordingDownloader downloader;
    downloader.abortAfterBytes = 0;
    // 40 pieces of 1000 bytes, 50 ms apart; a failed transfer with part of the body is the
    // sign that the abort stopped it, however slow the machine.
    EXPECT_FALSE(downloader.FetchToFile(s_server->Url("/throttle/40000/1000/50/0/x"),
                                        m_folder + "/partial"));
    // The total is known from the first figure in the URL, so an aborted transfer still reports
    // 40000 while the received count stays below it.
    EXPECT_EQ(downloader.lastTotal, 40000);
    EXPECT_LT(downloader.lastReceived, 40000);
    EXPECT_GT(downloader.lastReceived, 0);
    EXPECT_EQ(downloader.Abort(), 1);
    // file_size throws if the file is absent, so this also requires the partial file to remain
    // after the abort.
    EXPECT_LT(std::filesystem::file_size(m_folder + "/partial"), 40000u);
    EXPECT_NE(std::string(downloader.ErrorText()).find("bort"), std::string::npos)
        << downloader.ErrorText();

    // The next transfer starts with the flag cleared.
    downloader.abortAfterBytes = -1;
    // The same object is reused on purpose: a flag left at 1 by the aborted transfer would show up
    // here.
    std::string text;
    EXPECT_TRUE(downloader.FetchToText(s_server->Url("/files/body.txt"), text, 1 << 20));
    EXPECT_EQ(downloader.Abort(), 0);
}

TEST_F(UrlDownloaderTest, ProgressEndsWithTheTotalOrKeepsItAtZero)
{
    {
        RecordingDownloader downloader;
        std::string text;
        ASSERT_TRUE(downloader.FetchToText(s_server->Url("/files/body.txt"), text, 1 << 20));
        EXPECT_EQ(downloader.lastTotal, static_cast<std::int64_t>(s_body.size()));
        EXPECT_EQ(downloader.lastReceived, downloader.lastTotal);
        EXPECT_EQ(downloader.LastPercent(), 100);
    }
    {
        RecordingDownloader downloader;
        std::string text;
        ASSERT_TRUE(downloader.FetchToText(s_server->Url("/chunked/body.txt"), text, 1 << 20));
        // A chunked reply announces no length, so the total stays 0 and the percentage stays 0
        // even though the whole body arrives.
        EXPECT_EQ(downloader.lastTotal, 0);
        EXPECT_EQ(downloader.lastReceived, static_cast<std::int64_t>(s_body.size()));
        EXPECT_EQ(downloader.LastPercent(), 0);
    }
    {
        // Counts past 2 GiB keep their value.
        UrlDownloader downloader;
        // Calls the hook directly, without a transfer: 4,000,000,000 of 5,000,000,000 is 80
        // percent, and neither count fits in a signed 32-bit integer.
        downloader.OnProgress(5'000'000'000, 4'000'000'000);
        EXPECT_EQ(downloader.LastPercent(), 80);
    }
}

TEST_F(UrlDownloaderTest, FetchToFileMakesANewPrivateFile)
{
    UrlDownloader downloader;
    const std::string path = m_folder + "/setup.bin";
    ASSERT_TRUE(downloader.FetchToFile(s_server->Url("/chunked/body.txt"), path))
        << downloader.ErrorText();
    EXPECT_EQ(ReadFile(path), s_body);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A body over the cap fails; what arrived stays.
    const std::string capped = m_folder + "/capped.bin";
    EXPECT_FALSE(downloader.FetchToFile(s_server->Url("/files/body.txt"), capped, 100));
    EXPECT_LE(std::filesystem::file_size(capped), 100u);
}

TEST_F(UrlDownloaderTest, FetchToFileRefusesExistingNamesAndPlantedLinks)
{
    UrlDownloader downloader;
    const std::string existing = m_folder + "/existing";
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // download tries the name.
    std::ofstream(existing) << "old";
    EXPECT_FALSE(downloader.FetchToFile(s_server->Url("/files/body.txt"), existing));
    EXPECT_EQ(std::string(downloader.ErrorText()), "Failed to open " + existing + " for writing");
    EXPECT_EQ(ReadFile(existing), "old");

    const std::string victim = m_folder + "/victim";
    const std::string link = m_folder + "/link";
    // The link dangles, since its target does not exist. An open that followed it would create the
    // target, which the check below would notice.
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(downloader.FetchToFile(s_server->Url("/files/body.txt"), link));
    EXPECT_FALSE(std::filesystem::exists(victim));

    // A message longer than the error text is cut, not overrun.
    const std::string longPath =
        m_folder + "/" + std::string(200, 'a') + "/" + std::string(200, 'b');
    // The open fails because the folder named by the 200 a's was never created. The path alone
    // exceeds 400 characters, so the message must be cut to its first 255.
    EXPECT_FALSE(downloader.FetchToFile(s_server->Url("/files/body.txt"), longPath));
    const std::string expected = "Failed to open " + longPath + " for writing";
    EXPECT_EQ(std::string(downloader.ErrorText()), expected.substr(0, 255));

    // The error text is emptied before the next file download.
    EXPECT_TRUE(downloader.FetchToFile(s_server->Url("/files/body.txt"), m_folder + "/fresh"));
    EXPECT_STREQ(downloader.ErrorText(), "");
}
