#include "support/ReadAccess.h"

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/acl.h>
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

constexpr mode_t kReadBit = 4;
constexpr mode_t kSearchBit = 1;

struct AclEntry
{
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    id_t id = 0; // the user or group named, for ACL_USER and ACL_GROUP
    mode_t perms = 0;
};

struct AclReleaser
{
    void operator()(void* object) const { acl_free(object); }
};

// The entries of path's access ACL; empty where it has none beyond its mode bits (or the file
// system keeps none). nullopt where the ACL cannot be read.
std::optional<std::vector<AclEntry>> extendedAccessAcl(const std::string& path)
{
    const std::unique_ptr<void, AclReleaser> acl(acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
    if (!acl)
    {
        if (errno == ENOTSUP || errno == ENOSYS)
            return std::vector<AclEntry>();
        return std::nullopt;
    }
    const acl_t list = static_cast<acl_t>(acl.get());
    const int equivalence = acl_equiv_mode(list, nullptr);
    if (equivalence == 0)
        return std::vector<AclEntry>();
    if (equivalence < 0)
        return std::nullopt;

    std::vector<AclEntry> entries;
    acl_entry_t entry = nullptr;
    for (int more = acl_get_entry(list, ACL_FIRST_ENTRY, &entry); more == 1;
         more = acl_get_entry(list, ACL_NEXT_ENTRY, &entry))
    {
        AclEntry item;
        acl_permset_t permset = nullptr;
        if (acl_get_tag_type(entry, &item.tag) != 0 || acl_get_permset(entry, &permset) != 0)
            return std::nullopt;
        // Writing is never in question here.
        item.perms = (acl_get_perm(permset, ACL_READ) == 1 ? kReadBit : 0) |
                     (acl_get_perm(permset, ACL_EXECUTE) == 1 ? kSearchBit : 0);
        if (item.tag == ACL_USER || item.tag == ACL_GROUP)
        {
            const std::unique_ptr<void, AclReleaser> qualifier(acl_get_qualifier(entry));
            if (!qualifier)
                return std::nullopt;
            item.id = item.tag == ACL_USER ? *static_cast<const uid_t*>(qualifier.get())
                                           : *static_cast<const gid_t*>(qualifier.get());
        }
        entries.push_back(item);
    }
    return entries;
}

// Whether a process of reader's user and groups gets bit (read or search) on the inode at path,
// the way the kernel decides it. Root always does: we never judge capabilities beyond that.
std::optional<bool> permits(const std::string& path, const struct stat& status,
                            const Reader& reader, mode_t bit)
{
    if (reader.user == 0)
        return true;
    const std::optional<std::vector<AclEntry>> acl = extendedAccessAcl(path);
    if (!acl)
        return std::nullopt;
    const mode_t mode = status.st_mode;
    if (reader.user == status.st_uid)
        return ((mode >> 6) & bit) != 0;
    const auto inGroup = [&reader](gid_t group)
    { return std::find(reader.groups.begin(), reader.groups.end(), group) != reader.groups.end(); };
    if (acl->empty())
    {
        if (inGroup(status.st_gid))
            return ((mode >> 3) & bit) != 0;
        return (mode & bit) != 0;
    }

    mode_t mask = 07;
    for (const AclEntry& entry : *acl)
        if (entry.tag == ACL_MASK)
            mask = entry.perms;
    for (const AclEntry& entry : *acl)
        if (entry.tag == ACL_USER && entry.id == reader.user)
            return (entry.perms & mask & bit) != 0;
    // A reader in any group the ACL names is judged by those entries alone: one that grants
    // is enough, and where none does the others' entry is not asked.
    bool inNamedGroup = false;
    for (const AclEntry& entry : *acl)
    {
        const bool matches = (entry.tag == ACL_GROUP_OBJ && inGroup(status.st_gid)) ||
                             (entry.tag == ACL_GROUP && inGroup(static_cast<gid_t>(entry.id)));
        if (!matches)
            continue;
        inNamedGroup = true;
        if ((entry.perms & mask & bit) != 0)
            return true;
    }
    if (inNamedGroup)
        return false;
    for (const AclEntry& entry : *acl)
        if (entry.tag == ACL_OTHER)
            return (entry.perms & bit) != 0;
    return (mode & bit) != 0;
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

// The users and groups that own, or are named by an ACL of, path or a folder on the way: ids a
// stranger must not have.
struct IdsOnTheWay
{
    std::vector<id_t> users;
    std::vector<id_t> groups;
};

IdsOnTheWay idsOnTheWay(const std::string& path)
{
    IdsOnTheWay ids;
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
    {
        struct stat status;
        if (::stat(place.c_str(), &status) == 0)
        {
            ids.users.push_back(status.st_uid);
            ids.groups.push_back(status.st_gid);
        }
        const std::optional<std::vector<AclEntry>> acl = extendedAccessAcl(place);
        for (const AclEntry& entry : acl.value_or(std::vector<AclEntry>()))
        {
            if (entry.tag == ACL_USER)
                ids.users.push_back(entry.id);
            else if (entry.tag == ACL_GROUP)
                ids.groups.push_back(entry.id);
        }
    }
    return ids;
}

id_t unusedId(const std::vector<id_t>& taken)
{
    id_t id = kStrangerIdStart;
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
        const gid_t primaryGroup = !reader.groups.empty()
                                       ? reader.groups.front()
                                       : static_cast<gid_t>(unusedId(idsOnTheWay(path).groups));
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
    stranger.user = static_cast<uid_t>(unusedId(idsOnTheWay(path).users));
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
        struct stat folderStatus;
        if (::stat(folder.c_str(), &folderStatus) != 0)
            return std::nullopt;
        const std::optional<bool> search = permits(folder, folderStatus, reader, kSearchBit);
        if (!search || !*search)
            return search;
    }
    return permits(*real, status, reader, kReadBit);
}

} // namespace support
