/*
 * Resets, places and drops the outputs of one export, and derives its chord height. StartExport
 * runs before the first surface is written, since the writer reads the index bases and caches it
 * resets. The export then ends in PutOutputsInPlace or DiscardOutputs.
 */
#include "proe/common/ImportState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace proe
{

void ImportState::StartExport()
{
    materialCache.clear();
    defaultMaterials.clear();
    partNumbers.clear();
    vertexBase = 1;
    textureBase = 1;
    partNumber = 0;
    textureCopies.clear();
}

support::ReplacingFile* ImportState::PutOutputsInPlace()
{
    std::vector<support::ReplacingFile*> files = {&obj, &mtl};
    for (const std::unique_ptr<support::ReplacingFile>& copy : textureCopies)
        files.push_back(copy.get());
    support::ReplacingFile* failed = nullptr;
    const bool placed = support::ReplacingFile::commit_together(files, &failed);
    textureCopies.clear();
    return placed ? nullptr : failed;
}

void ImportState::DiscardOutputs()
{
    obj.discard();
    mtl.discard();
    textureCopies.clear(); // each discarded as it goes
}

ImportState& ImporterState()
{
    static ImportState state;
    return state;
}

double ChordHeightFromOutline(const double outline[2][3], double factor)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k)
    {
        const double extent = std::fabs(outline[1][k] - outline[0][k]);
        // The comparison is false for NaN as well as for 0, so neither becomes the minimum.
        if (extent > 0)
            smallest = std::min(smallest, extent);
    }
    if (std::isinf(smallest))
        return 0;
    // Extents 200, 50 and 0 with factor 0.1 give 50 * 0.005 * 0.1 = 0.025.
    return smallest * 0.005 * factor;
}

} // namespace proe
