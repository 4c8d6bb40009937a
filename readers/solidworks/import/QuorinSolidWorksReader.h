#pragma once
// The reader that the SolidWorks converter program takes from this library: it reads parts,
// library feature parts, assemblies and drawings into scene documents.
#include "core/QuorinReader.h"
#include "core/QuorinString.h"

#define QUORIN_SOLIDWORKS_EXPORT __attribute__((visibility("default")))

class CQuorinDocument;
class CQuorinDocumentsContainer;

class QUORIN_SOLIDWORKS_EXPORT CQuorinSolidWorksReader : public CQuorinReader
{
public:
    // The reader holds nothing but the reason of its last failed import.
    CQuorinSolidWorksReader();
    CQuorinSolidWorksReader(const CQuorinSolidWorksReader& other);
    CQuorinSolidWorksReader& operator=(const CQuorinSolidWorksReader& other);

    // Makes the caller's documents container the one this library files its documents in;
    // called before the first import.
    void SetDocumentContainer(CQuorinDocumentsContainer* container);

    // Reads the file into a new document of the container, with texture scales and
    // rotations baked into the texture coordinates. None when the file could not be read,
    // with the reason in GetFailureReason; the empty document made for it then stays in the
    // container.
    CQuorinDocument* Import(CQuorinString path) override;
};
