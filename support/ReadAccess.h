#pragma once
// Whether someone other than this process may open a file to read it, as the system judges it:
// the permission bits and ACLs of the file and of every folder on the way to it. A copy of a
// file goes to no one who could not read the file itself.
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace support
{

// Someone whose access is in question: a user and every group it is a member of (its primary
// group first).
struct Reader
{
    uid_t user = 0;
    std::vector<gid_t> groups;
};

// The users and groups that own path or a folder on the way to it, or that an ACL there names:
// whoever that names may fare otherwise than a stranger.
struct NamesOnTheWay
{
    std::vector<uid_t> users;
    std::vector<gid_t> groups;
};
NamesOnTheWay names_on_the_way(const std::string& path);

// A user of the system with its primary and supplementary groups; nullopt where the system
// does not know the user.
std::optional<Reader> reader_of_user(uid_t user);

// Whether reader may open path to read it. As root, a short-lived child takes on the reader's
// identity and tries: the system itself says. Where that cannot be done (not root, or the
// identity cannot be taken on), it is worked out from the bits and ACLs of path and of every
// folder on the way (read_allowed_by_bits). nullopt where neither can tell (path does not lead
// to a regular file this process can see).
std::optional<bool> may_read(const std::string& path, const Reader& reader);

// Whether someone in just the groups given (none: in no group that matters) may open path to
// read it, someone who owns nothing on the way to it and whom no ACL names: what the members of
// those groups may at least count on. Judged as may_read judges.
std::optional<bool> stranger_may_read(const std::string& path, std::span<const gid_t> groups);

// The judgement from the bits and ACLs alone, as the system applies them to a process of that
// user and groups: every folder on the way searchable, the file readable.
std::optional<bool> read_allowed_by_bits(const std::string& path, const Reader& reader);

} // namespace support
