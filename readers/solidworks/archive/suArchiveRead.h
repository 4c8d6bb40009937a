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

// File version from which line widths are stored as width pairs.
inline constexpr std::uint32_t suWidthPairVersion = 4100;

// The form newer files use where older ones hold a single int for a line width.
struct suWidthPair
{
    std::int16_t code = 0;
    float width = 0;

    friend bool operator==(const suWidthPair&, const suWidthPair&) = default;
};

inline suWidthPair suReadWidthPair(mfc::CArchive& ar)
{
    suWidthPair pair;
    pair.code = ar.ReadValue<std::int16_t>();
    pair.width = ar.ReadValue<float>();
    return pair;
}

inline float suReadFloat(mfc::CArchive& ar)
{
    return ar.ReadValue<float>();
}

inline double suReadDouble(mfc::CArchive& ar)
{
    return ar.ReadValue<double>();
}

// Three doubles: a position (point) or a direction or offset (vector); the stream form of
// both is the same.
struct suPoint3
{
    double x = 0;
    double y = 0;
    double z = 0;

    friend bool operator==(const suPoint3&, const suPoint3&) = default;
};
using suVector3 = suPoint3;

inline suPoint3 suReadPoint(mfc::CArchive& ar)
{
    suPoint3 p;
    p.x = suReadDouble(ar);
    p.y = suReadDouble(ar);
    p.z = suReadDouble(ar);
    return p;
}

inline suVector3 suReadVector(mfc::CArchive& ar)
{
    return suReadPoint(ar);
}

// A time value: a 64-bit count of seconds.
inline std::int64_t suReadTime(mfc::CArchive& ar)
{
    return ar.ReadTime();
}

// The archive's element count: an unsigned int16, or 0xFFFF and a 32-bit count.
inline std::uint32_t suReadCount(mfc::CArchive& ar)
{
    return ar.ReadCount();
}

// An object through the archive's object reading (new object, back-reference or null);
// it belongs to the archive.
inline mfc::CObject* suReadObject(mfc::CArchive& ar, const mfc::CRuntimeClass* requested = nullptr)
{
    return ar.ReadObject(requested);
}

// An int32 presence flag; when it is not 0, an object array in its own serialisation.
std::unique_ptr<suObArray> suReadOptionalObArray(mfc::CArchive& ar);
