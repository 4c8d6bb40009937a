#pragma once
// The root of the entity hierarchy and the named-property protocol through which any object
// exposes its editable members ("Name", "Diffuse Color", ...) to a generic editor.
#include "core/QuorinString.h"

#include <memory>

class CQuorinObject
{
public:
    virtual ~CQuorinObject() = default;
};

// How to read and write the value behind the address that GetDataMember returns.
enum class EQuorinDataMemberKind : int
{
    String = 0,   // CQuorinString
    Color = 1,    // four doubles: red, green, blue, alpha
    Double = 3,   // double
    Bool = 4,     // one byte, 0 or 1
    Font = 6,     // the font record of 3D text
    FileName = 7, // CQuorinString
};

class CQuorinDataMembersManager : public CQuorinObject
{
public:
    // The index that asks for the number of members instead of a member.
    static constexpr int kCountQuery = 0x7fff;

    // A new object holding a copy of this object's property values; none by default.
    virtual std::unique_ptr<CQuorinDataMembersManager> CloneData() const { return nullptr; }
    // Takes the property values of another object of the same class; nothing by default.
    virtual void SetData(const CQuorinDataMembersManager* /*source*/) {}

    // Members are numbered from 0: a class numbers its base's members first, then its own,
    // then those of its embedded sub-objects. For a member index the kind and display name are
    // stored and the value's address returned; any other index gives null. apply is true on a
    // second call made after the caller wrote a new value, so the class can validate or apply
    // it. The count query (kCountQuery) gives null and leaves the total in the count member.
    virtual void* GetDataMember(int index, EQuorinDataMemberKind& kind, CQuorinString& name,
                                bool apply);

    // Runs the count query and returns the total.
    int GetDataMembersCount();
    // Non-virtual front of GetDataMember; kind and name may be null when not wanted. The
    // count-query index resets the count to 0 and gives null.
    void* GetDataMemberAt(int index, EQuorinDataMemberKind* kind, CQuorinString* name, bool apply);

protected:
    // Written by the count query: each class level stores the members counted up to and
    // including its own.
    int m_dataMembersCount = 0;
};
