// Opens arbitrary bytes as a compound file and reads everything in it.
#include "platform/cfb/CompoundFile.h"

#include <cstddef>
#include <cstdint>

namespace
{

void walk(const cfb::Storage& storage)
{
    for (const cfb::Element& element : storage.elements(64))
    {
        if (element.type == cfb::ElementType::Storage)
        {
            if (auto child = storage.openStorage(element.name))
                walk(*child);
        }
        else if (auto stream = storage.openStream(element.name))
        {
            std::uint8_t buffer[700];
            while (stream->read(buffer, sizeof buffer) > 0)
            {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try
    {
        walk(cfb::CompoundFile::fromBytes({data, data + size}).root());
    }
    catch (const cfb::Error&)
    {
    }
    return 0;
}
