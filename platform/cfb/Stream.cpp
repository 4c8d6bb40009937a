#include "platform/cfb/FileState.h"

#include <algorithm>

namespace cfb
{

Stream::Stream(std::shared_ptr<const FileState> file, std::vector<std::uint32_t> sectors, bool mini,
               std::uint64_t size)
    : file_(std::move(file)), sectors_(std::move(sectors)), mini_(mini), size_(size)
{
}

std::size_t Stream::read(void* buffer, std::size_t count)
{
    if (position_ >= size_)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position_));
    const FileState& file = *file_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        std::uint64_t fileOffset = 0;
        std::size_t piece = 0;
        if (mini_)
        {
            const std::uint64_t miniSector = sectors_[position_ / kMiniSectorSize];
            const std::uint32_t inMini = static_cast<std::uint32_t>(position_ % kMiniSectorSize);
            // Where that mini sector lies in the mini stream, and so in the file.
            const std::uint64_t streamOffset = miniSector * kMiniSectorSize + inMini;
            const std::uint64_t regular = streamOffset >> file.sectorShift;
            if (regular >= file.miniStreamSectors.size())
                fail("mini sector beyond the mini stream");
            fileOffset = file.sectorOffset(file.miniStreamSectors[regular]) +
                         (streamOffset & (file.sectorSize - 1));
            piece = std::min<std::size_t>(count - done, kMiniSectorSize - inMini);
        }
        else
        {
            // Runs of consecutive sectors are read in one go.
            std::size_t index = static_cast<std::size_t>(position_ >> file.sectorShift);
            const std::uint32_t inSector =
                static_cast<std::uint32_t>(position_ & (file.sectorSize - 1));
            fileOffset = file.sectorOffset(sectors_[index]) + inSector;
            std::uint64_t run = file.sectorSize - inSector;
            while (run < count - done && index + 1 < sectors_.size() &&
                   sectors_[index + 1] == sectors_[index] + 1)
            {
                run += file.sectorSize;
                ++index;
            }
            piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, run));
        }
        file.readAt(fileOffset, out + done, piece);
        done += piece;
        position_ += piece;
    }
    return done;
}

std::vector<std::uint8_t> Stream::readAll()
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    position_ = 0;
    read(bytes.data(), bytes.size());
    return bytes;
}

} // namespace cfb
