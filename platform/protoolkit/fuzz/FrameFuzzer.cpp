// Requests as `proe` reads them, and reply fields as the remote session reads them, from a
// payload or field by field from a stream: malformed frames must be refused cleanly.
#include "platform/protoolkit/RemoteFrames.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A tessellation reply as the remote session reads it off its socket, arrays straight into
// their vectors.
int StreamReply(std::span<const std::uint8_t> bytes)
{
    using namespace protoolkit::remote;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    const bool sent = WriteAll(fds[1], bytes.data(), bytes.size());
    ::close(fds[1]);
    if (sent)
        try
        {
            FrameStream in(fds[0]);
            if (in.Begin() == FrameRead::Ok)
            {
                std::vector<double> doubles;
                std::vector<float> floats;
                std::vector<int> ints;
                in.I32();
                in.Doubles(doubles);
                in.Floats(floats);
                in.Ints(ints);
                std::vector<std::uint8_t> rest;
                in.Rest(rest);
            }
        }
        catch (const support::ByteReadError&)
        {
        }
    ::close(fds[0]);
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace protoolkit::remote;
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    if (data[0] & 1)
    {
        // Loading would read files named by the input: the session stays empty instead.
        if (!bytes.empty() && bytes[0] == static_cast<std::uint8_t>(Op::MdlLoad))
            return 0;
        FrameWriter reply;
        (void)Serve(protoolkit::LocalBackend(), bytes, reply);
        return 0;
    }
    if (data[0] & 2)
        return StreamReply(bytes);
    try
    {
        FrameReader in(bytes);
        std::vector<double> doubles;
        std::vector<float> floats;
        std::vector<int> ints;
        ProSurfaceAppearanceProps props;
        in.I32();
        in.Doubles(doubles);
        in.Floats(floats);
        in.Ints(ints);
        in.Props(props);
        in.WideText();
        in.Path();
        in.Item();
    }
    catch (const support::ByteReadError&)
    {
    }
    return 0;
}
