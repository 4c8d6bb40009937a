// Whatever text the direct OBJ reader takes on, it must read as tinyobjloader reads it, to the
// bit; the fuzzer stops at the first text where the two differ.
#include "platform/protoolkit/PlainObjReader.h"

#include <tiny_obj_loader.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<protoolkit::ObjTriangles> plain = protoolkit::ReadPlainObj(text);
    if (!plain)
        return 0;
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    std::istringstream in(text);
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &in, nullptr, true))
        std::abort(); // a text that tinyobjloader refuses is not plain
    if (!SameBits(plain->positions, attrib.vertices) || !SameBits(plain->normals, attrib.normals) ||
        !SameBits(plain->uv, attrib.texcoords))
        std::abort();
    std::size_t k = 0;
    for (const tinyobj::shape_t& shape : shapes)
        for (const tinyobj::index_t& i : shape.mesh.indices)
        {
            if (k >= plain->corners.size())
                std::abort();
            const protoolkit::ObjCorner& c = plain->corners[k++];
            if (c.position != i.vertex_index || c.normal != i.normal_index ||
                c.uv != i.texcoord_index)
                std::abort();
        }
    if (k != plain->corners.size())
        std::abort();
    return 0;
}
