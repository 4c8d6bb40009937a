#pragma once
// What every converter's reader offers: turn one input file into a scene document.
#include "core/QuorinString.h"

class CQuorinDocument;

class CQuorinReader
{
public:
    // Reads the file into a new document, which stays owned by the documents container;
    // null on failure. A file that holds nothing convertible gives a document without objects.
    virtual CQuorinDocument* Import(CQuorinString path) = 0;

protected:
    // Readers are owned by value by the code that uses them, never deleted through this
    // interface.
    CQuorinReader() = default;
    CQuorinReader(const CQuorinReader&) = default;
    CQuorinReader& operator=(const CQuorinReader&) = default;
    ~CQuorinReader() = default;
};
