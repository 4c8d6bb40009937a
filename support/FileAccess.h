#pragma once
// Who may do what with a file: its owner and group, its permission bits and, where it has one,
// its ACL. A finished output takes its access through these just before it goes in place.
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace support
{

struct FileAccess
{
    uid_t owner = 0;
    gid_t group = 0;
    // Three bits each (read, write, search): the owner's, the owning group's and everyone
    // else's; with an ACL, the group's are those of its owning-group entry.
    unsigned ownerBits = 0;
    unsigned groupBits = 0;
    unsigned otherBits = 0;
    // Set-user, set-group and sticky bits.
    unsigned special = 0;
    // The ACL's mask, and the users and groups it names, with their bits.
    std::optional<unsigned> mask;
    std::vector<std::pair<uid_t, unsigned>> users;
    std::vector<std::pair<gid_t, unsigned>> groups;

    // Whether there is more to it than the permission bits can say.
    bool extended() const { return mask || !users.empty() || !groups.empty(); }
    // The permission bits, as stat shows them (the mask's bits for the group where there is
    // one).
    unsigned mode() const;
    // Everything the owner, the groups and the others may not have beyond bits (07777).
    void limit(unsigned bits);
    // Text for messages and tests: the mode in octal, then the ACL's entries, if any.
    std::string text() const;

    bool operator==(const FileAccess&) const = default;
};

// The access of the file open as fd (any kind of descriptor but O_PATH). nullopt with errno
// set where it cannot be read.
std::optional<FileAccess> access_of_descriptor(int fd);

// The access of the file at path, which is not followed where it is a link unless followLink.
std::optional<FileAccess> access_of_path(const std::string& path, bool followLink = false);

// What a file made now in folder (empty: the working folder) with the permission bits given
// gets from the system: the umask, or the folder's default ACL, and the folder's group where it
// is set-group. Learnt from a file without a name made there and gone at once, where the file
// system can make one; otherwise (or with workedOut) worked out from the folder's default ACL,
// read as the system would apply it. nullopt with errno set where neither can be had.
std::optional<FileAccess> new_file_access(const std::string& folder, unsigned bits,
                                          bool workedOut = false);

// Gives the file open as fd the access's ACL (or none beyond its bits) and its mode; its owner
// and group are the caller's to give, before this (a new owner takes set-user bits away).
// 0, or the errno of the step that failed.
int give_access(int fd, const FileAccess& access);

} // namespace support
