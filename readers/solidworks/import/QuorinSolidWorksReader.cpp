#include "readers/solidworks/import/QuorinSolidWorksReader.h"

#include "readers/solidworks/import/CPonderaDoc.h"

#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"

CQuorinSolidWorksReader::CQuorinSolidWorksReader() = default;

CQuorinSolidWorksReader::CQuorinSolidWorksReader(const CQuorinSolidWorksReader&) = default;

CQuorinSolidWorksReader&
CQuorinSolidWorksReader::operator=(const CQuorinSolidWorksReader&) = default;

void CQuorinSolidWorksReader::SetDocumentContainer(CQuorinDocumentsContainer* container)
{
    // One scene core serves the program and this library, so the container handed in is
    // already the singleton here; installing it keeps the contract for a caller that is not.
    CQuorinDocumentsContainer::SetInstance(container);
}

CQuorinDocument* CQuorinSolidWorksReader::Import(CQuorinString path)
{
    ClearFailure();
    CPonderaDoc pondera;
    const int read = pondera.OpenDisplayLists(path.GetStdWString());
    CQuorinDocument* document = pondera.GetResultDocument();
    if (document != nullptr)
        document->BakeTextureTransforms();
    return read != 0 ? document : Fail(pondera.GetFailureReason());
}
