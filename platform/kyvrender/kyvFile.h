#pragma once
// The renderer's file services. A result of kyv_fread or kyv_fwrite that is <= 0 is a failure.
#include "platform/kyvrender/kyvExport.h"

struct kyvFile;

// Modes as the renderer knows them: "rb" and "wb+". Returns null on failure. "rb" reads a
// pipe or a device whole at once and refuses one longer than the expansion budget, with a
// warning that says so. "wb+" writes a new file that takes the place of path (a link there
// is replaced, not written through) at kyv_fclose; a folder, device or pipe at path is
// refused. A "wb+" stream is not read back. When a "wb+" stream cannot be had, errno says why
// (support::kNotARegularFile for a device, pipe or socket; support::error_text words it).
KYVRENDER_API kyvFile* kyv_fopen(const char* path, const char* mode);
// Returns the number of whole items transferred, or 0 when not all of them were. A failed
// kyv_fwrite leaves the reason in errno.
KYVRENDER_API int kyv_fread(void* buffer, int size, int count, kyvFile* stream);
KYVRENDER_API int kyv_fwrite(const void* buffer, int size, int count, kyvFile* stream);
// Ends the stream. A written file is put in place only when every write succeeded; otherwise,
// or when it cannot be put in place (with a warning that says why), the older file at its path
// stays as it was.
KYVRENDER_API void kyv_fclose(kyvFile* stream);
