// Reads arbitrary bytes as a 3DM file and converts the model as Tandrel does: the audit, the
// count of what blocks place, materials, meshes shared by their placements, blocks followed
// through their definitions, surfaces meshed within the grid limits, and the cameras. The
// conversion's reports go to a string, so the run stays quiet.
#include "converters/rhino/QuorinRhinoReader.h"
#include "core/QuorinProcessState.h"
#include "platform/opennurbs/ON_TextLog.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        CQuorinRhinoReader reader;
        std::string report;
        ON_TextLog log(report);
        reader.GetModel().Read(std::span<const std::uint8_t>(data, size), &log);
        reader.ConvertModel(log);
    }
    // Every conversion leaves its document in the process-wide container.
    quorin::ResetProcessState();
    return 0;
}
