#include "readers/solidworks/storage/CPRawCodec.h"

#include <zlib.h>

int CPRawCodecZLib::compress(std::uint8_t* destination, std::size_t* destinationLength,
                             const std::uint8_t* source, std::size_t sourceLength)
{
    uLongf length = *destinationLength;
    const int result = ::compress2(destination, &length, source, sourceLength, 9);
    *destinationLength = result == Z_OK ? length : 0;
    return result;
}

int CPRawCodecZLib::uncompress(std::uint8_t* destination, std::size_t* destinationLength,
                               const std::uint8_t* source, std::size_t sourceLength)
{
    // zlib's uncompress reports the bytes it produced even when it fails.
    uLongf length = *destinationLength;
    const int result = ::uncompress(destination, &length, source, sourceLength);
    *destinationLength = length;
    return result;
}
