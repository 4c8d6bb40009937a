#pragma once
// Whole-buffer block codecs. Lengths go in as the room (or data) available and come back as
// the bytes produced, also when the operation fails part way, so that a caller can keep what
// was decoded before a fault without trusting the rest of the buffer.
#include <cstddef>
#include <cstdint>

struct libdeflate_decompressor;

class CPRawCodec
{
public:
    virtual ~CPRawCodec() = default;

    // Both answer 0 on success and a codec-specific error number otherwise.
    virtual int compress(std::uint8_t* destination, std::size_t* destinationLength,
                         const std::uint8_t* source, std::size_t sourceLength) = 0;
    virtual int uncompress(std::uint8_t* destination, std::size_t* destinationLength,
                           const std::uint8_t* source, std::size_t sourceLength) = 0;
};

// zlib streams: compress2 at level 9, uncompress with zlib's own error numbers. A whole
// stream is inflated by libdeflate, about twice as fast as zlib; zlib runs only on a stream
// that libdeflate rejects, to recover the bytes decoded before the fault.
class CPRawCodecZLib : public CPRawCodec
{
public:
    CPRawCodecZLib();
    ~CPRawCodecZLib() override;
    CPRawCodecZLib(const CPRawCodecZLib&) = delete;
    CPRawCodecZLib& operator=(const CPRawCodecZLib&) = delete;

    int compress(std::uint8_t* destination, std::size_t* destinationLength,
                 const std::uint8_t* source, std::size_t sourceLength) override;
    int uncompress(std::uint8_t* destination, std::size_t* destinationLength,
                   const std::uint8_t* source, std::size_t sourceLength) override;

private:
    libdeflate_decompressor* m_inflater = nullptr;
};
