#pragma once
// Decompression jobs that unpack a compressed display-list stream into memory.
#include "platform/cfb/CompoundFile.h"
#include "readers/solidworks/storage/suStorageFile.h"

#include <cstdint>
#include <vector>

class suCompressProc_c
{
public:
    virtual ~suCompressProc_c() = default;
    virtual int Prepare() { return 1; }
    virtual int Run() = 0;
};

// Unpacks a "__Zip" (implode) or "__ZLB" (zlib blocks) stream into `memoryCopy`.
class suPkZipProc_c : public suCompressProc_c
{
public:
    suPkZipProc_c(cfb::Stream& compressed, solidworks::DecodedBytes& memoryCopy, suStreamKind kind)
        : m_compressed(compressed), m_memoryCopy(memoryCopy), m_kind(kind)
    {
    }

    // 1 when the whole stream was run through its decoder, 0 for another kind or when the
    // stream could not be read (then "Error in Decompression" goes to standard error).
    // Damaged compressed data is not reported: the copy holds what could be decoded.
    int Run() override;

private:
    cfb::Stream& m_compressed;
    solidworks::DecodedBytes& m_memoryCopy;
    suStreamKind m_kind;
};
