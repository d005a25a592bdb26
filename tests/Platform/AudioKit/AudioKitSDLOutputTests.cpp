// The SDL2 output, through SDL's disk driver: the mixer runs on SDL's audio thread and what it
// mixes reaches the file.

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AudioKit;

TEST(AudioKitSDLOutput, MixesOnSDLsThreadIntoTheDiskDriversFile)
{
    const std::string path = "/tmp/audiokit-sdl-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SetDefaultOutput(kOutputSDL);
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOK);
    SetDefaultOutput(kOutputNoSound);
    int32_t drivers = 0;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(drivers, 1);
    ASSERT_EQ(system->setDSPBufferSize(512, 4), kOK);
    ASSERT_EQ(system->init(100, 0, nullptr), kOK) << "SDL's disk audio driver did not open";
    EXPECT_EQ(system->mixNullOutput(16, nullptr), kErrUnsupported) << "the clock belongs to SDL's thread";

    static float level = 0.5f;
    CreateSoundExInfo exinfo;
    exinfo.length = 44100 * 4;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 44100;
    exinfo.format = kFormatPCMFloat;
    exinfo.pcmreadcallback = [](Sound*, void* data, uint32_t bytes) -> Result {
        for (uint32_t i = 0; i < bytes / 4; ++i)
            static_cast<float*>(data)[i] = level;
        return kOK;
    };
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, kModeOpenUser | kModeLoopNormal | kMode2D, &exinfo, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);

    // Wait (bounded) for SDL's thread to have mixed a few blocks with the channel. The disk driver
    // mixes as fast as it can (no delay), so on a busy machine it may have written many blocks of
    // silence before the channel started: the count starts at playSound.
    uint32_t high = 0, started = 0;
    system->getDSPClock(&high, &started);
    uint32_t low = started;
    for (int i = 0; i < 1000 && low - started < 8192; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        system->getDSPClock(&high, &low);
    }
    EXPECT_GE(low - started, 8192u);
    EXPECT_EQ(system->close(), kOK);
    system->release();

    std::ifstream file(path, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file) << path;
    std::vector<float> samples(static_cast<size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(samples.size() * sizeof(float))) << path;
    std::remove(path.c_str());
    // The first block the channel reaches may start it part of the way in; a later one (two
    // blocks of 512 stereo frames on) holds the level, panned to the centre.
    const auto first = std::find_if(samples.begin(), samples.end(), [](float sample) { return sample != 0.0f; });
    ASSERT_NE(first, samples.end()) << "only silence in " << path;
    const size_t later = static_cast<size_t>(first - samples.begin()) + 2 * 512 * 2;
    ASSERT_LT(later, samples.size()) << path;
    EXPECT_NEAR(samples[later], 0.5f * 0.70710678f, 1e-6);
}
