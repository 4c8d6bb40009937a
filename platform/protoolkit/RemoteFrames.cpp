/*
 * Carries toolkit calls between two processes as binary frames: a four-byte little-endian length,
 * then that many payload bytes. FrameWriter builds a frame, FrameReader takes values back out of a
 * payload held in memory, and FrameStream takes them straight from a descriptor as they arrive.
 * Serve is the answering end: it decodes one request, asks the ToolkitBackend and writes a status,
 * followed by the results when CarriesResults says so. No value carries a type tag, so writer and
 * reader must name the same fields in the same order. Large arrays may be referred to instead of
 * copied, and must then outlive the write.
 */
#include "platform/protoolkit/RemoteFrames.h"

#include "support/TextConversion.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <type_traits>
#include <unistd.h>

namespace protoolkit::remote
{

const char* OpName(Op op)
{
    // Indexed by the operation's number, so an entry has to stand at the position of its enum
    // value; inserting an operation in the middle shifts the names after it. Numbers past the end
    // give "?".
    static const char* const names[] = {"?",
                                        "ProMdlLoad",
                                        "ProMdlTypeGet",
                                        "ProMdlDataGet",
                                        "ProMdlCurrentGet",
                                        "ProMdlIsLoaded",
                                        "ProSolidOutlineGet",
                                        "ProPartTessellate",
                                        "ProSurfaceIdGet",
                                        "prodb_surface_tessellation",
                                        "prodb_get_surface_props",
                                        "ProSolidFeatVisit",
                                        "ProFeatureTypeGet",
                                        "ProFeatureVisibilityGet",
                                        "ProModelitemIsHidden",
                                        "ProAsmcompMdlGet",
                                        "ProAsmcomppathMdlGet",
                                        "ProAsmcomppathTrfGet",
                                        "ProAsmcompVisibilityGet",
                                        "ProTexturePathGet",
                                        "ProEngineerEnd"};
    const auto index = static_cast<std::size_t>(op);
    return index < std::size(names) ? names[index] : names[0];
}

FrameWriter& FrameWriter::U8(std::uint8_t v)
{
    m_bytes.push_back(v);
    return *this;
}

// Appends by growing the buffer and storing at the old end. The offset is taken before the resize
// because growing may move the bytes.
FrameWriter& FrameWriter::U32(std::uint32_t v)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 4);
    support::store_u32_le(m_bytes.data() + at, v);
    return *this;
}

FrameWriter& FrameWriter::I32(std::int32_t v)
{
    return U32(static_cast<std::uint32_t>(v));
}

FrameWriter& FrameWriter::U64(std::uint64_t v)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 8);
    support::store_u64_le(m_bytes.data() + at, v);
    return *this;
}

// The bit pattern travels, not a converted number, so negative zero, infinities and NaN arrive as
// they were sent.
FrameWriter& FrameWriter::F32(float v)
{
    return U32(std::bit_cast<std::uint32_t>(v));
}

FrameWriter& FrameWriter::F64(double v)
{
    return U64(std::bit_cast<std::uint64_t>(v));
}

// The length counts bytes and no terminator is sent: "ab" becomes 2, 0, 0, 0, 'a', 'b'.
// FrameReader::Text reads the same form.
FrameWriter& FrameWriter::Text(const std::string& text)
{
    U32(static_cast<std::uint32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

// Goes as UTF-8, so the frame does not depend on the width of wchar_t at either end.
FrameWriter& FrameWriter::WideText(const std::wstring& text)
{
    return Text(support::wide_to_utf8(text));
}

// An address sent as a plain 64-bit number, whatever the pointer size. It means something only in
// the process that issued it; the other end can hold it and send it back, but not follow it.
FrameWriter& FrameWriter::Handle(const void* handle)
{
    return U64(reinterpret_cast<std::uintptr_t>(handle));
}

namespace
{
// Arrays smaller than this are copied: a separate piece of the write would cost more.
constexpr std::size_t kReferFrom = 64 * 1024;
} // namespace

// Little-endian values in a row: copied whole where the host is little-endian.
template <class T> FrameWriter& FrameWriter::Values(std::span<const T> values)
{
    // Bits below is chosen from the size alone, so other element sizes must be refused at compile
    // time.
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // The count is in elements, not bytes; the readers multiply by the element size they expect.
    U32(static_cast<std::uint32_t>(values.size()));
    const std::size_t size = sizeof(T) * values.size();
    if constexpr (std::endian::native == std::endian::little)
    {
        if (m_refer && size >= kReferFrom)
        {
            // Notes where in m_bytes the array belongs, just after its count, and leaves the
            // values with the caller. They must stay alive and unchanged until Finish has merged
            // them or WriteTo has sent them.
            m_referred.push_back(
                {m_bytes.size(), {reinterpret_cast<const std::uint8_t*>(values.data()), size}});
            m_referredBytes += size;
        }
        else if (size)
            m_bytes.insert(m_bytes.end(), reinterpret_cast<const std::uint8_t*>(values.data()),
                           reinterpret_cast<const std::uint8_t*>(values.data()) + size);
    }
    else
    {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + size);
        std::uint8_t* out = m_bytes.data() + at;
        for (T v : values)
        {
            support::store<Bits>(out, std::bit_cast<Bits>(v), std::endian::little);
            out += sizeof(T);
        }
    }
    return *this;
}

FrameWriter& FrameWriter::Doubles(std::span<const double> values)
{
    return Values(values);
}

FrameWriter& FrameWriter::Floats(std::span<const float> values)
{
    return Values(values);
}

FrameWriter& FrameWriter::Ints(std::span<const int> values)
{
    return Values(values);
}

FrameWriter& FrameWriter::Item(const ProModelitem& item)
{
    return I32(item.type).I32(item.id).Handle(item.owner);
}

// The whole id table is sent, not just the first table_num entries, so a path has a fixed size: 8
// + 4 + 25 x 4 = 112 bytes.
FrameWriter& FrameWriter::Path(const ProAsmcomppath& path)
{
    Handle(path.owner).I32(path.table_num);
    for (int id : path.comp_id_table)
        I32(id);
    return *this;
}

FrameWriter& FrameWriter::Placement(const ProTexturePlacement& p)
{
    return F32(p.offset_u)
        .F32(p.offset_v)
        .F32(p.angle)
        .F32(p.scale_u)
        .F32(p.scale_v)
        .I32(p.flip_u)
        .I32(p.flip_v);
}

FrameWriter& FrameWriter::Props(const ProSurfaceAppearanceProps& props)
{
    F64(props.ambient).F64(props.diffuse).F64(props.specular);
    for (double c : props.color_rgb)
        F64(c);
    // The order colour, decal, bump is part of the format and is repeated in FrameReader::Props.
    // strnlen keeps the read inside the array even when a name fills it without a terminator.
    for (const char* name :
         {props.color_texture_name, props.decal_texture_name, props.bump_texture_name})
        Text(std::string(name, strnlen(name, PRO_PATH_SIZE)));
    return I32(props.texture_flag).Placement(props.placement);
}

// Keeps the first four bytes as the place for the length, which Finish or WriteTo fills in at the
// end. The buffer keeps its capacity, so a reused writer seldom allocates.
void FrameWriter::Clear()
{
    m_bytes.resize(4);
    m_referred.clear();
    m_referredBytes = 0;
}

// Leaves out the length field itself and counts referred arrays as if they were copied. After
// Clear and Doubles of 10,000 referred values, m_bytes holds 8 bytes and the size is 8 - 4 +
// 80,000 = 80,004.
std::uint32_t FrameWriter::PayloadSize() const
{
    return static_cast<std::uint32_t>(m_bytes.size() - 4 + m_referredBytes);
}

// Gives the frame as one run of bytes, for callers that need it in memory. Referred arrays are
// copied in at their places and then forgotten, so the source arrays are no longer needed and a
// second call finds nothing to merge.
const std::vector<std::uint8_t>& FrameWriter::Finish()
{
    if (!m_referred.empty())
    {
        std::vector<std::uint8_t> whole;
        whole.reserve(m_bytes.size() + m_referredBytes);
        std::size_t from = 0;
        for (const Referred& r : m_referred)
        {
            // The bytes written between the previous array and this one. The positions rise
            // because arrays are recorded in the order they were added.
            whole.insert(whole.end(), m_bytes.begin() + from, m_bytes.begin() + r.at);
            whole.insert(whole.end(), r.bytes.begin(), r.bytes.end());
            from = r.at;
        }
        whole.insert(whole.end(), m_bytes.begin() + from, m_bytes.end());
        m_bytes = std::move(whole);
        m_referred.clear();
        m_referredBytes = 0;
    }
    // Done after the merge; the size is the same either way, since the merged bytes move from
    // m_referredBytes into m_bytes.
    support::store_u32_le(m_bytes.data(), PayloadSize());
    return m_bytes;
}

namespace
{
// Writes the pieces in order, resuming after short writes.
bool WritePieces(int fd, iovec* pieces, std::size_t count)
{
    bool socket = true;
    while (count > 0)
    {
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = count;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process. sendmsg works on sockets only, so the first ENOTSOCK switches to writev for
        // the rest of the call.
        const ssize_t n = socket ? ::sendmsg(fd, &message, MSG_NOSIGNAL)
                                 : ::writev(fd, pieces, static_cast<int>(count));
        if (n < 0 && errno == ENOTSOCK && socket)
        {
            socket = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Steps over what was accepted. With pieces of 8, 80,000 and 4 bytes and 50,008 accepted,
        // the first is dropped and the second keeps its last 30,000. The second condition also
        // drops empty pieces, such as an empty tail; left alone, they would make the next write
        // return 0 and look like a failure.
        for (auto done = static_cast<std::size_t>(n); done > 0 || (count && !pieces->iov_len);)
        {
            const std::size_t step = std::min(done, pieces->iov_len);
            pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + step;
            pieces->iov_len -= step;
            done -= step;
            if (pieces->iov_len == 0)
            {
                ++pieces;
                --count;
            }
        }
    }
    return true;
}
} // namespace

// Sends the frame without joining it: own bytes and referred arrays alternate, ending with the own
// bytes after the last array. Only the length field is changed, so the references stay until Clear
// or Finish.
bool FrameWriter::WriteTo(int fd)
{
    support::store_u32_le(m_bytes.data(), PayloadSize());
    std::vector<iovec> pieces;
    pieces.reserve(2 * m_referred.size() + 1);
    std::size_t from = 0;
    for (const Referred& r : m_referred)
    {
        pieces.push_back({m_bytes.data() + from, r.at - from});
        // iovec has no const form; the bytes are only read.
        pieces.push_back({const_cast<std::uint8_t*>(r.bytes.data()), r.bytes.size()});
        from = r.at;
    }
    pieces.push_back({m_bytes.data() + from, m_bytes.size() - from});
    return WritePieces(fd, pieces.data(), pieces.size());
}

// Checks a claimed count against the bytes that are really left, before anything is allocated for
// it. Dividing avoids an overflow in the comparison: with 100 bytes left, 12 doubles pass (100 / 8
// = 12) and 13 throw.
std::uint32_t FrameReader::Count(std::size_t elementSize)
{
    const std::uint32_t count = U32();
    if (count > m_in.left() / elementSize)
        throw support::ByteReadError(static_cast<std::size_t>(count) * elementSize, m_in.position(),
                                     m_in.size());
    return count;
}

std::string FrameReader::Text()
{
    const std::uint32_t n = Count(1);
    const auto bytes = m_in.read_bytes(n);
    return std::string(bytes.begin(), bytes.end());
}

std::wstring FrameReader::WideText()
{
    return support::utf8_to_wide(Text());
}

template <class T> void FrameReader::Values(std::vector<T>& out)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    const std::uint32_t n = Count(sizeof(T));
    const std::uint8_t* in = m_in.read_bytes(sizeof(T) * n).data();
    out.resize(n);
    if constexpr (std::endian::native == std::endian::little)
    {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n)
            std::memcpy(out.data(), in, sizeof(T) * n);
    }
    else
        for (T& v : out)
        {
            v = std::bit_cast<T>(support::load<Bits>(in, std::endian::little));
            in += sizeof(T);
        }
}

void FrameReader::Doubles(std::vector<double>& out)
{
    Values(out);
}

void FrameReader::Floats(std::vector<float>& out)
{
    Values(out);
}

void FrameReader::Ints(std::vector<int>& out)
{
    Values(out);
}

// Reads one field per statement, since the order of the reads is the order of the bytes; it
// mirrors FrameWriter::Item.
ProModelitem FrameReader::Item()
{
    ProModelitem item;
    item.type = I32();
    item.id = I32();
    item.owner = Handle<ProMdl>();
    return item;
}

ProAsmcomppath FrameReader::Path()
{
    ProAsmcomppath path;
    path.owner = Handle<ProSolid>();
    path.table_num = I32();
    for (int& id : path.comp_id_table)
        id = I32();
    return path;
}

ProTexturePlacement FrameReader::Placement()
{
    ProTexturePlacement p;
    p.offset_u = F32();
    p.offset_v = F32();
    p.angle = F32();
    p.scale_u = F32();
    p.scale_v = F32();
    p.flip_u = I32();
    p.flip_v = I32();
    return p;
}

void FrameReader::Props(ProSurfaceAppearanceProps& props)
{
    // Cleared first, so the part of each name array behind its terminator is zero and not left
    // over from an earlier answer.
    props = ProSurfaceAppearanceProps{};
    props.ambient = F64();
    props.diffuse = F64();
    props.specular = F64();
    for (double& c : props.color_rgb)
        c = F64();
    for (char* name : {props.color_texture_name, props.decal_texture_name, props.bump_texture_name})
    {
        const std::string text = Text();
        // A name needs room for its terminator, so 259 bytes is the longest accepted. An embedded
        // zero would silently shorten the name for callers that read it as a C string, so it
        // counts as a malformed frame.
        if (text.size() >= PRO_PATH_SIZE || text.find('\0') != std::string::npos)
            throw support::ByteReadError(text.size(), m_in.position(), m_in.size());
        std::memcpy(name, text.c_str(), text.size() + 1);
    }
    props.texture_flag = I32();
    props.placement = Placement();
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    iovec piece{const_cast<std::uint8_t*>(data), size};
    return WritePieces(fd, &piece, 1);
}

namespace
{
// Fills the whole range or returns false, whether through end of stream, an error or a passed
// deadline. A null deadline waits as long as it takes.
bool ReadAll(int fd, std::uint8_t* data, std::size_t size,
             const std::chrono::steady_clock::time_point* deadline)
{
    while (size > 0)
    {
        if (deadline)
        {
            // The time left is worked out anew on each pass, so a peer that sends a byte at a time
            // cannot stretch the deadline. It is rounded down to milliseconds: less than one left
            // counts as passed.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
        }
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Room is taken as the bytes arrive, never for a size that a peer merely claims: one that claims
// a large frame or array and then sends little or nothing costs what it sent. The room doubles
// with each part that arrives, so a large reply still comes in a few large reads, and a buffer
// that already has the room (replies reuse theirs) is read into at once.
constexpr std::size_t kFirstRoom = 64 * 1024;

// Reads count values into out (resized to them) with read(data, bytes); false, with out holding
// what came, when a read fails.
template <class T, class Read> bool ReadGrowing(std::vector<T>& out, std::size_t count, Read read)
{
    std::size_t have = 0;
    // With an empty buffer and 1,000,000 bytes to come, the room goes 65,536, 131,072, 262,144,
    // 524,288, 1,000,000. A buffer with capacity for the whole count takes it in one pass. A count
    // of 0 reads nothing and succeeds.
    std::size_t room = std::min(count, std::max(out.capacity(), kFirstRoom / sizeof(T)));
    for (;;)
    {
        out.resize(room);
        if (!read(reinterpret_cast<std::uint8_t*>(out.data() + have), sizeof(T) * (room - have)))
        {
            out.resize(have);
            return false;
        }
        have = room;
        if (have == count)
            return true;
        room = std::min(count, 2 * have);
    }
}
} // namespace

// Closed stands for an ended stream, a read error and a passed deadline alike; the one deadline
// covers header and payload together. After TooLarge the payload is still unread in the
// descriptor, so the next read would not start at a frame.
FrameRead ReadFrame(int fd, std::vector<std::uint8_t>& payload, std::uint32_t limit,
                    const std::chrono::steady_clock::time_point* deadline)
{
    std::uint8_t header[4];
    if (!ReadAll(fd, header, 4, deadline))
        return FrameRead::Closed;
    const std::uint32_t size = support::load_u32_le(header);
    if (size > limit)
        return FrameRead::TooLarge;
    const bool read = ReadGrowing(payload, size,
                                  [&](std::uint8_t* data, std::size_t bytes)
                                  { return ReadAll(fd, data, bytes, deadline); });
    return read ? FrameRead::Ok : FrameRead::Closed;
}

// Reads just the length; the payload stays in the descriptor and the later reads take it piece by
// piece, counted down in m_left. The frame has to be read to its end before the next Begin, or
// that one would take payload bytes for a length.
FrameRead FrameStream::Begin(std::uint32_t limit)
{
    std::uint8_t header[4];
    if (!ReadAll(m_fd, header, 4, nullptr))
        return FrameRead::Closed;
    const std::uint32_t size = support::load_u32_le(header);
    if (size > limit)
        return FrameRead::TooLarge;
    m_size = m_left = size;
    return FrameRead::Ok;
}

// Never reads past the current frame, even if more bytes are waiting. A request beyond the end and
// a broken connection throw the same error, with the position in the payload.
void FrameStream::Read(void* data, std::size_t size)
{
    if (size > m_left || !ReadAll(m_fd, static_cast<std::uint8_t*>(data), size, nullptr))
        throw support::ByteReadError(size, m_size - m_left, m_size);
    m_left -= size;
}

template <class T> void FrameStream::ReadInto(std::vector<T>& out, std::size_t count)
{
    // The whole array must fit in what the frame has left, tested before the first part is read.
    if (count > m_left / sizeof(T))
        throw support::ByteReadError(count * sizeof(T), m_size - m_left, m_size);
    ReadGrowing(out, count,
                [&](std::uint8_t* data, std::size_t bytes)
                {
                    Read(data, bytes);
                    // Read reports failure by throwing, so ReadGrowing never sees false here and
                    // does not trim the vector: after an exception its size says nothing about how
                    // much arrived.
                    return true;
                });
}

std::int32_t FrameStream::I32()
{
    return static_cast<std::int32_t>(U32());
}

std::uint32_t FrameStream::U32()
{
    std::uint8_t bytes[4];
    Read(bytes, 4);
    return support::load_u32_le(bytes);
}

template <class T> void FrameStream::Values(std::vector<T>& out)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // The values land directly in the vector, without a payload buffer between; a big-endian host
    // then turns each one round in place.
    ReadInto(out, U32());
    if constexpr (std::endian::native != std::endian::little)
        for (T& v : out)
            v = std::bit_cast<T>(support::load<Bits>(reinterpret_cast<const std::uint8_t*>(&v),
                                                     std::endian::little));
}

void FrameStream::Doubles(std::vector<double>& out)
{
    Values(out);
}

void FrameStream::Floats(std::vector<float>& out)
{
    Values(out);
}

void FrameStream::Ints(std::vector<int>& out)
{
    Values(out);
}

// Takes everything left in the frame into the caller's buffer. The span points into that buffer
// and is good until the buffer changes.
std::span<const std::uint8_t> FrameStream::Rest(std::vector<std::uint8_t>& buffer)
{
    ReadInto(buffer, m_left);
    return buffer;
}

// Tells whether results follow the status in a reply. The reading end has to decide by the same
// rule, or it would look for fields that were not sent.
bool CarriesResults(Op op, int status)
{
    // The appearance query fills its record whenever it answers (0: no appearance).
    return op == Op::SurfaceProps ? status >= 0 : status == PRO_TK_NO_ERROR;
}

namespace
{
// Each case reads all its arguments, then asks the backend, then writes the status and, if it
// carries results, those. Keep that order in new cases: a request that is too short throws before
// the backend has done anything.
void Results(Op op, FrameReader& in, ToolkitBackend& backend, FrameWriter& out)
{
    switch (op)
    {
    case Op::MdlLoad:
    {
        const std::wstring path = in.WideText();
        ProMdl model = nullptr;
        const int status = backend.MdlLoad(path, &model);
        out.I32(status);
        if (CarriesResults(op, status))
            out.Handle(model);
        return;
    }
    case Op::MdlTypeGet:
    case Op::SurfaceIdGet:
    {
        // Read as a bare number because the two operations turn it into different handle types.
        const std::uint64_t handle = in.U64();
        int value = 0;
        const int status = op == Op::MdlTypeGet
                               ? backend.MdlTypeGet(reinterpret_cast<ProMdl>(handle), &value)
                               : backend.SurfaceIdGet(reinterpret_cast<ProSurface>(handle), &value);
        out.I32(status);
        if (CarriesResults(op, status))
            out.I32(value);
        return;
    }
    case Op::MdlDataGet:
    {
        const ProMdl model = in.Handle<ProMdl>();
        ProMdldata data{};
        const int status = backend.MdlDataGet(model, &data);
        out.I32(status);
        if (CarriesResults(op, status))
            out.WideText(data.name).WideText(data.type);
        return;
    }
    case Op::MdlCurrentGet:
    {
        ProMdl model = nullptr;
        const int status = backend.MdlCurrentGet(&model);
        out.I32(status);
        if (CarriesResults(op, status))
            out.Handle(model);
        return;
    }
    case Op::IsModel:
        // The answer itself stands where other replies have their status: 1 for a model, 0 for
        // none, and nothing follows.
        out.I32(backend.IsModel(in.Handle<ProMdl>()) ? 1 : 0);
        return;
    case Op::SolidOutlineGet:
    {
        const ProSolid solid = in.Handle<ProSolid>();
        double outline[2][3] = {};
        const int status = backend.SolidOutlineGet(solid, outline);
        out.I32(status);
        if (CarriesResults(op, status))
            for (const auto& corner : outline)
                for (double v : corner)
                    out.F64(v);
        return;
    }
    case Op::PartTessellate:
    {
        const ProSolid part = in.Handle<ProSolid>();
        const double chord = in.F64();
        const double angle = in.F64();
        std::vector<ProSurfaceTessellationData> surfaces;
        const int status = backend.PartTessellate(part, chord, angle, &surfaces);
        out.I32(status);
        if (CarriesResults(op, status))
        {
            out.U32(static_cast<std::uint32_t>(surfaces.size()));
            // Written record by record, 16 bytes each after the count: an 8-byte handle and two
            // 4-byte numbers.
            for (const auto& s : surfaces)
                out.Handle(s.surface).I32(s.n_vertices).I32(s.n_facets);
        }
        return;
    }
    case Op::SurfaceTessellation:
    {
        const ProMdl model = in.Handle<ProMdl>();
        const int id = in.I32();
        const double chord = in.F64();
        const double angle = in.F64();
        std::optional<ProTexturePlacement> placement;
        // One byte says whether a placement follows; without it the backend is given null.
        if (in.U8())
            placement = in.Placement();
        // The mesh stays the backend's. Its larger arrays may only be referred to by the reply, so
        // it must not change before the reply is written, which rules out serving another
        // tessellation first.
        const Mesh* mesh = nullptr;
        const int status = backend.SurfaceTessellation(model, id, chord, angle,
                                                       placement ? &*placement : nullptr, &mesh);
        out.I32(status);
        if (CarriesResults(op, status))
        {
            out.Doubles(mesh->points).Doubles(mesh->normals);
            // Without a placement an empty array is sent, not left out, so the reader still finds
            // four arrays in the same order.
            out.Floats(placement ? std::span<const float>(mesh->uv) : std::span<const float>());
            out.Ints(mesh->triangles);
        }
        return;
    }
    case Op::SurfaceProps:
    {
        const ProMdl model = in.Handle<ProMdl>();
        const int kind = in.I32();
        const int id = in.I32();
        const int texture = in.I32();
        ProSurfaceAppearanceProps props{};
        const int status = backend.SurfaceProps(model, kind, id, texture, &props);
        out.I32(status);
        if (CarriesResults(op, status))
            out.Props(props);
        return;
    }
    case Op::FeatureIds:
    {
        const ProSolid solid = in.Handle<ProSolid>();
        std::vector<int> ids;
        const int status = backend.FeatureIds(solid, &ids);
        out.I32(status);
        if (CarriesResults(op, status))
            out.Ints(ids);
        return;
    }
    case Op::FeatureTypeGet:
    case Op::FeatureVisibilityGet:
    case Op::ModelitemIsHidden:
    {
        const ProModelitem item = in.Item();
        int value = 0;
        const int status = op == Op::FeatureTypeGet ? backend.FeatureTypeGet(item, &value)
                           : op == Op::FeatureVisibilityGet
                               ? backend.FeatureVisibilityGet(item, &value)
                               : backend.ModelitemIsHidden(item, &value);
        out.I32(status);
        if (CarriesResults(op, status))
            out.I32(value);
        return;
    }
    case Op::AsmcompMdlGet:
    {
        const ProModelitem item = in.Item();
        ProMdl model = nullptr;
        const int status = backend.AsmcompMdlGet(item, &model);
        out.I32(status);
        if (CarriesResults(op, status))
            out.Handle(model);
        return;
    }
    case Op::AsmcomppathMdlGet:
    {
        const ProAsmcomppath path = in.Path();
        ProMdl model = nullptr;
        const int status = backend.AsmcomppathMdlGet(path, &model);
        out.I32(status);
        if (CarriesResults(op, status))
            out.Handle(model);
        return;
    }
    case Op::AsmcomppathTrfGet:
    {
        const ProAsmcomppath path = in.Path();
        ProMatrix matrix = {};
        const int status = backend.AsmcomppathTrfGet(path, matrix);
        out.I32(status);
        if (CarriesResults(op, status))
            for (const auto& row : matrix)
                for (double v : row)
                    out.F64(v);
        return;
    }
    case Op::AsmcompVisibilityGet:
    {
        const ProAsmcomppath path = in.Path();
        int visible = 0;
        const int status = backend.AsmcompVisibilityGet(path, &visible);
        out.I32(status);
        if (CarriesResults(op, status))
            out.I32(visible);
        return;
    }
    case Op::TexturePathGet:
    {
        const std::wstring name = in.WideText();
        std::wstring path;
        const int status = backend.TexturePathGet(name, &path);
        out.I32(status);
        if (CarriesResults(op, status))
            out.WideText(path);
        return;
    }
    case Op::End:
        return;
    }
    throw support::ByteReadError(1, 0, 0); // unknown operation
}
} // namespace

// Answers one request. An empty result means the request was malformed, and the reply is then
// empty too; a failure of the toolkit call itself is a normal answer with its status. For End the
// backend is not asked: the caller gets the operation back with an empty reply and does the
// ending.
std::optional<Op> Serve(ToolkitBackend& backend, std::span<const std::uint8_t> request,
                        FrameWriter& reply)
{
    reply.Clear();
    std::optional<Op> served;
    try
    {
        FrameReader in(request);
        const auto op = static_cast<Op>(in.U8());
        // A short request fails before the backend is asked; bytes left over make it bad too.
        if (op >= Op::MdlLoad && op <= Op::End)
        {
            Results(op, in, backend, reply);
            // Checked after the call, so with surplus bytes the backend has already been asked,
            // and its answer is dropped.
            if (in.AtEnd())
                served = op;
        }
    }
    catch (const support::ByteReadError&)
    {
    }
    // A case may have written part of its answer before the request proved bad; clearing keeps
    // that from being sent.
    if (!served || *served == Op::End)
        reply.Clear();
    return served;
}

} // namespace protoolkit::remote
