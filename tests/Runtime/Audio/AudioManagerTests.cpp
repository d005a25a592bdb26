// The audio manager's start-up over the kit: what it gives the kit for the project's settings and
// the device it finds, and how it ends when the kit cannot start.

#include "AudioTestSupport.h"
#include "Platform/AudioKit/AudioKitOutput.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace
{
class AudioManagerStart : public AudioFixture
{
protected:
    void TearDown() override
    {
        for (AudioManager* manager : m_Started)
            Object::DestroyObject(manager);
        m_Started.clear();
        AudioKit::SetDefaultOutput(AudioKit::kOutputNoSound);
        AudioFixture::TearDown();
    }

    // A second audio manager with these settings, started as the player starts the one it loads
    // with the project settings (the fixture's own stays in its slot).
    AudioManager* Start(int32_t output, int32_t speakerMode, int32_t bufferSize)
    {
        const int32_t fixtureOutput = AudioManager::GetRequestedOutput();
        AudioManager::SetRequestedOutput(output, 0);
        auto* manager = static_cast<AudioManager*>(Object::Produce(AudioManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        manager->SetDefaultSpeakerMode(speakerMode);
        manager->SetDSPBufferSize(bufferSize);
        manager->OnLoadedOrCreated(kLoadedFromFile);
        AudioManager::SetRequestedOutput(fixtureOutput, 0);
        m_Started.push_back(manager);
        return manager;
    }

    // SDL's disk driver as the device: one driver, a stereo one, that plays into a file. The
    // variables are the process's: the test's end gives back what they were, so the tests after it
    // find SDL's own choice of driver.
    void UseDiskDevice()
    {
        m_DiskFile = "/tmp/zentro-audio-manager-" + std::to_string(getpid()) + ".raw";
        SetVariable("SDL_AUDIODRIVER", "disk");
        SetVariable("SDL_DISKAUDIOFILE", m_DiskFile.c_str());
        SetVariable("SDL_DISKAUDIODELAY", "1");
    }

    ~AudioManagerStart() override
    {
        for (const auto& [name, value] : m_SavedVariables)
        {
            if (value.has_value())
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (!m_DiskFile.empty())
            std::remove(m_DiskFile.c_str());
    }

    std::vector<AudioManager*> m_Started;
    std::string m_DiskFile;

private:
    void SetVariable(const char* name, const char* value)
    {
        const char* old = getenv(name);
        m_SavedVariables.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_SavedVariables;
};

int32_t SpeakerModeOf(AudioManager* manager)
{
    int32_t mode = -1;
    manager->GetFMODSystem()->getSpeakerMode(&mode);
    return mode;
}
} // namespace

// A buffer size of 0 leaves the kit's own; another is given to the kit, in four buffers.
TEST_F(AudioManagerStart, TheBufferSizeReachesTheKitOnlyWhenSet)
{
    AudioKit::System* fresh = nullptr;
    ASSERT_EQ(AudioKit::System_Create(&fresh), AudioKit::kOK);
    uint32_t kitDefault = 0;
    fresh->getDSPBufferSize(&kitDefault, nullptr);
    fresh->release();

    const struct
    {
        int32_t setting;
        uint32_t kitLength;
    } cases[] = {{0, kitDefault}, {256, 256}, {2048, 2048}};
    for (const auto& c : cases)
    {
        AudioManager* manager = Start(AudioKit::kOutputNoSound, 2, c.setting);
        ASSERT_NE(manager->GetFMODSystem(), nullptr) << "buffer size " << c.setting;
        EXPECT_TRUE(manager->GetLastError().empty()) << "buffer size " << c.setting << ": " << manager->GetLastError();
        EXPECT_NE(manager->GetChannelGroup_FMODMaster(), nullptr) << "buffer size " << c.setting << ": started";
        uint32_t length = 0;
        int32_t count = 0;
        manager->GetFMODSystem()->getDSPBufferSize(&length, &count);
        EXPECT_EQ(length, c.kitLength) << "buffer size " << c.setting;
        if (c.setting != 0)
        {
            EXPECT_EQ(count, 4);
        }
    }
}

// The speaker mode given to the kit on a stereo device: a mode above the device's is lowered to
// it, except 7, which is never lowered; a mode below it is kept. Afterwards the manager holds the
// requested mode as the one it started for, so the next load does not restart the kit.
TEST_F(AudioManagerStart, ASpeakerModeAboveTheDevicesIsLoweredButSeven)
{
    UseDiskDevice();
    const struct
    {
        int32_t requested;
        int32_t given;
    } cases[] = {{5, 2}, {3, 2}, {7, 7}, {2, 2}, {1, 1}};
    for (const auto& c : cases)
    {
        AudioManager* manager = Start(AudioKit::kOutputSDL, c.requested, 0);
        ASSERT_NE(manager->GetFMODSystem(), nullptr) << "mode " << c.requested << ": " << manager->GetLastError();
        int32_t drivers = 0;
        manager->GetFMODSystem()->getNumDrivers(&drivers);
        EXPECT_EQ(drivers, 1) << "the disk device";
        EXPECT_EQ(SpeakerModeOf(manager), c.given) << "mode " << c.requested;
        EXPECT_EQ(manager->GetActiveSpeakerMode(), c.requested);
        Object::DestroyObject(manager);
        m_Started.pop_back();
    }
}

// Without an output driver the manager asks for the kit's no-sound output and starts on it.
TEST_F(AudioManagerStart, NoOutputDriverStartsTheNoSoundOutput)
{
    AudioKit::SetDefaultOutput(AudioKit::kOutputNoSound);
    AudioManager* manager = Start(AudioKit::kOutputAutodetect, 2, 0);
    ASSERT_NE(manager->GetFMODSystem(), nullptr) << manager->GetLastError();
    int32_t output = -1;
    manager->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(output, AudioKit::kOutputNoSound);
    EXPECT_EQ(manager->GetFMODSystem()->mixNullOutput(64, nullptr), AudioKit::kOK) << "the null output mixes when asked";
    EXPECT_TRUE(manager->GetLastError().empty()) << manager->GetLastError();
}

// A kit that cannot make its system: the start-up ends with the kit's error text and no system,
// and a later load of the settings starts nothing either.
TEST_F(AudioManagerStart, AFailedSystemCreationLeavesNoSystemAndSaysWhy)
{
    std::vector<AudioKit::System*> taken;
    for (AudioKit::System* system = nullptr; AudioKit::System_Create(&system) == AudioKit::kOK; system = nullptr)
        taken.push_back(system);
    ASSERT_FALSE(taken.empty()) << "the kit made no system at all";
    AudioReports().clear();
    AudioManager* manager = Start(AudioKit::kOutputNoSound, 2, 0);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetLastError(), AudioKit::ErrorText(AudioKit::kErrMemory));
    ASSERT_FALSE(AudioReports().empty());
    EXPECT_EQ(AudioReports().back().message, "FMOD failed to initialize ... " + manager->GetLastError());
    manager->OnLoadedOrCreated(kLoadedFromFile);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    for (AudioKit::System* system : taken)
        system->release();
}
