#pragma once
// The visitor that flattens a scene graph walk into collected tables for the writer.
#include "core/QuorinNodeVisitor.h"

#include <vector>

class CQuorinCollectedTables;

class CQuorinTablesCollector : public CQuorinNodeVisitor
{
public:
    // With subCollections, every object that carries a live decal goes into a collection of
    // its own appended there, instead of the target.
    explicit CQuorinTablesCollector(CQuorinCollectedTables* target,
                                    std::vector<CQuorinCollectedTables>* subCollections = nullptr)
        : m_target(target), m_subCollections(subCollections)
    {
    }

    // Collects 3D objects and light sources that are in a document and neither deleted nor
    // hidden; other nodes add nothing.
    void Visit(CQuorinSceneNode* node, const CQuorinMatrix* worldMatrix) override;

private:
    CQuorinCollectedTables* m_target;
    std::vector<CQuorinCollectedTables>* m_subCollections;
};
