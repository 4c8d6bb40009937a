#pragma once
// One HTTP transfer on libcurl's easy interface, with a progress hook and an abort flag.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace update
{

// Limits every transfer observes, so that a silent or endless server cannot hang the checker.
// They are values of the downloader so that tests can make them short.
struct TransferLimits
{
    std::chrono::milliseconds connectTimeout{30000};
    // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime fails.
    long lowSpeedBytesPerSecond = 1;
    std::chrono::seconds lowSpeedTime{60};
    // Whole-transfer limit of small documents (the update description, a signature).
    std::chrono::milliseconds documentTimeout{120000};
    // Largest update description we accept.
    std::size_t descriptionCap = 1024 * 1024;
};

class UrlDownloader
{
public:
    // Signature of libcurl's write callback: returns the bytes taken, fewer to fail.
    using WriteFunction = std::size_t (*)(char* data, std::size_t size, std::size_t count,
                                          void* target);

    static constexpr std::size_t kErrorTextSize = 256;
    static constexpr std::uint64_t kNoSizeCap = UINT64_MAX;

    UrlDownloader();
    virtual ~UrlDownloader();

    UrlDownloader(const UrlDownloader&) = delete;
    UrlDownloader& operator=(const UrlDownloader&) = delete;

    // Called from libcurl's progress report with the download's announced total (0 when
    // the server does not send one) and the bytes received so far.
    virtual void OnProgress(std::int64_t total, std::int64_t received);

    // Runs one transfer, handing the body to write(target). True when it ended without error;
    // otherwise ErrorText() says why. A whole-transfer limit applies when timeout is above 0.
    bool Transfer(const std::string& url, WriteFunction write, void* target,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

    // Appends the body to text; a body longer than maxBytes fails the transfer.
    bool FetchToText(const std::string& url, std::string& text, std::size_t maxBytes);

    // Creates the file at path (it must not exist yet) and writes the body into it; a body
    // longer than maxBytes fails the transfer. The file stays whatever happens.
    bool FetchToFile(const std::string& url, const std::string& path,
                     std::uint64_t maxBytes = kNoSizeCap,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

    const char* ErrorText() const { return m_errorText; }
    int LastPercent() const { return m_lastPercent; }

    // Makes the running transfer stop at its next progress report.
    void SetAbort(int value) { m_abort.store(value); }
    int Abort() const { return m_abort.load(); }

    TransferLimits& Limits() { return m_limits; }
    const TransferLimits& Limits() const { return m_limits; }

protected:
    // Fills the error text like snprintf, cut to the buffer.
    void SetErrorText(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    static int ProgressReport(void* self, std::int64_t downloadTotal, std::int64_t downloaded,
                              std::int64_t uploadTotal, std::int64_t uploaded);

    char m_errorText[kErrorTextSize] = {};
    int m_lastPercent = 0;
    // Written by the thread that wants to cancel, read by the transfer's thread.
    std::atomic<int> m_abort{0};
    TransferLimits m_limits;
};

} // namespace update
