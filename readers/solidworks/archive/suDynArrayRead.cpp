#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/archive/suDynArray.h"

suDynArrayOwner suDynArrayRead(mfc::CArchive& ar)
{
    const std::int32_t elementSize = suReadInt32(ar);
    if (elementSize == 0)
        return nullptr;
    const std::int32_t growStep = suReadInt32(ar);
    const std::int32_t type = suReadInt32(ar);
    const std::int32_t count = suReadInt32(ar);
    // A negative size or count announces nothing that could follow.
    if (count <= 0 || elementSize < 0)
        return nullptr;
    ar.EnsureAvailable(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(elementSize));
    const std::size_t byteCount =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(elementSize);
    suDynArrayOwner array(suDynArrayAllocSpecial(count, growStep, type, elementSize));
    if (!array)
    {
        ar.Skip(byteCount);
        return nullptr;
    }
    ar.Read(array.get(), byteCount);
    return array;
}
