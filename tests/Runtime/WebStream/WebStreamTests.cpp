// Web streams made by the real tools, fed in pieces of several sizes, unpacked on the stream's
// thread and counted by the per-frame update.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/WebStream/CompressedFileStream.h"
#include "Runtime/WebStream/FileStream.h"
#include "Runtime/WebStream/WebStreamHeader.h"
#include "Runtime/WebStream/ZentroWebStream.h"
#include "WebStreamTestSupport.h"

using namespace webstreamtest;

namespace
{
// Owns one reference of a stream for a test.
struct StreamHolder
{
    // Made before the constructor body runs, so Retain has an object to work on. The destructor
    // gives the reference back on every way out of a test, including the early return of a failed
    // ASSERT.
    ZentroWebStream* stream = new ZentroWebStream(nullptr, 0);
    StreamHolder() { stream->Retain(); }
    ~StreamHolder() { stream->Release(); }
};

// Feeds the file in pieces of chunk bytes (0: whole), the last one with the end of the download.
void Feed(ZentroWebStream& stream, const Bytes& file, size_t chunk)
{
    // A whole file is one piece of its own length.
    if (chunk == 0)
        chunk = file.size();
    // 20 bytes in pieces of 7 go out as 7, 7 and 6, with the end flag on the last. The loop tests
    // its condition at the bottom, so an empty file still makes one call, which carries the end of
    // the download.
    size_t at = 0;
    do
    {
        const size_t piece = std::min(chunk, file.size() - at);
        stream.FeedData(file.data() + at, piece, at + piece == file.size());
        at += piece;
    } while (at < file.size());
}

// Runs frames until the stream has finished or failed.
void WaitForEnd(ZentroWebStream& stream)
{
    // The time limit turns a stream that hangs into a test failure. ASSERT returns from this
    // helper only, so the calling test goes on and has to check the stream's state itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stream.IsFinished() && !stream.IsFailed())
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stream did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Run once after the end, so that the level counts the tests read next take in all the
    // unpacked data.
    UpdateAllWebStreams();
}

// Copies what has been unpacked so far, so a test that wants the whole data calls WaitForEnd
// first. A stream that has no file stream or no blocks yet gives an empty result.
Bytes UnpackedOf(const ZentroWebStream& stream)
{
    const FileStream* files = stream.GetFileStream();
    if (files == nullptr || files->GetBlocks() == nullptr)
        return {};
    Bytes out(files->GetProcessedSize());
    files->GetBlocks()->Read(0, out.data(), out.size());
    return out;
}

// Members are initialized in the order of their declaration, and unpacked is built from level0 and
// shared, so it has to stay below them.
struct TwoLevels
{
    Bytes level0 = SampleBytes(400000, 1);
    Bytes shared = SampleBytes(300001, 2);
    Bytes unpacked = UnpackedData({{"level0", level0}, {"sharedassets1.assets", shared}});
    HeaderFields Fields(bool compressed) const
    {
        HeaderFields fields;
        fields.compressed = compressed;
        // The directory takes 4 + 15 + 29 = 48 bytes, so the first level ends at 48 + 400000 =
        // 400048 and the second at the end of the data, 700049.
        fields.levelEnds = {static_cast<uint32_t>(unpacked.size() - shared.size()), static_cast<uint32_t>(unpacked.size())};
        return fields;
    }
};
}

// With format version 3 and two levels the header takes 65 bytes; the 20 body bytes behind it make
// a file of 85, so a mix-up of header size and complete size shows.
TEST(WebStreamHeader, ParsesFieldsAndClassifiesPrefixes)
{
    HeaderFields fields;
    fields.formatVersion = 3;
    fields.levelsBeforeStreaming = 1;
    fields.levelEnds = {1000, 5000};
    const Bytes file = WebStreamFile(fields, Bytes(20, 7));
    WebStreamHeader header;
    ASSERT_EQ(kWebStreamHeaderParsed, ParseWebStreamHeader(file.data(), file.data() + file.size(), header));
    EXPECT_TRUE(header.compressed);
    EXPECT_EQ(3u, header.formatVersion);
    EXPECT_EQ("1.0", header.playerVersion);
    EXPECT_EQ("3.5.7f6", header.engineVersion);
    EXPECT_EQ(file.size() - 20, header.headerSize);
    EXPECT_EQ(file.size(), header.completeFileSize);
    ASSERT_EQ(2u, header.levels.size());
    EXPECT_EQ(5000u, header.levels[1].unpackedEnd);
    // Every shorter prefix of the header is incomplete, never a wrong answer.
    for (size_t length = 0; length < header.headerSize; ++length)
        ASSERT_EQ(kWebStreamHeaderIncomplete, ParseWebStreamHeader(file.data(), file.data() + length, header))
            << length;
}

TEST(WebStreamHeader, OtherSignaturesAndTooManyLevelsBeforeStreamingAreNoWebStream)
{
    HeaderFields fields;
    fields.levelEnds = {10};
    // Two levels are asked for before streaming while the header lists one, which no download
    // could fulfil.
    fields.levelsBeforeStreaming = 2;
    const Bytes tooMany = WebStreamFile(fields, {});
    // Shorter than a signature, yet refused at once: its first letter already differs, so more
    // bytes could not change the answer.
    const Bytes html = {'<', 'h', 't', 'm', 'l', '>'};
    // Right up to the last letter of the signature, then the closing zero and a format version of
    // 1, so that letter alone decides.
    const Bytes other = {'Z', 'e', 'n', 't', 'o', 'W', 'e', 'x', 0, 0, 0, 0, 1};
    struct Row
    {
        const Bytes* bytes;
        WebStreamHeaderResult expected;
    } rows[] = {{&tooMany, kNotAWebStream}, {&html, kNotAWebStream}, {&other, kNotAWebStream}};
    for (const Row& row : rows)
    {
        WebStreamHeader header;
        EXPECT_EQ(row.expected, ParseWebStreamHeader(row.bytes->data(), row.bytes->data() + row.bytes->size(), header));
    }
}

// Bodies from each tool, fed whole, in 7-byte and in 1-byte pieces: the unpacked data equals the
// input, both levels and their files are there.
TEST(ZentroWebStream, BodiesOfTheRealToolsUnpackToTheirInput)
{
    // Built once for all nine streams; each combination of tool and piece size gets a fresh
    // stream.
    const TwoLevels data;
    for (const char* tool : {"xz", "alone", "raw"})
    {
        const Bytes file = WebStreamFile(data.Fields(true), LzmaBody(data.unpacked, tool));
        for (size_t chunk : {size_t{0}, size_t{7}, size_t{1}})
        {
            SCOPED_TRACE(std::string(tool) + " in pieces of " + std::to_string(chunk));
            StreamHolder holder;
            Feed(*holder.stream, file, chunk);
            WaitForEnd(*holder.stream);
            // Checked before the rest so that a failed stream shows its error text and the test
            // stops before it reads the file stream.
            ASSERT_EQ("", holder.stream->GetError());
            ASSERT_TRUE(holder.stream->IsFinished());
            EXPECT_EQ(FileStream::kCompressedMemory, holder.stream->GetFileStream()->GetKind());
            EXPECT_TRUE(UnpackedOf(*holder.stream) == data.unpacked);
            EXPECT_EQ(2, holder.stream->GetLevelsAvailable());
            EXPECT_TRUE(holder.stream->IsEnoughLevels());
            const auto& files = holder.stream->GetFileStream()->GetFiles();
            ASSERT_EQ(2u, files.size());
            EXPECT_EQ("sharedassets1.assets", files[1].name);
            // The last file ends where the unpacked data ends, at 700049.
            EXPECT_EQ(data.unpacked.size(), files[1].end);
            // The count covers the header as well as the compressed body.
            EXPECT_EQ(file.size(), holder.stream->GetBytesReceived());
        }
    }
}

TEST(ZentroWebStream, StoredBodiesUnpackToTheirInputInEveryPieceSize)
{
    const TwoLevels data;
    // The unpacked data itself is the body: no LZMA header stands in front of it, and the
    // signature tells the stream so.
    const Bytes file = WebStreamFile(data.Fields(false), data.unpacked);
    for (size_t chunk : {size_t{0}, size_t{7}, size_t{1}})
    {
        StreamHolder holder;
        Feed(*holder.stream, file, chunk);
        WaitForEnd(*holder.stream);
        ASSERT_EQ("", holder.stream->GetError());
        EXPECT_EQ(FileStream::kUncompressedMemory, holder.stream->GetFileStream()->GetKind());
        EXPECT_TRUE(UnpackedOf(*holder.stream) == data.unpacked);
        EXPECT_EQ(2, holder.stream->GetLevelsAvailable());
    }
}

// Levels ending at unpacked offsets 1000 and 5000: with 3000 bytes unpacked one level is there,
// at 5000 both. The header is padded so that the first full input buffer holds 3000 body bytes.
TEST(ZentroWebStream, LevelsBecomeAvailableAsTheirDataIsUnpacked)
{
    // A directory of 4 + 2 x 15 bytes, then 966 bytes of level0 and 4000 of level1.
    const Bytes unpacked = UnpackedData({{"level0", SampleBytes(966, 3)}, {"level1", SampleBytes(4000, 4)}});
    // The level ends below are fixed numbers, so the layout is checked first: 34 + 966 = 1000 and
    // 1000 + 4000 = 5000.
    ASSERT_EQ(5000u, unpacked.size());
    HeaderFields fields;
    fields.compressed = false;
    // Both levels are needed before streaming may start, so one finished level must not count as
    // enough.
    fields.levelsBeforeStreaming = 2;
    fields.levelEnds = {1000, 5000};
    // The fields alone take 61 bytes; the rest is zero padding.
    fields.headerSize = ZentroWebStream::kInputBufferSize - 3000;
    const Bytes file = WebStreamFile(fields, unpacked);

    StreamHolder holder;
    ZentroWebStream& stream = *holder.stream;
    stream.FeedData(file.data(), ZentroWebStream::kInputBufferSize, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // There is no file stream until the header has been read, so the null check comes first.
    while (stream.GetFileStream() == nullptr || stream.GetFileStream()->GetProcessedSize() < 3000)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The calling thread counts the levels here: 3000 bytes reach the end at 1000 but not the one
    // at 5000.
    UpdateAllWebStreams();
    EXPECT_EQ(1, stream.GetLevelsAvailable());
    EXPECT_FALSE(stream.IsEnoughLevels());
    // level1 covers offsets 1000 to 5000, and 2000 of its bytes are still to come.
    ASSERT_EQ(1u, stream.GetFileStream()->GetFiles().size()) << "only files whose data is there";

    // The remaining 2000 body bytes, with the end of the download.
    stream.FeedData(file.data() + ZentroWebStream::kInputBufferSize, file.size() - ZentroWebStream::kInputBufferSize,
                    true);
    WaitForEnd(stream);
    EXPECT_EQ(2, stream.GetLevelsAvailable());
    EXPECT_TRUE(stream.IsEnoughLevels());
    EXPECT_EQ(2u, stream.GetFileStream()->GetFiles().size());
}

// Each bad body fails the stream with its text, and the stream ends (no endless wait).
TEST(ZentroWebStream, BadBodiesFailWithTheirErrors)
{
    const TwoLevels data;
    const Bytes good = LzmaBody(data.unpacked, "xz");
    Bytes corrupt = good;
    corrupt[13] = 0x80; // the range coder's first byte is always 0
    Bytes unknownSize = good;
    // Bytes 5 to 12 are the size field; all ones is the LZMA header's mark for an unknown size and
    // replaces the real length that LzmaBody patched in.
    std::fill(unknownSize.begin() + 5, unknownSize.begin() + 13, 0xFF);
    // WebStreamFile takes the complete size from this half body, so the stream header agrees with
    // the download. The LZMA size field still says 700049, and that is what cannot be met.
    const Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes badProperties = good;
    // The largest valid properties byte is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first bad one;
    // it appears as e1 in the expected text.
    badProperties[0] = 225;

    struct Row
    {
        const char* name;
        bool compressed;
        Bytes body;
        std::string error;
    } rows[] = {
        {"10-byte body", true, Bytes(10, 0), "Invalid Zentro Web File (LZMA header to short, got 10, needed 13)."},
        {"short stream", true, truncated, "Bad file length."},
        {"corrupt data", true, corrupt, "Invalid Zentro Web File (Decompression Failure)."},
        {"unknown size", true, unknownSize,
         "Invalid Zentro Web File (the LZMA header gives no unpacked size; the size field must hold the real length)."},
        {"bad properties", true, badProperties,
         "Invalid Zentro Web File (Couldn't Decode LZMA Header, Error 8, props: e1"},
        {"short stored body", false, Bytes(data.unpacked.begin(), data.unpacked.begin() + 1000), "Bad file length."},
    };
    for (Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeaderFields fields = data.Fields(row.compressed);
        Bytes file = WebStreamFile(fields, row.body);
        if (std::string(row.name) == "short stored body")
        {
            // The header promises the whole data, the download ends early.
            file = WebStreamFile(fields, data.unpacked);
            // Taking the 700049 body bytes off the length leaves the header; the 1000 added back
            // are the body bytes that arrive.
            file.resize(file.size() - data.unpacked.size() + 1000);
        }
        StreamHolder holder;
        Feed(*holder.stream, file, 0);
        WaitForEnd(*holder.stream);
        EXPECT_TRUE(holder.stream->IsFailed());
        // rfind with position 0 finds a match at the very start or none, so the row's text needs
        // to be just the beginning of the error.
        EXPECT_EQ(0, holder.stream->GetError().rfind(row.error, 0)) << holder.stream->GetError();
        // A failed stream must offer no level, even in the rows whose body begins with good data.
        EXPECT_EQ(0, holder.stream->GetLevelsAvailable());
    }
}

// The entry is damaged before compression, so the LZMA body itself is valid and the fault shows
// when the directory is read. The file "evil" starts at 32 + 100 = 132; in 32 bits 132 +
// 0xFFFFFFF0 wraps to 116, which lies inside the 142 bytes of data, so a check on a wrapped sum
// would let the entry pass.
TEST(ZentroWebStream, ADirectoryEntryPastTheDataFailsTheStreamNamingIt)
{
    Bytes unpacked = UnpackedData({{"level0", Bytes(100, 1)}, {"evil", Bytes(10, 2)}});
    // The size of "evil" (the last four bytes of its directory entry) says 0xFFFFFFF0.
    const size_t evilSize = 4 + (7 + 8) + (5 + 4);
    unpacked[evilSize] = 0xFF;
    unpacked[evilSize + 1] = 0xFF;
    unpacked[evilSize + 2] = 0xFF;
    unpacked[evilSize + 3] = 0xF0;
    HeaderFields fields;
    fields.levelEnds = {static_cast<uint32_t>(unpacked.size())};
    StreamHolder holder;
    Feed(*holder.stream, WebStreamFile(fields, LzmaBody(unpacked, "raw")), 0);
    WaitForEnd(*holder.stream);
    EXPECT_TRUE(holder.stream->IsFailed());
    EXPECT_NE(std::string::npos, holder.stream->GetError().find("directory entry 'evil'")) << holder.stream->GetError();
}

TEST(ZentroWebStream, ADictionaryAboveTheMemoryLimitIsRefused)
{
    const TwoLevels data;
    // The limit is shared by all streams, so the old value is kept and put back for the tests that
    // follow.
    const uint64_t before = CompressedFileStream::GetDecoderMemoryLimit();
    CompressedFileStream::SetDecoderMemoryLimit(4u << 20);
    StreamHolder holder;
    // The LZMA header names a dictionary of 67108864 bytes, sixteen times the limit, although the
    // data itself is far smaller.
    Feed(*holder.stream, WebStreamFile(data.Fields(true), LzmaBody(data.unpacked, "alone", 64u << 20)), 0);
    WaitForEnd(*holder.stream);
    // Put back after the stream has ended, because the limit has to hold while the stream works,
    // and before the checks.
    CompressedFileStream::SetDecoderMemoryLimit(before);
    EXPECT_TRUE(holder.stream->IsFailed());
    EXPECT_NE(std::string::npos, holder.stream->GetError().find("above the decoder memory limit of 4194304"))
        << holder.stream->GetError();
}

TEST(ZentroWebStream, AFailureFromTheDownloadSideEndsTheStream)
{
    const TwoLevels data;
    const Bytes file = WebStreamFile(data.Fields(true), LzmaBody(data.unpacked, "xz"));
    StreamHolder holder;
    // Half the file without the end flag leaves the stream waiting for more, the state in which a
    // connection breaks.
    holder.stream->FeedData(file.data(), file.size() / 2, false);
    holder.stream->Fail("Connection reset");
    WaitForEnd(*holder.stream);
    EXPECT_TRUE(holder.stream->IsFailed());
    // The text handed to Fail must come through unchanged, not replaced by an error about the
    // missing data.
    EXPECT_EQ("Connection reset", holder.stream->GetError());
    // Later bytes are dropped without waiting.
    holder.stream->FeedData(file.data() + file.size() / 2, file.size() - file.size() / 2, true);
}

TEST(ZentroWebStream, AStreamDestroyedWhileReceivingLeavesTheUpdateList)
{
    // Compared as a difference, so streams that exist already do not disturb the test.
    const size_t before = ZentroWebStream::CountStreamsForTests();
    {
        const TwoLevels data;
        const Bytes file = WebStreamFile(data.Fields(true), LzmaBody(data.unpacked, "xz"));
        StreamHolder holder;
        // A third of the file and no end flag: the holder's release at the end of the block meets
        // a stream that is still receiving.
        holder.stream->FeedData(file.data(), file.size() / 3, false);
        EXPECT_EQ(before + 1, ZentroWebStream::CountStreamsForTests());
    }
    EXPECT_EQ(before, ZentroWebStream::CountStreamsForTests());
}

// The compressed kind likewise: the first full input buffer unpacks to some P bytes (measured on a
// first stream); with levels ending 1000 bytes before and after P, one level is there after that
// buffer and both at the end. The body and the padded header size are the same in both streams.
TEST(ZentroWebStream, CompressedLevelsBecomeAvailableAsTheirDataIsUnpacked)
{
    const Bytes level0 = SampleBytes(200000, 5);
    const Bytes unpacked = UnpackedData({{"level0", level0}, {"level1", SampleBytes(300000, 6)}});
    const Bytes body = LzmaBody(unpacked, "xz");
    HeaderFields fields;
    fields.levelsBeforeStreaming = 2;
    // Larger than the 61 bytes the fields take, so both headers are padded to the same length and
    // the first buffer holds the same body bytes in both streams.
    fields.headerSize = 256;
    const auto processedAfterFirstBuffer = [&](const Bytes& file, ZentroWebStream& stream) {
        stream.FeedData(file.data(), ZentroWebStream::kInputBufferSize, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // How much will be unpacked is not known beforehand, so the wait goes by the bytes
        // received, which can be compared with the buffer size.
        while (stream.GetBytesReceived() < ZentroWebStream::kInputBufferSize)
        {
            // ASSERT needs a function that returns void. Here a timeout is recorded with EXPECT
            // and ended by returning 0, which the callers' own checks then refuse.
            EXPECT_LT(std::chrono::steady_clock::now(), deadline);
            if (std::chrono::steady_clock::now() >= deadline)
                return 0u;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return stream.GetFileStream()->GetProcessedSize();
    };

    // Any two ends will do for measuring; what counts is that there are two, as in the second
    // file.
    fields.levelEnds = {1, 2};
    uint32_t firstBuffer = 0;
    {
        StreamHolder probe;
        firstBuffer = processedAfterFirstBuffer(WebStreamFile(fields, body), *probe.stream);
    }
    // Also keeps firstBuffer - 1000, an unsigned value, from wrapping below zero.
    ASSERT_GT(firstBuffer, 102400u) << "the directory and level0's data start are in the first buffer";
    // The second level must end inside the data, or it could not become available at the end.
    ASSERT_LT(firstBuffer + 1000, unpacked.size());

    fields.levelEnds = {firstBuffer - 1000, firstBuffer + 1000};
    const Bytes file = WebStreamFile(fields, body);
    StreamHolder holder;
    ZentroWebStream& stream = *holder.stream;
    // Both level ends were placed around the measured amount, so the second stream has to unpack
    // exactly as much from its first buffer.
    ASSERT_EQ(firstBuffer, processedAfterFirstBuffer(file, stream));
    UpdateAllWebStreams();
    EXPECT_EQ(1, stream.GetLevelsAvailable());
    EXPECT_FALSE(stream.IsEnoughLevels());
    stream.FeedData(file.data() + ZentroWebStream::kInputBufferSize, file.size() - ZentroWebStream::kInputBufferSize,
                    true);
    WaitForEnd(stream);
    EXPECT_EQ("", stream.GetError());
    EXPECT_EQ(2, stream.GetLevelsAvailable());
    EXPECT_TRUE(stream.IsEnoughLevels());
}
