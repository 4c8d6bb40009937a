/*
 * Turns material names into names unique within one output and hands them out by material pointer.
 * MakeMaterialNames rebuilds both maps from the collection, so it must run before
 * GetUniqueMaterialName, which only looks up. The use counts hold generated names as well as plain
 * ones, which keeps a suffix from producing a name already given.
 */
#include "core/QuorinWriter.h"

#include "core/QuorinCollectedTables.h"
#include "core/QuorinMaterial.h"

#include <cstdint>
#include <string>

namespace
{

// The name as the file will hold it, so that names are told apart after the writer's own
// substitutions: a character beyond one byte is written as '?'.
CQuorinString baseNameOf(const CQuorinMaterial& material)
{
    std::wstring base = material.GetName().GetStdWString();
    for (wchar_t& c : base)
    {
        const auto code = static_cast<std::uint32_t>(c);
        if (c == L':' || code < 0x20 || code == 0x7f)
            c = L'_';
        else if (code > 0xff)
            c = L'?';
    }
    if (base.empty())
        base = L"material";
    return CQuorinString(std::move(base));
}

} // namespace

void CQuorinWriter::MakeMaterialNames(const CQuorinCollectedTables& tables)
{
    m_materialNames.clear();
    m_nameUseCounts.clear();
    for (const CQuorinMaterial* material : tables.GetMaterials())
    {
        if (!material)
            continue;
        const CQuorinString base = baseNameOf(*material);
        CQuorinString name = base;
        auto found = m_nameUseCounts.find(base);
        if (found == m_nameUseCounts.end())
        {
            m_nameUseCounts.emplace(base, 1);
        }
        else
        {
            int& count = found->second;
            // Numbering starts at 2 and resumes from the last number used: three materials named
            // "a" become a, a_2 and a_3. If a_2 is already taken, the loop moves on to the next
            // free number.
            do
            {
                ++count;
                name = base + L'_' + CQuorinString(count);
            } while (m_nameUseCounts.count(name) != 0);
            m_nameUseCounts.emplace(name, 1);
        }
        m_materialNames[material] = name;
    }
}

CQuorinString CQuorinWriter::GetUniqueMaterialName(const CQuorinMaterial* material) const
{
    auto found = m_materialNames.find(material);
    return found == m_materialNames.end() ? CQuorinString() : found->second;
}
