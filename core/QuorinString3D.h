#pragma once
// A text node whose characters are CQuorinChar3D children; its typographic settings live in
// a CQuorinString3DInfo that several strings may share.
#include "core/QuorinSceneNode.h"

#include <map>

class CQuorinDocument;
class CQuorinString3DInfo;

class CQuorinString3D : public CQuorinSceneNode
{
public:
    // A new string registered in the document (the current document when null), of node
    // kind assembly.
    static CQuorinString3D* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeString3D; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"3DString"); }

    // "Name", "String" (read: the text rebuilt from the characters), then the info's
    // properties.
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    // Stores the text without touching the characters.
    void SetString(const CQuorinString& text) { m_text = text; }
    // The stored text (see RebuildString).
    const CQuorinString& GetString() const { return m_text; }
    // The characters of this string among its children, deleted ones left out, by index; a
    // later child with an index already met replaces the earlier one.
    void CollectChars(std::map<int, wchar_t>& chars) const;
    // The text becomes the collected characters in ascending index order.
    void RebuildString();

    // The old info forgets the string; the new one (none for null) records it and is kept
    // alive by the string. A string outside the default document given an info of the
    // default document gets a copy of the info in its own document instead.
    static void SetInfo(CQuorinString3DInfo* info, CQuorinString3D* string);
    // The info the ID resolves to; null when it does not resolve to an info.
    CQuorinString3DInfo* GetInfo() const;
    const CQuorinID& GetInfoID() const { return m_info; }

    // Kept, copied and stored; the core does not interpret it.
    int GetReservedValue() const { return m_reservedValue; }
    void SetReservedValue(int value) { m_reservedValue = value; }

    // A new string in the target with this one's name, info and further value; the copy is
    // remembered, so that characters copied after it belong to it.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;
    // With mask bit 0x40000, the info is replaced by its copy in the target, one copy per
    // info and target however many strings share it.
    void RelinkReferences(CQuorinDocument* target, int mask) override;

    // The node part, the further value, the info ID. Data older than version 10009 kept the
    // settings in the string (the node part, a font, the info's further value, depth, the
    // further value and, from 10007, left justified); they are handed to the string's info,
    // which a string without one first gets in its own document.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorinString3D() : CQuorinSceneNode(false) {}

private:
    bool ReadOlderLayout(CQuorinArchive& archive, int version);

    CQuorinString m_text;
    int m_reservedValue = 0;
    CQuorinID m_info;
};
