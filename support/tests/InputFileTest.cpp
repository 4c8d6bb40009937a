/*
 * Checks that input read from regular files and from streams comes out the same, that unending
 * input is cut off at a limit, and that refusals carry the expected reason. Generated patterns
 * serve as content, so lost or shifted bytes show up in the comparisons. Named pipes and /dev/zero
 * stand for inputs whose length cannot be known beforehand. The last test covers the same streams
 * through a stdio handle that must allow seeking.
 */
#include "support/InputFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/FedPipe.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using support::test::FedPipe;

// i * 131 alone repeats every 256 bytes, so a block shifted by that much would go unnoticed. The i
// / 7 term breaks the repetition: byte 0 is 0 while byte 256 is 36.
std::string Pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return text;
}

} // namespace

TEST(InputFile, RegularFilesAndStreamsReadTheSameBytes)
{
    support::TempFolder folder("support-input-");
    // Around the block size, so a stream spans blocks and ends inside one.
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, (std::size_t{16} << 20) + 3})
    {
        const std::string text = Pattern(size);
        const std::string path = folder.path() + "/input.bin";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

        std::string reason;
        std::string fromFile;
        ASSERT_TRUE(support::read_input_file(path, fromFile, reason)) << reason;
        EXPECT_EQ(fromFile, text);

        FedPipe pipe(text);
        std::vector<std::uint8_t> fromPipe;
        ASSERT_TRUE(support::read_input_file(pipe.path(), fromPipe, reason)) << reason;
        EXPECT_EQ(std::string(fromPipe.begin(), fromPipe.end()), text) << size;
    }
}

TEST(InputFile, EndlessStreamsAreRefusedAtTheLimit)
{
    // The limit is what bounds the memory; a small one shows the refusal without the cost.
    constexpr std::uint64_t kLimit = std::uint64_t{3} << 20;
    std::string reason;
    std::string bytes;
    // /dev/zero never ends, so this returns only because reading stops at the limit.
    EXPECT_FALSE(support::read_input_file("/dev/zero", bytes, reason, kLimit));
    EXPECT_EQ(reason, "not a regular file, and longer than 3 MiB");
    EXPECT_TRUE(bytes.empty());

    // One byte over the limit is the smallest input that must be refused; the pipe after it holds
    // exactly the limit.
    FedPipe longPipe(Pattern(kLimit + 1));
    EXPECT_FALSE(support::read_input_file(longPipe.path(), bytes, reason, kLimit));
    EXPECT_EQ(reason, "not a regular file, and longer than 3 MiB");

    // Exactly at the limit is still read.
    FedPipe fullPipe(Pattern(kLimit));
    EXPECT_TRUE(support::read_input_file(fullPipe.path(), bytes, reason, kLimit)) << reason;
    EXPECT_EQ(bytes.size(), kLimit);

    // Checks the wording for the larger unit without having to stream that much data.
    EXPECT_EQ(support::stream_too_long_reason(support::kExpansionBudget),
              "not a regular file, and longer than 2 GiB");
}

TEST(InputFile, WhatCannotBeReadSaysWhy)
{
    support::TempFolder folder("support-input-");
    struct Case
    {
        std::string path;
        support::InputKind kind;
        std::string reason;
    };
    const Case cases[] = {
        {folder.path() + "/missing", support::InputKind::Missing, "no such file"},
        {folder.path(), support::InputKind::Folder, "it is a folder"},
        {"/dev/zero", support::InputKind::Stream, ""},
    };
    for (const Case& c : cases)
    {
        std::string reason;
        EXPECT_EQ(support::inspect_input(c.path, reason), c.kind) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        // /dev/zero can be inspected but has no end to read to, so the read check is left to the
        // cases that fail at once.
        if (c.kind == support::InputKind::Stream)
            continue;
        std::string bytes;
        EXPECT_FALSE(support::read_input_file(c.path, bytes, reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    // Nothing writes to this pipe. A blocking open for reading would wait for a writer, so the
    // inspection has to recognise it without one.
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string reason;
    EXPECT_EQ(support::inspect_input(fifo, reason), support::InputKind::Stream);
}

TEST(InputFile, AStreamOpensAsASeekableStdioStream)
{
    const std::string text = Pattern(100000);
    FedPipe pipe(text);
    support::InputStream input;
    std::string reason;
    ASSERT_TRUE(input.open(pipe.path(), reason)) << reason;
    EXPECT_TRUE(input.from_memory());
    // Two passes, as readers that measure first do.
    for (int pass = 0; pass < 2; ++pass)
    {
        // A pipe cannot be rewound, so the second pass works only because the content is held in
        // memory.
        ASSERT_EQ(std::fseek(input.get(), 0, SEEK_SET), 0);
        // Ten bytes more than the text, so that fread must stop at the true end and not just
        // because the buffer is full.
        std::string read(text.size() + 10, '\0');
        EXPECT_EQ(std::fread(read.data(), 1, read.size(), input.get()), text.size());
        read.resize(text.size());
        EXPECT_EQ(read, text);
    }

    support::InputStream zero;
    EXPECT_FALSE(zero.open("/dev/zero", reason, std::uint64_t{1} << 20));
    EXPECT_EQ(reason, "not a regular file, and longer than 1 MiB");
    // After a refused open there must be no handle left for a caller to read from.
    EXPECT_EQ(zero.get(), nullptr);
}
