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

} // namespace protoolkit
