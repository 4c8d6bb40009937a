#include "platform/kyvrender/kyvFile.h"

#include "platform/kyvrender/kyvMessages.h"
#include "support/InputFile.h"
#include "support/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

// A stream opened for reading is a C stream underneath, fed by the one input reader, so that a
// pipe or a device is read once to its end within the expansion budget instead of without end.
// A stream opened for writing is a new file under a temporary name beside its target, put in
// place by kyv_fclose only when every write succeeded: a failed save leaves the older file as
// it was, and a link at the target is replaced, never written through.
struct kyvFile
{
    support::ReplacingFile output; // what was opened for writing
    bool writing = false;
    support::InputStream input; // what was opened for reading
};

namespace
{
// Gives up on a stream, leaving why in errno for the caller's message (set last, since
// the clean-up may touch errno itself).
kyvFile* refuse(kyvFile* file, int error)
{
    delete file;
    errno = error;
    return nullptr;
}
} // namespace

kyvFile* kyv_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return refuse(nullptr, EINVAL);
    const bool reading = std::strcmp(mode, "rb") == 0;
    // Only the modes the renderer hands out; anything else could truncate or append by surprise.
    if (!reading && std::strcmp(mode, "wb+") != 0)
        return refuse(nullptr, EINVAL);
    kyvFile* file = new (std::nothrow) kyvFile;
    if (!file)
        return refuse(nullptr, ENOMEM);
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
    // A folder, a device or a pipe is refused before anything is made (a pipe without a reader
    // would block the save for good).
    if (!reading)
    {
        if (const int problem = support::replacement_problem(path))
            return refuse(file, problem);
        if (!file->output.open(path))
            return refuse(file, file->output.error());
    }
    file->writing = !reading;
    return file;
}

int kyv_fread(void* buffer, int size, int count, kyvFile* stream)
{
    if (!stream || stream->writing || size <= 0 || count <= 0)
        return 0;
    size_t got = std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count),
                            stream->input.get());
    return got == static_cast<size_t>(count) ? count : 0;
}

int kyv_fwrite(const void* buffer, int size, int count, kyvFile* stream)
{
    if (!stream || !stream->writing || size <= 0 || count <= 0)
    {
        errno = EINVAL;
        return 0;
    }
    support::BufferedOutputFile& out = stream->output.file();
    out.append(std::string_view(static_cast<const char*>(buffer),
                                static_cast<size_t>(size) * static_cast<size_t>(count)));
    // Handed on at once: the renderer's callers write whole chunks, and a failure must be told
    // to the caller that wrote the chunk it met.
    out.flush();
    if (out.failed())
    {
        errno = out.error();
        return 0;
    }
    return count;
}

void kyv_fclose(kyvFile* stream)
{
    if (!stream)
        return;
    if (stream->writing)
    {
        // A failed write has been reported to its caller already; what was written is not put
        // in place.
        if (stream->output.file().failed())
            stream->output.discard();
        else if (!stream->output.commit())
            kyv_warning("cannot write \"%s\": %s\n", stream->output.path().c_str(),
                        support::error_text(stream->output.error()));
    }
    delete stream;
}
