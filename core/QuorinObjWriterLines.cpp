#include "core/QuorinObjWriterLines.h"

#include "core/Quorin3DVectorsTable.h"
#include "core/Quorin3DVertex.h"
#include "core/QuorinCollectedTables.h"
#include "core/QuorinPolygon.h"
#include "core/QuorinPolygonsTable.h"
#include "core/QuorinTextureCoordinatesTable.h"
#include "support/BufferedOutputFile.h"
#include "support/NumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace quorin
{

namespace
{

// Lines per block: large enough that handing a block over costs nothing against formatting
// it, small enough that every thread gets many blocks and two blocks per thread stay within
// a few MiB (a face line is at most about 100 bytes).
constexpr std::size_t kLinesPerBlock = 8192;

// "vn " and three numbers with their blanks, and the line end.
constexpr std::size_t kLongestVectorLine = 3 + 3 * (support::kG6Room + 1) + 2;
// An index has at most ten digits; it is moved in runs of sixteen.
constexpr std::size_t kIndexRoom = 16;
// A corner: three indices, two slashes and a blank.
constexpr std::size_t kLongestCorner = 3 * kIndexRoom + 3;

// Where a vertex index sits in an object's sorted list of used indices. Lists that cover a
// whole range (the usual case) are answered without a search.
class UsedIndexLookup
{
public:
    explicit UsedIndexLookup(const std::vector<int>& used)
        : m_used(used),
          m_dense(!used.empty() &&
                  static_cast<std::size_t>(used.back()) - used.front() + 1 == used.size())
    {
    }
    unsigned PositionOf(int index) const
    {
        if (m_dense)
            return static_cast<unsigned>(index - m_used.front());
        return static_cast<unsigned>(std::lower_bound(m_used.begin(), m_used.end(), index) -
                                     m_used.begin());
    }

private:
    const std::vector<int>& m_used;
    bool m_dense;
};

char* writeLineEnd(char* out)
{
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

// Equal down to the sign of zero and the payload of NaN: the text is then the same.
bool sameBits(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
{
    return std::bit_cast<std::uint64_t>(a.GetX()) == std::bit_cast<std::uint64_t>(b.GetX()) &&
           std::bit_cast<std::uint64_t>(a.GetY()) == std::bit_cast<std::uint64_t>(b.GetY()) &&
           std::bit_cast<std::uint64_t>(a.GetZ()) == std::bit_cast<std::uint64_t>(b.GetZ());
}

// Placed coordinates stay below this when the placement's bound says so: far enough from the
// largest double that rounding in the placement cannot reach it.
constexpr double kSafeMagnitude = 1e300;

// The bits of |value|: as unsigned numbers they order as the magnitudes do, with the
// infinities and NaNs above every finite number, so the check is one integer maximum.
constexpr std::uint64_t kMagnitudeBits = ~(std::uint64_t{1} << 63);
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000;

std::uint64_t magnitudeBits(double value)
{
    return std::bit_cast<std::uint64_t>(value) & kMagnitudeBits;
}

std::uint64_t largestMagnitudeBits(std::span<const CQuorin3DVertex> vertices)
{
    std::uint64_t largest = 0;
    for (const CQuorin3DVertex& v : vertices)
        largest = std::max(
            {largest, magnitudeBits(v.GetX()), magnitudeBits(v.GetY()), magnitudeBits(v.GetZ())});
    return largest;
}

// The largest magnitude of the listed vertices' coordinates; NaN when one is not finite.
double largestMagnitude(const CQuorinVerticiesTable& vertices, const std::vector<int>& used)
{
    if (used.empty())
        return 0.0;
    const std::span<const CQuorin3DVertex> items = vertices.GetStorage().GetItems();
    std::uint64_t largest = 0;
    // A used list mostly covers a stretch of the table: read straight through it.
    if (used.front() >= 0 && static_cast<std::size_t>(used.back()) < items.size() &&
        static_cast<std::size_t>(used.back() - used.front()) + 1 == used.size())
        largest = largestMagnitudeBits(
            items.subspan(static_cast<std::size_t>(used.front()), used.size()));
    else
        for (int index : used)
            largest = std::max(largest, largestMagnitudeBits({vertices.GetVectorConst(index), 1}));
    return largest < kInfinityBits ? std::bit_cast<double>(largest)
                                   : std::numeric_limits<double>::quiet_NaN();
}

// A placement without perspective divides by exactly 1.
bool isAffine(const CQuorinMatrix& m)
{
    return m(3, 0) == 0.0 && m(3, 1) == 0.0 && m(3, 2) == 0.0 && m(3, 3) == 1.0;
}

bool placedPositionsAreFinite(const CQuorinVerticiesTable& vertices, const std::vector<int>& used,
                              const CQuorinMatrix& world)
{
    const double largest = largestMagnitude(vertices, used);
    if (!std::isfinite(largest))
        return false;
    if (world.IsIdentity())
        return true;
    if (isAffine(world))
    {
        // Each placed coordinate is at most its row's bound; a NaN in the row fails the test.
        bool bounded = true;
        for (int r = 0; r < 3; ++r)
            bounded = bounded &&
                      (std::fabs(world(r, 0)) + std::fabs(world(r, 1)) + std::fabs(world(r, 2))) *
                                  largest +
                              std::fabs(world(r, 3)) <
                          kSafeMagnitude;
        if (bounded)
            return true;
    }
    // Near the end of the doubles, or with perspective: placed one by one, as written.
    for (int index : used)
    {
        CQuorin3DVertex vertex = *vertices.GetVectorConst(index);
        vertex.Transform(world);
        if (!std::isfinite(vertex.GetX()) || !std::isfinite(vertex.GetY()) ||
            !std::isfinite(vertex.GetZ()))
            return false;
    }
    return true;
}

bool pairsAreFinite(const CQuorinTextureCoordinatesTable& coordinates, const std::vector<int>& used)
{
    std::uint64_t largest = 0;
    for (int index : used)
    {
        const CQuorinTextureCoordinate& pair = coordinates.GetCoordinate(index);
        largest = std::max({largest, magnitudeBits(pair.u), magnitudeBits(pair.v)});
    }
    return largest < kInfinityBits;
}

} // namespace

// The numbers of one formatting thread. Meshes repeat their numbers a lot (coordinates shared
// by a row or a plane, texture coordinates of a regular mapping), so the text of the numbers
// met last is kept by value, in a table that a number's bits index directly.
class ObjBodyLines::NumberTexts
{
public:
    NumberTexts() : m_entries(std::make_unique<Entry[]>(kEntries))
    {
        // Every entry starts as +0, a number like any other.
        for (std::size_t i = 0; i < kEntries; ++i)
            m_entries[i] = Entry{0, 1, {'0'}};
    }

    char* Write(char* out, double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        Entry& entry = m_entries[(bits * 0x9e3779b97f4a7c15) >> (64 - kIndexBits)];
        if (entry.bits != bits)
        {
            entry.length =
                static_cast<std::uint64_t>(support::write_g6(entry.text, value) - entry.text);
            entry.bits = bits;
        }
        std::memcpy(out, entry.text, support::kG6Room);
        return out + entry.length;
    }

    // keyword, then the numbers separated by blanks, then the line end.
    char* WriteLine(char* out, std::string_view keyword, std::initializer_list<double> values)
    {
        std::memcpy(out, keyword.data(), keyword.size());
        out += keyword.size();
        for (double value : values)
        {
            out = Write(out, value);
            *out++ = ' ';
        }
        return writeLineEnd(out - 1);
    }

private:
    // 4096 entries of 32 bytes: within the second-level cache of any processor.
    static constexpr int kIndexBits = 12;
    static constexpr std::size_t kEntries = std::size_t{1} << kIndexBits;
    struct Entry
    {
        std::uint64_t bits;
        std::uint64_t length;
        char text[support::kG6Room];
    };
    std::unique_ptr<Entry[]> m_entries;
};

namespace
{

// Hands the text to the file without copying it: the file writes its own buffer, so the two
// are swapped for the write. The text comes back empty, its room kept for the next block.
void handToFile(support::BufferedOutputFile& file, std::string& text)
{
    file.flush();
    std::swap(file.buffer(), text);
    file.flush();
    std::swap(file.buffer(), text);
}

} // namespace

// A block's text, written through a cursor into room made ahead of it.
class ObjBodyLines::Text
{
public:
    explicit Text(std::string& text) : m_text(text)
    {
        m_text.resize(m_text.capacity());
        m_at = m_text.data();
    }
    ~Text() { m_text.resize(static_cast<std::size_t>(m_at - m_text.data())); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Room for at least bytes characters at the cursor.
    char* Room(std::size_t bytes)
    {
        const auto used = static_cast<std::size_t>(m_at - m_text.data());
        if (m_text.size() - used < bytes)
        {
            m_text.resize(std::max(2 * m_text.size(), used + bytes));
            m_at = m_text.data() + used;
        }
        return m_at;
    }
    void MoveTo(char* end) { m_at = end; }

private:
    std::string& m_text;
    char* m_at;
};

ObjBodyLines::ObjBodyLines(const CQuorinCollectedTables& tables) : m_tables(tables) {}

ObjUnwritableNumbers ObjBodyLines::FindUnwritableNumbers(int object) const
{
    const auto i = static_cast<std::size_t>(object);
    const std::vector<int>& used = m_tables.GetUsedVertexIndices()[i];
    if (const CQuorinVerticiesTable* vertices = m_tables.GetVerticiesTables()[i];
        vertices && !placedPositionsAreFinite(*vertices, used, m_tables.GetWorldMatrices()[i]))
        return ObjUnwritableNumbers::Positions;
    if (const CQuorinTextureCoordinatesTable* coordinates =
            m_tables.GetTextureCoordinatesTables()[i];
        coordinates && !pairsAreFinite(*coordinates, used))
        return ObjUnwritableNumbers::TextureCoordinates;
    return ObjUnwritableNumbers::None;
}

void ObjBodyLines::AddRun(Run run)
{
    if (run.lines > 0)
        m_runs.push_back(std::move(run));
}

void ObjBodyLines::AddVertices(int object)
{
    AddRun({Kind::Vertices, object, m_tables.GetUsedVertexIndices()[object].size(), {}, {}, {}});
}

void ObjBodyLines::AddNormals(int object)
{
    const CQuorinMatrix& world = m_tables.GetWorldMatrices()[object];
    AddRun({Kind::Normals,
            object,
            m_tables.GetUsedVertexIndices()[object].size(),
            world.IsIdentity() ? CQuorinMatrix() : world.GetInverse().GetTransposed(),
            {},
            {}});
}

void ObjBodyLines::AddTextureCoordinates(int object)
{
    AddRun({Kind::TextureCoordinates,
            object,
            m_tables.GetUsedVertexIndices()[object].size(),
            {},
            {},
            {}});
}

void ObjBodyLines::AddFaces(int object, std::string header, const ObjFaceNumbering& numbering)
{
    const auto polygons =
        static_cast<std::size_t>(m_tables.GetPolygonsTables()[object]->GetPolygonsCount());
    AddRun({Kind::Faces, object, 1 + polygons, {}, std::move(header), numbering});
}

std::vector<ObjBodyLines::Block> ObjBodyLines::CutBlocks() const
{
    std::vector<Block> blocks;
    Block open{0, 0, 0};
    for (std::size_t r = 0; r < m_runs.size(); ++r)
        for (std::size_t line = 0; line < m_runs[r].lines;)
        {
            if (open.lines == 0)
                open = {r, line, 0};
            const std::size_t taken = std::min(kLinesPerBlock - open.lines, m_runs[r].lines - line);
            open.lines += taken;
            line += taken;
            if (open.lines == kLinesPerBlock)
            {
                blocks.push_back(open);
                open.lines = 0;
            }
        }
    if (open.lines > 0)
        blocks.push_back(open);
    return blocks;
}

void ObjBodyLines::Format(const Block& block, std::string& text, NumberTexts& numbers) const
{
    Text out(text);
    std::size_t run = block.run;
    std::size_t first = block.firstLine;
    for (std::size_t left = block.lines; left > 0; ++run, first = 0)
    {
        const std::size_t count = std::min(left, m_runs[run].lines - first);
        FormatRun(m_runs[run], first, count, out, numbers);
        left -= count;
    }
}

void ObjBodyLines::FormatRun(const Run& run, std::size_t first, std::size_t count, Text& text,
                             NumberTexts& numbers) const
{
    const std::size_t object = static_cast<std::size_t>(run.object);
    const std::vector<int>& used = m_tables.GetUsedVertexIndices()[object];
    const CQuorinMatrix& world = m_tables.GetWorldMatrices()[object];
    const bool identity = world.IsIdentity();
    switch (run.kind)
    {
    case Kind::Vertices:
    {
        const CQuorinVerticiesTable& vertices = *m_tables.GetVerticiesTables()[object];
        char* out = text.Room(count * kLongestVectorLine);
        for (std::size_t k = first; k < first + count; ++k)
        {
            CQuorin3DVertex vertex = *vertices.GetVectorConst(used[k]);
            if (!identity)
                vertex.Transform(world);
            out = numbers.WriteLine(out, "v ", {vertex.GetX(), vertex.GetY(), vertex.GetZ()});
        }
        text.MoveTo(out);
        break;
    }
    case Kind::Normals:
    {
        const CQuorinVerticiesNormalsTable& normals = *m_tables.GetVerticiesNormalsTables()[object];
        char* out = text.Room(count * kLongestVectorLine);
        // The vertices of a flat face share its normal, and are mostly neighbours: a normal
        // equal to the one before repeats that line.
        const CQuorin3DVertex* previous = nullptr;
        char previousLine[kLongestVectorLine];
        std::size_t previousLength = 0;
        for (std::size_t k = first; k < first + count; ++k)
        {
            const CQuorin3DVertex* stored = normals.GetVectorConst(used[k]);
            if (previous && sameBits(*stored, *previous))
            {
                std::memcpy(out, previousLine, kLongestVectorLine);
                out += previousLength;
                continue;
            }
            previous = stored;
            CQuorin3DVertex normal = *stored;
            // A zero normal (faces around the vertex that cancel) stays zero rather than
            // becoming the fallback direction of Normalize.
            if (!identity && normal.Length() > 0.0)
            {
                normal.Transform(run.normalMatrix);
                normal.Normalize();
            }
            // A normal that is no direction (a file's NaN, a placement that overflows it) is
            // written as the zero normal of a degenerate face: no OBJ reader takes "nan".
            if (!std::isfinite(normal.GetX()) || !std::isfinite(normal.GetY()) ||
                !std::isfinite(normal.GetZ()))
                normal.Set(0.0, 0.0, 0.0);
            char* const line = out;
            out = numbers.WriteLine(out, "vn ", {normal.GetX(), normal.GetY(), normal.GetZ()});
            previousLength = static_cast<std::size_t>(out - line);
            std::memcpy(previousLine, line, kLongestVectorLine);
        }
        text.MoveTo(out);
        break;
    }
    case Kind::TextureCoordinates:
    {
        const CQuorinTextureCoordinatesTable& coordinates =
            *m_tables.GetTextureCoordinatesTables()[object];
        char* out = text.Room(count * kLongestVectorLine);
        for (std::size_t k = first; k < first + count; ++k)
        {
            // Objects with a pair that is no point of the image are not written at all.
            const CQuorinTextureCoordinate& pair = coordinates.GetCoordinate(used[k]);
            out = numbers.WriteLine(out, "vt ", {pair.u, pair.v});
        }
        text.MoveTo(out);
        break;
    }
    case Kind::Faces:
    {
        if (first == 0)
        {
            char* out = text.Room(run.header.size());
            std::memcpy(out, run.header.data(), run.header.size());
            text.MoveTo(out + run.header.size());
            ++first;
            --count;
        }
        const CQuorinPolygonsTable& polygons = *m_tables.GetPolygonsTables()[object];
        const CQuorinVerticiesTable* vertices = m_tables.GetVerticiesTables()[object];
        const CQuorinVerticiesNormalsTable* normals = m_tables.GetVerticiesNormalsTables()[object];
        const UsedIndexLookup lookup(used);
        const ObjFaceNumbering& numbering = run.numbering;
        // Within an object whose tables are all present the three indices of a corner are
        // one number; it is then formatted once.
        const bool sameTexture = numbering.textureOffset == numbering.vertexOffset;
        const bool sameNormal = numbering.normalOffset == numbering.vertexOffset;
        for (std::size_t line = first; line < first + count; ++line)
        {
            const CQuorinPolygon* polygon = polygons.GetPolygonConst(static_cast<int>(line - 1));
            const std::span<const int> corners = polygon->GetIndices();
            const bool facing = CQuorinPolygon::IsFacingNormals(vertices, polygon, normals);
            char* out = text.Room(2 + corners.size() * kLongestCorner + 2);
            *out++ = 'f';
            *out++ = ' ';
            for (std::size_t c = 0; c < corners.size(); ++c)
            {
                const int index = facing ? corners[c] : corners[corners.size() - 1 - c];
                const unsigned g = lookup.PositionOf(index) + 1;
                const support::DecimalText vertex(numbering.vertexOffset + g);
                out = vertex.write_to(out);
                if (numbering.textured)
                {
                    *out++ = '/';
                    out = sameTexture
                              ? vertex.write_to(out)
                              : support::DecimalText(numbering.textureOffset + g).write_to(out);
                }
                if (numbering.withNormals)
                {
                    *out++ = '/';
                    if (!numbering.textured)
                        *out++ = '/';
                    out = sameNormal
                              ? vertex.write_to(out)
                              : support::DecimalText(numbering.normalOffset + g).write_to(out);
                }
                *out++ = ' ';
            }
            text.MoveTo(writeLineEnd(out));
        }
        break;
    }
    }
}

int ObjBodyLines::AvailableThreads()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void ObjBodyLines::WriteTo(support::BufferedOutputFile& file, int threadCount) const
{
    const std::vector<Block> blocks = CutBlocks();
    if (threadCount <= 1 || blocks.size() <= 1)
    {
        std::string text;
        NumberTexts numbers;
        for (const Block& block : blocks)
        {
            if (file.failed())
                return;
            Format(block, text, numbers);
            handToFile(file, text);
        }
        return;
    }
    // The calling thread writes; the others format.
    const std::size_t formatters =
        std::min(static_cast<std::size_t>(threadCount) - 1, blocks.size());
    if (!WriteInOrder(file, blocks, static_cast<int>(formatters)))
        WriteTo(file, 1);
}

bool ObjBodyLines::WriteInOrder(support::BufferedOutputFile& file, const std::vector<Block>& blocks,
                                int formatterCount) const
{
    // Block b is formatted into slot b % slots, once block b - slots has been written, by
    // whichever thread takes it first, and written by this thread: at most slots blocks are
    // held at once. A formatting thread takes a block only when its slot is free, so a block
    // taken is a block in work. Waking a thread costs about as much as formatting a few
    // hundred lines (and far more on a busy machine), so sleeping formatters are woken only
    // when half the slots are free again, and this thread never sleeps on a block that no one
    // has taken: it formats that block itself.
    struct Slot
    {
        std::string text;
        bool ready = false;
    };
    constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
    const auto threads = static_cast<std::size_t>(formatterCount);
    std::vector<Slot> slots(2 * threads);
    std::mutex mutex;
    std::condition_variable slotFreed;
    std::condition_variable blockFormatted;
    std::size_t next = 0; // the first block that no thread has taken
    std::size_t writtenCount = 0;
    std::size_t freedSinceWake = 0;
    std::size_t sleepingFormatters = 0;
    std::size_t writerWaitsFor = kNobody;
    bool stop = false;
    std::exception_ptr failure;

    auto format = [&]
    {
        std::optional<NumberTexts> numbers;
        for (;;)
        {
            std::size_t b = 0;
            {
                std::unique_lock lock(mutex);
                while (!stop && next < blocks.size() && next >= writtenCount + slots.size())
                {
                    ++sleepingFormatters;
                    slotFreed.wait(lock);
                    --sleepingFormatters;
                }
                if (stop || next == blocks.size())
                    return;
                b = next++;
            }
            Slot& slot = slots[b % slots.size()];
            bool wakeWriter = false;
            try
            {
                if (!numbers)
                    numbers.emplace();
                Format(blocks[b], slot.text, *numbers);
                const std::lock_guard lock(mutex);
                slot.ready = true;
                wakeWriter = writerWaitsFor == b;
            }
            catch (...)
            {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                wakeWriter = true;
            }
            if (wakeWriter)
                blockFormatted.notify_one();
        }
    };

    std::vector<std::thread> formatters;
    // Every thread is stopped and joined however this ends.
    auto stopAll = [&]
    {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        slotFreed.notify_all();
        for (std::thread& thread : formatters)
            thread.join();
        formatters.clear();
    };
    struct StopGuard
    {
        decltype(stopAll)& stop;
        ~StopGuard() { stop(); }
    } guard{stopAll};

    for (std::size_t t = 0; t < threads; ++t)
    {
        try
        {
            formatters.emplace_back(format);
        }
        catch (const std::system_error&)
        {
            break; // the threads made so far do the work
        }
    }
    if (formatters.empty())
        return false; // nothing was written yet

    NumberTexts numbers;
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        Slot& slot = slots[b % slots.size()];
        {
            std::unique_lock lock(mutex);
            if (!slot.ready && !stop && next == b)
            {
                // No one has taken it: all blocks before it are written, its slot is free.
                ++next;
                lock.unlock();
                Format(blocks[b], slot.text, numbers);
                lock.lock();
                slot.ready = true;
            }
            if (!slot.ready && !stop)
            {
                writerWaitsFor = b;
                blockFormatted.wait(lock, [&] { return stop || slot.ready; });
                writerWaitsFor = kNobody;
            }
            if (stop)
                break;
        }
        handToFile(file, slot.text);
        bool wakeFormatters = false;
        {
            const std::lock_guard lock(mutex);
            slot.ready = false;
            writtenCount = b + 1;
            if (file.failed())
                stop = true;
            wakeFormatters = sleepingFormatters > 0 && ++freedSinceWake >= threads;
            if (wakeFormatters)
                freedSinceWake = 0;
        }
        if (wakeFormatters)
            slotFreed.notify_all();
    }
    stopAll();
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

} // namespace quorin
