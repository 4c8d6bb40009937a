/*
 * Defines the test records' class information, with CTestShape as the registered base of
 * CTestCircle, and gathers the four classes in one shared registry.
 */
#include "TestRecords.h"

namespace mfc::test
{

MFC_IMPLEMENT_SERIAL(CTestPoint, CObject, 1)
MFC_IMPLEMENT_SERIAL(CTestNode, CObject, VERSIONABLE_SCHEMA | 2)
MFC_IMPLEMENT_SERIAL(CTestShape, CObject, 1)
MFC_IMPLEMENT_SERIAL(CTestCircle, CTestShape, 1)

const CClassRegistry& TestClasses()
{
    // Built on the first call and kept from then on, so the returned reference stays valid between
    // tests.
    static const CClassRegistry registry{
        MFC_RUNTIME_CLASS(CTestPoint), MFC_RUNTIME_CLASS(CTestNode), MFC_RUNTIME_CLASS(CTestShape),
        MFC_RUNTIME_CLASS(CTestCircle)};
    return registry;
}

} // namespace mfc::test
