// Versioned archive contexts and the library's class registry.
#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suArchiveRead.h"
#include "readers/solidworks/archive/suObArray.h"
#include "readers/solidworks/archive/suSerialClasses.h"

#include "platform/mfc/tests/ArchiveFailure.h"
#include "platform/mfc/tests/ByteStream.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

using mfc::CArchive;
using mfc::CArchiveException;
using mfc::test::ArchiveFailureOf;
using mfc::test::ByteStream;

class ArchiveContext : public ::testing::Test
{
protected:
    // Contexts are kept behind static functions, not in the fixture, so a registration left by one
    // test would outlast it; clearing on both sides keeps the tests independent of their order.
    void SetUp() override { suArchiveContext::ResetAll(); }
    void TearDown() override { suArchiveContext::ResetAll(); }
};

CArchiveException::Cause FailureOf(CArchive& ar)
{
    return ArchiveFailureOf([&] { ar.ReadObject(); });
}

// Two archives over the same empty bytes show that a context belongs to one archive: version 2345
// set for the first is not seen through the second. 4100 is the answer both without a context and
// for a context whose version was never set.
TEST_F(ArchiveContext, RegisterLookupAndDefaultVersion)
{
    const std::vector<std::uint8_t> none;
    CArchive first(none, suSerialClasses());
    CArchive second(none, suSerialClasses());
    EXPECT_EQ(suArchiveContext::Lookup(first), nullptr);
    EXPECT_EQ(suArchiveContext::FileVersionOf(first), 4100u);

    suArchiveContext* context = suArchiveContext::Register(first);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetArchive(), &first);
    EXPECT_EQ(suArchiveContext::Lookup(first), context);
    EXPECT_EQ(context->GetVersion(), 4100u); // never set
    context->SetVersion(2345);
    EXPECT_EQ(suArchiveContext::FileVersionOf(first), 2345u);
    EXPECT_EQ(suArchiveContext::Lookup(second), nullptr);

    suArchiveContext::Unregister(first);
    EXPECT_EQ(suArchiveContext::Lookup(first), nullptr);
    EXPECT_EQ(suArchiveContext::FileVersionOf(first), 4100u);
}

TEST_F(ArchiveContext, RegistrationEndsWhenReadingFails)
{
    const std::vector<std::uint8_t> bytes = {0x01};
    CArchive ar(bytes, suSerialClasses());
    // One byte is there where suReadInt32 needs four, so the exception leaves the lambda and the
    // registration is destroyed during unwinding. The archive outlives the lambda and can still be
    // asked for its context afterwards.
    EXPECT_EQ(ArchiveFailureOf(
                  [&]
                  {
                      const suArchiveRegistration registration(ar, 1500);
                      EXPECT_EQ(suArchiveContext::FileVersionOf(ar), 1500u);
                      suReadInt32(ar);
                  }),
              CArchiveException::endOfFile);
    EXPECT_EQ(suArchiveContext::Lookup(ar), nullptr);
}

TEST_F(ArchiveContext, RegistryAcceptsVersionableSchemasOnly)
{
    // A holder stored with schema 7 (versionable: read like schema 1), at version 2000:
    // name "n", a null property, int32 -1 (not appended).
    const auto holder = ByteStream()
                            .newClass("moComponentPropertyHolder", 7)({0x01, 'n', 0x00, 0x00})
                            .u32(0xFFFFFFFF);
    {
        CArchive ar(holder.data(), suSerialClasses());
        // Stays in scope until the object has been read, so that the version is in force during
        // the read.
        const suArchiveRegistration registration(ar, 2000);
        EXPECT_EQ(FailureOf(ar), CArchiveException::none);
        EXPECT_EQ(ar.GetBytesLeft(), 0u);
    }
    // The object array is not versionable: schema 1 only.
    const auto goodArray =
        ByteStream().newClass("suObArray", 1)({0x02, 0x00, 0x02, 0x00, 0x00, 0x00});
    CArchive good(goodArray.data(), suSerialClasses());
    // The bytes are count 2, tag 2 and a null tag. The class took load index 1 and the array index
    // 2, so tag 2 refers to the array itself; this works because the object is entered in the load
    // table before its elements are read.
    auto* array = mfc::ReadObjectOf<suObArray>(good);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetSize(), 2u);
    EXPECT_EQ(array->GetAt(0), array); // an array may hold itself through a back-reference
    EXPECT_EQ(array->GetAt(1), nullptr);
    EXPECT_TRUE(array->IsKindOf(mfc::CObArray::GetThisClass()));

    const auto badArray = ByteStream().newClass("suObArray", 2)({0x00, 0x00});
    CArchive bad(badArray.data(), suSerialClasses());
    EXPECT_EQ(FailureOf(bad), CArchiveException::badSchema);

    // Classes read only inside other records cannot stand as objects.
    const auto bucket = ByteStream().newClass("gcBucket_c", 1);
    // The stream ends behind the class name, so badClass instead of endOfFile shows that the name
    // is looked up before any object data is needed.
    CArchive unregistered(bucket.data(), suSerialClasses());
    EXPECT_EQ(FailureOf(unregistered), CArchiveException::badClass);
}

TEST_F(ArchiveContext, OptionalObjectArrayAndAddUnique)
{
    // Flag 0 takes four bytes and nothing more; flag 1 is followed by the array, here count 1 and
    // one null tag.
    const auto bytes = ByteStream().u32(0).u32(1)({0x01, 0x00, 0x00, 0x00}).data();
    CArchive ar(bytes, suSerialClasses());
    EXPECT_EQ(suReadOptionalObArray(ar), nullptr);
    EXPECT_EQ(ar.GetPosition(), 4u);
    auto array = suReadOptionalObArray(ar);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetSize(), 1u);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);

    suObArray other;
    EXPECT_EQ(array->AddUnique(&other), 1u);
    // The null read above holds index 0, so the new elements get 1 and 2. AddUnique takes no
    // ownership, which is why the array may hold itself and a local object.
    EXPECT_EQ(array->AddUnique(array.get()), 2u);
    EXPECT_EQ(array->AddUnique(&other), 1u);
    EXPECT_EQ(array->GetSize(), 3u);
}

} // namespace
