/*
 * Runs two transfers in order on a worker thread, the installer and then its signature, skipping
 * the second when the first fails or a cancel has come. Progress calls publish the counts under
 * the lock and repeat a pending cancel, while the results are plain members to be read once the
 * thread has ended.
 */
#include "update/DownloadThread.h"

#include <QMutexLocker>
#include <filesystem>
#include <system_error>

namespace update
{

DownloadThread::DownloadThread(std::string downloadLink, std::string targetPath, QObject* parent)
    : QThread(parent), HttpUpdate(std::string()), m_downloadLink(std::move(downloadLink)),
      m_targetPath(std::move(targetPath))
{
}

DownloadThread::~DownloadThread()
{
    // run() uses the members, so it must end before they are destroyed.
    RequestAbort();
    wait();
}

void DownloadThread::OnProgress(std::int64_t total, std::int64_t received)
{
    HttpUpdate::OnProgress(total, received);
    QMutexLocker locker(&m_lock);
    if (!m_fetchingSignature)
        m_counts = Counts{total, received};
    // Each transfer clears the abort flag when it starts; a cancel that came just before
    // must still stop it.
    if (m_cancelled)
        SetAbort(1);
}

DownloadThread::Counts DownloadThread::ReadCounts() const
{
    QMutexLocker locker(&m_lock);
    return m_counts;
}

void DownloadThread::RequestAbort()
{
    QMutexLocker locker(&m_lock);
    m_cancelled = true;
    SetAbort(1);
}

bool DownloadThread::Cancelled() const
{
    QMutexLocker locker(&m_lock);
    return m_cancelled;
}

void DownloadThread::run()
{
    if (Cancelled())
        return;
    m_fileTransferred = FetchToFile(m_downloadLink, m_targetPath);
    // Copied now, since the signature's transfer goes through the same downloader.
    m_fileError = ErrorText();
    if (m_fileTransferred)
    {
        // A server that answers "200" with nothing has not sent an installer.
        std::error_code error;
        // A size that cannot be read does not turn the transfer into a failure.
        if (std::filesystem::file_size(m_targetPath, error) == 0 && !error)
        {
            m_fileTransferred = false;
            m_fileError = "the server sent no bytes";
        }
    }
    if (!m_fileTransferred || Cancelled())
        return;
    {
        // From here the counts stay at the installer's last values, so the progress bar does not
        // jump back.
        QMutexLocker locker(&m_lock);
        m_fetchingSignature = true;
    }
    m_signatureTransferred = FetchToFile(m_downloadLink + ".sig", SignaturePath(),
                                         kMaxSignatureBytes, Limits().documentTimeout);
    m_signatureError = ErrorText();
}

} // namespace update
