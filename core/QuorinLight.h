#pragma once
// A light that light sources place; its appearance lives in a basic light of one of the
// four kinds, named by its class-name string.
#include "core/QuorinEntity.h"

class CQuorinDocument;

class CQuorinLight : public CQuorinEntity
{
public:
    // A new light registered in the document (the current document when null), for the
    // basic light of the given class name ("CQuorinBasicPointLight", ...).
    static CQuorinLight* Create(CQuorinDocument* document, const CQuorinString& basicClassName);

    EQuorinEntityType GetType() const override { return eQuorinTypeLight; }
    CQuorinString GetTypeName() const override { return CQuorinString(L"Light"); }

    CQuorinString GetBasicClassName() const { return m_basicClassName; }

protected:
    explicit CQuorinLight(const CQuorinString& basicClassName) : m_basicClassName(basicClassName) {}

private:
    CQuorinString m_basicClassName;
};
