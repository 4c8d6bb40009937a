#pragma once
// The update description: fetched over HTTP, its tags read, and the newest version compared
// with the one the caller runs.
#include "update/UrlDownloader.h"

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

namespace update
{

// The values an update description gives.
struct UpdateDescription
{
    std::string newVersion;
    std::string downloadLink; // "win64" when 64-bit is asked, else "win32"
    std::string buyUpgradeUrl;
};

class HttpUpdate : public UrlDownloader
{
public:
    explicit HttpUpdate(std::string currentVersion);

    // Fetches the description at updateUrl and takes its newest version, the download link
    // ("win64" when is64Bit, else "win32") and the buy/upgrade URL. True when the newest
    // version is newer than the current one; false too when the transfer failed or the
    // description names no version, and then Failure() says why.
    bool Check(const std::string& updateUrl, bool is64Bit);

    // Why the last Check could not compare versions: the transfer's error text, or what the
    // description lacks. Empty when it compared them, whatever the answer.
    const std::string& Failure() const { return m_failure; }

    const std::string& CurrentVersion() const { return m_currentVersion; }
    const std::string& NewVersion() const { return m_newVersion; }
    const std::string& DownloadLink() const { return m_downloadLink; }
    const std::string& BuyUpgradeUrl() const { return m_buyUpgradeUrl; }

    // Where Check prints its lines (standard output unless set).
    void SetOutput(std::ostream& out) { m_out = &out; }

    // The value of <key>...</key> in the description: the text up to the first closing tag
    // after the opening one, both found without regard to case, with white space removed.
    // Empty when the tag is missing or not closed after it opens.
    static std::string TagValue(std::string_view description, std::string_view key);

    // The values of a description as it was received (before lower-casing).
    static UpdateDescription ReadDescription(std::string_view description, bool is64Bit);

    // major.minor.patch; numbers that cannot be read count as 0.
    static std::array<int, 3> ParseVersion(std::string_view version);
    // Whether at least the major number can be read: "2.0" is a version, "abc" and "" are not.
    static bool IsVersion(std::string_view version);
    static bool IsNewer(std::string_view newVersion, std::string_view currentVersion);

    // The text after the last "/" of a link, empty when it has none.
    static std::string FileNameOfLink(std::string_view link);

private:
    std::string m_currentVersion;
    std::string m_newVersion;
    std::string m_downloadLink;
    std::string m_buyUpgradeUrl;
    std::string m_failure;
    std::ostream* m_out;
};

} // namespace update
