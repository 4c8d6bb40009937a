#include "platform/haldex/Haldex.h"

#include "support/NumberText.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sys/stat.h>

namespace
{

// Fixed-format IGES: 80 columns a record, the section letter in column 73 and the record's
// number within its section in columns 74 to 80.
constexpr std::size_t kRecordLength = 80;
constexpr std::size_t kSectionColumn = 72;
constexpr std::size_t kSequenceColumn = 73;
constexpr std::string_view kSectionLetters = "SGDPT";
constexpr const char* kSectionNames[] = {"Start", "Global", "Directory Entry", "Parameter Data",
                                         "Terminate"};
constexpr int kNoSection = -1;
const std::string kNotARecord = "not " + std::to_string(kRecordLength) + " columns";
constexpr int kAllDone = 100;

constexpr const char* kLastLine =
    "no geometry converted and no output written: this converter only checks the IGES records";

// The report lines one conversion keeps; later ones are only counted. A file of nothing but
// malformed records would otherwise keep a line for each (a megabyte of blank lines, a million
// lines), for the life of the process.
constexpr int kMaxReportLines = 1000;

// What a conversion reports. Lines are never removed (but by ResetReports), so the texts
// handed out by getPrintStr stay where they are (a deque does not move its elements when it
// grows at the end); each conversion's lines start at m_first.
class ConversionLog
{
public:
    void Start()
    {
        std::lock_guard lock(m_mutex);
        m_first = m_lines.size();
        m_leftOut = 0;
        m_progress = 0;
    }

    // A line of the report, kept while the conversion has fewer than kMaxReportLines; past
    // them it is only counted, and not even made.
    template <class MakeLine> void Report(const MakeLine& makeLine)
    {
        std::lock_guard lock(m_mutex);
        if (m_lines.size() - m_first < kMaxReportLines)
            m_lines.push_back(makeLine());
        else
            ++m_leftOut;
    }

    // Ends the report: how many lines were left out, the failure that ended the reading (kept
    // whatever came before it), then the last line.
    void Finish(std::string failure)
    {
        std::lock_guard lock(m_mutex);
        if (m_leftOut > 0)
            m_lines.push_back("... " + std::to_string(m_leftOut) + " more");
        if (!failure.empty())
            m_lines.push_back(std::move(failure));
        m_lines.push_back(kLastLine);
    }

    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
        m_first = 0;
        m_leftOut = 0;
        m_progress = 0;
    }

    int Count()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_lines.size() - m_first);
    }

    const char* Line(int i)
    {
        std::lock_guard lock(m_mutex);
        if (i < 0 || static_cast<std::size_t>(i) >= m_lines.size() - m_first)
            return "";
        return m_lines[m_first + static_cast<std::size_t>(i)].c_str();
    }

    void SetProgress(int percent) { m_progress = percent; }
    int Progress() const { return m_progress; }

    // One conversion at a time.
    std::mutex& ConversionMutex() { return m_conversion; }

private:
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::size_t m_first = 0;
    long long m_leftOut = 0; // lines of this conversion past kMaxReportLines
    std::atomic<int> m_progress{0};
    std::mutex m_conversion;
};

ConversionLog& Log()
{
    // Never destroyed: a caller may still query it while the process ends.
    static ConversionLog* log = new ConversionLog;
    return *log;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string RecordCount(int count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Reads one line into line (without its line end), keeping at most limit bytes of it.
// False at the end of the file. consumed grows by the bytes read.
bool ReadLine(std::FILE* file, std::string& line, std::size_t limit, long long& consumed,
              bool& tooLong)
{
    line.clear();
    tooLong = false;
    int c = std::getc(file);
    if (c == EOF)
        return false;
    for (; c != EOF; c = std::getc(file))
    {
        ++consumed;
        if (c == '\n')
            break;
        if (line.size() < limit)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    if (!tooLong && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

int SectionIndex(char letter)
{
    const std::size_t at = kSectionLetters.find(letter);
    return at == std::string_view::npos ? kNoSection : static_cast<int>(at);
}

// The record's number in columns 74 to 80 (blanks allowed around it), or -1.
long long SequenceNumber(std::string_view record)
{
    std::string_view field = record.substr(kSequenceColumn);
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    long long number = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || number < 1)
        return -1;
    return number;
}

class IgesScan
{
public:
    explicit IgesScan(ConversionLog& log) : m_log(log) {}

    // Checks one record; reports the section that ends before it.
    void Record(const std::string& record, bool tooLong)
    {
        ++m_recordNumber;
        if (tooLong || record.size() != kRecordLength)
            return Malformed(kNotARecord);
        const int section = SectionIndex(record[kSectionColumn]);
        if (section == kNoSection)
            return Malformed(std::string("unknown section letter '") + record[kSectionColumn] +
                             "' in column 73");
        if (section < m_section)
            return Malformed(std::string(kSectionNames[section]) + " record after the " +
                             kSectionNames[m_section] + " section");
        if (section > m_section)
        {
            EndSection();
            m_section = section;
        }
        const long long expected = m_count + 1;
        const long long number = SequenceNumber(record);
        if (number != expected)
            return Malformed(number < 0 ? "no sequence number in columns 74 to 80"
                                        : "sequence number " + std::to_string(number) +
                                              ", expected " + std::to_string(expected));
        ++m_count;
    }

    // Reports the section that was being read.
    void EndSection()
    {
        if (m_section != kNoSection && m_count > 0)
            m_log.Report(
                [&]
                {
                    return std::string(kSectionNames[m_section]) + " section (" +
                           kSectionLetters[static_cast<std::size_t>(m_section)] +
                           "): " + RecordCount(m_count);
                });
        m_count = 0;
    }

private:
    void Malformed(const std::string& reason)
    {
        m_log.Report(
            [&] { return "malformed record " + std::to_string(m_recordNumber) + ": " + reason; });
    }

    ConversionLog& m_log;
    int m_section = kNoSection;
    int m_count = 0;
    long long m_recordNumber = 0;
};

// Reads the file and reports its records; the failure that ended the reading, or "".
std::string Convert(ConversionLog& log, const std::string& path, std::chrono::milliseconds pause)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    struct stat info
    {
    };
    if (file != nullptr)
    {
        // A folder opens, but reading it fails.
        const int error = ::fstat(::fileno(file), &info) != 0 ? errno
                          : S_ISDIR(info.st_mode)             ? EISDIR
                                                              : 0;
        if (error != 0)
        {
            std::fclose(file);
            file = nullptr;
            errno = error;
        }
    }
    if (file == nullptr)
        return "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    const long long size = info.st_size;
    long long consumed = 0;
    IgesScan scan(log);
    std::string record;
    bool tooLong = false;
    // Room for the CR of a CR LF line end.
    while (ReadLine(file, record, kRecordLength + 1, consumed, tooLong))
    {
        scan.Record(record, tooLong);
        if (size > 0 && consumed < size)
            log.SetProgress(static_cast<int>(consumed * kAllDone / size));
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    scan.EndSection();
    return failed ? "cannot read " + Quoted(path) + ": " + std::strerror(error) : std::string();
}

std::string Text(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

void DoTheConversion(const char* input, const char* /*second*/, const char* /*third*/,
                     const char* /*fourth*/, const char* fifth)
{
    ConversionLog& log = Log();
    std::lock_guard conversion(log.ConversionMutex());
    log.Start();
    const std::optional<long long> pause = support::parse_int(Text(fifth));
    log.Finish(Convert(log, Text(input), std::chrono::milliseconds(pause.value_or(0))));
    log.SetProgress(kAllDone);
}

int getNumString()
{
    return Log().Count();
}

const char* getPrintStr(int i)
{
    return Log().Line(i);
}

int GetProgress()
{
    return Log().Progress();
}

void haldex::ResetReports()
{
    Log().Reset();
}
