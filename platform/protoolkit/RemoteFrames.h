#pragma once
// The frames between a remote session and `proe`: a little-endian u32 payload length, then the
// payload. A request is an operation byte and its arguments; a reply is the status (i32) and,
// when the call filled them, its results. Every field is written on its own; every count is
// checked against what the frame still holds before anything is allocated.
#include "platform/protoolkit/ToolkitBackend.h"
#include "support/ByteReader.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace protoolkit::remote
{

// The largest payload either side accepts (a tessellation of a few million triangles fits).
constexpr std::uint32_t kMaxFrame = 1u << 30;
// The first frame `proe` sends once it is ready.
constexpr char kHandshake[] = "proe-rpc 1";

enum class Op : std::uint8_t
{
    MdlLoad = 1,
    MdlTypeGet,
    MdlDataGet,
    MdlCurrentGet,
    IsModel,
    SolidOutlineGet,
    PartTessellate,
    SurfaceIdGet,
    SurfaceTessellation,
    SurfaceProps,
    FeatureIds,
    FeatureTypeGet,
    FeatureVisibilityGet,
    ModelitemIsHidden,
    AsmcompMdlGet,
    AsmcomppathMdlGet,
    AsmcomppathTrfGet,
    AsmcompVisibilityGet,
    TexturePathGet,
    End, // no reply: `proe` ends
};
const char* OpName(Op op);

class FrameWriter
{
public:
    FrameWriter() { m_bytes.resize(4); }
    FrameWriter& U8(std::uint8_t v);
    FrameWriter& I32(std::int32_t v);
    FrameWriter& U32(std::uint32_t v);
    FrameWriter& U64(std::uint64_t v);
    FrameWriter& F32(float v);
    FrameWriter& F64(double v);
    FrameWriter& Text(const std::string& text);
    FrameWriter& WideText(const std::wstring& text);
    FrameWriter& Handle(const void* handle);
    FrameWriter& Doubles(std::span<const double> values);
    FrameWriter& Floats(std::span<const float> values);
    FrameWriter& Ints(std::span<const int> values);
    FrameWriter& Item(const ProModelitem& item);
    FrameWriter& Path(const ProAsmcomppath& path);
    FrameWriter& Placement(const ProTexturePlacement& placement);
    FrameWriter& Props(const ProSurfaceAppearanceProps& props);
    // From now on large arrays are not copied into the frame: it refers to them where they are,
    // and WriteTo sends them from there, so they must stay put until the frame is written.
    void ReferToArrays() { m_refer = true; }
    // Empties the frame for the next one, keeping its room.
    void Clear();
    // The whole frame in one piece, its length filled in (arrays referred to are copied in).
    const std::vector<std::uint8_t>& Finish();
    // Writes the whole frame; false when the stream fails.
    bool WriteTo(int fd);

private:
    template <class T> FrameWriter& Values(std::span<const T> values);
    std::uint32_t PayloadSize() const;

    struct Referred
    {
        std::size_t at; // where in m_bytes the array goes
        std::span<const std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> m_bytes;
    std::vector<Referred> m_referred;
    std::size_t m_referredBytes = 0;
    bool m_refer = false;
};

// Reads fields of a payload; throws support::ByteReadError when a field or a count runs past it.
class FrameReader
{
public:
    explicit FrameReader(std::span<const std::uint8_t> payload) : m_in(payload) {}
    std::uint8_t U8() { return m_in.read_u8(); }
    std::int32_t I32() { return m_in.read_i32(); }
    std::uint32_t U32() { return m_in.read_u32(); }
    std::uint64_t U64() { return m_in.read_u64(); }
    float F32() { return m_in.read_f32(); }
    double F64() { return m_in.read_f64(); }
    std::string Text();
    std::wstring WideText();
    template <class H> H Handle()
    {
        return reinterpret_cast<H>(static_cast<std::uintptr_t>(U64()));
    }
    void Doubles(std::vector<double>& out);
    void Floats(std::vector<float>& out);
    void Ints(std::vector<int>& out);
    ProModelitem Item();
    ProAsmcomppath Path();
    ProTexturePlacement Placement();
    void Props(ProSurfaceAppearanceProps& props);
    bool AtEnd() const { return m_in.at_end(); }

private:
    // A count of elements of the given size, checked against the bytes left.
    std::uint32_t Count(std::size_t elementSize);
    template <class T> void Values(std::vector<T>& out);
    support::ByteReader m_in;
};

// Reading and writing whole frames on a stream (socket or pipe); a write to a closed peer fails
// instead of raising SIGPIPE on sockets.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);
enum class FrameRead
{
    Ok,
    Closed,   // end of input, a read error or the deadline passed
    TooLarge, // the length is over the limit
};
// One frame's payload; with a deadline, waits no longer than it. The payload's room grows with
// the bytes that arrive, never to the length the frame claims before they are in.
FrameRead ReadFrame(int fd, std::vector<std::uint8_t>& payload, std::uint32_t limit = kMaxFrame,
                    const std::chrono::steady_clock::time_point* deadline = nullptr);

// Reads one frame from a stream field by field, so that large arrays go straight to where they
// are wanted instead of through a copy of the whole frame. Every count is checked against what
// the frame still holds before anything is allocated, as FrameReader does, and the room for an
// array grows with its bytes as they arrive (what the frame holds is only claimed until then); a
// field past the frame's end, and a stream that ends or fails within the frame, throw
// support::ByteReadError.
class FrameStream
{
public:
    explicit FrameStream(int fd) : m_fd(fd) {}
    // Reads the frame's length.
    FrameRead Begin(std::uint32_t limit = kMaxFrame);
    std::int32_t I32();
    std::uint32_t U32();
    void Doubles(std::vector<double>& out);
    void Floats(std::vector<float>& out);
    void Ints(std::vector<int>& out);
    // The rest of the frame, read whole into the buffer (its room is reused).
    std::span<const std::uint8_t> Rest(std::vector<std::uint8_t>& buffer);
    bool AtEnd() const { return m_left == 0; }

private:
    void Read(void* data, std::size_t size);
    // Reads count values into out, its room growing with the bytes that arrive.
    template <class T> void ReadInto(std::vector<T>& out, std::size_t count);
    template <class T> void Values(std::vector<T>& out);
    int m_fd;
    std::size_t m_size = 0, m_left = 0;
};

// Whether a reply with this status carries the call's results.
bool CarriesResults(Op op, int status);

// Answers one request payload from the backend into reply (emptied first; its room is reused
// from call to call; arrays it refers to stay valid until the backend's next call) and gives
// the operation; nothing when the request is malformed (unknown operation, a field past its end,
// bytes left over). The end request has no reply.
std::optional<Op> Serve(ToolkitBackend& backend, std::span<const std::uint8_t> request,
                        FrameWriter& reply);

} // namespace protoolkit::remote
