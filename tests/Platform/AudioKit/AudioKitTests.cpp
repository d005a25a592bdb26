// The audio kit's object model through its null output: handles, stealing, the DSP clock and
// delayed starts, groups and DSP read callbacks, the roll-off callback, user PCM sounds, sounds
// from a byte range of a file and the results callers rely on.

#include "Platform/AudioKit/AudioKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <unistd.h>

using namespace AudioKit;

namespace
{
// A user PCM sound's samples: a constant level, or a counter 0, 1, 2 ... (÷ 1000) per frame.
struct PCMSource
{
    // The value of each sample while ramp is false.
    float level = 0.5f;
    bool ramp = false;
    // The next value of the ramp. It carries on from one read to the next, and SetPCMPosition
    // moves it.
    uint32_t nextFrame = 0;
    // The size in bytes of each read, in call order.
    std::vector<uint32_t> readSizes;
    // The frame positions the kit has asked for, in call order.
    std::vector<uint32_t> positions;
};

// Finds its PCMSource through the sound's user data and fills the whole buffer with floats, four
// bytes each. The ramp advances once per sample, which equals once per frame only for mono sounds.
Result ReadPCM(Sound* sound, void* data, uint32_t bytes)
{
    void* user = nullptr;
    sound->getUserData(&user);
    auto* source = static_cast<PCMSource*>(user);
    source->readSizes.push_back(bytes);
    auto* out = static_cast<float*>(data);
    for (uint32_t i = 0; i < bytes / 4; ++i)
        out[i] = source->ramp ? static_cast<float>(source->nextFrame++) / 1000.0f : source->level;
    return kOK;
}

// Records the request and moves the ramp, so the samples read after a seek show which frame they
// belong to.
Result SetPCMPosition(Sound* sound, int32_t, uint32_t position, uint32_t)
{
    void* user = nullptr;
    sound->getUserData(&user);
    auto* source = static_cast<PCMSource*>(user);
    source->positions.push_back(position);
    source->nextFrame = position;
    return kOK;
}

// Gives each test a running system on the null output with 100 channels and blocks of 256 frames.
// Nothing is mixed until a test calls for it, so results do not depend on timing.
class AudioKitTest : public ::testing::Test
{
protected:
    // The output and the buffer size are set before init, which starts the system with them.
    void SetUp() override
    {
        ASSERT_EQ(System_Create(&system), kOK);
        ASSERT_EQ(system->setOutput(kOutputNoSound), kOK);
        ASSERT_EQ(system->setDSPBufferSize(256, 4), kOK);
        ASSERT_EQ(system->init(100, 0, nullptr), kOK);
    }
    // Releases whatever the pointer holds at the end, so a test that replaces the system must
    // leave a live one here.
    void TearDown() override { system->release(); }

    // Creates a float sound fed by ReadPCM. The kit gets the address of source, so the source must
    // outlive the sound's use.
    Sound* UserSound(PCMSource& source, uint32_t frames, uint32_t mode = kMode2D | kModeLoopOff,
                     int channels = 1)
    {
        CreateSoundExInfo exinfo;
        exinfo.cbsize = sizeof exinfo;
        // The length is in bytes: 300 mono frames are 1200.
        exinfo.length = frames * 4 * channels;
        exinfo.numchannels = channels;
        exinfo.defaultfrequency = 44100;
        exinfo.format = kFormatPCMFloat;
        // Streams read through a buffer of this many frames, which bounds one read of a mono sound
        // to 400 bytes.
        exinfo.decodebuffersize = 100;
        exinfo.pcmreadcallback = ReadPCM;
        exinfo.pcmsetposcallback = SetPCMPosition;
        exinfo.userdata = &source;
        Sound* sound = nullptr;
        // An ASSERT macro cannot be used in a function that returns a value, so a failure is
        // recorded and the pointer is returned as it is.
        EXPECT_EQ(system->createSound(nullptr, mode | kModeOpenUser | kModeSoftware, &exinfo, &sound), kOK);
        return sound;
    }

    // Mixes exactly this many frames and moves the DSP clock by as many. The result is interleaved
    // stereo: frame i is at 2i on the left and 2i + 1 on the right.
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(frames * 2);
        EXPECT_EQ(system->mixNullOutput(frames, out.data()), kOK);
        return out;
    }

    // The clock is 64 bits wide and comes in two halves.
    uint64_t Clock()
    {
        uint32_t high = 0, low = 0;
        system->getDSPClock(&high, &low);
        return (static_cast<uint64_t>(high) << 32) | low;
    }

    System* system = nullptr;
};
} // namespace

// A handle names one playing of a sound, not the voice that plays it. It goes stale when the sound
// ends, is stopped, or its system is released, and calls on it then return an error without
// reaching the voice's next user.
TEST_F(AudioKitTest, EndedAndStolenChannelsAnswerInvalidHandle)
{
    PCMSource source;
    Sound* sound = UserSound(source, 300);
    Channel* first = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &first), kOK);
    bool playing = false;
    EXPECT_EQ(first->isPlaying(&playing), kOK);
    EXPECT_TRUE(playing);
    Mix(512);   // the 300-frame one-shot ends
    EXPECT_EQ(first->isPlaying(&playing), kErrInvalidHandle);
    // The flag was true before the call, so the failed call must have written false.
    EXPECT_FALSE(playing);
    EXPECT_EQ(first->setVolume(0.5f), kErrInvalidHandle);

    Channel* second = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &second), kOK);
    EXPECT_NE(first, second);   // same voice, new generation
    // The old handle refers to the voice now used by second; the next line shows that this call
    // did not stop it.
    EXPECT_EQ(first->stop(), kErrInvalidHandle);
    EXPECT_EQ(second->stop(), kOK);
    EXPECT_EQ(second->stop(), kErrInvalidHandle);

    // a handle kept from a released system names nothing in the next one
    ASSERT_EQ(system->playSound(0, sound, false, &first), kOK);
    system->release();
    ASSERT_EQ(System_Create(&system), kOK);
    ASSERT_EQ(system->setOutput(kOutputNoSound), kOK);
    ASSERT_EQ(system->init(100, 0, nullptr), kOK);
    PCMSource again;
    Sound* next = UserSound(again, 300);
    Channel* fresh = nullptr;
    // Channel 0 is asked for by number in both systems, so the old and the new handle refer to the
    // same slot and only the handle itself can tell them apart.
    ASSERT_EQ(system->playSound(0, next, false, &fresh), kOK);
    EXPECT_EQ(first->isPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(fresh->isPlaying(&playing), kOK);
}

// The mixer has the 100 channels given to init, and the loop fills them all. The next sound has to
// take a voice: less important ones go first, and among equals the oldest.
TEST_F(AudioKitTest, AFullMixerStealsTheLeastImportantOldestVoice)
{
    PCMSource source;
    // The sound loops and the channels are paused, so no voice comes free by itself.
    Sound* sound = UserSound(source, 1000, kMode2D | kModeLoopNormal);
    std::vector<Channel*> channels(100);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(system->playSound(-1, sound, true, &channels[i]), kOK) << i;
        // A lower number is more important. Channel 0 is the oldest but has priority 0, so the
        // choice falls on channel 1.
        channels[i]->setPriority(i == 0 ? 0 : 128);
    }
    Channel* extra = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, true, &extra), kOK);
    bool playing = false;
    EXPECT_EQ(channels[0]->isPlaying(&playing), kOK) << "the important voice stays";
    EXPECT_EQ(channels[1]->isPlaying(&playing), kErrInvalidHandle) << "the oldest of the rest is stolen";
    EXPECT_EQ(channels[2]->isPlaying(&playing), kOK);

    // The handle in channels[1] is already stale, so this does nothing for the voice it lost. That
    // voice now belongs to extra, which is set separately below.
    for (Channel* c : channels)
        c->setPriority(0);
    extra->setPriority(0);
    Channel* refused = nullptr;
    // With all voices at the highest importance none may be taken, so playSound fails instead of
    // cutting one off.
    EXPECT_EQ(system->playSound(-1, sound, true, &refused), kErrChannelAlloc);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(AudioKitTest, DelayedStartBeginsAtTheDSPClockSample)
{
    PCMSource source;
    Sound* sound = UserSound(source, 5000);
    // Moves the clock off zero, so a start time counted from the beginning of the next mix instead
    // of from the clock would fail. It also shows that the clock advances by the frames asked for,
    // not by whole blocks.
    Mix(300);
    const uint64_t clock = Clock();
    EXPECT_EQ(clock, 300u);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
    // The lock keeps the mixer from running between the delay and the unpause, so the channel
    // cannot start before its time is known.
    system->lockDSP();
    // The start is absolute: 300 + 700 = 1000, which is frame 700 of the mix below. As 700 is not
    // a multiple of the 256-frame block, the sound must be able to begin inside a block.
    const uint64_t start = clock + 700;
    EXPECT_EQ(channel->setDelay(kDelayDSPClockStart, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start)), kOK);
    channel->setPaused(false);
    system->unlockDSP();
    const std::vector<float> out = Mix(1024);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(out[i * 2] != 0.0f, i >= 700) << "frame " << i;
    // A centred mono sound reaches each side with cos 45°, so the level is 0.5 × 0.7071 = 0.3536.
    EXPECT_NEAR(out[700 * 2], 0.5f * std::cos(3.14159265f / 4), 1e-6);

    // a start in the high half of the clock never comes in this test
    Channel* waiting = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &waiting), kOK);
    // A high half of 1 means sample 4294967296, more than 27 hours away at 44100 Hz.
    waiting->setDelay(kDelayDSPClockStart, 1, 0);
    // The first sound still has frames left and would break the check for silence.
    channel->stop();
    const std::vector<float> silent = Mix(512);
    bool playing = false;
    EXPECT_EQ(waiting->isPlaying(&playing), kOK);
    EXPECT_TRUE(playing) << "a channel waiting for its start is playing";
    for (float x : silent)
        ASSERT_EQ(x, 0.0f);
}

TEST_F(AudioKitTest, TheClockMovesOnlyWhenTheNullOutputIsAskedAndWaitsForTheLock)
{
    EXPECT_EQ(Clock(), 0u);
    // update does its work without mixing, so the clock must stay where it is.
    system->update();
    EXPECT_EQ(Clock(), 0u);
    system->lockDSP();
    // Written by the mixer thread and read by this one, hence atomic.
    std::atomic<bool> mixed{false};
    std::thread mixer([&] {
        // Without a buffer the mix is thrown away, but the clock still moves.
        system->mixNullOutput(256, nullptr);
        mixed = true;
    });
    const uint64_t underLock = Clock();
    const bool mixedUnderLock = mixed;
    // The unlock has to come before the join: the mixer thread waits for the lock, and joining it
    // first would never return.
    system->unlockDSP();
    mixer.join();
    EXPECT_EQ(underLock, 0u);
    EXPECT_FALSE(mixedUnderLock);
    EXPECT_EQ(Clock(), 256u);
}

// Follows one signal through a group: the channels are summed, pass through the group's units, and
// are scaled by its volume on the way to the master group.
TEST_F(AudioKitTest, GroupsSumThroughTheirDSPsAndVolumes)
{
    ChannelGroup* master = nullptr;
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), kOK);
    ASSERT_EQ(system->createChannelGroup(nullptr, &group), kOK);
    ChannelGroup* parent = nullptr;
    EXPECT_EQ(group->getParentGroup(&parent), kOK);
    // A new group is attached to the master group without being told so.
    EXPECT_EQ(parent, master);

    struct Calls
    {
        int count = 0;
        int channels = 0;
        uint32_t length = 0;
    } calls;
    DSPDescription description;
    // The lambda captures nothing and finds its counters through the unit's user data.
    description.read = [](DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels) -> Result {
        void* user = nullptr;
        state->instance->getUserData(&user);
        auto* c = static_cast<Calls*>(user);
        ++c->count;
        c->channels = outChannels;
        c->length = length;
        // The length is in frames, so the number of samples is the length times the channels. The
        // callback has to fill out itself; in is left alone.
        for (uint32_t i = 0; i < length * static_cast<uint32_t>(inChannels); ++i)
            out[i] = in[i] * 2.0f;
        return kOK;
    };
    description.userdata = &calls;
    DSP* doubler = nullptr;
    ASSERT_EQ(system->createDSP(&description, &doubler), kOK);
    ASSERT_EQ(group->addDSP(doubler, nullptr), kOK);
    group->setVolume(0.25f);

    PCMSource source;
    // A stereo sound keeps its level on each side at centre pan, so no cos 45° factor appears in
    // the values below.
    Sound* sound = UserSound(source, 5000, kMode2D | kModeLoopOff, 2);
    Channel* channel = nullptr;
    // Started paused, so the channel is in its group before anything is mixed.
    ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
    ASSERT_EQ(channel->setChannelGroup(group), kOK);
    channel->setPaused(false);
    std::vector<float> out = Mix(256);
    // 0.5 from the source, doubled by the unit, times the group volume of 0.25, gives 0.25.
    EXPECT_FLOAT_EQ(out[10], 0.5f * 2.0f * 0.25f);
    // The 256 frames make up one block, and the callback runs once per block.
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.channels, 2);
    EXPECT_EQ(calls.length, 256u);

    // A bypassed unit stays in the group but its callback is not called: the level halves to 0.125
    // and the count stays at 1.
    doubler->setBypass(true);
    out = Mix(256);
    EXPECT_FLOAT_EQ(out[10], 0.5f * 0.25f);
    EXPECT_EQ(calls.count, 1);

    // a released group hands its channels to the master group
    EXPECT_EQ(group->release(), kOK);
    out = Mix(256);
    EXPECT_FLOAT_EQ(out[10], 0.5f);
    EXPECT_EQ(doubler->release(), kOK);
}

// A unit's read callback that removes units from its group or adds one (a script filter that
// stops its source, or starts one): the pass runs each unit listed when it began, that is still
// listed, once; a unit added runs from the next pass.
TEST_F(AudioKitTest, UnitsRemovedOrAddedByAReadCallbackLeaveThePassRight)
{
    ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), kOK);
    struct Unit
    {
        char name;
        // Shared by all four units, so the letters show the order in which they ran.
        std::vector<char>* ran;
        // An action to take during the next read, once.
        std::function<void()> onRead;
    };
    std::vector<char> ran;
    // The units are handed out by address as user data, so they have to stay in place until the
    // last mix.
    Unit units[4] = {{'A', &ran, {}}, {'B', &ran, {}}, {'C', &ran, {}}, {'D', &ran, {}}};
    DSP* dsps[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        DSPDescription description;
        description.read = [](DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t) -> Result {
            void* user = nullptr;
            state->instance->getUserData(&user);
            auto* unit = static_cast<Unit*>(user);
            unit->ran->push_back(unit->name);
            // Passes the sound on unchanged; only the order of the calls matters here.
            std::copy(in, in + length * static_cast<uint32_t>(inChannels), out);
            if (unit->onRead)
            {
                // The action is moved out and cleared before it runs, so it happens in one pass
                // only. The explicit null is needed because a moved-from function may still hold
                // something.
                const std::function<void()> once = std::move(unit->onRead);
                unit->onRead = nullptr;
                once();
            }
            return kOK;
        };
        description.userdata = &units[i];
        ASSERT_EQ(system->createDSP(&description, &dsps[i]), kOK);
    }
    // Each unit added goes before the others.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(master->addDSP(dsps[i], nullptr), kOK);
    // One block makes one pass. A was added first and each later unit went in front of it, so the
    // order is D, C, B, A.
    Mix(256);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "DCBA");

    // D removes itself and B (still to come) and adds itself back; C removes A (still to come).
    ran.clear();
    // D goes back to the front of the list while the pass is under way. It must not run a second
    // time in this pass, and B must be skipped although it was listed when the pass began.
    units[3].onRead = [&] {
        dsps[3]->remove();
        dsps[1]->remove();
        master->addDSP(dsps[3], nullptr);
    };
    units[2].onRead = [&] { dsps[0]->remove(); };
    Mix(256);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "DC");
    // The actions are used up, so this pass shows the list they left behind: D at the front, then
    // C.
    ran.clear();
    Mix(256);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), "DC");
    // Leaving a group does not destroy a unit, so A and B still have to be released along with the
    // others.
    for (DSP* dsp : dsps)
        EXPECT_EQ(dsp->release(), kOK);
}

// The callback replaces the kit's distance curve for sounds that carry the custom roll-off bit;
// what it returns is used as the gain.
TEST_F(AudioKitTest, TheRolloffCallbackGetsTheChannelAndItsDistance)
{
    // Static because the callback captures nothing. Statics keep their values when a test is
    // repeated, hence the reset below.
    static Channel* seenChannel;
    static float seenDistance;
    seenChannel = nullptr;
    seenDistance = -1.0f;
    system->set3DRolloffCallback([](Channel* channel, float distance) -> float {
        seenChannel = channel;
        seenDistance = distance;
        void* user = nullptr;
        channel->getUserData(&user);
        return *static_cast<float*>(user);
    });
    PCMSource source;
    Sound* sound = UserSound(source, 5000, kMode3D | kMode3DCustomRolloff | kModeLoopOff);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
    float gain = 0.25f;
    // The callback reads its gain through this pointer without checking it, so the user data is
    // set while the channel is still paused.
    channel->setUserData(&gain);
    // The distance to the listener is √(3² + 4²) = 5.
    const Vector position{0.0f, 3.0f, 4.0f};   // straight ahead and up: centred
    channel->set3DAttributes(&position, nullptr);
    channel->setPaused(false);
    const std::vector<float> out = Mix(256);
    EXPECT_EQ(seenChannel, channel);
    EXPECT_FLOAT_EQ(seenDistance, 5.0f);
    // 0.5 × 0.25 × 0.7071 is about 0.0884 on each side.
    EXPECT_NEAR(out[0], 0.5f * 0.25f * std::cos(3.14159265f / 4), 1e-6);
    EXPECT_NEAR(out[1], out[0], 1e-6);

    // without the custom roll-off bit the kit's own inverse roll-off applies (min 1: 1/5)
    Sound* plain = UserSound(source, 5000, kMode3D | kModeLoopOff);
    Channel* other = nullptr;
    channel->stop();
    // The callback is still installed, but this sound lacks the custom bit. The channel may start
    // unpaused because nothing is mixed before its position is set.
    ASSERT_EQ(system->playSound(-1, plain, false, &other), kOK);
    other->set3DAttributes(&position, nullptr);
    const std::vector<float> inverse = Mix(256);
    EXPECT_NEAR(inverse[0], 0.5f * 0.2f * std::cos(3.14159265f / 4), 1e-6);
}

// The stream has 250 frames and reads at most 100 at a time, so one pass needs several reads, and
// a loop needs a seek back to the start.
TEST_F(AudioKitTest, UserStreamsReadInDecodeBuffersAndLoopThroughSetPosition)
{
    PCMSource source;
    // With the ramp each sample tells which source frame it came from.
    source.ramp = true;
    Sound* sound = UserSound(source, 250, kMode2D | kModeLoopNormal | kModeCreateStream);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
    // Goes 50 frames past the loop point.
    const std::vector<float> out = Mix(300);
    const float left = std::cos(3.14159265f / 4);
    // The chosen frames lie on both sides of the first buffer boundary (99 and 100) and of the
    // loop point (249 and 250). Frame 299 is source frame 49, so its value is 0.049.
    for (uint32_t i : {0u, 99u, 100u, 249u, 250u, 299u})
        EXPECT_NEAR(out[i * 2] / left, static_cast<float>(i % 250) / 1000.0f, 1e-6) << "frame " << i;
    // 100 mono float frames are 400 bytes. Shorter reads are allowed, as at the end of the sound.
    for (uint32_t size : source.readSizes)
        EXPECT_LE(size, 400u);
    ASSERT_FALSE(source.positions.empty());
    EXPECT_EQ(source.positions.front(), 0u);

    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // A stream does not offer its samples as one block of memory, so locking is refused.
    EXPECT_EQ(sound->lock(0, 16, &p1, &p2, &l1, &l2), kErrUnsupported);
}

// A lock that runs past the end of the buffer goes on at its start and comes back as two pieces.
// Here 16 bytes from offset 32 of 40 give 8 bytes at the end and 8 at the beginning.
TEST_F(AudioKitTest, SampleLocksWrapPastTheEnd)
{
    PCMSource source;
    Sound* sound = UserSound(source, 10);   // 40 bytes
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(sound->lock(32, 16, &p1, &p2, &l1, &l2), kOK);
    EXPECT_EQ(l1, 8u);
    EXPECT_EQ(l2, 8u);
    ASSERT_NE(p2, nullptr);
    // The second piece begins at the start of the buffer, so the first lies 32 bytes after it.
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 32);
    // Only the length may wrap. An offset equal to the buffer's size is already out of range.
    EXPECT_EQ(sound->lock(40, 4, &p1, &p2, &l1, &l2), kErrInvalidParam);
    uint32_t length = 0;
    sound->getLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 10u);
}

TEST_F(AudioKitTest, BadSoundDataIsRefused)
{
    // The header announces 0x24 = 36 more bytes, but the data stops after the WAVE tag, with no
    // chunk to decode.
    const uint8_t riffOnly[] = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'};
    std::vector<uint8_t> random(4096);
    // A fixed seed makes the bytes the same in each run.
    uint32_t seed = 12345;
    for (uint8_t& b : random)
        b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    struct Case
    {
        const uint8_t* data;
        uint32_t size;
        int32_t type;
    } cases[] = {{riffOnly, sizeof riffOnly, 0}, {random.data(), 4096, 0}, {random.data(), 0, 0},
                 {random.data(), 4096, kSoundTypeAudioQueue}};
    for (const Case& c : cases)
    {
        CreateSoundExInfo exinfo;
        exinfo.cbsize = sizeof exinfo;
        exinfo.length = c.size;
        exinfo.suggestedsoundtype = c.type;
        // A pointer that is not null shows that the failed call clears it. It is never followed.
        Sound* sound = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(c.data), kModeOpenMemory | kModeSoftware, &exinfo, &sound),
                  kErrFormat)
            << c.size << " bytes, type " << c.type;
        EXPECT_EQ(sound, nullptr);
    }
    // user sounds need channels, a rate and a format
    PCMSource source;
    // The first two rows vary the channel count, the third the rate and the fourth the format.
    for (auto [channels, frequency, format] : {std::tuple{0, 44100, 5}, {255, 44100, 5}, {1, 0, 5}, {1, 44100, 9}})
    {
        CreateSoundExInfo exinfo;
        exinfo.length = 400;
        exinfo.numchannels = channels;
        exinfo.defaultfrequency = frequency;
        exinfo.format = format;
        exinfo.pcmreadcallback = ReadPCM;
        exinfo.userdata = &source;
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(nullptr, kModeOpenUser, &exinfo, &sound), kErrInvalidParam) << channels << " " << frequency << " " << format;
    }
    EXPECT_STRNE(ErrorText(kErrFormat), ErrorText(kErrInvalidHandle));
}

namespace
{
// A mono 16-bit WAV of the given samples, written out by hand.
std::vector<uint8_t> MonoWav16(const std::vector<int16_t>& samples, uint32_t rate)
{
    std::vector<uint8_t> out;
    // WAV files store numbers with the lowest byte first.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    // Copies the four letters without the terminating null.
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size counts everything after its own field: 4 bytes of WAVE, 24 of the format
    // chunk, 8 of the data chunk's header, then the samples. For 300 samples that is 36 + 600 =
    // 636, and the whole file has 644 bytes.
    tag("RIFF"); put32(36 + dataBytes); tag("WAVE");
    // The format chunk has 16 bytes: PCM, one channel, the rate, bytes per second, 2 bytes per
    // frame and 16 bits per sample.
    tag("fmt "); put32(16); put16(1); put16(1); put32(rate); put32(rate * 2); put16(2); put16(16);
    tag("data"); put32(dataBytes);
    for (int16_t v : samples)
        put16(static_cast<uint16_t>(v));
    return out;
}
} // namespace

// A sound made from length bytes at fileoffset of a file decodes those bytes alone; a missing
// file, a range past the file's end (also one whose end passes 32 bits) and cut encoded data are
// refused with their own results and no sound.
TEST_F(AudioKitTest, SoundsFromAFileRangeDecodeThatRangeOnly)
{
    std::vector<int16_t> samples(300);
    // A ramp from -14000 to 299 × 97 - 14000 = 15003, within 16 bits. No two samples are equal, so
    // a shift by one frame would show.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>(i) * 97 - 14000);
    const std::vector<uint8_t> wav = MonoWav16(samples, 22050);
    // The WAV sits between bytes that are no audio: 100 before, 50 after.
    std::vector<uint8_t> file(100, 0xA5);
    file.insert(file.end(), wav.begin(), wav.end());
    file.insert(file.end(), 50, 0x5A);
    // The process ID keeps test runs at the same time from sharing a file.
    const std::string path = testing::TempDir() + "/audiokit-file-range-" + std::to_string(getpid()) + ".bin";
    {
        // The inner block closes the stream, so all bytes are in the file before the kit opens it.
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        ASSERT_TRUE(stream.good());
    }
    const uint32_t size = static_cast<uint32_t>(wav.size());
    const uint32_t mode = kMode2D | kModeLoopOff | kModeSoftware | kModeCreateStream;
    auto create = [&](const std::string& name, uint32_t offset, uint32_t length, Sound** sound) {
        CreateSoundExInfo exinfo;
        exinfo.cbsize = sizeof exinfo;
        exinfo.fileoffset = offset;
        exinfo.length = length;
        return system->createSound(name.c_str(), mode, &exinfo, sound);
    };

    Sound* sound = nullptr;
    ASSERT_EQ(create(path, 100, size, &sound), kOK);
    int32_t type = 0, format = 0, channels = 0, bits = 0;
    sound->getFormat(&type, &format, &channels, &bits);
    EXPECT_EQ(type, kSoundTypeWAV);
    EXPECT_EQ(format, kFormatPCM16);
    EXPECT_EQ(channels, 1);
    uint32_t frames = 0;
    sound->getLength(&frames, kTimeUnitPCM);
    // All 300 frames and no more: the 50 bytes after the WAV are not taken for samples.
    EXPECT_EQ(frames, samples.size());
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, 22050.0f);
    // Played at the output's rate, centre pan (constant power: cos 45°), it mixes its samples.
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
    // The sound is a 22050 Hz file. Played at the output's own rate, each output frame takes one
    // source frame, so the mix can be compared sample by sample without interpolation.
    channel->setFrequency(44100.0f);
    channel->setPaused(false);
    int32_t rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr);
    ASSERT_EQ(rate, 44100);
    const std::vector<float> mix = Mix(256);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(mix[i * 2], samples[i] / 32768.0 * std::cos(M_PI / 4), 1e-5) << "frame " << i;
    sound->release();

    // The file has 100 + 644 + 50 = 794 bytes. The range from 151 ends at 795, one byte too far.
    // From 100, a length of 0xFFFFFFF0 would wrap to an end of 84 in 32 bits and seem to fit. A
    // cut to 30 bytes ends inside the WAV's format chunk.
    const struct
    {
        const char* name;
        std::string path;
        uint32_t offset, length;
        Result result;
    } refused[] = {
        {"missing file", path + ".missing", 100, size, kErrFileNotFound},
        {"a folder", testing::TempDir(), 0, 10, kErrFileNotFound},
        {"range one byte past the end", path, 101 + 50, size, kErrFileEOF},
        {"offset past the end", path, static_cast<uint32_t>(file.size()) + 1, 0, kErrFileEOF},
        {"end past 32 bits", path, 100, 0xFFFFFFF0u, kErrFileEOF},
        {"cut encoded data", path, 100, 30, kErrFormat},
        {"no audio in the range", path, 0, 100, kErrFormat},
        {"empty range", path, 100, 0, kErrFormat},
    };
    for (const auto& c : refused)
    {
        // As above, a value that is not null proves that the failed call writes null.
        Sound* none = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(create(c.path, c.offset, c.length, &none), c.result) << c.name;
        EXPECT_EQ(none, nullptr) << c.name;
    }
    EXPECT_STRNE(ErrorText(kErrFileNotFound), ErrorText(kErrFileEOF));
}

// Closing is less than releasing: channels end and work is refused, but the system object stays,
// sounds made before can still be released, and init can start it again.
TEST_F(AudioKitTest, AClosedSystemRefusesWork)
{
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    PCMSource source;
    Sound* sound = UserSound(source, 100);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), kOK);
    EXPECT_EQ(system->close(), kOK);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(system->playSound(-1, sound, false, &channel), kErrUninitialized);
    EXPECT_EQ(system->mixNullOutput(10, nullptr), kErrUninitialized);
    EXPECT_EQ(sound->release(), kOK);
    EXPECT_EQ(system->init(100, 0, nullptr), kOK);   // a closed system starts again
    EXPECT_EQ(system->getMasterChannelGroup(&master), kOK);
}

// Each row places one source around a listener at the origin and gives the gain expected on each
// side. The distance is 1 in all rows, so the roll-off leaves the level alone and only pan, spread
// and cone show.
TEST_F(AudioKitTest, ThreeDPanSpreadPanLevelAndConeTable)
{
    const float c = std::cos(3.14159265f / 4);
    struct Row
    {
        const char* what;
        Vector position;
        // A pan level of 1 takes the pan from the position, 0 from pan2D.
        float panLevel, spread, pan2D;
        Vector cone;          // orientation; zero length: no cone
        float left, right;    // gains of a unit mono signal (inverse roll-off, min 1 is 1 at distance 1)
    } rows[] = {
        {"right of the listener", {1, 0, 0}, 1, 0, 0, {0, 0, 0}, 0.0f, 1.0f},
        {"left of the listener", {-1, 0, 0}, 1, 0, 0, {0, 0, 0}, 1.0f, 0.0f},
        {"ahead", {0, 0, 1}, 1, 0, 0, {0, 0, 0}, c, c},
        {"right, spread 180", {1, 0, 0}, 1, 180, 0, {0, 0, 0}, c, c},
        {"right, spread 360 mirrors", {1, 0, 0}, 1, 360, 0, {0, 0, 0}, 1.0f, 0.0f},
        {"right, pan level 0 keeps the 2-D pan", {1, 0, 0}, 0, 0, -1, {0, 0, 0}, 1.0f, 0.0f},
        {"ahead, facing away: outside the cone", {0, 0, 1}, 1, 0, 0, {0, 0, 1}, c * 0.25f, c * 0.25f},
        {"ahead, facing the listener: inside the cone", {0, 0, 1}, 1, 0, 0, {0, 0, -1}, c, c},
    };
    PCMSource source;
    // At a level of 1 the mixed samples are the gains themselves.
    source.level = 1.0f;
    Sound* sound = UserSound(source, 50000, kMode3D | kModeLoopNormal);
    for (const Row& row : rows)
    {
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(-1, sound, true, &channel), kOK);
        channel->set3DAttributes(&row.position, nullptr);
        channel->set3DPanLevel(row.panLevel);
        channel->set3DSpread(row.spread);
        channel->setPan(row.pan2D);
        channel->set3DDopplerLevel(0.0f);
        if (row.cone.x != 0 || row.cone.y != 0 || row.cone.z != 0)
        {
            // The full angles are 90° inside and 180° outside, with a gain of 0.25 beyond. From
            // (0, 0, 1) the listener lies towards -z: a source facing +z is turned 180° away from
            // it, past the outer half-angle of 90°, while one facing -z looks straight at it.
            channel->set3DConeSettings(90.0f, 180.0f, 0.25f);
            channel->set3DConeOrientation(&row.cone);
        }
        channel->setPaused(false);
        const std::vector<float> out = Mix(256);
        // Samples 20 and 21 are the two sides of frame 10.
        EXPECT_NEAR(out[20], row.left, 1e-5f) << row.what;
        EXPECT_NEAR(out[21], row.right, 1e-5f) << row.what;
        // Without the stop this looping channel would be summed into the next row's mix.
        channel->stop();
    }
}
