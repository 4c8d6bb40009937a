#pragma once
// Drives a whole front-end program in a test: steps that run on the program's main thread once
// its application object exists, as a user would act, and a file in which the program's child
// process writes what it saw, for the test to read after the child has ended.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace frontends::testing
{

// A step returns true when it is done; the next one starts on a later tick.
using Step = std::function<bool()>;

inline std::vector<Step>& PendingSteps()
{
    static std::vector<Step> steps;
    return steps;
}

inline std::function<void()>& ActionAtQuit()
{
    static std::function<void()> action;
    return action;
}

inline void RunFrontStep()
{
    std::vector<Step>& steps = PendingSteps();
    if (steps.empty())
        return;
    // Taken out while it runs: a step that opens a modal window keeps running while the next
    // step, on a later tick, answers that window.
    Step step = std::move(steps.front());
    steps.erase(steps.begin());
    if (!step())
        steps.insert(steps.begin(), std::move(step));
}

inline void RunStepsOnTicks()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    // Each step runs from a posted call, not inside the tick: Qt does not fire a timer again
    // while its own tick is still running, as it would be under a modal window.
    QObject::connect(timer, &QTimer::timeout,
                     [] {
                         QMetaObject::invokeMethod(QCoreApplication::instance(), &RunFrontStep,
                                                   Qt::QueuedConnection);
                     });
    timer->start();
    if (ActionAtQuit())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         ActionAtQuit());
}

// Call in the child before the program creates its application. atQuit runs when the
// program's event loop ends, while its windows still exist.
inline void DriveProgram(std::vector<Step> steps, std::function<void()> atQuit = {})
{
    PendingSteps() = std::move(steps);
    ActionAtQuit() = std::move(atQuit);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qAddPreRoutine(&RunStepsOnTicks);
}

// A window with the given title, also one already closed.
inline QWidget* Window(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == title)
            return widget;
    return nullptr;
}

inline QWidget* VisibleWindow(const QString& title)
{
    QWidget* window = Window(title);
    return window != nullptr && window->isVisible() ? window : nullptr;
}

inline QMessageBox* VisibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

inline QPushButton* Button(QWidget& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Lines written by the child, one at a time, read by the test.
class Observations
{
public:
    explicit Observations(std::string path) : m_path(std::move(path)) {}

    void Add(const std::string& line) const
    {
        std::ofstream(m_path, std::ios::app) << line << '\n';
    }

    std::vector<std::string> Read() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string m_path;
};

} // namespace frontends::testing
