/*
 * Passes every import on to a state object that does the conversion, and returns its document or
 * hands its failure reason to the reader's own Fail.
 */
#include "converters/fbx/QuorinFbxReader.h"

#include "converters/fbx/QuorinFbxReaderState.h"

#include <new>

CQuorinFbxReader::CQuorinFbxReader() : m_state(new (std::nothrow) CQuorinFbxReaderState()) {}

CQuorinFbxReader::~CQuorinFbxReader() = default;

CQuorinDocument* CQuorinFbxReader::Import(CQuorinString path)
{
    return ImportWithOptions(true, false, std::move(path));
}

CQuorinDocument* CQuorinFbxReader::ImportWithOptions(bool importAnimation, bool keepSdkManager,
                                                     CQuorinString path)
{
    ClearFailure();
    // The state is null after FreeState, or when the constructor's non-throwing allocation failed.
    if (!m_state)
        return Fail("the reader has no state");
    CQuorinDocument* document = m_state->Import(importAnimation, keepSdkManager, path);
    return document ? document : Fail(m_state->GetFailureReason());
}

void CQuorinFbxReader::FreeState()
{
    m_state.reset();
}
