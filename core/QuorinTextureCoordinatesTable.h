#pragma once
// The (u, v) pairs of a 3D object, indexed like its geometry's vertices.
#include "core/QuorinBasicTable.h"
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"

#include <memory>
#include <vector>

class CQuorin3DObject;
class CQuorinArchive;
class CQuorinDocument;

struct CQuorinTextureCoordinate
{
    double u = 0.0;
    double v = 0.0;

    // u, then v.
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);
};

// The storage of the pairs. Reading past the end gives a shared (0, 0) pair, never a fault.
class CQuorinBasicTextureCoordinatesTable : public CQuorinBasicTable<CQuorinTextureCoordinate>
{
public:
    std::unique_ptr<CQuorinBasicTextureCoordinatesTable> Clone() const
    {
        return std::make_unique<CQuorinBasicTextureCoordinatesTable>(*this);
    }
};

class CQuorinTextureCoordinatesTable : public CQuorinEntity
{
public:
    // A new empty table registered in the document (the current document when null).
    static CQuorinTextureCoordinatesTable* Create(CQuorinDocument* document);
    // A new table with the source's name and a copy of its pairs (not its users), registered
    // in the document, else in the default document.
    static CQuorinTextureCoordinatesTable* CreateCopy(const CQuorinTextureCoordinatesTable& source,
                                                      CQuorinDocument* document);
    ~CQuorinTextureCoordinatesTable() override;

    EQuorinEntityType GetType() const override { return eQuorinTypeTextureCoordinatesTable; }
    // The entity part, the pairs, the user IDs.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

    int AddCoordinate(double u, double v);
    // The pair at the index; the shared (0, 0) pair outside the table.
    const CQuorinTextureCoordinate& GetCoordinate(int index) const
    {
        return *m_storage->Get(index);
    }
    const CQuorinTextureCoordinate& GetCoordinateConst(int index) const
    {
        return *m_storage->Get(index);
    }
    int GetCoordinatesCount() const { return m_storage->GetCount(); }
    void RemoveLastCoordinate() { m_storage->RemoveLast(); }
    // An index outside the table changes nothing.
    void SetCoordinate(int index, double u, double v) { m_storage->Set(index, {u, v}); }

    // Counter-clockwise about (0, 0), in radians.
    void Rotate(double angle);
    // Nothing when both factors are exactly 1.
    void Scale(double su, double sv);

    void AddUser(const CQuorin3DObject* object);
    void RemoveUser(const CQuorin3DObject* object);
    const CQuorinIDSet& GetUsers() const { return m_users; }
    // Users that still resolve to an entity that is not deleted.
    int GetLiveUsersCount() const;

protected:
    CQuorinTextureCoordinatesTable();
    // The name and a copy of the pairs; no users.
    CQuorinTextureCoordinatesTable(const CQuorinTextureCoordinatesTable& source);

private:
    std::unique_ptr<CQuorinBasicTextureCoordinatesTable> m_storage;
    CQuorinIDSet m_users;
};
