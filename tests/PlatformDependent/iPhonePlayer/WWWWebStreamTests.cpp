// Downloads over libcurl against loopback HTTP servers (web_stream_server.py): status codes,
// redirects, credentials, and web-stream bodies fed while they arrive. A fake download feeds the
// classification byte by byte without the network.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Runtime/WebStream/FileStream.h"
#include "Runtime/WebStream/WebStreamTestSupport.h"
#include "Runtime/WebStream/ZentroWebStream.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/Misc/WWW.h"

using namespace webstreamtest;

namespace
{
// Empty until StartServers has made the folder, which the cleanup object below tests for. It is
// defined before that object, so at program exit it is destroyed after it and is still valid when
// the cleanup reads it.
std::string s_Folder;
// A non-zero port A also marks the servers as running.
int s_PortA = 0;
int s_PortB = 0;

// The served files go with the program.
struct ServedFolderCleanup
{
    // Removes the folder with everything the tests wrote into it; a run that failed before the
    // folder was made has nothing to remove.
    ~ServedFolderCleanup()
    {
        if (!s_Folder.empty())
            std::filesystem::remove_all(s_Folder);
    }
} s_ServedFolderCleanup;

// Starts the servers once for the program; they end with it (their standard input closes).
void StartServers()
{
    // SetUp calls this before each test of the fixture, so later calls return here and share the
    // first call's servers and folder.
    if (s_PortA != 0)
        return;
    // mkdtemp writes the unique name over the X characters in place, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/zentro-www-webstream-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    s_Folder = folder;
    const std::string portFile = s_Folder + "/ports";
    int input[2];
    // The read end becomes the server's standard input and the write end stays open in this
    // process. When this process ends, however it ends, the kernel closes the write end and the
    // server sees end of file.
    ASSERT_EQ(0, pipe(input));
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(input[0], 0);
        // Without this the child would hold a write end of its own standard input and never see it
        // close.
        close(input[1]);
        execl("/usr/bin/python3", "python3", ZENTRO_WEB_STREAM_TEST_SERVER, portFile.c_str(), s_Folder.c_str(), nullptr);
        // Reached only when execl fails. _exit skips static destructors; a normal exit would run
        // the cleanup in the child, whose copy of s_Folder is already set, and delete the parent's
        // folder.
        _exit(127);
    }
    close(input[0]);
    // Programs started later from this process must not inherit the write end, or the server's
    // input would stay open after the tests end.
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
    // Up to 1000 tries with 10 ms between them, so about ten seconds for the server to write its
    // ports.
    for (int attempt = 0; attempt < 1000 && s_PortA == 0; ++attempt)
    {
        std::ifstream file(portFile);
        // The file may not exist yet or may be only partly written. If the first number is there
        // but not the second, port A has been set already, so it goes back to 0 to keep the loop
        // running.
        if (!(file >> s_PortA >> s_PortB))
        {
            s_PortA = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A fatal failure here happens inside SetUp, so googletest skips the test body.
    ASSERT_NE(0, s_PortA) << "the loopback servers did not start";
}

// The credentials bring their own trailing "@", as in "user:secret@", so the empty default gives a
// plain host.
std::string UrlA(const std::string& path, const std::string& credentials = "")
{
    return "http://" + credentials + "127.0.0.1:" + std::to_string(s_PortA) + path;
}

// Needs the folder from StartServers. The stream closes on return, so the file is complete before
// a request made afterwards.
void WriteServedFile(const std::string& name, const Bytes& bytes)
{
    std::ofstream file(s_Folder + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One reference for the test's lifetime.
struct Download
{
    WWW* www;
    explicit Download(const std::string& url) : www(WWW::Create(url, nullptr, -1, {}, false, 0)) { www->Retain(); }
    ~Download() { www->Release(); }

    // Frames (the web streams' update) until the download is done.
    void Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!www->IsDone())
        {
            // A timeout leaves only Wait; the calling test goes on with its own checks.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the download did not end";
            UpdateAllWebStreams();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The download can become done after the loop's last update, so one more update follows
        // before the test looks at the streams.
        UpdateAllWebStreams();
    }
    // Built from pointer and size, so zero bytes in the body do not cut it short.
    std::string Body() { return std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()); }
};

// Gives an empty result when the stream has no unpacked files yet, so a comparison with the sample
// fails instead of reading through a null pointer.
Bytes UnpackedOf(ZentroWebStream& stream)
{
    const FileStream* files = stream.GetFileStream();
    if (files == nullptr || files->GetBlocks() == nullptr)
        return {};
    Bytes out(files->GetProcessedSize());
    files->GetBlocks()->Read(0, out.data(), out.size());
    return out;
}

struct SampleStream
{
    Bytes unpacked = UnpackedData({{"level0", SampleBytes(30000, 11)}, {"sharedassets1.assets", SampleBytes(12000, 12)}});
    HeaderFields Fields(bool compressed) const
    {
        HeaderFields fields;
        fields.compressed = compressed;
        // The 12000 repeats the size of the second file above and has to change with it: the first
        // level ends that many bytes before the end, the second at the end.
        fields.levelEnds = {static_cast<uint32_t>(unpacked.size() - 12000), static_cast<uint32_t>(unpacked.size())};
        return fields;
    }
};

class WWWWebStream : public testing::Test
{
protected:
    void SetUp() override { StartServers(); }
};

// A download driven by the test: its chunks go into FeedWebStream as the transfer's would.
class FakeDownload : public WWW
{
public:
    // Takes the reference that the tests drop with Release, so they create the object with new and
    // never delete it.
    FakeDownload() : WWW(false, 0) { Retain(); }
    void Receive(const uint8_t* bytes, size_t n, bool done)
    {
        // The chunk is appended before the feed so that GetData and GetSize already cover it when
        // FeedWebStream runs.
        m_Data.insert(m_Data.end(), bytes, bytes + n);
        FeedWebStream(false);
        if (done)
        {
            // Set before the last feed, so IsDownloadingDone already answers true during it.
            m_Finished = true;
            FeedWebStream(true);
        }
    }
    const uint8_t* GetData() override { return m_Data.data(); }
    size_t GetSize() override { return m_Data.size(); }
    double GetETA() override { return 0; }
    void Cancel() override {}
    // Once a web stream exists, its end or failure decides and not the transfer's: after the last
    // chunk the download stays undone until the stream has finished. Plain data is done with its
    // transfer.
    bool IsDone() override
    {
        ZentroWebStream* stream = GetWebStream();
        return stream != nullptr ? stream->IsFinished() || stream->IsFailed() : m_Finished;
    }
    float GetProgress() override { return 0; }
    float GetUploadProgress() override { return 1; }
    std::string GetError() override { return {}; }
    std::string GetUrl() override { return "fake"; }
    bool IsDownloadingDone() override { return m_Finished; }

private:
    Bytes m_Data;
    bool m_Finished = false;
};
}

TEST_F(WWWWebStream, AnErrorStatusDeliversItsBodyAsDataWithoutAnError)
{
    Download download(UrlA("/missing"));
    download.Wait();
    EXPECT_EQ("", download.www->GetError());
    EXPECT_EQ("not here", download.Body());
    EXPECT_EQ(nullptr, download.www->GetWebStream());
}

TEST_F(WWWWebStream, RedirectsAreFollowedOnlyToHttpAndHttps)
{
    for (const char* path : {"/moved301", "/moved302"})
    {
        Download download(UrlA(path));
        download.Wait();
        EXPECT_EQ("", download.www->GetError()) << path;
        EXPECT_EQ("target body", download.Body()) << path;
    }
    Download toFile(UrlA("/to-file"));
    toFile.Wait();
    EXPECT_NE("", toFile.www->GetError());
    EXPECT_EQ(std::string::npos, toFile.Body().find('\n')) << "no local file was read";
}

// The URL's credentials answer its own host's challenge; the redirect to another host (and port)
// that follows gets none; a challenge that repeats gets them once.
TEST_F(WWWWebStream, CredentialsGoOnlyToTheUrlsHostAndOnlyOnce)
{
    Download download(UrlA("/auth", "user:secret@"));
    download.Wait();
    EXPECT_EQ("", download.www->GetError());
    EXPECT_EQ("authorization: none", download.Body());

    Download refused(UrlA("/always401", "user:wrong@"));
    refused.Wait();
    EXPECT_EQ("no", refused.Body());
    // Asked only after the refused download has ended, so both of its requests are in the count.
    Download count(UrlA("/count"));
    count.Wait();
    EXPECT_EQ("2", count.Body()) << "one request without and one with the credentials";
}

// The same stream served in 1-byte, 7-byte and whole writes, with and without a length: the same
// unpacked data, both levels, done, and the estimated size from the stream's header when the
// server gives none.
TEST_F(WWWWebStream, WebStreamsServedInAnyPiecesGiveTheSameResult)
{
    const SampleStream sample;
    WriteServedFile("sample.zentoweb", WebStreamFile(sample.Fields(true), LzmaBody(sample.unpacked, "xz")));
    WriteServedFile("sample.zentoraw", WebStreamFile(sample.Fields(false), sample.unpacked));
    for (const char* name : {"sample.zentoweb", "sample.zentoraw"})
        for (const char* kind : {"stream", "unsized"})
            for (int chunk : {1, 7, 0})
            {
                // For example "/unsized/7/sample.zentoraw" is served in 7-byte writes without a
                // length; chunk 0 asks for one whole write. Two files, two kinds and three chunk
                // sizes make twelve downloads.
                const std::string path = std::string("/") + kind + "/" + std::to_string(chunk) + "/" + name;
                SCOPED_TRACE(path);
                Download download(UrlA(path));
                download.Wait();
                ZentroWebStream* stream = download.www->GetWebStream();
                ASSERT_NE(nullptr, stream);
                EXPECT_EQ("", download.www->GetError());
                EXPECT_TRUE(stream->IsFinished());
                EXPECT_EQ(2, stream->GetLevelsAvailable());
                EXPECT_TRUE(UnpackedOf(*stream) == sample.unpacked);
                EXPECT_EQ(download.www->GetSize(), download.www->GetEstimatedDownloadSize());
                EXPECT_EQ(2, download.www->WaitForWebStreamThread());
            }
}

TEST_F(WWWWebStream, ATransferThatFailsAfterTheStreamStartedFailsTheStream)
{
    const SampleStream sample;
    WriteServedFile("broken.zentoraw", WebStreamFile(sample.Fields(false), sample.unpacked));
    Download download(UrlA("/broken/broken.zentoraw"));
    download.Wait();
    ZentroWebStream* stream = download.www->GetWebStream();
    // The stream has to exist although the transfer broke off, which means that its header had
    // arrived by then.
    ASSERT_NE(nullptr, stream);
    // The download is done as soon as its transfer failed; the stream's thread takes the last feed
    // after that.
    download.www->WaitForWebStreamThread();
    UpdateAllWebStreams();
    EXPECT_TRUE(stream->IsFailed());
    EXPECT_NE("", download.www->GetError());
    EXPECT_EQ(download.www->GetError(), stream->GetError());
}

// A header that arrives one byte at a time is classified once it is complete; a body that starts
// like no web stream is plain data from its first byte.
TEST(WWWFeedWebStream, ClassificationWaitsForTheWholeHeaderAcrossChunks)
{
    const SampleStream sample;
    const Bytes file = WebStreamFile(sample.Fields(false), sample.unpacked);
    WebStreamHeader header;
    ASSERT_EQ(kWebStreamHeaderParsed, ParseWebStreamHeader(file.data(), file.data() + file.size(), header));
    for (size_t chunk : {size_t{1}, size_t{7}, file.size()})
    {
        SCOPED_TRACE(chunk);
        auto* download = new FakeDownload();
        size_t at = 0;
        while (at < file.size())
        {
            // The last chunk is cut to what is left, so "at" ends exactly at the file size and the
            // done flag is set on that chunk alone.
            const size_t n = std::min(chunk, file.size() - at);
            download->Receive(file.data() + at, n, at + n == file.size());
            at += n;
            // The stream is looked for right after Receive without waiting, because classification
            // happens inside the feed. With 7-byte chunks it appears at the first multiple of 7
            // that reaches headerSize.
            if (at < header.headerSize)
                ASSERT_EQ(nullptr, download->GetWebStream()) << at;
            else
                ASSERT_NE(nullptr, download->GetWebStream()) << at;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // No updates run in this loop, so the stream has to finish on its own thread.
        while (!download->IsDone())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        UpdateAllWebStreams();
        EXPECT_TRUE(UnpackedOf(*download->GetWebStream()) == sample.unpacked);
        EXPECT_EQ(2, download->GetWebStream()->GetLevelsAvailable());
        download->Release();
    }

    auto* plain = new FakeDownload();
    const Bytes html = {'<', 'h', 't', 'm', 'l', '>'};
    plain->Receive(html.data(), 1, false);
    // This chunk also ends the transfer; without a stream, IsDone then answers from m_Finished.
    plain->Receive(html.data() + 1, html.size() - 1, true);
    EXPECT_EQ(nullptr, plain->GetWebStream());
    EXPECT_TRUE(plain->IsDone());
    plain->Release();
}

TEST(WWWFeedWebStream, ThePriorityGoesToTheStreamsThread)
{
    const SampleStream sample;
    const Bytes file = WebStreamFile(sample.Fields(false), sample.unpacked);
    auto* download = new FakeDownload();
    // Set before any stream exists, so the download has to remember it for the thread created
    // later.
    download->SetThreadPriority(kLowPriority);
    // The 200 bytes must hold the whole header, since the stream is expected right after them. The
    // transfer stays open, so the second priority reaches a stream still waiting for data.
    download->Receive(file.data(), 200, false);
    ASSERT_NE(nullptr, download->GetWebStream());
    EXPECT_EQ(kLowPriority, download->GetWebStream()->GetThread().GetPriority());
    download->SetThreadPriority(kBelowNormalPriority);
    EXPECT_EQ(kBelowNormalPriority, download->GetWebStream()->GetThread().GetPriority());
    download->Release();
}
