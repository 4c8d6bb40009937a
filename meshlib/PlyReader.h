#pragma once
// The PLY reader behind kyvTrimesh::load_ply.
#include <cstdio>

class kyvTrimesh;

namespace kyvgeo
{

// Reads a PLY file from `file` (named `path` in messages). On success (1) `out` holds the
// result and its earlier arrays are released; on failure (0) it is unchanged.
int read_ply(std::FILE* file, const char* path, kyvTrimesh& out);

} // namespace kyvgeo
