#pragma once
// Downloads the installer under a progress bar and, once it is complete and its signature is
// accepted, starts it.
#include "update/UrlDownloader.h"

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <sys/types.h>

class QLabel;
class QProgressBar;
class QPushButton;

namespace update
{

class DownloadThread;

// How a download dialog runs its transfers and the installer, and where it reports a refusal.
struct DownloadPolicy
{
    std::chrono::milliseconds installerWait{30000};
    TransferLimits limits;
    std::ostream* err = nullptr; // standard error unless set
};

class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Downloading,
        Started,    // checked and started
        Failed,     // the installer's transfer failed or brought no bytes
        Refused,    // not started: no key, no or a bad signature
        NotStarted, // accepted but could not be started
        Cancelled,
    };

    DownloadDialog(const std::string& downloadLink, const std::string& targetPath,
                   const DownloadPolicy& policy = DownloadPolicy(), QWidget* parent = nullptr);
    ~DownloadDialog() override;

    Outcome GetOutcome() const { return m_outcome; }
    pid_t InstallerPid() const { return m_installerPid; }

public slots:
    void cancel();
    // Shows the counts; the end of the transfer is taken from the thread, not from them.
    void timer_tick();
    // Escape and the window's close button stop the transfer like "&Cancel".
    void reject() override;

private:
    void StopDownload();
    void ShowCounts();
    // Runs on this dialog's thread when the download thread has ended.
    void OnDownloadEnded();
    void Finish();
    void Refuse(Outcome outcome, const std::string& reason);

    DownloadPolicy m_policy;
    std::string m_downloadLink;
    std::string m_targetPath;
    std::unique_ptr<DownloadThread> m_thread;
    QPushButton* m_cancelButton;
    QLabel* m_pathLabel;
    QProgressBar* m_progressBar;
    QLabel* m_countsLabel;
    QTimer m_timer;
    Outcome m_outcome = Outcome::Downloading;
    pid_t m_installerPid = -1;
};

} // namespace update
