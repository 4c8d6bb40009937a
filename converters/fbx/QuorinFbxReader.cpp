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
    if (!m_state)
        return nullptr;
    return m_state->Import(importAnimation, keepSdkManager, path);
}

void CQuorinFbxReader::FreeState()
{
    m_state.reset();
}
