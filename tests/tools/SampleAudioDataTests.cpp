// The sample Data's audio as the player meets it: the audio manager and the clips the data
// builder generated are read through the persistent manager and start the kit's null output;
// level 0's listener and speaker load with their authored fields and the speaker is heard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/PathNameUtility.h"

using Zentro::GameObject;

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

class SampleAudioDataTest : public testing::Test
{
protected:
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

    void TearDown() override
    {
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        // Components, then game objects and assets, and the managers (the audio one) last.
        std::stable_partition(alive.begin(), alive.end(), [](Object* object) {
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

    Object* Load(const std::string& file, int32_t pathID)
    {
        return m_Persistent->LoadObject(m_Persistent->InstanceIDFromPathAndLocalID(file, pathID));
    }

    std::vector<int32_t> PathIDs(const std::string& name)
    {
        SerializedFile file;
        EXPECT_TRUE(file.InitializeFromFile(kDataFolder + "/" + name, nullptr, 4096, 4, 0, 0));
        std::vector<int32_t> pathIDs;
        file.GetAllObjectIDs(pathIDs);
        return pathIDs;
    }

    AudioManager* LoadAudioManager()
    {
        auto* manager = static_cast<AudioManager*>(Load("mainData", kAudioManagerSlot + 1));
        if (manager != nullptr)
            SetManagerSlot(kAudioManagerSlot, manager);
        return manager;
    }

    std::map<std::string, AudioClip*> LoadClips()
    {
        std::map<std::string, AudioClip*> clips;
        for (int32_t pathID : PathIDs("sharedassets0.assets"))
            if (Object* object = Load("sharedassets0.assets", pathID); Object::InheritsFromClass(object, AudioClip::kClassID))
                clips[object->GetName()] = static_cast<AudioClip*>(object);
        return clips;
    }

    std::unique_ptr<PathNamePersistentManager> m_Persistent;
};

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
    double re = 0.0, im = 0.0;
    const size_t frames = mix.size() / 2;
    for (size_t i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
        re += mix[i * 2 + channel] * std::cos(phase);
        im += mix[i * 2 + channel] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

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
    for (int32_t pathID : PathIDs("mainData"))
    {
        if (pathID >= 24)
        {
            ASSERT_NE(Load("mainData", pathID), nullptr) << "path ID " << pathID;
        }
    }
    const std::map<std::string, AudioClip*> clips = LoadClips();
    ASSERT_EQ(clips.count("Tone440"), 1u);
    AudioClip* tone = clips.at("Tone440");
    EXPECT_TRUE(tone->GetAudioData().empty()) << "a decoded clip drops its bytes";
    auto* source = static_cast<AudioSource*>(FindGameObject("Speaker")->FindComponentOfClass(AudioSource::kClassID));
    ASSERT_NE(source, nullptr);
    manager->Update();

    manager->SetDefaultSpeakerMode(1);
    manager->OnLoadedOrCreated(0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetActiveSpeakerMode(), 1);
    for (const auto& [name, clip] : clips)
        EXPECT_NE(clip->GetSound(), nullptr) << name;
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
    EXPECT_NEAR(peak, 0.125f, 0.01f);
}

TEST_F(SampleAudioDataTest, TheGeneratedClipsDecodeWithTheirAuthoredFormats)
{
    ASSERT_NE(LoadAudioManager(), nullptr);
    const std::map<std::string, AudioClip*> clips = LoadClips();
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
        if (!row.streamed)
        {
            EXPECT_EQ(clip->GetFormat(), row.format);
            // The tone's peak is the generator's amplitude.
            std::vector<float> samples(clip->GetSampleCount() * static_cast<size_t>(row.channels));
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
    for (int32_t pathID : PathIDs("mainData"))
    {
        if (pathID >= 24)
        {
            ASSERT_NE(Load("mainData", pathID), nullptr) << "path ID " << pathID;
        }
    }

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

    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    // 4 units away: the logarithmic roll-off gives 1/4; the curve at 4/50 opens the low-pass to
    // 22000 − 21990 × 0.08 Hz.
    EXPECT_NEAR(lowPass->GetCutoffFrequency(), 22000.0f - 21990.0f * 0.08f, 1.0f);
    std::vector<float> mix(44100 * 2);
    ASSERT_EQ(manager->GetFMODSystem()->mixNullOutput(44100, mix.data()), AudioKit::kOK);
    const double left440 = ToneLevel(mix, 0, 440.0, 44100), left660 = ToneLevel(mix, 0, 660.0, 44100);
    const double right440 = ToneLevel(mix, 1, 440.0, 44100), right660 = ToneLevel(mix, 1, 660.0, 44100);
    EXPECT_GT(left440, 10 * left660) << "the Ogg loop's left channel holds 440 Hz";
    EXPECT_GT(right660, 10 * right440) << "its right channel 660 Hz";
    // Amplitude 0.5, a quarter of it at 4 units; a stereo sound keeps its channels.
    EXPECT_NEAR(left440, 0.125, 0.01);
}
}
