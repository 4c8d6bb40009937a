#include "platform/haldex/Haldex.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string kLastLine =
    "no geometry converted and no output written: this converter only checks the IGES records";

std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < getNumString(); ++i)
        lines.emplace_back(getPrintStr(i));
    return lines;
}

// One fixed-format record: the text in columns 1 to 72, the section letter, the number.
std::string Record(char section, int number, const std::string& text = "")
{
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%7d", section, number);
    std::string record = text;
    record.resize(72, ' ');
    return record + tail + "\n";
}

std::string Write(const support::TempFolder& folder, const std::string& bytes)
{
    const std::string path = folder.pathOf("in.igs");
    // A new file each time: one cut to nothing and written again is flushed to disk on close by
    // some file systems, which would make the tests that write hundreds of files slow.
    std::remove(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void Convert(const std::string& path, const char* pause = "")
{
    DoTheConversion(path.c_str(), "out.obj", "", "", pause);
}

// The file's own terminate record states the section sizes: S 1, G 4, D 132, P 67.
TEST(Haldex, ReportsTheSectionsOfAnIgesFileMadeByAnotherWriter)
{
    Convert(TEST_DATA_DIR "/model.igs");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Start section (S): 1 record",
                           "Global section (G): 4 records",
                           "Directory Entry section (D): 132 records",
                           "Parameter Data section (P): 67 records",
                           "Terminate section (T): 1 record",
                           kLastLine,
                       }));
    EXPECT_EQ(GetProgress(), 100);
    EXPECT_STREQ(getPrintStr(6), "");
    EXPECT_STREQ(getPrintStr(-1), "");
}

TEST(Haldex, MalformedRecordsAndUnreadableFiles)
{
    const std::string start = Record('S', 1, "made by hand");
    const std::string global = Record('G', 1, "1H,,1H;;");
    const std::string terminate = Record('T', 1, "S      1G      1");
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines; // before the last line
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF line ends and no line end at the end",
         Record('S', 1).insert(80, "\r") + Record('G', 1).substr(0, 80),
         {"Start section (S): 1 record", "Global section (G): 1 record"}},
        {"short record, long record, unknown letter",
         start + "too short\n" + std::string(81, 'x') + "\n" + Record('X', 2) + global,
         {"malformed record 2: not 80 columns", "malformed record 3: not 80 columns",
          "malformed record 4: unknown section letter 'X' in column 73",
          "Start section (S): 1 record", "Global section (G): 1 record"}},
        {"numbers out of step",
         start + Record('S', 3) + global + Record('G', 2).replace(73, 7, "  two  ") + terminate,
         {"malformed record 2: sequence number 3, expected 2", "Start section (S): 1 record",
          "malformed record 4: no sequence number in columns 74 to 80",
          "Global section (G): 1 record", "Terminate section (T): 1 record"}},
        {"a section after a later one",
         start + global + Record('S', 2) + terminate,
         {"Start section (S): 1 record",
          "malformed record 3: Start record after the Global section",
          "Global section (G): 1 record", "Terminate section (T): 1 record"}},
        {"cut inside a record",
         start + global.substr(0, 40),
         {"malformed record 2: not 80 columns", "Start section (S): 1 record"}},
        {"binary bytes",
         std::string("\0\x01\xff\n", 4) + start,
         {"malformed record 1: not 80 columns", "Start section (S): 1 record"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        support::TempFolder folder("haldex-");
        Convert(Write(folder, c.bytes));
        std::vector<std::string> expected = c.lines;
        expected.push_back(kLastLine);
        EXPECT_EQ(Lines(), expected);
        EXPECT_EQ(GetProgress(), 100);
    }

    support::TempFolder folder("haldex-");
    const std::string missing = folder.pathOf("missing.igs");
    Convert(missing);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "cannot open \"" + missing + "\": No such file or directory", kLastLine}));
    Convert(folder.path());
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "cannot open \"" + folder.path() + "\": Is a directory", kLastLine}));
    DoTheConversion(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"cannot open \"\": No such file or directory", kLastLine}));
}

// A conversion keeps 1000 lines of its own; the rest are counted in one line before the last,
// a section's line among them. The next conversion has its own 1000.
TEST(Haldex, ReportsKeepAThousandLinesAndCountTheRest)
{
    const auto malformed = [](int from, int to)
    {
        std::vector<std::string> lines;
        for (int i = from; i <= to; ++i)
            lines.push_back("malformed record " + std::to_string(i) + ": not 80 columns");
        return lines;
    };
    const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more)
    {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"as many blank lines as are kept", std::string(1000, '\n'),
         with(malformed(1, 1000), {kLastLine})},
        {"one more", std::string(1001, '\n'), with(malformed(1, 1000), {"... 1 more", kLastLine})},
        {"a section after the kept lines", std::string(1000, '\n') + Record('S', 1),
         with(malformed(1, 1000), {"... 1 more", kLastLine})},
        {"a megabyte of blank lines", std::string(1 << 20, '\n'),
         with(malformed(1, 1000), {"... 1047576 more", kLastLine})},
    };
    support::TempFolder folder("haldex-");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Convert(Write(folder, c.bytes));
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(GetProgress(), 100);
    }
    Convert(TEST_DATA_DIR "/model.igs");
    EXPECT_EQ(getNumString(), 6);
    EXPECT_STREQ(getPrintStr(0), "Start section (S): 1 record");
}

// A file cut anywhere gives at most the cut record as malformed, and the conversion finishes.
TEST(Haldex, CutFilesFinishWithAtMostTheCutRecordMalformed)
{
    std::ifstream in(TEST_DATA_DIR "/model.igs", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(whole.size(), 205u * 81u);
    support::TempFolder folder("haldex-");
    for (std::size_t cut = 0; cut < whole.size(); cut += 37)
    {
        SCOPED_TRACE(cut);
        Convert(Write(folder, whole.substr(0, cut)));
        const std::vector<std::string> lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kLastLine);
        int malformed = 0;
        for (const std::string& line : lines)
            malformed += line.starts_with("malformed record ") ? 1 : 0;
        const bool cutInsideARecord = cut % 81 != 0 && cut % 81 != 80;
        EXPECT_EQ(malformed, cutInsideARecord ? 1 : 0);
        EXPECT_EQ(GetProgress(), 100);
    }
}

// Another thread watches a paused conversion: progress only grows, lines only come, and every
// text handed out keeps its content after later lines and a later conversion. The conversion
// takes about a second (205 records, 5 ms each), so that the watcher sees it midway even on a
// busy machine.
TEST(Haldex, QueriesDuringAConversionFromAnotherThread)
{
    std::thread worker([] { Convert(TEST_DATA_DIR "/model.igs", "5"); });
    // Every conversion ends with a line, so no lines means that this one has started (the
    // first line comes only with the second record, a pause later).
    while (getNumString() != 0)
        std::this_thread::yield();
    int lastProgress = 0;
    int lastCount = 0;
    std::vector<std::pair<const char*, std::string>> seen;
    bool sawMidway = false;
    while (lastProgress < 100 || lastCount < 6)
    {
        const int progress = GetProgress();
        const int count = getNumString();
        EXPECT_GE(progress, lastProgress);
        EXPECT_GE(count, lastCount);
        sawMidway = sawMidway || (progress > 0 && progress < 100);
        for (int i = lastCount; i < count; ++i)
            seen.emplace_back(getPrintStr(i), getPrintStr(i));
        lastProgress = progress;
        lastCount = count;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    EXPECT_TRUE(sawMidway);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[2].second, "Directory Entry section (D): 132 records");

    support::TempFolder folder("haldex-");
    Convert(Write(folder, Record('S', 1)));
    EXPECT_EQ(getNumString(), 2);
    for (const auto& [text, copy] : seen)
        EXPECT_EQ(std::string(text), copy);
}

} // namespace
