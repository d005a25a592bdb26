// The sample Data's audio as the player meets it: the audio manager and the clips the data
// builder generated are read through the persistent manager and start the kit's null output;
// level 0, loaded as the player loads its first level (scene objects, not assets), brings its
// listener and speaker with their authored fields and the speaker is heard; the
// clip streamed from the shared assets' resource file plays its bytes there, and damaged resource
// files give one error.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "Classes/RegistrationTables.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"

using Zentro::GameObject;

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;
// Both resource-file tests find the clip by this name, and the damage test also searches the
// console text for it.
const char* const kStreamedClip = "StreamedTones";

// A file that can't be opened gives an empty vector rather than a failure, so callers check the
// size before they index into the result.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Returns void because ASSERT_TRUE needs that. A failed write marks the test as failed but returns
// only from this helper, so the calling test runs on.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(stream.good()) << path;
}

// Counts matches that don't overlap, as the search resumes after the whole needle: "aa" in "aaaa"
// gives 2. The needle must not be empty, or the search would never advance.
size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

class SampleAudioDataTest : public testing::Test
{
protected:
    // The null output is requested before any test loads the audio manager. The class steps keep a
    // fixed order: registration, class initialisation, message IDs, the per-class initialisers,
    // then the dispatch tables. The current directory becomes the data folder because Load is
    // given bare names such as "mainData".
    void SetUp() override
    {
        AudioManager::SetRequestedOutput(AudioKit::kOutputNoSound);
        RegisterAllPlayerClasses();
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.BuildDispatchTables();
        m_Persistent = std::make_unique<PathNamePersistentManager>(0, 2);
        SetCurrentDirectory(kDataFolder);
        ResetPlayerLevelState();
    }

    // Undoes SetUp in dependency order: the objects go while the persistent manager and the class
    // tables still exist, then the persistent manager, then the global hooks, and the classes
    // last.
    void TearDown() override
    {
        DestroyPreloadManager();
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        // Components, then game objects and assets, and the managers (the audio one) last.
        std::stable_partition(alive.begin(), alive.end(), [](Object* object) {
            // The two stable partitions together give the three groups. For example [manager,
            // clip, source] becomes [clip, source, manager] here, and the second partition makes
            // it [source, clip, manager]. Swapping the two would put the non-component managers'
            // split last and let assets come ahead of components.
            return !Object::InheritsFromClass(object, GameManager::kClassID);
        });
        std::stable_partition(alive.begin(), alive.end(), [](Object* object) {
            return Object::InheritsFromClass(object, Zentro::Component::kClassID);
        });
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Persistent.reset();
        GameObject::SetHierarchyCollector(nullptr);
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        ResetPlayerLevelState();
    }

    // Turns the file name and path ID into an instance ID and loads that object. The type is not
    // checked here, so a caller that casts the result has to know the class or test it first.
    Object* Load(const std::string& file, int32_t pathID)
    {
        return m_Persistent->LoadObject(m_Persistent->InstanceIDFromPathAndLocalID(file, pathID));
    }

    // Opens the file a second time, apart from the persistent manager, just to list its object
    // IDs; nothing is loaded. The check is an EXPECT because a fatal assertion can't be used in a
    // function that returns a value.
    std::vector<int32_t> PathIDs(const std::string& name)
    {
        SerializedFile file;
        EXPECT_TRUE(file.InitializeFromFile(kDataFolder + "/" + name, nullptr, 4096, 4, 0, 0));
        std::vector<int32_t> pathIDs;
        file.GetAllObjectIDs(pathIDs);
        return pathIDs;
    }

    // The manager's path ID in mainData is its slot number plus one. The loaded object is also put
    // in its manager slot, and the tests call this before they load clips or the level. A null
    // result leaves the slot alone and is left for the test to assert on.
    AudioManager* LoadAudioManager()
    {
        auto* manager = static_cast<AudioManager*>(Load("mainData", kAudioManagerSlot + 1));
        if (manager != nullptr)
            SetManagerSlot(kAudioManagerSlot, manager);
        return manager;
    }

    // Loads every object in the shared assets, not just the clips, and keeps those whose class is
    // AudioClip. Two clips of one name would leave the later one in the map, so a count of 1 in
    // the tests proves presence, not uniqueness. The map doesn't own the clips; TearDown destroys
    // them.
    std::map<std::string, AudioClip*> LoadClips()
    {
        std::map<std::string, AudioClip*> clips;
        for (int32_t pathID : PathIDs("sharedassets0.assets"))
            if (Object* object = Load("sharedassets0.assets", pathID); Object::InheritsFromClass(object, AudioClip::kClassID))
                clips[object->GetName()] = static_cast<AudioClip*>(object);
        return clips;
    }

    // Made in SetUp and released in TearDown after the objects loaded through it have been
    // destroyed.
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
};

// Scans the live game objects and returns the first with this name, or null. Objects appear here
// only once a level has been loaded.
GameObject* FindGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (name == object->GetName())
            return static_cast<GameObject*>(object);
    return nullptr;
}

// The magnitude of one frequency in one channel of an interleaved stereo mix.
double ToneLevel(const std::vector<float>& mix, int channel, double frequency, int rate)
{
    // Correlates the channel with a cosine and a sine, so the tone's starting phase doesn't
    // matter. A tone of amplitude A over whole cycles sums to A × frames / 2, which the factor 2 /
    // frames turns back into A. Other whole-cycle tones cancel to nearly 0.
    double re = 0.0, im = 0.0;
    // Two floats make a frame, so 88200 values are 44100 frames. The mix must not be empty, since
    // the result is divided by this count.
    const size_t frames = mix.size() / 2;
    for (size_t i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
        re += mix[i * 2 + channel] * std::cos(phase);
        im += mix[i * 2 + channel] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

// Checks the settings twice: as the manager's own fields, and as the running kit reports them. A
// value that was read from the file but never handed to the kit would pass the first check and
// fail the second.
TEST_F(SampleAudioDataTest, TheManagerStartsTheKitWithTheProjectSettings)
{
    AudioManager* manager = LoadAudioManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetDSPBufferSize(), 1024);
    EXPECT_EQ(manager->GetDefaultSpeakerMode(), 2);
    ASSERT_NE(manager->GetFMODSystem(), nullptr) << manager->GetLastError();
    EXPECT_EQ(manager->GetActiveSpeakerMode(), 2);
    uint32_t length = 0;
    int32_t count = 0;
    manager->GetFMODSystem()->getDSPBufferSize(&length, &count);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(count, 4);
    ASSERT_NE(manager->GetScriptBufferSizes(), nullptr);
    EXPECT_EQ(manager->GetScriptBufferSizes()->readerCapacity, 4096u);
    EXPECT_EQ(manager->GetScriptBufferSizes()->filterCapacity, 6144u) << "1024 frames × max(2 outputs, 6 inputs)";
}

// A changed speaker mode restarts the kit: every clip is made again (decoded ones re-read from
// their file, their bytes having gone at the first load) and the sources play on.
TEST_F(SampleAudioDataTest, AKitRestartRereadsTheClipsAndRebuildsTheSources)
{
    AudioManager* manager = LoadAudioManager();
    ASSERT_NE(manager, nullptr);
    PlayerLoadFirstLevel();
    const std::map<std::string, AudioClip*> clips = LoadClips();
    ASSERT_EQ(clips.count("Tone440"), 1u);
    AudioClip* tone = clips.at("Tone440");
    EXPECT_TRUE(tone->GetAudioData().empty()) << "a decoded clip drops its bytes";
    auto* source = static_cast<AudioSource*>(FindGameObject("Speaker")->FindComponentOfClass(AudioSource::kClassID));
    ASSERT_NE(source, nullptr);
    manager->Update();

    // Setting the mode is followed by a hand-made call of the load callback, and the checks below
    // expect the kit to be running in the new mode after it.
    manager->SetDefaultSpeakerMode(1);
    manager->OnLoadedOrCreated(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetActiveSpeakerMode(), 1);
    for (const auto& [name, clip] : clips)
        EXPECT_NE(clip->GetSound(), nullptr) << name;
    // 44100 samples are the clip's one second at 44100 Hz. As its bytes were already dropped, this
    // count shows that they were read from the file again.
    EXPECT_EQ(tone->GetSampleCount(), 44100u);
    EXPECT_NE(source->GetWetGroup(), nullptr) << "the source's groups are made again";
    EXPECT_EQ(manager->GetFirstListener()->GetGameObject(), FindGameObject("Main Camera"));
    source->Play(0);
    manager->Update();
    std::vector<float> mix(8192 * 2);
    ASSERT_EQ(manager->GetFMODSystem()->mixNullOutput(8192, mix.data()), AudioKit::kOK);
    float peak = 0.0f;
    for (float v : mix)
        peak = std::max(peak, std::fabs(v));
    // The generated amplitude of 0.5, cut to a quarter by the roll-off at 4 units, is 0.125. The
    // 8192 frames last about 0.19 s at 44100 Hz, long enough for many cycles of the tone to reach
    // their peak.
    EXPECT_NEAR(peak, 0.125f, 0.01f);
}

TEST_F(SampleAudioDataTest, TheGeneratedClipsDecodeWithTheirAuthoredFormats)
{
    ASSERT_NE(LoadAudioManager(), nullptr);
    const std::map<std::string, AudioClip*> clips = LoadClips();
    // One row per generated clip, found by name. The format column is compared only for clips that
    // aren't streamed, so the value in the TwoTones row takes no part in the test.
    const struct
    {
        const char* name;
        int32_t type, format, channels, frequency;
        bool is3D, streamed;
        float seconds;
    } rows[] = {
        {"Tone440", AudioKit::kSoundTypeWAV, AudioKit::kFormatPCM16, 1, 44100, true, false, 1.0f},
        {"TwoTones", AudioKit::kSoundTypeOGGVORBIS, AudioKit::kFormatPCM16, 2, 44100, true, true, 2.0f},
        {"Deep24", AudioKit::kSoundTypeWAV, AudioKit::kFormatPCM24, 1, 48000, false, false, 0.5f},
        {"Blip", AudioKit::kSoundTypeMPEG, AudioKit::kFormatPCM16, 1, 44100, false, false, 0.3f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto found = clips.find(row.name);
        ASSERT_NE(found, clips.end());
        AudioClip* clip = found->second;
        ASSERT_NE(clip->GetSound(), nullptr);
        EXPECT_EQ(clip->GetType(), row.type);
        EXPECT_EQ(clip->GetChannelCount(), row.channels);
        EXPECT_EQ(clip->GetFrequency(), row.frequency);
        EXPECT_EQ(clip->Is3D(), row.is3D);
        EXPECT_EQ(clip->IsStreamed(), row.streamed);
        // The MPEG encoder pads the start and the end by up to two frames of 1152 samples.
        EXPECT_NEAR(clip->GetLengthSeconds(), row.seconds, row.type == AudioKit::kSoundTypeMPEG ? 0.06f : 0.001f);
        // The length margin above follows from the padding: two frames of 1152 are 2304 samples,
        // about 0.052 s at 44100 Hz, which fits in 0.06 s. Format and samples are checked only for
        // the decoded clips.
        if (!row.streamed)
        {
            EXPECT_EQ(clip->GetFormat(), row.format);
            // The tone's peak is the generator's amplitude.
            std::vector<float> samples(clip->GetSampleCount() * static_cast<size_t>(row.channels));
            // The count passed is in frames, while the buffer holds frames × channels floats.
            clip->GetData(samples.data(), static_cast<int32_t>(clip->GetSampleCount()), 0);
            float peak = 0.0f;
            for (float v : samples)
                peak = std::max(peak, std::fabs(v));
            EXPECT_NEAR(peak, 0.5f, 0.02f);
        }
    }
}

TEST_F(SampleAudioDataTest, LevelZerosSpeakerIsHeardByTheCamerasListener)
{
    AudioManager* manager = LoadAudioManager();
    ASSERT_NE(manager, nullptr);
    PlayerLoadFirstLevel();

    GameObject* camera = FindGameObject("Main Camera");
    GameObject* speaker = FindGameObject("Speaker");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(speaker, nullptr);
    auto* listener = static_cast<AudioListener*>(camera->FindComponentOfClass(AudioListener::kClassID));
    auto* source = static_cast<AudioSource*>(speaker->FindComponentOfClass(AudioSource::kClassID));
    auto* lowPass = static_cast<AudioLowPassFilter*>(speaker->FindComponentOfClass(AudioLowPassFilter::kClassID));
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(lowPass, nullptr);
    EXPECT_EQ(manager->GetFirstListener(), listener);
    ASSERT_NE(source->GetAudioClip(), nullptr);
    EXPECT_STREQ(source->GetAudioClip()->GetName(), "TwoTones");
    EXPECT_TRUE(source->GetLoop());
    EXPECT_EQ(source->GetRolloffMode(), AudioSource::kRolloffLogarithmic);
    EXPECT_EQ(source->GetMinDistance(), 1.0f);
    EXPECT_EQ(source->GetMaxDistance(), 50.0f);
    EXPECT_EQ(lowPass->GetCustomLowpassLevelCurve().GetKeyCount(), 2);
    EXPECT_TRUE(source->IsPlaying()) << "play on awake";

    // The distance-dependent values are read only after these updates. With the speaker 4 units
    // away and a maximum distance of 50, the curve is read at 0.08, so the cutoff is 22000 −
    // 1759.2 = 20240.8 Hz. That lies far above both tones, so the filter barely touches the levels
    // measured below.
    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    // 4 units away: the logarithmic roll-off gives 1/4; the curve at 4/50 opens the low-pass to
    // 22000 − 21990 × 0.08 Hz.
    EXPECT_NEAR(lowPass->GetCutoffFrequency(), 22000.0f - 21990.0f * 0.08f, 1.0f);
    // One second at 44100 Hz holds exactly 440 and 660 cycles of the two tones, so neither leaks
    // into the other's level. It also stays within the clip's two seconds.
    std::vector<float> mix(44100 * 2);
    ASSERT_EQ(manager->GetFMODSystem()->mixNullOutput(44100, mix.data()), AudioKit::kOK);
    // Both tones are measured in both channels, so swapped or mixed-down channels fail the ratio
    // checks even when the overall loudness is right.
    const double left440 = ToneLevel(mix, 0, 440.0, 44100), left660 = ToneLevel(mix, 0, 660.0, 44100);
    const double right440 = ToneLevel(mix, 1, 440.0, 44100), right660 = ToneLevel(mix, 1, 660.0, 44100);
    EXPECT_GT(left440, 10 * left660) << "the Ogg loop's left channel holds 440 Hz";
    EXPECT_GT(right660, 10 * right440) << "its right channel 660 Hz";
    // Amplitude 0.5, a quarter of it at 4 units; a stereo sound keeps its channels.
    EXPECT_NEAR(left440, 0.125, 0.01);
}

// The streamed clip's record names its bytes' place in "sharedassets0.assets.resS"; the clip keeps
// that place (no bytes of its own), streams from the file and plays, through the null output, what
// libsndfile decodes from that byte range.
TEST_F(SampleAudioDataTest, AClipStreamedFromTheResourceFilePlaysTheBytesOfItsRange)
{
    AudioManager* manager = LoadAudioManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetFMODSystem(), nullptr) << manager->GetLastError();
    int32_t outputRate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&outputRate, nullptr, nullptr);
    ASSERT_EQ(outputRate, 44100) << "the block is compared sample for sample at the clip's rate";
    const std::map<std::string, AudioClip*> clips = LoadClips();
    ASSERT_EQ(clips.count(kStreamedClip), 1u);
    AudioClip* clip = clips.at(kStreamedClip);
    const AudioClip::ResourceRef& place = clip->GetResourceRef();
    const std::string imagePath = kDataFolder + "/sharedassets0.assets.resS";
    // Both paths are made canonical first, so a relative and an absolute spelling of the same file
    // compare equal.
    EXPECT_EQ(std::filesystem::weakly_canonical(place.path), std::filesystem::weakly_canonical(imagePath));
    EXPECT_TRUE(clip->GetAudioData().empty());
    EXPECT_EQ(clip->GetLoadType(), AudioClip::kStreamFromDisc);
    EXPECT_TRUE(clip->IsStreamed());
    // The mask keeps bits 6 to 11. Comparing with 0xC0 demands that the lowest two are set and the
    // other four are clear.
    EXPECT_EQ(clip->GetSoundMode() & 0xFC0u, 0xC0u) << "software, create-stream, not from memory";
    ASSERT_NE(clip->GetSound(), nullptr) << manager->GetLastError();
    EXPECT_EQ(clip->GetType(), AudioKit::kSoundTypeWAV);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_EQ(clip->GetSampleCount(), 22050u);

    // The oracle: libsndfile reading the range's bytes as a file of their own.
    const std::vector<uint8_t> image = ReadFileBytes(imagePath);
    // The offset is widened to 64 bits before the addition, so a large sum can't wrap around and
    // pass. The iterators below rely on this bound.
    ASSERT_LE(static_cast<uint64_t>(place.offset) + place.size, image.size());
    // The process ID in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const std::string rangePath = testing::TempDir() + "/streamed-range-" + std::to_string(getpid()) + ".wav";
    WriteFileBytes(rangePath, std::vector<uint8_t>(image.begin() + place.offset,
                                                   image.begin() + place.offset + place.size));
    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // empty braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(rangePath.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> source(static_cast<size_t>(info.frames) * 2);
    // sf_readf_float counts frames, not single values, so the buffer needs frames × 2 floats. The
    // channel check above must therefore come first.
    ASSERT_EQ(sf_readf_float(file, source.data(), info.frames), info.frames);
    sf_close(file);

    AudioKit::Channel* channel = clip->CreateChannel();
    ASSERT_NE(channel, nullptr) << manager->GetLastError();
    ASSERT_EQ(channel->setPaused(false), AudioKit::kOK);
    std::vector<float> mix(8192 * 2);
    ASSERT_EQ(manager->GetFMODSystem()->mixNullOutput(8192, mix.data()), AudioKit::kOK);
    float worst = 0.0f, peak = 0.0f;
    // Both buffers are interleaved stereo, so one index compares the same sample of the same
    // channel. The block covers the first 8192 of the clip's 22050 frames.
    for (size_t i = 0; i < mix.size(); ++i)
    {
        worst = std::max(worst, std::fabs(mix[i] - source[i]));
        peak = std::max(peak, std::fabs(mix[i]));
    }
    EXPECT_LT(worst, 1e-6f) << "a 2-D stereo clip at pan 0 plays its samples unchanged";
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    // 8192 frames hold about 61.3 cycles of 330 Hz, not a whole number, so some of each tone leaks
    // into the other's level. A ratio of 10 is tested instead of an exact amplitude.
    EXPECT_GT(ToneLevel(mix, 0, 330.0, 44100), 10 * ToneLevel(mix, 0, 550.0, 44100));
    EXPECT_GT(ToneLevel(mix, 1, 550.0, 44100), 10 * ToneLevel(mix, 1, 330.0, 44100));
}

// A copy of the shared assets with a missing or damaged resource file beside it: the streamed clip
// loads with one error naming the clip and the file, and has no sound.
TEST_F(SampleAudioDataTest, DamagedResourceFilesGiveTheStreamedClipOneErrorAndNoSound)
{
    ASSERT_NE(LoadAudioManager(), nullptr);
    // The clip's path ID in the built file, found by its name.
    int32_t streamedPathID = 0;
    // The copies made below keep the object IDs of the built file, so the ID found here also finds
    // the clip in each copy.
    for (int32_t pathID : PathIDs("sharedassets0.assets"))
        if (Object* object = Load("sharedassets0.assets", pathID); object != nullptr && kStreamedClip == std::string(object->GetName()))
            streamedPathID = pathID;
    ASSERT_NE(streamedPathID, 0);
    const AudioClip::ResourceRef place =
        static_cast<AudioClip*>(Load("sharedassets0.assets", streamedPathID))->GetResourceRef();
    // A range of more than 44 bytes makes sure that the 30-byte size used below really shortens
    // the clip.
    ASSERT_GT(place.size, 44u);
    const std::vector<uint8_t> assets = ReadFileBytes(kDataFolder + "/sharedassets0.assets");
    const std::vector<uint8_t> image = ReadFileBytes(kDataFolder + "/sharedassets0.assets.resS");
    ASSERT_FALSE(assets.empty());
    // The undamaged image holds the whole range, so each case fails through its own damage only,
    // and the slice taken for the second case stays inside the vector.
    ASSERT_GE(image.size(), static_cast<size_t>(place.offset) + place.size);

    // The record's ("ri_size", "ri_offset") pair, found once in the assets file.
    uint32_t pair[2] = {place.size, place.offset};
    auto at = std::search(assets.begin(), assets.end(), reinterpret_cast<const uint8_t*>(pair),
                          reinterpret_cast<const uint8_t*>(pair) + sizeof pair);
    ASSERT_NE(at, assets.end());
    // The second search starts one byte after the first match and must find nothing. With two
    // matches, the patch might change bytes that aren't the clip's record.
    ASSERT_EQ(std::search(at + 1, assets.end(), reinterpret_cast<const uint8_t*>(pair),
                          reinterpret_cast<const uint8_t*>(pair) + sizeof pair), assets.end());
    // Kept as an index, since an iterator into the original bytes would be no use in the copies.
    const size_t pairAt = static_cast<size_t>(at - assets.begin());
    // The size comes first in the pair, so writing four bytes at its start changes the size and
    // leaves the offset as it was. With 0xFFFFFFF0, a 32-bit sum would wrap for an offset of 16 or
    // more (100 would give 84) and seem to lie inside the file; the case expects the end-of-file
    // error all the same.
    auto withSize = [&](uint32_t size) {
        std::vector<uint8_t> copy = assets;
        std::memcpy(copy.data() + pairAt, &size, sizeof size);
        return copy;
    };

    // Each case pairs the assets bytes with an optional resource file and the kit's error text
    // that the load must report. The 30-byte case stays within the file but ends too early to be a
    // sound, so it expects a format error instead of an end-of-file one.
    const struct
    {
        const char* name;
        std::vector<uint8_t> assets;
        bool writeImage;
        std::vector<uint8_t> image;
        const char* kitText;
    } cases[] = {
        {"missing resource file", assets, false, {}, AudioKit::ErrorText(AudioKit::kErrFileNotFound)},
        {"range past the end", assets, true,
         std::vector<uint8_t>(image.begin(), image.begin() + place.offset + place.size / 2),
         AudioKit::ErrorText(AudioKit::kErrFileEOF)},
        {"range past the end of a size", withSize(0xFFFFFFF0u), true, image, AudioKit::ErrorText(AudioKit::kErrFileEOF)},
        {"truncated encoded data", withSize(30), true, image, AudioKit::ErrorText(AudioKit::kErrFormat)},
    };
    const std::string root = testing::TempDir() + "/damaged-resource-files-" + std::to_string(getpid());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index, 0 to 3. A folder per case gives each copy a path of its own, and so a clip that
        // hasn't been loaded before.
        const std::string folder = root + "/" + std::to_string(&c - cases);
        // A folder left by an earlier run with the same process ID could still hold a resource
        // file, which would spoil the missing-file case.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/sharedassets0.assets";
        WriteFileBytes(path, c.assets);
        if (c.writeImage)
            WriteFileBytes(path + ".resS", c.image);
        // Capturing starts after the files are written and ends right after the load, so the
        // counts below cover this load's output alone.
        ConsoleCapture capture;
        auto* clip = dynamic_cast<AudioClip*>(Load(path, streamedPathID));
        const std::string output = capture.Take();
        ASSERT_NE(clip, nullptr) << output;
        EXPECT_EQ(clip->GetSound(), nullptr);
        // The clip must look beside the copied assets file. Had it gone back to the data folder,
        // it would have found the intact resource file.
        EXPECT_EQ(std::filesystem::weakly_canonical(clip->GetResourceRef().path),
                  std::filesystem::weakly_canonical(path + ".resS"));
        // This counts messages about any clip and the next line those about the streamed one. Both
        // being 1 means a single error that names the right clip.
        EXPECT_EQ(CountOf(output, "AudioClip '"), 1u) << output;
        EXPECT_EQ(CountOf(output, std::string("AudioClip '") + kStreamedClip + "'"), 1u) << output;
        EXPECT_EQ(CountOf(output, clip->GetResourceRef().path), 1u) << output;
        EXPECT_EQ(CountOf(output, c.kitText), 1u) << output;
        EXPECT_EQ(clip->GetSampleCount(), 0u);
    }
}
}
