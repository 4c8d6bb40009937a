#pragma once
// The importer's progress dialog: the worker's messages in a list, a bar that keeps moving to
// show that the import is alive, and a Cancel button. Messages come from the worker thread and
// wait in a pending list under a lock; a 200 ms timer on the main thread shows them.
#include <QDialog>
#include <QStringList>

#include <mutex>
#include <string>

class QListWidget;
class QProgressBar;
class QPushButton;

namespace proe
{

class ProgressDlg : public QDialog
{
    Q_OBJECT
public:
    ProgressDlg();

    void setTitle(const char* title);
    void startTimer200();
    // Any thread.
    void addMessage(const char* text);

private slots:
    void on_pushButton_clicked();

protected:
    void timerEvent(QTimerEvent* event) override;
    // Escape and the window's close button cancel like the button: closing the last window
    // would otherwise end the program with Pro/ENGINEER still running.
    void reject() override;

private:
    QListWidget* m_list = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_button = nullptr;
    std::mutex m_pendingLock; // guards the two below
    QStringList m_pending;
    qsizetype m_shown = 0;
};

// The process-wide dialog that posted messages go to.
void SetProgressDialog(ProgressDlg* dialog);
// Set once the dialog is up and the working folder chosen; never cleared in a run.
void SetGuiReady();
bool GuiReady();
// Waits, 50 ms at a time, until the dialog is up, then hands it the message. Any thread.
void PostProgressMessage(const std::string& text);

// What the Cancel button runs (the worker stores the cancel step); none at first.
using CancelAction = void (*)();
void SetCancelAction(CancelAction action);

// Forgets the dialog, the ready flag and the cancel action (tests).
void ResetProgressState();

} // namespace proe
