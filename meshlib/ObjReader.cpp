// kyvTrimesh::load_obj: one pass over the OBJ lines into growing arrays, then the steps
// that complete the mesh (ObjFinish.cpp), then the move into the mesh.
#include "meshlib/ObjReader.h"

#include "meshlib/InputOpen.h"
#include "meshlib/MeshArrays.h"
#include "meshlib/ObjBuild.h"
#include "meshlib/TextLineReader.h"
#include "meshlib/TextScan.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "platform/kyvrender/kyvScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace kyvgeo
{

// Turns OBJ text into a kyvTrimesh through an intermediate ObjBuild. The parser sends each
// accepted line by its first letter to a method that appends to the build's arrays; faces become
// triangle fans whose index lists stay parallel to the triangle list. Group and material lines
// split the triangles into records, and library lines add material definitions through MtlOpener.
// read_obj then closes the last record, runs the finishing steps in a fixed order and transfers
// the arrays to the mesh. Allocation failures collect in one out_of_memory flag, and load_obj
// replaces its own mesh only after success.
std::FILE* MtlOpener::open(const std::string& path)
{
    return open_input(m_input, path.c_str()) ? m_input.get() : nullptr;
}

// The argument is not needed: m_input holds the one open stream, so each library must be closed
// before the next is opened.
void MtlOpener::close(std::FILE*)
{
    m_input.close();
}

namespace
{
constexpr size_t kObjLineLimit = 16382;
constexpr int kProgressLines = 5000;

// Only trailing blanks go; spaces inside a material or group name remain part of it.
std::string_view trim_end(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// substr stops at the end of the text, so a line shorter than the prefix compares unequal instead
// of being read past its end.
bool starts_with(std::string_view text, const char* prefix)
{
    return text.substr(0, std::strlen(prefix)) == prefix;
}

// A test of the first character only. Any letter passes, so an unknown keyword is left for handle
// to report, while a digit or control byte counts as a bad line.
bool looks_like_obj(char first)
{
    return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == ' ' ||
           first == '#' || first == '\r' || first == '\n';
}

// The folder part of a path, with its separator ("" when there is none).
std::string folder_of(const std::string& path)
{
    // "models/a.obj" gives "models/"; keeping the separator lets a file name be appended directly.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Zero-based indices of one face corner. An element that was not given, or was out of range, keeps
// its mark: -1, kNoTextureIndex or kNoNormalIndex.
struct Corner
{
    int v;
    int t;
    int n;
};

// Holds the path, options, opener and build by pointer or reference, so all four must outlive the
// parser. m_corners is reused from face to face to save allocations.
class ObjParser
{
public:
    ObjParser(const char* path, const ObjReadOptions& options, MtlOpener& mtl, ObjBuild& build)
        : m_path(path), m_options(options), m_mtl(mtl), m_build(build)
    {
        m_corners.reserve(64);
    }

    // False when the file does not look like OBJ text.
    bool run(std::FILE* file);

private:
    void handle(std::string_view text, int number);
    void vertex(std::string_view text);
    void element3(std::string_view text, GrowArray<kyvVectorf>& out);
    void texture(std::string_view text);
    void face(std::string_view text, int number);
    void emit_fan();
    void group(std::string_view text);
    void use_material(std::string_view text);
    void restart_record(const std::string& name);
    void material_library(std::string_view text);
    void progress(int number);

    // Records a failed growth in the build and passes the result on, so a method can stop at once.
    // run tests the flag after each handled line.
    bool push(bool ok)
    {
        if (!ok)
            m_build.out_of_memory = true;
        return ok;
    }

    const char* m_path;
    const ObjReadOptions& m_options;
    MtlOpener& m_mtl;
    ObjBuild& m_build;
    std::vector<Corner> m_corners;
    // Whether some corner of the current face gave a valid texture or normal index; face resets
    // both and emit_fan reads them.
    bool m_face_has_t = false;
    bool m_face_has_n = false;
    int m_progress_count = 0;
};

// Also returns false when memory runs out, not just for input that is not OBJ text. Overlong,
// empty and one-character lines count as neither good nor bad.
bool ObjParser::run(std::FILE* file)
{
    TextLineReader reader(file, kObjLineLimit);
    TextLineReader::Line line;
    int bad = 0, good = 0, lines = 0;
    while (reader.next(line))
    {
        if (++lines % kProgressLines == 0)
            progress(line.number);
        if (line.too_long)
        {
            kyv_warning("Line %d in \"%s\" is too long (%d>%d bytes)\n", line.number, m_path,
                        static_cast<int>(line.length), 16384);
            continue;
        }
        std::string_view text = line.text;
        if (text.empty() || text[0] == '\0')
            continue;
        if (!looks_like_obj(text[0]))
        {
            kyv_warning("Line %d: this does not look like an obj file (%.*s)\n", line.number,
                        static_cast<int>(std::min<size_t>(text.size(), 64)), text.data());
            // With two good lines so far, the fourth bad line ends the read; from three good lines
            // on, it takes 1025 bad ones.
            ++bad;
            // Binary data shows itself within a few lines; a text file with a few stray
            // lines still loads.
            if ((bad > 3 && good < 3) || bad > 1024)
            {
                kyv_warning("Too many bad lines without any good lines (exiting)\n");
                return false;
            }
            continue;
        }
        // handle reads text[1] without a check, so shorter lines must not get past here.
        if (text.size() < 2)
            continue;
        handle(text, line.number);
        if (m_build.out_of_memory)
        {
            kyv_warning("Out of memory reading \"%s\" at line %d\n", m_path, line.number);
            return false;
        }
        ++good;
    }
    return true;
}

void ObjParser::progress(int number)
{
    if (m_options.scene)
    {
        char text[128];
        std::snprintf(text, sizeof text, "Importing Geometry (%d vertices, %d triangles)",
                      static_cast<int>(m_build.positions.size()), m_build.triangle_count());
        kyv_mode_set(m_options.scene, text);
        kyv_progress_set(m_options.scene, static_cast<float>((number % 10000000) * 1e-7));
    }
    if (++m_progress_count % 10 == 0)
        kyv_note("%d lines (%d triangles, %d vertices, %d normals, %d col ,%d tex\n", number,
                 m_build.triangle_count(), static_cast<int>(m_build.positions.size()),
                 static_cast<int>(m_build.normals.size()), static_cast<int>(m_build.colors.size()),
                 static_cast<int>(m_build.uvs.size() / 2));
}

// Needs at least two characters. A case that breaks out of the switch reaches the warning at the
// end; comments and 's' lines are dropped silently.
void ObjParser::handle(std::string_view text, int number)
{
    switch (text[0])
    {
    case '#':
    case 's':
        return;
    case 'v':
        if (text[1] == ' ')
            return vertex(text.substr(2));
        if (text[1] == 'n')
            return element3(text.substr(2), m_build.normals);
        if (text[1] == 't')
            return texture(text.substr(2));
        break;
    // Point lines share the face path, where one or two corners are too few for a triangle and are
    // dropped.
    case 'f':
    case 'p':
        if (text[1] == ' ')
            return face(text.substr(2), number);
        break;
    // group gets the whole line because it tells a nameless group by the length.
    case 'g':
        if (text[1] == ' ')
            return group(text);
        break;
    case 'u':
        return use_material(text);
    // The misspelt keyword is accepted too; both spellings have six letters, so the name starts at
    // the same place.
    case 'm':
        if (starts_with(text, "mtllib") || starts_with(text, "mltlib"))
            return material_library(text);
        break;
    }
    kyv_warning("%d: Unknown type \"%.*s\"\n", number,
                static_cast<int>(std::min<size_t>(text.size(), 32)), text.data());
}

// Once has_colors is set, colors must hold exactly one entry per position, so every later vertex
// adds one even when its line has no colour.
void ObjParser::vertex(std::string_view text)
{
    // Values a line lacks count 0: dropping the vertex would shift every later index.
    float values[6] = {0, 0, 0, 0, 0, 0};
    const char* p = text.data();
    const int read = scan_floats(p, text.data() + text.size(), values, 6);
    if (!push(m_build.positions.push(kyvVectorf(values[0], values[1], values[2]))))
        return;
    if (read > 3)
    {
        if (!m_build.has_colors)
        {
            // Vertices before the first coloured one are white.
            m_build.has_colors = true;
            // This vertex's position is already stored, hence the minus one: if the tenth vertex
            // is the first coloured one, nine whites are added and its own colour follows.
            if (!push(m_build.colors.resize(m_build.positions.size() - 1, kyvVectorf(1, 1, 1))))
                return;
        }
        // Maps 0..255 to 0..1: a channel of 255 becomes 1.0.
        const float scale = 0.003921569f;
        push(m_build.colors.push(
            kyvVectorf(values[3] * scale, values[4] * scale, values[5] * scale)));
    }
    else if (m_build.has_colors)
        push(m_build.colors.push(kyvVectorf(1, 1, 1)));
}

// Components a line lacks stay 0 and the entry is still added, because faces refer to entries by
// position. The vector is stored as read, without normalising.
void ObjParser::element3(std::string_view text, GrowArray<kyvVectorf>& out)
{
    float values[3] = {0, 0, 0};
    const char* p = text.data();
    scan_floats(p, text.data() + text.size(), values, 3);
    push(out.push(kyvVectorf(values[0], values[1], values[2])));
}

// Only two values are read, so a third coordinate is ignored. uvs is a flat list of floats, which
// is why pair counts elsewhere are its size divided by two.
void ObjParser::texture(std::string_view text)
{
    float values[2] = {0, 0};
    const char* p = text.data();
    scan_floats(p, text.data() + text.size(), values, 2);
    push(m_build.uvs.push(values[0]) && m_build.uvs.push(values[1]));
}

// Scans character by character. In "7//3" the 7 opens a corner, the two slashes raise element to
// 2, and the 3 becomes its normal. Anything other than a digit, minus or slash ends the corner, so
// the next number opens a new one.
void ObjParser::face(std::string_view text, int number)
{
    m_corners.clear();
    m_face_has_t = m_face_has_n = false;
    // Counts as they stand at this line: negative indices count back from here, and an index to an
    // element defined further down is rejected.
    const int counts[3] = {static_cast<int>(m_build.positions.size()),
                           static_cast<int>(m_build.uvs.size() / 2),
                           static_cast<int>(m_build.normals.size())};
    const char* p = text.data();
    const char* end = p + text.size();
    int element = 0;
    bool after_slash = false;
    bool bad_vertex = false;
    while (p < end)
    {
        const char c = *p;
        if (c == '/')
        {
            // A slash before the first corner changes nothing. The warning appears once per
            // corner, when element reaches 3; values from there on are skipped below.
            if (!m_corners.empty() && ++element == 3)
                kyv_warning("Unknown vertex element (%d)\n", element);
            after_slash = true;
            ++p;
            continue;
        }
        if (!((c >= '0' && c <= '9') || c == '-'))
        {
            after_slash = false;
            ++p;
            continue;
        }
        int value = 0;
        if (!scan_int(p, end, value) || value == 0)
            break; // a lone minus sign or a 0 ends the corners
        if (!after_slash || m_corners.empty())
        {
            m_corners.push_back(Corner{-1, kNoTextureIndex, kNoNormalIndex});
            element = 0;
        }
        after_slash = false;
        if (element > 2)
            continue;
        const int count = counts[element];
        // With 8 positions read, 1 becomes 0 and -1 becomes 7, while 9 becomes 8 and fails the
        // range check, as does -9 with -1.
        const int index = value < 0 ? count + value : value - 1;
        // Only a bad vertex index costs the face. A bad texture or normal index leaves the
        // corner's mark in place and the face is kept.
        if (index < 0 || index >= count)
        {
            if (element == 0)
            {
                kyv_warning("Bad vertex index (%d > %d) at line %d (%d)\n", index, count, number,
                            value);
                bad_vertex = true;
            }
            else if (element == 1)
                kyv_warning("Bad texture index at line %d\n", number);
            else
                kyv_warning("Bad normal index at line %d\n", number);
            continue;
        }
        Corner& corner = m_corners.back();
        if (element == 0)
            corner.v = index;
        else if (element == 1)
        {
            corner.t = index;
            m_face_has_t = true;
        }
        else
        {
            corner.n = index;
            m_face_has_n = true;
        }
    }
    // A corner without a vertex would leave the triangle pointing nowhere: drop the face.
    if (bad_vertex)
        return;
    if (m_corners.size() > static_cast<size_t>(kMaxFaceCorners))
    {
        kyv_warning("No support for polygons with more than %d vertices\n", kMaxFaceCorners);
        return;
    }
    if (m_corners.size() < 3)
        return;
    emit_fan();
}

// Joins corner 0 to each following pair: corners a, b, c, d give (a, b, c) and (a, c, d). Needs at
// least three corners, or the triangle count below would wrap around.
void ObjParser::emit_fan()
{
    ObjBuild& b = m_build;
    const size_t corners_before = b.triangles.size();
    // The first face with texture indices starts the list late, so earlier corners get marks to
    // keep uv_idx parallel to triangles. Any such corners make the mesh partly textured.
    if (m_face_has_t && !b.has_uv_idx)
    {
        b.has_uv_idx = true;
        if (corners_before > 0)
            b.partly_textured = true;
        if (!push(b.uv_idx.resize(corners_before, kNoTextureIndex)))
            return;
    }
    // The same catching up for normals. No "partly" flag is needed, since fill_missing_normals
    // looks for the marks itself.
    if (m_face_has_n && !b.has_normal_idx)
    {
        b.has_normal_idx = true;
        if (!push(b.normal_idx.resize(corners_before, kNoNormalIndex)))
            return;
    }
    // Claims a slot for a material used without a name. use_material numbers new names by this
    // vector's size, so without the slot a later name could take the same index.
    if (b.current_material >= static_cast<int>(b.material_names.size()))
        b.material_names.resize(static_cast<size_t>(b.current_material) + 1);
    const size_t triangles = m_corners.size() - 2;
    // Reserving everything first lets the pushes below go unchecked and keeps a failure from
    // leaving the lists at different lengths. Six corners make 4 triangles: 12 entries per index
    // list, 4 materials.
    if (!push(b.triangles.reserve(corners_before + 3 * triangles) &&
              b.materials.reserve(corners_before / 3 + triangles) &&
              (!b.has_uv_idx || b.uv_idx.reserve(corners_before + 3 * triangles)) &&
              (!b.has_normal_idx || b.normal_idx.reserve(corners_before + 3 * triangles))))
        return;
    // Fits 16 bits because use_material keeps the index below kMaxMaterials.
    const unsigned short material = static_cast<unsigned short>(b.current_material);
    for (size_t j = 0; j < triangles; ++j)
    {
        for (const Corner* c : {&m_corners[0], &m_corners[j + 1], &m_corners[j + 2]})
        {
            b.triangles.push(c->v);
            if (b.has_uv_idx)
            {
                b.uv_idx.push(c->t);
                // Catches both a corner without a texture index in a textured face and a whole
                // untextured face after a textured one.
                if (c->t == kNoTextureIndex)
                    b.partly_textured = true;
            }
            if (b.has_normal_idx)
                b.normal_idx.push(c->n);
        }
        b.materials.push(material);
    }
    b.open_record.has_texture_indices |= m_face_has_t;
    b.open_record.has_normal_indices |= m_face_has_n;
}

// Starts a new record only if the open one has triangles; otherwise it is just renamed, so two
// group lines in a row leave no empty record. The new one starts at the current count, which makes
// the ranges adjoin: 0 to 12, then 12 to 30.
void ObjParser::restart_record(const std::string& name)
{
    ObjBuild& b = m_build;
    if (b.triangle_count() > b.open_record.first_triangle)
    {
        close_open_record(b);
        b.open_record = ObjRecord{};
        b.open_record.first_triangle = b.triangle_count();
    }
    b.open_record.name = name;
}

void ObjParser::group(std::string_view text)
{
    std::string name;
    if (text.size() <= 2)
    {
        kyv_vnote("New object: noname\n");
        name = "default";
    }
    else
    {
        name = std::string(trim_end(text.substr(2)));
        kyv_vnote("New object: %s\n", name.c_str());
    }
    restart_record(name);
}

// A known name returns to its old index, and a new one takes the next free slot. A line without a
// usable name moves to the index after the current one, which may not have a name slot until a
// face uses it.
void ObjParser::use_material(std::string_view text)
{
    ObjBuild& b = m_build;
    int index;
    // "usemtl" and its separator take seven characters, so a name needs a length of at least
    // eight.
    if (starts_with(text, "usemtl") && text.size() >= 8)
    {
        std::string name(trim_end(text.substr(7)));
        auto found = b.material_index.find(name);
        if (found != b.material_index.end())
            index = found->second;
        else
        {
            index = static_cast<int>(b.material_names.size());
            if (index >= kMaxMaterials)
            {
                kyv_warning("Too many materials: \"%s\" shares material #%d\n", name.c_str(),
                            kMaxMaterials - 1);
                // The name is not entered in the map, so each further use of it comes here again
                // and shares the last index.
                index = kMaxMaterials - 1;
            }
            else
            {
                b.material_names.emplace_back(name);
                b.material_index.emplace(name, index);
            }
        }
    }
    else
        index = std::min(b.current_material + 1, kMaxMaterials - 1);
    b.current_material = index;
    b.max_material = std::max(b.max_material, index);
    const std::optional<std::string> name =
        index < static_cast<int>(b.material_names.size()) ? b.material_names[index] : std::nullopt;
    kyv_note("Use material #%d \"%s\" (%d)\n", index, name ? name->c_str() : "",
             b.triangle_count());
    // A material change splits a record only after it has triangles; a usemtl directly after a
    // group line leaves the group's name in place.
    if (b.triangle_count() > b.open_record.first_triangle)
        restart_record(name ? *name : std::string("default"));
}

void ObjParser::material_library(std::string_view text)
{
    // Everything after the keyword is taken as one file name, inner spaces included.
    const std::string name(text.size() > 7 ? trim_end(text.substr(7)) : std::string_view());
    if (name.empty())
        return;
    // A relative name belongs beside the OBJ file; only then is it tried as given. Names
    // written with '\' are tried with '/' as well.
    std::string forward = name;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const bool has_backslash = forward != name;
    const std::string folder = folder_of(m_path);
    // For "maps\a.mtl" named in models/x.obj the order is "models/maps\a.mtl",
    // "models/maps/a.mtl", "maps\a.mtl", "maps/a.mtl". The first that opens is read and the rest
    // are not tried.
    std::vector<std::string> candidates;
    if (name[0] != '/' && name[0] != '\\' && !folder.empty())
    {
        candidates.push_back(folder + name);
        if (has_backslash)
            candidates.push_back(folder + forward);
    }
    candidates.push_back(name);
    if (has_backslash)
        candidates.push_back(forward);
    for (const std::string& candidate : candidates)
    {
        if (std::FILE* file = m_mtl.open(candidate))
        {
            read_mtl(file, candidate.c_str(), m_build.definitions);
            m_mtl.close(file);
            return;
        }
    }
    // A missing library does not fail the load; its materials get default values in
    // order_materials.
    kyv_warning("Could not open mtllib file \"%s\" for reading\n", name.c_str());
}

// One list node from the renderer's allocator, or null when memory runs out.
template <typename Node> Node* new_node()
{
    // The node is constructed inside a kyv_malloc block, so it must not be released with delete.
    void* block = kyv_malloc(sizeof(Node));
    return block ? new (block) Node() : nullptr;
}

// Entry i of the material list describes material i; definitions no face uses leave.
bool order_materials(const ObjBuild& b, kyvTrimesh& out)
{
    // Covers both named slots and the highest index used: three names with max_material 4 give
    // five entries. A file with neither triangles nor names gets an empty list.
    const int count = (b.triangle_count() > 0 || !b.material_names.empty())
                          ? std::max(b.max_material + 1, static_cast<int>(b.material_names.size()))
                          : 0;
    kyv_sprint("Sorting input materials\n");
    // Points at the link to fill next, so the first node needs no special case. Nodes are linked
    // before their texts are copied, so after a failure they are already part of the mesh that
    // read_obj resets.
    obj_material** tail = &out.obj_materials;
    for (int i = 0; i < count; ++i)
    {
        const std::optional<std::string>* name =
            i < static_cast<int>(b.material_names.size()) ? &b.material_names[i] : nullptr;
        const MtlDefinition* definition = nullptr;
        if (name && *name)
            for (const MtlDefinition& d : b.definitions)
                if (d.name == **name)
                {
                    // The first definition wins when a name occurs more than once, in the order
                    // the libraries were read.
                    definition = &d;
                    break;
                }
        obj_material* node = new_node<obj_material>();
        if (!node)
            return false;
        *tail = node;
        tail = &node->next;
        const char* text = name && *name ? (*name)->c_str() : "default";
        if (!definition)
        {
            kyv_warning("Did not find definition for material #%d \"%s\" (using default)\n", i,
                        text);
            // The blue part varies with the index so that neighbouring undefined materials differ:
            // material 0 gets 0.3, material 2 gets 0.5, and material 9 wraps from 1.2 to 0.2.
            node->kd[0] = 0.1f;
            node->kd[1] = 0.2f;
            double whole;
            node->kd[2] = static_cast<float>(std::modf(0.1 * i + 0.3, &whole));
            node->name = copy_text(text);
            if (!node->name)
                return false;
            continue;
        }
        *node = definition->values;
        // The assignment above overwrote the link as well; clearing it keeps this node the end of
        // the list.
        node->next = nullptr;
        node->name = copy_text(definition->name.c_str());
        if (definition->map_ka)
            node->map_ka = copy_text(definition->map_ka->c_str());
        if (definition->map_kd)
            node->map_kd = copy_text(definition->map_kd->c_str());
        // A null map is a failure only when the definition names one; otherwise null means there
        // is no map.
        if (!node->name || (definition->map_ka && !node->map_ka) ||
            (definition->map_kd && !node->map_kd))
            return false;
    }
    return true;
}

// Sees closed records only, so read_obj must call close_open_record first or the last group would
// be lost.
bool link_records(const ObjBuild& b, kyvTrimesh& out)
{
    obj_object** tail = &out.obj_objects;
    for (const ObjRecord& r : b.records)
    {
        obj_object* node = new_node<obj_object>();
        if (!node)
            return false;
        *tail = node;
        tail = &node->next;
        node->name = copy_text(r.name.c_str());
        node->first_triangle = r.first_triangle;
        node->end_triangle = r.end_triangle;
        node->has_normal_indices = r.has_normal_indices;
        node->has_texture_indices = r.has_texture_indices;
        if (!node->name)
            return false;
    }
    return true;
}

// Moves the arrays out of the build, which must not be used as a mesh afterwards. False means an
// allocation failed and `out` may be half filled; the caller has to discard it.
bool hand_over(ObjBuild& b, kyvTrimesh& out)
{
    out.max_material = b.max_material;
    if (!order_materials(b, out) || !link_records(b, out))
        return false;
    const int nt = b.triangle_count();
    // Without triangles the load still succeeds, but only the material data is passed on and loose
    // vertices are dropped.
    if (nt == 0)
        return true;
    const int nv = static_cast<int>(b.positions.size());
    // Only the first 256 names go into this table; materials beyond it are named in the
    // obj_materials list alone.
    for (int i = 0; i < 256 && i < static_cast<int>(b.material_names.size()); ++i)
        if (b.material_names[i])
        {
            out.material_names[i] = copy_text(b.material_names[i]->c_str());
            if (!out.material_names[i])
                return false;
        }
    out.number_of_vertices = nv;
    out.number_of_triangles = nt;
    out.vertices = b.positions.release();
    out.triangles = b.triangles.release();
    out.triangle_mat = b.materials.release();
    if (b.has_colors)
        out.vcolors = b.colors.release();
    // Without index lists the normals and texture pairs can only belong to the vertices,
    // one each; any other number of them addresses nothing.
    const int normals = static_cast<int>(b.normals.size());
    if (b.has_normal_idx || (normals > 0 && normals == nv))
    {
        out.number_of_normals = normals;
        out.vnormals = b.normals.release();
        if (b.has_normal_idx)
            out.normal_idx = b.normal_idx.release();
    }
    const int uvs = static_cast<int>(b.uvs.size() / 2);
    if (b.has_uv_idx || (uvs > 0 && uvs == nv))
    {
        out.uv_dim = 2;
        out.number_of_uvs = uvs;
        out.uv_tex = b.uvs.release();
        if (b.has_uv_idx)
            out.uv_idx = b.uv_idx.release();
    }
    return true;
}

} // namespace

// end_triangle is one past the last triangle. The open record is not reset here, so a second call
// without restart_record in between would add the same record twice.
void close_open_record(ObjBuild& build)
{
    if (build.triangle_count() > build.open_record.first_triangle)
    {
        build.open_record.end_triangle = build.triangle_count();
        build.records.push_back(build.open_record);
    }
}

// Returns 1 on success, even for a file without triangles, and 0 otherwise. `out` is untouched if
// parsing fails and reset if a later step runs out of memory.
int read_obj(std::FILE* file, const char* path, const ObjReadOptions& options, MtlOpener& mtl,
             kyvTrimesh& out)
{
    kyv_note("Opening obj file \"%s\"\n", path);
    ObjBuild build;
    ObjParser parser(path, options, mtl, build);
    if (!parser.run(file))
        return 0;
    close_open_record(build);
    const int nt = build.triangle_count();
    kyv_info("Got %d triangles (%d vertices, %d normals, %d materials, %d colors and %d "
             "textures)\n",
             nt, static_cast<int>(build.positions.size()), static_cast<int>(build.normals.size()),
             static_cast<int>(build.material_names.size()), static_cast<int>(build.colors.size()),
             static_cast<int>(build.uvs.size() / 2));
    if (build.has_uv_idx)
        kyv_sprint("UV indices %d\n", static_cast<int>(build.uv_idx.size()));
    if (build.has_normal_idx)
        kyv_sprint("Normal indices %d\n", static_cast<int>(build.normal_idx.size()));
    if (nt > 0)
    {
        // Runs only if some face gave a normal index; a mesh without any gets no computed normals
        // here.
        if (build.has_normal_idx)
            fill_missing_normals(build);
        if (options.parm)
            place_object(build, *options.parm);
        // Gaps in a partly textured mesh are filled regardless of make_uv; a mesh without texture
        // indices gets coordinates only on request.
        if (build.partly_textured || (options.make_uv && !build.has_uv_idx))
            generate_texture_coordinates(build);
    }
    // The finishing steps report failure through the flag alone. Testing it first keeps hand_over
    // from running on an incomplete build.
    if (build.out_of_memory || !hand_over(build, out))
    {
        kyv_warning("Out of memory reading \"%s\"\n", path);
        out = kyvTrimesh();
        return 0;
    }
    return 1;
}

} // namespace kyvgeo

int kyvTrimesh::load_obj(char* path, kyvScene* scene, bool make_uv, kyvObj_parm* parm)
{
    if (!path)
        return 0;
    // Standard input, when it is a regular file, is read where it stands and left open.
    support::InputStream input;
    if (!kyvgeo::open_input(input, path, std::strcmp(path, "-") == 0))
    {
        kyv_warning("Could not open \"%s\" for reading\n", path);
        return 0;
    }
    kyvgeo::ObjReadOptions options;
    options.scene = scene;
    options.make_uv = make_uv;
    options.parm = parm;
    kyvgeo::MtlOpener mtl;
    // Loading into a separate mesh leaves the current one unchanged when the read fails.
    kyvTrimesh result;
    const int ok = kyvgeo::read_obj(input.get(), path, options, mtl, result);
    if (ok)
        *this = std::move(result);
    return ok;
}
