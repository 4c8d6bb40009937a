#pragma once
// The tessellation of one face: triangle strips with their positions, normals and texture
// coordinates, plus blocks kept only to stay in step with the stream.
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/records/uoBoxData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The optional edge block of a face mesh.
struct uoFaceEdgeData
{
    std::int32_t m_value1 = 0;
    std::int32_t m_value2 = 0;
    std::vector<std::uint8_t> m_array1;
    std::vector<std::uint8_t> m_array2;
    std::int32_t m_value3 = 0;
    std::vector<std::uint8_t> m_array3;
    std::vector<std::uint8_t> m_array4;
    std::vector<std::uint8_t> m_array5;
    std::optional<std::array<suVector3, 3>> m_frame;

    void Read(mfc::CArchive& ar);
};

class uoFaceMeshData
{
public:
    static constexpr std::int32_t kCodeOne = 2024;
    static constexpr std::int32_t kCodeZero = 2016;

    void Read(mfc::CArchive& ar);

    // Codes 2024 and 2016 become 1 and 0, strip by strip, the running index advancing by
    // each strip's code count; any other code, the end of either array or a negative
    // count ends the walk.
    static void NormaliseStripCodes(std::vector<std::int32_t>& codes,
                                    const std::vector<std::int32_t>& codeCounts,
                                    std::int32_t stripCount);

    std::int32_t m_valueV = 0;
    std::int32_t m_stripCount = 0;
    std::vector<std::int32_t> m_stripLengths;
    std::vector<float> m_positions; // x, y, z per vertex
    std::vector<float> m_normals;   // parallel to the positions
    std::vector<std::int32_t> m_stripCodes;
    std::vector<std::int32_t> m_codeCounts;
    std::vector<std::uint8_t> m_codeExtras;
    bool m_hasCodes = false;
    std::vector<std::uint8_t> m_extraListX;
    std::vector<std::uint8_t> m_extraListY;
    bool m_hasExtras = false;
    bool m_hasParameters = false;
    std::vector<double> m_parameters;
    std::int32_t m_valueW = 0;
    std::int32_t m_valueZ = 0;
    uoBoxData m_box;
    double m_valueDA = 0;
    std::int32_t m_valueAA = 0;
    std::int32_t m_valueAB = 0;
    std::int32_t m_valueAC = 0;
    std::int32_t m_valueAD = 1;
    std::optional<std::array<float, 4>> m_floatsF1ToF4;
    std::vector<float> m_textureCoordinates; // u, v per vertex
    std::vector<std::uint8_t> m_secondSetA;
    std::vector<std::uint8_t> m_secondSetB;
    std::optional<uoFaceEdgeData> m_edgeData;
};
