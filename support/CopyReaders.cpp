/*
 * Works out who could read a copy's source and clears, in the access planned for the copy, the
 * bits of those who could not. The constructor gathers the users and groups named on the way to
 * the source. User and Stranger each judge one case and remember the answer; Members and Others
 * rest on Stranger, trying the named groups in turn. LeaveOutWhoCannotRead joins these answers and
 * only ever clears bits, so it can narrow the access but never widen it.
 */
#include "support/CopyReaders.h"

#include "support/ReadAccess.h"

#include <algorithm>
#include <sys/stat.h>

namespace support
{

CopyReaders::CopyReaders(const CopySource& source) : m_source(source)
{
    m_namedGroups.insert(source.group);
    if (source.image.empty())
        return;
    const NamesOnTheWay names = names_on_the_way(source.image);
    m_namedGroups.insert(names.groups.begin(), names.groups.end());
    m_namedUsers.insert(names.users.begin(), names.users.end());
}

bool CopyReaders::User(uid_t user)
{
    // The false stored here holds the place until a return below overwrites it; should a lookup
    // throw, it stays and the user counts as shut out.
    const auto [known, inserted] = m_users.try_emplace(user, false);
    if (!inserted)
        return known->second;
    const std::optional<Reader> reader = reader_of_user(user);
    if (!m_source.image.empty())
        return known->second = reader && may_read(m_source.image, *reader).value_or(false);
    // No file to ask about: the bits that apply to the user. Root reads everything.
    if (user == 0)
        return known->second = true;
    if (user == m_source.owner)
        return known->second = (m_source.mode & S_IRUSR) != 0;
    // Just one class applies: with mode 0604 a member of the source's group is refused, though an
    // outsider may read.
    const bool member = reader && std::find(reader->groups.begin(), reader->groups.end(),
                                            m_source.group) != reader->groups.end();
    return known->second = (m_source.mode & (member ? S_IRGRP : S_IROTH)) != 0;
}

bool CopyReaders::Stranger(std::vector<gid_t> groups)
{
    // Sorted and without repeats, {30, 20, 30} and {20, 30} share one remembered answer.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    const auto [known, inserted] = m_strangers.try_emplace(groups, false);
    if (!inserted)
        return known->second;
    if (!m_source.image.empty())
        return known->second = stranger_may_read(m_source.image, groups).value_or(false);
    const bool member = std::find(groups.begin(), groups.end(), m_source.group) != groups.end();
    return known->second = (m_source.mode & (member ? S_IRGRP : S_IROTH)) != 0;
}

bool CopyReaders::Members(gid_t group)
{
    if (!Stranger({group}))
        return false;
    // With mode 0604, source group 20 and no image, Stranger({30}) is true but Stranger({30, 20})
    // is false, so Members(30) is false.
    for (const gid_t named : m_namedGroups)
        if (named != group && !Stranger({group, named}))
            return false;
    return true;
}

bool CopyReaders::Others(gid_t group)
{
    if (!Stranger({}))
        return false;
    // Members of the group itself are passed over, since the copy's group bits decide for them,
    // not its other bits.
    for (const gid_t named : m_namedGroups)
        if (named != group && !Stranger({named}))
            return false;
    return true;
}

void CopyReaders::LeaveOutWhoCannotRead(FileAccess& access)
{
    if (!Members(access.group))
        access.groupBits = 0;
    if (!Others(access.group))
        access.otherBits = 0;
    for (auto& [user, bits] : access.users)
        if (user != access.owner && !User(user))
            bits = 0;
    for (auto& [group, bits] : access.groups)
        if (!Members(group))
            bits = 0;
    // A user the way names (an ACL entry of the source or of a folder) and shuts out reads the
    // copy through the class it falls in there: the group entries of its groups, or the others'.
    for (const uid_t user : m_namedUsers)
    {
        if (user == access.owner ||
            std::any_of(access.users.begin(), access.users.end(),
                        [&](const auto& entry) { return entry.first == user; }))
            continue;
        const Reader reader = reader_of_user(user).value_or(Reader{user, {}});
        if (!m_source.image.empty() && may_read(m_source.image, reader).value_or(false))
            continue;
        const auto isMember = [&](gid_t group) {
            return std::find(reader.groups.begin(), reader.groups.end(), group) !=
                   reader.groups.end();
        };
        bool inGroupClass = isMember(access.group);
        if (inGroupClass)
            access.groupBits = 0;
        // Every matching entry is cleared, as a single one left with read would still let the user
        // in.
        for (auto& [group, bits] : access.groups)
            if (isMember(group))
            {
                bits = 0;
                inGroupClass = true;
            }
        if (!inGroupClass)
            access.otherBits = 0;
    }
}

} // namespace support
