/*
 * Compresses and inflates whole zlib buffers. Inflating tries libdeflate first and falls back to
 * zlib, which starts again from the beginning of the source and overwrites the destination.
 */
#include "readers/solidworks/storage/CPRawCodec.h"

#include <libdeflate.h>
#include <zlib.h>

CPRawCodecZLib::CPRawCodecZLib() = default;

CPRawCodecZLib::~CPRawCodecZLib()
{
    if (m_inflater)
        libdeflate_free_decompressor(m_inflater);
}

int CPRawCodecZLib::compress(std::uint8_t* destination, std::size_t* destinationLength,
                             const std::uint8_t* source, std::size_t sourceLength)
{
    uLongf length = *destinationLength;
    // On failure the length comes back as 0, so no partial compressed output is offered.
    const int result = ::compress2(destination, &length, source, sourceLength, 9);
    *destinationLength = result == Z_OK ? length : 0;
    return result;
}

int CPRawCodecZLib::uncompress(std::uint8_t* destination, std::size_t* destinationLength,
                               const std::uint8_t* source, std::size_t sourceLength)
{
    // Made on first use and kept for later calls, so one codec must not inflate on two threads at
    // once. If the allocation fails, zlib does the work.
    if (!m_inflater)
        m_inflater = libdeflate_alloc_decompressor();
    if (m_inflater)
    {
        std::size_t produced = 0;
        if (libdeflate_zlib_decompress(m_inflater, source, sourceLength, destination,
                                       *destinationLength, &produced) == LIBDEFLATE_SUCCESS)
        {
            *destinationLength = produced;
            return Z_OK;
        }
    }
    // libdeflate tells nothing of a stream it rejects; zlib's uncompress reports the bytes it
    // produced even when it fails.
    uLongf length = *destinationLength;
    const int result = ::uncompress(destination, &length, source, sourceLength);
    *destinationLength = length;
    return result;
}
