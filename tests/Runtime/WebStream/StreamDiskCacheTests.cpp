// Web streams downloaded for caching: their packed files written into a temporary folder of the
// content cache, then moved under the SHA-1 name of the URL's file name and version. The cache
// lives under a temporary home folder made for this program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Platform/Host/Host.h"
#include "Runtime/WebStream/FileStream.h"
#include "Runtime/WebStream/FileStreamDiskCache.h"
#include "Runtime/WebStream/ZentroWebStream.h"
#include "Runtime/Misc/ContentCache.h"
#include "WebStreamTestSupport.h"
#include "support/ConsoleCapture.h"

using namespace webstreamtest;

namespace
{
// Only "pack.bin" enters the cache folder name; the directory and the query do not. All streams
// here share this URL, so the version alone keeps their final folders apart.
constexpr const char* kUrl = "http://127.0.0.1/dir/pack.bin?x=1";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Uses the sha1sum program as an independent reference. It prints 40 hex digits followed by a file
// name, so only the first 40 characters are kept; the minimum keeps the range valid if the program
// printed less.
std::string Sha1Sum(const std::string& text)
{
    const Bytes out = RunFilter("sha1sum", Bytes(text.begin(), text.end()));
    return std::string(out.begin(), out.begin() + std::min<size_t>(40, out.size()));
}

// The cache and its home folder are shared by all tests of this suite, and entries stay until the
// suite ends. Each test therefore uses a version of its own (3, 5, 9, 11, 13), so that a folder
// left by one cannot satisfy or disturb the checks of another. A new test needs an unused version.
class StreamDiskCache : public testing::Test
{
protected:
    // The content cache is made once per process, under this home folder.
    static std::string& Home()
    {
        // Runs once, on the first call. mkdtemp overwrites the X's in place, so the name has to be
        // a writable array.
        static std::string home = [] {
            char folder[] = "/tmp/zentro-stream-cache-XXXXXX";
            return std::string(mkdtemp(folder));
        }();
        return home;
    }
    static void SetUpTestSuite()
    {
        // The home folder must be set before the first call to Instance(), because the cache is
        // made once and stays where it was made.
        Host::SetHomeFolder(Home());
        ContentCacheManager::Instance().GetCache().WaitForIndex();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Home()); }

    static std::string Root() { return ContentCacheManager::GetCacheRoot(); }
    static std::string FinalFolder(int32_t version) { return Root() + "/Shared/" + CacheFolderName(kUrl, version); }
    // Counts the entries of the cache's "Temp" folder. If that folder does not exist, the iterator
    // reports an error and the count is 0, the same as for an empty folder.
    static size_t TemporaryFolders()
    {
        size_t count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it(Root() + "/Temp", error), end; !error && it != end; it.increment(error))
            ++count;
        return count;
    }

    // Feeds a whole stream for caching and waits for its end; returns its error.
    static std::string RunStream(const Bytes& file, int32_t version, size_t chunk, int32_t* levels = nullptr)
    {
        ZentroWebStream* stream = new ZentroWebStream(kUrl, version);
        // This reference keeps the stream usable until the Release below; nothing may touch the
        // stream after that.
        stream->Retain();
        for (size_t at = 0; at < file.size(); at += chunk)
        {
            const size_t n = std::min(chunk, file.size() - at);
            // The last argument is true only for the final piece: 10 bytes in chunks of 7 go out
            // as 7 (false) and 3 (true). An empty file would send no piece at all, so the end
            // would never be announced.
            stream->FeedData(file.data() + at, n, at + n == file.size());
        }
        // The stream finishes on another thread, so its state is polled. The deadline keeps a
        // stuck stream from hanging the run, and the check after the loop then reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stream->IsFinished() && !stream->IsFailed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Runs one update after the stream has settled, before the levels and the error are read.
        UpdateAllWebStreams();
        if (levels != nullptr)
            *levels = stream->GetLevelsAvailable();
        // Copied before Release, which may destroy the stream.
        const std::string error = stream->GetError();
        EXPECT_TRUE(stream->IsFinished() || stream->IsFailed());
        stream->Release();
        return error;
    }

    const Bytes m_Level0 = SampleBytes(300000, 21);
    const Bytes m_Shared = SampleBytes(200000, 22);
    // Built from the two members above, which must stay declared before it because members are
    // initialised in declaration order.
    const Bytes m_Unpacked = UnpackedData({{"level0", m_Level0}, {"sharedassets1.assets", m_Shared}});
    HeaderFields Fields(bool compressed) const
    {
        HeaderFields fields;
        fields.compressed = compressed;
        // The shared assets come last in the unpacked data, so the first level ends 200000 bytes
        // before the end and the second at the end itself. These two ends are the 2 levels that
        // the tests expect.
        fields.levelEnds = {static_cast<uint32_t>(m_Unpacked.size() - m_Shared.size()),
                            static_cast<uint32_t>(m_Unpacked.size())};
        return fields;
    }
};
}

TEST(CacheFolderName, IsTheSha1OfTheUrlsFileNameAndVersion)
{
    EXPECT_EQ(Sha1Sum("pack.bin@3"), CacheFolderName(kUrl, 3));
    // Version 0 adds no "@" part, while a negative version is written with its sign.
    EXPECT_EQ(Sha1Sum("pack.bin"), CacheFolderName(kUrl, 0));
    EXPECT_EQ(Sha1Sum("pack.bin@-2"), CacheFolderName("pack.bin", -2));
    EXPECT_EQ(40u, CacheFolderName(kUrl, 3).size());
}

TEST(CacheFolderName, PackedFileNamesThatLeaveTheFolderAreRefused)
{
    // "a/../../x" starts harmlessly but climbs out of the folder. "__info" and "__lock" would
    // collide with the cache's own files. The last name is built with its length, since as a C
    // string it would be just "a".
    for (const std::string& name : {std::string(""), std::string("/etc/passwd"), std::string(".."), std::string("../x"),
                                    std::string("a/../../x"), std::string("__info"), std::string("__lock"),
                                    std::string("a\0b", 3)})
        EXPECT_FALSE(IsSafePackedFileName(name)) << name;
    // Names are judged by whole components: two dots inside a longer name are allowed, and so is a
    // name that merely starts like a reserved one.
    for (const char* name : {"level0", "sharedassets1.assets", "..a", "a..b", "__info2"})
        EXPECT_TRUE(IsSafePackedFileName(name)) << name;
}

// Both kinds, fed whole and in 7-byte pieces (files start in one piece and end in another): the
// final folder holds the packed files and "__info", no "__lock", no temporary folder is left, the
// cache indexes the entry and the console names it.
TEST_F(StreamDiskCache, CompletedStreamsLandInTheirFinalFolder)
{
    // All four passes use version 3, so each pass after the first also replaces the folder of the
    // one before.
    for (bool compressed : {true, false})
        for (size_t chunk : {size_t{1} << 30, size_t{7}})
        {
            SCOPED_TRACE(std::string(compressed ? "ZentoWeb" : "ZentoRaw") + " in pieces of " + std::to_string(chunk));
            const Bytes body = compressed ? LzmaBody(m_Unpacked, "xz") : m_Unpacked;
            ConsoleCapture console;
            int32_t levels = 0;
            const std::string error = RunStream(WebStreamFile(Fields(compressed), body), 3, chunk, &levels);
            const std::string printed = console.Take();
            // Stops the test here, since the checks below make sense only for a cached stream.
            ASSERT_EQ("", error);
            EXPECT_EQ(2, levels);
            const std::string folder = FinalFolder(3);
            EXPECT_NE(std::string::npos, printed.find(std::string(kUrl) + " cached to " + folder + "\n"));
            EXPECT_TRUE(ReadText(folder + "/level0") == std::string(m_Level0.begin(), m_Level0.end()));
            EXPECT_TRUE(ReadText(folder + "/sharedassets1.assets") == std::string(m_Shared.begin(), m_Shared.end()));
            const std::string info = ReadText(folder + "/__info");
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(0u, info.rfind("-1\n", 0));
            EXPECT_NE(std::string::npos, info.find("\n2\nlevel0\nsharedassets1.assets\n"));
            EXPECT_FALSE(std::filesystem::exists(folder + "/__lock"));
            EXPECT_EQ(0u, TemporaryFolders());
            bool indexed = false;
            for (const ContentCache::Entry& entry : ContentCacheManager::Instance().GetCache().GetEntries())
                if (entry.path == folder)
                    indexed = entry.size == static_cast<int64_t>(m_Level0.size() + m_Shared.size() + info.size());
            EXPECT_TRUE(indexed);
        }
}

TEST_F(StreamDiskCache, AnExistingFinalFolderIsReplaced)
{
    const Bytes file = WebStreamFile(Fields(false), m_Unpacked);
    ConsoleCapture console;
    ASSERT_EQ("", RunStream(file, 5, file.size()));
    // Plants a file that no stream would write. If the second run merged into the old folder
    // instead of replacing it, the file would survive.
    std::ofstream(FinalFolder(5) + "/stale") << "old";
    ASSERT_EQ("", RunStream(file, 5, file.size()));
    EXPECT_FALSE(std::filesystem::exists(FinalFolder(5) + "/stale"));
    EXPECT_TRUE(std::filesystem::exists(FinalFolder(5) + "/level0"));
}

TEST_F(StreamDiskCache, AStreamDestroyedEarlyOrFailingLeavesNoTemporaryFolder)
{
    // Half of the stored file fills more than one input buffer: the thread starts writing.
    const Bytes stored = WebStreamFile(Fields(false), m_Unpacked);
    {
        ZentroWebStream* stream = new ZentroWebStream(kUrl, 9);
        stream->Retain();
        stream->FeedData(stored.data(), stored.size() / 2, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The folder is made by the stream's thread, so the test waits for it; releasing earlier
        // could pass without any folder ever having existed.
        while (TemporaryFolders() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(1u, TemporaryFolders());
        stream->Release();
    }
    // Checked without waiting, so the removal must be complete by the time Release returns.
    EXPECT_EQ(0u, TemporaryFolders());
    EXPECT_FALSE(std::filesystem::exists(FinalFolder(9)));

    // Too short: "Bad file length.", nothing cached.
    const Bytes file = WebStreamFile(Fields(true), LzmaBody(m_Unpacked, "xz"));
    // RunStream still marks the end of this shortened file as final, so the stream learns that
    // nothing more will come.
    const Bytes shortFile(file.begin(), file.begin() + static_cast<long>(file.size() * 3 / 4));
    EXPECT_EQ("Bad file length.", RunStream(shortFile, 9, shortFile.size()));
    EXPECT_EQ(0u, TemporaryFolders());
    EXPECT_FALSE(std::filesystem::exists(FinalFolder(9)));
}

// A directory entry whose name would leave the temporary folder fails the stream with an error
// naming it, and writes nothing anywhere.
TEST_F(StreamDiskCache, UnsafePackedFileNamesFailTheStreamNamingTheEntry)
{
    for (const char* name : {"", "/tmp/zentro-escaped", "../zentro-escaped", "__info", "__lock"})
        for (bool compressed : {true, false})
        {
            SCOPED_TRACE(std::string("'") + name + "'" + (compressed ? " compressed" : " stored"));
            // The bad name comes second, after a valid entry, so the checks below also show that
            // nothing of "level0" is left behind.
            const Bytes unpacked = UnpackedData({{"level0", Bytes(50, 1)}, {name, Bytes(30, 2)}});
            HeaderFields fields;
            fields.compressed = compressed;
            fields.levelEnds = {static_cast<uint32_t>(unpacked.size())};
            const std::string error =
                RunStream(WebStreamFile(fields, compressed ? LzmaBody(unpacked, "raw") : unpacked), 11, 1 << 30);
            EXPECT_NE(std::string::npos, error.find(std::string("'") + name + "' cannot be stored")) << error;
            EXPECT_EQ(0u, TemporaryFolders());
            EXPECT_FALSE(std::filesystem::exists(FinalFolder(11)));
            EXPECT_FALSE(std::filesystem::exists("/tmp/zentro-escaped"));
            // "../zentro-escaped", taken from a stream's own folder inside "Temp", would land
            // here; the absolute name would land at the path checked before.
            EXPECT_FALSE(std::filesystem::exists(Root() + "/Temp/zentro-escaped"));
        }
}

TEST_F(StreamDiskCache, AStreamLargerThanTheCacheCanHoldFails)
{
    ContentCache& cache = ContentCacheManager::Instance().GetCache();
    // Freeing room deletes every entry not in use and still leaves too little.
    cache.SetMaximumBytes(1000);
    for (bool compressed : {true, false})
    {
        const Bytes body = compressed ? LzmaBody(m_Unpacked, "raw") : m_Unpacked;
        EXPECT_EQ("Not enough space in cache to write file.", RunStream(WebStreamFile(Fields(compressed), body), 13, 1 << 30));
        EXPECT_EQ(0u, TemporaryFolders());
        EXPECT_FALSE(std::filesystem::exists(FinalFolder(13)));
    }
    // The cache is shared by the whole process, so the limit has to be lifted again. The checks
    // above are not fatal, so a failing one does not skip this line.
    cache.SetMaximumBytes(ContentCache::kUnlimited);
}
