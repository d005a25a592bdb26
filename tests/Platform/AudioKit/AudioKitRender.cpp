// Renders one scene through the audio kit's null output and writes the mix as a 32-bit float WAV,
// for the oracle script (audiokit_oracle_test.py) to measure:
//   AudioKitRender decode IN OUT                 the kit's decoding of IN, sample for sample
//   AudioKitRender play IN OUT [options]         IN played on one channel, the mix written
// options: --rate HZ (output rate), --seconds S, --pitch P (frequency = default × P), --pan P,
//   --volume V, --lowpass CUTOFF Q, --3d SX SY SZ (source position) with --velocity VX VY VZ,
//   --listener-velocity VX VY VZ, --loop

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitDecoder.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Returns 1, so main can report a problem and set its exit status in one return statement.
int Fail(const std::string& what)
{
    std::fprintf(stderr, "AudioKitRender: %s\n", what.c_str());
    return 1;
}

// Takes interleaved samples; channels must not be zero. Leftover samples that do not fill a frame
// are dropped by the division. Returns false if the file cannot be opened or fewer frames are
// written than asked.
bool WriteFloatWav(const char* path, const std::vector<float>& samples, int channels, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // Float samples keep levels beyond ±1 and add no rounding to integers, so the measured values
    // are the ones that were mixed.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(path, SFM_WRITE, &info);
    if (!sf)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    const bool ok = sf_writef_float(sf, samples.data(), frames) == frames;
    sf_close(sf);
    return ok;
}

// Integer formats are divided by half their range, giving -1 up to just below 1: in 16 bits,
// -32768 becomes -1 and 16384 becomes 0.5. The memcpy calls allow p to be unaligned. The pointer
// must have as many readable bytes as the width main works out for the format.
float SampleAsFloat(const uint8_t* p, int format)
{
    switch (format)
    {
    // Eight-bit samples are read as signed, so 0 is silence here, unlike the unsigned samples
    // stored in 8-bit WAV files.
    case AudioKit::kFormatPCM8: return static_cast<int8_t>(p[0]) / 128.0f;
    case AudioKit::kFormatPCM16: { int16_t v; std::memcpy(&v, p, 2); return v / 32768.0f; }
    case AudioKit::kFormatPCM24:
    {
        // The three little-endian bytes go into the top of the word and are then shifted down,
        // which copies the sign bit: FF FF FF becomes 0xFFFFFF00 and then -1.
        const int32_t v = static_cast<int32_t>((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
        return static_cast<float>(v / 8388608.0);
    }
    // The division is done in double because a float cannot hold all 32-bit values; the result is
    // rounded once, at the cast.
    case AudioKit::kFormatPCM32: { int32_t v; std::memcpy(&v, p, 4); return static_cast<float>(v / 2147483648.0); }
    default: { float v; std::memcpy(&v, p, 4); return v; }
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Fail("usage: decode|play IN OUT [options]");
    const std::string command = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    // The whole file is held in memory until main returns, since the playing sound is created from
    // a pointer to these bytes. A file that cannot be opened and an empty one both end up as no
    // bytes.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return Fail(std::string("cannot read ") + argv[2]);

    if (command == "decode")
    {
        AudioKit::DecodedAudio decoded;
        // Results are zero on success, so a nonzero one enters the branch and is also there for
        // the message.
        if (const AudioKit::Result r = AudioKit::DecodeMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), decoded))
            return Fail(std::string("decode failed: ") + AudioKit::ErrorText(r));
        // Bytes per sample. It has to agree with what SampleAsFloat reads; formats not named here
        // count as four bytes, like its default case.
        const int width = decoded.format == AudioKit::kFormatPCM8 ? 1 : decoded.format == AudioKit::kFormatPCM16 ? 2
                          : decoded.format == AudioKit::kFormatPCM24 ? 3 : 4;
        std::vector<float> samples(decoded.data.size() / width);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = SampleAsFloat(decoded.data.data() + i * width, decoded.format);
        std::printf("type %d format %d channels %d rate %d frames %u\n", decoded.type, decoded.format,
                    decoded.channels, decoded.frequency, decoded.frames);
        return WriteFloatWav(argv[3], samples, decoded.channels, decoded.frequency) ? 0 : Fail("write failed");
    }
    if (command != "play")
        return Fail("unknown command " + command);

    int rate = 44100;
    float seconds = 1.0f, pitch = 1.0f, pan = 0.0f, volume = 1.0f, cutoff = -1.0f, q = 1.0f;
    bool threeD = false, loop = false;
    AudioKit::Vector source, velocity, listenerVelocity;
    for (int i = 4; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Takes the argument after the current one and moves i past it, so the loop does not see
        // it as an option. A missing value or text that is not a number gives 0.
        auto next = [&]() { return i + 1 < argc ? static_cast<float>(std::atof(argv[++i])) : 0.0f; };
        if (a == "--rate") rate = static_cast<int>(next());
        else if (a == "--seconds") seconds = next();
        else if (a == "--pitch") pitch = next();
        else if (a == "--pan") pan = next();
        else if (a == "--volume") volume = next();
        else if (a == "--lowpass") { cutoff = next(); q = next(); }
        else if (a == "--3d") { threeD = true; source.x = next(); source.y = next(); source.z = next(); }
        else if (a == "--velocity") { velocity.x = next(); velocity.y = next(); velocity.z = next(); }
        else if (a == "--listener-velocity") { listenerVelocity.x = next(); listenerVelocity.y = next(); listenerVelocity.z = next(); }
        else if (a == "--loop") loop = true;
        else return Fail("unknown option " + a);
    }

    AudioKit::System* system = nullptr;
    // The calls run from left to right and stop at the first nonzero result, so the output and
    // format are set before init.
    if (AudioKit::System_Create(&system) || system->setOutput(AudioKit::kOutputNoSound) ||
        system->setSoftwareFormat(rate, 2, 6) || system->init(100, 0, nullptr))
        return Fail("system start failed");
    AudioKit::CreateSoundExInfo exinfo;
    exinfo.cbsize = sizeof exinfo;
    // A pointer carries no size, so the length of the memory has to be passed here.
    exinfo.length = static_cast<uint32_t>(bytes.size());
    AudioKit::Sound* sound = nullptr;
    const uint32_t mode = AudioKit::kModeOpenMemory | AudioKit::kModeSoftware |
                          (threeD ? AudioKit::kMode3D : AudioKit::kMode2D) |
                          (loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff);
    if (AudioKit::Result r = system->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &exinfo, &sound))
        return Fail(std::string("createSound: ") + AudioKit::ErrorText(r));
    AudioKit::Channel* channel = nullptr;
    // The channel starts paused so that frequency, pan, volume, position and filter are all in
    // place before the first sample is mixed.
    if (system->playSound(-1, sound, true, &channel))
        return Fail("playSound failed");
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    // Pitch multiplies the sound's own rate: a 22050 Hz file with a pitch of 2 plays at 44100 Hz.
    channel->setFrequency(frequency * pitch);
    channel->setPan(pan);
    channel->setVolume(volume);
    if (threeD)
    {
        channel->set3DAttributes(&source, &velocity);
        const AudioKit::Vector origin, forward{0, 0, 1}, up{0, 1, 0};
        system->set3DListenerAttributes(0, &origin, &listenerVelocity, &forward, &up);
    }
    // The cutoff starts at -1, so without --lowpass no filter is created. On the master group it
    // acts on the whole mix; parameter 0 is the cutoff and 1 is q.
    if (cutoff > 0.0f)
    {
        AudioKit::ChannelGroup* master = nullptr;
        AudioKit::DSP* lowpass = nullptr;
        system->getMasterChannelGroup(&master);
        system->createDSPByType(AudioKit::kDSPTypeLowPass, &lowpass);
        lowpass->setParameter(0, cutoff);
        lowpass->setParameter(1, q);
        master->addDSP(lowpass, nullptr);
    }
    channel->setPaused(false);
    // Two floats per frame: half a second at 44100 Hz is 22050 frames and 44100 floats.
    std::vector<float> mix(static_cast<size_t>(seconds * rate) * 2);
    // The null output mixes when asked, so one call renders the full length without waiting for
    // real time.
    system->mixNullOutput(static_cast<uint32_t>(mix.size() / 2), mix.data());
    system->release();
    return WriteFloatWav(argv[3], mix, 2, rate) ? 0 : Fail("write failed");
}
