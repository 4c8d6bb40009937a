/*
 * Represents one character of a 3D string as an object of its own, with its index, its placement
 * and a link to the string. The link is held as an ID and resolved to an entity when needed. The
 * node name is derived from the character, so copying the character also renames the node. Cloning
 * builds on CopyFrom and then adds the index, the reserved value and the link, which CopyFrom
 * leaves alone.
 */
#include "core/QuorinChar3D.h"

#include "core/QuorinArchive.h"
#include "core/QuorinCopyMemo.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/QuorinString3D.h"

#include <memory>
#include <string>

namespace
{
// Data newer than this version stores the placement.
constexpr int kVersionCharPlacement = 10014;

CQuorinString OneCharacter(wchar_t character)
{
    return CQuorinString(std::wstring(1, character));
}
} // namespace

CQuorinChar3D* CQuorinChar3D::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinChar3D>(new CQuorinChar3D), document);
}

void CQuorinChar3D::SetCharName(CQuorinChar3D* node, const CQuorinString& text, bool keepText)
{
    if (!node)
        return;
    CQuorinString name = text;
    if (text.GetLength() == 1)
    {
        switch (text.GetStdWString()[0])
        {
        case L'\n':
        case L'\r':
            name = CQuorinString(L"New Line");
            break;
        case L' ':
            name = CQuorinString(L"Space");
            break;
        case L'\t':
            name = CQuorinString(L"Tap");
            break;
        default:
            break;
        }
    }
    // Only a name still one character long is wrapped: "A" becomes "Letter 'A'", or stays "A" with
    // keepText, while "Space" and longer texts pass unchanged.
    if (name.GetLength() == 1 && !keepText)
        name = CQuorinString(L"Letter '") + name + CQuorinString(L"'");
    node->SetName(name);
}

void CQuorinChar3D::CopyFrom(const CQuorin3DObject& other)
{
    CQuorin3DObject::CopyFrom(other);
    // Another kind of 3D object gives only its base part; character, placement and name then stay
    // as the base copy left them.
    if (const auto* character = dynamic_cast<const CQuorinChar3D*>(&other))
    {
        m_char = character->m_char;
        m_placement = character->m_placement;
        SetCharName(this, OneCharacter(m_char), false);
    }
}

CQuorinSceneNode* CQuorinChar3D::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    CQuorinChar3D* copy = Create(target);
    if (!copy)
        return nullptr;
    copy->CopyFrom(*this);
    copy->m_index = m_index;
    copy->m_reservedValue = m_reservedValue;
    // The string is copied before its characters, so a copied string finds its own
    // characters; without this the copy would collect none and read back empty.
    const CQuorinString3D* string = m_string.GetEntityAs<CQuorinString3D>();
    const CQuorinDocument* copyDocument = copy->GetOwnerDocument();
    const CQuorinString3D* stringCopy = string && copyDocument
                                            ? CQuorinCopyMemo::Get().FindCopyAs<CQuorinString3D>(
                                                  EQuorinCopyKind::String3D, *string, *copyDocument)
                                            : nullptr;
    if (stringCopy)
        copy->SetString(stringCopy);
    else
        copy->m_string = m_string;
    return copy;
}

void CQuorinChar3D::SetString(const CQuorinString3D* string)
{
    if (string)
        m_string = string->GetOwnID();
    else
        m_string.Clear();
}

bool CQuorinChar3D::Write(CQuorinArchive& archive) const
{
    return CQuorin3DObject::Write(archive) && archive.WriteString(OneCharacter(m_char)) &&
           archive.WriteInt(m_index) && m_string.Write(archive) && m_placement.Write(archive);
}

bool CQuorinChar3D::Read(CQuorinArchive& archive)
{
    const int version = CQuorinDocumentsContainer::GetInstance()->GetReadArchiveVersion();
    CQuorinString text;
    if (!CQuorin3DObject::Read(archive) || !archive.ReadString(text))
        return false;
    // A character object needs a character, so an empty text fails the read before index and link
    // are taken.
    if (text.IsEmpty())
    {
        m_char = 0;
        return false;
    }
    m_char = text.GetStdWString()[0];
    if (!archive.ReadInt(m_index) || !m_string.Read(archive))
        return false;
    // Archives up to version 10014 end at the string link; reading on would take the bytes of
    // whatever follows, so the placement keeps its present value.
    return version <= kVersionCharPlacement || m_placement.Read(archive);
}
