#include "frontends/iges/HaldexGUIDlg.h"

#include "platform/haldex/Haldex.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int kTickMilliseconds = 100;
constexpr int kProgressMaximum = 100;

} // namespace

CHaldexGUIDlg::CHaldexGUIDlg()
{
    setWindowTitle(QStringLiteral("Importing Data"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    m_messages = new QPlainTextEdit;
    m_messages->setReadOnly(true);
    // A view of the library's lines: nothing to undo, and no second copy of them kept for it.
    m_messages->setUndoRedoEnabled(false);
    m_messages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_progress = new QProgressBar;
    m_progress->setRange(0, kProgressMaximum);
    m_progress->setValue(0);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messages, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(480, 220);

    connect(cancel, &QPushButton::clicked, this, &CHaldexGUIDlg::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &CHaldexGUIDlg::OnTick);
    m_timer->start();
}

void CHaldexGUIDlg::OnTick()
{
    const int count = getNumString();
    if (count < m_shownLines)
    {
        // Another conversion's lines: start over.
        m_messages->clear();
        m_shownLines = 0;
    }
    if (count > m_shownLines)
    {
        // Only the new lines are added: the shown ones stay as they are, with what the user
        // selected in them, and a tick costs what came since the last one.
        QString text;
        for (int i = m_shownLines; i < count; ++i)
        {
            text += QString::fromUtf8(getPrintStr(i));
            text += QLatin1Char('\n');
        }
        QTextCursor end(m_messages->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        m_shownLines = count;
        m_messages->verticalScrollBar()->setValue(m_messages->verticalScrollBar()->maximum());
    }
    // On every tick, not only with new lines: a conversion may go a long way without a message.
    m_progress->setValue(GetProgress());
}

void CHaldexGUIDlg::OnConversionEnded()
{
    m_conversionEnded = true;
    m_timer->stop();
    OnTick();
    emit ended();
}

void CHaldexGUIDlg::reject()
{
    if (!m_conversionEnded)
    {
        // The library offers no way to stop a conversion, and its worker thread cannot be
        // joined: the process ends here, without running the destructors that the worker may
        // still be using.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    QDialog::reject();
}
