// Unpacking a 4 MB "ZentoWeb" body through ZentroWebStream (input buffers, the stream's thread,
// the decode window and the memory blocks) against one liblzma decode of the same body into one
// buffer. The body is encoded here with liblzma (preset 6), the size field holding the real length.

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/WebStream/ZentroWebStream.h"
#include "Runtime/Utilities/Word.h"
#include "support/BenchmarkRatios.h"

namespace
{
// Makes one compressed sample and times two ways of unpacking it. UnpackedData produces the plain
// bytes, GetSample compresses them and puts a file header in front, and both benchmarks read that
// same sample: WebStream takes header and body, Baseline the body alone. The sample is built on
// the first GetSample call, which main makes for its heading, so the encoding stays outside both
// timed loops. The generated data and Baseline's output buffer both take their length from this
// constant and must stay equal.
constexpr size_t kUnpackedSize = 4u << 20;

// Appends the highest byte first: 19 goes out as 00 00 00 13.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> UnpackedData()
{
    std::vector<uint8_t> data;
    const char* name = "level0";
    PutBigEndian(data, 1);
    data.insert(data.end(), name, name + std::strlen(name) + 1);
    // The 8 covers the two fields written next, so this is the offset where the level's bytes
    // begin: 4 for the number, 7 for the name with its terminator and 8 more make 19. The second
    // field holds the rest, 4194304 - 19 = 4194285.
    const uint32_t directory = static_cast<uint32_t>(data.size() + 8);
    PutBigEndian(data, directory);
    PutBigEndian(data, static_cast<uint32_t>(kUnpackedSize - directory));
    // Text runs and noise: something between a level's strings and its packed numbers.
    uint32_t state = 12345;
    const char* text = "the ember line holds while the garden burns; ";
    while (data.size() < kUnpackedSize)
    {
        state = state * 1664525u + 1013904223u;
        // The top four bits run from 0 to 15, so 10 values in 16 choose a text run and the others
        // noise. The size tests in both inner loops cut the last run short, so the data ends at
        // exactly kUnpackedSize.
        if ((state >> 28) < 10)
            for (int i = 0; i < 48 && data.size() < kUnpackedSize; ++i)
                data.push_back(static_cast<uint8_t>(text[(i + (state >> 8)) % 45]));
        else
            for (int i = 0; i < 32 && data.size() < kUnpackedSize; ++i)
            {
                state = state * 1664525u + 1013904223u;
                data.push_back(static_cast<uint8_t>(state >> 24));
            }
    }
    return data;
}

struct Sample
{
    std::vector<uint8_t> body; // 13-byte LZMA header and data
    std::vector<uint8_t> file; // header and body
};

const Sample& GetSample()
{
    static const Sample sample = [] {
        Sample made;
        const std::vector<uint8_t> data = UnpackedData();
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 6);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
            std::abort();
        // Half as much again plus 4096 bytes, because the single lzma_code call below has to reach
        // LZMA_STREAM_END without being given more output space.
        made.body.resize(data.size() + data.size() / 2 + 4096);
        stream.next_in = data.data();
        stream.avail_in = data.size();
        stream.next_out = made.body.data();
        stream.avail_out = made.body.size();
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
            std::abort();
        made.body.resize(made.body.size() - stream.avail_out);
        lzma_end(&stream);
        // The encoder is not told the length in advance, so the real one is patched in behind the
        // properties byte and the four dictionary size bytes, lowest byte first: 4194304 is
        // 0x400000, so byte 7 becomes 0x40 and the other seven 0.
        for (int i = 0; i < 8; ++i)
            made.body[5 + i] = static_cast<uint8_t>(static_cast<uint64_t>(data.size()) >> (8 * i));

        std::vector<uint8_t>& file = made.file;
        const char* signature = "ZentoWeb";
        file.insert(file.end(), signature, signature + 9);
        PutBigEndian(file, 2);
        file.insert(file.end(), {'1', 0, '1', 0});
        // Counts the seven 4-byte fields still to come: 17 bytes so far plus 28 make 45, the
        // offset of the body. A field added below must be added to this sum too.
        const uint32_t headerSize = static_cast<uint32_t>(file.size() + 4 * 4 + 8 + 4);
        const uint32_t complete = headerSize + static_cast<uint32_t>(made.body.size());
        PutBigEndian(file, complete);
        PutBigEndian(file, headerSize);
        PutBigEndian(file, 1);
        PutBigEndian(file, 1);
        PutBigEndian(file, 0);
        PutBigEndian(file, static_cast<uint32_t>(data.size()));
        PutBigEndian(file, complete);
        file.insert(file.end(), made.body.begin(), made.body.end());
        return made;
    }();
    return sample;
}

void WebStream(benchmark::State& state)
{
    const Sample& sample = GetSample();
    for (auto _ : state)
    {
        auto* stream = new ZentroWebStream(nullptr, 0);
        stream->Retain();
        stream->FeedData(sample.file.data(), sample.file.size(), true);
        while (!stream->IsFinished() && !stream->IsFailed())
            std::this_thread::yield();
        UpdateAllWebStreams();
        // SkipWithError does not leave the loop body, so the Release below still runs after a
        // failure.
        if (stream->IsFailed() || stream->GetLevelsAvailable() != 1)
            state.SkipWithError(stream->GetError().c_str());
        stream->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUnpackedSize));
}

void Baseline(benchmark::State& state)
{
    const Sample& sample = GetSample();
    std::vector<uint8_t> out(kUnpackedSize);
    for (auto _ : state)
    {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
            state.SkipWithError("no baseline decoder");
        stream.next_in = sample.body.data();
        stream.avail_in = sample.body.size();
        stream.next_out = out.data();
        stream.avail_out = out.size();
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        // The output buffer has room for exactly the unpacked bytes, so the call may come back
        // with LZMA_OK once it is full, before the end of the stream is reported.
        if (result != LZMA_STREAM_END && result != LZMA_OK)
            state.SkipWithError("the baseline decode failed");
        benchmark::DoNotOptimize(out.data());
        lzma_end(&stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUnpackedSize));
}

// Wall time, because the stream decodes on a thread of its own, whose work the CPU time of the
// benchmark thread would leave out.
BENCHMARK(WebStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    const std::string heading =
        FormatString("Unpacking a 4 MB ZentoWeb body (%.1f KB compressed) relative to one liblzma decode:",
                     static_cast<double>(GetSample().body.size()) / 1024.0);
    return RunBenchmarksWithRatios(argc, argv, heading, {{"WebStream", "Baseline", ""}}, BenchmarkClock::kRealTime);
}
