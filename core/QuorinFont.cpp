#include "core/QuorinFont.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"

namespace
{
// From this version on the names and flags follow the size.
constexpr int kVersionFontNames = 10008;
// From this version on the size is a double; before, an int twelve times the size.
constexpr int kVersionFontSizeDouble = 10010;
constexpr double kOlderSizeDivisor = 12.0;
} // namespace

bool CQuorinFont::Write(CQuorinArchive& archive) const
{
    if (!archive.WriteString(m_faceName) || !archive.WriteDouble(m_size))
        return false;
    for (const CQuorinString& name : m_names)
        if (!archive.WriteString(name))
            return false;
    for (bool flag : m_flags)
        if (!archive.WriteBool(flag))
            return false;
    return true;
}

bool CQuorinFont::Read(CQuorinArchive& archive)
{
    const int version = CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion();
    if (!archive.ReadString(m_faceName))
        return false;
    if (version < kVersionFontSizeDouble)
    {
        int size = 0;
        if (!archive.ReadInt(size))
            return false;
        m_size = size / kOlderSizeDivisor;
    }
    else if (!archive.ReadDouble(m_size))
    {
        return false;
    }
    if (version < kVersionFontNames)
        return true;
    for (CQuorinString& name : m_names)
        if (!archive.ReadString(name))
            return false;
    for (bool& flag : m_flags)
        if (!archive.ReadBool(flag))
            return false;
    return true;
}
