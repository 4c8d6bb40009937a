#pragma once
// Converter programs run as child processes by the tests, and the files they write read back.
#include <string>
#include <vector>

namespace quorin::test
{

// Runs arguments[0] with these arguments, one of its output streams (1 or 2) sent to
// `outputFile`; its exit status, -1 when it could not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile,
               int stream = 2);

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

} // namespace quorin::test
