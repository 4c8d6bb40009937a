// The fast six-digit form must give the general conversion's text for every double.
#include "support/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + sizeof(double) <= size; at += sizeof(double))
    {
        double value;
        std::memcpy(&value, data + at, sizeof value);
        char buf[support::kG6Room];
        const std::string fast(buf, support::write_g6(buf, value));
        if (fast != support::format_g(value))
            __builtin_trap();
    }
    return 0;
}
