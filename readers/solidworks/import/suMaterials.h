#pragma once
// Scene materials from visual properties. The part and assembly readers ask for the
// material of a part, body, face or component record; equal records within one component
// (or within an earlier component made from the same part record) share one material.
// The tables live from one file's reset to the next; the name counter runs on for the
// whole process so that suffixes of a later file continue where the earlier one ended.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CQuorinMaterial;
class moVisualProperties_c;

// What the equality test compares, copied out of a record so that the tables never hold
// a record the archive has already freed.
struct suMaterialKey
{
    struct Texture
    {
        std::wstring path;
        double angle = 0;
        double scaleU = 0;
        double scaleV = 0;
    };

    std::int32_t colour = 0;
    double factorF0 = 0;
    double diffuseFactor = 0;
    double specularFactor = 0;
    std::optional<Texture> texture;
    std::wstring name;

    static suMaterialKey Of(const moVisualProperties_c& record);
};

bool suSameVisualProperties(const suMaterialKey& a, const suMaterialKey& b);
bool suSameVisualProperties(const moVisualProperties_c& a, const moVisualProperties_c& b);

// Names are cut to this many wide characters before anything else is done with them.
inline constexpr std::size_t kMaterialNameMaxLength = 255;

// Components are told apart by their part record; a part file is one component whose key
// stays none.
using suComponentKey = const void*;

struct suReaderState
{
    // Tables of one file.
    std::vector<suMaterialKey> visualProperties;
    std::vector<std::wstring> names;
    std::vector<CQuorinMaterial*> materials; // parallel to the lists above
    std::map<std::wstring, CQuorinMaterial*> nameMap;

    // Component bookkeeping.
    std::int32_t componentCounter = -1;
    std::int32_t lastLookup = 0;
    std::size_t startIndex = 0;
    suComponentKey previousKey = nullptr;
    std::int32_t revisitCount = 0;
    std::map<suComponentKey, std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<suComponentKey> keyList;
    suComponentKey currentKey = nullptr;

    // Process-wide: never reset per file.
    std::uint32_t nameCounter = 1;

    // Empties the tables and the bookkeeping of one file; the name counter runs on.
    void ResetForFile();
};

// The one reader state of the process; a process reset brings it back whole, counter
// included.
suReaderState& suCurrentReaderState();

// Index of an equal material made for the current component (or for an earlier one made
// from the same part record), or -1.
int suFindMaterial(const moVisualProperties_c& record);
// The material for the record, existing or new (made in the current document).
CQuorinMaterial* suGetMaterial(const moVisualProperties_c& record);

// The counter written in base 12 with the digits 0 to 9, a and b.
std::wstring suBase12(std::uint32_t value);
