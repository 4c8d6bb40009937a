#pragma once
// Users of the system that a test running as root may hand files to: whether a copy may go to
// someone is asked of the system, which knows only the users it has.
#include <pwd.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace support::test
{

// Up to count users other than root, each with a primary group of its own (not root's, and
// not another listed user's), as the system lists them.
inline std::vector<std::pair<uid_t, gid_t>> system_users(std::size_t count)
{
    std::vector<std::pair<uid_t, gid_t>> users;
    ::setpwent();
    while (const passwd* entry = ::getpwent())
    {
        if (users.size() == count)
            break;
        bool groupTaken = entry->pw_uid == 0 || entry->pw_gid == 0;
        for (const auto& [user, group] : users)
            groupTaken = groupTaken || group == entry->pw_gid;
        if (!groupTaken)
            users.emplace_back(entry->pw_uid, entry->pw_gid);
    }
    ::endpwent();
    return users;
}

} // namespace support::test
