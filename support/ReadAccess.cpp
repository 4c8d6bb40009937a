#include "support/ReadAccess.h"

#include "support/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support
{

namespace
{

// How the child that tried to open the file as the reader tells what happened.
constexpr int kOpened = 0;
constexpr int kRefused = 1;
constexpr int kCouldNotTell = 2;

// Where a stranger's ids are taken from: far above the ids that systems hand out to people and
// services, counting down past any that owns something on the way.
constexpr id_t kStrangerIdStart = 0x7ffffff0;

constexpr unsigned kReadBit = 4;
constexpr unsigned kSearchBit = 1;

// Whether a process of reader's user and groups gets bit (read or search) on the inode at path,
// the way the kernel decides it. Root always does: we never judge capabilities beyond that.
std::optional<bool> permits(const std::string& path, const Reader& reader, unsigned bit)
{
    if (reader.user == 0)
        return true;
    const std::optional<FileAccess> access = access_of_path(path, true);
    if (!access)
        return std::nullopt;
    if (reader.user == access->owner)
        return (access->ownerBits & bit) != 0;
    const unsigned mask = access->mask.value_or(7);
    for (const auto& [user, bits] : access->users)
        if (user == reader.user)
            return (bits & mask & bit) != 0;
    const auto inGroup = [&reader](gid_t group)
    { return std::find(reader.groups.begin(), reader.groups.end(), group) != reader.groups.end(); };
    // A reader in any group the file names is judged by those entries alone: one that grants is
    // enough, and where none does the others' bits are not asked.
    bool inNamedGroup = inGroup(access->group);
    if (inNamedGroup && (access->groupBits & mask & bit) != 0)
        return true;
    for (const auto& [group, bits] : access->groups)
    {
        if (!inGroup(group))
            continue;
        inNamedGroup = true;
        if ((bits & mask & bit) != 0)
            return true;
    }
    if (inNamedGroup)
        return false;
    return (access->otherBits & bit) != 0;
}

std::optional<std::string> resolved(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return std::nullopt;
    std::string text(real);
    std::free(real);
    return text;
}

// "/", "/a", "/a/b" for "/a/b/c": the folders a lookup of the resolved path goes through.
std::vector<std::string> foldersOnTheWay(const std::string& resolvedPath)
{
    std::vector<std::string> folders{"/"};
    for (std::size_t slash = resolvedPath.find('/', 1); slash != std::string::npos;
         slash = resolvedPath.find('/', slash + 1))
        folders.push_back(resolvedPath.substr(0, slash));
    return folders;
}

template <typename Id> Id unusedId(const std::vector<Id>& taken)
{
    Id id = kStrangerIdStart;
    while (std::find(taken.begin(), taken.end(), id) != taken.end())
        --id;
    return id;
}

// Tries to open path in a child that has become reader (its groups given in full, primaryGroup
// its group id). Every signal stays blocked in the child, so that none of the program's handlers
// (which unlink its temporaries) runs there; the child calls only what is safe after fork.
int openAsReader(const std::string& path, uid_t user, gid_t primaryGroup,
                 const std::vector<gid_t>& groups)
{
    sigset_t all;
    sigset_t earlier;
    sigfillset(&all);
    if (::pthread_sigmask(SIG_SETMASK, &all, &earlier) != 0)
        return kCouldNotTell;
    const char* name = path.c_str();
    const gid_t* groupList = groups.data();
    const std::size_t groupCount = groups.size();
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::setgroups(groupCount, groupList) != 0 ||
            ::setresgid(primaryGroup, primaryGroup, primaryGroup) != 0 ||
            ::setresuid(user, user, user) != 0)
            ::_exit(kCouldNotTell);
        if (::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) >= 0)
            ::_exit(kOpened);
        ::_exit(errno == EACCES || errno == EPERM ? kRefused : kCouldNotTell);
    }
    ::pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
    if (child < 0)
        return kCouldNotTell;
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR)
    {
    }
    if (waited != child || !WIFEXITED(status))
        return kCouldNotTell;
    return WEXITSTATUS(status);
}

} // namespace

NamesOnTheWay names_on_the_way(const std::string& path)
{
    NamesOnTheWay ids;
    std::vector<std::string> places;
    if (const std::optional<std::string> real = resolved(path))
    {
        places = foldersOnTheWay(*real);
        places.push_back(*real);
    }
    else
    {
        places.push_back(path);
    }
    for (const std::string& place : places)
        if (const std::optional<FileAccess> access = access_of_path(place, true))
        {
            ids.users.push_back(access->owner);
            ids.groups.push_back(access->group);
            for (const auto& [user, bits] : access->users)
                ids.users.push_back(user);
            for (const auto& [group, bits] : access->groups)
                ids.groups.push_back(group);
        }
    return ids;
}

std::optional<Reader> reader_of_user(uid_t user)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    struct passwd entry;
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr)
        return std::nullopt;

    std::vector<gid_t> groups(16);
    int count = static_cast<int>(groups.size());
    while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
    {
        // count now holds the number needed (or the old size, on a library that does not say).
        groups.resize(std::max(static_cast<std::size_t>(count), groups.size() * 2));
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));

    Reader reader;
    reader.user = user;
    reader.groups.push_back(entry.pw_gid);
    for (const gid_t group : groups)
        if (group != entry.pw_gid)
            reader.groups.push_back(group);
    return reader;
}

std::optional<bool> may_read(const std::string& path, const Reader& reader)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (::geteuid() == 0)
    {
        // A process always has a group id; one in no group is given one that can open no door
        // on the way, so that it is judged as a member of the groups listed and no other.
        const gid_t primaryGroup = !reader.groups.empty() ? reader.groups.front()
                                                          : unusedId(names_on_the_way(path).groups);
        const int answer = openAsReader(path, reader.user, primaryGroup, reader.groups);
        if (answer == kOpened)
            return true;
        if (answer == kRefused)
            return false;
    }
    return read_allowed_by_bits(path, reader);
}

std::optional<bool> stranger_may_read(const std::string& path, std::span<const gid_t> groups)
{
    Reader stranger;
    stranger.user = unusedId(names_on_the_way(path).users);
    stranger.groups.assign(groups.begin(), groups.end());
    return may_read(path, stranger);
}

std::optional<bool> read_allowed_by_bits(const std::string& path, const Reader& reader)
{
    const std::optional<std::string> real = resolved(path);
    if (!real)
        return std::nullopt;
    struct stat status;
    if (::stat(real->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The folders of the path as given too: a link in a folder the reader cannot enter is as
    // closed to them as the folder itself, wherever it leads.
    std::vector<std::string> folders = foldersOnTheWay(*real);
    std::string given = path;
    if (given.empty() || given.front() != '/')
    {
        const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
        if (!here)
            return std::nullopt;
        given = std::string(here.get()) + "/" + given;
    }
    for (const std::string& folder : foldersOnTheWay(given))
        folders.push_back(folder);
    for (const std::string& folder : folders)
    {
        const std::optional<bool> search = permits(folder, reader, kSearchBit);
        if (!search || !*search)
            return search;
    }
    return permits(*real, reader, kReadBit);
}

} // namespace support
