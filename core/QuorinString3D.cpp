/*
 * Builds a text node from two linked sources: the character children, which hold the text, and an
 * info entity, which holds the settings. CollectChars and RebuildString turn the children into the
 * stored text, which is neither cloned nor written to the archive. Cloning, relinking and the
 * older archive layout change the info link through SetInfo, so that the info's user list follows
 * the string. Read picks the layout by the archive version.
 */
#include "core/QuorinString3D.h"

#include "core/QuorinArchive.h"
#include "core/QuorinChar3D.h"
#include "core/QuorinCopyMemo.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinFont.h"
#include "core/QuorinString3DInfo.h"

#include <memory>
#include <string>

namespace
{
// From this version on the settings live in the info and the string stores its ID.
constexpr int kVersionStringInfo = 10009;
// From this version on the older layout stores left justified.
constexpr int kVersionLeftJustified = 10007;
// "Name", "String".
constexpr int kOwnMembers = 2;
} // namespace

CQuorinString3D* CQuorinString3D::Create(CQuorinDocument* document)
{
    CQuorinString3D* text =
        Register(std::unique_ptr<CQuorinString3D>(new CQuorinString3D), document);
    if (text)
        text->SetNodeKind(kNodeKindAssembly);
    return text;
}

void* CQuorinString3D::GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                     bool apply)
{
    CQuorinString3DInfo* info = GetInfo();
    if (index == kCountQuery)
    {
        CQuorinSceneNode::GetDataMember(index, kind, name, apply);
        // Set after the base call, so that this count is the one that stands: an info with 5
        // members gives 7, no info gives 2.
        m_dataMembersCount = kOwnMembers + (info ? info->GetDataMembersCount() : 0);
        return nullptr;
    }
    if (index < kOwnMembers - 1)
        return CQuorinSceneNode::GetDataMember(index, kind, name, apply);
    if (index == kOwnMembers - 1)
    {
        kind = EQuorinDataMemberKind::String;
        name = CQuorinString(L"String");
        // With apply the stored text is kept as it is and no character changes; without it the
        // characters' text replaces whatever SetString stored.
        if (apply)
            SetString(m_text);
        else
            RebuildString();
        return &m_text;
    }
    return info ? info->GetDataMemberAt(index - kOwnMembers, &kind, &name, apply) : nullptr;
}

void CQuorinString3D::CollectChars(std::map<int, wchar_t>& chars) const
{
    chars.clear();
    for (const CQuorinID& id : GetChildIDs())
    {
        const auto* character = id.GetEntityAs<CQuorinChar3D>();
        // A character child counts only when its string ID names this string, so being in the
        // child list is not enough.
        if (character && !character->IsDeleted() && character->GetStringID() == GetOwnID())
            chars[character->GetCharIndex()] = character->GetChar();
    }
}

void CQuorinString3D::RebuildString()
{
    std::map<int, wchar_t> chars;
    CollectChars(chars);
    std::wstring text;
    text.reserve(chars.size());
    // The map is sorted by index and gaps close up: characters a, b, c at 0, 2, 5 give "abc".
    for (const auto& [index, character] : chars)
        text.push_back(character);
    m_text = CQuorinString(std::move(text));
}

void CQuorinString3D::SetInfo(CQuorinString3DInfo* info, CQuorinString3D* string)
{
    if (!string)
        return;
    // The old info is found through m_info, so it has to drop the string before the link is
    // cleared.
    if (CQuorinString3DInfo* old = string->GetInfo())
        old->RemoveUser(string);
    string->m_info.Clear();
    if (!info)
        return;
    // The default document's infos are never shared with other documents.
    if (!string->IsInDefaultDocument() && info->IsInDefaultDocument())
    {
        info = CQuorinString3DInfo::CreateCopy(string->GetOwnerDocument(), *info);
        // The old link is already gone, so a failed copy leaves the string without an info.
        if (!info)
            return;
    }
    // The info the string uses is the one that lists it.
    info->AddUser(string);
    string->m_info.Assign(info->GetOwnID());
    string->m_info.SetOwnerDeleted(false);
}

CQuorinString3DInfo* CQuorinString3D::GetInfo() const
{
    return m_info.GetEntityAs<CQuorinString3DInfo>();
}

CQuorinSceneNode* CQuorinString3D::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    CQuorinString3D* copy = CreateNamedCopy(*this, target);
    if (!copy)
        return nullptr;
    // The copy shares the source's info unless SetInfo has to duplicate one of the default
    // document.
    SetInfo(GetInfo(), copy);
    copy->m_reservedValue = m_reservedValue;
    CQuorinCopyMemo::Get().RememberCopy(EQuorinCopyKind::String3D, *this, *copy);
    return copy;
}

void CQuorinString3D::RelinkReferences(CQuorinDocument* target, int mask)
{
    CQuorinString3DInfo* info = GetInfo();
    if (!target || !info || !(mask & eQuorinTypeString3DInfo))
        return;
    // The lambda runs only for the first string met with this info; later ones get the remembered
    // copy, so the sharing survives in the target.
    if (CQuorinString3DInfo* copy = CQuorinCopyMemo::Get().CopyOnce(
            EQuorinCopyKind::String3DInfo, *info, *target,
            [&] { return CQuorinString3DInfo::CreateCopy(target, *info); }))
        SetInfo(copy, this);
}

bool CQuorinString3D::Write(CQuorinArchive& archive) const
{
    return CQuorinSceneNode::Write(archive) && archive.WriteInt(m_reservedValue) &&
           m_info.Write(archive);
}

bool CQuorinString3D::Read(CQuorinArchive& archive)
{
    const int version = CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion();
    if (!CQuorinSceneNode::Read(archive))
        return false;
    if (version < kVersionStringInfo)
        return ReadOlderLayout(archive, version);
    if (!archive.ReadInt(m_reservedValue) || !m_info.Read(archive))
        return false;
    // The link keeps its info alive, as SetInfo's does.
    m_info.SetOwnerDeleted(false);
    return true;
}

bool CQuorinString3D::ReadOlderLayout(CQuorinArchive& archive, int version)
{
    CQuorinFont font;
    double infoValue = 0.0;
    double depth = 0.0;
    int reservedValue = 0;
    bool leftJustified = false;
    // The values go into locals first, so a failed read leaves the string's value and its info
    // untouched.
    if (!font.Read(archive) || !archive.ReadDouble(infoValue) || !archive.ReadDouble(depth) ||
        !archive.ReadInt(reservedValue))
        return false;
    const bool hasLeftJustified = version >= kVersionLeftJustified;
    if (hasLeftJustified && !archive.ReadBool(leftJustified))
        return false;
    m_reservedValue = reservedValue;
    CQuorinString3DInfo* info = GetInfo();
    if (!info)
    {
        // In its own document; while a loader has not made that document yet, in the
        // current one, where the loader builds it.
        SetInfo(CQuorinString3DInfo::Create(GetOwnerDocument()), this);
        // Asked again because SetInfo may have linked a copy instead, or nothing if creation
        // failed.
        info = GetInfo();
        if (!info)
            return false;
    }
    // An info that the string already shares changes for its other users too.
    info->SetFont(font);
    info->SetReservedValue(infoValue);
    info->SetDepth(depth);
    // Data of version 10006 has no such value; the info then keeps its own.
    if (hasLeftJustified)
        info->SetLeftJustified(leftJustified);
    return true;
}
