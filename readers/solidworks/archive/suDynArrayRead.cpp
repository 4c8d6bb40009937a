/*
 * Reads a dynamic array from an archive: an int32 element size, then, unless that is 0, int32 grow
 * step, type and count, then the raw elements. suDynArrayReadHeader returns the byte count of the
 * elements, and both readers take 0 as no array. One reader fills an allocated suDynArray block,
 * the other a plain vector, and both leave the archive behind the elements.
 */
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/archive/suDynArray.h"

#include <bit>

std::size_t suDynArrayReadHeader(mfc::CArchive& ar, std::int32_t& elementSize,
                                 std::int32_t& growStep, std::int32_t& type)
{
    elementSize = suReadInt32(ar);
    if (elementSize == 0)
        return 0;
    growStep = suReadInt32(ar);
    type = suReadInt32(ar);
    const std::int32_t count = suReadInt32(ar);
    // A negative size or count announces nothing that could follow.
    if (count <= 0 || elementSize < 0)
        return 0;
    // Checked here, before a caller allocates, so a huge count over a short stream fails without
    // reserving memory.
    ar.EnsureAvailable(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(elementSize));
    return static_cast<std::size_t>(count) * static_cast<std::size_t>(elementSize);
}

suDynArrayOwner suDynArrayRead(mfc::CArchive& ar)
{
    std::int32_t elementSize = 0;
    std::int32_t growStep = 0;
    std::int32_t type = 0;
    const std::size_t byteCount = suDynArrayReadHeader(ar, elementSize, growStep, type);
    if (byteCount == 0)
        return nullptr;
    const auto count = static_cast<int>(byteCount / static_cast<std::size_t>(elementSize));
    suDynArrayOwner array(suDynArrayAllocSpecial(count, growStep, type, elementSize));
    if (!array)
    {
        // The allocator refused the settings, but the elements still lie in the stream; unskipped,
        // they would be read as the next field.
        ar.Skip(byteCount);
        return nullptr;
    }
    ar.Read(array.get(), byteCount);
    return array;
}

template <typename T> std::vector<T> suDynArrayReadValues(mfc::CArchive& ar)
{
    // The values are copied as they lie in the stream, which is little-endian.
    static_assert(std::endian::native == std::endian::little);
    std::int32_t elementSize = 0;
    std::int32_t growStep = 0;
    std::int32_t type = 0;
    const std::size_t byteCount = suDynArrayReadHeader(ar, elementSize, growStep, type);
    // Rounds down: 10 bytes read as int32 give 2 values, and the 2 bytes left over are skipped
    // below.
    std::vector<T> values(byteCount / sizeof(T));
    const std::size_t whole = values.size() * sizeof(T);
    if (whole > 0)
        ar.Read(values.data(), whole);
    if (byteCount > whole)
        ar.Skip(byteCount - whole);
    return values;
}

template std::vector<std::uint8_t> suDynArrayReadValues<std::uint8_t>(mfc::CArchive&);
template std::vector<std::int32_t> suDynArrayReadValues<std::int32_t>(mfc::CArchive&);
template std::vector<float> suDynArrayReadValues<float>(mfc::CArchive&);
