#pragma once
// Tables of 3D vectors: positions (CQuorinVerticiesTable) and one normal per vertex
// (CQuorinVerticiesNormalsTable). They differ only in their type bit.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorin3DVectorsTable : public CQuorinEntity
{
protected:
    CQuorin3DVectorsTable() = default;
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
