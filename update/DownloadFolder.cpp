#include "update/DownloadFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace update
{

namespace
{

const char* NonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

} // namespace

std::string DownloadFolderPrefix()
{
    const char* temp = NonEmptyVariable("TEMP");
    if (temp == nullptr)
        temp = NonEmptyVariable("TMP");
    if (temp != nullptr)
    {
        std::string prefix = temp;
        if (prefix.back() != '/' && prefix.back() != '\\')
            prefix += '/';
        return prefix;
    }
    const char* tmpdir = NonEmptyVariable("TMPDIR");
    std::string prefix = tmpdir != nullptr ? tmpdir : "/tmp";
    if (prefix.back() != '/')
        prefix += '/';
    return prefix;
}

std::string MakePrivateDownloadFolder(std::string& error)
{
    const std::string pattern = DownloadFolderPrefix() + "kyv_update-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
    {
        error = "cannot make a private folder " + pattern + ": " + std::strerror(errno);
        return {};
    }
    return buffer.data();
}

} // namespace update
