/*
 * Grows a byte vector's capacity and, from 4 MiB up, asks the kernel to back the still unwritten
 * part with huge pages.
 */
#include "readers/solidworks/storage/suOutputBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace solidworks
{

void reserveOutput(std::vector<std::uint8_t>& out, std::size_t capacity)
{
    constexpr std::size_t kWorthAdvising = std::size_t{4} << 20;
    if (capacity <= out.capacity())
        return;
    out.reserve(capacity);
    if (capacity < kWorthAdvising)
        return;
    // Only the untouched, page-aligned part of the room; a refused hint changes nothing.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data() + out.size());
    const auto end = reinterpret_cast<std::uintptr_t>(out.data() + out.capacity());
    // Start rounds up and end rounds down, keeping to whole pages: with 4096-byte pages, 0x1010 to
    // 0x5800 becomes 0x2000 to 0x5000.
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = end & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace solidworks
