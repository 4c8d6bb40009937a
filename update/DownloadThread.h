#pragma once
// Downloads the installer and its detached signature on a thread of its own, keeping the
// byte counts for the dialog's timer.
#include "update/HttpUpdate.h"

#include <QMutex>
#include <QThread>
#include <cstdint>
#include <string>

namespace update
{

class DownloadThread : public QThread, public HttpUpdate
{
    Q_OBJECT

public:
    static constexpr std::uint64_t kMaxSignatureBytes = 64 * 1024;

    struct Counts
    {
        std::int64_t total = 0;
        std::int64_t received = 0;
    };

    DownloadThread(std::string downloadLink, std::string targetPath, QObject* parent = nullptr);
    ~DownloadThread() override;

    // Stores the installer's counts; the signature's transfer leaves them alone.
    void OnProgress(std::int64_t total, std::int64_t received) override;

    Counts ReadCounts() const;
    // Stops the running transfer at its next progress report and skips the ones not begun.
    void RequestAbort();

    const std::string& TargetPath() const { return m_targetPath; }
    std::string SignaturePath() const { return m_targetPath + ".sig"; }

    // After the thread has ended: whether each transfer succeeded, and why not.
    bool FileTransferred() const { return m_fileTransferred; }
    bool SignatureTransferred() const { return m_signatureTransferred; }
    const std::string& FileError() const { return m_fileError; }
    const std::string& SignatureError() const { return m_signatureError; }

protected:
    void run() override;

private:
    bool Cancelled() const;

    const std::string m_downloadLink;
    const std::string m_targetPath;

    // Guards the counts and the cancel request, shared with the dialog's thread.
    mutable QMutex m_lock;
    Counts m_counts;
    bool m_cancelled = false;

    // Only the download thread touches these while it runs; the dialog reads them after
    // QThread::wait.
    bool m_fetchingSignature = false;
    bool m_fileTransferred = false;
    bool m_signatureTransferred = false;
    std::string m_fileError;
    std::string m_signatureError;
};

} // namespace update
