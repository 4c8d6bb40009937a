#pragma once
// What every converter's reader offers: turn one input file into a scene document.
#include "core/QuorinString.h"

#include <string>
#include <utility>

class CQuorinDocument;

class CQuorinReader
{
public:
    // Reads the file into a new document, which stays owned by the documents container;
    // null on failure. A file that holds nothing convertible gives a document without objects.
    virtual CQuorinDocument* Import(CQuorinString path) = 0;

    // Why the last Import gave no document, as a plain reason without the file's name ("not a
    // 3DM file", "damaged at byte 812"): the converter names the file when it reports it.
    // Empty after an import that gave a document.
    const std::string& GetFailureReason() const { return m_failureReason; }

protected:
    // Readers are owned by value by the code that uses them, never deleted through this
    // interface.
    CQuorinReader() = default;
    CQuorinReader(const CQuorinReader&) = default;
    CQuorinReader& operator=(const CQuorinReader&) = default;
    ~CQuorinReader() = default;

    // Records why the import fails and gives the null it returns: `return Fail("...");`.
    CQuorinDocument* Fail(std::string reason)
    {
        m_failureReason = std::move(reason);
        return nullptr;
    }
    // Every import starts without a reason.
    void ClearFailure() { m_failureReason.clear(); }

private:
    std::string m_failureReason;
};
