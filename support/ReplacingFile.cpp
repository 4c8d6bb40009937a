#include "support/ReplacingFile.h"

#include "support/CopyReaders.h"
#include "support/FileAccess.h"
#include "support/InterruptCleanup.h"
#include "support/SameFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace support
{

unsigned current_umask()
{
    // Told by /proc (Linux 4.7 and later) without touching it: umask() changes it for the whole
    // process, under every other thread's feet.
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        std::string status;
        char block[4096];
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) != 0;)
        {
            if (got < 0 && errno != EINTR)
                break;
            if (got > 0)
                status.append(block, static_cast<std::size_t>(got));
        }
        ::close(fd);
        const std::size_t line = status.find("\nUmask:");
        if (line != std::string::npos)
        {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + line + 7, &end, 8);
            if (end != status.c_str() + line + 7)
                return static_cast<unsigned>(mask) & 0777;
        }
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

const char* error_text(int error)
{
    return error == kNotARegularFile ? "it is not a regular file" : std::strerror(error);
}

int replacement_problem(const std::string& target)
{
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0)
        return 0; // nothing there, or nothing that can be looked at: the rename will say
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return kNotARegularFile;
    return 0;
}

namespace
{

constexpr std::size_t kLongestFileName = NAME_MAX;
constexpr std::string_view kTemporaryEnding = ".part";
constexpr std::size_t kSuffixLetters = 8;

// The file name of the temporary for a target named name: "." + name + "." + suffix + ".part",
// with name cut short (never inside a UTF-8 sequence) where the whole would be too long.
std::string temporaryStem(const std::string& name)
{
    const std::size_t room = kLongestFileName - 2 - kSuffixLetters - kTemporaryEnding.size();
    if (name.size() <= room)
        return "." + name + ".";
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
        --cut;
    return "." + name.substr(0, cut) + ".";
}

// Where a file's group is not the one it should have had, no one gains through its group or
// everyone else's bits what the group's bits denied: both take the narrower of the two.
void NarrowGroupToOthers(FileAccess& access)
{
    access.groupBits = access.otherBits = access.groupBits & access.otherBits;
    access.special &= ~static_cast<unsigned>(S_ISGID);
}

// A new file that replaces an older one takes over who may do what with it (its mode, its ACL,
// its owner and group), as an editor's save does: an output its user made private stays
// private. Where this process cannot give the new file the older one's owner, the owner (the
// writer) keeps the bits it made the file with; where it cannot give the group, the group and
// everyone else get the narrower of the older file's two. Set-user and set-group bits go with an
// owner or group not kept. A copy takes over an owner or a group only where they may read its
// image.
std::optional<FileAccess> ReplacingAccess(int fd, const struct stat& made,
                                          const Placement& placement, CopyReaders* readers)
{
    std::optional<FileAccess> access = access_of_path(placement.target);
    if (!access)
        return std::nullopt;
    access->limit(placement.widest);
    const uid_t olderOwner = access->owner;
    const gid_t olderGroup = access->group;
    access->owner = made.st_uid;
    access->group = made.st_gid;
    if (olderOwner != made.st_uid && (!readers || readers->User(olderOwner)) &&
        ::fchown(fd, olderOwner, static_cast<gid_t>(-1)) == 0)
        access->owner = olderOwner;
    if (olderGroup != made.st_gid && (!readers || readers->Members(olderGroup)) &&
        ::fchown(fd, static_cast<uid_t>(-1), olderGroup) == 0)
        access->group = olderGroup;
    if (access->owner != olderOwner)
    {
        access->ownerBits = made.st_mode >> 6 & 7;
        access->special &= ~static_cast<unsigned>(S_ISUID);
    }
    if (access->group != olderGroup)
        NarrowGroupToOthers(*access);
    return access;
}

// A file that replaces nothing (or a link) gets what the system gives any file made there now
// with the placement's bits: the umask, or the folder's default ACL, and its group.
std::optional<FileAccess> NewAccess(int fd, const struct stat& made, const Placement& placement)
{
    const std::size_t slash = placement.target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "" : placement.target.substr(0, slash == 0 ? 1 : slash);
    std::optional<FileAccess> access = new_file_access(folder, placement.mode);
    if (!access)
        return std::nullopt;
    access->limit(placement.widest);
    access->owner = made.st_uid;
    const gid_t given = access->group;
    access->group = made.st_gid;
    // A temporary made elsewhere (a copy staged in a folder of its own) may have another group.
    if (given != made.st_gid && ::fchown(fd, static_cast<uid_t>(-1), given) == 0)
        access->group = given;
    if (access->group != given)
        NarrowGroupToOthers(*access);
    return access;
}

// Gives a complete temporary its final access just before it is put in place, through a
// descriptor of its own: until then it was its owner's alone (0600), so that no one could open
// it while it was written and read what it holds once it is in place. 0, or why the access
// cannot be given: the file must not go in place then.
int GiveFinalAccess(const Placement& placement, CopyReaders* readers)
{
    const int fd = ::open(placement.temporary.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int reason = 0;
    struct stat made;
    struct stat older;
    if (::fstat(fd, &made) != 0)
        reason = errno;
    else if (!S_ISREG(made.st_mode))
        reason = kNotARegularFile;
    else
    {
        errno = 0;
        std::optional<FileAccess> access =
            ::lstat(placement.target.c_str(), &older) == 0 && S_ISREG(older.st_mode)
                ? ReplacingAccess(fd, made, placement, readers)
                : NewAccess(fd, made, placement);
        if (!access)
            reason = errno != 0 ? errno : EIO;
        else
        {
            if (readers)
                readers->LeaveOutWhoCannotRead(*access);
            reason = give_access(fd, *access);
        }
    }
    ::close(fd);
    return reason;
}

} // namespace

std::string open_temporary_beside(BufferedOutputFile& file, const std::string& target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string stem = folder + temporaryStem(name);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string temporary = stem;
        for (std::size_t i = 0; i < kSuffixLetters; ++i)
            temporary.push_back(kLetters[random() % (sizeof kLetters - 1)]);
        temporary += kTemporaryEnding;
        // Listed before it exists, so that no moment passes with an unlisted file.
        remove_on_interrupt(temporary);
        if (file.open(temporary, BufferedOutputFile::Mode::CreateNew, 0600))
        {
            // Exactly 0600, whatever the umask: its owner can open it again to give it its final
            // access, and no one else can open it at all. Should this fail, it stays narrower.
            ::fchmod(file.descriptor(), 0600);
            return temporary;
        }
        forget_on_interrupt(temporary);
        if (file.error() != EEXIST)
            break;
    }
    return {};
}

bool put_in_place(std::span<const Placement> placements, int* error, std::size_t* failed)
{
    const auto fail = [&](std::size_t index, int reason)
    {
        if (error)
            *error = reason;
        if (failed)
            *failed = index;
        for (const Placement& placement : placements)
            remove_temporary(placement.temporary);
        return false;
    };
    for (std::size_t i = 0; i < placements.size(); ++i)
        if (const int problem = replacement_problem(placements[i].target))
            return fail(i, problem);
    for (std::size_t i = 0; i < placements.size(); ++i)
    {
        std::optional<CopyReaders> readers;
        if (placements[i].source)
            readers.emplace(*placements[i].source);
        if (const int reason = GiveFinalAccess(placements[i], readers ? &*readers : nullptr))
            return fail(i, reason);
    }

    // How each placement went in: swapped with an older file (now under the temporary name),
    // or new where nothing was.
    enum class Placed
    {
        Swapped,
        New,
    };
    std::vector<Placed> placed;
    placed.reserve(placements.size());
    const InterruptsDeferred deferred;
    const auto takeBack = [&]
    {
        for (std::size_t i = placed.size(); i-- > 0;)
        {
            const Placement& placement = placements[i];
            if (placed[i] == Placed::Swapped)
                ::renameat2(AT_FDCWD, placement.temporary.c_str(), AT_FDCWD,
                            placement.target.c_str(), RENAME_EXCHANGE);
            else
                ::unlink(placement.target.c_str());
        }
    };
    for (std::size_t i = 0; i < placements.size(); ++i)
    {
        const char* temporary = placements[i].temporary.c_str();
        const char* target = placements[i].target.c_str();
        if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0)
        {
            placed.push_back(Placed::Swapped);
            continue;
        }
        int reason = errno;
        if (reason == ENOENT &&
            ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        {
            placed.push_back(Placed::New);
            continue;
        }
        if (reason == ENOENT)
            reason = errno;
        // A file system that cannot swap: the older file is replaced outright.
        if (reason == EINVAL && ::rename(temporary, target) == 0)
        {
            placed.push_back(Placed::New);
            continue;
        }
        takeBack();
        return fail(i, reason);
    }
    // Every new file is in place: the older ones, under the temporary names, can go.
    for (std::size_t i = 0; i < placements.size(); ++i)
    {
        if (placed[i] == Placed::Swapped)
            ::unlink(placements[i].temporary.c_str());
        forget_on_interrupt(placements[i].temporary);
    }
    return true;
}

int place_new_file(const std::string& temporary, const std::string& target)
{
    if (const int reason = GiveFinalAccess({temporary, target}, nullptr))
    {
        remove_temporary(temporary);
        return reason;
    }
    // Interrupts wait until the temporary is off the list, so that the handler never unlinks a
    // name that is no longer ours.
    const InterruptsDeferred deferred;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    {
        forget_on_interrupt(temporary);
        return 0;
    }
    int reason = errno;
    // A file system without that flag still takes a hard link, which is as exclusive.
    if (reason == EINVAL)
        reason = ::link(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    remove_temporary(temporary);
    return reason;
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::open(const std::string& path)
{
    discard();
    m_error = 0;
    m_path = path;
    if (path.empty() || path.back() == '/')
    {
        m_error = EISDIR;
        return false;
    }
    // A device, pipe or socket is never replaced: refused before anything is made.
    if (replacement_problem(path) == kNotARegularFile)
    {
        m_error = kNotARegularFile;
        return false;
    }
    m_temporary = open_temporary_beside(m_file, path);
    return !m_temporary.empty();
}

bool ReplacingFile::commit()
{
    if (m_temporary.empty())
    {
        if (m_error == 0 && m_file.error() == 0)
            m_error = EBADF;
        return false;
    }
    ReplacingFile* self = this;
    return commit_together(std::span(&self, 1));
}

bool ReplacingFile::finish()
{
    if (m_temporary.empty())
    {
        if (m_error == 0 && m_file.error() == 0)
            m_error = EBADF;
        return false;
    }
    if (m_file.is_open() && !m_file.close())
    {
        discard();
        return false;
    }
    return true;
}

bool ReplacingFile::commit_together(std::span<ReplacingFile* const> files, ReplacingFile** failed)
{
    const auto discardAll = [&](ReplacingFile* culprit)
    {
        if (failed)
            *failed = culprit;
        for (ReplacingFile* file : files)
            file->discard();
        return false;
    };
    std::vector<Placement> placements;
    placements.reserve(files.size());
    for (ReplacingFile* file : files)
    {
        if (!file->finish())
            return discardAll(file);
        placements.push_back({file->m_temporary, file->m_path});
    }
    int reason = 0;
    std::size_t index = 0;
    const bool placed = put_in_place(placements, &reason, &index);
    for (ReplacingFile* file : files)
        file->m_temporary.clear(); // put in place, or removed by put_in_place
    if (!placed)
    {
        files[index]->m_error = reason;
        return discardAll(files[index]);
    }
    return true;
}

void ReplacingFile::discard()
{
    m_file.abandon();
    remove_temporary(m_temporary);
    m_temporary.clear();
}

bool replace_file(const std::string& path, std::string_view text, int* error)
{
    ReplacingFile file;
    bool written = file.open(path);
    if (written)
    {
        file.append(text);
        written = file.commit();
    }
    if (!written && error)
        *error = file.error();
    return written;
}

namespace
{

// Where a file system takes neither an exclusive rename nor a link: the file is made in place
// and written at once while interrupting signals wait, and removed should that fail.
int createInPlace(const std::string& path, std::string_view text)
{
    const InterruptsDeferred deferred;
    BufferedOutputFile file;
    if (!file.open(path, BufferedOutputFile::Mode::CreateNew))
        return file.error();
    file.append(text);
    if (file.close())
        return 0;
    ::unlink(path.c_str());
    return file.error();
}

// A file that is not there yet is written whole under a private name beside it and then put in
// place without replacing anything: no one ever sees it empty or cut, and a write that fails or
// is interrupted leaves no file. EEXIST when a file of that name appeared meanwhile.
int addWholeFile(const std::string& path, std::string_view text)
{
    BufferedOutputFile file;
    const std::string temporary = open_temporary_beside(file, path);
    if (temporary.empty())
        return file.error();
    file.append(text);
    if (!file.close())
    {
        const int reason = file.error();
        remove_temporary(temporary);
        return reason;
    }
    const int reason = place_new_file(temporary, path);
    return reason == 0 || reason == EEXIST ? reason : createInPlace(path, text);
}

} // namespace

bool append_to_file(const std::string& path, std::string_view text, int* error)
{
    int reason = EEXIST;
    // A file that another program made between the two steps is appended to on the next round.
    for (int attempt = 0; attempt < 3 && reason == EEXIST; ++attempt)
    {
        BufferedOutputFile file;
        if (file.open(path, BufferedOutputFile::Mode::Append))
        {
            file.append(text);
            reason = file.close() ? 0 : file.error();
        }
        else if ((reason = file.error()) == ENOENT)
            reason = addWholeFile(path, text);
    }
    if (reason != 0 && error)
        *error = reason;
    return reason == 0;
}

bool append_to_log(const std::string& folder, const std::string& name, std::string_view text,
                   const std::string& spared)
{
    auto append = [&](const std::string& log)
    { return (spared.empty() || !names_same_file(log, spared)) && append_to_file(log, text); };
    return append(folder + name) || (!folder.empty() && append(name));
}

} // namespace support
