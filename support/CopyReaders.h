#pragma once
// Who may read the file a copy is made of, so that the copy reaches no one else: the system's
// answer where the file is known (support/ReadAccess.h), else the bits its source states.
#include "support/FileAccess.h"
#include "support/ReplacingFile.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace support
{

class CopyReaders
{
public:
    explicit CopyReaders(const CopySource& source);

    // Whether user may read the source. Someone the system does not know cannot be judged, and
    // is taken to be unable to.
    bool User(uid_t user);
    // Whether someone in just these groups, whom nothing on the way to the source names as its
    // owner or as a user of its own, may read it.
    bool Stranger(std::vector<gid_t> groups);
    // Whether every member of group may read the source, whatever other group the way to it
    // names they are in too.
    bool Members(gid_t group);

    // Takes away the bits of whoever the copy's access lets in but the source shuts out: its
    // group's, everyone else's, and those of each user or group its ACL names. A group's
    // members count with every group the way to the source names (the source's own group,
    // folders' groups, groups its ACLs name), since being in one of those can shut a member out
    // where a stranger may read; a user the way names and shuts out takes away the bits of the
    // class of the copy that user falls in. The owner is the writer, who read the source, or
    // one judged before the copy went to them.
    void LeaveOutWhoCannotRead(FileAccess& access);

private:
    // Whether everyone outside group and named nowhere may, whatever group the way names they
    // are in.
    bool Others(gid_t group);

    CopySource m_source;
    // The groups and users that own the source or a folder on the way to it, or that an ACL
    // there names.
    std::set<gid_t> m_namedGroups;
    std::set<uid_t> m_namedUsers;
    std::map<uid_t, bool> m_users;
    std::map<std::vector<gid_t>, bool> m_strangers;
};

} // namespace support
