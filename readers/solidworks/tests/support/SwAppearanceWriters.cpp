/*
 * Writes appearance, material, light, line style, edge and surface records into a StreamBuilder,
 * field by field in the layout of a given version. Appearances and visual properties embed a
 * material, which in turn embeds a texture, extra data and user properties, and the same version
 * is passed down to each versioned part. A field the version does not have is left out even if the
 * description sets it. Edge and surface writers put their own class tag in front, while the others
 * leave that to the caller.
 */
#include "readers/solidworks/tests/support/SwAppearanceWriters.h"

namespace swtest
{

void WriteUserProperties(StreamBuilder& s, const std::vector<UserPropertyDesc>& properties)
{
    s.Int32(static_cast<std::int32_t>(properties.size()));
    for (const UserPropertyDesc& p : properties)
    {
        // The kind tells a reader which value follows. A kind other than 0, 1 or 2 is written
        // alone, with no value after it.
        s.Int32(p.kind);
        if (p.kind == 0)
            s.Float(p.floatValue);
        else if (p.kind == 1)
            s.Int32(p.intValue);
        else if (p.kind == 2)
            s.String(p.text);
    }
}

void WriteTexture(StreamBuilder& s, const TextureDesc& t, std::uint32_t version)
{
    for (const double value : t.values)
        s.Double(value);
    s.String(t.path).Int16(t.valueTI).Int32(t.valueTJ);
    // At 3869 the texture ends with valueTJ; from 3870 it is two doubles longer.
    if (version >= 3870)
        s.Double(t.valueT16).Double(t.valueT17);
}

void WriteExtraData(StreamBuilder& s, const ExtraDataDesc& e)
{
    s.Int32(e.value1).Int32(e.value2).String(e.text).Byte(e.byte).Int32(e.value3);
    for (const float value : e.floats)
        s.Float(value);
}

void WriteMaterial(StreamBuilder& s, const MaterialDesc& m, std::uint32_t version)
{
    s.String(m.name).String(m.valueMS2);
    for (const double factor : m.factors)
        s.Double(factor);
    if (version >= 2360)
    {
        // The flag is written even without a texture, because a reader needs it to know whether
        // one follows. Below 2360 there is no flag either, and a texture that is set is dropped.
        s.Int32(m.texture ? 1 : 0);
        if (m.texture)
            WriteTexture(s, *m.texture, version);
    }
    if (version >= 2389)
        for (const std::int32_t value : m.valuesMI)
            s.Int32(value);
    if (version >= 2566)
        s.String(m.valueMS3);
    if (version >= 3508)
        s.Int32(m.valueMI6);
    if (version >= 3870)
    {
        s.Int32(m.extraData ? 1 : 0);
        if (m.extraData)
            WriteExtraData(s, *m.extraData);
    }
    // The user properties close the material in every version, so a new versioned field has to go
    // before them.
    WriteUserProperties(s, m.userProperties);
}

void WriteVisualProperties(StreamBuilder& s, const VisualPropertiesDesc& d, std::uint32_t v)
{
    if (v >= 145)
        s.Int32(d.colour);
    // The conditions follow the field order of the stream and not the version numbers. Version
    // 180, for example, writes colour and secondColour but skips valueVA between them.
    if (v >= 212)
        s.Int32(d.valueVA);
    if (v >= 173)
        s.Int32(d.secondColour);
    WriteMaterial(s, d.material, v);
    if (v >= 2860)
        s.String(d.valueVS1).Int32(d.valueVD);
    if (v >= 2900)
        s.Int32(d.valueVE);
    if (v >= 2902)
        s.String(d.valueVS2);
    if (v >= 3506)
        s.Int32(d.valueVF);
    if (v >= 3669)
        s.Int32(d.valueVG);
}

void WriteAppearance(StreamBuilder& s, const AppearanceDesc& a, std::uint32_t version)
{
    s.Byte(a.kind);
    for (const float value : a.floats)
        s.Float(value);
    s.String(a.name).Byte(a.byte).Int32(a.value);
    s.Int32(static_cast<std::int32_t>(a.ints.size()));
    for (const std::int32_t value : a.ints)
        s.Int32(value);
    WriteTexture(s, a.texture, version);
    WriteMaterial(s, a.material, version);
    // The count is the number of groups, not of integers: two entries write 2 and then eight Int32
    // values.
    s.Int32(static_cast<std::int32_t>(a.entries.size()));
    for (const auto& entry : a.entries)
        for (const std::int32_t value : entry)
            s.Int32(value);
}

const char* LightClassName(LightKind kind)
{
    switch (kind)
    {
    case LightKind::Ambient:
        return "moAmbientLight_c";
    case LightKind::Direction:
        return "moDirectionLight_c";
    case LightKind::Point:
        return "moPointLight_c";
    case LightKind::Spot:
        return "moSpotLight_c";
    case LightKind::Eye:
        return "moEyeLight_c";
    case LightKind::Base:
        // Base leaves the switch and takes the name after it, as would a value outside the
        // enumeration.
        break;
    }
    return "moLight_c";
}

void WriteLight(StreamBuilder& s, const LightDesc& d, std::uint32_t v)
{
    s.Double(d.valueLA);
    // The layout changes as a whole at 1064. The older one has extra doubles and three points
    // around the shared fields and does not contain valueLJ or valueLK.
    if (v >= 1064)
    {
        s.Double(d.valueLD).Double(d.valueLE).Int32(d.colour).Int32(d.valueLI).Int32(d.valueLJ);
        s.Int32(d.valueLK);
        if (v >= 1106)
            s.Int32(d.valueLL);
    }
    else
    {
        s.Double(d.a).Double(d.valueLD).Double(d.valueLE).Double(d.b).Double(d.c);
        s.Point(d.g1).Point(d.g2).Point(d.g3);
        s.Int32(d.colour).Int32(d.valueLI);
    }
    if (v >= 381)
    {
        s.String(d.name);
        // This second string is missing in a middle range of versions: 500 writes both names, 1050
        // only the first, 1108 both again. Below 381 neither is written.
        if (v < 1031 || v >= 1108)
            s.String(d.droppedName);
    }
    if (v >= 3265)
        s.Int32(d.valueLM);
    if (v >= 3330)
        s.Int32(d.valueLN);
    WriteUserProperties(s, d.userProperties);
    // Before 1064 the kind adds no fields, so a direction light of that age ends here without its
    // direction.
    if (v < 1064)
        return;
    switch (d.kind)
    {
    case LightKind::Direction:
        s.Point(d.direction);
        break;
    case LightKind::Point:
        s.Point(d.position);
        break;
    case LightKind::Spot:
        s.Point(d.position).Point(d.aimPoint).Double(d.valueSA);
        // The optional value sits between two fixed fields, so a spot light of version 1064 to
        // 1086 goes straight from valueSA to vectorLV.
        if (v >= 1087)
            s.Double(d.valueSB);
        s.Point(d.vectorLV).Double(d.multiplierLC);
        break;
    default:
        break;
    }
}

void WriteLineStyleRecord(StreamBuilder& s, const LineStyleRecordDesc& d)
{
    // The dash count has 16 bits, so a record can hold at most 65535 dashes.
    s.String(d.name).String(d.description).UInt16(static_cast<std::uint16_t>(d.dashes.size()));
    for (const double dash : d.dashes)
        s.Double(dash);
    s.Byte(d.flag);
}

void WriteEdgeObject(StreamBuilder& s, const EdgeDesc& d)
{
    // Indexed by the numeric value of EdgeKind, so both must keep the same order: Circle is 2 and
    // picks "gcFCCircle_c". A new kind needs its name at the matching place.
    const char* names[] = {"gcFCEdgeData_c", "gcFCLine_c", "gcFCCircle_c", "gcFCEllipse_c"};
    s.NewObject(names[static_cast<int>(d.kind)]);
    s.Point(d.point1).Point(d.point2).Int32(d.valueEA);
    WriteBox(s, d.box);
    s.Int32(d.valueEB);
    switch (d.kind)
    {
    case EdgeKind::Line:
        s.Point(d.origin).Point(d.direction);
        break;
    case EdgeKind::Circle:
        s.Point(d.centre).Double(d.radius).Point(d.axis);
        break;
    case EdgeKind::Ellipse:
        s.Point(d.centre).Double(d.radius).Double(d.radius2).Point(d.vector1).Point(d.vector2);
        break;
    case EdgeKind::Plain:
        break;
    }
}

void WriteSurfaceObject(StreamBuilder& s, const SurfaceDesc& d)
{
    // Indexed by SurfaceKind in the same way: Cylinder is 2 and gives "gcFCCylinder_c".
    const char* names[] = {"gcFCAnalyticData_c", "gcFCPlane_c",  "gcFCCylinder_c",
                           "gcFCCone_c",         "gcFCSphere_c", "gcFCTorus_c"};
    s.NewObject(names[static_cast<int>(d.kind)]);
    // The edges are complete objects with their own tags, and they stand between the surface's tag
    // and its own geometry.
    s.Count(static_cast<std::uint32_t>(d.edges.size()));
    for (const EdgeDesc& edge : d.edges)
        WriteEdgeObject(s, edge);
    switch (d.kind)
    {
    case SurfaceKind::Plane:
        s.Point(d.point).Point(d.vector);
        break;
    // Both kinds have the same fields, so only the class name in the tag tells them apart.
    case SurfaceKind::Cylinder:
    case SurfaceKind::Cone:
        s.Point(d.point).Point(d.vector).Double(d.value1).Double(d.value2);
        break;
    case SurfaceKind::Sphere:
        s.Point(d.point).Double(d.value1);
        break;
    case SurfaceKind::Torus:
        // The torus takes its axis from torusAxis, after the first radius. The general `vector` is
        // not written for it, nor for a sphere.
        s.Point(d.point).Double(d.value1).Point(d.torusAxis).Double(d.torusRadius2);
        break;
    case SurfaceKind::Plain:
        break;
    }
}

} // namespace swtest
