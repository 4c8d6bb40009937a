#pragma once
// One item of a display list: a size, a type and the payload of that type. The stream
// does not say what each type stands for, so the payload is kept as read, its fields
// grouped by form in stream order (points and vectors, ints, doubles, strings, width
// pairs, a transform and the per-character values of text items). Presence flags and
// counts are not kept: what they announce is.
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/records/mgTransformData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class uoDisplayItem_c
{
public:
    // The size field counts this header (size and type) with the payload.
    static constexpr std::int32_t kHeaderBytes = 8;

    static constexpr std::uint32_t kFlagSet = 1u << 0;       // types 4 and 18
    static constexpr std::uint32_t kFlagTransform = 1u << 2; // type 18 carries a transform

    // Replaces whatever payload the item held by the one read.
    void Read(mfc::CArchive& ar);

    std::int32_t m_size = 0;
    std::int32_t m_type = 0;
    std::uint32_t m_flags = 0;
    std::vector<suPoint3> m_points;
    std::vector<std::int32_t> m_ints; // ints and int16 values
    std::vector<double> m_doubles;
    std::vector<std::wstring> m_strings;
    std::vector<suWidthPair> m_widthPairs;
    std::optional<mgTransformData> m_transform;
    std::vector<std::uint32_t> m_characterValues;

private:
    void Clear();
};

// Characters of a string as stored, in UTF-16 code units: a character above U+FFFF
// counts two.
std::size_t uoStoredCharacterCount(const std::wstring& text);
