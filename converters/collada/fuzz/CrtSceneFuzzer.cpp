// Loads arbitrary bytes as a COLLADA document: the whole load, the reading of every geometry
// and one scene update must fail cleanly on anything.

#include "converters/collada/fuzz/QuietLayer.h"
#include "converters/collada/rt/CrtDom.h"
#include "converters/collada/rt/CrtDriver.h"
#include "converters/collada/rt/CrtScene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceColladaLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Setting up a DOM costs far more than reading a small document: one serves every input,
    // emptied in between.
    static std::unique_ptr<quorin::collada::CrtDom> dom;
    if (!dom)
    {
        // The input alone is read: a reference to a file of this machine would make the run
        // depend on what lies there.
        dom = std::make_unique<quorin::collada::CrtDom>();
        dom->m_followsOtherDocuments = false;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    CrtScene::ResetClock();
    CrtScene scene;
    if (scene.LoadFromMemory("/nonexistent/fuzz.dae", text, std::move(dom)))
    {
        using ColladaDOM141::domGeometry;
        for (domGeometry* element : scene.GetDom()->getDatabase()->typeLookup<domGeometry>())
            scene.ReadGeometry(element);
        scene.Update();
    }
    dom = scene.TakeDom();
    return 0;
}
