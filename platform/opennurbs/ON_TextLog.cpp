/*
 * Formats printf-style messages in full, whatever their length, and hands them to the caller's
 * string or to standard output.
 */
#include "platform/opennurbs/ON_TextLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

ON_TextLog::ON_TextLog() = default;

ON_TextLog::ON_TextLog(std::string& sink) : m_sink(&sink) {}

void ON_TextLog::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so the copy is measured and args stays fresh for the second
    // vsnprintf.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
    {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (m_sink)
        m_sink->append(text.data(), static_cast<std::size_t>(length));
    else
    {
        std::fwrite(text.data(), 1, static_cast<std::size_t>(length), stdout);
        std::fflush(stdout);
    }
}
