// Any byte string must survive the trip through wide text unchanged.
#include "support/TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (support::wide_to_utf8(support::utf8_to_wide(bytes)) != bytes)
        __builtin_trap();
    return 0;
}
