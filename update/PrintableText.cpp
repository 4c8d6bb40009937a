#include "update/PrintableText.h"

#include "support/SameFile.h"
#include "support/TextConversion.h"

namespace update
{

namespace
{

// utf8_to_wide keeps a byte outside valid UTF-8 as U+DC00 plus the byte.
constexpr wchar_t kStrayByteFirst = 0xDC80;
constexpr wchar_t kStrayByteLast = 0xDCFF;
constexpr wchar_t kStrayByteBase = 0xDC00;
constexpr wchar_t kC1First = 0x80;
constexpr wchar_t kC1Last = 0x9F;
constexpr unsigned char kC1LeadByte = 0xC2;

void AppendByteEscape(std::string& text, unsigned int byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    text += {'\\', 'x', kDigits[(byte >> 4) & 0xf], kDigits[byte & 0xf]};
}

} // namespace

std::string PrintableText(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    // Runs of characters below the C1 range or above it go through the escapes that messages
    // use for names (C0 and DEL); what that leaves alone above ASCII is handled here.
    std::wstring run;
    const auto flushRun = [&]
    {
        printable += support::printable_path(support::wide_to_utf8(run));
        run.clear();
    };
    for (const wchar_t c : support::utf8_to_wide(text))
    {
        if (c >= kStrayByteFirst && c <= kStrayByteLast)
        {
            flushRun();
            AppendByteEscape(printable, static_cast<unsigned int>(c - kStrayByteBase));
        }
        else if (c >= kC1First && c <= kC1Last)
        {
            flushRun();
            AppendByteEscape(printable, kC1LeadByte);
            AppendByteEscape(printable, static_cast<unsigned int>(c));
        }
        else
        {
            run.push_back(c);
        }
    }
    flushRun();
    return printable;
}

std::string PrintableDocument(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    for (;;)
    {
        const std::size_t end = text.find_first_of("\n\t");
        if (end == std::string_view::npos)
            break;
        std::string_view piece = text.substr(0, end);
        const bool lineEndsInCr = text[end] == '\n' && !piece.empty() && piece.back() == '\r';
        if (lineEndsInCr)
            piece.remove_suffix(1);
        printable += PrintableText(piece);
        if (lineEndsInCr)
            printable += '\r';
        printable += text[end];
        text.remove_prefix(end + 1);
    }
    printable += PrintableText(text);
    return printable;
}

} // namespace update
