/*
 * Carries messages from the worker to the dialog and the cancel request back, through three
 * process-wide atomics. A posted message waits for the ready flag, joins the pending list under
 * the lock, and reaches the list widget at the next timer tick, so widgets are touched only on the
 * main thread. SetProgressDialog must precede SetGuiReady, or a released worker finds no dialog
 * and its message is dropped.
 */
#include "proe/importer/ProgressDlg.h"

#include "proe/common/InterruptedRun.h"

#include <QGridLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>
#include <QTimerEvent>

#include <atomic>

namespace proe
{
namespace
{

std::atomic<ProgressDlg*> g_dialog{nullptr};
std::atomic<bool> g_guiReady{false};
std::atomic<CancelAction> g_cancelAction{nullptr};

constexpr int kTickMs = 200;

} // namespace

ProgressDlg::ProgressDlg() : QDialog(nullptr)
{
    setObjectName(QStringLiteral("ProgressDlgClass"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("ProgressDlg"));
    auto* layout = new QGridLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    layout->addWidget(m_list, 0, 0, 1, 3);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    layout->addWidget(m_progressBar, 1, 0, 1, 3);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
    m_button = new QPushButton(QStringLiteral("&Cancel"), this);
    m_button->setObjectName(QStringLiteral("pushButton"));
    layout->addWidget(m_button, 2, 1);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    // Connects by name: on_pushButton_clicked is tied to the child whose object name is
    // "pushButton". The names must be set before this call, and renaming either side disconnects
    // the button.
    QMetaObject::connectSlotsByName(this);

    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    setWindowFlags(Qt::WindowTitleHint);
}

void ProgressDlg::setTitle(const char* title)
{
    setWindowTitle(QString::fromUtf8(title));
}

void ProgressDlg::startTimer200()
{
    startTimer(kTickMs);
}

void ProgressDlg::addMessage(const char* text)
{
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pending.append(QString::fromUtf8(text));
}

void ProgressDlg::timerEvent(QTimerEvent*)
{
    // The bar cycles: it shows activity, not a fraction.
    const int value = m_progressBar->value();
    // From 0 to 100 and back takes 101 ticks, about 20 seconds.
    m_progressBar->setValue(value < m_progressBar->maximum() ? value + 1 : 0);
    std::lock_guard<std::mutex> lock(m_pendingLock);
    // m_shown counts the messages already listed: with 3 shown and 5 pending, items 3 and 4 are
    // added.
    for (qsizetype i = m_shown; i < m_pending.size(); ++i)
        m_list->addItem(m_pending[i]);
    m_shown = m_pending.size();
}

void ProgressDlg::on_pushButton_clicked()
{
    // Until an action is stored, a click does nothing.
    if (const CancelAction action = g_cancelAction.load())
        action();
}

void ProgressDlg::reject()
{
    // QDialog::reject is not called, so the dialog stays open.
    on_pushButton_clicked();
}

void SetProgressDialog(ProgressDlg* dialog)
{
    g_dialog = dialog;
}

void SetGuiReady()
{
    g_guiReady = true;
    // Wakes threads blocked in PostProgressMessage; the flag must be set first, because a woken
    // waiter checks it again.
    g_guiReady.notify_all();
}

bool GuiReady()
{
    return g_guiReady;
}

void PostProgressMessage(const std::string& text)
{
    // What a run does once an interrupting signal is ending it is the signal's doing.
    HoldIfInterrupted();
    g_guiReady.wait(false);
    if (ProgressDlg* dialog = g_dialog.load())
        dialog->addMessage(text.c_str());
}

void SetCancelAction(CancelAction action)
{
    g_cancelAction = action;
}

void ResetProgressState()
{
    g_dialog = nullptr;
    g_guiReady = false;
    g_cancelAction = nullptr;
}

} // namespace proe
