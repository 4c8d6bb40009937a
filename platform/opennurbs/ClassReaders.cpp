/*
 * Turns the data of class records into objects: a class UUID is mapped to a ClassKind,
 * ReadClassData picks the reader for that kind, and the reader fills a new object field by field
 * from the cursor. The layouts carry few tags, so fields must be taken in stored order, even those
 * that are dropped, and version numbers decide which fields are present. Readers throw
 * ArchiveError on bad input; ReadClassData turns that into a logged problem and a null result.
 * Composite objects such as B-reps, polycurves and materials get their parts through
 * ReadClassRecord. Object attributes, viewports, compressed buffers and mesh user data have their
 * own entry points here.
 */
#include "platform/opennurbs/ClassReaders.h"

#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_Extrusion.h"
#include "platform/opennurbs/ON_InstanceDefinition.h"
#include "platform/opennurbs/ON_Layer.h"
#include "platform/opennurbs/ON_Material.h"

#include <libdeflate.h>

#include <bit>
#include <cstring>

namespace quorin::opennurbs
{

namespace
{

// One row of the UUID table. Several rows may share a kind, so a further UUID with a known layout
// needs only a new row; ClassKindOf parses the text.
struct ClassAlias
{
    const char* uuid;
    ClassKind kind;
};

// Older writers store some classes under other UUIDs with the same layouts.
const ClassAlias kClasses[] = {
    {"36F53175-72B8-4D47-BF1F-B4E6FC24F4B9", ClassKind::Extrusion},
    {"4ED7D4E4-E947-11D3-BFE5-0010830122F0", ClassKind::Mesh},
    {"60B5DBC5-E660-11D3-BFE4-0010830122F0", ClassKind::Brep},
    {"F06FC243-A32A-4608-9DD8-A7D2C4CE2A36", ClassKind::Brep},
    {"F9CFB638-B9D4-4340-87E3-C56E7865D96A", ClassKind::InstanceRef},
    {"26F8BFF6-2618-417F-A158-153D64A94989", ClassKind::InstanceDefinition},
    {"95809813-E985-11D3-BFE5-0010830122F0", ClassKind::Layer},
    {"60B5DBBC-E660-11D3-BFE4-0010830122F0", ClassKind::Material},
    {"D6FF106D-329B-4F29-97E2-FD282A618020", ClassKind::Texture},
    {"4ED7D4DE-E947-11D3-BFE5-0010830122F0", ClassKind::NurbsSurface},
    {"4760C817-0BE3-11D4-BFFE-0010830122F0", ClassKind::NurbsSurface},
    {"FA4FD4B5-1613-11D4-8000-0010830122F0", ClassKind::NurbsSurface},
    {"4ED7D4DF-E947-11D3-BFE5-0010830122F0", ClassKind::PlaneSurface},
    {"A16220D3-163B-11D4-8000-0010830122F0", ClassKind::RevSurface},
    {"0A8401B6-4D34-4B99-8615-1B4E723DC4E5", ClassKind::RevSurface},
    {"C4CD5359-446D-4690-9FF5-29059732472B", ClassKind::SumSurface},
    {"665F6331-2A66-4CCE-81D0-B5EEBD9B5417", ClassKind::SumSurface},
    {"4ED7D4DD-E947-11D3-BFE5-0010830122F0", ClassKind::NurbsCurve},
    {"5EAF1119-0B51-11D4-BFFE-0010830122F0", ClassKind::NurbsCurve},
    {"76A709D5-1550-11D4-8000-0010830122F0", ClassKind::NurbsCurve},
    {"4ED7D4DB-E947-11D3-BFE5-0010830122F0", ClassKind::LineCurve},
    {"CF33BE2A-09B4-11D4-BFFB-0010830122F0", ClassKind::ArcCurve},
    {"4ED7D4E6-E947-11D3-BFE5-0010830122F0", ClassKind::PolylineCurve},
    {"4ED7D4E0-E947-11D3-BFE5-0010830122F0", ClassKind::PolyCurve},
    {"EF638317-154B-11D4-8000-0010830122F0", ClassKind::PolyCurve},
};

// User data holding a mesh's vertices at full precision (version-5 files).
const ON_UUID kDoubleVerticesUserData = ON_UuidFromString("17F24E75-21BE-4A7B-9F3D-7F85225247E3");

// openNURBS versions at which layouts changed.
constexpr std::uint64_t kMeshMappingTagVersion = 200606010;
// Compared with >= and only together with an archive version of at least 5; the result decides
// which of the two attribute layouts ReadObjectAttributes expects.
constexpr std::uint64_t kAttributes2Version = 200712190;
constexpr std::uint64_t kMaterialV6Version = 2348833910u;
// This bound and kLayerParentVersion are compared with >, so a file stating exactly this version
// still gets the older layout; the other version bounds here include or exclude their own value
// differently, so check the comparison before changing one.
constexpr std::uint64_t kIdefV6Version = 2348834153u;
constexpr std::uint64_t kLayerParentVersion = 200505110;
constexpr std::uint64_t kTransparentColourFixVersion = 200912010;
constexpr int kArchiveV6 = 60;
// From this archive version on, ReadInstanceDefinition takes the chunked layout without looking at
// the next bytes first.
constexpr int kArchiveV7 = 70;

// Bytes of one stored trim: 52 for the index, curve, interval, edge, two vertices, flag, type, iso
// and loop fields, plus the 80 skipped at the end of each pass. It must change together with the
// trim loop in ReadBrep.
constexpr std::size_t kBrepTrimSize = 132;
// Orders above this are refused: no writer makes them and evaluation keeps its tables fixed.
constexpr int kMaxNurbsOrder = 64;
// Deflate never expands its input more than about 1032 times.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// A layout version. Major picks the layout or refuses it; minor says how many trailing fields were
// added to it.
struct Version
{
    int major;
    int minor;
};

// The version is packed in one byte, major in the high four bits and minor in the low four: 0x35
// gives major 3, minor 5. Neither part can go above 15.
Version ReadVer1(ChunkCursor& c)
{
    const std::uint8_t v = c.U8();
    return {v >> 4, v & 15};
}

// ReadChunk takes the chunk's bytes out of the parent as a whole, so dropping the result is enough
// to step over it. A short chunk has a value and no data, which means the cursor is not where the
// caller thinks, so it is refused.
void SkipChunk(ChunkCursor& c, ArchiveContext& context)
{
    Chunk chunk = ReadChunk(c, context);
    if (chunk.IsShort())
        throw ArchiveError("expected a long chunk");
}

// An i32 count, then that many elements read by `read`.
template <typename T, typename Read>
std::vector<T> ReadArray(ChunkCursor& c, std::size_t elementSize, Read read)
{
    // Count runs before the vector is sized, so a corrupt count that could not fit in the bytes
    // left is stopped before any memory is taken for it. With 8-byte elements and 80 bytes left,
    // 10 is the largest count that fits.
    std::vector<T> values(c.Count(c.I32(), elementSize));
    for (T& v : values)
        v = read(c);
    return values;
}

std::vector<int> ReadIntArray(ChunkCursor& c)
{
    return ReadArray<int>(c, 4, [](ChunkCursor& in) { return in.I32(); });
}

std::vector<ON_UUID> ReadUuidArray(ChunkCursor& c)
{
    return ReadArray<ON_UUID>(c, 16, [](ChunkCursor& in) { return in.Uuid(); });
}

// Builds the value byte by byte from little-endian data, so neither the alignment of the pointer
// nor the byte order of the host matters. The bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
// The caller must have four bytes at the pointer.
float LoadFloat(const std::uint8_t* p)
{
    return std::bit_cast<float>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

double LoadDouble(const std::uint8_t* p)
{
    std::uint64_t bits = 0;
    // Runs from the last byte to the first, so that p[0], shifted over by nothing, ends in the
    // lowest eight bits.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

// Decodes `count` elements of `elementSize` bytes; an array of any other length counts as absent.
template <typename T, typename Decode>
std::vector<T> DecodeArray(const std::vector<std::uint8_t>& bytes, std::size_t count,
                           std::size_t elementSize, Decode decode)
{
    std::vector<T> values;
    // The length must match exactly: 4 vertices of 12 bytes need 48 bytes, and a buffer of 36
    // gives an empty result rather than three elements. Callers can therefore rely on an array
    // being either empty or one element per vertex.
    if (count == 0 || bytes.size() != count * elementSize)
        return values;
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = decode(bytes.data() + i * elementSize);
    return values;
}

ON_3fPoint DecodeFloat3(const std::uint8_t* p)
{
    return {LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8)};
}

ON_2fPoint DecodeFloat2(const std::uint8_t* p)
{
    return {LoadFloat(p), LoadFloat(p + 4)};
}

ON_3dPoint DecodeDouble3(const std::uint8_t* p)
{
    return {LoadDouble(p), LoadDouble(p + 8), LoadDouble(p + 16)};
}

// Packs the four bytes in the same little-endian order as ChunkCursor::Color, so a vertex colour
// and a colour read directly agree.
ON_Color DecodeColour(const std::uint8_t* p)
{
    return ON_Color(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                    (std::uint32_t(p[3]) << 24));
}

// An uncompressed array of the oldest mesh layout: a count, then the elements.
std::vector<std::uint8_t> ReadPlainArray(ChunkCursor& c, std::size_t elementSize)
{
    // Once Count has accepted the number, count * elementSize is no more than the bytes left. The
    // bytes are copied into a vector so that this layout and the compressed one both go through
    // DecodeArray.
    const std::size_t count = c.Count(c.I32(), elementSize);
    const auto bytes = c.Bytes(count * elementSize);
    return {bytes.begin(), bytes.end()};
}

// Reads the parts added by later minor versions, in the order they are stored. Nothing marks where
// a part begins, so each one must be consumed even when its value is dropped, or every later read
// would start at the wrong byte. A throw from here is caught in ReadMesh.
void ReadMeshTail(ChunkCursor& c, ArchiveContext& context, Version version, ON_Mesh& mesh)
{
    const std::size_t vertexCount = mesh.m_V.size();
    if (version.minor >= 2)
        c.I32(); // packed-texture rotation
    if (version.major == 3 && version.minor >= 3)
    {
        c.Uuid(); // texture mapping id
        // With no vertices no buffer is read at all, not even a zero size; the vertex arrays of
        // version 3 follow the same rule.
        if (vertexCount > 0)
            mesh.m_S =
                DecodeArray<ON_2dPoint>(ReadCompressedBuffer(c, context), vertexCount, 16,
                                        [](const std::uint8_t* p) {
                                            return ON_2dPoint{LoadDouble(p), LoadDouble(p + 8)};
                                        });
    }
    // Minor version 4 alone is not enough: the chunk is expected only when the library version
    // that wrote the file is recent enough too.
    if (version.minor >= 4 && context.openNurbsVersion >= kMeshMappingTagVersion)
        SkipChunk(c, context);
    if (version.minor >= 5)
        c.Skip(3); // manifold, oriented, solid
    // The order of the tests matters, because c.Bool() consumes a byte. It must run only when the
    // two version tests have shown that the flag is stored.
    if (version.minor >= 6 && context.archiveVersion >= kArchiveV6 && c.Bool())
        return; // n-gons follow; nothing after them is needed
    // As above, the flag byte is read only for a minor version that has it.
    if (version.minor >= 7 && c.Bool())
    {
        int major = 0, minor = 0;
        Chunk chunk = ReadVersionedChunk(c, context, tcode::kAnonymousChunk, major, minor);
        try
        {
            // The doubles are taken only when their stated count equals the number of float
            // vertices; otherwise m_dV is left alone and the float vertices stand. A negative
            // count is turned away before the cast to an unsigned type.
            const std::int32_t count = chunk.data.I32();
            const auto bytes = ReadCompressedBuffer(chunk.data, context);
            if (count >= 0 && static_cast<std::size_t>(count) == vertexCount)
                mesh.m_dV = DecodeArray<ON_3dPoint>(bytes, vertexCount, 24, DecodeDouble3);
        }
        catch (const ArchiveError&)
        {
            // The fault is passed over, but damage under the chunk's CRC is still said.
            FinishChunk(chunk, context);
            throw;
        }
        FinishChunk(chunk, context);
    }
}

// Reads a mesh in its two layouts: major 1 stores plain counted arrays, major 3 compressed
// buffers. Header, faces and vertex arrays must be readable, or the exception ends the mesh; after
// them only refinements follow. The vertex count comes early in the header but is used only when
// the arrays are decoded.
std::unique_ptr<ON_Object> ReadMesh(ChunkCursor& c, ArchiveContext& context)
{
    const Version version = ReadVer1(c);
    if (version.major != 1 && version.major != 3)
        throw ArchiveError("unknown mesh version");
    const std::int32_t vertexCount = c.I32();
    const std::int32_t faceCount = c.I32();
    if (vertexCount < 0 || faceCount < 0)
        throw ArchiveError("negative mesh counts");
    c.Skip(32 + 32 + 16); // texture and surface domains, surface scale
    c.Skip(24 + 24 + 16); // vertex, normal and texture boxes
    c.I32();              // closed flag
    if (c.U8() != 0)
        SkipChunk(c, context); // mesh parameters
    // Four flag bytes, each followed by its chunk only when it is not zero, so the flag and the
    // skip have to stay in one loop.
    for (int i = 0; i < 4; ++i)
        if (c.U8() != 0)
            SkipChunk(c, context); // curvature statistics
    const std::int32_t indexSize = c.I32();
    if (indexSize != 1 && indexSize != 2 && indexSize != 4)
        throw ArchiveError("mesh face index size");
    auto mesh = std::make_unique<ON_Mesh>();
    // Four corners per face, so 100 faces with 2-byte indices need 800 bytes left. The index size
    // is checked first because it is part of this product and chooses how the corners are read.
    const std::size_t faces = c.Count(faceCount, 4 * static_cast<std::size_t>(indexSize));
    mesh->m_F.resize(faces);
    // Two-byte corners come from a signed read and are cast to unsigned, so that FF FF means 65535
    // and not -1. Without the cast, meshes with more than 32768 vertices would get negative
    // corners.
    for (ON_MeshFace& face : mesh->m_F)
        for (int& corner : face.vi)
            corner = indexSize == 1   ? c.U8()
                     : indexSize == 2 ? static_cast<std::uint16_t>(c.I16())
                                      : c.I32();

    const std::size_t v = static_cast<std::size_t>(vertexCount);
    std::vector<std::uint8_t> arrays[5];
    // In stored order: vertices, normals, texture coordinates, an array that is read and dropped,
    // and colours. The fourth must still be read, since the colours come after it.
    const std::size_t elementSizes[5] = {12, 12, 8, 16, 4};
    if (version.major == 3)
    {
        // The buffers are left out altogether when there are no vertices; reading them anyway
        // would eat the bytes of the tail.
        if (v > 0)
            for (auto& array : arrays)
                array = ReadCompressedBuffer(c, context);
    }
    else
    {
        for (int i = 0; i < 5; ++i)
            arrays[i] = ReadPlainArray(c, elementSizes[i]);
    }
    // Each array is judged on its own, so normals of the wrong length are dropped while the
    // vertices are kept.
    mesh->m_V = DecodeArray<ON_3fPoint>(arrays[0], v, 12, DecodeFloat3);
    mesh->m_N = DecodeArray<ON_3fVector>(arrays[1], v, 12, DecodeFloat3);
    mesh->m_T = DecodeArray<ON_2fPoint>(arrays[2], v, 8, DecodeFloat2);
    mesh->m_C = DecodeArray<ON_Color>(arrays[4], v, 4, DecodeColour);
    // What follows only refines the mesh; a fault there leaves the mesh as read so far.
    try
    {
        ReadMeshTail(c, context, version, *mesh);
    }
    catch (const ArchiveError&)
    {
    }
    return mesh;
}

// A class record that must hold an object of class T.
template <typename T> std::unique_ptr<T> ReadMember(ChunkCursor& c, ArchiveContext& context)
{
    // Unlike ReadGeometryArray, this accepts nothing less than the object: a nil record, an
    // unknown class or an object of another type throws too, and so ends the object that contains
    // it.
    ClassRecord record = ReadClassRecord(c, context);
    if (record.status != ClassRecordStatus::Object || !dynamic_cast<T*>(record.object.get()))
        throw ArchiveError("expected a curve or surface");
    // The dynamic_cast above has already proved the type, so the static_cast is valid. Ownership
    // moves straight from the record to the typed pointer.
    return std::unique_ptr<T>(static_cast<T*>(record.object.release()));
}

std::vector<double> ReadDoubleArray(ChunkCursor& c)
{
    return ReadArray<double>(c, 8, [](ChunkCursor& in) { return in.F64(); });
}

// Order, count and knot count of one NURBS direction, checked against each other.
void CheckNurbsCounts(int order, int count, std::size_t knotCount)
{
    // A direction has order + count - 2 knots: order 4 with 7 control points needs 9. The range
    // tests come first, so the conversions to an unsigned type only see positive numbers.
    if (order < 2 || order > kMaxNurbsOrder || count < order ||
        knotCount != std::size_t(order) + std::size_t(count) - 2)
        throw ArchiveError("NURBS orders, counts and knots disagree");
}

// Reads the points as one flat array of doubles. The stride is the dimension plus one for a
// rational weight, so a rational 3D point takes 4 doubles or 32 bytes. Callers check that the
// dimension is 1 to 3 first, which keeps the stride above zero.
std::vector<double> ReadControlPoints(ChunkCursor& c, std::int64_t expected, int stride)
{
    const std::int32_t count = c.I32();
    if (count != expected)
        throw ArchiveError("NURBS control point count disagrees");
    // The count already equals the one in the header; this checks that the points also fit in the
    // bytes left, before the vector is sized.
    const std::size_t n = c.Count(count, std::size_t(stride) * 8);
    std::vector<double> values(n * std::size_t(stride));
    for (double& v : values)
        v = c.F64();
    return values;
}

std::unique_ptr<ON_Object> ReadNurbsCurve(ChunkCursor& c, ArchiveContext&)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown NURBS curve version");
    auto curve = std::make_unique<ON_NurbsCurve>();
    curve->m_dim = c.I32();
    curve->m_is_rat = c.I32() != 0;
    curve->m_order = c.I32();
    curve->m_cv_count = c.I32();
    c.Skip(8 + 48); // reserved, bounding box
    // Must come before the control points, whose stride is worked out from the dimension.
    if (curve->m_dim < 1 || curve->m_dim > 3)
        throw ArchiveError("NURBS curve dimension");
    curve->m_knot = ReadDoubleArray(c);
    // Checked as soon as the knots are in, so a disagreement ends the read before the control
    // points are sized from the count.
    CheckNurbsCounts(curve->m_order, curve->m_cv_count, curve->m_knot.size());
    curve->m_cv = ReadControlPoints(c, curve->m_cv_count, curve->m_dim + (curve->m_is_rat ? 1 : 0));
    return curve;
}

std::unique_ptr<ON_Object> ReadLineCurve(ChunkCursor& c, ArchiveContext&)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown line curve version");
    auto curve = std::make_unique<ON_LineCurve>();
    curve->m_from = c.Point();
    curve->m_to = c.Point();
    curve->m_t = c.Interval();
    curve->m_dim = c.I32();
    return curve;
}

std::unique_ptr<ON_Object> ReadArcCurve(ChunkCursor& c, ArchiveContext&)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown arc curve version");
    auto curve = std::make_unique<ON_ArcCurve>();
    curve->m_origin = c.Point();
    curve->m_xaxis = c.Point();
    curve->m_yaxis = c.Point();
    // Origin, x axis, y axis and radius are kept to place the circle; the 3 doubles of the z axis
    // and 4 of the equation are passed over.
    c.Skip(24 + 32); // z axis, plane equation
    curve->m_radius = c.F64();
    // Three points of 24 bytes each.
    c.Skip(72); // points on the circle
    curve->m_angle = c.Interval();
    curve->m_t = c.Interval();
    curve->m_dim = c.I32();
    return curve;
}

std::unique_ptr<ON_Object> ReadPolylineCurve(ChunkCursor& c, ArchiveContext&)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown polyline curve version");
    auto curve = std::make_unique<ON_PolylineCurve>();
    curve->m_pline = ReadArray<ON_3dPoint>(c, 24, [](ChunkCursor& in) { return in.Point(); });
    curve->m_t = ReadDoubleArray(c);
    curve->m_dim = c.I32();
    // One parameter per point, both arrays having their own count in the file. Code that walks
    // them with a shared index depends on this.
    if (curve->m_t.size() != curve->m_pline.size())
        throw ArchiveError("polyline parameters disagree with its points");
    return curve;
}

std::unique_ptr<ON_Object> ReadPolyCurve(ChunkCursor& c, ArchiveContext& context)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown polycurve version");
    auto curve = std::make_unique<ON_PolyCurve>();
    const std::int32_t segments = c.I32();
    c.Skip(8 + 48); // reserved, bounding box
    curve->m_t = ReadDoubleArray(c);
    // The parameters bound the segments, so 3 segments need 4 of them. The test for fewer than one
    // segment comes first, which keeps the conversion to an unsigned type on positive numbers.
    if (segments < 1 || curve->m_t.size() != std::size_t(segments) + 1)
        throw ArchiveError("polycurve parameters disagree with its segments");
    // Segments nest class records, so the depth limit of class records bounds them too.
    for (std::int32_t i = 0; i < segments; ++i)
        curve->m_segment.push_back(ReadMember<ON_Curve>(c, context));
    return curve;
}

std::unique_ptr<ON_Object> ReadNurbsSurface(ChunkCursor& c, ArchiveContext&)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown NURBS surface version");
    auto surface = std::make_unique<ON_NurbsSurface>();
    surface->m_dim = c.I32();
    surface->m_is_rat = c.I32() != 0;
    surface->m_order[0] = c.I32();
    surface->m_order[1] = c.I32();
    surface->m_cv_count[0] = c.I32();
    surface->m_cv_count[1] = c.I32();
    c.Skip(8 + 48); // reserved, bounding box
    if (surface->m_dim < 1 || surface->m_dim > 3)
        throw ArchiveError("NURBS surface dimension");
    // The knots of both directions are stored before any control point, so each direction can be
    // checked completely here.
    for (int dir = 0; dir < 2; ++dir)
    {
        surface->m_knot[dir] = ReadDoubleArray(c);
        CheckNurbsCounts(surface->m_order[dir], surface->m_cv_count[dir],
                         surface->m_knot[dir].size());
    }
    // The product is taken in 64 bits because two 32-bit counts can overflow an int: 70000 by
    // 70000 is 4.9 billion. The stored count is an i32, so a product that large can never match it
    // and ReadControlPoints throws.
    surface->m_cv =
        ReadControlPoints(c, std::int64_t(surface->m_cv_count[0]) * surface->m_cv_count[1],
                          surface->m_dim + (surface->m_is_rat ? 1 : 0));
    return surface;
}

std::unique_ptr<ON_Object> ReadPlaneSurface(ChunkCursor& c, ArchiveContext&)
{
    const Version version = ReadVer1(c);
    if (version.major != 1)
        throw ArchiveError("unknown plane surface version");
    auto surface = std::make_unique<ON_PlaneSurface>();
    surface->m_origin = c.Point();
    surface->m_xaxis = c.Point();
    surface->m_yaxis = c.Point();
    c.Skip(24 + 32); // z axis, plane equation
    surface->m_domain[0] = c.Interval();
    surface->m_domain[1] = c.Interval();
    // Before minor version 1 no extents are stored and the surface covers exactly its domain. The
    // domains are set as the default, and the stored extents replace them when present.
    surface->m_extents[0] = surface->m_domain[0];
    surface->m_extents[1] = surface->m_domain[1];
    if (version.minor >= 1)
    {
        surface->m_extents[0] = c.Interval();
        surface->m_extents[1] = c.Interval();
    }
    return surface;
}

std::unique_ptr<ON_Object> ReadRevSurface(ChunkCursor& c, ArchiveContext& context)
{
    const Version version = ReadVer1(c);
    if (version.major != 1 && version.major != 2)
        throw ArchiveError("unknown revolution version");
    auto surface = std::make_unique<ON_RevSurface>();
    surface->m_axis_from = c.Point();
    surface->m_axis_to = c.Point();
    surface->m_angle = c.Interval();
    // Major version 1 stores no separate parameter interval, so the angle serves as the parameter
    // too.
    surface->m_t = version.major == 2 ? c.Interval() : surface->m_angle;
    c.Skip(48); // bounding box
    surface->m_bTransposed = c.I32() != 0;
    // The curve is optional: with a zero flag m_curve is left unset. When the flag says it is
    // there, it must be readable or the surface fails.
    if (c.U8() != 0)
        surface->m_curve = ReadMember<ON_Curve>(c, context);
    return surface;
}

std::unique_ptr<ON_Object> ReadSumSurface(ChunkCursor& c, ArchiveContext& context)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown sum surface version");
    auto surface = std::make_unique<ON_SumSurface>();
    surface->m_basepoint = c.Point();
    c.Skip(48); // bounding box
    // Both curves are required, and no flag precedes them; a failure in either ends the surface.
    surface->m_curve[0] = ReadMember<ON_Curve>(c, context);
    surface->m_curve[1] = ReadMember<ON_Curve>(c, context);
    return surface;
}

// A B-rep curve or surface array. An element that cannot be read leaves its slot empty, so the
// faces on the others (and the meshes the file carries) are kept.
template <typename T>
void ReadGeometryArray(ChunkCursor& c, ArchiveContext& context,
                       std::vector<std::unique_ptr<T>>& out)
{
    // The array sits in its own chunk, so whatever is left unread in it does not move the position
    // of the B-rep's cursor.
    Chunk chunk = ReadChunk(c, context);
    if (chunk.IsShort() || ReadVer1(chunk.data).major != 1)
        throw ArchiveError("B-rep geometry array");
    // Each slot needs at least its 4-byte flag, even when no object follows, so 4 is the lowest
    // size to check the count against.
    out.resize(chunk.data.Count(chunk.data.I32(), 4));
    for (auto& slot : out)
    {
        // Any flag but 1 means that no record follows. The slot stays empty instead of being
        // removed, because trims and faces refer to curves and surfaces by index.
        if (chunk.data.I32() != 1)
            continue;
        ClassRecord record = ReadClassRecord(chunk.data, context);
        // An object of another type, an unknown class or a nil record leaves the slot empty
        // without a message; only a corrupt record is reported as a problem.
        if (record.status == ClassRecordStatus::Object && dynamic_cast<T*>(record.object.get()))
            slot.reset(static_cast<T*>(record.object.release()));
        else if (record.status == ClassRecordStatus::Failed)
            context.Problem("B-rep curve or surface cannot be read");
    }
    FinishChunk(chunk, context);
}

// Reads the parts in their fixed order: three geometry arrays, the skipped vertices and edges,
// then trims, loops, faces, the box and the face meshes. The meshes carry no face index, only one
// flag per face, so the faces must be complete before them. An exception anywhere ends the whole
// B-rep; only the geometry arrays tolerate unreadable elements.
std::unique_ptr<ON_Object> ReadBrep(ChunkCursor& c, ArchiveContext& context)
{
    const Version version = ReadVer1(c);
    if (version.major != 3)
        throw ArchiveError("unknown B-rep version");
    auto brep = std::make_unique<ON_Brep>();
    ReadGeometryArray(c, context, brep->m_C2);
    ReadGeometryArray(c, context, brep->m_C3);
    ReadGeometryArray(c, context, brep->m_S);
    for (int i = 0; i < 2; ++i)
        SkipChunk(c, context); // vertices, edges

    Chunk trims = ReadChunk(c, context);
    // The version is not used, but its byte must be consumed before the count.
    ReadVer1(trims.data);
    brep->m_T.resize(trims.data.Count(trims.data.I32(), kBrepTrimSize));
    for (ON_BrepTrim& trim : brep->m_T)
    {
        trim.m_trim_index = trims.data.I32();
        trim.m_c2i = trims.data.I32();
        trim.m_t = trims.data.Interval();
        trim.m_ei = trims.data.I32();
        trim.m_vi[0] = trims.data.I32();
        trim.m_vi[1] = trims.data.I32();
        trim.m_bRev3d = trims.data.I32() != 0;
        trim.m_type = trims.data.I32();
        // Only values inside the range of the enum are cast to it. Anything else becomes not_iso,
        // so a trim never holds a value the enum does not name.
        const int iso = trims.data.I32();
        trim.m_iso = iso >= ON_BrepTrim::x_iso && iso <= ON_BrepTrim::N_iso
                         ? static_cast<ON_BrepTrim::ISO>(iso)
                         : ON_BrepTrim::not_iso;
        trim.m_li = trims.data.I32();
        // These 80 bytes complete the 132 counted for each trim.
        trims.data.Skip(16 + 48 +
                        16); // tolerances, proxy domain or legacy points, legacy tolerances
    }
    FinishChunk(trims, context);

    Chunk loops = ReadChunk(c, context);
    ReadVer1(loops.data);
    // 16 bytes is the smallest loop: index, the count of an empty trim list, type and face index,
    // 4 bytes each. Longer lists are checked by ReadIntArray itself.
    brep->m_L.resize(loops.data.Count(loops.data.I32(), 16));
    for (ON_BrepLoop& loop : brep->m_L)
    {
        loop.m_loop_index = loops.data.I32();
        loop.m_ti = ReadIntArray(loops.data);
        loop.m_type = loops.data.I32();
        loop.m_fi = loops.data.I32();
    }
    FinishChunk(loops, context);

    Chunk faces = ReadChunk(c, context);
    const Version faceVersion = ReadVer1(faces.data);
    // 20 bytes is the smallest face: index, the count of an empty loop list, surface index,
    // direction flag and material channel.
    brep->m_F.resize(faces.data.Count(faces.data.I32(), 20));
    for (ON_BrepFace& face : brep->m_F)
    {
        face.m_face_index = faces.data.I32();
        face.m_li = ReadIntArray(faces.data);
        face.m_si = faces.data.I32();
        face.m_bRev = faces.data.I32() != 0;
        // Negative channels become 0, so the field can be taken as zero or above.
        face.m_face_material_channel = std::max(0, faces.data.I32());
        // A plain back pointer that owns nothing. It stays valid when the unique_ptr is handed on,
        // since that moves the pointer and not the B-rep itself.
        face.m_brep = brep.get();
    }
    if (faceVersion.minor >= 1)
    {
        // Called only for its check: 16 bytes per face must be left before the UUIDs are read.
        // They are stored together after the last face, not inside each one, hence the second
        // loop.
        faces.data.Count(static_cast<std::int64_t>(brep->m_F.size()), 16);
        for (ON_BrepFace& face : brep->m_F)
            face.m_face_uuid = faces.data.Uuid();
    }
    FinishChunk(faces, context);

    c.Skip(48); // bounding box
    if (version.minor >= 1)
    {
        // Two chunks in a fixed order, the render meshes first and the analysis meshes second.
        for (int kind = 0; kind < 2; ++kind)
        {
            Chunk meshes = ReadChunk(c, context);
            for (ON_BrepFace& face : brep->m_F)
            {
                // One byte per face, 0 meaning that the face has no mesh of this kind. The byte is
                // there for every face, which keeps the flags in step with m_F.
                if (meshes.data.U8() == 0)
                    continue;
                ClassRecord record = ReadClassRecord(meshes.data, context);
                // A corrupt record leaves no sure position for the flags of the faces after it, so
                // the read ends here.
                if (record.status == ClassRecordStatus::Failed)
                    throw ArchiveError("B-rep face mesh");
                // Nil and unknown records have no object to keep, and the face simply goes without
                // this mesh. The object type is what allows the static_cast below.
                if (record.object && record.object->ObjectType() == ON::mesh_object)
                {
                    std::unique_ptr<ON_Mesh> mesh(static_cast<ON_Mesh*>(record.object.release()));
                    (kind == 0 ? face.m_render_mesh : face.m_analysis_mesh) = std::move(mesh);
                }
            }
            FinishChunk(meshes, context);
        }
    }
    return brep;
}

std::unique_ptr<ON_Object> ReadInstanceRef(ChunkCursor& c)
{
    if (ReadVer1(c).major != 1)
        throw ArchiveError("unknown instance reference version");
    auto reference = std::make_unique<ON_InstanceRef>();
    reference->m_instance_definition_uuid = c.Uuid();
    reference->m_xform = c.Xform();
    c.Skip(48); // bounding box
    return reference;
}

std::unique_ptr<ON_Object> ReadInstanceDefinition(ChunkCursor& c, ArchiveContext& context)
{
    auto idef = std::make_unique<ON_InstanceDefinition>();
    // Three cases: from archive version 70 the chunked layout is certain; from 60 it also takes a
    // newer library version and a chunk typecode at the cursor; below 60 the flat layout is read.
    // NextBytesAre consumes nothing, so the flat layout can still start with its version byte.
    const bool v6 =
        context.archiveVersion >= kArchiveV7 ||
        (context.archiveVersion >= kArchiveV6 && context.openNurbsVersion > kIdefV6Version &&
         c.NextBytesAre(tcode::kAnonymousChunk));
    if (!v6)
    {
        if (ReadVer1(c).major != 1)
            throw ArchiveError("unknown instance definition version");
        idef->m_uuid = c.Uuid();
        idef->m_object_uuid = ReadUuidArray(c);
        idef->m_name = c.WString();
        idef->m_description = c.WString();
        return idef;
    }
    int major = 0, minor = 0;
    Chunk outer = ReadVersionedChunk(c, context, tcode::kAnonymousChunk, major, minor);
    if (major != 1)
        throw ArchiveError("unknown instance definition version");
    // A reference, not a copy: reads through it must advance outer.data, because FinishChunk works
    // from the position and CRC kept there. The same holds for the other cursor references taken
    // from chunks.
    ChunkCursor& d = outer.data;
    int attributesMajor = 0, attributesMinor = 0;
    Chunk attributes = ReadVersionedChunk(d, context, tcode::kModelAttributesChunk, attributesMajor,
                                          attributesMinor);
    ChunkCursor& a = attributes.data;
    // Five optional groups in a fixed order, each led by a byte that is 1 when the group is
    // present. A file with flags 0, 1, 0, 0, 1 yields just the UUID and the name.
    for (int group = 0; group < 5; ++group)
    {
        if (a.U8() != 1)
            continue;
        switch (group)
        {
        case 0:
            a.Skip(12); // serial numbers
            break;
        case 1:
            idef->m_uuid = a.Uuid();
            break;
        case 2:
            a.U32(); // component type
            break;
        case 3:
            a.I32(); // index
            break;
        case 4:
            idef->m_name = a.WString();
            break;
        }
    }
    // Finished before the outer chunk goes on. Attributes beyond the five groups stay unread here
    // and do not disturb the outer cursor.
    FinishChunk(attributes, context);
    d.U32();               // definition type
    SkipChunk(d, context); // unit system
    idef->m_description = d.WString();
    d.WString(); // URL
    d.WString(); // URL tag
    d.Skip(48);  // bounding box
    // The member list is stored only behind this flag; without it m_object_uuid is left as it was
    // constructed.
    if (d.Bool())
        idef->m_object_uuid = ReadUuidArray(d);
    FinishChunk(outer, context);
    return idef;
}

std::unique_ptr<ON_Object> ReadLayer(ChunkCursor& c, ArchiveContext& context)
{
    const Version version = ReadVer1(c);
    if (version.major != 1)
        throw ArchiveError("unknown layer version");
    auto layer = std::make_unique<ON_Layer>();
    const std::int32_t mode = c.I32();
    // Mode 1 is hidden and mode 2 is locked, and a locked layer is visible. These are the values
    // for the oldest files; the separate flags of minor versions 1 and 4 replace them when stored.
    layer->m_bVisible = mode != 1;
    layer->m_bLocked = mode == 2;
    layer->m_layer_index = c.I32();
    c.I32(); // IGES level
    layer->m_material_index = c.I32();
    c.I32(); // obsolete
    layer->m_color = c.Color();
    c.Skip(20); // obsolete line style
    layer->m_name = c.WString();
    if (version.minor >= 1)
        layer->m_bVisible = c.Bool();
    if (version.minor >= 2)
        layer->m_linetype_index = c.I32();
    if (version.minor >= 3)
        c.Skip(4 + 8); // plot colour and weight
    if (version.minor >= 4)
        layer->m_bLocked = c.Bool();
    if (version.minor >= 5)
        layer->m_layer_id = c.Uuid();
    // The parent needs both the minor version and a late enough library version. It is the last
    // field read, so leaving it out shifts nothing.
    if (version.minor >= 6 && context.openNurbsVersion > kLayerParentVersion)
        layer->m_parent_layer_id = c.Uuid();
    return layer;
}

std::unique_ptr<ON_Object> ReadTexture(ChunkCursor& c, ArchiveContext& context)
{
    int major = 0, minor = 0;
    Chunk chunk = ReadVersionedChunk(c, context, tcode::kAnonymousChunk, major, minor);
    if (major != 1)
        throw ArchiveError("unknown texture version");
    ChunkCursor& d = chunk.data;
    auto texture = std::make_unique<ON_Texture>();
    texture->m_texture_id = d.Uuid();
    texture->m_mapping_channel_id = d.I32();
    texture->m_filename = d.WString();
    texture->m_bOn = d.Bool();
    texture->m_type = d.I32();
    texture->m_mode = d.I32();
    // Fields after the mode are not read; FinishChunk runs them through the CRC all the same.
    FinishChunk(chunk, context);
    return texture;
}

void ReadTextureList(ChunkCursor& c, ArchiveContext& context, ON_Material& material)
{
    int major = 0, minor = 0;
    Chunk chunk = ReadVersionedChunk(c, context, tcode::kAnonymousChunk, major, minor);
    // Even an empty record needs a 4-byte typecode and a value of at least 4 bytes, so 8 is the
    // lowest size per texture.
    const std::size_t count = chunk.data.Count(chunk.data.I32(), 8);
    for (std::size_t i = 0; i < count; ++i)
    {
        ClassRecord record = ReadClassRecord(chunk.data, context);
        if (record.status == ClassRecordStatus::Failed)
            throw ArchiveError("material texture");
        // For nil and unknown records the object is null, and so is the result of the cast, so
        // they are passed over. The texture is moved out of the record, which is dropped at the
        // end of the pass.
        if (auto* texture = dynamic_cast<ON_Texture*>(record.object.get()))
            material.m_textures.push_back(std::move(*texture));
    }
    FinishChunk(chunk, context);
}

// The part shared by the version 2 layout and the newer chunked one. The caller must have read
// everything up to and including the render plug-in id.
void ReadMaterialColoursAndTextures(ChunkCursor& d, ArchiveContext& context, ON_Material& material)
{
    material.m_ambient = d.Color();
    material.m_diffuse = d.Color();
    material.m_emission = d.Color();
    material.m_specular = d.Color();
    material.m_reflection = d.Color();
    material.m_transparent = d.Color();
    material.m_index_of_refraction = d.F64();
    material.m_reflectivity = d.F64();
    material.m_shine = d.F64();
    material.m_transparency = d.F64();
    ReadTextureList(d, context, material);
}

void ReadMaterialV3(ChunkCursor& c, Version version, ON_Material& material)
{
    material.m_ambient = c.Color();
    material.m_diffuse = c.Color();
    material.m_emission = c.Color();
    material.m_specular = c.Color();
    material.m_shine = c.F64();
    material.m_transparency = c.F64();
    c.Skip(4 + 4 + 20); // obsolete bytes, colour and line style
    // The three file names have no type of their own; their position gives it, in the order of
    // this table.
    const int slotTypes[3] = {ON_Texture::bitmap_texture, ON_Texture::bump_texture,
                              ON_Texture::emap_texture};
    for (int slot = 0; slot < 3; ++slot)
    {
        std::wstring fileName = c.WString();
        c.I32(); // mode
        c.I32(); // bitmap index
        // Only the bump slot has a scale after its index. Missing these 8 bytes would put the
        // third slot out of step.
        if (slot == 1)
            c.F64(); // bump scale
        // All three slots are always stored; an empty name marks an unused one and adds no
        // texture.
        if (!fileName.empty())
        {
            ON_Texture texture;
            texture.m_filename = std::move(fileName);
            texture.m_type = slotTypes[slot];
            texture.m_bOn = true;
            material.m_textures.push_back(std::move(texture));
        }
    }
    material.m_material_index = c.I32();
    c.Uuid();    // render plug-in
    c.WString(); // library
    material.m_material_name = c.WString();
    // Before minor version 1 none of these is stored, and the material keeps its constructed id,
    // reflection and transparent colours and index of refraction.
    if (version.minor >= 1)
    {
        material.m_material_id = c.Uuid();
        material.m_reflection = c.Color();
        material.m_transparent = c.Color();
        material.m_index_of_refraction = c.F64();
    }
}

// Handles three layouts: a chunk with a nested component chunk, found by version and by looking
// ahead; a flat version 1 record; and a version 2 record whose data is in one chunk.
std::unique_ptr<ON_Object> ReadMaterial(ChunkCursor& c, ArchiveContext& context)
{
    auto material = std::make_unique<ON_Material>();
    // The list should hold just the textures this record adds, whatever the constructor puts
    // there.
    material->m_textures.clear();
    // All three tests are needed. The look ahead tells a chunk from a leading version byte and
    // consumes nothing, so a record that fails it is still read from its start below.
    if (context.archiveVersion >= kArchiveV6 && context.openNurbsVersion >= kMaterialV6Version &&
        c.NextBytesAre(tcode::kAnonymousChunk))
    {
        int major = 0, minor = 0;
        Chunk outer = ReadVersionedChunk(c, context, tcode::kAnonymousChunk, major, minor);
        if (major != 1)
            throw ArchiveError("unknown material version");
        ChunkCursor& d = outer.data;
        // Overwrites major and minor, so the outer chunk's major version has to be checked before
        // this.
        Chunk component = ReadVersionedChunk(d, context, tcode::kAnonymousChunk, major, minor);
        const std::uint32_t bits = component.data.U32();
        // Each bit announces one field, and the fields follow in bit order. Bits 0x0D mean an id,
        // an index and a name with no parent between them.
        if (bits & 0x01)
            material->m_material_id = component.data.Uuid();
        if (bits & 0x02)
            component.data.Uuid(); // parent
        if (bits & 0x04)
            material->m_material_index = component.data.I32();
        if (bits & 0x08)
            material->m_material_name = component.data.WString();
        FinishChunk(component, context);
        d.Uuid(); // render plug-in
        ReadMaterialColoursAndTextures(d, context, *material);
        FinishChunk(outer, context);
        return material;
    }
    const Version version = ReadVer1(c);
    if (version.major == 1)
    {
        ReadMaterialV3(c, version, *material);
        return material;
    }
    if (version.major != 2)
        throw ArchiveError("unknown material version");
    int major = 0, minor = 0;
    Chunk chunk = ReadVersionedChunk(c, context, tcode::kAnonymousChunk, major, minor);
    ChunkCursor& d = chunk.data;
    material->m_material_id = d.Uuid();
    material->m_material_index = d.I32();
    material->m_material_name = d.WString();
    d.Uuid(); // render plug-in
    ReadMaterialColoursAndTextures(d, context, *material);
    FinishChunk(chunk, context);
    // Writers before the fix stored a grey placeholder for "same as diffuse".
    const ON_Color grey(128, 128, 128);
    // Only version 2 records come this far. The mask leaves out the top byte, so the comparison
    // covers the three colour channels, 0x808080, and ignores the fourth.
    if (context.openNurbsVersion < kTransparentColourFixVersion &&
        (material->m_transparent.Value() & 0xFFFFFF) == (grey.Value() & 0xFFFFFF))
        material->m_transparent = material->m_diffuse;
    return material;
}

} // namespace

// Maps a UUID to its kind by a linear search; a UUID that is not in the table gives Unknown, which
// is not an error.
ClassKind ClassKindOf(const ON_UUID& classId)
{
    // The texts are parsed once, on the first call. The language guarantees that a local static is
    // initialised a single time even when several threads get here together.
    static const std::vector<std::pair<ON_UUID, ClassKind>> table = []
    {
        std::vector<std::pair<ON_UUID, ClassKind>> entries;
        for (const ClassAlias& alias : kClasses)
            entries.emplace_back(ON_UuidFromString(alias.uuid), alias.kind);
        return entries;
    }();
    for (const auto& [uuid, kind] : table)
        if (uuid == classId)
            return kind;
    return ClassKind::Unknown;
}

// The point where exceptions from the readers stop: an ArchiveError becomes a problem in the
// context and a null result, and the partly built object is freed. Unknown also gives null but
// reports nothing, so a caller that must tell the two apart has to look at the kind. Other
// exceptions, such as a failed allocation, pass through.
std::unique_ptr<ON_Object> ReadClassData(ClassKind kind, ChunkCursor& data, ArchiveContext& context)
{
    try
    {
        switch (kind)
        {
        case ClassKind::Mesh:
            return ReadMesh(data, context);
        case ClassKind::Brep:
            return ReadBrep(data, context);
        case ClassKind::InstanceRef:
            return ReadInstanceRef(data);
        case ClassKind::InstanceDefinition:
            return ReadInstanceDefinition(data, context);
        case ClassKind::Layer:
            return ReadLayer(data, context);
        case ClassKind::Material:
            return ReadMaterial(data, context);
        case ClassKind::Texture:
            return ReadTexture(data, context);
        case ClassKind::NurbsSurface:
            return ReadNurbsSurface(data, context);
        case ClassKind::PlaneSurface:
            return ReadPlaneSurface(data, context);
        case ClassKind::RevSurface:
            return ReadRevSurface(data, context);
        case ClassKind::SumSurface:
            return ReadSumSurface(data, context);
        case ClassKind::NurbsCurve:
            return ReadNurbsCurve(data, context);
        case ClassKind::LineCurve:
            return ReadLineCurve(data, context);
        case ClassKind::ArcCurve:
            return ReadArcCurve(data, context);
        case ClassKind::PolylineCurve:
            return ReadPolylineCurve(data, context);
        case ClassKind::PolyCurve:
            return ReadPolyCurve(data, context);
        case ClassKind::Extrusion:
            // Only its presence is kept; its data is passed over.
            return std::make_unique<ON_Extrusion>();
        case ClassKind::Unknown:
            break;
        }
    }
    catch (const ArchiveError& error)
    {
        context.Problem(std::string("class data: ") + error.what());
    }
    return nullptr;
}

// Adds to an object that has already been read, and acts only on meshes carrying the
// full-precision vertex record. It needs m_V to be filled, because the doubles are matched against
// it.
void ReadUserData(ChunkCursor& data, ArchiveContext& context, ON_Object& object)
{
    auto* mesh = dynamic_cast<ON_Mesh*>(&object);
    if (!mesh)
        return;
    // Optional data: a mesh is whole without it, so a fault in it is passed over; damage
    // under the CRCs of the chunks read is still said.
    Chunk payload, values;
    // The two chunks are declared outside this block so that the handler can still finish them.
    // One that was not reached is a default Chunk with hasCrc false.
    try
    {
        ReadVer1(data);
        Chunk header = ReadChunk(data, context);
        if (header.typecode != tcode::kClassUserDataHeader)
            return;
        // Other user data is recognised by its UUID and left; its header has been finished, but
        // its payload is not read.
        const bool doubles = header.data.Uuid() == kDoubleVerticesUserData;
        FinishChunk(header, context);
        if (!doubles)
            return;
        payload = ReadChunk(data, context);
        int major = 0, minor = 0;
        values = ReadVersionedChunk(payload.data, context, tcode::kAnonymousChunk, major, minor);
        ChunkCursor& d = values.data;
        d.I32(); // float count
        const std::int32_t doubleCount = d.I32();
        d.U32(); // CRC of the float vertices
        const std::uint32_t doublesCrc = d.U32();
        // Counts points of three doubles, 24 bytes each, and is later compared with the count
        // stated in the fields before it.
        const std::size_t count = d.Count(d.I32(), 24);
        const auto bytes = d.Bytes(count * 24);
        FinishChunk(values, context);
        FinishChunk(payload, context);
        // Kept only when the doubles are the ones their writer described and match the mesh.
        if (static_cast<std::int64_t>(count) != doubleCount || count != mesh->m_V.size() ||
            libdeflate_crc32(0, bytes.data(), bytes.size()) != doublesCrc)
            return;
        // Replaces any full-precision vertices the mesh already has from its own data. This
        // happens only after the checks above, so a rejected record changes nothing.
        mesh->m_dV.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            mesh->m_dV[i] = DecodeDouble3(bytes.data() + i * 24);
    }
    catch (const ArchiveError&)
    {
        // Both are finished above only once nothing more can fail.
        FinishChunk(values, context);
        FinishChunk(payload, context);
    }
}

// Reads one buffer: stated size, CRC, a method byte, then the bytes, stored plainly for method 0
// or in a chunk as a zlib stream for method 1. The result always has the stated size. Bad
// structure throws, while a wrong CRC is only reported.
std::vector<std::uint8_t> ReadCompressedBuffer(ChunkCursor& data, ArchiveContext& context)
{
    const std::uint32_t size = data.U32();
    // A size of zero is the whole buffer: no CRC and no method byte follow it.
    if (size == 0)
        return {};
    const std::uint32_t storedCrc = data.U32();
    const std::uint8_t method = data.U8();
    std::vector<std::uint8_t> bytes;
    if (method == 0)
    {
        const auto stored = data.Bytes(size);
        bytes.assign(stored.begin(), stored.end());
    }
    else if (method == 1)
    {
        Chunk chunk = ReadChunk(data, context);
        if (chunk.typecode != tcode::kAnonymousChunk)
            throw ArchiveError("compressed buffer without its chunk");
        const auto compressed = chunk.data.Bytes(chunk.data.Remaining());
        // Checked first: a stream that does not inflate is said as the damage it is.
        FinishChunk(chunk, context);
        // Limits the allocation by what the input could produce, before the resize: 100 compressed
        // bytes can justify at most 103,200 bytes of output, so a small damaged record cannot ask
        // for gigabytes.
        if (size > compressed.size() * kMaxInflateRatio)
            throw ArchiveError("compressed buffer states more than its bytes can give");
        bytes.resize(size);
        struct Free
        {
            void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
        };
        // One decompressor per thread, allocated on first use and reused for later buffers, since
        // it holds state that two threads must not share. The deleter frees it when the thread
        // ends.
        thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(
            libdeflate_alloc_decompressor());
        if (!decompressor)
            throw ArchiveError("out of memory");
        // Passing this lets libdeflate report success for a stream that ends short of the buffer,
        // so the length has to be compared as well.
        std::size_t produced = 0;
        if (libdeflate_zlib_decompress(decompressor.get(), compressed.data(), compressed.size(),
                                       bytes.data(), bytes.size(),
                                       &produced) != LIBDEFLATE_SUCCESS ||
            produced != size)
            throw ArchiveError("compressed buffer does not inflate to its stated size");
    }
    else
        throw ArchiveError("unknown compression method");
    // This CRC covers the inflated bytes, whereas the chunk's covers the compressed ones. A
    // mismatch is counted and reported but the bytes are still returned, so a damaged file keeps
    // as much as possible.
    if (libdeflate_crc32(0, bytes.data(), bytes.size()) != storedCrc)
    {
        ++context.crcErrors;
        context.Problem("CRC mismatch in a compressed buffer");
    }
    return bytes;
}

// Reads one of two layouts: a fixed sequence, or a list of numbered items. Each path that returns
// gives true; a failure shows as an ArchiveError, which the caller has to handle, with the
// attributes filled up to the fault.
bool ReadObjectAttributes(ChunkCursor& c, ArchiveContext& context, ON_3dmObjectAttributes& a)
{
    const Version version = ReadVer1(c);
    const bool layout2 =
        context.archiveVersion >= 5 && context.openNurbsVersion >= kAttributes2Version;
    // The layout follows from the file's versions, and the record's own major version must agree
    // with it.
    if (version.major != (layout2 ? 2 : 1))
        throw ArchiveError("unknown attributes version");
    a.m_uuid = c.Uuid();
    a.m_layer_index = c.I32();
    if (!layout2)
    {
        a.m_material_index = c.I32();
        a.m_color = c.Color();
        c.Skip(20); // obsolete line style
        a.m_wire_density = c.I32();
        a.m_mode = c.U8();
        a.m_color_source = c.U8();
        a.m_linetype_source = c.U8();
        a.m_material_source = c.U8();
        a.m_name = c.WString();
        a.m_url = c.WString();
        if (version.minor >= 1)
            a.m_group = ReadIntArray(c);
        // Before minor version 2 visibility is not stored and follows from the mode, which is why
        // m_mode has to be set earlier in this branch.
        a.m_bVisible = version.minor >= 2 ? c.Bool() : a.Mode() != ON::hidden_object;
        return true;
    }
    // Each pass takes an item number and then that item's value; items that are left out keep the
    // value the attributes came with. Every pass consumes at least one byte, so data without an
    // end mark runs out and throws instead of looping on.
    for (;;)
    {
        const std::uint8_t item = c.U8();
        switch (item)
        {
        case 0:
            return true;
        case 1:
            a.m_name = c.WString();
            break;
        case 2:
            a.m_url = c.WString();
            break;
        case 3:
            a.m_linetype_index = c.I32();
            break;
        case 4:
            a.m_material_index = c.I32();
            break;
        case 5:
            SkipChunk(c, context); // rendering attributes
            break;
        case 6:
            a.m_color = c.Color();
            break;
        case 7:
            a.m_plot_color = c.Color();
            break;
        case 8:
            a.m_plot_weight_mm = c.F64();
            break;
        case 9:
            // The value is dropped but must be read; otherwise it would be taken as the next item
            // number.
            c.U8(); // decoration
            break;
        case 10:
            a.m_wire_density = c.I32();
            break;
        case 11:
            a.m_bVisible = c.Bool();
            break;
        case 12:
            a.m_mode = c.U8();
            break;
        case 13:
            a.m_color_source = c.U8();
            break;
        case 14:
            a.m_plot_color_source = c.U8();
            break;
        case 15:
            a.m_plot_weight_source = c.U8();
            break;
        case 16:
            a.m_material_source = c.U8();
            break;
        default:
            // Later items hold nothing this layer uses.
            return true;
        }
    }
}

// Fills the viewport in stored order: validity flags, projection, camera, frustum, port. It throws
// ArchiveError on an unknown major version or when the data runs short, which leaves the viewport
// partly filled.
void ReadViewport(ChunkCursor& c, ON_Viewport& vp)
{
    const Version version = ReadVer1(c);
    if (version.major != 1)
        throw ArchiveError("unknown viewport version");
    vp.m_bValidCamera = c.I32() != 0;
    vp.m_bValidFrustum = c.I32() != 0;
    vp.m_bValidPort = c.I32() != 0;
    const std::int32_t projection = c.I32();
    // Only the two known projections are taken over; any other number becomes unknown_view instead
    // of being cast to the enum.
    vp.m_projection = projection == ON::parallel_view      ? ON::parallel_view
                      : projection == ON::perspective_view ? ON::perspective_view
                                                           : ON::unknown_view;
    vp.m_CamLoc = c.Point();
    vp.m_CamDir = c.Point();
    vp.m_CamUp = c.Point();
    vp.m_CamX = c.Point();
    vp.m_CamY = c.Point();
    vp.m_CamZ = c.Point();
    vp.m_frus_left = c.F64();
    vp.m_frus_right = c.F64();
    vp.m_frus_bottom = c.F64();
    vp.m_frus_top = c.F64();
    vp.m_frus_near = c.F64();
    vp.m_frus_far = c.F64();
    vp.m_port_left = c.I32();
    vp.m_port_right = c.I32();
    vp.m_port_bottom = c.I32();
    vp.m_port_top = c.I32();
    vp.m_port_near = c.I32();
    vp.m_port_far = c.I32();
    if (version.minor >= 1)
        vp.m_viewport_id = c.Uuid();
    // Called last, once the flags read from the file and the camera, frustum and port values they
    // speak of are all in place.
    vp.CheckValidity();
}

} // namespace quorin::opennurbs
