// Who may open what the suite writes: a new file gets what the system gives any new file in its
// folder, a replaced file keeps what the older one had, a temporary is its writer's alone, and a
// copy reaches no one who cannot read its image.
#include "support/FileAccess.h"
#include "support/ReplacingFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/AclText.h"
#include "support/tests/support/SystemUsers.h"
#include "support/tests/support/TestFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using support::test::read_text;

namespace
{

constexpr uid_t kSomeone = 4321;
constexpr gid_t kTheirGroup = 8765;

class OutputAccess : public ::testing::Test
{
protected:
    std::string pathOf(const std::string& name) const { return m_folder.path() + "/" + name; }

    support::TempFolder m_folder{"output-access-"};
};

mode_t modeOf(const std::string& path)
{
    struct stat info = {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A mode or umask as it is written: 022, 0400.
std::string octal(mode_t bits)
{
    char text[8];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(bits));
    return text;
}

std::string accessText(const std::string& path)
{
    const std::optional<support::FileAccess> access = support::access_of_path(path);
    return access ? access->text() : "cannot be read: " + std::to_string(errno);
}

// Sets the process's umask for a test and puts the older one back.
class UmaskSet
{
public:
    explicit UmaskSet(mode_t mask) : m_older(::umask(mask)) {}
    ~UmaskSet() { ::umask(m_older); }
    UmaskSet(const UmaskSet&) = delete;
    UmaskSet& operator=(const UmaskSet&) = delete;

private:
    mode_t m_older;
};

// What the system gives a file made at path with these bits, as touch (0666) and cp (the
// image's bits) make theirs; the file goes again.
std::string madeByTheSystem(const std::string& path, mode_t bits)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    EXPECT_GE(fd, 0) << path;
    ::close(fd);
    const std::string text = accessText(path);
    ::unlink(path.c_str());
    return text;
}

// False where the file system keeps no ACLs.
bool setAcl(const std::string& path, acl_type_t type, const std::string& text)
{
    return support::test::set_acl(path, type, text) == 0;
}

// Runs work in a child process that is user, in group alone, and tells whether it returned true.
bool asUser(uid_t user, gid_t group, const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        const bool became =
            ::setgroups(1, &group) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0;
        ::_exit(became && work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

} // namespace

// An output its user made private stays private when it is replaced, as an editor's save keeps
// it; a copy is never readable by more than its source (widest); a file that replaces nothing or
// a link gets what any new file gets there.
TEST_F(OutputAccess, AReplacedFileKeepsWhoMayReadIt)
{
    const mode_t made = 0666 & ~[]
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }();
    struct Case
    {
        const char* name;
        int older; // the older file's mode; -1: none, -2: a link
        unsigned widest;
        mode_t expected;
    };
    const Case cases[] = {
        {"private.obj", 0600, 07777, 0600},   {"group.mtl", 0640, 07777, 0640},
        {"shared.obj", 0664, 07777, 0664},    {"runnable.sh", 0755, 07777, 0755},
        {"read-only.obj", 0444, 07777, 0444}, {"copy.png", 0644, 0600, 0600},
        {"new.obj", -1, 07777, made},         {"link.obj", -2, 07777, made},
    };
    std::ofstream(pathOf("elsewhere")) << "the user's";
    ::chmod(pathOf("elsewhere").c_str(), 0600);
    std::vector<support::Placement> placements;
    for (const Case& c : cases)
    {
        const std::string target = pathOf(c.name);
        if (c.older >= 0)
            writeFile(target, "older", static_cast<mode_t>(c.older));
        else if (c.older == -2)
            std::filesystem::create_symlink(pathOf("elsewhere"), target);
        support::BufferedOutputFile file;
        const std::string temporary = support::open_temporary_beside(file, target);
        ASSERT_FALSE(temporary.empty());
        file.append("new");
        ASSERT_TRUE(file.close());
        placements.push_back({temporary, target, c.widest});
    }
    ASSERT_TRUE(support::put_in_place(placements));
    for (const Case& c : cases)
    {
        EXPECT_EQ(read_text(pathOf(c.name)), "new") << c.name;
        EXPECT_EQ(modeOf(pathOf(c.name)), c.expected) << c.name;
    }
    EXPECT_EQ(modeOf(pathOf("elsewhere")), 0600u);
}

// The owner and group go with the mode where the process may give them. Where it may not give
// the group, the group's and everyone else's bits are the narrower of the older file's two: no
// one gains through the new file's own group, or as anyone else, what the older group's bits
// denied.
TEST_F(OutputAccess, AReplacedFileKeepsItsOwnerAndGroupOrGivesNoOneWhatItsGroupWasDenied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own files as others";
    const std::string owned = pathOf("owned.obj");
    writeFile(owned, "older", 0640);
    ASSERT_EQ(::chown(owned.c_str(), kSomeone, kTheirGroup), 0);
    ASSERT_TRUE(support::replace_file(owned, "new"));
    struct stat info = {};
    ASSERT_EQ(::stat(owned.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kSomeone);
    EXPECT_EQ(info.st_gid, kTheirGroup);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A user who may write the folder replaces files of a group it is not in.
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0711), 0);
    const std::string folder = pathOf("theirs");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kSomeone, kSomeone), 0);
    const struct
    {
        mode_t older;
        mode_t expected;
    } cases[] = {{0664, 0644}, {0604, 0600}, {0640, 0600},
                 {0646, 0644}, {0666, 0666}, {0660, 0600}};
    for (const auto& c : cases)
    {
        const std::string grouped = folder + "/grouped" + std::to_string(c.older) + ".obj";
        writeFile(grouped, "older", c.older);
        ASSERT_EQ(::chown(grouped.c_str(), kSomeone, kTheirGroup), 0);
    }
    ASSERT_TRUE(asUser(kSomeone, kSomeone,
                       [&]
                       {
                           bool replaced = true;
                           for (const auto& c : cases)
                               replaced =
                                   support::replace_file(folder + "/grouped" +
                                                             std::to_string(c.older) + ".obj",
                                                         "new") &&
                                   replaced;
                           return replaced;
                       }));
    for (const auto& c : cases)
    {
        const std::string grouped = folder + "/grouped" + std::to_string(c.older) + ".obj";
        SCOPED_TRACE(grouped);
        ASSERT_EQ(::stat(grouped.c_str(), &info), 0);
        EXPECT_EQ(read_text(grouped), "new");
        EXPECT_EQ(info.st_uid, kSomeone);
        EXPECT_EQ(info.st_gid, static_cast<gid_t>(kSomeone));
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
}

// A replaced file keeps its ACL as it was, and one without an ACL gains none from its folder's
// default ACL: only those the older file let in may open the new one.
TEST_F(OutputAccess, AReplacedFileKeepsItsAclAndGainsNoneFromItsFolder)
{
    const std::string folder = pathOf("shared");
    std::filesystem::create_directory(folder);
    const std::string named = folder + "/named.obj", plain = folder + "/plain.obj";
    writeFile(plain, "older", 0640);
    if (!setAcl(folder, ACL_TYPE_DEFAULT, "u::rw-,u:4321:rw-,g::r--,m::rw-,o::---"))
        GTEST_SKIP() << "the file system keeps no ACLs";
    writeFile(named, "older", 0640);
    ASSERT_TRUE(
        setAcl(named, ACL_TYPE_ACCESS, "u::rw-,u:4321:r--,g::---,g:8765:r--,m::r--,o::---"));
    const std::string namedBefore = accessText(named), plainBefore = accessText(plain);
    EXPECT_NE(namedBefore.find("user:4321:r--"), std::string::npos) << namedBefore;
    EXPECT_EQ(plainBefore.find("4321"), std::string::npos) << plainBefore;
    ASSERT_TRUE(support::replace_file(named, "new"));
    ASSERT_TRUE(support::replace_file(plain, "new"));
    EXPECT_EQ(accessText(named), namedBefore);
    EXPECT_EQ(accessText(plain), plainBefore);
    EXPECT_EQ(read_text(plain), "new");
}

// A file that replaces nothing (or a link) gets exactly what a file made there at that moment
// gets from the system, as touch's gets it and cp's gets it with its image's bits: the umask, or
// the folder's default ACL with its named users and groups, and a set-group folder's group. Each
// way the suite puts a new file in place is held to it, and while a file is written it is its
// writer's alone, whatever the folder would give it.
TEST_F(OutputAccess, ANewFileGetsWhatTheSystemGivesAnyNewFileThere)
{
    const bool root = ::geteuid() == 0;
    struct Kind
    {
        const char* name;
        const char* defaultAcl;
        bool setGroup;
    };
    const Kind kinds[] = {
        {"plain", nullptr, false},
        {"default ACL", "u::rwx,u:4321:rw-,g::r-x,m::rwx,o::---", false},
        {"set-group", nullptr, true},
        {"set-group with a default ACL", "u::rw-,g::rw-,g:4321:r--,m::rw-,o::r--", true},
    };
    std::ofstream(pathOf("elsewhere")) << "the user's";
    bool aclsKept = true;
    for (const mode_t mask : {022, 077, 000, 027})
        for (const Kind& kind : kinds)
        {
            const std::string label = std::string(kind.name) + ", umask " + octal(mask);
            SCOPED_TRACE(label);
            if (kind.setGroup && !root)
                continue; // the folder's group must be one this process is not in
            const UmaskSet umask(mask);
            const std::string folder = pathOf(label);
            ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
            if (kind.setGroup)
            {
                ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), kTheirGroup), 0);
                ASSERT_EQ(::chmod(folder.c_str(), 02777 & ~mask), 0);
            }
            if (kind.defaultAcl && !setAcl(folder, ACL_TYPE_DEFAULT, kind.defaultAcl))
            {
                aclsKept = false;
                continue;
            }
            const std::string touched = madeByTheSystem(folder + "/touched", 0666);
            const std::string copied = madeByTheSystem(folder + "/copied", 0644);
            for (const bool workedOut : {false, true})
            {
                EXPECT_EQ(support::new_file_access(folder, 0666, workedOut)->text(), touched);
                EXPECT_EQ(support::new_file_access(folder, 0644, workedOut)->text(), copied);
            }

            support::ReplacingFile whole, overLink;
            ASSERT_TRUE(whole.open(folder + "/whole.obj"));
            std::filesystem::create_symlink(pathOf("elsewhere"), folder + "/link.obj");
            ASSERT_TRUE(overLink.open(folder + "/link.obj"));
            support::BufferedOutputFile placed, copy;
            const std::string placedTemporary =
                support::open_temporary_beside(placed, folder + "/placed.dat");
            const std::string copyTemporary =
                support::open_temporary_beside(copy, folder + "/copy.png");
            for (const std::string& temporary : {whole.temporary_path(), overLink.temporary_path(),
                                                 placedTemporary, copyTemporary})
                EXPECT_EQ(accessText(temporary).substr(0, 4), "0600") << "while written";
            for (support::BufferedOutputFile* file :
                 {&whole.file(), &overLink.file(), &placed, &copy})
                file->append("new");
            ASSERT_TRUE(whole.commit());
            ASSERT_TRUE(overLink.commit());
            ASSERT_TRUE(placed.close());
            ASSERT_EQ(support::place_new_file(placedTemporary, folder + "/placed.dat"), 0);
            ASSERT_TRUE(copy.close());
            // A copy of an image that everyone may read.
            const support::Placement copyPlacement = {copyTemporary, folder + "/copy.png", 0644,
                                                      0644, support::CopySource{"", 0, 0, 0644}};
            ASSERT_TRUE(support::put_in_place(std::span(&copyPlacement, 1)));
            ASSERT_TRUE(support::append_to_file(folder + "/log.txt", "line\n"));
            for (const char* name : {"whole.obj", "link.obj", "placed.dat", "log.txt"})
                EXPECT_EQ(accessText(folder + "/" + name), touched) << name;
            EXPECT_EQ(accessText(folder + "/copy.png"), copied);
            EXPECT_EQ(read_text(folder + "/link.obj"), "new");
        }
    EXPECT_EQ(read_text(pathOf("elsewhere")), "the user's");
    if (!aclsKept)
        GTEST_SKIP() << "the file system keeps no ACLs: only the rows without one ran";
}

// Whatever the umask takes from the owner, the writer still gives its outputs their final
// access: a replaced private file stays 0600 and its owner's to read, a new one gets what the
// umask leaves it, as touch's does. Root opens any file whatever its bits, so as root the test
// takes on another user.
TEST_F(OutputAccess, WhateverTheUmaskTheWriterGivesTheFinalAccess)
{
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? kSomeone : ::geteuid();
    const gid_t group = root ? kSomeone : ::getegid();
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    const std::string folder = pathOf("theirs");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    const mode_t masks[] = {0400, 0600, 0277, 0777};
    for (const mode_t mask : masks)
    {
        const std::string older = folder + "/older" + octal(mask) + ".obj";
        writeFile(older, "older", 0600);
        ASSERT_EQ(::chown(older.c_str(), user, group), 0);
    }
    const auto work = [&]
    {
        bool written = true;
        for (const mode_t mask : masks)
        {
            const UmaskSet umask(mask);
            const std::string suffix = octal(mask);
            written = support::replace_file(folder + "/older" + suffix + ".obj", "new") &&
                      support::replace_file(folder + "/new" + suffix + ".obj", "new") && written;
        }
        return written;
    };
    ASSERT_TRUE(root ? asUser(user, group, work) : work());
    for (const mode_t mask : masks)
    {
        SCOPED_TRACE("umask " + octal(mask));
        const std::string suffix = octal(mask);
        EXPECT_EQ(modeOf(folder + "/older" + suffix + ".obj"), 0600u);
        EXPECT_EQ(read_text(folder + "/older" + suffix + ".obj"), "new");
        EXPECT_EQ(modeOf(folder + "/new" + suffix + ".obj"), 0666 & ~mask);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

// A copy takes over an older copy's owner or group only where the system says that user, or
// that group's members, may open its image, also where a folder on the way or the image's ACL
// shuts them out; otherwise it stays the writer's. Its group, everyone else and each user its
// ACL names keep their bits only where they may read the image, the image's own group's members
// among them: a group that the image shuts out while others may read gains nothing through the
// copy. A new copy gets what cp gives it there, narrowed only so far.
TEST_F(OutputAccess, ACopyGoesToNoOneWhoCannotReadItsImage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own files as others";
    const auto users = support::test::system_users(1);
    ASSERT_EQ(users.size(), 1u) << "the system has no user with a group of its own";
    const auto [member, membersGroup] = users[0];
    const UmaskSet umask(022);
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    for (const char* folder : {"images", "images/private", "copies", "copies-set-group"})
        ASSERT_EQ(::mkdir(pathOf(folder).c_str(), 0755), 0);
    ASSERT_EQ(::chmod(pathOf("images/private").c_str(), 0700), 0);
    ASSERT_EQ(::chown(pathOf("copies-set-group").c_str(), 0, kTheirGroup), 0);
    ASSERT_EQ(::chmod(pathOf("copies-set-group").c_str(), 02755), 0);

    struct Case
    {
        const char* name;
        bool privateImage; // in a folder only root may enter
        uid_t imageOwner;
        gid_t imageGroup;
        mode_t imageMode;
        const char* imageAcl; // naming member (MEMBER), where given
        bool older;           // an older copy with the owner, group and mode below
        uid_t olderOwner;
        gid_t olderGroup;
        mode_t olderMode;
        bool setGroupFolder; // a new copy in a folder of kTheirGroup
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        {"an owner who cannot read the image", false, 0, 0, 0600, nullptr, true, member,
         kTheirGroup, 0644, false, 0, 0, 0600},
        {"a group that cannot read the image", false, 0, 0, 0640, nullptr, true, 0, kTheirGroup,
         0644, false, 0, 0, 0600},
        {"the image's owner", false, member, 0, 0600, nullptr, true, member, kTheirGroup, 0644,
         false, member, 0, 0600},
        {"a member of the image's group", false, 0, membersGroup, 0640, nullptr, true, member,
         membersGroup, 0664, false, member, membersGroup, 0640},
        {"the image's group", false, 0, kTheirGroup, 0640, nullptr, true, 0, kTheirGroup, 0660,
         false, 0, kTheirGroup, 0640},
        {"anyone, when everyone may read the image", false, 0, 0, 0644, nullptr, true, member,
         kTheirGroup, 0664, false, member, kTheirGroup, 0644},
        // Not the copy's owner, and not one of everyone else either: they would read it as such.
        {"an owner whose own bits shut them out", false, member, kTheirGroup, 0044, nullptr, true,
         member, kTheirGroup, 0664, false, 0, kTheirGroup, 0640},
        {"a group shut out while others may read, over a copy of that group", false, 0, kTheirGroup,
         0604, nullptr, true, 0, kTheirGroup, 0644, false, 0, 0, 0600},
        {"a new copy in a folder of a group shut out while others may read", false, 0, kTheirGroup,
         0604, nullptr, false, 0, 0, 0, true, 0, kTheirGroup, 0604},
        {"a new copy in a folder of a group that cannot read the image", false, 0, 0, 0640, nullptr,
         false, 0, 0, 0, true, 0, kTheirGroup, 0600},
        {"a new copy in a plain folder", false, 0, 0, 0640, nullptr, false, 0, 0, 0, false, 0, 0,
         0640},
        {"an image in a folder its older copy's owner cannot enter", true, 0, 0, 0644, nullptr,
         true, member, membersGroup, 0644, false, 0, 0, 0600},
        {"an image whose ACL shuts out its older copy's owner", false, 0, 0, 0644,
         "u::rw-,u:MEMBER:---,g::r--,m::r--,o::r--", true, member, membersGroup, 0644, false, 0,
         membersGroup, 0604},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string number = std::to_string(index++);
        const std::string image =
            pathOf(std::string(c.privateImage ? "images/private/" : "images/") + number + ".png");
        writeFile(image, "image", c.imageMode);
        ASSERT_EQ(::chown(image.c_str(), c.imageOwner, c.imageGroup), 0);
        ASSERT_EQ(::chmod(image.c_str(), c.imageMode), 0);
        if (c.imageAcl)
        {
            std::string text = c.imageAcl;
            text.replace(text.find("MEMBER"), 6, std::to_string(member));
            if (!setAcl(image, ACL_TYPE_ACCESS, text))
                continue; // no ACLs on this file system
        }
        const std::string target = pathOf(
            std::string(c.setGroupFolder ? "copies-set-group/" : "copies/") + number + ".png");
        if (c.older)
        {
            writeFile(target, "older", c.olderMode);
            ASSERT_EQ(::chown(target.c_str(), c.olderOwner, c.olderGroup), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.olderMode), 0);
        }
        support::BufferedOutputFile file;
        const std::string temporary = support::open_temporary_beside(file, target);
        ASSERT_FALSE(temporary.empty());
        file.append("new");
        ASSERT_TRUE(file.close());
        const support::Placement placement = {
            temporary, target, c.imageMode, c.imageMode,
            support::CopySource{image, c.imageOwner, c.imageGroup, c.imageMode}};
        ASSERT_TRUE(support::put_in_place(std::span(&placement, 1)));
        struct stat info = {};
        ASSERT_EQ(::lstat(target.c_str(), &info), 0);
        EXPECT_EQ(read_text(target), "new");
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }

    // A user that the folder's default ACL names and the image shuts out keeps that entry with
    // no bits.
    const std::string folder = pathOf("copies-named");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string named = "u::rw-,u:" + std::to_string(member) + ":r--,g::r--,m::r--,o::r--";
    if (!setAcl(folder, ACL_TYPE_DEFAULT, named))
        return;
    const std::string image = pathOf("images/shut-out.png");
    writeFile(image, "image", 0644);
    ASSERT_TRUE(setAcl(image, ACL_TYPE_ACCESS,
                       "u::rw-,u:" + std::to_string(member) + ":---,g::r--,m::r--,o::r--"));
    support::BufferedOutputFile file;
    const std::string temporary = support::open_temporary_beside(file, folder + "/copy.png");
    file.append("new");
    ASSERT_TRUE(file.close());
    const support::Placement placement = {temporary, folder + "/copy.png", 0644, 0644,
                                          support::CopySource{image, 0, 0, 0644}};
    ASSERT_TRUE(support::put_in_place(std::span(&placement, 1)));
    EXPECT_EQ(accessText(folder + "/copy.png"),
              "0644 0:0 user::rw-,user:" + std::to_string(member) +
                  ":---,group::r--,mask::r--,other::r--");
}

// Where the final access cannot be given through the file the writer made (its temporary gone,
// or something else put under its name), nothing moves: every older file stays as it was and
// the reason comes back.
TEST_F(OutputAccess, WhereTheFinalAccessCannotBeGivenNothingMoves)
{
    const struct
    {
        const char* name;
        std::function<void(const std::string& temporary)> meddle;
        int error;
    } cases[] = {
        {"a temporary gone", [](const std::string& temporary) { ::unlink(temporary.c_str()); },
         ENOENT},
        {"a pipe under the temporary's name",
         [](const std::string& temporary)
         {
             ::unlink(temporary.c_str());
             ::mkfifo(temporary.c_str(), 0600);
         },
         support::kNotARegularFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<support::Placement> placements;
        for (const char* name : {"model.mtl", "model.obj"})
        {
            writeFile(pathOf(name), "older", 0640);
            support::BufferedOutputFile file;
            const std::string temporary = support::open_temporary_beside(file, pathOf(name));
            file.append("new");
            ASSERT_TRUE(file.close());
            placements.push_back({temporary, pathOf(name)});
        }
        c.meddle(placements[1].temporary);
        int error = 0;
        std::size_t failed = 0;
        EXPECT_FALSE(support::put_in_place(placements, &error, &failed));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(failed, 1u);
        for (const char* name : {"model.mtl", "model.obj"})
        {
            // A pipe put in place would keep the reading below waiting.
            ASSERT_TRUE(
                std::filesystem::is_regular_file(std::filesystem::symlink_status(pathOf(name))))
                << name;
            EXPECT_EQ(read_text(pathOf(name)), "older") << name;
            EXPECT_EQ(modeOf(pathOf(name)), 0640u) << name;
        }
        for (const support::Placement& placement : placements)
            EXPECT_FALSE(
                std::filesystem::exists(std::filesystem::symlink_status(placement.temporary)));
    }
}
