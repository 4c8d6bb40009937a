// Feeds arbitrary bytes to the PLY reader; it must fail cleanly or give a mesh whose
// triangles all name vertices it has.
#include "meshlib/PlyReader.h"
#include "meshlib/kyvTrimesh.h"
#include "platform/kyvrender/kyvMessages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = []
    {
        kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    kyvTrimesh mesh;
    if (kyvgeo::read_ply(file, "fuzz.ply", mesh))
    {
        for (int c = 0; c < 3 * mesh.number_of_triangles; ++c)
            if (mesh.triangles[c] < 0 || mesh.triangles[c] >= mesh.number_of_vertices)
                std::abort();
        volatile float sum = 0;
        for (int v = 0; v < mesh.number_of_vertices; ++v)
            sum = sum + mesh.vertices[v].x + (mesh.vcolors ? mesh.vcolors[v].y : 0);
    }
    std::fclose(file);
    return 0;
}
