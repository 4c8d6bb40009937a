#pragma once
// The dialog of the IGES front end: shows the converter library's messages and progress while
// a conversion runs on a worker thread.
#include <QDialog>

class QPlainTextEdit;
class QProgressBar;
class QTimer;

class CHaldexGUIDlg : public QDialog
{
    Q_OBJECT

public:
    CHaldexGUIDlg();

    // Called on the main thread once the worker has finished: shows the last state and ends.
    void OnConversionEnded();

    // Cancel, Escape and closing the window.
    void reject() override;

signals:
    // The conversion has returned; the application ends.
    void ended();

private:
    void OnTick();

    QPlainTextEdit* m_messages = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_timer = nullptr;
    int m_shownLines = 0;
    bool m_conversionEnded = false;
};
