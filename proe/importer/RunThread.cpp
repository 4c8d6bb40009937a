/*
 * Gives one shared thread its function before starting it, because run() reads it there.
 */
#include "proe/importer/RunThread.h"

namespace proe
{

RunThread& WorkerThread()
{
    static RunThread thread;
    return thread;
}

void StartWorker(RunThread::Function function)
{
    WorkerThread().setFunction(function);
    WorkerThread().start(QThread::InheritPriority);
}

} // namespace proe
