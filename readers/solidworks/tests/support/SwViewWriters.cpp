/*
 * Lays down view, layer, line-font and tessellation records field by field, in stream order,
 * through a StreamBuilder. The version passed in decides which fields exist: a field outside its
 * range is skipped without a trace, whatever the description holds. Nested objects travel as
 * ObjectWriter functions that write their class tag and fields when their slot is reached, which
 * keeps the index numbering in stream order. The order of the statements is the format itself, and
 * it does not follow the version numbers, so a new field must go exactly where the stream has it.
 */
#include "readers/solidworks/tests/support/SwViewWriters.h"

#include <cstring>

namespace swtest
{

namespace
{

// Gives the elements' memory as raw bytes, so they keep the host's byte order and match the
// builder's little-endian fields on a little-endian host. The element type must be trivially
// copyable.
template <typename T> std::vector<std::uint8_t> BytesOf(const std::vector<T>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// One int (or float, or byte) per element; none when empty.
template <typename T> void WriteValueArray(StreamBuilder& s, const std::vector<T>& values)
{
    // An absent array is a single zero int, with no grow step, type or count after it.
    if (values.empty())
    {
        s.NoDynArray();
        return;
    }
    // Three 32-bit ints give the header 4, 10, 1, 3 and then 12 bytes of elements.
    s.DynArray(sizeof(T), 10, 1, static_cast<std::int32_t>(values.size()), BytesOf(values));
}

// One 12-byte element of three floats per point.
void WritePointArray(StreamBuilder& s, const std::vector<Vec3>& points)
{
    if (points.empty())
    {
        s.NoDynArray();
        return;
    }
    std::vector<float> floats;
    for (const Vec3& p : points)
    {
        floats.push_back(static_cast<float>(p.x));
        floats.push_back(static_cast<float>(p.y));
        floats.push_back(static_cast<float>(p.z));
    }
    // The count is in points, not floats: two points give element size 12, count 2 and 24 bytes of
    // data.
    s.DynArray(12, 100, 2, static_cast<std::int32_t>(points.size()), BytesOf(floats));
}

void WriteAppearances(StreamBuilder& s, const std::vector<AppearanceDesc>& appearances,
                      std::uint32_t version)
{
    s.Int32(static_cast<std::int32_t>(appearances.size()));
    for (const AppearanceDesc& a : appearances)
        WriteAppearance(s, a, version);
}

// A new object of a class whose fields a writer lays down.
template <typename Desc>
ObjectWriter NewObjectWriter(const char* className,
                             void (*write)(StreamBuilder&, const Desc&, std::uint32_t), Desc d,
                             std::uint32_t version)
{
    // The function owns its copy of the description, so it can run after the caller's is gone. The
    // class name is held only as a pointer and must outlive the function, as a string literal
    // does. Each run writes another new object with its own index.
    return [className, write, d = std::move(d), version](StreamBuilder& s)
    {
        s.NewObject(className);
        write(s, d, version);
    };
}

} // namespace

void WriteObjectSlot(StreamBuilder& s, const ObjectWriter& object)
{
    if (object)
        object(s);
    else
        s.Null();
}

ObjectWriter VisualPropertiesObject(VisualPropertiesDesc d, std::uint32_t version)
{
    return NewObjectWriter("moVisualProperties_c", &WriteVisualProperties, std::move(d), version);
}

void WriteObjectArray(StreamBuilder& s, const std::vector<ObjectWriter>& elements)
{
    // Empty elements are counted too and come out as nulls, so positions in the array are kept.
    s.Count(static_cast<std::uint32_t>(elements.size()));
    for (const ObjectWriter& element : elements)
        WriteObjectSlot(s, element);
}

void WriteViewBucket(StreamBuilder& s, const ViewBucketDesc& d, std::uint32_t v)
{
    WriteBucket(s, d.bucket, v);
    // The flag is a 32-bit int and is written even when no transform follows.
    s.Int32(d.placement ? 1 : 0);
    if (d.placement)
        WriteTransform(s, *d.placement);
    // Before 1290 the flag is missing as well, not just the transform, so a second placement in
    // the description has no effect.
    if (v >= 1290)
    {
        s.Int32(d.secondPlacement ? 1 : 0);
        if (d.secondPlacement)
            WriteTransform(s, *d.secondPlacement);
    }
    s.Int32(d.valueWA);
    for (const std::int32_t value : d.valuesWBToWF)
        s.Int32(value);
    s.Int32(d.flags);
    // The children have a plain 32-bit count, unlike WriteObjectArray with its 16-bit count and
    // escape, so the two are not interchangeable.
    s.Int32(static_cast<std::int32_t>(d.children.size()));
    for (const ObjectWriter& child : d.children)
        WriteObjectSlot(s, child);
    // Both ends are inclusive: 2627 and 2649 have the list, 2650 does not.
    if (v >= 2627 && v <= 2649)
    {
        s.Int32(static_cast<std::int32_t>(d.triples.size()));
        for (const auto& triple : d.triples)
            s.Int32(triple[0]).Int32(triple[1]).Int32(triple[2]);
    }
    if (v >= 3217)
        WriteObjectSlot(s, d.visualProperties);
}

void WriteLegacyComponentHeader(StreamBuilder& s, const ComponentDataDesc& d)
{
    s.String(d.name);
    WriteTransform(s, d.transform);
    WriteBox(s, d.box);
    WriteObjectSlot(s, d.visualProperties);
}

void WriteComponentData(StreamBuilder& s, const ComponentDataDesc& d, std::uint32_t v)
{
    // The older header is also the start of the full record, so a change to it affects both forms.
    WriteLegacyComponentHeader(s, d);
    s.String(d.valueCS1).Int32(d.flagCF).Int32(d.valueCV).Int64(d.time);
    s.String(d.valueCS2).String(d.valueCS3);
    if (v >= 1897)
        s.Int32(d.valueCW);
    if (v >= 2149)
    {
        s.Int32(static_cast<std::int32_t>(d.values.size()));
        for (const std::int32_t value : d.values)
            s.Int32(value);
    }
    if (v >= 2725)
    {
        s.Int32(d.kindCK);
        // Kind 6 ends this part after the kind itself; any other kind is followed by the two ints.
        if (d.kindCK != 6)
            s.Int32(d.valueCX).Int32(d.valueCY);
    }
    if (v >= 2971)
        s.Double(d.valueCD);
    if (v >= 3531)
        s.Int32(d.visible);
    // The five values arrive in steps: 3551 has two of them, 3555 has four and 3602 has all five.
    if (v >= 3551)
        s.Int32(d.valuesCZ[0]).Int32(d.valuesCZ[1]);
    if (v >= 3555)
        s.Int32(d.valuesCZ[2]).Int32(d.valuesCZ[3]);
    if (v >= 3602)
        s.Int32(d.valuesCZ[4]);
}

void WriteSplitter(StreamBuilder& s, const SplitterDesc& d, std::uint32_t v)
{
    s.UInt16(d.rows).UInt16(d.columns);
    for (const std::uint16_t value : d.headerValues)
        s.UInt16(value);
    // No pane count is written, so the rows and columns above are the only hint of how many panes
    // follow.
    for (const PaneDesc& pane : d.panes)
    {
        WriteTransform(s, pane.placementA);
        WriteTransform(s, pane.placementB);
        s.Int16(pane.valuePA);
        // The later field comes first in the stream. A pane of version 500 has valuePA followed
        // directly by valuePC; from 1117 valuePB sits between them.
        if (v >= 1117)
            s.UInt16(pane.valuePB);
        if (v >= 438)
            s.Double(pane.valuePC);
        if (v >= 3035)
            s.String(pane.valuePD);
    }
}

void WriteUserModelEnv(StreamBuilder& s, const UserModelEnvDesc& d, std::uint32_t v)
{
    s.String(d.valueUE);
    WriteSplitter(s, d.layout1, v);
    if (v >= 904)
        s.Int32(d.valueUA).Int32(d.valueUB);
    if (v >= 1301)
        WriteSplitter(s, d.layout2, v);
    if (v >= 2278)
        s.Int32(d.valueUC).Int32(d.valueUD);
    if (v >= 3926)
        s.Int32(d.valueUF);
}

void WriteLayerMgr(StreamBuilder& s, const LayerMgrDesc& d)
{
    // The two lists have separate counts and keys, and nothing here ties an entry of one to an
    // entry of the other.
    s.Count(static_cast<std::uint32_t>(d.names.size()));
    for (const auto& [key, name] : d.names)
        s.Int32(key).String(name);
    s.Count(static_cast<std::uint32_t>(d.values.size()));
    for (const auto& [key, value] : d.values)
        s.Int32(key).Int32(value);
}

void WriteLineFontConfig(StreamBuilder& s, const LineFontConfigDesc& d, std::uint32_t v)
{
    s.String(d.lineFontName);
    // From 4100 a 16-bit code and a float, 6 bytes, take the place of the 2-byte width; the two
    // forms never occur together.
    if (v >= 4100)
        s.Int16(d.widthCode).Float(d.widthValue);
    else
        s.Int16(d.width);
    if (v >= 3231)
        s.Int16(d.valueLW);
}

void WriteLineFontMgr(StreamBuilder& s, const std::vector<LineFontPairDesc>& pairs, std::uint32_t v)
{
    // This count is a bare 16-bit field with no escape, so it can hold at most 65535 pairs.
    s.UInt16(static_cast<std::uint16_t>(pairs.size()));
    for (const LineFontPairDesc& pair : pairs)
    {
        s.String(pair.category);
        // The category is written either way; without a configuration a null fills the object's
        // slot and the next pair follows.
        if (!pair.configuration)
        {
            s.Null();
            continue;
        }
        s.NewObject("uiLFConfig_c");
        WriteLineFontConfig(s, *pair.configuration, v);
    }
}

void WriteFaceMesh(StreamBuilder& s, const FaceMeshDesc& d, std::uint32_t v)
{
    s.Int32(d.valueV);
    // An explicit stripCount replaces only this int. The array below still carries its own count
    // from stripLengths, so the two can differ.
    s.Int32(d.stripCount.value_or(static_cast<std::int32_t>(d.stripLengths.size())));
    WriteValueArray(s, d.stripLengths);
    WritePointArray(s, d.positions);
    WritePointArray(s, d.normals);
    if (v >= 990)
    {
        WriteValueArray(s, d.stripCodes);
        WriteValueArray(s, d.codeCounts);
        // These elements are bytes, so the array's element size is 1 where its neighbours have 4.
        if (v >= 1332)
            WriteValueArray(s, d.codeExtras);
    }
    if (v >= 1254 && v <= 2672)
    {
        WriteValueArray(s, d.extraListX);
        WriteValueArray(s, d.extraListY);
    }
    // Before 817 the parameters are a dynamic array; from then on they are a flag, a count and
    // plain floats. Two values take 24 bytes in the first form and 16 in the second. In the newer
    // form hasParameters decides: when false the values are left out even if present, and when
    // true with no values a zero count is written.
    if (v < 817)
        WriteValueArray(s, d.parameters);
    else
    {
        s.Int32(d.hasParameters ? 1 : 0);
        if (d.hasParameters)
        {
            s.Int32(static_cast<std::int32_t>(d.parameters.size()));
            for (const float value : d.parameters)
                s.Float(value);
        }
    }
    s.Int32(d.valueW).Int32(d.valueZ);
    WriteBox(s, d.box);
    s.Double(d.valueDA);
    // The upper bound is exclusive, so 2011 is the last version with this int.
    if (v >= 1182 && v < 2012)
        s.Int32(d.ignoredInt);
    if (v >= 1254)
        s.Int32(d.hasExtras2);
    if (v >= 1276 && v < 3182)
        WriteValueArray(s, d.droppedArray);
    if (v >= 1674)
        s.Int32(d.valueAA);
    if (v >= 2090)
        s.Int32(d.valueAB);
    if (v >= 2107)
    {
        s.Int32(d.valueAC).Int32(d.valueAD);
        for (const float value : d.floatsF)
            s.Float(value);
    }
    if (v >= 2305)
    {
        // The flag follows from whether there are coordinates. When it is 0 nothing comes after
        // it, not even the zero int of an empty array.
        s.Int32(d.textureCoordinates.empty() ? 0 : 1);
        if (!d.textureCoordinates.empty())
        {
            std::vector<float> floats;
            for (const auto& uv : d.textureCoordinates)
                floats.insert(floats.end(), uv.begin(), uv.end());
            // One element is a pair of floats, so three pairs give element size 8, count 3 and 24
            // bytes.
            s.DynArray(8, 100, 2, static_cast<std::int32_t>(d.textureCoordinates.size()),
                       BytesOf(floats));
        }
        // One flag covers both arrays. If only one of them has values, the other is still written,
        // as an empty array.
        const bool second = !d.secondSetA.empty() || !d.secondSetB.empty();
        s.Int32(second ? 1 : 0);
        if (second)
        {
            WriteValueArray(s, d.secondSetA);
            WriteValueArray(s, d.secondSetB);
        }
    }
    if (v >= 2407)
    {
        s.Int32(d.edgeData ? 1 : 0);
        if (d.edgeData)
        {
            const FaceEdgeDesc& e = *d.edgeData;
            s.Int32(e.value1).Int32(e.value2);
            WriteValueArray(s, e.array1);
            WriteValueArray(s, e.array2);
            s.Int32(e.value3);
            WriteValueArray(s, e.array3);
            WriteValueArray(s, e.array4);
            WriteValueArray(s, e.array5);
            if (v >= 2418)
            {
                // The frame has its own flag inside the edge data, so versions 2407 to 2417 store
                // edge data without it. When present it is three points, 72 bytes.
                s.Int32(e.frame ? 1 : 0);
                if (e.frame)
                    for (const Vec3& axis : *e.frame)
                        s.Point(axis);
            }
        }
    }
    if (v >= 2597 && v < 3196)
        WriteObjectSlot(s, d.droppedObject);
}

void WriteFace(StreamBuilder& s, const FaceDesc& d, std::uint32_t v)
{
    // The mesh is written in place, with no class tag and no index of its own; only the face
    // around it is an object.
    WriteFaceMesh(s, d.mesh, v);
    WriteObjectSlot(s, d.visualProperties);
    if (v >= 4056)
        s.Int32(d.valueU);
}

ObjectWriter FaceObject(FaceDesc d, std::uint32_t version)
{
    return NewObjectWriter("uoTempFaceTessData_c", &WriteFace, std::move(d), version);
}

void WriteBody(StreamBuilder& s, const BodyDesc& d, std::uint32_t v)
{
    WriteObjectArray(s, d.faces);
    if (v >= 1287)
        s.Int32(d.valueR);
    if (v >= 2091)
        s.Int32(d.valueS);
    if (v >= 2131)
        s.Int32(d.valueT);
    if (v >= 2891)
        WriteObjectSlot(s, d.visualProperties);
    if (v >= 4056)
        WriteAppearances(s, d.appearances, v);
}

ObjectWriter BodyObject(BodyDesc d, std::uint32_t version)
{
    return NewObjectWriter("uoTempBodyTessData_c", &WriteBody, std::move(d), version);
}

// Only the index comes from the caller; the other values are fixed placeholders. The empty braces
// stand for default transforms and a default display list.
void WriteDisplayListHeaderEntry(StreamBuilder& s, std::int32_t index, std::uint32_t v)
{
    s.Int32(index);
    WriteTransform(s, {});
    WriteTransform(s, {});
    if (v >= 2999)
        s.String(u"entry");
    s.Int32(1).Int32(2);
    if (v >= 2375)
        s.Int32(3);
    s.Null();
    if (v >= 773)
        WriteDisplayList(s, {}, v);
}

void WritePartRecord(StreamBuilder& s, const PartRecordDesc& d, std::uint32_t v)
{
    WriteObjectArray(s, d.bodies);
    if (v >= 998)
        WriteObjectSlot(s, d.visualProperties);
    if (v >= 1271)
        s.Int64(d.timeStamp);
    if (v >= 2131)
    {
        // A single count serves both lists, so listQ must be as long as listP or the fields after
        // it shift. With two entries each, the block is the count and four ints, 20 bytes.
        s.Int32(static_cast<std::int32_t>(d.listP.size()));
        for (const std::int32_t value : d.listP)
            s.Int32(value);
        for (const std::int32_t value : d.listQ)
            s.Int32(value);
    }
    if (v >= 4056)
        WriteAppearances(s, d.appearances, v);
}

void WriteShd(StreamBuilder& s, const ShdDesc& d, std::uint32_t v)
{
    // Before 931 only the short header is written, and the component data's other fields are
    // ignored.
    if (v < 931)
        WriteLegacyComponentHeader(s, d.componentData);
    else
        WriteComponentData(s, d.componentData, v);
    WriteObjectSlot(s, d.partRecord);
    if (v >= 3183)
        s.Int32(d.valueAE);
    if (v >= 3551)
    {
        // The child record's slot follows the array even when there are no children, as a null if
        // it is empty.
        WriteObjectArray(s, d.children);
        WriteObjectSlot(s, d.childRecord);
    }
    if (v >= 3959)
        s.Int32(d.valueAF);
    if (v >= 4056)
        WriteAppearances(s, d.appearances, v);
}

void WriteWfr(StreamBuilder& s, const WfrDesc& d, std::uint32_t v)
{
    // The same switch at 931 as in WriteShd, so both records begin alike in any given version.
    if (v < 931)
        WriteLegacyComponentHeader(s, d.componentData);
    else
        WriteComponentData(s, d.componentData, v);
    WriteObjectSlot(s, d.viewBucket);
    WritePolylineList(s, d.polylines, v, false);
    s.Int32(d.valueAG);
}

} // namespace swtest
