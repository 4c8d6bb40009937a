#pragma once
// The one way a program reads the file it was given. A regular file is read by its size. Anything
// else (a pipe, a device, a process substitution such as /dev/fd/63) has no size to trust and can
// be read only once: it is read to its end, once, and refused past the expansion budget, so that
// /dev/zero costs at most the budget and a good file through a pipe reads as well as from disk.
#include "support/ExpansionBudget.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace support
{

// What kind of thing a path names, looked at without blocking on a pipe that has no writer.
enum class InputKind
{
    Missing, // it cannot be opened (the reason says why)
    Folder,  // a folder
    Regular, // a regular file
    Stream,  // a pipe, a device, a socket: read once, to its end
};

// Looks at path (UTF-8) without reading it. reason is set for Missing ("no such file" or the
// system's text) and Folder ("it is a folder"); size, when given, gets a regular file's length.
InputKind inspect_input(const std::string& path, std::string& reason,
                        std::uint64_t* size = nullptr);

// The reason given for a stream longer than limit: "not a regular file, and longer than 2 GiB".
std::string stream_too_long_reason(std::uint64_t limit);

// Reads all of path into bytes (cleared first). A regular file is read by its size; a stream is
// read to its end and refused once it passes limit. False with a plain reason on failure ("no such
// file", "it is a folder", the system's text, "not a regular file, and longer than 2 GiB"); bytes
// is then empty. A stream is held in blocks while it is read and moved into bytes block by block,
// so that memory stays near the input's size, never twice it.
bool read_input_file(const std::string& path, std::string& bytes, std::string& reason,
                     std::uint64_t limit = kExpansionBudget);
bool read_input_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason,
                     std::uint64_t limit = kExpansionBudget);

// A stdio stream over an input, for readers written against FILE*. A regular file is opened as
// it is; anything else is read whole first (as read_input_file does) and served from memory, so a
// reader may seek in it and a second pass sees the same bytes.
class InputStream
{
public:
    InputStream() = default;
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // False with a plain reason, as read_input_file gives it; an open stream is closed first.
    bool open(const std::string& path, std::string& reason, std::uint64_t limit = kExpansionBudget);
    // Standard input by the same rule, from where it stands: a regular file is served through
    // stdin itself (which close() leaves open), anything else is read whole first.
    bool open_standard_input(std::string& reason, std::uint64_t limit = kExpansionBudget);
    std::FILE* get() const { return m_file; }
    // Whether the input was a stream read into memory.
    bool from_memory() const { return m_fromMemory; }
    void close();

private:
    bool serve_from_memory(std::string& reason);

    std::FILE* m_file = nullptr;
    std::string m_bytes;
    bool m_fromMemory = false;
    bool m_borrowed = false; // m_file is stdin, which is not ours to close
};

} // namespace support
