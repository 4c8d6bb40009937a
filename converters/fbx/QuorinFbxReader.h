#pragma once
// The FBX reader: imports an FBX file through our FBX layer into a new scene document.
#include "core/QuorinReader.h"

#include <memory>

class CQuorinDocument;
class CQuorinFbxReaderState;

class CQuorinFbxReader : public CQuorinReader
{
public:
    CQuorinFbxReader();
    CQuorinFbxReader(const CQuorinFbxReader&) = delete;
    CQuorinFbxReader& operator=(const CQuorinFbxReader&) = delete;
    ~CQuorinFbxReader();

    // With animation, without keeping the SDK manager.
    CQuorinDocument* Import(CQuorinString path) override;
    CQuorinDocument* ImportWithOptions(bool importAnimation, bool keepSdkManager,
                                       CQuorinString path);

    CQuorinFbxReaderState* GetState() const { return m_state.get(); }
    // Frees the state (and with it a kept SDK manager); later imports give no document.
    void FreeState();

private:
    std::unique_ptr<CQuorinFbxReaderState> m_state;
};
