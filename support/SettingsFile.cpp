/*
 * Builds the ordered list of settings files an application may have, from environment variables
 * with fixed fallbacks, and checks that whatever exists under those names is a regular file. Each
 * candidate is made absolute and cleaned as text, without looking at the disk. The check warns on
 * stderr about a path once, remembering it in a process-wide set that a mutex guards, until the
 * reset function empties that set.
 */
#include "support/SettingsFile.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{

namespace
{

std::string variable(const char* name)
{
    // getenv gives null for an unset variable, from which a string must not be built; unset and
    // empty therefore look the same to callers.
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
}

// The path made absolute from the working folder and cleaned lexically, as Qt cleans a path:
// the file it opens is the one this names even where a folder on the way is a link.
std::string absolute_clean(const std::string& path)
{
    std::string whole = path;
    if (!path.starts_with('/'))
    {
        std::string folder;
        // With a null buffer getcwd allocates the result, which is freed here. If it fails, folder
        // stays empty and the path is taken from the root.
        if (char* current = ::getcwd(nullptr, 0))
        {
            folder = current;
            std::free(current);
        }
        whole = folder + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= whole.size())
    {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(at, end - at);
        if (part == "..")
        {
            // A ".." at the root has nothing to remove and is dropped: "/a/../../b" becomes "/b".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        at = end + 1;
    }
    std::string clean;
    for (const std::string& part : parts)
        clean += "/" + part;
    return clean.empty() ? "/" : clean;
}

std::string joined(const std::string& folder, const std::string& name)
{
    // A folder of "/" gives a double slash here, which the cleaning removes as an empty part.
    return absolute_clean(folder + "/" + name);
}

std::mutex& reports_guard()
{
    static std::mutex guard;
    return guard;
}

// Callers hold reports_guard() for as long as they use the returned set, as the reference itself
// carries no lock.
std::set<std::string>& reported()
{
    static std::set<std::string> files;
    return files;
}

} // namespace

std::vector<std::string> settings_files(const std::string& organisation,
                                        const std::string& application)
{
    std::string user = variable("XDG_CONFIG_HOME");
    if (user.empty())
        user = variable("HOME") + "/.config";
    std::vector<std::string> system;
    const std::string listed = variable("XDG_CONFIG_DIRS");
    if (listed.empty())
        system.push_back("/etc/xdg");
    else
        for (std::size_t at = 0; at <= listed.size();)
        {
            // "/a::/b" gives "/a", "/" and "/b". The loop runs while at equals the size too, so a
            // trailing colon also yields an empty last entry.
            std::size_t end = listed.find(':', at);
            if (end == std::string::npos)
                end = listed.size();
            // An empty entry is the root folder to Qt.
            const std::string folder = listed.substr(at, end - at);
            system.push_back(folder.empty() ? "/" : folder);
            at = end + 1;
        }

    const std::string own = organisation + "/" + application + ".conf";
    const std::string shared = organisation + ".conf";
    // The order is the user's files first, then the application's own file in every system folder,
    // and only then the shared ones.
    std::vector<std::string> files = {joined(user, own), joined(user, shared)};
    for (const std::string& folder : system)
        files.push_back(joined(folder, own));
    for (const std::string& folder : system)
        files.push_back(joined(folder, shared));
    return files;
}

bool settings_files_readable(const std::vector<std::string>& files)
{
    bool readable = true;
    for (const std::string& file : files)
    {
        struct stat info;
        // A file that is missing or cannot be examined does not count as unreadable. stat follows
        // links, so a link to a regular file passes.
        if (::stat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode))
            continue;
        readable = false;
        const std::lock_guard lock(reports_guard());
        // insert tells whether the path is new, so a repeated call stays quiet but still returns
        // false.
        if (reported().insert(file).second)
            std::fprintf(stderr, "cannot read \"%s\": %s\n", printable_path(file).c_str(),
                         error_text(kNotARegularFile));
    }
    return readable;
}

void reset_settings_file_reports()
{
    const std::lock_guard lock(reports_guard());
    reported().clear();
}

} // namespace support
