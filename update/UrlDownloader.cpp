/*
 * Fetches a URL over HTTP or HTTPS through libcurl, into a string or a new file, with a limit on
 * the bytes taken. Both fetch methods empty the error text and run Transfer with a write callback
 * and a sink; the callback stops the transfer by returning 0 and leaves the cause in the sink.
 * That cause then replaces libcurl's general message. The error text, percentage and abort flag
 * belong to the object, so the next transfer on it overwrites them.
 */
#include "update/UrlDownloader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace update
{

static_assert(UrlDownloader::kErrorTextSize >= CURL_ERROR_SIZE,
              "libcurl writes up to CURL_ERROR_SIZE bytes into the error text");

namespace
{

void InitialiseCurlOnce()
{
    // curl_global_init is not safe to race with other threads on every libcurl build, so
    // the first downloader does it before any transfer thread exists.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TextSink
{
    std::string* text;
    std::size_t maxBytes;
    bool tooLong = false;
};

// Appends a chunk whole or not at all. Text already in the string counts towards the limit: with
// maxBytes 10 and 8 bytes held, a chunk of 2 is taken and one of 3 refused. The min keeps the
// unsigned subtraction from wrapping when the string starts out longer than maxBytes.
std::size_t WriteToText(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* sink = static_cast<TextSink*>(target);
    const std::size_t bytes = size * count;
    if (bytes > sink->maxBytes - std::min(sink->maxBytes, sink->text->size()))
    {
        sink->tooLong = true;
        return 0;
    }
    sink->text->append(data, bytes);
    return bytes;
}

struct FileSink
{
    int fd;
    std::uint64_t maxBytes;
    std::uint64_t written = 0;
    bool tooLong = false;
    int writeError = 0;
};

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* sink = static_cast<FileSink*>(target);
    const std::size_t bytes = size * count;
    // written grows only by chunks that passed this test, so it never exceeds maxBytes and the
    // subtraction cannot wrap.
    if (bytes > sink->maxBytes - sink->written)
    {
        sink->tooLong = true;
        return 0;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked: if it takes 4096 of 16384, the next round goes on at
    // offset 4096 with 12288 left.
    while (done < bytes)
    {
        const ssize_t n = ::write(sink->fd, data + done, bytes - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            sink->writeError = errno;
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    sink->written += bytes;
    return bytes;
}

struct EasyHandleDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

} // namespace

UrlDownloader::UrlDownloader()
{
    InitialiseCurlOnce();
}

UrlDownloader::~UrlDownloader() = default;

void UrlDownloader::OnProgress(std::int64_t total, std::int64_t received)
{
    // A total of 0 means the size is not known, and the percentage stays as it was. received is
    // capped at total, so 50 of 200 gives 25 and 250 of 200 gives 100.
    if (total > 0 && received >= 0)
        m_lastPercent = static_cast<int>(std::min<std::int64_t>(received, total) * 100 / total);
}

int UrlDownloader::ProgressReport(void* self, std::int64_t downloadTotal, std::int64_t downloaded,
                                  std::int64_t, std::int64_t)
{
    auto* downloader = static_cast<UrlDownloader*>(self);
    downloader->OnProgress(downloadTotal, downloaded);
    // Any value but 0 makes libcurl end the transfer with an error, so setting m_abort takes
    // effect at the next progress report.
    return downloader->m_abort.load();
}

void UrlDownloader::SetErrorText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer text at kErrorTextSize - 1 bytes and ends it with a zero.
    std::vsnprintf(m_errorText, sizeof m_errorText, format, args);
    va_end(args);
}

bool UrlDownloader::Transfer(const std::string& url, WriteFunction write, void* target,
                             std::chrono::milliseconds timeout)
{
    m_lastPercent = 0;
    // An abort left from an earlier transfer would end this one at its first progress report.
    m_abort.store(0);

    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle)
    {
        SetErrorText("cannot create a transfer handle");
        return false;
    }
    CURL* curl = handle.get();
    // The progress callback passes through curl_easy_setopt's variable arguments, which convert
    // nothing, so its parameter types must match curl_off_t exactly.
    static_assert(std::is_same_v<curl_off_t, std::int64_t>);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, target);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &UrlDownloader::ProgressReport);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    // The URL and every redirect come from outside: only web transfers, never file: or
    // other schemes a redirect could reach, and a bounded chain.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Without this an error page counts as a successful transfer and becomes the
    // description or the installer.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Transfers run on worker threads; libcurl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_limits.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(m_limits.lowSpeedTime.count()));
    // A timeout of 0 sets no limit on the total time; the connect and low-speed settings above are
    // made either way.
    if (timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));

    const CURLcode result = curl_easy_perform(curl);
    // A text from libcurl itself is more exact and is kept. Both callers empty the buffer first,
    // so that an old message is not taken for this one.
    if (result != CURLE_OK && m_errorText[0] == '\0')
        SetErrorText("%s", curl_easy_strerror(result));
    return result == CURLE_OK;
}

bool UrlDownloader::FetchToText(const std::string& url, std::string& text, std::size_t maxBytes)
{
    m_errorText[0] = '\0';
    TextSink sink{&text, maxBytes};
    const bool ok = Transfer(url, &WriteToText, &sink, m_limits.documentTimeout);
    if (sink.tooLong)
        SetErrorText("reply from %s is longer than %zu bytes", url.c_str(), maxBytes);
    return ok && !sink.tooLong;
}

bool UrlDownloader::FetchToFile(const std::string& url, const std::string& path,
                                std::uint64_t maxBytes, std::chrono::milliseconds timeout)
{
    m_errorText[0] = '\0';
    // A new file only: never through a link someone planted, never over an existing file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        SetErrorText("Failed to open %s for writing", path.c_str());
        return false;
    }
    FileSink sink{fd, maxBytes};
    bool ok = Transfer(url, &WriteToFile, &sink, timeout);
    // Some file systems report a failed write only at close, so its result counts too, unless the
    // transfer has already failed with a text of its own. On failure the partial file stays at
    // path, for the caller to remove.
    if (::close(fd) != 0 && ok)
    {
        SetErrorText("cannot write %s: %s", path.c_str(), std::strerror(errno));
        ok = false;
    }
    if (sink.tooLong)
        SetErrorText("reply from %s is longer than %llu bytes", url.c_str(),
                     static_cast<unsigned long long>(maxBytes));
    else if (sink.writeError != 0)
        SetErrorText("cannot write %s: %s", path.c_str(), std::strerror(sink.writeError));
    return ok && !sink.tooLong && sink.writeError == 0;
}

} // namespace update
