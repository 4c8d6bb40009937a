/*
 * Builds record contents in two layers. The Body functions write the fields of one class in file
 * order, with settings from small spec structs or arguments; the Record functions wrap such a body
 * in its class record and then in the chunk a table holds. Functions that create chunks take the
 * ArchiveBuilder, whose version sets the length width, so it should be the same one that later
 * writes the file. Field order and widths are the format itself: a changed or missing field shifts
 * everything after it.
 */
#pragma once
// Bodies of the records the hand-built tests need, written from the file layout.
#include "ArchiveBuilder.h"

#include <array>

namespace opennurbs_test
{

inline const std::string kMeshClass = "4ED7D4E4-E947-11D3-BFE5-0010830122F0";
inline const std::string kBrepAliasClass = "F06FC243-A32A-4608-9DD8-A7D2C4CE2A36";
inline const std::string kInstanceRefClass = "F9CFB638-B9D4-4340-87E3-C56E7865D96A";
inline const std::string kIdefClass = "26F8BFF6-2618-417F-A158-153D64A94989";
inline const std::string kLayerClass = "95809813-E985-11D3-BFE5-0010830122F0";
inline const std::string kMaterialClass = "60B5DBBC-E660-11D3-BFE4-0010830122F0";
inline const std::string kNilUuid = "00000000-0000-0000-0000-000000000000";

// storedIndex is written as given, whatever the record's position in its table, so the two can be
// made to disagree.
struct LayerSpec
{
    std::u16string name = u"L";
    int storedIndex = 0;
    int materialIndex = -1;
    std::array<int, 4> colour = {1, 2, 3, 0};
    bool visible = true;
    bool locked = false;
    std::string uuid = "AAAAAAAA-0000-0000-0000-000000000001";
};

// Layer version 1.5.
inline Body LayerBody(const LayerSpec& s)
{
    Body b;
    // The version byte holds the major number in its high four bits and the minor in its low four:
    // 0x15 is 1.5.
    b.U8(0x15).I32(0).I32(s.storedIndex).I32(0).I32(s.materialIndex).I32(0);
    b.U8(s.colour[0]).U8(s.colour[1]).U8(s.colour[2]).U8(s.colour[3]).Zeros(20).WString(s.name);
    b.U8(s.visible).I32(-1).U32(0).F64(0).U8(s.locked).Uuid(s.uuid);
    return b;
}

// Material in the version-4 layout (2.0 around a 1.3 chunk), without textures.
inline Body MaterialBody(const ArchiveBuilder& a, const std::string& uuid, int storedIndex,
                         const std::u16string& name)
{
    Body textures;
    textures.I32(0);
    Body inner;
    inner.Uuid(uuid).I32(storedIndex).WString(name).Uuid(kNilUuid);
    for (int c = 0; c < 6; ++c)
        inner.U32(0x00102030u + c);
    inner.F64(1.0).F64(0.0).F64(0.0).F64(0.5);
    // Nested, not raw: the CRC of the surrounding 1.3 chunk skips these bytes, though its length
    // counts them.
    inner.Nest(a.VersionedChunk(0x40008000u, 1, 0, textures));
    Body b;
    b.U8(0x20).Nest(a.VersionedChunk(0x40008000u, 1, 3, inner));
    return b;
}

struct AttributesSpec
{
    std::string uuid = "BBBBBBBB-0000-0000-0000-000000000001";
    int layer = 0;
    int material = -1;
    int mode = 0;
    int materialSource = 0;
    int minor = 8;
    bool visible = true;
};

// Attributes in the 1.x layout (archive versions 2 to 4).
inline Body Attributes1Body(const AttributesSpec& s)
{
    Body b;
    // minor shares the byte with the major number, so it must stay within 0 to 15; the default 8
    // gives 0x18.
    b.U8(static_cast<std::uint8_t>(0x10 | s.minor))
        .Uuid(s.uuid)
        .I32(s.layer)
        .I32(s.material)
        .U32(0)
        .Zeros(20);
    b.I32(1)
        .U8(static_cast<std::uint8_t>(s.mode))
        .U8(0)
        .U8(0)
        .U8(static_cast<std::uint8_t>(s.materialSource));
    b.WString(u"").WString(u"");
    // Later minor versions append fields: 0 ends after the two strings, 1 adds an integer, and 2
    // or more also adds the visibility byte. Below 2, s.visible has no effect.
    if (s.minor >= 1)
        b.I32(0);
    if (s.minor >= 2)
        b.U8(s.visible);
    return b;
}

// A mesh of the oldest layout (1.0): uncompressed arrays, 4-byte face indices.
inline Body MeshV1Body(const std::vector<std::array<float, 3>>& vertices,
                       const std::vector<std::array<int, 4>>& faces,
                       const std::vector<std::array<float, 3>>& normals = {})
{
    Body b;
    b.U8(0x10)
        .I32(static_cast<std::int32_t>(vertices.size()))
        .I32(static_cast<std::int32_t>(faces.size()));
    b.Zeros(80 + 64).I32(-1).U8(0).Zeros(4).I32(4);
    for (const auto& f : faces)
        for (int corner : f)
            b.I32(corner);
    // The vertex count appears twice, in the header above and again before the array.
    b.I32(static_cast<std::int32_t>(vertices.size()));
    for (const auto& v : vertices)
        b.F32(v[0]).F32(v[1]).F32(v[2]);
    // Without normals only the count 0 is written.
    b.I32(static_cast<std::int32_t>(normals.size()));
    for (const auto& n : normals)
        b.F32(n[0]).F32(n[1]).F32(n[2]);
    b.I32(0).I32(0).I32(0); // texture coordinates, curvatures, colours
    return b;
}

inline Body TriangleBody()
{
    // A face always has four corners; a triangle repeats its third.
    return MeshV1Body({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2, 2}});
}

inline Body InstanceRefBody(const std::string& idefUuid, double dx = 0)
{
    Body b;
    b.U8(0x10).Uuid(idefUuid);
    // Sixteen row-major matrix entries: i = 0, 5, 10 and 15 are the diagonal, and i = 3 ends the
    // first row, where dx is the shift along x.
    for (int i = 0; i < 16; ++i)
        b.F64(i % 5 == 0 ? 1.0 : (i == 3 ? dx : 0.0));
    b.Zeros(48);
    return b;
}

// Instance definition in the version-5 layout.
inline Body IdefBody(const std::string& uuid, const std::vector<std::string>& members,
                     const std::u16string& name)
{
    Body b;
    b.U8(0x10).Uuid(uuid).I32(static_cast<std::int32_t>(members.size()));
    for (const std::string& m : members)
        b.Uuid(m);
    b.WString(name).WString(u"").WString(u"").WString(u"").Zeros(48).U32(0).WString(u"");
    return b;
}

// A B-rep without faces (version 3.2).
inline Body EmptyBrepBody(const ArchiveBuilder& a)
{
    Body b;
    b.U8(0x32);
    Body empty;
    empty.U8(0x10).I32(0);
    // Eight empty arrays, each in a chunk of its own holding a version byte and a count of 0.
    for (int i = 0; i < 8; ++i)
        b.Nest(a.Long(0x40008000u, empty));
    b.Zeros(48);
    // An empty Body still yields a CRC, so these chunks have a length of 4.
    b.Nest(a.Long(0x40008000u, Body()));
    b.Nest(a.Long(0x40008000u, Body()));
    b.I32(0);
    return b;
}

inline ByteVector ObjectRecord(const ArchiveBuilder& a, const ByteVector& classRecord,
                               const Body& attributes, std::uint32_t typeHint = 0x20)
{
    // The order is fixed: type hint, object, attributes, end mark. All four are nested, so b has
    // no raw bytes and the CRC of the record is 0.
    Body b;
    b.Nest(a.Short(0x82000071u, typeHint)).Nest(classRecord).Nest(a.Long(0x02008072u, attributes));
    b.Nest(a.Short(0x8200007Fu, 0));
    return a.Long(0x20008070u, b);
}

inline ByteVector LayerRecord(const ArchiveBuilder& a, const LayerSpec& s)
{
    // As in ObjectRecord, the outer chunk holds nested data only; unlike there, no end mark closes
    // it.
    return a.Long(0x20008050u, Body().Nest(a.ClassRecord(kLayerClass, LayerBody(s))));
}

inline ByteVector MaterialRecord(const ArchiveBuilder& a, const Body& body)
{
    return a.Long(0x20008040u, Body().Nest(a.ClassRecord(kMaterialClass, body)));
}

inline ByteVector IdefRecord(const ArchiveBuilder& a, const Body& body)
{
    return a.Long(0x20008076u, Body().Nest(a.ClassRecord(kIdefClass, body)));
}

} // namespace opennurbs_test
