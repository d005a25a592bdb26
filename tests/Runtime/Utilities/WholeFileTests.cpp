/*
 * Checks reading and writing whole files against files that the fixture makes and reads back with
 * the standard library. Each test works in its own fresh folder. Besides the normal results, the
 * tests fix what a failure leaves behind: the return value, the caller's untouched string and the
 * text sent to the console.
 */
#include "Runtime/Utilities/WholeFile.h"

#include <gtest/gtest.h>

#include <string>

#include "TemporaryDirectory.h"
#include "support/ConsoleCapture.h"

namespace
{
class WholeFileTest : public TemporaryDirectoryTest
{
};
}

TEST_F(WholeFileTest, ReadsWholeFilesAndTheirLengths)
{
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "a".
    const std::string binary("a\0b\xFF\n", 5);
    MakeFile("binary", binary);
    MakeFile("empty");
    MakeFolder("folder");

    std::string contents = "old";
    EXPECT_TRUE(ReadWholeFile(PathIn("binary"), contents));
    EXPECT_EQ(contents, binary);
    EXPECT_EQ(GetFileLength(PathIn("binary")), 5);

    EXPECT_TRUE(ReadWholeFile(PathIn("empty"), contents));
    EXPECT_EQ(contents, "");
    EXPECT_EQ(GetFileLength(PathIn("empty")), 0);

    // Missing files and folders: false, nothing read, contents untouched.
    for (const char* name : {"missing", "folder", "missing/../binary"})
    {
        // Set again on each pass, so every name is tested against known contents.
        // "missing/../binary" must fail although "binary" exists: the path is not shortened as
        // text before it is opened.
        contents = "kept";
        EXPECT_FALSE(ReadWholeFile(PathIn(name), contents)) << name;
        EXPECT_EQ(contents, "kept") << name;
        // An empty file also has length 0, so the length alone cannot tell a missing file from an
        // empty one.
        EXPECT_EQ(GetFileLength(PathIn(name)), 0) << name;
    }
}

TEST_F(WholeFileTest, ReadFileIntoBufferNeedsEnoughBytes)
{
    MakeFile("six", "abcdef");
    char buffer[8] = {};
    // The count is a minimum for the file, not its exact size: 4 of 6 bytes succeed, while asking
    // for 7 fails.
    EXPECT_TRUE(ReadFileIntoBuffer(PathIn("six"), buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_TRUE(ReadFileIntoBuffer(PathIn("six"), buffer, 6));
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_FALSE(ReadFileIntoBuffer(PathIn("six"), buffer, 7));
    EXPECT_FALSE(ReadFileIntoBuffer(PathIn("missing"), buffer, 1));
    EXPECT_TRUE(ReadFileIntoBuffer(PathIn("six"), buffer, 0));
}

TEST_F(WholeFileTest, RelativePathsUseTheCurrentDirectory)
{
    MakeFile("rel", "xyz");
    // TearDown clears the current directory again, so the test need not do it.
    SetCurrentDirectory(m_Root);
    std::string contents;
    EXPECT_TRUE(ReadWholeFile("rel", contents));
    EXPECT_EQ(contents, "xyz");
    EXPECT_EQ(GetFileLength("rel"), 3);
    EXPECT_TRUE(WriteBytesToFile("12", 2, "out"));
    EXPECT_EQ(ContentsOf("out"), "12");
}

TEST_F(WholeFileTest, WriteBytesToFileTruncatesAndReportsFailures)
{
    const std::string path = PathIn("out");
    EXPECT_TRUE(WriteBytesToFile("long contents", 13, path));
    // Without truncation the five new bytes would leave the old tail, giving "shortcontents".
    EXPECT_TRUE(WriteBytesToFile("short", 5, path));
    EXPECT_EQ(ContentsOf("out"), "short");
    // A null pointer is accepted with length 0, and the file is still emptied.
    EXPECT_TRUE(WriteBytesToFile(nullptr, 0, path));
    EXPECT_EQ(ContentsOf("out"), "");

    const std::string unreachable = PathIn("no/such/folder/out");
    {
        ConsoleCapture capture;
        EXPECT_FALSE(WriteBytesToFile("x", 1, unreachable));
        // The whole console text is compared, including the file name and line in it, so a change
        // to either fails the test.
        EXPECT_EQ(capture.Take(), "Failed to open file at path: " + unreachable +
                                      "\n \n(Filename: Runtime/Utilities/File Line: 288)\n\n");
    }
    {
        // The bytes are accepted into the stream's buffer; the device refuses them on close.
        ConsoleCapture capture;
        EXPECT_FALSE(WriteBytesToFile("abc", 3, "/dev/full"));
        EXPECT_NE(capture.Take().find("Closing file /dev/full"), std::string::npos);
    }
}
