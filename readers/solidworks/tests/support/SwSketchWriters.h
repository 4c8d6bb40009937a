#pragma once
// Descriptions and writers of the sketch-picture records and the node-name and folder
// records they name. Writers of registered classes write the fields only; callers put the
// class tag in front with NewObject.
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"
#include "readers/solidworks/tests/support/SwStreamBuilder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace swtest
{

struct SketchBitmapDataDesc
{
    Vec3 point;
    double first = 0.001; // written after second
    double second = 0.001;
    double third = 0;
    std::array<std::int32_t, 2> ints{};
    std::int32_t valueB1 = 0;               // from 1828
    std::u16string streamName;              // from 1900
    std::int32_t valueB2 = 0;               // from 2956
    std::array<std::int32_t, 4> valuesB3{}; // from 2993
    std::uint8_t byteB4 = 0;                // from 3060
};
void WriteSketchBitmapData(StreamBuilder& s, const SketchBitmapDataDesc& d, std::uint32_t version);

struct SketchBitmapDesc
{
    std::optional<std::u16string> nodeName; // a new moNodeName_c, else null (from 1904)
    bool folder = false;                    // a new moFolder_c, else null (from 1904)
    std::u16string headerString;            // from 2011
    std::uint8_t optionalStringFlag = 0;    // 2645 to 2664
    std::u16string optionalString;          // when the flag is set
    SketchBitmapDataDesc data;              // written as a new object
    std::optional<TransformDesc> placement; // flag from 1900
};
void WriteSketchBitmap(StreamBuilder& s, const SketchBitmapDesc& d, std::uint32_t version);

} // namespace swtest
