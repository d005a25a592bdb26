/*
 * Synthesizes a clip's sound from a JSON entry. GenerateAudioClip checks the whole entry before it
 * computes a sample, mixes each channel's sines into interleaved floats, and has libsndfile encode
 * them through five callbacks onto a byte vector instead of a disk file. Those callbacks share one
 * MemoryFile, passed as their user pointer, which must outlive the open sound handle. The finished
 * bytes move into the clip once the handle is closed.
 */
#include "tools/DataBuilder/AudioClipGenerator.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "tools/DataBuilder/ContentFile.h"

namespace
{
using nlohmann::json;

[[noreturn]] void Fail(const ContentFile& file, const std::string& pointer, const std::string& message)
{
    throw ContentError{file.Error(pointer, message)};
}

// One authored encoding name, with the container and codec libsndfile writes and the sound type
// stored in the clip; the two must describe the same bytes.
struct Encoding
{
    const char* name;
    int sndfileFormat;
    int32_t soundType;
};

const Encoding kEncodings[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, AudioKit::kSoundTypeWAV},
    {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, AudioKit::kSoundTypeWAV},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, AudioKit::kSoundTypeOGGVORBIS},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, AudioKit::kSoundTypeMPEG},
};

// Reads a number that must lie from low to high, both ends included. A NaN fallback marks the key
// as required; any other fallback is returned unchecked when the key is absent.
double Number(const ContentFile& file, const json& entry, const std::string& pointer, const char* key, double fallback,
              double low, double high)
{
    auto found = entry.find(key);
    if (found == entry.end())
    {
        if (std::isnan(fallback))
            Fail(file, pointer + "/" + key, "missing");
        return fallback;
    }
    // Written as a negated range test, so that a NaN value would fail it as well.
    if (!found->is_number() || !(found->get<double>() >= low && found->get<double>() <= high))
        Fail(file, pointer + "/" + key, "expected a number from " + std::to_string(low) + " to " + std::to_string(high));
    return found->get<double>();
}

// The encoded bytes grow in memory as libsndfile writes and seeks.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    // May lie past the end of bytes after a seek; Write then fills the gap with zeros.
    sf_count_t position = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    // Anything but SEEK_SET and SEEK_CUR counts from the end.
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : static_cast<sf_count_t>(m->bytes.size());
    if (base + offset < 0)
        return -1;
    m->position = base + offset;
    return m->position;
}

sf_count_t Read(void* data, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    // Negative when the position lies past the end, in which case nothing is read.
    const sf_count_t available = static_cast<sf_count_t>(m->bytes.size()) - m->position;
    const sf_count_t n = count < available ? count : (available > 0 ? available : 0);
    if (n > 0)
        std::memcpy(data, m->bytes.data() + m->position, static_cast<size_t>(n));
    m->position += n;
    return n;
}

sf_count_t Write(const void* data, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    // Grows only when the write passes the end, so rewriting a header at position 0 keeps the
    // bytes after it.
    if (m->bytes.size() < static_cast<size_t>(m->position + count))
        m->bytes.resize(static_cast<size_t>(m->position + count));
    std::memcpy(m->bytes.data() + m->position, data, static_cast<size_t>(count));
    m->position += count;
    return count;
}

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }
}

void GenerateAudioClip(AudioClip& clip, const json& entry, const ContentFile& file, const std::string& pointer)
{
    if (!entry.is_object())
        Fail(file, pointer, "expected an object");
    for (auto item = entry.begin(); item != entry.end(); ++item)
        if (item.key() != "encoding" && item.key() != "rate" && item.key() != "seconds" && item.key() != "tones" &&
            item.key() != "amplitude")
            Fail(file, pointer + "/" + item.key(), "unknown key (expected one of: encoding, rate, seconds, tones, amplitude)");
    auto encodingValue = entry.find("encoding");
    const Encoding* encoding = nullptr;
    if (encodingValue != entry.end() && encodingValue->is_string())
        for (const Encoding& candidate : kEncodings)
            if (encodingValue->get_ref<const std::string&>() == candidate.name)
                encoding = &candidate;
    if (encoding == nullptr)
        Fail(file, pointer + "/encoding", "expected one of: wav16, wav24, ogg, mp3");
    // A fractional rate is cut to a whole number, 44100.9 to 44100, before the frequency limit and
    // the frame count are derived from it.
    const int rate = static_cast<int>(Number(file, entry, pointer, "rate", NAN, 8000, 96000));
    const double seconds = Number(file, entry, pointer, "seconds", NAN, 0.01, 60);
    const double amplitude = Number(file, entry, pointer, "amplitude", 0.5, 0.0, 1.0);
    auto tones = entry.find("tones");
    if (tones == entry.end() || !tones->is_array() || tones->empty() || tones->size() > 8)
        Fail(file, pointer + "/tones", "expected 1 to 8 lists of tone frequencies, one per channel");
    const int channels = static_cast<int>(tones->size());
    for (size_t c = 0; c < tones->size(); ++c)
    {
        const json& list = (*tones)[c];
        if (!list.is_array() || list.empty())
            Fail(file, pointer + "/tones/" + std::to_string(c), "expected a non-empty list of frequencies");
        for (size_t t = 0; t < list.size(); ++t)
            if (!list[t].is_number() || !(list[t].get<double>() > 0.0 && list[t].get<double>() < rate / 2.0))
                Fail(file, pointer + "/tones/" + std::to_string(c) + "/" + std::to_string(t),
                     "expected a frequency above 0 and below half the rate");
    }

    // 0.01 seconds at 8000 Hz, the least allowed, gives 80 frames; 60 seconds at 96000 Hz gives
    // 5760000.
    const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
    {
        const json& list = (*tones)[static_cast<size_t>(c)];
        // Dividing by the tone count keeps the sum within amplitude: two tones at 0.5 are scaled
        // by 0.25 each, so even coinciding peaks reach only 0.5.
        const double scale = amplitude / static_cast<double>(list.size());
        for (size_t i = 0; i < frames; ++i)
        {
            double value = 0.0;
            for (const json& tone : list)
                value += std::sin(2.0 * M_PI * tone.get<double>() * static_cast<double>(i) / rate);
            // Frames are interleaved: with 2 channels, frame 3 of channel 1 lands at index 7.
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(value * scale);
        }
    }

    MemoryFile memory;
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = encoding->sndfileFormat;
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (sound == nullptr)
        Fail(file, pointer + "/encoding", std::string("libsndfile cannot encode it: ") + sf_strerror(nullptr));
    const sf_count_t written = sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(frames));
    // Taken before sf_close, which frees the handle.
    const std::string error = sf_strerror(sound);
    sf_close(sound);
    // The bytes are looked at only after closing, because sf_close finishes the encoded stream.
    if (written != static_cast<sf_count_t>(frames) || memory.bytes.empty())
        Fail(file, pointer, "libsndfile failed to encode the sound: " + error);
    clip.SetAudioData(std::move(memory.bytes), encoding->soundType, 0, clip.GetLoadType(), clip.Is3D());
}
