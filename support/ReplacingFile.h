#pragma once
// The one way the suite writes a whole file: the text goes to a private temporary name beside
// the target (created exclusively, no link followed) and is renamed over the target only when
// it is complete. A reader never sees half a file, an older file stays as it was when writing
// fails, and a link planted at the target is replaced, its own target never touched.
#include "support/BufferedOutputFile.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace support
{

// Not an errno: what the writers report when an output names a device, a pipe or a socket,
// which is never replaced (see error_text).
constexpr int kNotARegularFile = 0x10000;

// strerror(error), and "it is not a regular file" for kNotARegularFile.
const char* error_text(int error);

// Why target cannot be replaced by a new file: EISDIR for a folder, kNotARegularFile for a
// device, pipe or socket; 0 for a regular file, a link (replaced itself, never written
// through) or nothing.
int replacement_problem(const std::string& target);

// The process's umask, read without changing it where the system tells it; elsewhere it is set
// to 077 for a moment, so that a file another thread makes meanwhile is narrower, never wider.
unsigned current_umask();

// Opens a new file in the folder of target, named "." + target's file name + a random suffix +
// ".part" (the name shortened where that would be longer than a file name can be), with
// Mode::CreateNew, and lists it for removal on an interrupting signal. The file is its owner's
// alone (0600, whatever the umask) until it is put in place. Returns the temporary's path, or an
// empty string when no such file could be made (the reason in file.error()).
std::string open_temporary_beside(BufferedOutputFile& file, const std::string& target);

// The file that a copy is made of.
struct CopySource
{
    // Its path, as the copy was read from it; empty where there is no such file (its owner,
    // group and mode below then stand for it).
    std::string image;
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0;
};

// A complete file under its temporary name, waiting to take the place of its target.
struct Placement
{
    std::string temporary;
    std::string target;
    // The permission bits the new file may have at most: a copy is never readable by more than
    // its source is.
    unsigned widest = 07777;
    // The permission bits a file that replaces nothing is made with: it gets what the system
    // gives them there (less the umask, or as the folder's default ACL says).
    unsigned mode = 0666;
    // For a copy, the file it is a copy of: no one who cannot read that file, as the system
    // judges it, may read the copy.
    std::optional<CopySource> source = std::nullopt;
};

// Puts every temporary in place of its target, all of them or none. A target that is a folder,
// a device, a pipe or a socket is refused before anything moves. Each new file first takes its
// final access through a descriptor of its own. One that replaces an older regular file takes
// that file's mode and ACL (within the placement's widest) and, where the process may, its owner
// and group; where the group cannot be given, the group's and everyone else's bits are the
// narrower of the older file's two. One that replaces nothing or a link gets what a file made
// there with the placement's mode gets from the system (within widest). A copy takes over an
// owner or group only where the system says they may read its source, and its group, everyone
// else and each user or group its ACL names keep their bits only where they may read the source
// too (the source's own group's members included). Where the access cannot be given, nothing
// moves.
// An existing target is swapped with its new file, so that it can come back when a later
// placement fails; the older files go once every new one is in place. Interrupting signals wait
// meanwhile. Afterwards no temporary is left either way. False on failure with the errno (or
// kNotARegularFile) in *error and the index of the placement that failed in *failed, every target
// as it was.
bool put_in_place(std::span<const Placement> placements, int* error = nullptr,
                  std::size_t* failed = nullptr);

// Puts a complete temporary from open_temporary_beside at target only where nothing is there
// yet: renamed without replacing, or linked on a file system without that kind of rename. It
// gets what the system gives a new file there (made with 0666) first.
// Interrupting signals wait meanwhile; afterwards the temporary is gone and off the list either
// way. 0, or the errno (EEXIST when something took the name first).
int place_new_file(const std::string& temporary, const std::string& target);

class ReplacingFile
{
public:
    ReplacingFile() = default;
    // A file that was not committed is discarded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Starts a new file that will replace path (UTF-8). False with the reason in error() when
    // its temporary cannot be made; a file already started is discarded first.
    bool open(const std::string& path);
    bool is_open() const { return m_file.is_open(); }

    // What is written so far; see BufferedOutputFile.
    BufferedOutputFile& file() { return m_file; }
    void append(std::string_view text) { m_file.append(text); }

    // Writes what is left, closes and renames the temporary over the target. True when every
    // step succeeded; otherwise the temporary is removed, the target is as it was and error()
    // says why.
    bool commit();
    // Removes the temporary; the target stays as it was.
    void discard();

    // Writes what is left and closes, keeping the temporary for commit_together. False (the
    // temporary removed) on failure.
    bool finish();
    // Puts every file in place together (put_in_place), each finished first where it is still
    // open. On failure all are discarded, every target is as it was, the failing file's error()
    // says why and *failed points at it.
    static bool commit_together(std::span<ReplacingFile* const> files,
                                ReplacingFile** failed = nullptr);

    int error() const { return m_error != 0 ? m_error : m_file.error(); }
    const std::string& path() const { return m_path; }
    const std::string& temporary_path() const { return m_temporary; }

private:
    BufferedOutputFile m_file;
    std::string m_path;
    std::string m_temporary;
    int m_error = 0;
};

// Writes text as the whole new content of path through a ReplacingFile. False with the errno in
// *error (when given) on failure.
bool replace_file(const std::string& path, std::string_view text, int* error = nullptr);

// Appends text to path, whole or not at all: an existing regular file is opened without
// following a link and gains all of text or keeps its bytes as they were (a write that fails
// part way is cut back); a missing one appears only once it holds all of text (written under a
// temporary name first), so that a failed or interrupted append leaves none. A link, a folder,
// a device or a pipe at path is refused (ELOOP, EISDIR or EINVAL) without being written to.
// False with the errno in *error (when given).
bool append_to_file(const std::string& path, std::string_view text, int* error = nullptr);

// Appends text to the file name in folder (empty, or ending in a separator), or, when that
// cannot take it, to name in the working folder: where a program logs what went wrong beside
// its output. A log that is the file spared names (the program's input) is passed over. False
// when no log took the text.
bool append_to_log(const std::string& folder, const std::string& name, std::string_view text,
                   const std::string& spared = {});

} // namespace support
