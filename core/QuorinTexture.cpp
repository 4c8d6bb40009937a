/*
 * Holds a texture's file name and placement and moves them to and from an archive. SetFilename
 * normalizes the name and can first reset the other fields, while Read fills the fields directly
 * and leaves the base folder alone. GetFullPath joins folder and name only on request.
 */
#include "core/QuorinTexture.h"

#include "core/QuorinArchive.h"

#include <algorithm>
#include <string>

void* CQuorinTexture::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                    bool apply)
{
    if (index == kCountQuery)
    {
        CQuorinDataMembersManager::GetDataMember(index, kind, name, apply);
        m_dataMembersCount = 1;
        return nullptr;
    }
    if (index != 0)
        return nullptr;
    kind = EQuorinDataMemberKind::FileName;
    name = CQuorinString(L"Texture Filename");
    if (apply)
    {
        // SetFilename clears m_filename before it reads its argument, so passing the member itself
        // would lose the name.
        CQuorinString written = m_filename;
        SetFilename(written, false);
    }
    return &m_filename;
}

void CQuorinTexture::SetFilename(const CQuorinString& name, bool keep)
{
    if (!keep)
    {
        m_filename = CQuorinString();
        m_baseFolder = CQuorinString();
        m_angle = 0.0;
        m_uScale = 1.0;
        m_vScale = 1.0;
    }
    std::wstring text = name.GetStdWString();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    m_filename = CQuorinString(std::move(text));
}

CQuorinString CQuorinTexture::GetFullPath() const
{
    // No separator is added: folder C:\tex and name a.png give C:\texa.png, so the folder has to
    // end in one.
    if (!m_filename.IsEmpty() && m_filename.GetFolder().IsEmpty())
        return m_baseFolder + m_filename;
    return m_filename;
}

bool CQuorinTexture::Write(CQuorinArchive& archive) const
{
    return archive.WriteInt(1) && archive.WriteString(m_filename) && archive.WriteDouble(m_angle) &&
           archive.WriteDouble(m_uScale) && archive.WriteDouble(m_vScale);
}

bool CQuorinTexture::Read(CQuorinArchive& archive)
{
    int layout = 0;
    return archive.ReadInt(layout) && archive.ReadString(m_filename) &&
           archive.ReadDouble(m_angle) && archive.ReadDouble(m_uScale) &&
           archive.ReadDouble(m_vScale);
}
