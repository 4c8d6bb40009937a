/*
 * Builds FBX scenes in memory and saves each one to disk in a single write. The binary scene is a
 * tree of records: properties are encoded as they are appended, children are held by value, and a
 * final recursive pass lays everything into one buffer. End offsets count from the start of that
 * buffer, so the file's leading bytes must be there before a record is written. The text scene
 * skips the tree and streams its sections straight into a string. In both, numeric object ids tie
 * the listed objects to the connections that close the scene, so the two sections must use the
 * same ids.
 */
#pragma once
// The FBX benchmark's inputs, written at run time: the grid of make_fbx_grid.py (708 x 708
// vertices, 707 x 707 quads, 999,698 triangles) laid out as Blender's exporter writes a mesh
// in a binary FBX 7.4 file: its edges, per-corner normals, UVs by index, materials by polygon,
// and every array deflated; and a text FBX 7.5 scene of many one-quad objects.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fbx_grid_bench
{

constexpr int kSide = 708; // vertices on a side
// The file stores quads, so a reader reaches this count only after splitting each quad in two.
constexpr std::int64_t kTriangles = 2LL * (kSide - 1) * (kSide - 1);

using Bytes = std::vector<std::uint8_t>;

// One record: its name, its properties already encoded, and its children.
class Record
{
public:
    explicit Record(std::string name) : m_name(std::move(name)) {}

    // Each of these appends one type letter and the raw value, and returns the record so that
    // calls can be chained. The order of the calls is the order of the properties in the file.
    Record& Int(std::int32_t v) { return Put('I', &v, 4); }
    Record& Long(std::int64_t v) { return Put('L', &v, 8); }
    Record& Double(double v) { return Put('D', &v, 8); }
    Record& Bool(bool v)
    {
        // The bool goes through a byte of its own, so exactly one byte of 0 or 1 is stored
        // whatever the size of bool.
        const std::uint8_t b = v ? 1 : 0;
        return Put('C', &b, 1);
    }
    Record& Text(const std::string& text)
    {
        // A string is its letter, a 32-bit byte length and the bytes with no terminator. The
        // length comes from size(), so zero bytes inside the text survive, which the object names
        // below depend on.
        m_properties.push_back('S');
        PutU32(static_cast<std::uint32_t>(text.size()));
        m_properties.insert(m_properties.end(), text.begin(), text.end());
        ++m_count;
        return *this;
    }
    // An array, deflated (encoding 1) as exporters store large ones.
    template <class T> Record& Array(char code, const std::vector<T>& values)
    {
        const auto* raw = reinterpret_cast<const Bytes::value_type*>(values.data());
        // compressBound gives the worst case, so the buffer cannot be too small. compress2 then
        // overwrites packedSize with the real length, and only that many bytes are copied into the
        // record.
        uLongf packedSize = compressBound(values.size() * sizeof(T));
        Bytes packed(packedSize);
        if (compress2(packed.data(), &packedSize, raw, values.size() * sizeof(T),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            throw std::runtime_error("compress2 failed");
        m_properties.push_back(static_cast<std::uint8_t>(code));
        // An array's header is the element count, the encoding and the packed length in bytes, in
        // that order. The count is of elements, not bytes, and the letter must match T: 'd' with
        // double, 'i' with 32-bit integers. The whole array counts as one property.
        PutU32(static_cast<std::uint32_t>(values.size()));
        PutU32(1);
        PutU32(static_cast<std::uint32_t>(packedSize));
        m_properties.insert(m_properties.end(), packed.begin(), packed.begin() + packedSize);
        ++m_count;
        return *this;
    }
    // Takes the child by value: a moved record hands over its buffers, while a chained expression
    // such as Property(...).Int(1) yields an lvalue and is copied.
    Record& Add(Record child)
    {
        m_children.push_back(std::move(child));
        return *this;
    }
    // A child of one value, the common case ("Version: 232").
    template <class Fill> Record& Add(const std::string& name, Fill fill)
    {
        // The filler runs before Add returns, so lambdas may capture the caller's locals by
        // reference. A filler that does nothing leaves an empty record.
        Record child(name);
        fill(child);
        return Add(std::move(child));
    }

    // The 7.4 form: end offset, property count and property bytes as 32-bit numbers.
    void WriteTo(Bytes& out) const
    {
        // The 12 bytes of the head are reserved now and filled in last, because the end offset is
        // known only after the children are written. For example, "Version" with one Int takes 12
        // + 1 + 7 + 5 = 25 bytes, so starting at offset 27 it ends at 52.
        const std::size_t start = out.size();
        out.resize(start + 12);
        // The name's length has a single byte, so a name may have at most 255 characters.
        out.push_back(static_cast<std::uint8_t>(m_name.size()));
        out.insert(out.end(), m_name.begin(), m_name.end());
        out.insert(out.end(), m_properties.begin(), m_properties.end());
        for (const Record& child : m_children)
            child.WriteTo(out);
        // A list of children ends with a null record; exporters write one also for a record
        // with neither children nor properties (an empty "Properties70").
        if (!m_children.empty() || m_count == 0)
            out.resize(out.size() + 13);
        // The end offset is taken after the null record, so that record lies inside its parent.
        // The third number covers the properties only, not the name or the children.
        const std::uint32_t head[3] = {static_cast<std::uint32_t>(out.size()), m_count,
                                       static_cast<std::uint32_t>(m_properties.size())};
        // The address is taken from the vector here, not earlier, because the children's writes
        // may have moved its storage.
        std::memcpy(out.data() + start, head, sizeof head);
    }

private:
    Record& Put(char code, const void* value, std::size_t size)
    {
        // The value's bytes are copied in the host's order. FBX numbers are little-endian, so this
        // relies on a little-endian machine, as do PutU32 and the arrays.
        m_properties.push_back(static_cast<std::uint8_t>(code));
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        m_properties.insert(m_properties.end(), bytes, bytes + size);
        ++m_count;
        return *this;
    }
    void PutU32(std::uint32_t v)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v);
        m_properties.insert(m_properties.end(), bytes, bytes + 4);
    }

    std::string m_name;
    Bytes m_properties;
    // Counts properties, not bytes. It is kept apart because the encoded bytes vary in length and
    // cannot be counted afterwards.
    std::uint32_t m_count = 0;
    std::vector<Record> m_children;
};

// "P" of a Properties70 list: name, type, label, flags, then the values.
inline Record Property(const std::string& name, const std::string& type, const std::string& label,
                       const std::string& flags = "")
{
    // Only the four strings are filled in here; the caller chains the values on, one Int or three
    // Doubles as the property needs.
    Record p("P");
    p.Text(name).Text(type).Text(label).Text(flags);
    return p;
}

// The opening shared by every layer element; the caller adds the data arrays. The mapping says
// what one entry belongs to (a corner, a polygon), and the reference says whether the entries are
// the values or indices to them. The leading 0 is the element's index, which TypedIndex in the
// layer refers to.
inline Record LayerElement(const char* kind, const char* mapping, const char* reference)
{
    Record element(kind);
    element.Int(0)
        .Add("Version", [](Record& r) { r.Int(101); })
        .Add("Name", [](Record& r) { r.Text(""); })
        .Add("MappingInformationType", [&](Record& r) { r.Text(mapping); })
        .Add("ReferenceInformationType", [&](Record& r) { r.Text(reference); });
    return element;
}

inline Bytes GridFile()
{
    constexpr int n = kSide;
    // The ids need only be distinct and nonzero, since 0 stands for the scene's root in the
    // connections.
    constexpr std::int64_t kGeometry = 1001, kModel = 1002, kLeft = 1003, kRight = 1004;
    // The heights run from 0 to 0.096 in steps of 0.001. The largest product, 707 * 707 = 499,849,
    // fits an int.
    auto height = [](int x, int y) { return ((x * y) % 97) * 0.001; };

    std::vector<double> positions, normals, uv;
    std::vector<std::int32_t> corners, edges, uvIndex, materials;
    positions.reserve(3 * std::size_t{n} * n);
    uv.reserve(2 * std::size_t{n} * n);
    // Vertices go row by row, so vertex (x, y) has index y * n + x. The UVs follow the same order,
    // which lets one index serve both arrays. The grid is 7.07 long, so dividing by 7.07 brings
    // the UVs to 0..1.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            positions.insert(positions.end(), {x * 0.01, y * 0.01, height(x, y)});
            uv.insert(uv.end(), {x * 0.01 / 7.07, y * 0.01 / 7.07});
        }
    // Each corner's normal from the heights around its vertex, as a smooth-shaded export has.
    auto normalAt = [&](int x, int y)
    {
        // The neighbours are clamped to the grid, so a border vertex never looks outside it. The
        // normal is (-slope in x, -slope in y, 1) scaled to unit length, and the 1 keeps the
        // length from being zero. At (1, 1) both differences are 0.002, both slopes 0.1, and the
        // normal is (-0.1, -0.1, 1) / sqrt(1.02).
        const double dx = height(std::min(x + 1, n - 1), y) - height(std::max(x - 1, 0), y);
        const double dy = height(x, std::min(y + 1, n - 1)) - height(x, std::max(y - 1, 0));
        const double nx = -dx / 0.02, ny = -dy / 0.02, length = std::sqrt(nx * nx + ny * ny + 1);
        return std::array<double, 3>{nx / length, ny / length, 1 / length};
    };
    const std::size_t quads = std::size_t{n - 1} * (n - 1);
    corners.reserve(4 * quads);
    uvIndex.reserve(4 * quads);
    normals.reserve(12 * quads);
    materials.reserve(quads);
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            // Counter-clockwise seen from +z, to agree with the normals, which point up. The edge
            // tests below rely on this order: corner 0 starts the bottom edge, 1 the right, 2 the
            // top and 3 the left.
            const int quad[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            // Each edge once, named by the corner it starts from: a quad's right and top
            // edges, its bottom and left ones only on the grid's border.
            const auto first = static_cast<std::int32_t>(corners.size());
            // The first quad gives edges 0, 1, 2, 3; the next one starts at corner 4 and gives 4,
            // 5, 6, as its left edge is already the first quad's right. In all that is 2 * 707 *
            // 707 + 2 * 707 = 1,001,112 edges, the same as 2 * 708 * 707.
            if (y == 0)
                edges.push_back(first);
            edges.insert(edges.end(), {first + 1, first + 2});
            if (x == 0)
                edges.push_back(first + 3);
            for (int c = 0; c < 4; ++c)
            {
                // The first quad is stored as 0, 1, 709, -709, where -709 is ~708. The complement
                // is used because a plain minus could not mark vertex 0. The UV index stays as it
                // is, since polygons are delimited only in the corner list.
                const int v = quad[c][1] * n + quad[c][0];
                corners.push_back(c == 3 ? ~v : v); // the last corner of a polygon is negated
                uvIndex.push_back(v);
                const auto normal = normalAt(quad[c][0], quad[c][1]);
                normals.insert(normals.end(), normal.begin(), normal.end());
            }
            // Chosen by the quad's centre: columns 0 to 349 get material 0 and the other 357 get
            // material 1. These numbers follow the order in which the materials are connected to
            // the model, Left before Right.
            materials.push_back((x + 0.5) * 0.01 < 3.5 ? 0 : 1);
        }

    Record header("FBXHeaderExtension");
    header.Add("FBXHeaderVersion", [](Record& r) { r.Int(1003); })
        .Add("FBXVersion", [](Record& r) { r.Int(7400); })
        .Add("Creator", [](Record& r) { r.Text("Quorin FBX benchmark grid"); });

    Record settingsList("Properties70");
    for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{{"UpAxis", 1},
                                                                              {"UpAxisSign", 1},
                                                                              {"FrontAxis", 2},
                                                                              {"FrontAxisSign", 1},
                                                                              {"CoordAxis", 0},
                                                                              {"CoordAxisSign", 1}})
        settingsList.Add(Property(name, "int", "Integer").Int(value));
    settingsList.Add(Property("UnitScaleFactor", "double", "Number").Double(1.0));
    Record settings("GlobalSettings");
    settings.Add("Version", [](Record& r) { r.Int(1000); }).Add(std::move(settingsList));

    // The total and the counts per type are written by hand, 1 + 1 + 1 + 2 = 5, and must be
    // changed together with the objects below.
    Record definitions("Definitions");
    definitions.Add("Version", [](Record& r) { r.Int(100); })
        .Add("Count", [](Record& r) { r.Int(5); });
    for (const auto& [type, count] : std::vector<std::pair<const char*, int>>{
             {"GlobalSettings", 1}, {"Geometry", 1}, {"Model", 1}, {"Material", 2}})
    {
        Record object("ObjectType");
        object.Text(type).Add("Count", [&](Record& r) { r.Int(count); });
        definitions.Add(std::move(object));
    }

    Record geometry("Geometry");
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end. It is 4 + 2 + 8 = 14 here; the model's 11 and the materials' 10 are counted the same
    // way and must follow any change of name.
    geometry.Long(kGeometry).Text(std::string("Grid\0\1Geometry", 14)).Text("Mesh");
    geometry.Add("Properties70", [](Record&) {})
        .Add("GeometryVersion", [](Record& r) { r.Int(124); })
        .Add("Vertices", [&](Record& r) { r.Array('d', positions); })
        .Add("PolygonVertexIndex", [&](Record& r) { r.Array('i', corners); })
        .Add("Edges", [&](Record& r) { r.Array('i', edges); });
    geometry.Add(LayerElement("LayerElementNormal", "ByPolygonVertex", "Direct")
                     .Add("Normals", [&](Record& r) { r.Array('d', normals); }));
    // UVs are stored once per vertex and reached through an index per corner, unlike the normals,
    // which are written out for every corner.
    geometry.Add(LayerElement("LayerElementUV", "ByPolygonVertex", "IndexToDirect")
                     .Add("UV", [&](Record& r) { r.Array('d', uv); })
                     .Add("UVIndex", [&](Record& r) { r.Array('i', uvIndex); }));
    geometry.Add(LayerElement("LayerElementMaterial", "ByPolygon", "IndexToDirect")
                     .Add("Materials", [&](Record& r) { r.Array('i', materials); }));
    // The layer names the elements that apply to the mesh, each by its kind and index 0. A new
    // layer element needs an entry here too.
    Record layer("Layer");
    layer.Int(0).Add("Version", [](Record& r) { r.Int(100); });
    for (const char* kind : {"LayerElementNormal", "LayerElementUV", "LayerElementMaterial"})
    {
        Record element("LayerElement");
        element.Add("Type", [&](Record& r) { r.Text(kind); })
            .Add("TypedIndex", [](Record& r) { r.Int(0); });
        layer.Add(std::move(element));
    }
    geometry.Add(std::move(layer));

    Record model("Model");
    model.Long(kModel).Text(std::string("Grid\0\1Model", 11)).Text("Mesh");
    model.Add("Version", [](Record& r) { r.Int(232); })
        .Add("Properties70", [](Record&) {})
        .Add("Shading", [](Record& r) { r.Bool(true); })
        .Add("Culling", [](Record& r) { r.Text("CullingOff"); });

    Record objects("Objects");
    // The geometry is moved, so its large packed arrays are not copied again; neither it nor the
    // model may be used after this.
    objects.Add(std::move(geometry)).Add(std::move(model));
    for (const auto& [id, name, red] : {std::tuple{kLeft, "Left", 0.8}, {kRight, "Right", 0.2}})
    {
        Record colour("Properties70");
        colour.Add(Property("DiffuseColor", "Color", "", "A").Double(red).Double(0.5).Double(0.3));
        Record material("Material");
        material.Long(id).Text(std::string(name) + std::string("\0\1Material", 10)).Text("");
        material.Add("Version", [](Record& r) { r.Int(102); })
            .Add("ShadingModel", [](Record& r) { r.Text("Phong"); })
            .Add("MultiLayer", [](Record& r) { r.Int(0); })
            .Add(std::move(colour));
        objects.Add(std::move(material));
    }

    Record connections("Connections");
    // Child first, then parent: the geometry and both materials hang from the model, and the model
    // from the root.
    for (const auto& [child, parent] : {std::pair{kGeometry, kModel},
                                        {kModel, std::int64_t{0}},
                                        {kLeft, kModel},
                                        {kRight, kModel}})
        connections.Add("C", [&](Record& r) { r.Text("OO").Long(child).Long(parent); });

    // 27 bytes, the last four being the version, 0x1CE8 = 7400, in little-endian order. It has to
    // stay below 7500, from which FBX uses 64-bit numbers in the record heads.
    Bytes out = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ',  'F', 'B',  'X',  ' ', 'B', 'i',
                 'n', 'a', 'r', 'y', ' ', ' ', 0,   0x1A, 0,   0xE8, 0x1C, 0,   0};
    for (const Record* record : {&header, &settings, &definitions, &objects, &connections})
        record->WriteTo(out);
    // 13 zero bytes are a null record: a 12-byte head and a name length of 0.
    out.resize(out.size() + 13); // the end of the top-level records
    // The footer as exporters write it: an id, padding to 16 bytes, the version, the magic.
    const std::uint8_t footerId[] = {0xFA, 0xBC, 0xAB, 0x09, 0xD0, 0xC8, 0xD4, 0x66,
                                     0xB1, 0x76, 0xFB, 0x83, 0x1C, 0xF7, 0x26, 0x7E};
    out.insert(out.end(), std::begin(footerId), std::end(footerId));
    // Rounds the size up to a multiple of 16, then adds four zero bytes: 1000 becomes 1008 and
    // then 1012. A size already on the boundary gets only the four.
    out.resize((out.size() + 15) / 16 * 16 + 4);
    out.insert(out.end(), {0xE8, 0x1C, 0, 0});
    out.resize(out.size() + 120);
    const std::uint8_t magic[] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                  0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};
    out.insert(out.end(), std::begin(magic), std::end(magic));
    return out;
}

inline void WriteFile(const std::string& path, const char* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data, static_cast<std::streamsize>(size));
    // A failed open or write leaves the stream in error, so this one test after the flush catches
    // both. An existing file is replaced.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

inline void WriteGridFile(const std::string& path)
{
    const Bytes bytes = GridFile();
    WriteFile(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The benchmark's scene of many objects, written at run time as assimp's ASCII export lays out
// a scene of many small objects: one quad per object, each a geometry under a model of its
// own that hangs from the root, all sharing one material. Objects sit 2 apart in rows of 100.
inline std::string ObjectsSceneText(int objects)
{
    std::ostringstream out;
    // Fixed notation keeps the coordinates out of exponent form; the integer ids are not affected.
    out << std::fixed;
    out << "; FBX 7.5.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7500\n"
           "\tCreator: \"Quorin FBX benchmark scene\"\n}\n"
           "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n";
    // Each fragment starts inside a quoted name: the loop writes the opening quote and the
    // fragment closes it, giving P: "UpAxis", "int", "Integer", "", 1.
    for (const char* axis :
         {"UpAxis\", \"int\", \"Integer\", \"\", 1", "UpAxisSign\", \"int\", \"Integer\", \"\", 1",
          "FrontAxis\", \"int\", \"Integer\", \"\", 2",
          "FrontAxisSign\", \"int\", \"Integer\", \"\", 1",
          "CoordAxis\", \"int\", \"Integer\", \"\", 0",
          "CoordAxisSign\", \"int\", \"Integer\", \"\", 1",
          "UnitScaleFactor\", \"double\", \"Number\", \"\", 1"})
        out << "\t\tP: \"" << axis << "\n";
    out << "\t}\n}\n"
           "Definitions:  {\n\tVersion: 100\n\tCount: "
        << 2 * objects + 2
        << "\n\tObjectType: \"GlobalSettings\" {\n\t\tCount: 1\n\t}\n"
           "\tObjectType: \"Model\" {\n\t\tCount: "
        << objects << "\n\t}\n\tObjectType: \"Geometry\" {\n\t\tCount: " << objects
        << "\n\t}\n\tObjectType: \"Material\" {\n\t\tCount: 1\n\t}\n}\nObjects:  {\n";
    // The ids follow one another without overlap whatever the number of objects. With 100 objects
    // the geometries take 1000001 to 1000100, the material 1000101 and the models 1000102 to
    // 1000201.
    const std::int64_t kFirstGeometry = 1000001, kMaterial = kFirstGeometry + objects,
                       kFirstModel = kMaterial + 1;
    out.precision(6);
    for (int i = 0; i < objects; ++i)
    {
        // The integer division gives the row: object 250 sits at x = 50 * 2 = 100, y = 2 * 2 = 4.
        // The quads are 1 wide, which leaves a gap of 1 between neighbours.
        const double x = (i % 100) * 2.0, y = (i / 100) * 2.0;
        // The numbers after the asterisks are element counts and must match the lists: 4 corners
        // of 3 coordinates make 12. The -4 is ~3, the last corner, as in the binary grid.
        out << "\tGeometry: " << kFirstGeometry + i
            << ", \"Geometry::\", \"Mesh\" {\n\t\tVertices: *12 {\n\t\t\ta: " << x << ',' << y
            << ",0.0," << x + 1 << ',' << y << ",0.0," << x + 1 << ',' << y + 1 << ",0.0," << x
            << ',' << y + 1
            << ",0.0\n\t\t}\n\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n"
               "\t\tGeometryVersion: 124\n"
               "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
               "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
               "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *12 {\n\t\t\t\ta: "
               "0,0,1,0,0,1,0,0,1,0,0,1\n\t\t\t}\n\t\t}\n"
               "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
               "\t\t\tMappingInformationType: \"AllSame\"\n"
               "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
               "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
               "\t\tLayer: 0 {\n\t\t\tVersion: 100\n";
        // These objects have no UVs, so only two kinds are listed.
        for (const char* kind : {"LayerElementNormal", "LayerElementMaterial"})
            out << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"" << kind
                << "\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
        out << "\t\t}\n\t}\n";
    }
    out << "\tMaterial: " << kMaterial
        << ", \"Material::grey\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n"
           "\t\tMultiLayer: 0\n\t\tProperties70:  {\n"
           "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\", 0.5, 0.5, 0.5\n\t\t}\n\t}\n";
    // Models are numbered in the same order as the geometries, so the connections can pair them by
    // index alone.
    for (int i = 0; i < objects; ++i)
        out << "\tModel: " << kFirstModel + i << ", \"Model::object" << i
            << "\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
               "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\", 0\n"
               "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\", 1\n\t\t}\n"
               "\t\tShading: T\n\t\tCulling: \"CullingOff\"\n\t}\n";
    out << "}\nConnections:  {\n";
    // Three links per object: model to root, geometry to model, and the shared material to model.
    // Without its first link an object would not hang from the scene's root.
    for (int i = 0; i < objects; ++i)
        out << "\tC: \"OO\", " << kFirstModel + i << ", 0\n\tC: \"OO\", " << kFirstGeometry + i
            << ", " << kFirstModel + i << "\n\tC: \"OO\", " << kMaterial << ", " << kFirstModel + i
            << "\n";
    out << "}\n";
    return out.str();
}

inline void WriteObjectsSceneFile(const std::string& path, int objects)
{
    const std::string text = ObjectsSceneText(objects);
    WriteFile(path, text.data(), text.size());
}

} // namespace fbx_grid_bench
