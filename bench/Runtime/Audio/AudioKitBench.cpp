// The audio kit's mixer and decoder against plain baselines:
//   MixVoices/engine/N  one second of output from N resampled 3-D voices with the roll-off callback
//   MixVoices/plain/N   the same mix as a plain loop: blocks of the mixer's length, each voice's
//                       roll-off, constant-power pan and Doppler step found per block, then the
//                       shared source resampled linearly (32.32 fixed point) and added with its gains
//   Decode/engine       a 10 s stereo Ogg Vorbis clip made into a sound by the kit
//   Decode/sndfile      the same bytes read with sf_readf_float

#include "Platform/AudioKit/AudioKit.h"
#include "support/BenchmarkRatios.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The sources and the output share this rate, so a voice played at exactly 44100 steps one source
// sample per output frame before Doppler.
constexpr int kRate = 44100;

// An in-memory file for libsndfile, with one position shared by reading, writing and seeking. The
// library keeps only a raw pointer to it, so it has to outlive the SNDFILE opened on it.
struct GrowingFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

// The lambdas capture nothing, which lets them convert to the plain function pointers libsndfile
// wants; the file they work on arrives in the user pointer given to sf_open_virtual.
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
        // A read is cut to the bytes that remain. With the position at or past the end, left is
        // zero or negative and the read reports 0, the end of the file.
        const sf_count_t n = count < left ? count : left;
        if (n <= 0)
            return 0;
        std::memcpy(ptr, f->bytes.data() + f->position, static_cast<size_t>(n));
        f->position += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
        auto* f = static_cast<GrowingFile*>(u);
        // Growth happens only when the write runs past the end: at position 10 in 12 bytes,
        // writing 4 grows the file to 14. A write after seeking back overwrites in place and keeps
        // the length.
        if (static_cast<size_t>(f->position + count) > f->bytes.size())
            f->bytes.resize(static_cast<size_t>(f->position + count));
        std::memcpy(f->bytes.data() + f->position, ptr, static_cast<size_t>(count));
        f->position += count;
        return count;
    };
    io.tell = [](void* u) -> sf_count_t { return static_cast<GrowingFile*>(u)->position; };
    return io;
}

// Encodes the clip on the first call and returns the same bytes afterwards. Both decode benchmarks
// call it before their timed loops, so the encoding is not measured.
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
        // Ten seconds of interleaved stereo: 441000 frames, 882000 floats, with 440 Hz on the left
        // and 660 Hz on the right.
        std::vector<float> tone(static_cast<size_t>(kRate) * 2 * 10);
        for (size_t i = 0; i < tone.size() / 2; ++i)
        {
            tone[i * 2] = 0.4f * std::sin(2.0f * 3.14159265f * 440.0f * i / kRate);
            tone[i * 2 + 1] = 0.4f * std::sin(2.0f * 3.14159265f * 660.0f * i / kRate);
        }
        sf_writef_float(sf, tone.data(), static_cast<sf_count_t>(tone.size() / 2));
        // Closing makes the encoder write out what it still holds, so the bytes are complete only
        // after this call.
        sf_close(sf);
        return file.bytes;
    }();
    return bytes;
}

// One second of a 330 Hz tone. It holds exactly 330 whole cycles, so the loop from the last sample
// back to the first has no jump.
std::vector<float> SourceBuffer()
{
    std::vector<float> samples(kRate);
    for (int i = 0; i < kRate; ++i)
        samples[i] = 0.3f * std::sin(2.0f * 3.14159265f * 330.0f * i / kRate);
    return samples;
}

// Serves the kit's requests for samples by repeating the one-second source. The read position is
// static, so it carries on from one call to the next and is shared by every sound that uses this
// callback.
AudioKit::Result FillFromSource(AudioKit::Sound*, void* data, uint32_t bytes)
{
    static const std::vector<float> source = SourceBuffer();
    static size_t at = 0;
    auto* out = static_cast<float*>(data);
    for (uint32_t i = 0; i < bytes / 4; ++i)
        out[i] = source[(at++) % source.size()];
    return AudioKit::kOK;
}

// The voices both mixes play: each one's rate and place.
struct VoiceSetup
{
    float frequency;
    AudioKit::Vector position;
};

// Voices sit at positive z, so this velocity brings them nearer the listener and raises their
// pitch. It feeds only the Doppler shift; the positions stay fixed.
constexpr AudioKit::Vector kVoiceVelocity{0.0f, 0.0f, -1.0f};

VoiceSetup Voice(int i, int voices)
{
    // Rates run from 0.9 up to just under 1.1 times kRate: voice 16 of 32 gets 44100. x spans -3
    // to 3 and z spans 1 to 5, so a voice is at least 1 away from the origin and MixPlain can
    // divide by its distance.
    return {kRate * (0.9f + 0.2f * i / voices),
            {static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i % 5) + 1.0f}};
}

float Rolloff(float distance) { return 1.0f / (1.0f + distance); }

// The kit runs without a sound device, and mixNullOutput asks it for one second of output per
// iteration. Set-up and release stay outside the timed loop.
void MixEngine(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    system->setOutput(AudioKit::kOutputNoSound);
    system->init(100, 0, nullptr);
    system->set3DRolloffCallback([](AudioKit::Channel*, float distance) { return Rolloff(distance); });
    AudioKit::CreateSoundExInfo exinfo;
    // One second of mono float samples: 44100 times 4 bytes, the same length as the source in
    // MixPlain.
    exinfo.length = kRate * 4;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = kRate;
    exinfo.format = AudioKit::kFormatPCMFloat;
    exinfo.pcmreadcallback = FillFromSource;
    AudioKit::Sound* sound = nullptr;
    // There is no file behind this sound: its samples come from the callback. Looping keeps the
    // voices playing over many iterations, since each iteration uses up about one pass of the
    // sound.
    system->createSound(nullptr, AudioKit::kModeOpenUser | AudioKit::kMode3D | AudioKit::kMode3DCustomRolloff |
                                     AudioKit::kModeLoopNormal, &exinfo, &sound);
    for (int i = 0; i < voices; ++i)
    {
        AudioKit::Channel* channel = nullptr;
        system->playSound(-1, sound, false, &channel);
        const VoiceSetup setup = Voice(i, voices);
        channel->setFrequency(setup.frequency);
        channel->set3DAttributes(&setup.position, &kVoiceVelocity);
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
    constexpr uint32_t kBlock = 1024; // the mixer's default buffer length
    // 2 to the power 32, the value of one whole sample in 32.32 fixed point.
    constexpr double kOne = 4294967296.0;
    const int voices = static_cast<int>(state.range(0));
    const std::vector<float> source = SourceBuffer(); // one sound that every voice plays
    const uint32_t last = static_cast<uint32_t>(source.size()) - 1;
    const int64_t end = static_cast<int64_t>(source.size()) << 32;
    std::vector<VoiceSetup> setups;
    // The voices' positions last across iterations, so each second of output continues where the
    // previous one stopped.
    std::vector<int64_t> at(voices, 0);
    for (int i = 0; i < voices; ++i)
        setups.push_back(Voice(i, voices));
    std::vector<float> out(static_cast<size_t>(kRate) * 2);
    for (auto _ : state)
    {
        // Voices are added into the buffer, so it has to start from silence.
        std::fill(out.begin(), out.end(), 0.0f);
        for (uint32_t first = 0; first < static_cast<uint32_t>(kRate); first += kBlock)
        {
            // 44100 is not a multiple of 1024: after 43 full blocks the last one has 68 frames.
            const uint32_t frames = std::min<uint32_t>(kBlock, kRate - first);
            float* block = out.data() + static_cast<size_t>(first) * 2;
            for (int v = 0; v < voices; ++v)
            {
                // The listener stands still at the origin, facing +z with +y up: +x is right.
                const AudioKit::Vector& p = setups[v].position;
                const float distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                const float gain = std::clamp(Rolloff(distance), 0.0f, 1.0f);
                const float pan = std::clamp(p.x / distance, -1.0f, 1.0f);
                // Pan -1 gives angle 0 and only the left side, 0 gives 45 degrees and about 0.707
                // on both, 1 gives 90 degrees and only the right. The squares of the two gains add
                // up to the same power at each angle.
                const double angle = (pan + 1.0) * 3.14159265358979323846 / 4.0;
                const float gl = static_cast<float>(std::cos(angle)) * gain, gr = static_cast<float>(std::sin(angle)) * gain;
                // Positive when the voice approaches. At (0, 0, 1) it is 1, which makes the factor
                // 340 / 339, about 1.003. The floor of 3.4 keeps the divisor above zero for a
                // source near or beyond the speed of sound.
                const double sourceSpeed = -(kVoiceVelocity.x * p.x + kVoiceVelocity.y * p.y + kVoiceVelocity.z * p.z) / distance;
                const double doppler = std::clamp(340.0 / std::max(3.4, 340.0 - sourceSpeed), 0.0, 10.0);
                // Source samples per output frame in 32.32 form. It has to be above zero, since
                // the run length below divides by it; the rates from Voice and a positive Doppler
                // factor ensure that.
                const int64_t delta = static_cast<int64_t>(setups[v].frequency * doppler / kRate * kOne);
                int64_t position = at[v];
                for (uint32_t k = 0; k < frames;)
                {
                    // A run of frames before the position passes the sound's end and goes round.
                    const uint32_t run = static_cast<uint32_t>(std::min<int64_t>(frames - k, (end - position + delta - 1) / delta));
                    // The run was rounded up: with 2.5 samples left and a step of 1 it is 3
                    // frames, the last still starting before the end. The inner loop therefore
                    // needs no end test per frame.
                    for (const uint32_t stop = k + run; k < stop; ++k, position += delta)
                    {
                        // The high 32 bits are the sample index and the low 32 bits the fraction:
                        // position 7.25 blends a quarter of sample 8 into sample 7.
                        const uint32_t f0 = static_cast<uint32_t>(position >> 32);
                        const float frac = static_cast<float>(static_cast<uint32_t>(position)) * (1.0f / 4294967296.0f);
                        const float a = source[f0];
                        // The neighbour of the last sample is the first, as the sound loops.
                        const float x = a + (source[f0 < last ? f0 + 1 : 0] - a) * frac;
                        block[k * 2] += x * gl;
                        block[k * 2 + 1] += x * gr;
                    }
                    // Subtracting the length, instead of setting zero, keeps the overshoot and so
                    // the phase.
                    if (position >= end)
                        position -= end;
                }
                at[v] = position;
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
            // SkipWithError does not leave the loop by itself.
            break;
        }
        sound->release();
    }
    system->release();
}

// Each iteration opens a fresh copy of the clip, so the copy, the header parsing and the close are
// timed along with the decoding.
void DecodeSndfile(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = OggClip();
    // Room for 11 seconds, one more than the clip lasts, so a single read can take all of it.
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

// The argument is appended to the name, as in MixVoices/engine/32. The pairs in main look the
// results up by these full names, so the two places have to change together.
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
