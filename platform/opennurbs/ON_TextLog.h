#pragma once
// Where the 3DM layer writes its diagnostics: standard output, or a string (for tests).
#include <string>

class ON_TextLog
{
public:
    // Writes to standard output.
    ON_TextLog();
    // Appends to `sink`, which must outlive the log.
    explicit ON_TextLog(std::string& sink);

    // printf-style; numbers go through the C library only as integers and strings.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string* m_sink = nullptr;
};
