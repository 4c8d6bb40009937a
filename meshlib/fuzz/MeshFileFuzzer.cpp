// Feeds arbitrary bytes to the mesh file reader; it must fail cleanly or give a mesh whose
// indices all lie inside its arrays.
#include "meshlib/MeshFileReader.h"
#include "meshlib/trimesh_file.h"
#include "platform/kyvrender/kyvMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = []
    {
        kyvrender::set_message_sink([](kyvMessageLevel, const char*) {});
        return true;
    }();
    (void)quiet;
    kyvgeo::MemorySource source(data, size);
    trimesh_file record;
    if (kyvgeo::read_kyv_mesh(source, "fuzz", record) > 0)
    {
        for (int c = 0; c < 3 * record.number_of_triangles; ++c)
            if (record.triangles[c] < 0 || record.triangles[c] >= record.number_of_vertices)
                std::abort();
        volatile float sum = 0;
        for (int v = 0; v < record.number_of_vertices; ++v)
            sum = sum + record.vertices[v].x;
    }
    return 0;
}
