#include "support/FileAccess.h"

#include "support/ReplacingFile.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support
{

unsigned FileAccess::mode() const
{
    return special | ownerBits << 6 | (mask ? *mask : groupBits) << 3 | otherBits;
}

void FileAccess::limit(unsigned bits)
{
    special &= bits & 07000;
    ownerBits &= bits >> 6 & 7;
    // The mask bounds every group entry and every named user: the group's bits in the mode.
    if (mask)
        *mask &= bits >> 3 & 7;
    else
        groupBits &= bits >> 3 & 7;
    otherBits &= bits & 7;
}

std::string FileAccess::text() const
{
    const auto letters = [](unsigned bits)
    {
        std::string text = "---";
        if (bits & 4)
            text[0] = 'r';
        if (bits & 2)
            text[1] = 'w';
        if (bits & 1)
            text[2] = 'x';
        return text;
    };
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode());
    std::string text = octal;
    text += " " + std::to_string(owner) + ":" + std::to_string(group);
    if (!extended())
        return text;
    text += " user::" + letters(ownerBits);
    for (const auto& [user, bits] : users)
        text += ",user:" + std::to_string(user) + ":" + letters(bits);
    text += ",group::" + letters(groupBits);
    for (const auto& [group, bits] : groups)
        text += ",group:" + std::to_string(group) + ":" + letters(bits);
    if (mask)
        text += ",mask::" + letters(*mask);
    text += ",other::" + letters(otherBits);
    return text;
}

namespace
{

struct AclRelease
{
    void operator()(void* object) const { ::acl_free(object); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclRelease>;

unsigned bitsOf(acl_entry_t entry)
{
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(entry, &permissions) != 0)
        return 0;
    return (::acl_get_perm(permissions, ACL_READ) == 1 ? 4u : 0u) |
           (::acl_get_perm(permissions, ACL_WRITE) == 1 ? 2u : 0u) |
           (::acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1u : 0u);
}

// The entries of an ACL in the access's fields; the rest (owner, group, special bits) is the
// caller's.
void readEntries(acl_t acl, FileAccess& access)
{
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        ::acl_get_tag_type(entry, &tag);
        const unsigned bits = bitsOf(entry);
        switch (tag)
        {
        case ACL_USER_OBJ:
            access.ownerBits = bits;
            break;
        case ACL_GROUP_OBJ:
            access.groupBits = bits;
            break;
        case ACL_OTHER:
            access.otherBits = bits;
            break;
        case ACL_MASK:
            access.mask = bits;
            break;
        case ACL_USER:
        case ACL_GROUP:
            if (void* qualifier = ::acl_get_qualifier(entry))
            {
                if (tag == ACL_USER)
                    access.users.emplace_back(*static_cast<uid_t*>(qualifier), bits);
                else
                    access.groups.emplace_back(*static_cast<gid_t*>(qualifier), bits);
                ::acl_free(qualifier);
            }
            break;
        default:
            break;
        }
    }
}

FileAccess accessOfMode(const struct stat& info)
{
    FileAccess access;
    access.owner = info.st_uid;
    access.group = info.st_gid;
    access.special = info.st_mode & 07000;
    access.ownerBits = info.st_mode >> 6 & 7;
    access.groupBits = info.st_mode >> 3 & 7;
    access.otherBits = info.st_mode & 7;
    return access;
}

// The access from a stat and the file's ACL, where it has one beyond its bits; a file system
// without ACLs has only the bits.
FileAccess accessOf(const struct stat& info, acl_t acl)
{
    FileAccess access = accessOfMode(info);
    if (acl && ::acl_equiv_mode(acl, nullptr) != 0)
        readEntries(acl, access);
    return access;
}

bool addEntry(acl_t* acl, acl_tag_t tag, const void* qualifier, unsigned bits)
{
    acl_entry_t entry = nullptr;
    acl_permset_t permissions = nullptr;
    if (::acl_create_entry(acl, &entry) != 0 || ::acl_set_tag_type(entry, tag) != 0 ||
        (qualifier && ::acl_set_qualifier(entry, qualifier) != 0) ||
        ::acl_get_permset(entry, &permissions) != 0 || ::acl_clear_perms(permissions) != 0)
        return false;
    if (((bits & 4) && ::acl_add_perm(permissions, ACL_READ) != 0) ||
        ((bits & 2) && ::acl_add_perm(permissions, ACL_WRITE) != 0) ||
        ((bits & 1) && ::acl_add_perm(permissions, ACL_EXECUTE) != 0))
        return false;
    return ::acl_set_permset(entry, permissions) == 0;
}

Acl aclOf(const FileAccess& access)
{
    // Built as a plain handle: adding an entry may move the ACL.
    acl_t made = ::acl_init(static_cast<int>(4 + access.users.size() + access.groups.size()));
    bool built = made && addEntry(&made, ACL_USER_OBJ, nullptr, access.ownerBits) &&
                 addEntry(&made, ACL_GROUP_OBJ, nullptr, access.groupBits) &&
                 addEntry(&made, ACL_OTHER, nullptr, access.otherBits);
    for (const auto& [user, bits] : access.users)
        built = built && addEntry(&made, ACL_USER, &user, bits);
    for (const auto& [group, bits] : access.groups)
        built = built && addEntry(&made, ACL_GROUP, &group, bits);
    // A named entry needs a mask; the one the access has, else what every group entry may have.
    if (built && access.extended())
    {
        unsigned widest = access.groupBits;
        for (const auto& [user, bits] : access.users)
            widest |= bits;
        for (const auto& [group, bits] : access.groups)
            widest |= bits;
        built = addEntry(&made, ACL_MASK, nullptr, access.mask ? *access.mask : widest);
    }
    Acl acl(made);
    if (!built)
        return nullptr;
    return acl;
}

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

std::optional<FileAccess> access_of_descriptor(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    const Acl acl(::acl_get_fd(fd));
    if (!acl && !unsupported(errno) && errno != ENODATA)
        return std::nullopt;
    return accessOf(info, acl.get());
}

std::optional<FileAccess> access_of_path(const std::string& path, bool followLink)
{
    struct stat info;
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    if (S_ISLNK(info.st_mode))
        return accessOfMode(info);
    const Acl acl(::acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
    if (!acl && !unsupported(errno) && errno != ENODATA)
        return std::nullopt;
    return accessOf(info, acl.get());
}

std::optional<FileAccess> new_file_access(const std::string& folder, unsigned bits, bool workedOut)
{
    const std::string where = folder.empty() ? "." : folder;
    bits &= 07777;
    if (!workedOut)
    {
        // The system's own answer: a file that never has a name, so no one can open it, and
        // that goes with its descriptor.
        const int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
        if (fd >= 0)
        {
            std::optional<FileAccess> access = access_of_descriptor(fd);
            const int error = errno;
            ::close(fd);
            errno = error;
            return access;
        }
    }
    // A file system that cannot make such a file: the folder's default ACL, where it has one,
    // takes the place of the umask, each class bounded by the bits asked for.
    struct stat info;
    if (::stat(where.c_str(), &info) != 0)
        return std::nullopt;
    FileAccess access;
    access.owner = ::geteuid();
    access.group = (info.st_mode & S_ISGID) != 0 ? info.st_gid : ::getegid();
    const Acl inherited(::acl_get_file(where.c_str(), ACL_TYPE_DEFAULT));
    if (inherited && ::acl_entries(inherited.get()) > 0)
    {
        readEntries(inherited.get(), access);
        access.ownerBits &= bits >> 6 & 7;
        if (access.mask)
            *access.mask &= bits >> 3 & 7;
        else
            access.groupBits &= bits >> 3 & 7;
        access.otherBits &= bits & 7;
        access.special = bits & 07000;
        return access;
    }
    const unsigned made = bits & ~current_umask();
    access.special = made & 07000;
    access.ownerBits = made >> 6 & 7;
    access.groupBits = made >> 3 & 7;
    access.otherBits = made & 7;
    return access;
}

int give_access(int fd, const FileAccess& access)
{
    if (access.extended())
    {
        const Acl acl = aclOf(access);
        if (!acl)
            return errno != 0 ? errno : EINVAL;
        if (::acl_set_fd(fd, acl.get()) != 0)
            return errno;
    }
    else
    {
        // Whatever the file was made with beyond its bits (a folder's default ACL names users)
        // goes: only the bits are to say who may open it.
        const int extended = ::acl_extended_fd(fd);
        if (extended == 1)
        {
            const Acl acl(::acl_from_mode(access.mode()));
            if (!acl || ::acl_set_fd(fd, acl.get()) != 0)
                return errno;
        }
        else if (extended < 0 && !unsupported(errno))
            return errno;
    }
    // The mode last: it holds the special bits, and its group bits are the mask just set.
    return ::fchmod(fd, access.mode()) == 0 ? 0 : errno;
}

} // namespace support
