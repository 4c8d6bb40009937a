#pragma once
// An output file written through a large buffer: writers build their lines in memory and hand
// them to the system in big blocks. The first failure of a system call is remembered with its
// reason, so that a full disk is reported by the caller instead of leaving a silently cut file.
#include <string>
#include <string_view>

namespace support
{

class BufferedOutputFile
{
public:
    enum class Mode
    {
        // Creates a new file only (O_EXCL, no link followed): for private temporary names.
        CreateNew,
        // Appends to an existing regular file, opened without following a link; a missing file
        // is not made (ENOENT), and a link, folder, pipe or device at the path is refused. The
        // file is locked against the suite's other appenders until it is closed, and what was
        // appended goes in at close, whole or not at all (see close).
        Append,
    };

    BufferedOutputFile() = default;
    ~BufferedOutputFile();
    BufferedOutputFile(const BufferedOutputFile&) = delete;
    BufferedOutputFile& operator=(const BufferedOutputFile&) = delete;

    // Opens path (UTF-8); a new file gets the permission bits given, less the umask. False when
    // it cannot be opened, with the reason in error(); a file already open is closed first.
    bool open(const std::string& path, Mode mode, unsigned permissions = 0666);
    bool is_open() const { return m_fd >= 0; }
    // The open file's descriptor (-1 when none), still this object's to close.
    int descriptor() const { return m_fd; }

    // The buffer that lines are appended to; commit hands it on when it has grown large.
    std::string& buffer() { return m_buffer; }
    void append(std::string_view text) { m_buffer.append(text); }
    void commit()
    {
        if (m_buffer.size() >= kBlockSize)
            flush();
    }
    // Hands everything buffered to the system now; interrupted writes are resumed. A file opened
    // to append keeps its text until close.
    void flush();
    // Flushes and closes; true when the open, every write and the close succeeded. A file opened
    // to append either gains the whole text or, when a write fails part way (a full disk), is
    // cut back to the length it had, so that no part of a line is left at its end.
    bool close();
    // Closes without writing what is still buffered (an append: nothing at all).
    void abandon();
    bool failed() const { return m_error != 0; }
    // The errno of the first failure, 0 when there was none.
    int error() const { return m_error; }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    void appendWhole();

    int m_fd = -1;
    bool m_appending = false;
    int m_error = 0;
    std::string m_buffer;
};

} // namespace support
