#include "update/DownloadDialog.h"

#include "update/DownloadFolder.h"
#include "update/DownloadThread.h"
#include "update/InstallerLauncher.h"
#include "update/PrintableText.h"
#include "update/SignatureCheck.h"
#include "update/UpdateSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

namespace update
{

DownloadDialog::DownloadDialog(const std::string& downloadLink, const std::string& targetPath,
                               const DownloadPolicy& policy, QWidget* parent)
    : QDialog(parent), m_policy(policy), m_downloadLink(downloadLink), m_targetPath(targetPath),
      m_thread(std::make_unique<DownloadThread>(downloadLink, targetPath))
{
    if (m_policy.err == nullptr)
        m_policy.err = &std::cerr;
    m_thread->Limits() = m_policy.limits;
    setWindowTitle("Update Dialog");

    m_pathLabel =
        new QLabel(QString("Download installation to ") + QString::fromStdString(targetPath));
    m_progressBar = new QProgressBar;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setMinimumWidth(300);
    m_countsLabel = new QLabel;
    m_cancelButton = new QPushButton("&Cancel");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pathLabel);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressBar, 1);
    progressRow->addWidget(m_countsLabel);
    layout->addLayout(progressRow);
    layout->addStretch();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_cancelButton);
    layout->addLayout(buttonRow);
    connect(m_cancelButton, &QPushButton::clicked, this, &DownloadDialog::cancel);

    // The transfer ends when the thread does, whether the server announced a size or not,
    // and whether it succeeded or not; the counts alone cannot tell (a chunked reply has no
    // total, a failed one never reaches it).
    connect(m_thread.get(), &QThread::finished, this, &DownloadDialog::OnDownloadEnded,
            Qt::QueuedConnection);
    m_thread->start();
    connect(&m_timer, &QTimer::timeout, this, &DownloadDialog::timer_tick);
    m_timer.start(500);
}

DownloadDialog::~DownloadDialog()
{
    m_timer.stop();
    m_thread->RequestAbort();
    m_thread->wait();
}

void DownloadDialog::cancel()
{
    StopDownload();
    close();
}

void DownloadDialog::reject()
{
    StopDownload();
    QDialog::reject();
}

void DownloadDialog::StopDownload()
{
    m_timer.stop();
    m_thread->RequestAbort();
    m_thread->wait();
    if (m_outcome == Outcome::Downloading)
        m_outcome = Outcome::Cancelled;
}

void DownloadDialog::timer_tick()
{
    ShowCounts();
}

void DownloadDialog::ShowCounts()
{
    const auto counts = m_thread->ReadCounts();
    // 64-bit counts: an installer past 2 GiB must neither overflow the percentage nor the label.
    int percent = 0;
    if (counts.received > 0 && counts.total > 0)
        percent = static_cast<int>(std::min(counts.received, counts.total) * 100 / counts.total);
    m_progressBar->setValue(percent);
    m_countsLabel->setText(QString("%1 of %2 bytes").arg(counts.received).arg(counts.total));
}

void DownloadDialog::OnDownloadEnded()
{
    // A cancel has already waited for the thread and decided the outcome.
    if (m_outcome != Outcome::Downloading)
        return;
    m_timer.stop();
    m_thread->wait(); // it has finished; this only joins it
    ShowCounts();
    Finish();
    close();
}

void DownloadDialog::Finish()
{
    if (!m_thread->FileTransferred())
    {
        m_outcome = Outcome::Failed;
        *m_policy.err << "Download failed: " << PrintableText(m_downloadLink) << ": "
                      << PrintableText(m_thread->FileError()) << std::endl;
        return;
    }
    if (!m_thread->SignatureTransferred())
        return Refuse(Outcome::Refused, "no signature: " + m_thread->SignatureError());
    const std::string reason = VerifyDetachedSignature(
        m_targetPath, m_thread->SignaturePath(), ReadUpdateSettings(*m_policy.err).publicKeyPem);
    if (!reason.empty())
        return Refuse(Outcome::Refused, reason);
    // The file is the installer's from here on: an interrupt of this program while it waits
    // for the installer must not remove it.
    KeepDownloadOnInterrupt(m_targetPath);
    const InstallerRun run = StartInstaller(m_targetPath, m_policy.installerWait);
    if (!run.started)
        return Refuse(Outcome::NotStarted, run.error);
    m_installerPid = run.pid;
    m_outcome = Outcome::Started;
}

void DownloadDialog::Refuse(Outcome outcome, const std::string& reason)
{
    m_outcome = outcome;
    *m_policy.err << (outcome == Outcome::Refused ? "Installer refused: "
                                                  : "Installer not started: ")
                  << PrintableText(m_targetPath) << ": " << PrintableText(reason) << std::endl;
}

} // namespace update
