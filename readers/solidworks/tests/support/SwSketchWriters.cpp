/*
 * Writes a sketch bitmap object: from 1904 a run of leading node fields, then the bitmap data as a
 * nested object, then from 1900 an optional placement. Most leading fields hold fixed fillers, and
 * the description controls only the name, folder and strings.
 */
#include "readers/solidworks/tests/support/SwSketchWriters.h"

namespace swtest
{

// The three doubles go out as second, first, third, not in the order of their names.
void WriteSketchBitmapData(StreamBuilder& s, const SketchBitmapDataDesc& d, std::uint32_t version)
{
    s.Point(d.point).Double(d.second).Double(d.first).Double(d.third);
    s.Int32(d.ints[0]).Int32(d.ints[1]);
    if (version >= 1828)
        s.Int32(d.valueB1);
    if (version >= 1900)
        s.String(d.streamName);
    if (version >= 2956)
        s.Int32(d.valueB2);
    if (version >= 2993)
        for (std::int32_t value : d.valuesB3)
            s.Int32(value);
    if (version >= 3060)
        s.Byte(d.byteB4);
}

void WriteSketchBitmap(StreamBuilder& s, const SketchBitmapDesc& d, std::uint32_t version)
{
    if (version >= 1904)
    {
        if (d.nodeName)
        {
            s.NewObject("moNodeName_c");
            s.String(*d.nodeName);
        }
        else
        {
            s.Null();
        }
        for (std::int32_t i = 0; i < 8; ++i)
            s.Int32(100 + i);
        s.Byte(7);
        for (std::int32_t i = 0; i < 4; ++i)
            s.Int32(200 + i);
        s.Double(2.5).Int32(-1);
        // A folder is its class header alone; no fields follow it.
        if (d.folder)
            s.NewObject("moFolder_c");
        else
            s.Null();
        if (version >= 2011)
            s.String(d.headerString);
        if (version >= 2024)
            s.Byte(1);
        if (version >= 2057)
        {
            // The settings block of component properties.
            s.Int16(1).Int16(2).Byte(3).Int32(4).Int16(5).Int16(6);
            // The block takes 13 bytes up to 4099 and 17 from 4100.
            if (version > 4099)
                s.UInt32(7);
        }
        if (version >= 2342)
            s.Int32(8);
        if (version >= 2461)
            s.Int32(9);
        // Only 2645 to 2664 have this flag, and the string follows only when it is not zero. From
        // 2665 a plain int is written instead.
        if (version >= 2645 && version < 2665)
        {
            s.Byte(d.optionalStringFlag);
            if (d.optionalStringFlag != 0)
                s.String(d.optionalString);
        }
        if (version >= 2665)
            s.Int32(10);
        if (version >= 2763)
            s.Byte(11).Byte(12);
    }
    s.NewObject("moSketchBitmapData_c");
    WriteSketchBitmapData(s, d.data, version);
    // Versions 1900 to 1903 have this flag although they lack the leading fields.
    if (version >= 1900)
    {
        s.Int32(d.placement ? 1 : 0);
        if (d.placement)
            WriteTransform(s, *d.placement);
    }
}

} // namespace swtest
