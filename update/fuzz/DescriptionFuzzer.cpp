// Feeds arbitrary bytes to the update description reader and the version comparison: they
// come from a web server, so they must never crash, and what they give must hold together.
#include "update/HttpUpdate.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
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
