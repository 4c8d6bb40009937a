// Feeds arbitrary bytes to the update description reader, the version comparison and the
// forms in which server text is printed: they come from a web server, so they must never crash,
// and what they give must hold together.
#include "update/HttpUpdate.h"
#include "update/PrintableText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{

bool HasWhiteSpace(std::string_view text)
{
    return text.find_first_of(" \t\n\r\f\v") != std::string_view::npos;
}

void Expect(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Whether printed text is valid UTF-8 without a control character (C0, DEL, C1), but for the
// layout characters given.
bool TerminalSafe(std::string_view text, std::string_view layout)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
    {
        const unsigned char c = p[i];
        if (c < 0x80)
        {
            if ((c < 0x20 || c == 0x7f) && layout.find(static_cast<char>(c)) == layout.npos)
                return false;
            ++i;
            continue;
        }
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c < 0xC2 || c > 0xF4 || i + length > n)
            return false;
        std::uint32_t value = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
        {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kShortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            (value >= 0x80 && value <= 0x9F))
            return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string printable = update::PrintableText(text);
    Expect(TerminalSafe(printable, ""));
    // Text that could be printed as it is, is.
    if (TerminalSafe(text, ""))
        Expect(printable == text);
    const std::string document = update::PrintableDocument(text);
    Expect(TerminalSafe(document, "\n\t\r"));
    // A carriage return stays only where it ends a line.
    for (std::size_t at = document.find('\r'); at != std::string::npos;
         at = document.find('\r', at + 1))
        Expect(at + 1 < document.size() && document[at + 1] == '\n');
    for (const bool is64Bit : {false, true})
    {
        const update::UpdateDescription values = update::HttpUpdate::ReadDescription(text, is64Bit);
        for (const std::string& value :
             {values.newVersion, values.downloadLink, values.buyUpgradeUrl})
        {
            Expect(value.size() <= size);
            Expect(!HasWhiteSpace(value));
        }
        const std::string fileName = update::HttpUpdate::FileNameOfLink(values.downloadLink);
        Expect(values.downloadLink.ends_with(fileName));

        // "Newer" is a strict order whatever the texts hold.
        const std::string_view version = values.newVersion;
        Expect(!update::HttpUpdate::IsNewer(version, version));
        Expect(!(update::HttpUpdate::IsNewer(version, text) &&
                 update::HttpUpdate::IsNewer(text, version)));
        if (!update::HttpUpdate::IsVersion(version))
            Expect(!update::HttpUpdate::IsNewer(version, "0.0.0"));
    }
    return 0;
}
