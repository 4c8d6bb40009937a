#pragma once
// Tables of 3D vectors: positions (CQuorinVerticiesTable) and one normal per vertex
// (CQuorinVerticiesNormalsTable). They differ only in their type bit.
#include "core/Quorin3DVertex.h"
#include "core/QuorinBasicTable.h"
#include "core/QuorinEntity.h"
#include "core/QuorinIDSet.h"

#include <memory>

class CQuorinDocument;
class CQuorinGeometry;

class CQuorinBasicVerticesTable : public CQuorinBasicTable<CQuorin3DVertex>
{
public:
    std::unique_ptr<CQuorinBasicVerticesTable> Clone() const
    {
        return std::make_unique<CQuorinBasicVerticesTable>(*this);
    }
};

class CQuorin3DVectorsTable : public CQuorinEntity
{
public:
    // Appends the vertex given up by the caller, (0, 0, 0) for null; returns its index.
    int AddVector(std::unique_ptr<CQuorin3DVertex> vertex);
    int AddVector(const CQuorin3DVertex& vertex);
    int AddVectorXYZ(double x, double y, double z);
    // The vector at the index; outside the table the shared zero vector, which is read-only.
    const CQuorin3DVertex* GetVector(int index) const { return GetStorage().Get(index); }
    const CQuorin3DVertex* GetVectorConst(int index) const { return GetStorage().Get(index); }
    int GetVectorsCount() const { return GetStorage().GetCount(); }
    void RemoveLastVector();
    // Copies the value into the vector at the index; false (nothing changed) outside the table.
    bool SetVector(int index, CQuorin3DVertex vertex);

    // The geometries that use the table.
    void AddUser(const CQuorinGeometry* geometry);
    void RemoveUser(const CQuorinGeometry* geometry);
    const CQuorinIDSet& GetUserSet() const { return m_users; }

    // Storage shown in place of the table's own (animated vertex data, shared with the key
    // frames that hold it): while it is set, every vector operation works on it. The table
    // shares its ownership, so it never shows freed storage.
    void SetExternalStorage(std::shared_ptr<CQuorinBasicVerticesTable> storage)
    {
        m_external = std::move(storage);
    }
    const std::shared_ptr<CQuorinBasicVerticesTable>& GetExternalStorage() const
    {
        return m_external;
    }
    // The table's own storage, which key frames may hold as one of their frames too.
    const std::shared_ptr<CQuorinBasicVerticesTable>& GetOwnStorage() const { return m_owned; }
    const CQuorinBasicVerticesTable& GetStorage() const
    {
        return m_external ? *m_external : *m_owned;
    }
    CQuorinBasicVerticesTable& GetStorage() { return m_external ? *m_external : *m_owned; }

    // The entity part, the active storage, then the user IDs.
    bool Write(CQuorinArchive& archive) const override;
    bool Read(CQuorinArchive& archive) override;

protected:
    CQuorin3DVectorsTable() = default;

private:
    CQuorinIDSet m_users;
    std::shared_ptr<CQuorinBasicVerticesTable> m_external;
    std::shared_ptr<CQuorinBasicVerticesTable> m_owned =
        std::make_shared<CQuorinBasicVerticesTable>();
};

class CQuorinVerticiesTable : public CQuorin3DVectorsTable
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinVerticiesTable* Create(CQuorinDocument* document);
    EQuorinEntityType GetType() const override { return eQuorinTypeVerticiesTable; }

protected:
    CQuorinVerticiesTable() = default;
};

class CQuorinVerticiesNormalsTable : public CQuorin3DVectorsTable
{
public:
    // A new entity registered in the document (the current document when null).
    static CQuorinVerticiesNormalsTable* Create(CQuorinDocument* document);
    EQuorinEntityType GetType() const override { return eQuorinTypeVerticiesNormalsTable; }

protected:
    CQuorinVerticiesNormalsTable() = default;
};
