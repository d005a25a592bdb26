/*
 * Drives File through opening, positioned reads and writes, locking and closing on real files, and
 * compares what it prints to the console. Most tests prepare contents with the fixture, act
 * through one File, and then check the returned count or flag, the tracked position and the bytes
 * left on disk. A position of -1 stands for unknown after a failed seek or transfer, and later
 * transfers have to recover from it. Some expected reports contain the source line they come from,
 * so those numbers must follow when the reporting lines move.
 */
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "TemporaryDirectory.h"
#include "support/ConsoleCapture.h"

namespace
{
// The console form of an error reported from the file helpers at a known line.
std::string FileReport(const std::string& message, int line)
{
    return message + "\n \n(Filename: Runtime/Utilities/File Line: " + std::to_string(line) + ")\n\n";
}

// The same for reports whose line is the source's own.
std::string FileReportStart(const std::string& message)
{
    // The text stops just before the line number, so callers compare it as a prefix: rfind(text,
    // 0) returns 0 only when the output begins with it.
    return message + "\n \n(Filename: Runtime/Utilities/File Line: ";
}

// The buffer is cut to the count that Read returns, so a short read shows up as a shorter string
// and a failed one as an empty string.
std::string ReadAt(File& file, int64_t offset, size_t length)
{
    std::string buffer(length, '\0');
    buffer.resize(file.Read(offset, buffer.data(), length));
    return buffer;
}

class FileTest : public TemporaryDirectoryTest
{
};
}

TEST_F(FileTest, WritesThenReadsAtPositions)
{
    const std::string path = PathIn("data.bin");
    File writer;
    ASSERT_TRUE(writer.Open(path, kFileWrite));
    EXPECT_EQ(writer.GetPosition(), 0);
    EXPECT_TRUE(writer.Write("hello ", 6));
    EXPECT_TRUE(writer.Write(6, "world", 5));
    EXPECT_EQ(writer.GetPosition(), 11);
    // Going back to offset 0 replaces one byte and sets the position to 1, not to the end of the
    // file; the remaining "ello world" stays.
    EXPECT_TRUE(writer.Write(0, "H", 1));
    EXPECT_EQ(writer.GetPosition(), 1);
    // Zero bytes succeed even with a null buffer, and the position does not move.
    EXPECT_TRUE(writer.Write(nullptr, 0));
    EXPECT_EQ(writer.GetPosition(), 1);
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(writer.GetPath(), "");
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ContentsOf("data.bin"), "Hello world");

    File reader;
    ASSERT_TRUE(reader.Open(path, kFileRead));
    EXPECT_EQ(reader.GetPath(), path);
    EXPECT_EQ(ReadAt(reader, 6, 5), "world");
    EXPECT_EQ(reader.GetPosition(), 11);
    EXPECT_EQ(ReadAt(reader, 0, 5), "Hello");
    // A read of zero bytes still performs its seek, which is why the position becomes 3.
    EXPECT_EQ(reader.Read(3, nullptr, 0), 0u);
    EXPECT_EQ(reader.GetPosition(), 3);
    EXPECT_EQ(ReadAt(reader, 5, 100), " world"); // short at the end of the file
    EXPECT_EQ(reader.GetPosition(), 11);
    EXPECT_TRUE(reader.Close());
}

TEST_F(FileTest, ReadPastTheEndReturnsZeroWithoutAMessage)
{
    MakeFile("fifty", std::string(50, 'x'));
    File file;
    ASSERT_TRUE(file.Open(PathIn("fifty"), kFileRead));
    ConsoleCapture capture;
    char buffer[10];
    // Offset 100 lies beyond the 50 bytes and offset 50 exactly at their end; both are an ordinary
    // end of file, not an error to report.
    EXPECT_EQ(file.Read(100, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(file.Read(50, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(capture.Take(), "");
    // The end of the file does not stick: a read after the file has grown sees the new bytes.
    FILE* appender = fopen(PathIn("fifty").c_str(), "ab");
    ASSERT_NE(appender, nullptr);
    fputs("yz", appender);
    fclose(appender);
    EXPECT_EQ(ReadAt(file, 50, 10), "yz");
}

TEST_F(FileTest, ReadAndWriteSwitchDirectionOnOneStream)
{
    MakeFile("rw", "0123456789");
    File file;
    ASSERT_TRUE(file.Open(PathIn("rw"), kFileReadWrite));
    EXPECT_EQ(ReadAt(file, 0, 3), "012");
    // C requires a positioning call between reading and writing on one update stream. Offset 3
    // equals the current position, so File must notice the change of direction itself. Bytes 3-4
    // become "ab", the read takes 5-6, "cd" lands on 7-8, and the final 9 survives.
    EXPECT_TRUE(file.Write(3, "ab", 2)); // continues at the position: no seek of its own
    EXPECT_EQ(ReadAt(file, 5, 2), "56");
    EXPECT_TRUE(file.Write("cd", 2));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ContentsOf("rw"), "012ab56cd9");
}

TEST_F(FileTest, AppendStartsAtTheEnd)
{
    MakeFile("log", "abc");
    File file;
    ASSERT_TRUE(file.Open(PathIn("log"), kFileAppend));
    // The position has to be the file's length right after opening, before anything is written; C
    // leaves the initial position of an append stream to the implementation.
    EXPECT_EQ(file.GetPosition(), 3);
    EXPECT_TRUE(file.Write("de", 2));
    EXPECT_EQ(file.GetPosition(), 5);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ContentsOf("log"), "abcde");
}

TEST_F(FileTest, OpenFailuresAreReportedUnlessSilent)
{
    const std::string missing = PathIn("missing/file");
    File file;
    {
        ConsoleCapture capture;
        EXPECT_FALSE(file.Open(missing, kFileRead));
        EXPECT_EQ(capture.Take(), FileReport("Failed to open file at path: " + missing, 288));
    }
    EXPECT_FALSE(file.IsOpen());
    // A failed open keeps the path it tried, unlike Close, which empties it.
    EXPECT_EQ(file.GetPath(), missing);
    {
        ConsoleCapture capture;
        EXPECT_FALSE(file.Open(missing, kFileRead, kFileOpenSilent));
        EXPECT_EQ(capture.Take(), "");
    }
    {
        // A mode outside 0-3 has no mode text: the open fails even for an existing file.
        MakeFile("present", "x");
        ConsoleCapture capture;
        EXPECT_FALSE(file.Open(PathIn("present"), 4));
        EXPECT_FALSE(file.Open(PathIn("present"), -1, kFileOpenSilent | kFileOpenRetry));
        // One report for two failures: the second open was silent.
        EXPECT_EQ(capture.Take(), FileReport("Failed to open file at path: " + PathIn("present"), 288));
    }
}

TEST_F(FileTest, RetryTriesFiveTimesOverAboutPointEightSeconds)
{
    File file;
    ConsoleCapture capture;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(PathIn("never"), kFileRead, kFileOpenSilent | kFileOpenRetry));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(capture.Take(), "");
    // The bound lies a little under the nominal 0.8 s to allow for timer tolerance. There is no
    // upper bound, so a busy machine does not fail the test.
    EXPECT_GE(elapsed, 0.75); // four waits of 0.2 s between five attempts
}

TEST_F(FileTest, RetrySucceedsWhenTheFileAppearsMeanwhile)
{
    const std::string path = PathIn("late");
    // The file appears after about 0.3 s, between the attempts at roughly 0.2 s and 0.4 s, so the
    // third one should find it.
    std::thread creator([this] {
        usleep(300 * 1000);
        MakeFile("late", "now");
    });
    File file;
    ConsoleCapture capture;
    const bool opened = file.Open(path, kFileRead, kFileOpenRetry);
    // The open may succeed before the contents are written, so the thread is joined before the
    // read. Destroying a std::thread that is still joinable would end the program.
    creator.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(capture.Take(), "");
    EXPECT_EQ(ReadAt(file, 0, 3), "now");
}

TEST_F(FileTest, TransfersOnAClosedFileAreReported)
{
    File file;
    char buffer[4];
    ConsoleCapture capture;
    EXPECT_EQ(file.Read(0, buffer, 4), 0u);
    EXPECT_FALSE(file.Write(0, "x", 1));
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Lock(kFileLockExclusive, false));
    EXPECT_TRUE(file.Close());
    // Three reports for five calls: Lock fails without a message, and closing a file that is not
    // open counts as success.
    EXPECT_EQ(capture.Take(), FileReport("Reading failed because the file was not opened", 385) +
                                  FileReport("Writing failed because the file was not opened", 458) +
                                  FileReport("Writing failed because the file was not opened", 416));
}

TEST_F(FileTest, FailedSeekAndTransfersLeaveThePositionUnknown)
{
    MakeFile("ten", "0123456789");
    const std::string path = PathIn("ten");
    File file;
    ASSERT_TRUE(file.Open(path, kFileRead));
    char buffer[4];
    {
        ConsoleCapture capture;
        EXPECT_EQ(file.Read(-5, buffer, 4), 0u);
        EXPECT_EQ(file.GetPosition(), -1);
        EXPECT_EQ(capture.Take().rfind(FileReportStart("Seeking in file " + path), 0), 0u);
    }
    {
        // The position is unknown, so an offset of -1 seeks (and fails) instead of reading on.
        ConsoleCapture capture;
        EXPECT_EQ(file.Read(-1, buffer, 4), 0u);
        EXPECT_EQ(capture.Take().rfind(FileReportStart("Seeking in file " + path), 0), 0u);
    }
    // A seek to a valid offset succeeds and makes the position known again, so the earlier failure
    // has no lasting effect.
    EXPECT_EQ(ReadAt(file, 2, 3), "234");
    {
        // A read-only stream cannot be written.
        ConsoleCapture capture;
        // The seek to 5 is allowed on this stream; it is the write that fails, and the position is
        // then given up.
        EXPECT_FALSE(file.Write(5, "ab", 2));
        EXPECT_EQ(file.GetPosition(), -1);
        EXPECT_EQ(capture.Take().rfind(FileReportStart("Writing to file " + path), 0), 0u);
    }
    EXPECT_EQ(ReadAt(file, 5, 2), "56");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ContentsOf("ten"), "0123456789");

    ASSERT_TRUE(file.Open(path, kFileWrite));
    {
        // A write-only stream cannot be read.
        ConsoleCapture capture;
        EXPECT_EQ(file.Read(0, buffer, 4), 0u);
        EXPECT_EQ(file.GetPosition(), -1);
        EXPECT_EQ(capture.Take().rfind(FileReportStart("Reading from file " + path), 0), 0u);
    }
    // Writing at the unknown position learns the position again from the stream.
    EXPECT_TRUE(file.Write("xy", 2));
    // The failed read had already moved the stream to 0, so the two bytes end at 2.
    EXPECT_EQ(file.GetPosition(), 2);
    EXPECT_TRUE(file.Close());
}

TEST_F(FileTest, OpenClosesThePreviousStreamAndResolvesRelativePaths)
{
    MakeFile("first", "1");
    MakeFile("second", "22");
    SetCurrentDirectory(m_Root);
    File file;
    ASSERT_TRUE(file.Open("first", kFileRead));
    ASSERT_TRUE(file.Open("second", kFileRead));
    EXPECT_EQ(file.GetPath(), "second");
    EXPECT_EQ(ReadAt(file, 0, 10), "22");
    // The system resolves the path, so "sub" must exist even though ".." leaves it again at once.
    ASSERT_TRUE(file.Open("sub/../first", kFileRead, kFileOpenSilent) == false); // no "sub" folder
    MakeFolder("sub");
    ASSERT_TRUE(file.Open("sub/../first", kFileRead));
    EXPECT_EQ(ReadAt(file, 0, 10), "1");
}

TEST_F(FileTest, PositionsBeyondTwoGigabytes)
{
    const std::string path = PathIn("large");
    // This is 3221225472, above the signed 32-bit limit of 2147483647, so an offset narrowed
    // anywhere on the way would miss.
    const int64_t offset = int64_t(3) << 30;
    File file;
    ASSERT_TRUE(file.Open(path, kFileWrite));
    EXPECT_TRUE(file.Write(offset, "far", 3)); // the gap stays sparse
    EXPECT_EQ(file.GetPosition(), offset + 3);
    EXPECT_TRUE(file.Close());
    ASSERT_TRUE(file.Open(path, kFileRead));
    EXPECT_EQ(ReadAt(file, offset, 10), "far");
    EXPECT_EQ(file.GetPosition(), offset + 3);
    // Two zero bytes from the gap come before the "f". The expected string needs its explicit
    // length, because a plain literal would end at the first zero.
    EXPECT_EQ(ReadAt(file, offset - 2, 3), std::string("\0\0f", 3));
}

TEST_F(FileTest, CloseReportsDataThatCouldNotBeWritten)
{
    // /dev/full takes the buffered bytes into the stream but fails when they are flushed.
    File file;
    ASSERT_TRUE(file.Open("/dev/full", kFileWrite));
    EXPECT_TRUE(file.Write("abc", 3));
    ConsoleCapture capture;
    // The failure is returned and reported, yet the File ends up closed with an empty path, so it
    // does not hold on to the broken stream.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(capture.Take(), FileReport("Closing file /dev/full", 307));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
}

TEST_F(FileTest, LocksAreAdvisoryAndExclusive)
{
    MakeFile("shared", "x");
    File first;
    File second;
    ASSERT_TRUE(first.Open(PathIn("shared"), kFileRead));
    ASSERT_TRUE(second.Open(PathIn("shared"), kFileRead));
    EXPECT_TRUE(first.Lock(kFileLockShared, false));
    EXPECT_TRUE(second.Lock(kFileLockShared, false));
    // The other handle's shared lock blocks the exclusive one until it is released, although both
    // handles belong to the same process.
    EXPECT_FALSE(second.Lock(kFileLockExclusive, false));
    EXPECT_TRUE(first.Lock(kFileLockRelease, false));
    EXPECT_TRUE(second.Lock(kFileLockExclusive, false));
    EXPECT_FALSE(first.Lock(kFileLockShared, false));
    EXPECT_TRUE(second.Close()); // closing drops the lock
    EXPECT_TRUE(first.Lock(kFileLockExclusive, true));
}
