// kyvTrimesh::load_ply: PLY files as range scanners write them: positions, optional colour
// bytes and confidence, triangles, in ASCII or big-endian binary. The header is checked
// against the one layout the reader decodes before any of the body is read, and every
// failure leaves the mesh as it was.
#include "meshlib/PlyReader.h"
#include "meshlib/GrowArray.h"
#include "meshlib/InputOpen.h"
#include "meshlib/MeshFileReader.h"
#include "meshlib/TextLineReader.h"
#include "meshlib/TextScan.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "support/ByteReader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using kyvgeo::GrowArray;

constexpr size_t kHeaderLineLimit = 254;
// A full byte scales to 255 * 0.00390625 = 0.99609375, so stored colours stay just below 1.
constexpr float kColorScale = 0.00390625f; // 1/256
constexpr int kProgressStep = 10000;

// PlyHeader::read fills this in and the body readers take counts and byte offsets from it. ASCII
// vertex properties leave the three flags false, because vertex_property returns before it records
// them.
struct PlyLayout
{
    bool binary = false;
    long long vertices = 0;
    long long faces = 0;
    bool diffuse = false;    // three colour bytes right after the position
    bool confidence = false; // a float after those
    bool rgb = false;        // three colour bytes after the confidence
    bool colors() const { return diffuse || rgb; }
    // The stride from one binary vertex to the next. Position, diffuse colour and confidence give
    // 12 + 3 + 4 = 19 bytes. It is at least 12, so read_binary can divide by it.
    size_t vertex_bytes() const
    {
        return 12 + (diffuse ? 3 : 0) + (confidence ? 4 : 0) + (rgb ? 3 : 0);
    }
};

// Runs of blanks produce no empty words, and a blank line gives an empty vector, which the header
// loop skips.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && kyvgeo::is_blank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !kyvgeo::is_blank(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// One header line without its line end; only the first 254 characters are kept.
bool read_header_line(std::FILE* file, std::string& line)
{
    line.clear();
    int c;
    // Set by any character, even a lone line end, so an empty line counts as a line and a last
    // line without '\n' is still returned. Only end of file with nothing read gives false.
    bool any = false;
    while ((c = std::fgetc(file)) != EOF)
    {
        any = true;
        if (c == '\n')
            return true;
        // Characters past the limit are still consumed up to '\n', so the next call starts on a
        // new line. After "end_header" the file therefore stands on the first byte of the body,
        // which the binary reader depends on.
        if (c != '\r' && line.size() < kHeaderLineLimit)
            line.push_back(static_cast<char>(c));
    }
    return any;
}

bool is_float(const std::string& type)
{
    return type == "float" || type == "float32";
}

bool is_uchar(const std::string& type)
{
    return type == "uchar" || type == "uint8";
}

// Signed and unsigned indices are both accepted because each is four bytes wide. An unsigned value
// above INT_MAX turns negative when read_binary casts it, and check_indices then refuses it.
bool is_index(const std::string& type)
{
    return type == "int" || type == "int32" || type == "uint" || type == "uint32";
}

// State for one pass over one header. The property counters and seen flags build up from line to
// line and are not reset, so each header needs a new object.
class PlyHeader
{
public:
    explicit PlyHeader(const char* path) : m_path(path) {}

    // Reads the header up to "end_header"; false (with a warning) on anything the reader
    // cannot decode.
    bool read(std::FILE* file, PlyLayout& layout);

private:
    bool vertex_property(const std::vector<std::string>& w, PlyLayout& layout);
    bool face_property(const std::vector<std::string>& w, const PlyLayout& layout);
    // Returns false in every case, so a caller can warn and fail in one return statement.
    bool refuse(const char* what, const std::string& text)
    {
        kyv_warning("ply: cannot read \"%s\": %s \"%s\"\n", m_path, what, text.c_str());
        return false;
    }

    const char* m_path;
    // The element that following property lines belong to; it is empty until the first element
    // line.
    std::string m_element;
    int m_vertex_properties = 0;
    int m_face_properties = 0;
    bool m_format = false;
    bool m_seen_vertex = false;
    bool m_seen_face = false;
};

bool PlyHeader::read(std::FILE* file, PlyLayout& layout)
{
    std::string line;
    while (read_header_line(file, line))
    {
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "end_header")
        {
            if (!m_format)
                return refuse("no format line before", line);
            if (layout.vertices > 0 && m_vertex_properties < 3)
                return refuse("vertices without x, y and z before", line);
            // A colour kind needs all three of its bytes.
            const int declared =
                3 + (layout.diffuse ? 3 : 0) + (layout.confidence ? 1 : 0) + (layout.rgb ? 3 : 0);
            // Each colour flag is set by any one byte of its kind, so the counts are compared to
            // find missing bytes. Position plus a lone diffuse_red counts 4 properties where 6 are
            // expected. Headers with three or fewer properties skip the test, so an empty vertex
            // element without properties passes.
            if (layout.binary && m_vertex_properties > 3 && m_vertex_properties != declared)
                return refuse("incomplete vertex colour before", line);
            if (layout.faces > 0 && m_face_properties == 0)
                return refuse("faces without vertex indices before", line);
            return true;
        }
        if (w[0] == "format")
        {
            if (w.size() >= 2 && w[1] == "binary_big_endian")
                layout.binary = true;
            else if (w.size() < 2 || w[1] != "ascii")
                return refuse("unsupported format", line);
            m_format = true;
        }
        else if (w[0] == "element")
        {
            int count = -1;
            if (w.size() == 3)
            {
                const char* p = w[2].data();
                const char* end = p + w[2].size();
                // The scan must use up the whole word, so "12x" is refused. INT_MAX is refused as
                // well, which leaves counts from 0 to INT_MAX - 1 that fit an int in the messages
                // and the mesh.
                if (!kyvgeo::scan_int(p, end, count) || p != end || count == INT_MAX)
                    count = -1;
            }
            if (count < 0)
                return refuse("bad element count", line);
            m_element = w[1];
            // The body readers take all vertices first and then all faces, so the header must name
            // them in that order and once each. A face element without a vertex element passes
            // here, but any triangle in it then fails check_indices.
            if (m_element == "vertex" && !m_seen_vertex && !m_seen_face)
            {
                m_seen_vertex = true;
                layout.vertices = count;
                kyv_info("ply: number of vertices %d\n", count);
            }
            else if (m_element == "face" && !m_seen_face)
            {
                m_seen_face = true;
                layout.faces = count;
                kyv_info("ply: number of faces %d\n", count);
            }
            else
                return refuse("element the reader does not read", line);
        }
        else if (w[0] == "property")
        {
            if (m_element.empty())
                return refuse("property outside an element", line);
            // Only "vertex" and "face" get past the element branch, so anything other than
            // "vertex" here is a face property.
            if (!(m_element == "vertex" ? vertex_property(w, layout) : face_property(w, layout)))
                return refuse("property the reader does not read", line);
        }
    }
    kyv_warning("No end_header found!\n");
    return false;
}

// Positions come first as floats; then, in this order and each at most once, the colour
// bytes of the first kind, the confidence and the colour bytes of the second kind. In an
// ASCII body only the positions are read and the rest of the line is left alone.
bool PlyHeader::vertex_property(const std::vector<std::string>& w, PlyLayout& layout)
{
    // k is the zero-based place of this property within the vertex; the checks below depend on
    // place as well as name.
    const int k = m_vertex_properties++;
    if (w.size() != 3)
        return false;
    const std::string& type = w[1];
    const std::string& name = w[2];
    // The first three names must be x, y and z in that order: k = 1 gives 'x' + 1, which is "y".
    if (k < 3)
        return is_float(type) && name == std::string(1, char('x' + k));
    if (name == "confidence" && is_float(type))
        kyv_info("ply: has confidence\n");
    if (!layout.binary)
        return true;
    static const char* const kDiffuse[] = {"diffuse_red", "diffuse_green", "diffuse_blue"};
    static const char* const kRgb[] = {"red", "green", "blue"};
    // d counts from the first property after the position, and comparing with kDiffuse[d] forces
    // the order red, green, blue.
    const int d = k - 3;
    if (d < 3 && name == kDiffuse[d] && is_uchar(type))
    {
        layout.diffuse = true;
        if (d == 0)
            kyv_info("ply: has vertex colors\n");
        return true;
    }
    // c is the place after any diffuse colour. With diffuse bytes present, confidence is property
    // k = 6, so d = 3 and c = 0.
    const int c = d - (layout.diffuse ? 3 : 0);
    // Confidence is recorded only for its four bytes of width; its value is not stored in the
    // mesh.
    if (c == 0 && name == "confidence" && is_float(type))
        return layout.confidence = true;
    // r is the place after any confidence. For x, y, z, confidence, red, the last has k = 4, d =
    // 1, c = 1 and r = 0. A vertex that already has diffuse colour is refused a second colour kind
    // here.
    const int r = c - (layout.confidence ? 1 : 0);
    if (!layout.diffuse && r >= 0 && r < 3 && name == kRgb[r] && is_uchar(type))
    {
        layout.rgb = true;
        if (r == 0)
            kyv_info("ply: has vertex color r,g,b\n");
        return true;
    }
    return false;
}

bool PlyHeader::face_property(const std::vector<std::string>& w, const PlyLayout& layout)
{
    // The index list comes first; an ASCII line may carry more after it, a binary one not.
    const int k = m_face_properties++;
    // The types match what read_binary decodes: a one-byte count followed by four-byte indices.
    // Extra binary properties are refused because their bytes would shift every face after them.
    if (k == 0)
        return w.size() == 5 && w[1] == "list" && is_uchar(w[2]) && is_index(w[3]) &&
               (w[4] == "vertex_indices" || w[4] == "vertex_index");
    return !layout.binary;
}

// Holds the decoded body until all of it has been read, so a failure part way never reaches the
// caller's mesh. The triangles array is flat, three indices per triangle.
struct PlyResult
{
    GrowArray<kyvVectorf> vertices;
    GrowArray<kyvVectorf> colors;
    GrowArray<int> triangles;
};

// Refuses a triangle that points outside the vertex array. Both body readers call it before they
// store any of the three indices.
bool check_indices(const int* t, int face, long long vertices)
{
    for (int c = 0; c < 3; ++c)
        if (t[c] < 0 || t[c] >= vertices)
        {
            kyv_warning("ply: face %d refers to vertex %d of %d\n", face, t[c],
                        static_cast<int>(vertices));
            return false;
        }
    return true;
}

bool read_ascii(std::FILE* file, const PlyLayout& layout, PlyResult& out)
{
    kyvgeo::TextLineReader reader(file, 1 << 20);
    kyvgeo::TextLineReader::Line line;
    // Blank and over-long lines are passed over and do not count as a vertex or a face.
    auto next_line = [&]
    {
        while (reader.next(line))
            if (!line.too_long &&
                kyvgeo::skip_blanks(line.text.data(), line.text.data() + line.text.size()) <
                    line.text.data() + line.text.size())
                return true;
        return false;
    };
    for (long long v = 0; v < layout.vertices; ++v)
    {
        float p[3];
        const char* s = line.text.data();
        // s is set again after next_line succeeds, because the text it pointed to belonged to the
        // previous line. Anything after the three coordinates is ignored.
        if (!next_line() ||
            (s = line.text.data(), kyvgeo::scan_floats(s, s + line.text.size(), p, 3) != 3))
        {
            kyv_warning("File is truncated - reading vertex %d\n", static_cast<int>(v));
            return false;
        }
        if (!out.vertices.push(kyvVectorf(p[0], p[1], p[2])))
            return false;
    }
    for (long long f = 0; f < layout.faces; ++f)
    {
        int values[4];
        const char* s = nullptr;
        int read = 0;
        if (next_line())
        {
            s = line.text.data();
            const char* end = s + line.text.size();
            while (read < 4 && kyvgeo::scan_int(s, end, values[read]))
                ++read;
        }
        // values[0] is looked at only when at least one number was read. No line and a line
        // without a leading integer both end here, as does a triangle with fewer than three
        // indices.
        if (read == 0 || (values[0] == 3 && read < 4))
        {
            kyv_warning("File is truncated - reading face %d\n", static_cast<int>(f));
            return false;
        }
        // Other polygons are dropped with a warning and reading goes on, so the mesh may hold
        // fewer triangles than the header's face count.
        if (values[0] != 3)
        {
            kyv_warning("Face %d has %d vertices - not supported\n", static_cast<int>(f),
                        values[0]);
            continue;
        }
        if (!check_indices(values + 1, static_cast<int>(f), layout.vertices))
            return false;
        for (int c = 1; c < 4; ++c)
            if (!out.triangles.push(values[c]))
                return false;
    }
    return true;
}

// The rest of the file, read as it comes so that a lying header allocates nothing.
bool read_rest(std::FILE* file, std::vector<unsigned char>& body, size_t at_most)
{
    unsigned char block[65536];
    while (body.size() < at_most)
    {
        size_t n = std::fread(block, 1, std::min(sizeof block, at_most - body.size()), file);
        if (n == 0)
            break;
        body.insert(body.end(), block, block + n);
    }
    // Running out of data is not a failure here; the caller compares the size with what it needs
    // and reports the truncation. Only a stream error returns false.
    return !std::ferror(file);
}

float big_endian_float(const unsigned char* p)
{
    return std::bit_cast<float>(support::load_u32_be(p));
}

// Reads the same four bytes in the opposite order. It serves only the diagnostic message for the
// first vertex.
float host_order_float(const unsigned char* p)
{
    return std::bit_cast<float>(support::load_u32_le(p));
}

bool read_binary(std::FILE* file, const PlyLayout& layout, PlyResult& out)
{
    const size_t vertex_bytes = layout.vertex_bytes();
    // The vertices fill the first vertex_block bytes of the body and the faces follow directly.
    const size_t vertex_block = static_cast<size_t>(layout.vertices) * vertex_bytes;
    // Every face needs its count byte; a triangle 13 bytes.
    const size_t most = vertex_block + static_cast<size_t>(layout.faces) * (1 + 4 * 255);
    std::vector<unsigned char> body;
    if (!read_rest(file, body, most))
        return false;
    if (body.size() < vertex_block)
    {
        // The division gives the first incomplete vertex: 30 bytes at 12 per vertex reports vertex
        // 2.
        kyv_warning("File is truncated - reading vertex %d\n",
                    static_cast<int>(body.size() / vertex_bytes));
        return false;
    }
    // Space for every vertex is reserved first, because the loop below does not check what push
    // returns.
    if (!out.vertices.reserve(static_cast<size_t>(layout.vertices)) ||
        (layout.colors() && !out.colors.reserve(static_cast<size_t>(layout.vertices))))
        return false;
    const unsigned char* p = body.data();
    for (long long v = 0; v < layout.vertices; ++v, p += vertex_bytes)
    {
        const kyvVectorf position(big_endian_float(p), big_endian_float(p + 4),
                                  big_endian_float(p + 8));
        out.vertices.push(position);
        // Diffuse bytes start at offset 12. The other colour kind starts there too, or at 16 when
        // a confidence float lies in between.
        const unsigned char* color = layout.diffuse ? p + 12 : p + 12 + (layout.confidence ? 4 : 0);
        if (layout.colors())
            out.colors.push(
                kyvVectorf(color[0] * kColorScale, color[1] * kColorScale, color[2] * kColorScale));
        if (v == 0)
        {
            kyv_info("ply: no byteswap vertex[%d] = <%g,%g,%g>\n", 0, host_order_float(p),
                     host_order_float(p + 4), host_order_float(p + 8));
            kyv_info("ply: byteswapped: vertex[%d] = <%g,%g,%g>\n", 0, position.x, position.y,
                     position.z);
            if (layout.colors())
                kyv_info("ply: color = %d %d %d\n", color[0], color[1], color[2]);
        }
        if (v % kProgressStep == 0)
            kyv_note("ply: reading vertex %5d\r", static_cast<int>(v));
    }
    // The loop has moved p past the last vertex, so this source covers just the face bytes.
    kyvgeo::MemorySource faces(p, body.size() - vertex_block);
    // A triangle takes 13 bytes, so the bytes present bound the reservation whatever the header
    // claims. A billion declared faces with 130 bytes left reserve 130 / 13 + 1 = 11 triangles, or
    // 33 indices.
    if (!out.triangles.reserve(3 * std::min<size_t>(static_cast<size_t>(layout.faces),
                                                    (body.size() - vertex_block) / 13 + 1)))
        return false;
    for (long long f = 0; f < layout.faces; ++f)
    {
        unsigned char count;
        if (!faces.read(&count, 1))
        {
            kyv_warning("File is truncated - reading face %d\n", static_cast<int>(f));
            return false;
        }
        unsigned char bytes[12];
        if (count != 3)
        {
            unsigned char next[3] = {0, 0, 0};
            kyv_warning("ply: face %d has %x vertices - not supported (skipped)\n",
                        static_cast<int>(f), count);
            // The indices must be consumed even though they are not used, or the next count byte
            // would be read from the middle of this face. Four vertices mean 16 bytes to pass
            // over.
            const size_t skip = 4 * static_cast<size_t>(count);
            std::vector<unsigned char> skipped(skip);
            if (!faces.read(skipped.data(), skip))
            {
                kyv_warning("ply: File is truncated - reading face %d\n", static_cast<int>(f));
                return false;
            }
            // The message shows the first three raw bytes after the count, not decoded indices;
            // they stay zero when the count is 0.
            for (size_t i = 0; i < 3 && i < skip; ++i)
                next[i] = skipped[i];
            kyv_warning("ply: <%d , %d, %d, %d >\n", count, next[0], next[1], next[2]);
            continue;
        }
        if (!faces.read(bytes, 12))
        {
            kyv_warning("ply: File is truncated - reading face %d\n", static_cast<int>(f));
            return false;
        }
        int t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = static_cast<int>(support::load_u32_be(bytes + 4 * c));
        if (!check_indices(t, static_cast<int>(f), layout.vertices))
            return false;
        // Counts stored triangles, so it falls behind f once a face has been skipped.
        const int index = static_cast<int>(out.triangles.size() / 3);
        if (index % kProgressStep == 0)
            kyv_note("ply: reading triangle %5d    (%d) <%d,%d,%d>\r", index, count, t[0], t[1],
                     t[2]);
        for (int c = 0; c < 3; ++c)
            if (!out.triangles.push(t[c]))
                return false;
    }
    // Blanks out the progress line, which ended in '\r' and so was being overwritten in place.
    kyv_note("%75s\r", "");
    kyv_note("ply: byte-swapping data\n");
    return true;
}

} // namespace

namespace kyvgeo
{
// Runs the header, then the body reader for its format, then the hand-over to the mesh. Each stage
// returns 0 before out has been touched.
int read_ply(std::FILE* file, const char* path, kyvTrimesh& out)
{
    PlyLayout layout;
    PlyHeader header(path);
    if (!header.read(file, layout))
        return 0;
    PlyResult result;
    if (!(layout.binary ? read_binary(file, layout, result) : read_ascii(file, layout, result)))
    {
        kyv_warning("ply: could not read \"%s\"\n", path);
        return 0;
    }
    // The arrays are gathered in a separate mesh and moved into out as the last step, after
    // everything that can fail.
    kyvTrimesh loaded;
    loaded.number_of_vertices = static_cast<int>(result.vertices.size());
    loaded.number_of_triangles = static_cast<int>(result.triangles.size() / 3);
    // release() passes the array to the mesh. With a count of zero it is not called, and the mesh
    // keeps its default pointer.
    if (loaded.number_of_vertices > 0)
        loaded.vertices = result.vertices.release();
    if (loaded.number_of_triangles > 0)
        loaded.triangles = result.triangles.release();
    if (layout.binary && layout.colors() && loaded.number_of_vertices > 0)
        loaded.vcolors = result.colors.release();
    kyv_info("ply: got %d vertices and %d triangles\n", loaded.number_of_vertices,
             loaded.number_of_triangles);
    out = std::move(loaded);
    return 1;
}
} // namespace kyvgeo

// Returns 1 on success and 0 for a null path, a file that does not open or one that read_ply
// refuses; in those cases the mesh keeps its contents.
int kyvTrimesh::load_ply(char* path)
{
    if (!path)
        return 0;
    support::InputStream input;
    if (!kyvgeo::open_input(input, path))
        return 0;
    return kyvgeo::read_ply(input.get(), path, *this);
}
