#pragma once
// A run that an interrupting signal ends says nothing more than the signal does. Once the
// signal's clean-up has begun it removes the run's temporaries and ends Pro/ENGINEER and the image
// converter, so every thread that is still at work meets failures the clean-up itself caused (a
// temporary gone, a session call or the converter cut off). A thread about to report a failure
// (on standard error, in a log, in the progress dialog) or to put outputs in place calls this
// first: while the clean-up is under way it never returns, and the process ends by the signal.
// Never called inside a support::InterruptsDeferred section, which would hold the signal back.
namespace proe
{

// Whether an interrupting signal is ending the process: the program's list or the toolkit
// session's (each keeps its own) has begun its clean-up.
bool InterruptUnderWay();

// Returns at once unless an interrupt is under way; then waits for the end of the process.
void HoldIfInterrupted();

} // namespace proe
