#include "platform/kyvrender/kyvFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(KyvFile, WritesReadsAndTreatsAShortReadAsFailure)
{
    support::TempFolder folder;
    std::string path = folder.pathOf("data.bin");
    kyvFile* out = kyv_fopen(path.c_str(), "wb+");
    ASSERT_NE(out, nullptr);
    const char bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(kyv_fwrite(bytes, 2, 3, out), 3);
    kyv_fclose(out);

    kyvFile* in = kyv_fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char got[8] = {};
    EXPECT_EQ(kyv_fread(got, 4, 1, in), 1);
    EXPECT_EQ(got[3], 4);
    EXPECT_LE(kyv_fread(got, 4, 1, in), 0); // only 2 bytes are left
    kyv_fclose(in);

    EXPECT_EQ(kyv_fopen(folder.pathOf("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(kyv_fopen(path.c_str(), "a"), nullptr); // not a mode of the renderer
}

// Why a stream cannot be written is left in errno, for the caller to say.
TEST(KyvFile, AStreamThatCannotBeWrittenSaysWhyInErrno)
{
    support::TempFolder folder;
    errno = 0;
    EXPECT_EQ(kyv_fopen((folder.path() + "/missing/data.bin").c_str(), "wb+"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(kyv_fopen(folder.path().c_str(), "wb+"), nullptr);
    EXPECT_EQ(errno, EISDIR);
}
