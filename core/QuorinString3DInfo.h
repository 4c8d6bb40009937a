#pragma once
// The typographic settings (font, depth, justification) shared by 3D strings.
#include "core/QuorinEntity.h"
#include "core/QuorinFont.h"
#include "core/QuorinIDSet.h"

#include <memory>

class CQuorinDocument;
class CQuorinString3D;

class CQuorinString3DInfo : public CQuorinEntity
{
public:
    // A new info with the default settings, registered in the document (the current document
    // when null).
    static CQuorinString3DInfo* Create(CQuorinDocument* document);
    // A new info in the document (the default document when null) with the source's name,
    // font, depth, justification and further value; no users.
    static CQuorinString3DInfo* CreateCopy(CQuorinDocument* document,
                                           const CQuorinString3DInfo& source);

    EQuorinEntityType GetType() const override { return eQuorinTypeString3DInfo; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"String3DInfo"); }

    // An info with this one's settings, owned by the caller and filed in no document (a
    // property editor's scratch copy would otherwise be left behind in the default document).
    std::unique_ptr<CQuorinDataMembersManager> CloneData() const override;
    // "Font", "Depth" (a value written through it is kept positive when applied), "Left
    // Justified"; no "Name".
    void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                        bool apply) override;

    // No entity part: font, further value, depth, left justified, then the users of index
    // other than 0. Users are read only from data newer than version 10014. A depth read is
    // kept positive like any other.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    const CQuorinFont& GetFont() const { return m_font; }
    void SetFont(const CQuorinFont& font) { m_font = font; }
    double GetDepth() const { return m_depth; }
    // Depths of 0 or below become 0.01.
    void SetDepth(double depth);
    bool IsLeftJustified() const { return m_leftJustified; }
    void SetLeftJustified(bool left) { m_leftJustified = left; }
    // Kept, copied and stored; the core does not interpret it.
    double GetReservedValue() const { return m_reservedValue; }
    void SetReservedValue(double value) { m_reservedValue = value; }

    void AddUser(const CQuorinString3D* string);
    void RemoveUser(const CQuorinString3D* string);
    const CQuorinIDSet& GetUsers() const { return m_users; }

protected:
    CQuorinString3DInfo() = default;
    // The settings and the name; no users, in no document.
    CQuorinString3DInfo(const CQuorinString3DInfo& source);

private:
    CQuorinIDSet m_users;
    CQuorinFont m_font;
    double m_reservedValue = 1.0;
    double m_depth = 0.2;
    bool m_leftJustified = false;
};
