#pragma once
// Pro/ENGINEER surfaces as Wavefront OBJ and MTL text: each surface is tessellated by the
// toolkit and appended to the OBJ stream with running 1-based index bases; its appearance
// becomes a material shared by equal appearances within a part; TX3 textures are converted to
// TIFF beside the output.
#include "platform/protoolkit/ProToolkit.h"
#include "proe/common/ImportState.h"

#include <string>

namespace proe
{

// Writes one surface of state.model, through the component matrix when one is given (none for
// a part read on its own). Nothing when the export is cancelled or the tessellation fails, and
// nothing but a warning (standard error and the importer's log) when a position or texture
// coordinate is not a finite number.
void WriteSurface(ImportState& state, ProeBuild build, ProSurface surface, const ProMatrix* matrix);

// The material name for an appearance of part partNumber; a new appearance is written to the
// MTL stream with its texture line for state.textureSlot. The caller holds the stream lock.
std::string WriteMaterial(ImportState& state, ProeBuild build, int partNumber,
                          const ProSurfaceAppearanceProps& record);

// The part's default material, written once per part number. The caller holds the stream lock.
void WriteDefaultMaterial(ImportState& state, int partNumber);

// Converts a TX3 texture for "<output folder><file name>.tif" with the image converter (which
// writes into a private folder) and returns that file name, or an empty text (with a line on
// standard error) when the name gives no file name or no TIFF could be made. The TIFF waits
// whole under a temporary name beside its target among state.textureCopies, to replace the
// file there (a link included) together with the OBJ and MTL files.
std::string ConvertTexture(ImportState& state, const std::string& sourcePath,
                           const std::string& textureName);

// A point or normal in the written order of an up axis (1..6: +X, -X, +Y, -Y, +Z, -Z).
void MapUpAxis(int upAxis, const double in[3], double out[3]);

// The written texture coordinates of a tessellation pair under a placement.
void PlacedTextureCoordinates(const ProTexturePlacement& placement, float u, float v,
                              double out[2]);

} // namespace proe
