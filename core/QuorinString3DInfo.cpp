/*
 * Makes, copies, edits and stores the settings that 3D strings share. Create and CreateCopy
 * register the new info in a document, while CloneData hands out an unregistered one. SetDepth
 * guards the depth: Read and the applied depth member both pass through it, so neither leaves a
 * depth of 0 or below. Users are held by ID and are left behind by copying.
 */
#include "core/QuorinString3DInfo.h"

#include "core/QuorinArchive.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinString3D.h"

namespace
{
// Data newer than this version lists the users.
constexpr int kVersionInfoUsers = 10014;
// Replaces a depth of 0 or below; it is not a lower bound, so a depth of 0.005 is kept as it is.
constexpr double kSmallestDepth = 0.01;
constexpr int kMemberCount = 3;
} // namespace

// m_users is absent from the list, so it starts empty: strings that use the source do not become
// users of the copy.
CQuorinString3DInfo::CQuorinString3DInfo(const CQuorinString3DInfo& source)
    : CQuorinEntity(source), m_font(source.m_font), m_reservedValue(source.m_reservedValue),
      m_depth(source.m_depth), m_leftJustified(source.m_leftJustified)
{
}

CQuorinString3DInfo* CQuorinString3DInfo::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinString3DInfo>(new CQuorinString3DInfo), document);
}

CQuorinString3DInfo* CQuorinString3DInfo::CreateCopy(CQuorinDocument* document,
                                                     const CQuorinString3DInfo& source)
{
    if (!document)
        document = CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument();
    return Register(std::unique_ptr<CQuorinString3DInfo>(new CQuorinString3DInfo(source)),
                    document);
}

std::unique_ptr<CQuorinDataMembersManager> CQuorinString3DInfo::CloneData() const
{
    return std::unique_ptr<CQuorinDataMembersManager>(new CQuorinString3DInfo(*this));
}

void* CQuorinString3DInfo::GetDataMember(int index, EQuorinDataMemberKind& kind,
                                         CQuorinString& name, bool apply)
{
    switch (index)
    {
    case kCountQuery:
        CQuorinDataMembersManager::GetDataMember(index, kind, name, apply);
        // Set after the base call, so this count stands whatever the base left there. It has to
        // match the cases below, 0 to 2.
        m_dataMembersCount = kMemberCount;
        return nullptr;
    case 0:
        kind = EQuorinDataMemberKind::Font;
        name = CQuorinString(L"Font");
        return &m_font;
    case 1:
        kind = EQuorinDataMemberKind::Double;
        name = CQuorinString(L"Depth");
        // The caller may have written through the returned pointer already, so the stored depth
        // goes through SetDepth again: -1 becomes 0.01.
        if (apply)
            SetDepth(m_depth);
        return &m_depth;
    case 2:
        kind = EQuorinDataMemberKind::Bool;
        name = CQuorinString(L"Left Justified");
        return &m_leftJustified;
    default:
        return nullptr;
    }
}

bool CQuorinString3DInfo::Write(CQuorinArchive& archive) const
{
    return m_font.Write(archive) && archive.WriteDouble(m_reservedValue) &&
           archive.WriteDouble(m_depth) && archive.WriteBool(m_leftJustified) &&
           m_users.Write(archive, true);
}

bool CQuorinString3DInfo::Read(CQuorinArchive& archive)
{
    const int version = CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion();
    // Read into a local, so the raw value reaches m_depth only through SetDepth and a failed read
    // leaves the old depth.
    double depth = 0.0;
    if (!m_font.Read(archive) || !archive.ReadDouble(m_reservedValue) ||
        !archive.ReadDouble(depth) || !archive.ReadBool(m_leftJustified))
        return false;
    SetDepth(depth);
    // Data of version 10014 itself still has no users: reading ends in success there and m_users
    // stays as it was.
    return version <= kVersionInfoUsers || m_users.Read(archive, false);
}

void CQuorinString3DInfo::SetDepth(double depth)
{
    // The comparison is false for NaN as well, so NaN also becomes 0.01.
    m_depth = depth > 0.0 ? depth : kSmallestDepth;
}

void CQuorinString3DInfo::AddUser(const CQuorinString3D* string)
{
    if (string)
        m_users.Insert(string->GetOwnID());
}

void CQuorinString3DInfo::RemoveUser(const CQuorinString3D* string)
{
    if (string)
        m_users.Erase(string->GetOwnID());
}
