#include "platform/kyvrender/kyvFile.h"

#include <cstdio>
#include <cstring>
#include <new>

// A stream is a C stream underneath; the wrapper keeps callers from mixing the two.
struct kyvFile
{
    std::FILE* stream;
};

kyvFile* kyv_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // Only the modes the renderer hands out; anything else could truncate or append by surprise.
    if (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "wb+") != 0)
        return nullptr;
    std::FILE* stream = std::fopen(path, mode);
    if (!stream)
        return nullptr;
    kyvFile* file = new (std::nothrow) kyvFile{stream};
    if (!file)
        std::fclose(stream);
    return file;
}

int kyv_fread(void* buffer, int size, int count, kyvFile* stream)
{
    if (!stream || size <= 0 || count <= 0)
        return 0;
    size_t got =
        std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream->stream);
    return got == static_cast<size_t>(count) ? count : 0;
}

int kyv_fwrite(const void* buffer, int size, int count, kyvFile* stream)
{
    if (!stream || size <= 0 || count <= 0)
        return 0;
    size_t put =
        std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream->stream);
    return put == static_cast<size_t>(count) ? count : 0;
}

void kyv_fclose(kyvFile* stream)
{
    if (!stream)
        return;
    std::fclose(stream->stream);
    delete stream;
}
