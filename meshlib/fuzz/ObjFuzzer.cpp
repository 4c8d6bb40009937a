// Feeds arbitrary text to the OBJ reader. The input is an OBJ file, optionally followed by
// a line "@@mtl" and the text every MTL library it names will read. A load must fail
// cleanly or give a mesh whose every index lies inside its arrays.
#include "meshlib/ObjReader.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"
#include "platform/kyvrender/kyvObjParm.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace
{
// Each open gives a new stream over the same text, whatever name is asked for. Just a view is
// held, so the fuzz input must outlive the opener.
class MemoryMtl : public kyvgeo::MtlOpener
{
public:
    explicit MemoryMtl(std::string_view text) : m_text(text) {}
    std::FILE* open(const std::string&) override
    {
        // An input without an "@@mtl" line thus behaves like one whose libraries cannot be opened.
        if (m_text.empty())
            return nullptr;
        return fmemopen(const_cast<char*>(m_text.data()), m_text.size(), "rb");
    }
    void close(std::FILE* file) override { std::fclose(file); }

private:
    std::string_view m_text;
};

// A null array passes. `mark` is the one value allowed outside the range: with count 4 and mark
// -1, the values -1 to 3 pass, while 4 and -2 abort.
void check_indices(const int* indices, int corners, int count, int mark)
{
    if (!indices)
        return;
    for (int c = 0; c < corners; ++c)
        if (indices[c] != mark && (indices[c] < 0 || indices[c] >= count))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = []
    {
        kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
        return true;
    }();
    (void)quiet;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view obj = all, mtl;
    // The separator is 7 characters long and belongs to neither part: "v 0 0 0\n@@mtl\nnewmtl a"
    // splits at 7 and the library text starts at 14.
    if (size_t split = all.find("\n@@mtl\n"); split != std::string_view::npos)
    {
        obj = all.substr(0, split);
        mtl = all.substr(split + 7);
    }
    // An empty OBJ part still reaches the reader, as a stream that is at its end from the start.
    std::FILE* file = obj.empty() ? std::fopen("/dev/null", "rb")
                                  : fmemopen(const_cast<char*>(obj.data()), obj.size(), "rb");
    if (!file)
        return 0;
    kyvgeo::ObjReadOptions options;
    // The two low bits of the size pick the options, so size 5 asks for made coordinates but
    // passes no placement.
    options.make_uv = size & 1;
    kyvObj_parm parm;
    parm.box_max[0] = parm.box_max[1] = parm.box_max[2] = 1;
    parm.rotation[1] = 30;
    if (size & 2)
        options.parm = &parm;
    MemoryMtl opener(mtl);
    kyvTrimesh mesh;
    if (kyvgeo::read_obj(file, "fuzz/in.obj", options, opener, mesh))
    {
        const int corners = 3 * mesh.number_of_triangles;
        check_indices(mesh.triangles, corners, mesh.number_of_vertices, -1);
        // Here -1 is an error; a corner without an entry must hold INT_MIN.
        check_indices(mesh.uv_idx, corners, mesh.number_of_uvs, INT_MIN);
        check_indices(mesh.normal_idx, corners, mesh.number_of_normals, INT_MIN);
        int materials = 0;
        for (const obj_material* m = mesh.obj_materials; m; m = m->next)
            ++materials;
        for (int t = 0; t < mesh.number_of_triangles; ++t)
            if (mesh.triangle_mat[t] >= materials)
                std::abort();
        // Ranges are half-open and may not be empty: 0 to 2 covers triangles 0 and 1.
        for (const obj_object* o = mesh.obj_objects; o; o = o->next)
            if (o->first_triangle < 0 || o->end_triangle > mesh.number_of_triangles ||
                o->first_triangle >= o->end_triangle)
                std::abort();
    }
    std::fclose(file);
    return 0;
}
