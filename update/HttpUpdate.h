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

class HttpUpdate : public UrlDownloader
{
public:
    explicit HttpUpdate(std::string currentVersion);

    // Fetches the description at updateUrl and takes its newest version, the download link
    // ("win64" when is64Bit, else "win32") and the buy/upgrade URL. True when the newest
    // version is newer than the current one; false too when the transfer failed.
    bool Check(const std::string& updateUrl, bool is64Bit);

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

    // major.minor.patch; numbers that cannot be read count as 0.
    static std::array<int, 3> ParseVersion(std::string_view version);
    static bool IsNewer(std::string_view newVersion, std::string_view currentVersion);

    // The text after the last "/" of a link, empty when it has none.
    static std::string FileNameOfLink(std::string_view link);

private:
    std::string m_currentVersion;
    std::string m_newVersion;
    std::string m_downloadLink;
    std::string m_buyUpgradeUrl;
    std::ostream* m_out;
};

} // namespace update
