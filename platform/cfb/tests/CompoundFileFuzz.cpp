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
    for (const cfb::Element& element : storage.Elements(64))
    {
        if (element.type == cfb::ElementType::Storage)
        {
            if (--storagesLeft < 0)
                return;
            if (auto child = storage.OpenStorage(element.name))
                walk(*child, storagesLeft);
        }
        else if (auto stream = storage.OpenStream(element.name))
        {
            std::uint8_t buffer[700];
            while (stream->Read(buffer, sizeof buffer) > 0)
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
        walk(cfb::CompoundFile::FromBytes({data, data + size}).Root(), storagesLeft);
    }
    catch (const cfb::Error&)
    {
    }
    return 0;
}
