#include "proe/common/InterruptedRun.h"

#include "platform/protoolkit/RemoteSession.h"
#include "support/InterruptCleanup.h"

#include <chrono>
#include <thread>

namespace proe
{

bool InterruptUnderWay()
{
    // The session's list ends Pro/ENGINEER, the program's removes the files: a failure seen
    // after either began is the clean-up's.
    return support::interrupt_under_way() || protoolkit::InterruptUnderWay();
}

void HoldIfInterrupted()
{
    if (!InterruptUnderWay())
        return;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace proe
