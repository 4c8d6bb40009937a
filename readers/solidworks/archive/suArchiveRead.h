#pragma once
// Field readers shared by every record of the display-list stream. All of them read a
// loading archive in its byte order (little-endian) and throw the archive's endOfFile
// exception on a short read.
#include "readers/solidworks/archive/suObArray.h"

#include "platform/mfc/Archive.h"

#include <cstdint>
#include <memory>
#include <string>

inline std::int32_t suReadInt32(mfc::CArchive& ar)
{
    return ar.ReadValue<std::int32_t>();
}

inline std::int16_t suReadInt16(mfc::CArchive& ar)
{
    return ar.ReadValue<std::int16_t>();
}

inline std::uint8_t suReadByte(mfc::CArchive& ar)
{
    return ar.ReadValue<std::uint8_t>();
}

inline std::wstring suReadString(mfc::CArchive& ar)
{
    return ar.ReadString();
}

// The form newer files use where older ones hold a single int for a line width.
struct suWidthPair
{
    std::int16_t code = 0;
    float width = 0;
};

inline suWidthPair suReadWidthPair(mfc::CArchive& ar)
{
    suWidthPair pair;
    pair.code = ar.ReadValue<std::int16_t>();
    pair.width = ar.ReadValue<float>();
    return pair;
}

// An int32 presence flag; when it is not 0, an object array in its own serialisation.
std::unique_ptr<suObArray> suReadOptionalObArray(mfc::CArchive& ar);
