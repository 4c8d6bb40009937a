// Opens arbitrary bytes as a compound file and reads everything in it.
#include "platform/cfb/CompoundFile.h"

#include <cstddef>
#include <cstdint>

namespace
{

// Storages may share child trees, so a crafted file can make a full walk exponential; a
// budget of visited storages keeps every input quick without hiding reader faults.
void walk(const cfb::Storage& storage, int& storagesLeft)
{
    for (const cfb::Element& element : storage.elements(64))
    {
        if (element.type == cfb::ElementType::Storage)
        {
            if (--storagesLeft < 0)
                return;
            if (auto child = storage.openStorage(element.name))
                walk(*child, storagesLeft);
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
        int storagesLeft = 256;
        walk(cfb::CompoundFile::fromBytes({data, data + size}).root(), storagesLeft);
    }
    catch (const cfb::Error&)
    {
    }
    return 0;
}
