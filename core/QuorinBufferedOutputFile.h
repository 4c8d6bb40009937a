#pragma once
// An output file written through a large buffer: the writers build their lines in memory and
// hand them to the system in big blocks. Every failure of the system calls is remembered, so
// that a full disk is reported by the caller instead of leaving a silently cut file.
#include <string>
#include <string_view>

namespace quorin
{

class BufferedOutputFile
{
public:
    BufferedOutputFile() = default;
    ~BufferedOutputFile();
    BufferedOutputFile(const BufferedOutputFile&) = delete;
    BufferedOutputFile& operator=(const BufferedOutputFile&) = delete;

    // Creates or truncates the file (UTF-8 path). False when it cannot be opened; a file
    // already open is closed first.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }

    // The buffer that lines are appended to; Commit hands it on when it has grown large.
    std::string& Buffer() { return m_buffer; }
    void Append(std::string_view text) { m_buffer.append(text); }
    void Commit()
    {
        if (m_buffer.size() >= kBlockSize)
            Flush();
    }
    // Hands everything buffered to the system now.
    void Flush();
    // Flushes and closes; true when every write and the close succeeded.
    bool Close();
    bool Failed() const { return m_failed; }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;

    int m_fd = -1;
    bool m_failed = false;
    std::string m_buffer;
};

} // namespace quorin
