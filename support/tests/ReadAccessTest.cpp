/*
 * Checks the answers to whether a given user may read an image, as decided by mode bits, ACLs and
 * the folders on the way. A Layout describes owners and modes, make builds it on disk, and a table
 * pairs layouts with readers and expected answers. The parameterised test puts each row to both
 * may_read and read_allowed_by_bits. The remaining tests cover strangers, symbolic links, paths
 * that are not regular files and the lookup of a user's groups. Tests that create files for other
 * owners need root and are skipped without it.
 */
#include "support/ReadAccess.h"
#include "support/TempFolder.h"
#include "support/tests/support/AclText.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace support;

namespace
{

// Ids that no one on the system has: the readers are only ever handed to the functions, so none
// needs a passwd entry.
constexpr uid_t kImageOwner = 4321;
constexpr gid_t kImageGroup = 5555;
// The ACL texts below spell this id and the next out as 6543 and 7777, so they must change
// together.
constexpr uid_t kNamedUser = 6543;
constexpr gid_t kNamedGroup = 7777;

// The owner is not in the image's group, so access can come only from being the owner.
const Reader kOwner{kImageOwner, {4000}};
// The image's group comes second, so a judgement that looked only at the first group would get
// this reader wrong.
const Reader kMember{8765, {8000, kImageGroup}};
const Reader kStranger{9876, {9000}};
const Reader kNamed{kNamedUser, {6000}};
const Reader kNamedGroupMember{9877, {kNamedGroup}};
const Reader kInBothGroups{9878, {kNamedGroup, kImageGroup}};
const Reader kRoot{0, {0}};

constexpr const char* kNoAcl = nullptr;

// An image in a folder "on-the-way" inside a temporary folder that anyone may pass through.
struct Layout
{
    // The defaults let everyone enter the folder and read the image, so that a row's result
    // depends only on the fields it changes.
    mode_t folderMode = 0755;
    gid_t folderGroup = 0;
    uid_t imageOwner = kImageOwner;
    gid_t imageGroup = kImageGroup;
    mode_t imageMode = 0644;
    const char* imageAcl = kNoAcl; // replaces the image's mode where given
};

struct Made
{
    TempFolder root{"read-access-"};
    std::string folder;
    std::string image;
};

// Returns false where the file system keeps no ACLs.
bool setAcl(const std::string& path, const char* text)
{
    const int error = support::test::set_acl(path, ACL_TYPE_ACCESS, text);
    // Only ENOTSUP passes quietly; another error is recorded as a test failure as well as
    // returning false.
    if (error != 0 && error != ENOTSUP)
        ADD_FAILURE() << "acl_set_file " << path << ": " << error;
    return error == 0;
}

// Fills made in place and returns void, as ASSERT_ macros and GTEST_SKIP require. They leave only
// this function, so the caller must check for a failure or a skip before it uses the paths.
void make(Made& made, const Layout& layout)
{
    // Everyone may pass the outer folder, which leaves the inner folder and the image to decide
    // the outcome.
    ASSERT_EQ(::chmod(made.root.path().c_str(), 0755), 0);
    made.folder = made.root.pathOf("on-the-way");
    made.image = made.folder + "/image.png";
    ASSERT_EQ(::mkdir(made.folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(made.folder.c_str(), 0, layout.folderGroup), 0);
    // mkdir's mode is filtered by the umask and chmod's is not, so the layout's exact bits are set
    // separately.
    ASSERT_EQ(::chmod(made.folder.c_str(), layout.folderMode), 0);
    const int fd = ::open(made.image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "png", 3), 3);
    ::close(fd);
    ASSERT_EQ(::chown(made.image.c_str(), layout.imageOwner, layout.imageGroup), 0);
    ASSERT_EQ(::chmod(made.image.c_str(), layout.imageMode), 0);
    // The ACL goes on last, because a chmod after it would rewrite its owner, mask and others
    // entries.
    if (layout.imageAcl != kNoAcl && !setAcl(made.image, layout.imageAcl))
        GTEST_SKIP() << "the file system keeps no ACLs";
}

struct Case
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Layout layout;
    Reader reader;
    bool mayRead;
};

Layout imageMode(mode_t mode)
{
    Layout layout;
    layout.imageMode = mode;
    return layout;
}

Layout folder(mode_t mode, gid_t group)
{
    Layout layout;
    layout.folderMode = mode;
    layout.folderGroup = group;
    return layout;
}

Layout imageAcl(const char* text)
{
    Layout layout;
    layout.imageAcl = text;
    return layout;
}

// A named user's entry is looked at before groups and others: 6543 is refused although others may
// read.
constexpr const char* kNamedUserShutOut = "u::rw-,u:6543:---,g::r--,m::r--,o::r--";
constexpr const char* kNamedGroupGranted = "u::rw-,g::---,g:7777:r--,m::r--,o::---";
// Among group entries one that grants is enough: a member of both 5555 and 7777 reads through
// g::r--, while a member of 7777 alone is refused.
constexpr const char* kNamedGroupShutOut = "u::rw-,g::r--,g:7777:---,m::r--,o::---";
// The mask limits named users, the owning group and named groups, so their r-- combined with -w-
// leaves nothing; the owner and others are not subject to it.
constexpr const char* kMaskTakesRead = "u::rw-,u:6543:r--,g::r--,g:7777:r--,m::-w-,o::r--";
constexpr const char* kNamedUserGranted = "u::---,u:6543:r--,g::---,m::r--,o::---";

// Without an ACL exactly one class of bits applies, the first that fits of owner, group and
// others. With 0604 a member gets the group's 0 and is refused although others have 4; with 0044
// the owner is refused the same way. Folders follow the same order but need the execute bit: the
// folder belongs to user 0, so under 0700 even the image's owner counts as one of the others
// there.
const Case kCases[] = {
    {"OwnerReadsOwnOnly", imageMode(0600), kOwner, true},
    {"MemberShutOutOfOwnOnly", imageMode(0600), kMember, false},
    {"MemberReadsGroupReadable", imageMode(0640), kMember, true},
    {"StrangerShutOutOfGroupReadable", imageMode(0640), kStranger, false},
    {"StrangerReadsWorldReadable", imageMode(0644), kStranger, true},
    {"OwnerHasOnlyOwnerBits", imageMode(0044), kOwner, false},
    {"MemberOfShutOutGroup", imageMode(0604), kMember, false},
    {"StrangerBesideShutOutGroup", imageMode(0604), kStranger, true},
    {"RootReadsUnreadable", imageMode(0000), kRoot, true},
    {"OwnerCannotEnterFolder", folder(0700, 0), kOwner, false},
    {"MemberShutOutByFolderGroup", folder(0705, kImageGroup), kMember, false},
    {"StrangerEntersBesideFolderGroup", folder(0705, kImageGroup), kStranger, true},
    {"MemberEntersGroupFolder", folder(0750, kImageGroup), kMember, true},
    {"StrangerCannotEnterGroupFolder", folder(0750, kImageGroup), kStranger, false},
    {"AclNamedUserShutOut", imageAcl(kNamedUserShutOut), kNamed, false},
    {"AclOthersStillRead", imageAcl(kNamedUserShutOut), kStranger, true},
    {"AclNamedUserGranted", imageAcl(kNamedUserGranted), kNamed, true},
    {"AclNamedGroupGranted", imageAcl(kNamedGroupGranted), kNamedGroupMember, true},
    {"AclOwningGroupShutOut", imageAcl(kNamedGroupGranted), kMember, false},
    {"AclOneMatchingGroupGrants", imageAcl(kNamedGroupShutOut), kInBothGroups, true},
    {"AclNamedGroupNotOthers", imageAcl(kNamedGroupShutOut), kNamedGroupMember, false},
    {"AclMaskTakesNamedUserRead", imageAcl(kMaskTakesRead), kNamed, false},
    {"AclMaskTakesGroupRead", imageAcl(kMaskTakesRead), kMember, false},
    {"AclMaskTakesNamedGroupRead", imageAcl(kMaskTakesRead), kNamedGroupMember, false},
    {"AclMaskSparesOwner", imageAcl(kMaskTakesRead), kOwner, true},
    {"AclMaskSparesOthers", imageAcl(kMaskTakesRead), kStranger, true},
};

// Rows are named in the tests' names; their bytes say nothing.
void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.name;
}

class ReadAccessCase : public testing::TestWithParam<Case>
{
};

} // namespace

// The child that opens the file as the reader is the system's own answer; the judgement from
// bits and ACLs must come to the same one, since it stands in wherever the child cannot be used.
TEST_P(ReadAccessCase, SystemAndBitsAgree)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other owners";
    const Case& row = GetParam();
    Made made;
    make(made, row.layout);
    if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped())
        return;
    // Comparing with a filled optional makes a row fail on an empty answer too, not only on the
    // wrong one.
    EXPECT_EQ(may_read(made.image, row.reader), std::optional<bool>(row.mayRead));
    EXPECT_EQ(read_allowed_by_bits(made.image, row.reader), std::optional<bool>(row.mayRead));
}

INSTANTIATE_TEST_SUITE_P(ReadAccess, ReadAccessCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.name); });

TEST(ReadAccess, StrangerIsJudgedByTheGroupsGiven)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other owners";
    const gid_t imageGroup[] = {kImageGroup};
    // The same stranger is asked about with no groups and then with the image's group. 0640 admits
    // only the group member, 0604 only the one outside it, and 0600 neither.
    struct Row
    {
        mode_t imageMode;
        bool inNoGroup;
        bool inImageGroup;
    } rows[] = {{0640, false, true}, {0604, true, false}, {0600, false, false}};
    for (const Row& row : rows)
    {
        Made made;
        make(made, imageMode(row.imageMode));
        // A skip needs no check here, since make skips only for a layout with an ACL.
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(stranger_may_read(made.image, {}), std::optional<bool>(row.inNoGroup))
            << std::oct << row.imageMode;
        EXPECT_EQ(stranger_may_read(made.image, imageGroup), std::optional<bool>(row.inImageGroup))
            << std::oct << row.imageMode;
    }
}

// A stranger takes the highest ids that own nothing on the way; one that an owner already has
// would see what that owner sees.
TEST(ReadAccess, StrangerOwnsNothingOnTheWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other owners";
    constexpr id_t kHighest = 0x7ffffff0;
    // Each layout is readable through the high id, once as owner (0400) and once as group (0440),
    // so a stranger given that id would wrongly be let in.
    Layout ownedImage = imageMode(0400);
    ownedImage.imageOwner = kHighest;
    Layout groupImage = imageMode(0440);
    groupImage.imageGroup = kHighest;
    for (const Layout& layout : {ownedImage, groupImage})
    {
        Made made;
        make(made, layout);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_EQ(stranger_may_read(made.image, {}), std::optional<bool>(false));
    }

    // The same for a folder on the way that only its owner may enter.
    Made made;
    make(made, imageMode(0644));
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // Layout has no field for the folder's owner, so the folder is handed over after make; the
    // image stays readable to everyone.
    ASSERT_EQ(::chown(made.folder.c_str(), kHighest, 0), 0);
    ASSERT_EQ(::chmod(made.folder.c_str(), 0700), 0);
    EXPECT_EQ(stranger_may_read(made.image, {}), std::optional<bool>(false));
    // The folder's owner does get through, which shows that the refusal above comes from the
    // stranger's id and not from a broken layout.
    EXPECT_EQ(may_read(made.image, Reader{kHighest, {}}), std::optional<bool>(true));
}

// A link in a folder that the reader cannot enter leads them nowhere, however open the folder of
// the image it names.
TEST(ReadAccess, ALinkInAFolderTheReaderCannotEnterIsClosedToThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other owners";
    Made made;
    make(made, imageMode(0644));
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const std::string closed = made.root.pathOf("closed");
    ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(made.image.c_str(), (closed + "/link.png").c_str()), 0);
    for (const std::string& path : {made.image, closed + "/link.png"})
    {
        // The image's own path must stay readable; that pins the refusal of the link on the folder
        // holding it.
        const bool open = path == made.image;
        EXPECT_EQ(may_read(path, kStranger), std::optional<bool>(open)) << path;
        EXPECT_EQ(read_allowed_by_bits(path, kStranger), std::optional<bool>(open)) << path;
    }
}

TEST(ReadAccess, OnlyRegularFilesAreJudged)
{
    TempFolder root("read-access-");
    ::close(root.createFile("image.png"));
    // The reader is the test process itself, so no file changes hands and this test runs without
    // root.
    const Reader self{::geteuid(), {::getegid()}};
    EXPECT_EQ(may_read(root.pathOf("image.png"), self), std::optional<bool>(true));
    EXPECT_EQ(read_allowed_by_bits(root.pathOf("image.png"), self), std::optional<bool>(true));
    // A folder and a missing path must give no answer at all, which callers can tell apart from a
    // refusal (false).
    for (const std::string& path : {root.path(), root.pathOf("missing.png")})
    {
        EXPECT_EQ(may_read(path, self), std::nullopt) << path;
        EXPECT_EQ(read_allowed_by_bits(path, self), std::nullopt) << path;
        EXPECT_EQ(stranger_may_read(path, {}), std::nullopt) << path;
    }
}

TEST(ReadAccess, ReaderOfUser)
{
    const std::optional<Reader> root = reader_of_user(0);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->user, 0u);
    ASSERT_FALSE(root->groups.empty());
    // Root's primary group is expected at the front of the list.
    EXPECT_EQ(root->groups.front(), 0u);

    // Steps down past ids that have a passwd entry, so the test does not rely on one fixed number
    // being free.
    uid_t unknown = 0x7fffff00;
    while (::getpwuid(unknown) != nullptr)
        --unknown;
    EXPECT_FALSE(reader_of_user(unknown).has_value()) << unknown;
}
