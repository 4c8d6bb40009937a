/*
 * Turns a stream position into file offsets and copies the bytes out, whether the stream lies in
 * regular sectors or in 64-byte mini sectors. Storage::OpenStream hands over a sector list already
 * followed and sized to the stream, so Read only has to index it. Read and ReadAll move the same
 * position, while the file state behind them is shared and constant.
 */
#include "platform/cfb/FileState.h"

#include <algorithm>

namespace cfb
{

Stream::Stream(std::shared_ptr<const FileState> file, std::vector<std::uint32_t> sectors, bool mini,
               std::uint64_t size)
    : m_file(std::move(file)), m_sectors(std::move(sectors)), m_mini(mini), m_size(size)
{
}

std::size_t Stream::Read(void* buffer, std::size_t count)
{
    if (m_position >= m_size)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - m_position));
    const FileState& file = *m_file;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        std::uint64_t fileOffset = 0;
        std::size_t piece = 0;
        if (m_mini)
        {
            // With 512-byte sectors, position 100 is byte 36 of the second mini sector. If that is
            // number 9, it is byte 612 of the mini stream, so byte 100 of its second regular
            // sector, and this round takes at most 28 bytes.
            const std::uint64_t miniSector = m_sectors[m_position / kMiniSectorSize];
            const std::uint32_t inMini = static_cast<std::uint32_t>(m_position % kMiniSectorSize);
            // Where that mini sector lies in the mini stream, and so in the file.
            const std::uint64_t streamOffset = miniSector * kMiniSectorSize + inMini;
            const std::uint64_t regular = streamOffset >> file.sectorShift;
            if (regular >= file.miniStreamSectors.size())
                fail("mini sector beyond the mini stream");
            fileOffset = file.SectorOffset(file.miniStreamSectors[regular]) +
                         (streamOffset & (file.sectorSize - 1));
            piece = std::min<std::size_t>(count - done, kMiniSectorSize - inMini);
        }
        else
        {
            // Runs of consecutive sectors are read in one go.
            std::size_t index = static_cast<std::size_t>(m_position >> file.sectorShift);
            const std::uint32_t inSector =
                static_cast<std::uint32_t>(m_position & (file.sectorSize - 1));
            fileOffset = file.SectorOffset(m_sectors[index]) + inSector;
            std::uint64_t run = file.sectorSize - inSector;
            // Only neighbouring sector numbers are neighbouring bytes in the file, so the run ends
            // at the first gap.
            while (run < count - done && index + 1 < m_sectors.size() &&
                   m_sectors[index + 1] == m_sectors[index] + 1)
            {
                run += file.sectorSize;
                ++index;
            }
            piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, run));
        }
        file.ReadAt(fileOffset, out + done, piece);
        done += piece;
        m_position += piece;
    }
    return done;
}

std::vector<std::uint8_t> Stream::ReadAll()
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_size));
    // Rewinds first, so an earlier Seek or Read has no effect; afterwards the position is at the
    // end.
    m_position = 0;
    Read(bytes.data(), bytes.size());
    return bytes;
}

} // namespace cfb
