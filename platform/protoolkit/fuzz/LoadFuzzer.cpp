// Loads a model description from the fuzzer's bytes (the first byte chooses part or assembly)
// and asks the toolkit calls about whatever loaded.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
// Stores each input in a file, because the session loads by path, and puts the resulting model
// through geometry and structure queries. A part is tessellated and its surfaces are asked one by
// one for a second tessellation and their properties; another model has its features visited and
// the placement of their components computed. Results are mostly discarded, as the calls are run
// for their handling of odd models. The session is reset and the file deleted before the next
// input.
void Ask(ProMdl model)
{
    double outline[2][3];
    ProSolidOutlineGet(model, outline);
    int type = 0;
    ProMdlTypeGet(model, &type);
    if (type == PRO_MDL_PART)
    {
        ProSurfaceTessellationData* surfaces = nullptr;
        if (ProPartTessellate(model, 0.1, 0.2, 1, &surfaces) == PRO_TK_NO_ERROR)
        {
            int count = 0;
            ProArraySizeGet(surfaces, &count);
            for (int i = 0; i < count; ++i)
            {
                int id = 0, nv = 0, nt = 0;
                ProSurfaceIdGet(surfaces[i].surface, &id);
                double *points, *normals;
                float* uv;
                int* triangles;
                ProTexturePlacement placement{};
                prodb_surface_tessellation(model, id, 0.5, 0.5, &placement, &nv, &points, &normals,
                                           &uv, &nt, &triangles);
                ProSurfaceAppearanceProps props;
                prodb_get_surface_props(model, PRO_SURFACE, id, PRO_TEXTURE_COLOR, &props);
            }
            // ProArrayFree takes the address of a void*, so the typed pointer is copied into one
            // first.
            void* array = surfaces;
            ProArrayFree(&array);
        }
        return;
    }
    ProSolidFeatVisit(
        model,
        [](ProFeature* feature, ProError, void*) -> ProError
        {
            ProMdl component;
            if (ProAsmcompMdlGet(feature, &component) == PRO_TK_NO_ERROR)
            {
                ProAsmcomppath path;
                // The path has a single step, the feature's own id below its owner, so the
                // transform covers one level of the assembly.
                ProAsmcomppathInit(feature->owner, &feature->id, 1, &path);
                ProMatrix m;
                ProAsmcomppathTrfGet(&path, 1, m);
            }
            return PRO_TK_NO_ERROR;
        },
        nullptr, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static support::TempFolder folder("protk-fuzz-");
    // The lowest bit decides: a first byte of 3 writes fuzz.asm, a 2 writes fuzz.prt. An input of
    // one byte gives an empty file.
    const std::string path = folder.pathOf(data[0] & 1 ? "fuzz.asm" : "fuzz.prt");
    if (std::FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    protoolkit::Session& session = protoolkit::CurrentSession();
    if (protoolkit::Model* model = session.Load(path))
        Ask(reinterpret_cast<ProMdl>(model));
    // Must follow Ask, which still works on the model that the session loaded.
    protoolkit::ResetSession();
    unlink(path.c_str());
    return 0;
}
