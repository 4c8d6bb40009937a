// Requests as `proe` reads them, and reply fields as the remote session reads them: malformed
// frames must be refused cleanly.
#include "platform/protoolkit/RemoteFrames.h"

#include <cstddef>
#include <cstdint>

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
