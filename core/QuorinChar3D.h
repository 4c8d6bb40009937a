#pragma once
// One character of a 3D string: a 3D object carrying its character, its position in the
// text and its placement.
#include "core/Quorin3DObject.h"
#include "core/QuorinMatrix.h"

class CQuorinDocument;
class CQuorinString3D;

class CQuorinChar3D : public CQuorin3DObject
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinChar3D* Create(CQuorinDocument* document);

    EQuorinEntityType GetType() const override { return eQuorinTypeChar3D; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"3DChar"); }

    // Names the node after the text: a single line feed or carriage return becomes "New
    // Line", a blank "Space", a tab "Tap"; any other single character, unless keepText,
    // becomes "Letter '" + character + "'"; longer texts are the name as they are.
    static void SetCharName(CQuorinChar3D* node, const CQuorinString& text, bool keepText);

    // The 3D object's CopyFrom; from another character also its character and placement, and
    // the name its character gives.
    void CopyFrom(const CQuorin3DObject& other) override;
    // A new character in the target with this one's links, character, name, index, placement
    // and further value. It belongs to the copy of its string that the memory of copies holds
    // for the target, else to its own string.
    CQuorinSceneNode* CloneInto(CQuorinDocument* target, bool deep) override;

    // The 3D object part, the character as a one-character string, the index, the string ID
    // and the placement. A character read from an empty string fails the read; the placement
    // is read only from data newer than version 10014.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    // One code point: our strings hold 32-bit characters.
    wchar_t GetChar() const { return m_char; }
    void SetChar(wchar_t character) { m_char = character; }
    int GetCharIndex() const { return m_index; }
    void SetCharIndex(int index) { m_index = index; }
    // A copy of the placement.
    CQuorinMatrix GetMatrix() const { return m_placement; }
    void SetMatrix(const CQuorinMatrix& placement) { m_placement = placement; }
    // The string the character belongs to (kept apart from the parent link).
    const CQuorinID& GetStringID() const { return m_string; }
    void SetString(const CQuorinString3D* string);
    // Copied, not stored; the core does not interpret it.
    int GetReservedValue() const { return m_reservedValue; }
    void SetReservedValue(int value) { m_reservedValue = value; }

protected:
    CQuorinChar3D() = default;

private:
    wchar_t m_char = 0;
    int m_index = 0;
    int m_reservedValue = 0;
    CQuorinMatrix m_placement;
    CQuorinID m_string;
};
