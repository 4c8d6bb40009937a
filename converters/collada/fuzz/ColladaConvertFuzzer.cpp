// Converts arbitrary bytes as a COLLADA document into a scene document: the load, the
// weighing of what it places, the materials, geometries and node tree, and the transform
// and vertex key frames. Any input must end in a document or none, never in a crash, a leak
// or unbounded work.

#include "converters/collada/QuorinColladaReader.h"
#include "converters/collada/fuzz/QuietLayer.h"
#include "converters/collada/rt/CrtDom.h"
#include "converters/collada/rt/CrtDriver.h"
#include "converters/collada/rt/CrtScene.h"
#include "core/QuorinProcessState.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace
{

// The fuzzer's memory limit is the whole budget of a conversion: inputs get a share that
// sanitized code converts quickly.
constexpr std::uint64_t kFuzzExpansionBudget = std::uint64_t{64} << 20;

} // namespace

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
    {
        CrtScene::ResetClock();
        CrtScene scene;
        if (scene.LoadFromMemory("/nonexistent/fuzz.dae", text, std::move(dom)))
        {
            CQuorinColladaReader reader;
            reader.SetExpansionBudget(kFuzzExpansionBudget);
            reader.ConvertScene(&scene);
        }
        dom = scene.TakeDom();
    }
    // Documents and key frames of this input go; the next starts as a fresh process would.
    quorin::ResetProcessState();
    return 0;
}
