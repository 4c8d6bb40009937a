// Loads arbitrary bytes as a COLLADA document: the whole load, the reading of every geometry
// and one scene update must fail cleanly on anything.

#include "converters/collada/rt/CrtDom.h"
#include "converters/collada/rt/CrtDriver.h"
#include "converters/collada/rt/CrtScene.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        CrtSetMessageSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CrtScene::ResetClock();
    CrtScene scene;
    if (!scene.LoadFromMemory("/nonexistent/fuzz.dae", text))
        return 0;
    using ColladaDOM141::domGeometry;
    for (domGeometry* element : scene.GetDom()->getDatabase()->typeLookup<domGeometry>())
        scene.ReadGeometry(element);
    scene.Update();
    return 0;
}
