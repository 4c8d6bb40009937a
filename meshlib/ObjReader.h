#pragma once
// The Wavefront OBJ reader behind kyvTrimesh::load_obj, with its MTL libraries.
#include "support/InputFile.h"

#include <cstdio>
#include <string>

class kyvTrimesh;
struct kyvScene;
struct kyvObj_parm;

namespace kyvgeo
{

// Opens the MTL libraries an OBJ file names. The reader asks for each candidate path in
// turn and closes what it was given with close() before it asks for the next library.
class MtlOpener
{
public:
    virtual ~MtlOpener() = default;
    virtual std::FILE* open(const std::string& path);
    virtual void close(std::FILE* file);

private:
    support::InputStream m_input; // the one library open at a time
};

struct ObjReadOptions
{
    kyvScene* scene = nullptr; // progress display, or none
    bool make_uv = false;      // give texture coordinates to a mesh that has none
    kyvObj_parm* parm = nullptr;
};

// Reads OBJ text from `file`; `path` names it in messages and locates relative MTL names.
// On success (1) `out`, which must be a fresh mesh, holds the result; on failure (0) it
// stays empty. The file is not closed.
int read_obj(std::FILE* file, const char* path, const ObjReadOptions& options, MtlOpener& mtl,
             kyvTrimesh& out);

} // namespace kyvgeo
