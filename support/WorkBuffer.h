#pragma once
// Work buffers of plain values that may run to tens of megabytes: a std::vector whose
// allocator takes large room straight from the system in whole huge pages where the system
// offers them. A large buffer is written all over within moments of being made, and faulting
// it in page by small page costs about as much as the work done in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace support
{

namespace detail
{

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this, huge pages would waste more than they save.
inline constexpr std::size_t kWorthHugePages = kHugePage / 8;

inline std::size_t huge_page_room(std::size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// Zero-filled room: fresh pages for large room, calloc for small.
inline void* allocate_zeroed(std::size_t bytes)
{
    if (bytes >= kWorthHugePages)
    {
        // Mapped one huge page larger, then trimmed to start on a huge-page boundary.
        const std::size_t room = huge_page_room(bytes);
        void* block = ::mmap(nullptr, room + kHugePage, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        const auto base = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (base + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
        if (aligned > base)
            ::munmap(block, aligned - base);
        if (const std::size_t tail = base + kHugePage - aligned; tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + room), tail);
        ::madvise(reinterpret_cast<void*>(aligned), room, MADV_HUGEPAGE); // only advice
        return reinterpret_cast<void*>(aligned);
    }
    void* block = std::calloc(std::max<std::size_t>(bytes, 1), 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

inline void free_zeroed(void* block, std::size_t bytes) noexcept
{
    if (bytes >= kWorthHugePages)
        ::munmap(block, huge_page_room(bytes));
    else
        std::free(block);
}

} // namespace detail

template <class T> class HugePageAllocator
{
    static_assert(std::is_trivially_copyable_v<T>, "work buffers hold plain values");

public:
    using value_type = T;

    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) - detail::kHugePage)
            throw std::bad_alloc();
        return static_cast<T*>(detail::allocate_zeroed(count * sizeof(T)));
    }
    void deallocate(T* values, std::size_t count) noexcept
    {
        detail::free_zeroed(values, count * sizeof(T));
    }

    // An element made without a value keeps what the room holds: zero in fresh room, which is
    // what a new buffer of n elements gets, without writing over (and so faulting in) every
    // page. After a shrink, a resize gives back the old values: write before reading.
    template <class U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <class U, class... Arguments> void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }

    template <class U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

template <class T> using WorkBuffer = std::vector<T, HugePageAllocator<T>>;

} // namespace support
