#pragma once
// Polylines of the display-list stream, their optional line style and the polyline groups
// of older buckets. The stream does not say what values A to G and the kind data stand
// for; they are kept as read.
#include "readers/solidworks/archive/suArchiveRead.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct gcLineStyleData
{
    std::wstring m_lineFontName;
    std::int32_t m_width = -1; // before version 4100
    suWidthPair m_widthPair;   // from version 4100
    std::int32_t m_valueH = -1;
    // Not stored before version 2551; such styles count as visible.
    std::int32_t m_visibility = 1;

    void Read(mfc::CArchive& ar);
};

struct gcPolylineData
{
    // Smallest stream form: values A, B, C and the point count.
    static constexpr std::uint64_t kMinStreamBytes = 16;

    std::int32_t m_kind = 0;
    std::vector<std::uint8_t> m_kindData; // 8-byte entries, raw
    std::vector<suPoint3> m_points;
    std::int32_t m_valueA = 0;
    std::int32_t m_valueB = 0;
    std::int32_t m_valueC = 0;
    std::optional<gcLineStyleData> m_style;
    std::int32_t m_valueD = 0;
    std::int32_t m_valueE = 0;
    std::int32_t m_valueF = 0;
    std::int32_t m_valueG = -1;

    // Points are 2 floats each in 2D mode (carried through the current plane transform),
    // else 3; a polyline without points ends after its count.
    void Read(mfc::CArchive& ar);
};

struct gcPolylineGroupData
{
    // Smallest stream form: five ints and the polyline count.
    static constexpr std::uint64_t kMinStreamBytes = 24;

    std::int32_t m_values[5] = {-1, 6, -1, 1, 0};
    std::vector<gcPolylineData> m_polylines;

    void Read(mfc::CArchive& ar);
};

// An int count, then that many polylines appended to the list (sized before the read),
// each once it has been read whole.
// A count that is not positive reads nothing more.
void gcReadPolylineList(mfc::CArchive& ar, std::vector<gcPolylineData>& list);
