#pragma once
// Small record classes for exercising the object protocol.
#include "platform/mfc/Archive.h"
#include "platform/mfc/Object.h"

#include <cstdint>

namespace mfc::test
{

// Schema 1, not versionable: an int32.
class CTestPoint : public CObject
{
    MFC_DECLARE_SERIAL(CTestPoint)
public:
    void Serialize(CArchive& ar) override { ar >> x; }
    std::int32_t x = 0;
};

// Schema 2, versionable: an int32, then any object.
class CTestNode : public CObject
{
    MFC_DECLARE_SERIAL(CTestNode)
public:
    void Serialize(CArchive& ar) override
    {
        storedSchema = ar.GetObjectSchema();
        ar >> value;
        child = ar.ReadObject();
    }
    std::int32_t value = 0;
    CObject* child = nullptr;
    unsigned storedSchema = 0;
};

// CTestCircle is registered as derived from CTestShape.
class CTestShape : public CObject
{
    MFC_DECLARE_SERIAL(CTestShape)
};

class CTestCircle : public CTestShape
{
    MFC_DECLARE_SERIAL(CTestCircle)
public:
    void Serialize(CArchive& ar) override { ar >> radius; }
    double radius = 0;
};

// All four classes above.
const CClassRegistry& TestClasses();

} // namespace mfc::test
