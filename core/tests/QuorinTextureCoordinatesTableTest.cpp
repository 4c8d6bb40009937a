/*
 * Checks a table of texture coordinate pairs: access by index, scaling and rotation, its list of
 * users, copies, and its archive form. The fixture gives each test an empty table in the test
 * document. Users are held as IDs, so the tests tell the length of the list apart from the number
 * of users that still resolve and are not deleted. The archive test writes a table, reads it into
 * another one, and then reuses the same values for failing calls and bad counts.
 */
#include "core/QuorinTextureCoordinatesTable.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentsContainer.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/MemoryArchive.h"

#include <cmath>
#include <numbers>

namespace
{

using quorin::test::FailingArchive;
using quorin::test::MemoryArchive;

class TextureCoordinatesTableTest : public quorin::test::CoreDocumentTest
{
protected:
    void SetUp() override
    {
        CoreDocumentTest::SetUp();
        // The table is made in the document that the base class provides, so this must come after
        // its SetUp.
        table = CQuorinTextureCoordinatesTable::Create(document);
    }

    // With the default tolerance of 0 the values must match exactly; only results with rounding
    // need a wider one.
    void expectPair(int index, double u, double v, double tolerance = 0.0)
    {
        const CQuorinTextureCoordinate& pair = table->GetCoordinate(index);
        EXPECT_NEAR(pair.u, u, tolerance) << "index " << index;
        EXPECT_NEAR(pair.v, v, tolerance) << "index " << index;
    }

    CQuorinTextureCoordinatesTable* table = nullptr;
};

TEST_F(TextureCoordinatesTableTest, AddGetSetAndOutOfRange)
{
    EXPECT_EQ(table->AddCoordinate(0.25, 0.5), 0);
    EXPECT_EQ(table->AddCoordinate(1, 2), 1);
    EXPECT_EQ(table->GetCoordinatesCount(), 2);
    expectPair(0, 0.25, 0.5);
    // Indices on either side of the valid range 0 to 1 read as the pair (0, 0).
    expectPair(-1, 0, 0);
    expectPair(2, 0, 0);
    table->SetCoordinate(1, 3, 4);
    table->SetCoordinate(2, 9, 9); // past the end: no effect
    expectPair(1, 3, 4);
    EXPECT_EQ(table->GetCoordinatesCount(), 2);
    table->RemoveLastCoordinate();
    table->RemoveLastCoordinate();
    // One removal more than there are pairs: on an empty table it does nothing, and the count
    // stays at 0.
    table->RemoveLastCoordinate();
    EXPECT_EQ(table->GetCoordinatesCount(), 0);
    expectPair(0, 0, 0);
}

TEST_F(TextureCoordinatesTableTest, ScaleThenRotateAboutTheOrigin)
{
    table->AddCoordinate(1, 1);
    table->Scale(1, 1);
    expectPair(0, 1, 1);
    table->Scale(2, 0.5);
    expectPair(0, 2, 0.5);

    table->SetCoordinate(0, 1, 0);
    table->AddCoordinate(0, 1);
    // A quarter turn takes (1, 0) to (0, 1) and (0, 1) to (-1, 0), so positive angles run from u
    // towards v. The cosine of the rounded angle is not exactly 0, hence the small tolerance.
    table->Rotate(std::numbers::pi / 2);
    expectPair(0, 0, 1, 1e-15);
    expectPair(1, -1, 0, 1e-15);
}

TEST_F(TextureCoordinatesTableTest, LiveUsersLeaveOutDeletedAndDeadObjects)
{
    CQuorin3DObject* a = CQuorin3DObject::Create(document);
    CQuorin3DObject* b = CQuorin3DObject::Create(document);
    CQuorin3DObject* deleted = CQuorin3DObject::Create(document);
    table->AddUser(a);
    table->AddUser(b);
    table->AddUser(deleted);
    table->AddUser(nullptr);
    deleted->SetDeleted(true);
    // Adding null leaves no entry, and the deleted object stays in the list, which gives 3 users
    // but only 2 live ones.
    EXPECT_EQ(table->GetUsers().GetCount(), 3u);
    EXPECT_EQ(table->GetLiveUsersCount(), 2);
    table->RemoveUser(b);
    EXPECT_EQ(table->GetLiveUsersCount(), 1);

    // Users that no longer resolve (their document is gone) are not counted.
    CQuorinDocument* other = CQuorinDocument::Create(true);
    CQuorinTextureCoordinatesTable* shared = CQuorinTextureCoordinatesTable::Create(other);
    shared->AddUser(a);
    // The table under test is in the other document, so it outlasts the object it lists.
    document->Clear();
    EXPECT_EQ(shared->GetLiveUsersCount(), 0);
}

TEST_F(TextureCoordinatesTableTest, CopiesGoToTheDefaultDocumentWithoutUsers)
{
    table->SetName(CQuorinString(L"uv"));
    table->AddCoordinate(0.5, 0.75);
    table->AddUser(CQuorin3DObject::Create(document));
    // A null target document stands for the default document.
    CQuorinTextureCoordinatesTable* copy =
        CQuorinTextureCoordinatesTable::CreateCopy(*table, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwnerDocument(),
              CQuorinDocumentsContainer::GetInstance()->GetDefaultDocument());
    EXPECT_NE(copy->GetOwnerDocument(), document);
    EXPECT_EQ(copy->GetName(), CQuorinString(L"uv"));
    EXPECT_TRUE(copy->GetUsers().IsEmpty());
    // Changing the copy must leave the original pair alone, so the coordinates cannot be shared
    // between them.
    copy->SetCoordinate(0, 0, 0);
    expectPair(0, 0.5, 0.75);

    CQuorinTextureCoordinatesTable* local =
        CQuorinTextureCoordinatesTable::CreateCopy(*table, document);
    EXPECT_EQ(local->GetOwnerDocument(), document);
    EXPECT_EQ(local->GetCoordinatesCount(), 1);
}

TEST_F(TextureCoordinatesTableTest, ArchiveRoundTripAndFailures)
{
    table->AddCoordinate(0.125, -2);
    table->AddCoordinate(1e6, 0.5);
    CQuorin3DObject* user = CQuorin3DObject::Create(document);
    table->AddUser(user);

    MemoryArchive archive;
    ASSERT_TRUE(table->Write(archive));
    // Five values for the entity part, the pair count, two pairs of two numbers, the user count
    // and one ID of three values: 14 in all. The pair count is therefore at position 5, and the u
    // of the second pair, 1e6, at position 8.
    ASSERT_EQ(archive.values().size(), 5u + 1 + 4 + 1 + 3);
    EXPECT_EQ(std::get<int>(archive.values()[5]), 2);
    EXPECT_EQ(std::get<double>(archive.values()[8]), 1e6);

    CQuorinTextureCoordinatesTable* back = CQuorinTextureCoordinatesTable::Create(document);
    back->AddCoordinate(7, 7); // replaced by what is read
    ASSERT_TRUE(back->Read(archive));
    EXPECT_TRUE(archive.fullyRead());
    ASSERT_EQ(back->GetCoordinatesCount(), 2);
    EXPECT_EQ(back->GetCoordinate(0).u, 0.125);
    EXPECT_EQ(back->GetCoordinate(1).v, 0.5);
    ASSERT_EQ(back->GetUsers().GetCount(), 1u);
    // Read IDs name the document under its mapped UUID.
    const CQuorinID& readUser = *back->GetUsers().begin();
    EXPECT_EQ(readUser.GetIndex(), user->GetIndex());
    EXPECT_EQ(readUser.GetType(), eQuorinType3DObject);
    EXPECT_EQ(readUser.GetDocumentUUID(),
              CQuorinDocumentsContainer::GetInstance()->MapReadUUID(document->GetUUID()));

    // A failure at any call stops the operation; a negative or oversized count fails cleanly.
    for (int failAt = 1; failAt <= static_cast<int>(archive.values().size()); ++failAt)
    {
        // Each round writes to a fresh sink, so the 14 good values in archive stay intact for the
        // reads.
        MemoryArchive sink;
        FailingArchive failingWrite(sink, failAt);
        EXPECT_FALSE(table->Write(failingWrite));
        EXPECT_EQ(failingWrite.callsAfterFailure(), 0);
        archive.rewind();
        FailingArchive failingRead(archive, failAt);
        EXPECT_FALSE(back->Read(failingRead));
        EXPECT_EQ(failingRead.callsAfterFailure(), 0);
    }
    for (int count : {-1, 1 << 30})
    {
        archive.rewind();
        // This overwrites the pair count in the archive itself, so nothing after this loop can use
        // it for a good read.
        archive.values()[5] = count;
        EXPECT_FALSE(back->Read(archive)) << count;
    }
}

} // namespace
