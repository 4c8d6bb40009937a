#pragma once
// Line reading for the text formats the mesh library reads (OBJ, MTL): the file is read in
// blocks of 16,384 bytes; a line ends at LF, CR or CR LF; a backslash at the end of a line
// joins the next one (the line end becomes blanks), any other backslash stays.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kyvgeo
{

class TextLineReader
{
public:
    static constexpr size_t kBlockSize = 16384;

    // A line of `limit` or more characters is reported as too long and skipped whole.
    TextLineReader(std::FILE* file, size_t limit);
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    struct Line
    {
        std::string_view text; // without its line end; empty when too long
        size_t length = 0;     // characters the line had
        bool too_long = false;
        int number = 0; // 1-based number of the line's first physical line
    };

    // The next line, or false at the end of the file. The text stays valid until the next call.
    bool next(Line& line);

private:
    bool fill();
    // The next character without taking it, or -1 at the end of the file.
    int peek();
    void append(const char* text, size_t count, Line& line);

    std::FILE* m_file;
    size_t m_limit;
    char m_block[kBlockSize];
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    bool m_pending_cr = false;
    int m_lines_ended = 0;
    std::string m_line;
};

} // namespace kyvgeo
