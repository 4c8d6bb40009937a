#pragma once
// The base of document writers, with the material naming that makes every material name of
// one output unique.
#include "core/QuorinString.h"

#include <map>

class CQuorinCollectedTables;
class CQuorinDocument;
class CQuorinMaterial;
class CQuorinTransform;

class CQuorinWriter
{
public:
    virtual ~CQuorinWriter() = default;

    // Writes the document to the path, placed by the root transform (identity when null).
    // False when nothing could be written.
    virtual bool Write(CQuorinDocument* document, CQuorinString path,
                       const CQuorinTransform* root) = 0;

    // Names every collected material after its own name, unique within the collection:
    // ':' and control characters become '_', characters beyond one byte '?', an empty name
    // "material", and a name met before gets "_" and a running number.
    void MakeMaterialNames(const CQuorinCollectedTables& tables);
    // The unique name made for the material, or an empty string when none was made.
    CQuorinString GetUniqueMaterialName(const CQuorinMaterial* material) const;

protected:
    CQuorinWriter() = default;

    std::map<const CQuorinMaterial*, CQuorinString> m_materialNames;
    std::map<CQuorinString, int> m_nameUseCounts;
};
