// The audio kit's mixer and decoder against plain baselines:
//   MixVoices/engine/N  one second of output from N resampled 3-D voices with the roll-off callback
//   MixVoices/plain/N   a loop adding the same N source buffers into a stereo buffer
//   Decode/engine       a 10 s stereo Ogg Vorbis clip made into a sound by the kit
//   Decode/sndfile      the same bytes read with sf_readf_float

#include "Platform/AudioKit/AudioKit.h"
#include "support/BenchmarkRatios.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kRate = 44100;

struct GrowingFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

SF_VIRTUAL_IO GrowingIO()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) -> sf_count_t { return static_cast<sf_count_t>(static_cast<GrowingFile*>(u)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* u) -> sf_count_t {
        auto* f = static_cast<GrowingFile*>(u);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : static_cast<sf_count_t>(f->bytes.size());
        f->position = base + offset;
        return f->position;
    };
    io.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* f = static_cast<GrowingFile*>(u);
        const sf_count_t left = static_cast<sf_count_t>(f->bytes.size()) - f->position;
        const sf_count_t n = count < left ? count : left;
        if (n <= 0)
            return 0;
        std::memcpy(ptr, f->bytes.data() + f->position, static_cast<size_t>(n));
        f->position += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* f = static_cast<GrowingFile*>(u);
        if (static_cast<size_t>(f->position + count) > f->bytes.size())
            f->bytes.resize(static_cast<size_t>(f->position + count));
        std::memcpy(f->bytes.data() + f->position, ptr, static_cast<size_t>(count));
        f->position += count;
        return count;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<GrowingFile*>(u)->position; };
    return io;
}

const std::vector<uint8_t>& OggClip()
{
    static const std::vector<uint8_t> bytes = [] {
        GrowingFile file;
        SF_VIRTUAL_IO io = GrowingIO();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
        std::vector<float> tone(static_cast<size_t>(kRate) * 2 * 10);
        for (size_t i = 0; i < tone.size() / 2; ++i)
        {
            tone[i * 2] = 0.4f * std::sin(2.0f * 3.14159265f * 440.0f * i / kRate);
            tone[i * 2 + 1] = 0.4f * std::sin(2.0f * 3.14159265f * 660.0f * i / kRate);
        }
        sf_writef_float(sf, tone.data(), static_cast<sf_count_t>(tone.size() / 2));
        sf_close(sf);
        return file.bytes;
    }();
    return bytes;
}

std::vector<float> SourceBuffer()
{
    std::vector<float> samples(kRate);
    for (int i = 0; i < kRate; ++i)
        samples[i] = 0.3f * std::sin(2.0f * 3.14159265f * 330.0f * i / kRate);
    return samples;
}

AudioKit::Result FillFromSource(AudioKit::Sound*, void* data, uint32_t bytes)
{
    static const std::vector<float> source = SourceBuffer();
    static size_t at = 0;
    auto* out = static_cast<float*>(data);
    for (uint32_t i = 0; i < bytes / 4; ++i)
        out[i] = source[(at++) % source.size()];
    return AudioKit::kOK;
}

void MixEngine(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AudioKit::kOutputNoSound);
    system->init(100, 0, nullptr);
    system->set3DRolloffCallback([](AudioKit::Channel*, float distance) { return 1.0f / (1.0f + distance); });
    AudioKit::CreateSoundExInfo exinfo;
    exinfo.length = kRate * 4;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kRate;
    exinfo.format = AudioKit::kFormatPCMFloat;
    exinfo.pcmreadcallback = FillFromSource;
    AudioKit::Sound* sound = nullptr;
    system->createSound(nullptr, AudioKit::kModeOpenUser | AudioKit::kMode3D | AudioKit::kMode3DCustomRolloff |
                                     AudioKit::kModeLoopNormal, &exinfo, &sound);
    for (int i = 0; i < voices; ++i)
    {
        AudioKit::Channel* channel = nullptr;
        system->playSound(-1, sound, false, &channel);
        channel->setFrequency(kRate * (0.9f + 0.2f * i / voices));
        const AudioKit::Vector position{static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i % 5) + 1.0f};
        const AudioKit::Vector velocity{0.0f, 0.0f, -1.0f};
        channel->set3DAttributes(&position, &velocity);
    }
    std::vector<float> out(static_cast<size_t>(kRate) * 2);
    for (auto _ : state)
    {
        system->mixNullOutput(kRate, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    system->release();
}

void MixPlain(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<std::vector<float>> sources(voices, SourceBuffer());
    std::vector<float> out(static_cast<size_t>(kRate) * 2);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < voices; ++v)
        {
            const float* s = sources[v].data();
            const float left = 0.5f / (1.0f + v), right = 0.4f / (1.0f + v);
            for (int i = 0; i < kRate; ++i)
            {
                out[i * 2] += s[i] * left;
                out[i * 2 + 1] += s[i] * right;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void DecodeEngine(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = OggClip();
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AudioKit::kOutputNoSound);
    system->init(100, 0, nullptr);
    for (auto _ : state)
    {
        AudioKit::CreateSoundExInfo exinfo;
        exinfo.length = static_cast<uint32_t>(bytes.size());
        AudioKit::Sound* sound = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(bytes.data()), AudioKit::kModeOpenMemory, &exinfo, &sound))
        {
            state.SkipWithError("the kit did not decode the clip");
            break;
        }
        sound->release();
    }
    system->release();
}

void DecodeSndfile(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = OggClip();
    std::vector<float> out(static_cast<size_t>(kRate) * 2 * 11);
    for (auto _ : state)
    {
        GrowingFile file;
        file.bytes = bytes;
        SF_VIRTUAL_IO io = GrowingIO();
        SF_INFO info{};
        SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
        benchmark::DoNotOptimize(sf_readf_float(sf, out.data(), kRate * 11));
        sf_close(sf);
    }
}
} // namespace

BENCHMARK(MixEngine)->Name("MixVoices/engine")->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(MixPlain)->Name("MixVoices/plain")->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeEngine)->Name("Decode/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeSndfile)->Name("Decode/sndfile")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (the mixer's goal is 1.5 or less):",
                                   {{"MixVoices/engine/32", "MixVoices/plain/32", "32 voices"},
                                    {"MixVoices/engine/100", "MixVoices/plain/100", "100 voices"},
                                    {"Decode/engine", "Decode/sndfile", "10 s Ogg"}},
                                   BenchmarkClock::kCPUTime);
}
