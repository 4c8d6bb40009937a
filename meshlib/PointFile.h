#pragma once
// The binary point file ("kyvP") that the sampling operations write.
struct kyvPoints;

namespace kyvgeo
{
// Writes the point set; false (with the reason on standard error) when it has no points, has
// more than the file's 32-bit byte counts can state, or the file cannot be written, an older
// file at path then left as it was. The library never ends the process over an output failure.
bool write_kyv_points(const kyvPoints& points, const char* path);
} // namespace kyvgeo
