#pragma once
// The remote session: `ProEngineerStart` spawns Pro/ENGINEER (our stand-in `proe`) and the
// toolkit calls go to it until `ProEngineerEnd`.
#include <chrono>

namespace protoolkit
{

// How long the start call waits for the program's handshake (tests shorten it).
void SetStartTimeout(std::chrono::milliseconds timeout);
// The pid of the running remote Pro/ENGINEER, or -1.
int RemotePid();
// True once an interrupting signal has begun to end the remote Pro/ENGINEER. The session keeps
// its own list of what a signal ends, apart from the program's: a call that fails from then on
// failed because the process is ending, and is not worth a word.
bool InterruptUnderWay();

} // namespace protoolkit
