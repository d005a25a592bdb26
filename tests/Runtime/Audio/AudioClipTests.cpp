// Clips made from encoded bytes and woken as the persistent manager wakes a read clip: the sound
// mode of each load type, the sample round trips of SetData and GetData across the end of the data,
// the stream pool, and damaged data refused with one error that names the clip.
#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
// One row ties the libsndfile format a clip is encoded in to what the woken clip must then report:
// the kit's sample format and its bits per sample.
struct FormatCase
{
    const char* name;
    int sndfileFormat;
    int32_t kitFormat;
    int32_t bits;
};

class AudioClipTest : public AudioFixture
{
};

// Values every width holds exactly (multiples of 1/128 within (-1, 1)).
const std::vector<float> kExact = {0.5f, -0.25f, 0.75f, -0.9921875f};

TEST_F(AudioClipTest, SetDataAndGetDataRoundTripAcrossTheEndInEveryWritableFormat)
{
    const FormatCase cases[] = {
        {"pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, AudioKit::kFormatPCM8, 8},
        {"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, AudioKit::kFormatPCM16, 16},
        {"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, AudioKit::kFormatPCM32, 32},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, AudioKit::kFormatPCMFloat, 32},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stereo runs as well as mono because SetData and GetData count in frames, while the
        // vectors hold interleaved samples: 4 frames are 4 floats in mono and 8 in stereo.
        for (int channels : {1, 2})
        {
            AudioClip* clip = MakeClip(c.name, EncodeSound(c.sndfileFormat, channels, 22050, std::vector<float>(100 * channels)),
                                       AudioKit::kSoundTypeWAV);
            ASSERT_NE(clip->GetSound(), nullptr);
            EXPECT_EQ(clip->GetFormat(), c.kitFormat);
            EXPECT_EQ(clip->GetBitsPerSample(), c.bits);
            EXPECT_EQ(clip->GetChannelCount(), channels);
            EXPECT_EQ(clip->GetFrequency(), 22050);
            EXPECT_EQ(clip->GetSampleCount(), 100u);
            EXPECT_TRUE(clip->GetAudioData().empty()) << "a decoded sample drops its encoded bytes";
            // Two frames before the end: the last two frames, then the first two.
            std::vector<float> written;
            // Each third value changes sign because the four values of kExact would otherwise
            // repeat exactly in stereo. Samples 0 to 3 would then equal samples 4 to 7, and
            // swapping the two halves at the wrap would go unnoticed. With the flip, samples 1 and
            // 5 are -0.25 and 0.25, and samples 2 and 6 are -0.75 and 0.75.
            for (int i = 0; i < 4 * channels; ++i)
                written.push_back(kExact[static_cast<size_t>(i) % kExact.size()] * (i % 3 == 2 ? -1.0f : 1.0f));
            clip->SetData(written.data(), 4, 98);
            // The buffer starts at 7, outside the range of the written values, so a sample that
            // GetData leaves untouched fails the comparison.
            std::vector<float> read(written.size(), 7.0f);
            clip->GetData(read.data(), 4, 98);
            EXPECT_EQ(read, written);
            // Reading from frame 0 shows where the wrapped half really landed. The read at 98
            // alone would also pass if both calls made the same mistake past the end.
            std::vector<float> start(2 * static_cast<size_t>(channels));
            clip->GetData(start.data(), 2, 0);
            EXPECT_EQ(start, std::vector<float>(written.begin() + 2 * channels, written.end()));
        }
    }
    // Wrapping is not reported as long as the frame count fits the clip, as 4 frames fit into 100
    // here.
    EXPECT_EQ(CountReports(kLogModeError | kLogModeScriptingWarning, ""), 0u);
}

// The negative sample catches a missing sign extension: at 24 bits -0.25 is 0xE00000, which would
// come back as 1.75 if taken as unsigned. The round-trip test does not cover 24 bits, so that
// width is checked here for reading only.
TEST_F(AudioClipTest, FileSamplesReadBackWithTheirSignIncluding24And32Bits)
{
    const FormatCase cases[] = {
        {"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, AudioKit::kFormatPCM24, 24},
        {"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, AudioKit::kFormatPCM32, 32},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = MakeClip(c.name, EncodeSound(c.sndfileFormat, 1, 44100, {0.5f, -0.25f, 0.0f}), AudioKit::kSoundTypeWAV);
        ASSERT_NE(clip->GetSound(), nullptr);
        EXPECT_EQ(clip->GetFormat(), c.kitFormat);
        std::vector<float> read(3);
        clip->GetData(read.data(), 3, 0);
        EXPECT_FLOAT_EQ(read[0], 0.5f);
        EXPECT_FLOAT_EQ(read[1], -0.25f);
    }
}

// With 14 frames against a clip of 10, the two calls count differently: SetData reports the 4
// frames it drops, GetData the 10 it copies. Both are warnings, and neither call wraps the surplus
// round to the start.
TEST_F(AudioClipTest, TooManyFramesWriteTheFirstOnesAndWarnWithTheSurplus)
{
    AudioClip* clip = MakeClip("short", EncodeSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, std::vector<float>(10)),
                               AudioKit::kSoundTypeWAV);
    std::vector<float> data(14, 0.25f);
    clip->SetData(data.data(), 14, 0);
    EXPECT_EQ(CountReports(kLogModeScriptingWarning, "Data too long to fit the audioclip: short. 4 sample(s) discarded"), 1u);
    std::vector<float> read(14, 0.0f);
    clip->GetData(read.data(), 14, 0);
    EXPECT_EQ(CountReports(kLogModeScriptingWarning, "Data longer than the AudioClip: short. 10 sample(s) copied"), 1u);
    EXPECT_EQ(std::vector<float>(read.begin(), read.begin() + 10), std::vector<float>(10, 0.25f));
}

TEST_F(AudioClipTest, LoadTypesPickTheSoundModeAndStreamsRefuseSampleAccess)
{
    // 2205 samples at 22050 Hz last 0.1 s, the length each row is checked against.
    const std::vector<float> tone = Sine(440, 22050, 2205);
    const std::vector<uint8_t> wav = EncodeSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, tone);
    const std::vector<uint8_t> ogg = EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, tone);
    struct Case
    {
        const char* name;
        // A pointer, so that several rows share one encoding; wav and ogg must outlive the table.
        const std::vector<uint8_t>* bytes;
        int32_t type;
        int32_t loadType;
        // The bits expected on top of the mode common to all rows. The load type alone does not
        // settle them: type 1 gives 0xA40 for the WAV but 0x8C0 for the Ogg, and type 2 gives the
        // WAV the same bits as type 0.
        uint32_t addedBits;
    } cases[] = {
        {"wav decompressed", &wav, AudioKit::kSoundTypeWAV, 0, 0x840},
        {"wav streamed from disc", &wav, AudioKit::kSoundTypeWAV, 2, 0x840},
        {"wav compressed", &wav, AudioKit::kSoundTypeWAV, 1, 0xA40},
        {"ogg compressed streams", &ogg, AudioKit::kSoundTypeOGGVORBIS, 1, 0x8C0},
        {"ogg decompressed", &ogg, AudioKit::kSoundTypeOGGVORBIS, 0, 0x840},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = MakeClip(c.name, *c.bytes, c.type, c.loadType, true);
        EXPECT_EQ(clip->GetSoundMode(), 0x4008002u | 0x10u | c.addedBits);
        ASSERT_NE(clip->GetSound(), nullptr);
        EXPECT_EQ(clip->GetSampleCount(), 2205u);
        // The tolerance is just over a millisecond, so a length kept in whole milliseconds passes.
        EXPECT_NEAR(clip->GetLengthSeconds(), 0.1f, 0.0011f);
        EXPECT_EQ(clip->IsStreamed(), c.addedBits == 0x8C0);
        EXPECT_EQ(clip->GetAudioData().empty(), !clip->IsStreamed()) << "a stream from memory keeps its bytes";
        EXPECT_TRUE(clip->ReadyToPlay());
    }
    // Index 3 is the fourth row, the only streamed one, so reordering the rows means changing this
    // index.
    AudioClip* stream = m_Clips[3];
    AudioReports().clear();
    float data[4] = {};
    stream->SetData(data, 4, 0);
    stream->GetData(data, 4, 0);
    EXPECT_EQ(CountReports(kLogModeError, "Cannot set data on streamed sample"), 1u);
    EXPECT_EQ(CountReports(kLogModeError, "Cannot get data from streamed sample"), 1u);
}

// The pool starts with one instance and grows only when a play finds none free. The third play has
// to come after the mix that ends the first two, or it would need a third instance.
TEST_F(AudioClipTest, StreamPoolReusesAFinishedInstance)
{
    AudioClip* clip = MakeClip("stream", EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, Sine(440, 44100, 4410)),
                               AudioKit::kSoundTypeOGGVORBIS, 1);
    ASSERT_TRUE(clip->IsStreamed());
    EXPECT_EQ(clip->GetStreamPoolSize(), 1u);
    AudioSource* first = MakeSource("first", clip);
    AudioSource* second = MakeSource("second", clip);
    first->Play(0);
    second->Play(0);
    EXPECT_EQ(clip->GetStreamPoolSize(), 2u) << "two overlapping plays use two instances";
    RunFrame();
    // The clip lasts 4410 / 44100 = 0.1 s, and 8192 frames outlast that at any output rate below
    // 81920 Hz.
    Mix(8192); // both 0.1 s plays end
    // No frame runs between the mix and this play, so reuse depends on the channel having ended
    // and not on the first source having let go of it.
    AudioSource* third = MakeSource("third", clip);
    third->Play(0);
    EXPECT_EQ(clip->GetStreamPoolSize(), 2u) << "the finished first instance is reused";
    EXPECT_NE(third->GetMainChannel(), nullptr);
    RunFrame();
    EXPECT_EQ(first->GetMainChannel(), nullptr) << "the ended channel is forgotten at its source's next pass";
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(third->IsPlaying());
    // Checks that the reused instance is really heard, since IsPlaying alone would not show a
    // silent stream.
    EXPECT_GT(Rms(Mix(2048)), 0.01);
}

// A stream the handheld's audio-queue codec would decode is asked for as type 24 first; the kit
// refuses it as an unsupported format and the second attempt, as MPEG, succeeds.
TEST_F(AudioClipTest, AStreamedMPEGFallsBackFromTheAudioQueueCodec)
{
    std::vector<uint8_t> mp3 = EncodeSound(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, Sine(440, 44100, 11025));
    ASSERT_FALSE(mp3.empty());
    AudioKit::CreateSoundExInfo exinfo;
    exinfo.cbsize = static_cast<int32_t>(sizeof(exinfo));
    // The sound is handed over as a bare pointer, so this field is what tells the kit how many
    // bytes lie behind it.
    exinfo.length = static_cast<uint32_t>(mp3.size());
    exinfo.suggestedsoundtype = AudioKit::kSoundTypeMPEG;
    // Copied once the other fields are filled in, so the two requests differ in the suggested type
    // alone and the refusal can only come from that.
    AudioKit::CreateSoundExInfo refused = exinfo;
    refused.suggestedsoundtype = AudioKit::kSoundTypeAudioQueue;
    AudioKit::Sound* direct = nullptr;
    // Asking the kit directly proves that it refuses the type. Without this, the manager's success
    // below could not be put down to its second attempt.
    EXPECT_EQ(Kit().createSound(reinterpret_cast<const char*>(mp3.data()), 0x48C0, &refused, &direct), AudioKit::kErrFormat);
    AudioKit::Sound* sound =
        m_Audio->CreateSoundWithExinfo(reinterpret_cast<const char*>(mp3.data()), exinfo, 0x48C0, false);
    ASSERT_NE(sound, nullptr) << m_Audio->GetLastError();
    int32_t type = 0;
    sound->getFormat(&type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, AudioKit::kSoundTypeMPEG);
    uint32_t mode = 0;
    sound->getMode(&mode);
    EXPECT_NE(mode & AudioKit::kModeLoopOff, 0u) << "sounds are made without looping; channels loop";
    // No clip owns this sound, so the test releases it.
    sound->release();
}

// Damaged data: one error naming the clip and the kit's text, no sound, the bytes kept for a
// later attempt, and never a crash.
TEST_F(AudioClipTest, DamagedDataGivesOneErrorNamingTheClipAndNoSound)
{
    const std::vector<float> tone = Sine(440, 44100, 4410);
    std::vector<uint8_t> wav = EncodeSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, tone);
    std::vector<uint8_t> ogg = EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, tone);
    std::vector<uint8_t> mp3 = EncodeSound(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, tone);
    std::vector<uint8_t> random(4000);
    // A fixed seed gives the same bytes on every run. The state wraps modulo 2^32 and its top byte
    // is taken; the first byte is 5.
    uint32_t state = 12345;
    for (uint8_t& b : random)
        b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    // Returns a changed copy, so each row damages one field of an otherwise whole WAV. Offsets 20,
    // 22 and 24 are the header's format tag, channel count and sample rate, all little-endian:
    // {0x34, 0x12} is tag 0x1234. The copy is not bounds-checked, so the offset plus the new bytes
    // must lie within the file.
    auto patched = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> copy = wav;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
        return copy;
    };
    // A short FLAC clip whose stream information announces 566 million frames (the 36-bit count at
    // byte 21 of the stream information, which follows "fLaC" and the block header at byte 8).
    std::vector<uint8_t> flac = EncodeSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, std::vector<float>(4410));
    std::vector<uint8_t> hugeFlac = flac;
    const uint64_t announced = 566000000;
    // Only the low four bits of this byte belong to the count; the high four are part of another
    // field and are kept. The other 32 bits follow big-endian: 566000000 is 0x21BC7980, stored as
    // 21 BC 79 80.
    hugeFlac[21] = static_cast<uint8_t>((hugeFlac[21] & 0xF0) | (announced >> 32));
    for (int i = 0; i < 4; ++i)
        hugeFlac[22 + i] = static_cast<uint8_t>(announced >> (24 - 8 * i));
    std::vector<uint8_t> randomMp3 = random;
    // FF FB opens an MPEG-1 Layer III frame header, so this row starts like a real frame and turns
    // to noise after it.
    randomMp3[0] = 0xFF;
    randomMp3[1] = 0xFB;
    struct Case
    {
        const char* name;
        // Held by value, since each row's bytes are moved into its clip.
        std::vector<uint8_t> bytes;
        int32_t type;
    } cases[] = {
        {"truncated wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 30), AudioKit::kSoundTypeWAV},
        {"random wav", random, AudioKit::kSoundTypeWAV},
        {"truncated ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 60), AudioKit::kSoundTypeOGGVORBIS},
        {"random ogg", random, AudioKit::kSoundTypeOGGVORBIS},
        {"random mpeg", randomMp3, AudioKit::kSoundTypeMPEG},
        {"truncated mpeg", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3), AudioKit::kSoundTypeMPEG},
        {"zero channels", patched(22, {0, 0}), AudioKit::kSoundTypeWAV},
        {"255 channels", patched(22, {255, 0}), AudioKit::kSoundTypeWAV},
        {"zero frequency", patched(24, {0, 0, 0, 0}), AudioKit::kSoundTypeWAV},
        {"unknown format tag", patched(20, {0x34, 0x12}), AudioKit::kSoundTypeWAV},
        {"flac announcing 566 million frames", hugeFlac, AudioKit::kSoundTypeFLAC},
    };
    // The file is under 1000 bytes, yet its patched twin announces frames that would take
    // 1,132,000,000 bytes as 16-bit mono.
    ASSERT_LT(flac.size(), 1000u);
    // The control for the patched FLAC: the same file with its true count makes a sound, so the
    // count alone causes the failure below. The move is fine here because hugeFlac was copied
    // earlier.
    ASSERT_NE(MakeClip("flac", std::move(flac), AudioKit::kSoundTypeFLAC)->GetSound(), nullptr)
        << "the clip whose header is right plays";
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioReports().clear();
        // Taken before the move below empties the vector.
        const size_t size = c.bytes.size();
        AudioClip* clip = MakeClip(c.name, std::move(c.bytes), c.type);
        EXPECT_EQ(clip->GetSound(), nullptr);
        EXPECT_EQ(clip->GetAudioData().size(), size) << "a failed clip keeps its bytes";
        // One error in total, and one each for the clip's name and the kit's text, means that a
        // single report carries both.
        EXPECT_EQ(CountReports(kLogModeError, ""), 1u);
        EXPECT_EQ(CountReports(kLogModeError, std::string("AudioClip '") + c.name + "'"), 1u);
        EXPECT_FALSE(m_Audio->GetLastError().empty());
        EXPECT_EQ(CountReports(kLogModeError, m_Audio->GetLastError()), 1u);
        EXPECT_EQ(clip->CreateChannel(), nullptr);
        EXPECT_EQ(clip->GetSampleCount(), 0u);
    }
    // A clip read with no bytes at all: one error naming it, no sound.
    AudioReports().clear();
    EXPECT_EQ(MakeClip("empty", {}, AudioKit::kSoundTypeWAV)->GetSound(), nullptr);
    EXPECT_EQ(CountReports(kLogModeError, ""), 1u);
    EXPECT_EQ(CountReports(kLogModeError, "AudioClip 'empty': the clip holds no audio data"), 1u);
}
}
