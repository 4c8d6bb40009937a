/*
 * Lays down whole display-list streams field by field, with version checks deciding which fields
 * exist. Parts and assemblies share one header writer, while a drawing writes bucket lists, sheets
 * and then its models. Nested records are closures that hold their description and version and run
 * when their slot is reached, so object indices become known only during writing. Fields follow
 * each other by position, so one that is added, dropped or moved shifts all that comes after it.
 */
#include "readers/solidworks/tests/support/SwModelWriters.h"

namespace swtest
{

namespace
{

// What a part's and an assembly's display lists begin with, up to the header entries; the
// two kinds hold the double and the leading list in opposite order.
void WriteModelHeader(StreamBuilder& s, std::int32_t entries, std::uint32_t v, bool assembly)
{
    s.Int32(entries);
    WriteBox(s, {});
    // The double needs 4043 or later and the list a version before 773, so a stream holds at most
    // one of them.
    if (!assembly && v >= 4043)
        s.Double(0.5);
    if (v < 773)
        WriteDisplayList(s, {}, v);
    if (assembly && v >= 4043)
        s.Double(0.5);
    s.Null(); // window layout
    if (v >= 767)
        s.Null(); // line fonts
    if (v >= 3229)
        WriteTransform(s, {});
    // Must write exactly as many entries as the count at the start of the header says.
    for (std::int32_t i = 0; i < entries; ++i)
        WriteDisplayListHeaderEntry(s, i, v);
}

// Before 3946 a sheet's bucket is an object with its own class header; from 3946 it is a bare
// bucket after a count of 1.
void WriteSheet(StreamBuilder& s, std::uint32_t v)
{
    if (v < 3946)
    {
        s.NewObject("uiViewBucket_c");
        WriteViewBucket(s, {}, v);
    }
    else
    {
        s.Int32(1);
        WriteViewBucket(s, {}, v);
    }
    WriteTransform(s, {});
    WriteTransform(s, {});
    s.Int32(1).Double(1).Double(2).Double(3).Double(4);
    if (v >= 2754)
        s.Double(5).Double(6).Double(7).Double(8);
    s.Int32(2);
    if (v >= 767)
        s.Int32(3).Int32(4).Int32(5);
    if (v >= 1861)
        s.Int32(6).Int32(7);
    // Two separate version ranges have this array: 777 to 2605 and 2758 onwards. A sheet at 2700
    // goes straight on to the next field.
    if ((v >= 777 && v < 2606) || v >= 2758)
        WriteObjectArray(s, {VisualPropertiesObject({}, v)});
    if (v >= 1337)
    {
        s.Double(0.5);
        WriteBox(s, {});
    }
    if (v >= 1882)
        s.Int32(1).Double(1).Double(2).Double(3);
    if (v >= 2283)
        s.Int32(1).Double(1).Double(2).Double(3);
    if (v >= 2366)
    {
        s.Int32(2);
        s.Int32(1).Double(1).Double(2).Double(3);
        s.Int32(0);
        s.Int32(1).Double(0).Double(0).Double(1); // one vector
    }
    if (v >= 2607)
        s.Double(1).Double(2).Double(3).Double(4).Byte(1).Int32(8);
    if (v >= 2755)
        s.Int32(9);
    if (v >= 3292)
        s.Int32(10);
    if (v >= 3668)
        s.Int32(11);
    if (v >= 3954)
        WriteRawTransform(s, {});
}

} // namespace

// With present at 0 the stream is that single int. Otherwise the header, the properties slot and
// the part record follow, and the trailing int needs both version 1900 and its flag.
StreamBuilder PartStream(const PartStreamDesc& d)
{
    const std::uint32_t v = d.version;
    StreamBuilder s;
    s.Int32(d.present);
    if (d.present == 0)
        return s;
    WriteModelHeader(s, d.headerEntries, v, false);
    s.Int32(9);
    s.Int32(0); // no object array
    WriteObjectSlot(s, d.headerProperties);
    WritePartRecord(s, d.part, v);
    if (v >= 1900 && d.trailingInt)
        s.Int32(13);
    return s;
}

StreamBuilder AssemblyStream(const AssemblyStreamDesc& d)
{
    const std::uint32_t v = d.version;
    StreamBuilder s;
    s.Int32(1);
    WriteModelHeader(s, 1, v, true);
    // This count comes from the description, not from the number of records: Assembly() leaves it
    // at 1 and gives three records. Zero ends the stream here.
    s.Int32(d.components);
    if (d.components == 0)
        return s;
    s.Int32(0); // no object array
    s.Null();   // the header's properties
    // When cut, the count is one too high: three records are announced as 4, and the stream ends
    // where the fourth would begin.
    s.Count(static_cast<std::uint32_t>(d.records.size() + (d.cutInsideRecords ? 1 : 0)));
    for (const ObjectWriter& record : d.records)
        WriteObjectSlot(s, record);
    if (d.cutInsideRecords)
        return s;
    if (v >= 1900 && d.trailingInt)
        s.Int32(13);
    return s;
}

// Can end early at four points: nothing present, a cut second list, a version before 1861, or no
// models.
StreamBuilder DrawingStream(const DrawingStreamDesc& d)
{
    const std::uint32_t v = d.version;
    StreamBuilder s;
    s.Int32(d.present);
    if (d.present == 0)
        return s;
    if (v >= 777)
    {
        WriteTransform(s, {});
        WriteTransform(s, {});
    }
    if (v >= 2608)
    {
        s.Int32(static_cast<std::int32_t>(d.lineStyles.size()));
        for (const ObjectWriter& style : d.lineStyles)
            WriteObjectSlot(s, style);
    }
    if (v >= 767)
        s.Null(); // line fonts
    if (v >= 3160)
        WriteObjectSlot(s, d.layers);
    if (v >= 808)
        s.Int32(2).Int32(1).Int32(2);
    s.Int32(1); // first bucket list
    WriteViewBucket(s, {}, v);
    if (v >= 767)
        s.Double(1).Double(2);
    if (v >= 1331)
        s.String(u"Sheet1");
    if (v >= 3259)
        s.Int32(1);
    if (v >= 3288)
        s.Int32(2);
    if (v >= 3983)
        WriteTransform(s, {});
    // Two sheets follow in either case; when cut, the list claims 3 and the stream stops after the
    // second.
    s.Int32(d.cutSecondList ? 3 : 2); // second bucket list
    WriteSheet(s, v);
    WriteSheet(s, v);
    if (d.cutSecondList)
        return s;
    if (v < 1861)
        return s;
    s.Int32(d.modelsFlag);
    if (d.modelsFlag == 0)
        return s;
    s.Int32(1).Int32(2);
    if (v >= 1891)
        s.Int32(3).Int32(4);
    // Two blocks of the same shape, each with its own first version: 2100 has only the first, 2438
    // and later have both.
    for (int pass = 0; pass < 2; ++pass)
        if (v >= (pass == 0 ? 2068u : 2438u))
        {
            s.Int32(1).String(u"a");
            s.Int32(0);
        }
    s.Int32(2); // models: a part and an assembly
    for (std::int32_t kind : {1, 0})
    {
        s.Int32(kind).String(u"model");
        // This value moves with the version: from 2346 it follows the name, from 2336 to 2345 it
        // comes after the null below, and before 2336 it is absent.
        if (v >= 2346)
            s.Int16(1);
        s.Int32(0); // no object array
        s.Null();
        if (v >= 2336 && v < 2346)
            s.Int16(1);
        // Kind 1 has its part record written in place, without a class header; kind 0 has an
        // object array holding one assembly record, whose part is an object of its own.
        if (kind != 0)
            WritePartRecord(s, OneFacePart({}, v), v);
        else
            WriteObjectArray(s, {ShdObject(ComponentShd(PartObject(OneFacePart({}, v), nullptr, v)),
                                           "uoTempAssemblySHDData_c", v)});
    }
    // As with the blocks ahead of the models, but from 2319 and 2470.
    for (int pass = 0; pass < 2; ++pass)
        if (v >= (pass == 0 ? 2319u : 2470u))
        {
            s.Int32(1).Int32(7);
            s.Int32(0);
        }
    return s;
}

// The vertices are (0,0,0), (1,2,3) and (2,4,6). They lie on one line, so the triangle has no
// area.
PartRecordDesc OneFacePart(ObjectWriter faceProperties, std::uint32_t v)
{
    FaceDesc face;
    face.mesh.stripLengths = {3};
    for (int k = 0; k < 3; ++k)
    {
        face.mesh.positions.push_back({double(k), 2.0 * k, 3.0 * k});
        face.mesh.normals.push_back({0, 1, 0});
    }
    face.visualProperties = std::move(faceProperties);
    BodyDesc body;
    body.faces.push_back(FaceObject(std::move(face), v));
    PartRecordDesc part;
    part.bodies.push_back(BodyObject(std::move(body), v));
    return part;
}

// The index is known only once the class header is written, so it is passed on through shared
// memory that a back-reference made earlier can still read.
ObjectWriter PartObject(PartRecordDesc d, std::shared_ptr<std::uint32_t> index, std::uint32_t v)
{
    return [d = std::move(d), index, v](StreamBuilder& s)
    {
        const std::uint32_t i = s.NewObject("uoTempPartTessData_c");
        if (index)
            *index = i;
        WritePartRecord(s, d, v);
    };
}

// The index is read when the writer runs, not when it is made. It must not be null, and the
// matching PartObject must have been written to the same stream before.
ObjectWriter BackReferenceTo(std::shared_ptr<std::uint32_t> index)
{
    return [index](StreamBuilder& s) { s.BackReference(*index); };
}

// Only the pointer to the class name is kept, so the text must outlive the writer, as a string
// literal does.
ObjectWriter ShdObject(ShdDesc d, const char* className, std::uint32_t v)
{
    return [d = std::move(d), className, v](StreamBuilder& s)
    {
        s.NewObject(className);
        WriteShd(s, d, v);
    };
}

ShdDesc ComponentShd(ObjectWriter part, TransformDesc transform, std::int32_t visible,
                     ObjectWriter properties)
{
    ShdDesc d;
    d.partRecord = std::move(part);
    d.componentData.transform = transform;
    d.componentData.visible = visible;
    d.componentData.visualProperties = std::move(properties);
    return d;
}

} // namespace swtest
