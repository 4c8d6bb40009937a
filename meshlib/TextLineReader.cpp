#include "meshlib/TextLineReader.h"

namespace kyvgeo
{

namespace
{
// The characters that end the plain part of a line: LF, CR and the backslash.
struct StopTable
{
    bool stop[256] = {};
    constexpr StopTable()
    {
        stop[static_cast<unsigned char>('\n')] = true;
        stop[static_cast<unsigned char>('\r')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr StopTable kStops;
} // namespace

TextLineReader::TextLineReader(std::FILE* file, size_t limit) : m_file(file), m_limit(limit)
{
    m_line.reserve(limit);
}

bool TextLineReader::fill()
{
    if (m_eof)
        return false;
    m_pos = 0;
    m_end = std::fread(m_block, 1, kBlockSize, m_file);
    if (m_end == 0)
        m_eof = true;
    return m_end > 0;
}

int TextLineReader::peek()
{
    if (m_pos == m_end && !fill())
        return -1;
    return static_cast<unsigned char>(m_block[m_pos]);
}

void TextLineReader::append(const char* text, size_t count, Line& line)
{
    line.length += count;
    if (line.too_long)
        return;
    if (line.length >= m_limit)
    {
        line.too_long = true;
        m_line.clear();
        return;
    }
    m_line.append(text, count);
}

bool TextLineReader::next(Line& line)
{
    line = Line{};
    line.number = m_lines_ended + 1;
    m_line.clear();
    if (m_pending_cr)
    {
        // A CR ended the last line; an LF right after it belongs to that line end.
        m_pending_cr = false;
        if (peek() == '\n')
            ++m_pos;
    }
    bool started = false;
    for (;;)
    {
        if (m_pos == m_end && !fill())
        {
            if (!started)
                return false;
            break; // the last line has no line end
        }
        started = true;
        const char* start = m_block + m_pos;
        const char* end = m_block + m_end;
        const char* p = start;
        while (p < end && !kStops.stop[static_cast<unsigned char>(*p)])
            ++p;
        const size_t count = static_cast<size_t>(p - start);
        m_pos += count;
        if (p < end && *p != '\\' && line.length == 0 && count < m_limit)
        {
            // The whole line lies in this block: hand it out where it stands.
            line.length = count;
            line.text = std::string_view(start, count);
            ++m_pos;
            m_pending_cr = *p == '\r';
            ++m_lines_ended;
            return true;
        }
        append(start, count, line);
        if (p == end)
            continue;
        const char c = *p;
        ++m_pos;
        if (c == '\\')
        {
            const int after = peek();
            if (after != '\n' && after != '\r')
            {
                append("\\", 1, line);
                continue;
            }
            // The line end after the backslash becomes blanks and the next line joins on.
            ++m_pos;
            ++m_lines_ended;
            append(" ", 1, line);
            if (after == '\r' && peek() == '\n')
            {
                ++m_pos;
                append(" ", 1, line);
            }
            continue;
        }
        m_pending_cr = c == '\r';
        break;
    }
    ++m_lines_ended;
    if (!line.too_long)
        line.text = m_line;
    return true;
}

} // namespace kyvgeo
