#include "update/HttpUpdate.h"

#include "update/PrintableText.h"

#include <charconv>
#include <iostream>

namespace update
{

namespace
{

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

HttpUpdate::HttpUpdate(std::string currentVersion)
    : m_currentVersion(std::move(currentVersion)), m_out(&std::cout)
{
}

bool HttpUpdate::Check(const std::string& updateUrl, bool is64Bit)
{
    m_failure.clear();
    std::string description;
    if (!FetchToText(updateUrl, description, Limits().descriptionCap))
    {
        m_failure = *ErrorText() != '\0' ? ErrorText() : "the transfer failed";
        return false;
    }

    *m_out << "BUFFER: \n" << PrintableDocument(LowerAscii(description)) << "\n";
    UpdateDescription values = ReadDescription(description, is64Bit);
    m_newVersion = std::move(values.newVersion);
    *m_out << "New version: " << PrintableText(m_newVersion) << "\n";
    m_downloadLink = std::move(values.downloadLink);
    *m_out << "Download link: " << PrintableText(m_downloadLink) << "\n";
    m_buyUpgradeUrl = std::move(values.buyUpgradeUrl);
    m_out->flush();
    // An error page or a truncated description reads as no version at all; saying so tells
    // the administrator more than a plain "no update".
    if (m_newVersion.empty())
        m_failure = "the update description has no version";
    else if (!IsVersion(m_newVersion))
        m_failure = "the version in the update description cannot be read: " + m_newVersion;
    return m_failure.empty() && IsNewer(m_newVersion, m_currentVersion);
}

UpdateDescription HttpUpdate::ReadDescription(std::string_view description, bool is64Bit)
{
    UpdateDescription values;
    values.newVersion = TagValue(description, "win_version");
    values.downloadLink = TagValue(description, is64Bit ? "win64" : "win32");
    values.buyUpgradeUrl = TagValue(description, "buy_upgrade_url");
    return values;
}

std::string HttpUpdate::TagValue(std::string_view description, std::string_view key)
{
    // Tags are matched in a lower-cased copy, which keeps every offset, so that the value
    // can be taken as written: links on case-sensitive servers must keep their capitals.
    const std::string lower = LowerAscii(description);
    const std::string lowerKey = LowerAscii(key);
    const std::string opening = "<" + lowerKey + ">";
    const std::string closing = "</" + lowerKey + ">";
    const std::size_t open = lower.find(opening);
    if (open == std::string::npos)
        return {};
    const std::size_t begin = open + opening.size();
    const std::size_t end = lower.find(closing, begin);
    if (end == std::string::npos)
        return {};
    std::string value;
    for (char c : description.substr(begin, end - begin))
        if (!IsWhiteSpace(c))
            value.push_back(c);
    return value;
}

namespace
{

// Reads like "%d.%d.%d": each number may follow blanks and carry a sign, the first one that
// cannot be read ends the reading, and what is not read stays 0. Never the locale. Returns
// how many numbers were read.
std::size_t ReadVersionNumbers(std::string_view version, std::array<int, 3>& numbers)
{
    numbers = {0, 0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    std::size_t read = 0;
    for (; read < numbers.size(); ++read)
    {
        if (read > 0)
        {
            if (p == end || *p != '.')
                break;
            ++p;
        }
        while (p != end && IsWhiteSpace(*p))
            ++p;
        if (p != end && *p == '+' && p + 1 != end && *(p + 1) != '-')
            ++p;
        int value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc())
            break; // no digits, or too large for an int: not read
        numbers[read] = value;
        p = next;
    }
    return read;
}

} // namespace

std::array<int, 3> HttpUpdate::ParseVersion(std::string_view version)
{
    std::array<int, 3> numbers{};
    ReadVersionNumbers(version, numbers);
    return numbers;
}

bool HttpUpdate::IsVersion(std::string_view version)
{
    std::array<int, 3> numbers{};
    return ReadVersionNumbers(version, numbers) > 0;
}

bool HttpUpdate::IsNewer(std::string_view newVersion, std::string_view currentVersion)
{
    // Lexicographic on the three numbers: 1.10.0 is newer than 1.9.9.
    return ParseVersion(newVersion) > ParseVersion(currentVersion);
}

std::string HttpUpdate::FileNameOfLink(std::string_view link)
{
    const std::size_t slash = link.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(link.substr(slash + 1));
}

} // namespace update
