/*
 * Turns a visual properties record into a scene material and reuses one made earlier when the
 * lookup finds an equal record. The record is copied into a key, the current component's entries
 * are searched, then those recorded for an earlier component with the same component key; a miss
 * appends to the parallel lists. This code only reads componentCounter and currentKey, so both
 * must be set for a component before its materials are asked for. The tables are process-wide and
 * have to be reset between files.
 */
#include "readers/solidworks/import/suMaterials.h"

#include "readers/solidworks/records/moVisualProperties.h"

#include "core/QuorinBasicGeneralMaterial.h"
#include "core/QuorinMaterial.h"
#include "core/QuorinProcessState.h"
#include "core/QuorinTexture.h"

#include <algorithm>
#include <cmath>

namespace
{

// Bounds the sum of the three factor differences, not each one: three differences of 0.0000004 add
// up to 0.0000012 and already make two records unequal.
constexpr double kFactorTolerance = 1e-6;
constexpr double kPi = 3.141592653589793;
// Texture scales are stored ten times larger than the scene takes them.
constexpr double kTextureScaleDivisor = 10.0;

void ResetWholeState()
{
    suCurrentReaderState() = suReaderState{};
}

// The variable exists only so that the registration runs during static initialisation. The state
// itself is a function-local static, so it is built on first use whatever the order of
// initialisation.
[[maybe_unused]] const bool kResetRegistered = []
{
    quorin::RegisterProcessResetStep(ResetWholeState);
    return true;
}();

// A colour channel: the byte over 255, held in single precision as the files' tools do.
// A single-precision division rounds the same as a double one rounded to single (double
// holds more than twice the bits), and g++ 12 keeps this form when it vectorises the three
// channels, where it dropped the narrowing of the double form for two of them.
double Channel(std::int32_t packed, int shift)
{
    return static_cast<double>(static_cast<float>((packed >> shift) & 0xFF) / 255.0f);
}

// The file name of a texture path: the text after the last separator of either kind.
std::wstring TextureFileName(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Gives the first match in the half-open range. The end is clamped to the table, so a range past
// it gives -1 instead of reading outside.
int SearchRange(const suReaderState& state, const suMaterialKey& key, std::size_t first,
                std::size_t endExclusive)
{
    endExclusive = std::min(endExclusive, state.visualProperties.size());
    for (std::size_t i = first; i < endExclusive; ++i)
        if (suSameVisualProperties(state.visualProperties[i], key))
            return static_cast<int>(i);
    return -1;
}

// A lookup also moves the bookkeeping: the first one of a new component closes the range of the
// previous component and starts an empty one at the table's end. Asking again within the component
// changes neither.
int FindMaterial(suReaderState& state, const suMaterialKey& key)
{
    const std::int32_t c = state.componentCounter;
    if (c == state.lastLookup)
    {
        state.previousKey = state.currentKey;
    }
    else
    {
        // Bounds are inclusive and signed. A component that made nothing gets an end one below its
        // start, such as {0, -1} for an empty table, which the range check further down rejects.
        const auto range = state.ranges.find(state.previousKey);
        if (range == state.ranges.end())
            state.ranges[state.previousKey] = {
                static_cast<std::int64_t>(state.startIndex),
                static_cast<std::int64_t>(state.visualProperties.size()) - 1};
        else
            ++state.revisitCount;
        state.lastLookup = c;
        state.startIndex = state.visualProperties.size();
        state.previousKey = state.currentKey;
    }

    const int found = SearchRange(state, key, state.startIndex, state.visualProperties.size());
    if (found >= 0)
        return found;

    const auto position = std::find(state.keyList.begin(), state.keyList.end(), state.currentKey);
    if (position == state.keyList.end())
    {
        state.keyList.push_back(state.currentKey);
        return -1;
    }
    // True for a component whose key is new, as it has no earlier range to search. With keys A, A,
    // B the second A adds one revisit when B starts, so B at list position 1 gives 1 + 1 = 2, its
    // own counter.
    if (static_cast<std::int64_t>(position - state.keyList.begin()) + state.revisitCount == c)
        return -1;

    std::pair<std::int64_t, std::int64_t> range{0, 0};
    if (const auto recorded = state.ranges.find(state.currentKey); recorded != state.ranges.end())
        range = recorded->second;
    if (range.second < range.first || range.first < 0)
        return -1;
    return SearchRange(state, key, static_cast<std::size_t>(range.first),
                       static_cast<std::size_t>(range.second) + 1);
}

// The cut comes before the spaces are removed, and the suffix after both, so a suffixed name can
// exceed the limit. With the counter at 12, a second "Paint" becomes "Paint10"; the counter moves
// only on such a clash.
std::wstring UniqueName(suReaderState& state, const std::wstring& recordName)
{
    std::wstring name = recordName.substr(0, kMaterialNameMaxLength);
    std::erase(name, L' ');
    if (name.empty())
        name = L"Mtl";
    if (std::find(state.names.begin(), state.names.end(), name) != state.names.end())
        name += suBase12(state.nameCounter++);
    return name;
}

} // namespace

suMaterialKey suMaterialKey::Of(const moVisualProperties_c& record)
{
    suMaterialKey key;
    key.colour = record.GetPackedColour();
    key.factorF0 = record.m_material.m_factorF0;
    key.diffuseFactor = record.GetDiffuseFactor();
    key.specularFactor = record.GetSpecularFactor();
    if (const uoMaterialTextureProperties* texture = record.GetTexture())
        key.texture = Texture{texture->m_textureFilePath, texture->GetAngleDegrees(),
                              texture->GetScaleU(), texture->GetScaleV()};
    key.name = record.GetMaterialName();
    return key;
}

bool suSameVisualProperties(const suMaterialKey& a, const suMaterialKey& b)
{
    if (a.colour != b.colour)
        return false;
    const double difference = std::fabs(a.factorF0 - b.factorF0) +
                              std::fabs(a.diffuseFactor - b.diffuseFactor) +
                              std::fabs(a.specularFactor - b.specularFactor);
    if (static_cast<double>(static_cast<float>(difference)) > kFactorTolerance)
        return false;
    if (a.texture.has_value() != b.texture.has_value())
        return false;
    if (a.texture &&
        (a.texture->path != b.texture->path || a.texture->angle != b.texture->angle ||
         a.texture->scaleU != b.texture->scaleU || a.texture->scaleV != b.texture->scaleV))
        return false;
    // An empty name matches any other, so equality is not transitive: "Red" and "Blue" both equal
    // an unnamed record but not each other. Which material is shared can therefore depend on table
    // order.
    return a.name.empty() || b.name.empty() || a.name == b.name;
}

bool suSameVisualProperties(const moVisualProperties_c& a, const moVisualProperties_c& b)
{
    return suSameVisualProperties(suMaterialKey::Of(a), suMaterialKey::Of(b));
}

void suReaderState::ResetForFile()
{
    // Whole assignment also empties fields added later; a field that must outlive a file has to be
    // saved and put back like this one.
    const std::uint32_t counter = nameCounter;
    *this = suReaderState{};
    nameCounter = counter;
}

suReaderState& suCurrentReaderState()
{
    static suReaderState state;
    return state;
}

std::wstring suBase12(std::uint32_t value)
{
    static constexpr wchar_t kDigits[] = L"0123456789ab";
    std::wstring text;
    // The loop body runs before the test so that 0 gives "0"; 11 gives "b" and 23 gives "1b".
    do
    {
        text.insert(text.begin(), kDigits[value % 12]);
        value /= 12;
    } while (value != 0);
    return text;
}

int suFindMaterial(const moVisualProperties_c& record)
{
    return FindMaterial(suCurrentReaderState(), suMaterialKey::Of(record));
}

CQuorinMaterial* suGetMaterial(const moVisualProperties_c& record)
{
    suReaderState& state = suCurrentReaderState();
    suMaterialKey key = suMaterialKey::Of(record);
    // An equal record gives the material made for it. The name map is not asked: suffixed
    // names are not checked again, so two materials may share a name there.
    const int found = FindMaterial(state, key);
    if (found >= 0)
        return state.materials[static_cast<std::size_t>(found)];

    const std::wstring name = UniqueName(state, key.name);
    // The name is taken from the key before the move empties it. The three lists must grow
    // together, since a found index is used directly in materials.
    state.visualProperties.push_back(std::move(key));
    state.names.push_back(name);

    CQuorinMaterial* material = CQuorinMaterial::Create(nullptr);
    state.materials.push_back(material);
    state.nameMap[name] = material;
    material->SetName(CQuorinString(name));

    CQuorinBasicGeneralMaterial* general = material->GetGeneralMaterial();
    const std::int32_t packed = record.GetPackedColour();
    // Red is the lowest byte: 0x0000FF with a diffuse factor of 0.5 gives the diffuse colour (0.5,
    // 0, 0).
    const double red = Channel(packed, 0);
    const double green = Channel(packed, 8);
    const double blue = Channel(packed, 16);
    const double diffuse = record.GetDiffuseFactor();
    const double specular = record.GetSpecularFactor();
    general->SetDiffuseColor(diffuse * red, diffuse * green, diffuse * blue, 1.0);
    general->SetAmbientColor(0, 0, 0, 1.0);
    general->SetSpecularColor(specular * red, specular * green, specular * blue, 1.0);

    if (const uoMaterialTextureProperties* texture = record.GetTexture())
    {
        const std::wstring fileName = TextureFileName(texture->m_textureFilePath);
        // A path that is empty or ends in a separator has no file name, and the material then gets
        // neither texture nor placement.
        if (!fileName.empty())
        {
            general->SetTextureFilename(CQuorinString(fileName), 0);
            CQuorinTexture& placement = general->GetTexture(0);
            placement.SetAngle(texture->GetAngleDegrees() * kPi / 180.0);
            placement.SetScale(texture->GetScaleU() / kTextureScaleDivisor,
                               texture->GetScaleV() / kTextureScaleDivisor);
        }
    }
    return material;
}
