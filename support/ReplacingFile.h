#pragma once
// The one way the suite writes a whole file: the text goes to a private temporary name beside
// the target (created exclusively, no link followed) and is renamed over the target only when
// it is complete. A reader never sees half a file, an older file stays as it was when writing
// fails, and a link planted at the target is replaced, its own target never touched.
#include "support/BufferedOutputFile.h"

#include <string>

namespace support
{

// Opens a new file in the folder of target, named "." + target's file name + a random suffix +
// ".part", with Mode::CreateNew. Returns the temporary's path, or an empty string when no such
// file could be made (the reason in file.error()).
std::string open_temporary_beside(BufferedOutputFile& file, const std::string& target);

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

// Appends text to path: an existing regular file is opened without following a link, a missing
// one is created exclusively. A link, a folder, a device or a pipe at path is refused (ELOOP,
// EISDIR or EINVAL) without being written to. False with the errno in *error (when given).
bool append_to_file(const std::string& path, std::string_view text, int* error = nullptr);

// Appends text to the file name in folder (empty, or ending in a separator), or, when that
// cannot take it, to name in the working folder: where a program logs what went wrong beside
// its output. A log that is the file spared names (the program's input) is passed over. False
// when no log took the text.
bool append_to_log(const std::string& folder, const std::string& name, std::string_view text,
                   const std::string& spared = {});

} // namespace support
