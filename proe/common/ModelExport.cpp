/*
 * Passes a model's surfaces one at a time to WriteSurface. ExportPart does so for a single part;
 * ExportAssembly has ProUtilAsmTraverse call ExportComponent, which filters components and finds
 * their matrix and part number. Both paths meet in WriteSurfaces. The model and part number in the
 * shared ImportState must be set before that, because WriteSurface reads them.
 */
#include "proe/common/ModelExport.h"

#include "proe/common/SurfaceWriter.h"
#include "proe/common/ToolkitUtilities.h"

namespace proe
{
namespace
{

// The tessellation's own chord height and angle: only the surface list is taken from it, each
// surface is tessellated again by the writer with the export's settings.
constexpr double kListChordHeight = 0.1;
constexpr double kListAngleControl = 0.2;

// Plugin skips hidden surfaces everywhere, Quillon4 only inside an assembly; the other builds
// write them.
bool SkipsHiddenSurfaces(ProeBuild build, bool component)
{
    return build == ProeBuild::Plugin || (component && build == ProeBuild::Quillon4);
}

bool IsHidden(ProMdl model, ProSurface surface)
{
    int id = 0;
    // A surface without a readable id counts as visible here; WriteSurface then drops it, as it
    // needs the id too.
    if (ProSurfaceIdGet(surface, &id) != PRO_TK_NO_ERROR)
        return false;
    ProModelitem item{PRO_SURFACE, id, model};
    int hidden = 0;
    ProModelitemIsHidden(&item, &hidden);
    return hidden != 0;
}

// Tessellates the model for its surface list and writes each surface, while not cancelled.
ProError WriteSurfaces(ImportState& state, ProeBuild build, ProMdl model, const ProMatrix* matrix,
                       bool skipHidden)
{
    ProSurfaceTessellationData* surfaces = nullptr;
    const ProError status =
        ProPartTessellate(model, kListChordHeight, kListAngleControl, 1, &surfaces);
    if (status != PRO_TK_NO_ERROR)
        return status;
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    // The flag is read before each surface, so a cancel from another thread ends the loop early;
    // the status returned is still success.
    for (int i = 0; i < count && !state.cancelled; ++i)
    {
        if (skipHidden && IsHidden(model, surfaces[i].surface))
            continue;
        WriteSurface(state, build, surfaces[i].surface, matrix);
    }
    // ProArrayFree takes the address of a void pointer, hence the untyped copy.
    void* array = surfaces;
    ProArrayFree(&array);
    return status;
}

} // namespace

ProError ExportPart(ImportState& state, ProeBuild build, ProSolid part)
{
    state.model = part;
    return WriteSurfaces(state, build, part, nullptr, SkipsHiddenSurfaces(build, false));
}

ProError ExportComponent(ProAsmcomppath* path, void* data)
{
    const auto* context = static_cast<const ComponentExport*>(data);
    ImportState& state = *context->state;

    int visible = 0;
    ProError status = ProAsmcompVisibilityGet(path, context->representation, &visible);
    ProUtilCallReport("ProAsmcompVisibilityGet()", "ExportComponent()", status,
                      status != PRO_TK_NO_ERROR);
    if (!visible || state.cancelled)
        return PRO_TK_NO_ERROR;

    ProMdl model = nullptr;
    status = ProAsmcomppathMdlGet(path, &model);
    ProUtilCallReport("ProAsmcomppathMdlGet()", "ExportComponent()", status,
                      status != PRO_TK_NO_ERROR);
    std::string type;
    if (ProUtilModelnameGet(model, nullptr, &type) != PRO_TK_NO_ERROR || type != "prt")
        return PRO_TK_NO_ERROR;

    ProMatrix matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    status = ProAsmcomppathTrfGet(path, 1, matrix);
    ProUtilCallReport("ProAsmcomppathTrfGet()", "ExportComponent()", status,
                      status != PRO_TK_NO_ERROR);
    state.model = model;

    // With the counter at 0, models A, B, A get 1, 2, 1, so the second A finds its materials in
    // the cache. Counting up before use keeps 0 for a part exported on its own.
    const auto known = state.partNumbers.find(model);
    if (known != state.partNumbers.end())
        state.partNumber = known->second;
    else
        state.partNumber = state.partNumbers[model] = ++state.partCounter;

    // The status is dropped: a part that fails to tessellate adds no surfaces, and the step still
    // returns success.
    WriteSurfaces(state, context->build, model, &matrix, SkipsHiddenSurfaces(context->build, true));
    return PRO_TK_NO_ERROR;
}

void ExportAssembly(ImportState& state, ProeBuild build, ProSolid assembly,
                    ProSimprep representation)
{
    ComponentExport context{&state, build, representation};
    ProUtilAsmTraverse(assembly, ExportComponent, &context, build);
}

} // namespace proe
