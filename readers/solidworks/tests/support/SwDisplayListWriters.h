#pragma once
// Descriptions of the shared display-list forms (placements, boxes, polylines, styles,
// polyline groups, display items, buckets) with the defaults a new record has, and a
// writer per form that lays the description down as a file of the given version does.
#include "readers/solidworks/tests/support/SwStreamBuilder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace swtest
{

using Rows = std::array<Vec3, 3>;
inline constexpr Rows kUnitRows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

struct TransformDesc
{
    bool hasRotation = false;
    Rows rows = kUnitRows;
    Vec3 translation;
    double scale = 1.0;
    std::uint8_t ignored = 0;
};
void WriteTransform(StreamBuilder& s, const TransformDesc& t);

// The 120-byte raw form.
struct RawTransformDesc
{
    Rows rows = kUnitRows;
    std::int32_t identityFlag = 1;
    Vec3 translation;
    double scale = 1.0;
    std::int32_t parity = 0;
};
void WriteRawTransform(StreamBuilder& s, const RawTransformDesc& t);

struct BoxDesc
{
    Vec3 pointA;
    Vec3 low{-1, -1, -1};
    Vec3 high{1, 1, 1};
    double value = -2.0;
};
void WriteBox(StreamBuilder& s, const BoxDesc& b);

struct LineStyleDesc
{
    std::u16string name;
    std::int32_t width = -1;    // before 4100
    std::int16_t widthCode = 0; // from 4100, with widthValue
    float widthValue = 0;
    std::int32_t valueH = -1;
    std::int32_t visibility = 1; // stored from 2688
};
void WriteLineStyle(StreamBuilder& s, const LineStyleDesc& style, std::uint32_t version);

struct PolylineDesc
{
    std::int32_t valueA = 0;
    std::int32_t valueB = 0;
    std::int32_t valueC = 0;
    // Written as floats; in 2D mode only x and y.
    std::vector<Vec3> points;
    // Overrides the point count written (for negative counts); the points still follow.
    std::optional<std::int32_t> pointCount;
    std::optional<LineStyleDesc> style;
    std::int32_t kind = 0;
    std::vector<std::uint8_t> kindData; // 8 bytes an entry, kinds 1 to 3
    std::int32_t valueD = 0;
    std::int32_t valueE = 0;
    std::int32_t valueF = 0;
    std::int32_t valueG = -1;
};
void WritePolyline(StreamBuilder& s, const PolylineDesc& p, std::uint32_t version, bool twoD);
// An int count and the polylines.
void WritePolylineList(StreamBuilder& s, const std::vector<PolylineDesc>& list,
                       std::uint32_t version, bool twoD);

struct PolylineGroupDesc
{
    std::array<std::int32_t, 5> values{-1, 6, -1, 1, 0};
    std::int32_t extra = 0; // versions 1860 to 1866
    std::vector<PolylineDesc> polylines;
};
void WritePolylineGroup(StreamBuilder& s, const PolylineGroupDesc& g, std::uint32_t version,
                        bool twoD);

// A display item. The fields of its type are taken in stream order from the lists below
// (missing ones are written as zeros); the size field is the bytes written unless given.
struct DisplayItemDesc
{
    std::int32_t type = 0;
    std::optional<std::int32_t> size;
    std::vector<Vec3> points; // points and vectors
    std::vector<std::int32_t> ints;
    std::vector<double> doubles;
    std::vector<std::u16string> strings;
    std::vector<std::pair<std::int16_t, float>> widthPairs;
    std::optional<TransformDesc> transform;
    std::uint32_t flags = 0;                    // types 4 and 18 (bit 0)
    std::vector<std::uint32_t> characterValues; // types 7, 15, 18
    std::optional<std::int32_t> characterCount; // type 18 from 2796; defaults to the list size
    std::vector<std::uint8_t> rawPayload;       // types the format does not list
};
void WriteDisplayItem(StreamBuilder& s, const DisplayItemDesc& item, std::uint32_t version);
// A count and the items.
void WriteDisplayList(StreamBuilder& s, const std::vector<DisplayItemDesc>& items,
                      std::uint32_t version);

// One entry of a bucket's four trailing blocks: an object and polylines, both dropped.
struct DroppedEntryDesc
{
    // Writes the object (null by default).
    std::function<void(StreamBuilder&)> object;
    std::vector<PolylineDesc> polylines;
};

struct BucketDesc
{
    Vec3 viewDirection{0, 0, 1};
    std::int32_t valueJ = 0;
    std::int32_t valueK = 0;
    double factor = 1.0;
    std::int32_t valueL = 25;
    std::int32_t twoDFlag = 0; // from 1181
    TransformDesc planeTransform;
    std::array<std::vector<PolylineDesc>, 11> lists;
    std::vector<PolylineGroupDesc> groups; // before 2650
    std::vector<DisplayItemDesc> displayList1;
    std::vector<DisplayItemDesc> displayList2;
    std::int32_t keyValue = 0;                                         // from 1236
    std::vector<std::pair<std::uint16_t, std::u16string>> wordStrings; // from 2650
    std::array<std::vector<DroppedEntryDesc>, 4> dropped;              // from 2771
};
// Polylines are written in 2D when the bucket sets its 2D flag, or, before 1181 (no flag),
// when the state it is read in is 2D already.
void WriteBucket(StreamBuilder& s, const BucketDesc& b, std::uint32_t version,
                 bool outerTwoD = false);

} // namespace swtest
