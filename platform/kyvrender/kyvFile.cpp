#include "platform/kyvrender/kyvFile.h"

#include "platform/kyvrender/kyvMessages.h"
#include "support/InputFile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// A stream is a C stream underneath; the wrapper keeps callers from mixing the two. A file
// opened for reading comes through the one input reader, so that a pipe or a device is read
// once to its end within the expansion budget instead of without end.
struct kyvFile
{
    std::FILE* stream = nullptr; // what was opened for writing
    support::InputStream input;  // what was opened for reading

    std::FILE* get() const { return stream ? stream : input.get(); }
};

kyvFile* kyv_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    const bool reading = std::strcmp(mode, "rb") == 0;
    // Only the modes the renderer hands out; anything else could truncate or append by surprise.
    if (!reading && std::strcmp(mode, "wb+") != 0)
        return nullptr;
    kyvFile* file = new (std::nothrow) kyvFile;
    if (!file)
        return nullptr;
    std::string reason;
    if (reading && !file->input.open(path, reason))
    {
        // The callers' own messages speak of a failed open; a stream refused for its length
        // was opened and read, so that reason is given here.
        if (reason == support::stream_too_long_reason(support::kExpansionBudget))
            kyv_warning("cannot read \"%s\": %s\n", path, reason.c_str());
        delete file;
        return nullptr;
    }
    if (!reading)
        file->stream = std::fopen(path, mode);
    if (!file->get())
    {
        delete file;
        return nullptr;
    }
    return file;
}

int kyv_fread(void* buffer, int size, int count, kyvFile* stream)
{
    if (!stream || size <= 0 || count <= 0)
        return 0;
    size_t got =
        std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream->get());
    return got == static_cast<size_t>(count) ? count : 0;
}

int kyv_fwrite(const void* buffer, int size, int count, kyvFile* stream)
{
    if (!stream || size <= 0 || count <= 0)
        return 0;
    size_t put =
        std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), stream->get());
    return put == static_cast<size_t>(count) ? count : 0;
}

void kyv_fclose(kyvFile* stream)
{
    if (!stream)
        return;
    if (stream->stream)
        std::fclose(stream->stream);
    delete stream;
}
