#pragma once
// The importer's worker thread: runs one stored function.
#include <QThread>

namespace proe
{

class RunThread : public QThread
{
public:
    using Function = void (*)();
    void setFunction(Function function) { m_function = function; }

protected:
    void run() override
    {
        if (m_function)
            m_function();
    }

private:
    Function m_function = nullptr;
};

// The process-wide worker thread.
RunThread& WorkerThread();
// Stores the function in the worker thread and starts it at the caller's priority.
void StartWorker(RunThread::Function function);

} // namespace proe
