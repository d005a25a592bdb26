/*
 * Starts a small engine with a silent audio output for each test and gives the test tools to build
 * sounds, play them and measure the result. A test can pass float samples through EncodeSound to
 * MakeClip and MakeSource, move time on with RunFrame, pull samples with Mix and judge them with
 * Rms or RisingCrossingsPerSecond. Time comes from the fixture's own clock, so no step depends on
 * how fast the machine runs. Log messages gather in one shared list that SetUp empties. SetUp and
 * TearDown depend on their order: clock and output settings come before the managers that use
 * them, and game objects go before clips, clips before managers.
 */
#pragma once
// The audio classes over the audio kit's null output: the engine core's classes with Behaviour,
// Transform, the time manager, the audio classes and the physics manager with its bodies, a time
// manager on a clock the test moves, an audio manager in slot 3 started as the player starts it,
// and helpers that make game objects, encode sounds in memory (libsndfile) and render the mix.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/ManagerSlots.h"

using Zentro::GameObject;

// Sleep moves the time forward instead of blocking, so a caller that waits on this source returns
// at once and still finds the requested time gone by.
class ManualAudioClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

struct AudioReport
{
    std::string message;
    int32_t mode;
};

// The list is a static of an inline function, so all test sources in the program share one copy.
// It lets the log hook, a lambda without captures, store reports without a pointer to the fixture.
inline std::vector<AudioReport>& AudioReports()
{
    static std::vector<AudioReport> reports;
    return reports;
}

// Encodes interleaved float samples in memory through libsndfile (format: SF_FORMAT_*).
inline std::vector<uint8_t> EncodeSound(int format, int channels, int rate, const std::vector<float>& samples)
{
    // The callbacks below get this struct as their user pointer. It has to stay alive until
    // sf_close has returned, since closing still writes through them.
    struct Memory
    {
        std::vector<uint8_t> bytes;
        sf_count_t position = 0;
    } memory;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto* m = static_cast<Memory*>(user);
        // The offset counts from the start, the current position or the end, so -4 from the end of
        // 100 bytes gives 96. The result may lie past the end: a read there returns 0 bytes and a
        // write fills the gap with zeros.
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : static_cast<sf_count_t>(m->bytes.size());
        m->position = base + offset;
        return m->position;
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* m = static_cast<Memory*>(user);
        // Held at 0 so that a position past the end can't give memcpy a negative length. With 100
        // bytes, position 90 and count 20, the read returns 10.
        const sf_count_t available = std::max<sf_count_t>(0, static_cast<sf_count_t>(m->bytes.size()) - m->position);
        const sf_count_t n = std::min(count, available);
        std::memcpy(ptr, m->bytes.data() + m->position, static_cast<size_t>(n));
        m->position += n;
        return n;
    };
    io.write = [](const void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* m = static_cast<Memory*>(user);
        // Grows the buffer but never shrinks it, so going back to rewrite a header keeps the
        // samples behind it. With 44 bytes, position 40 and count 8, the size becomes 48.
        if (m->bytes.size() < static_cast<size_t>(m->position + count))
            m->bytes.resize(static_cast<size_t>(m->position + count));
        std::memcpy(m->bytes.data() + m->position, ptr, static_cast<size_t>(count));
        m->position += count;
        return count;
    };
    io.tell = [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->position; };
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // EXPECT instead of ASSERT, because ASSERT needs a function returning void. The caller gets an
    // empty vector on failure.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr)
        return {};
    // Without clipping, samples beyond full scale can wrap around to the opposite sign in integer
    // formats.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The count is in frames, not samples: 8820 samples in 2 channels are 4410 frames. Samples
    // left over from an incomplete last frame are dropped.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
    // Closing flushes the data and completes the header, so the bytes may be taken only
    // afterwards.
    sf_close(file);
    return memory.bytes;
}

// Channel c carries (c + 1) times the frequency, so a swapped or mixed-up channel shows: 440 Hz in
// stereo gives 440 on the left and 880 on the right.
inline std::vector<float> Sine(double frequency, int rate, int frames, int channels = 1, float amplitude = 0.5f)
{
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] =
                amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * (c + 1) * i / rate));
    return samples;
}

class AudioFixture : public testing::Test
{
public:
    static constexpr double kFrameSeconds = 0.02;

    // The kit's output rate for the test (0: the kit's 44100 Hz).
    virtual int32_t OutputRate() const { return 0; }

    void SetUp() override
    {
        AudioReports().clear();
        // Installed before the classes start, so messages logged during their registration are
        // recorded too.
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
                             int32_t) { AudioReports().push_back({message, mode}); });
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {PhysicsManager::kClassID, &PhysicsManager::RegisterClassInfo, &PhysicsManager::InitializeClass,
             &PhysicsManager::CleanupClass},
            {Collider::kClassID, &Collider::RegisterClassInfo, &Collider::InitializeClass, nullptr},
            {Rigidbody::kClassID, &Rigidbody::RegisterClassInfo, &Rigidbody::InitializeClass, nullptr},
            {AudioManager::kClassID, &AudioManager::RegisterClassInfo, nullptr, nullptr},
            {AudioClip::kClassID, &AudioClip::RegisterClassInfo, nullptr, nullptr},
            {AudioBehaviour::kClassID, &AudioBehaviour::RegisterClassInfo, nullptr, nullptr},
            {AudioListener::kClassID, &AudioListener::RegisterClassInfo, &AudioListener::InitializeClass, nullptr},
            {AudioSource::kClassID, &AudioSource::RegisterClassInfo, &AudioSource::InitializeClass, nullptr},
            {AudioFilter::kClassID, &AudioFilter::RegisterClassInfo, nullptr, nullptr},
            {AudioLowPassFilter::kClassID, &AudioLowPassFilter::RegisterClassInfo, nullptr, nullptr},
        });

        // Set before the time manager is produced, so that it never sees another clock.
        TimeManager::SetTimeSource(&m_Clock);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        ASSERT_NE(m_Time, nullptr);
        SetManagerSlot(kTimeManagerSlot, m_Time);
        m_Physics = PutManager<PhysicsManager>(kPhysicsManagerSlot);

        // The request is static state of the class, made before the manager starts; TearDown puts
        // the rate back to 0 for the next test.
        AudioManager::SetRequestedOutput(AudioKit::kOutputNoSound, OutputRate());
        m_Audio = static_cast<AudioManager*>(Object::Produce(AudioManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        ASSERT_NE(m_Audio, nullptr);
        m_Audio->SetDSPBufferSize(1024);
        SetManagerSlot(kAudioManagerSlot, m_Audio);
        m_Audio->OnLoadedOrCreated(kLoadedFromFile);
        ASSERT_NE(m_Audio->GetFMODSystem(), nullptr);
        // Runs one update at the clock's starting time, before RunFrame first moves it.
        m_Time->Update();
    }

    void TearDown() override
    {
        // As a script's DestroyImmediate does: components leave their managers and die with
        // their game object's hierarchy.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        for (AudioClip* clip : m_Clips)
            Object::DestroyObject(clip);
        m_Clips.clear();
        // The slots are emptied first so that none points at a destroyed manager.
        ClearManagerSlots();
        Object::DestroyObject(m_Audio);
        Object::DestroyObject(m_Physics);
        Object::DestroyObject(m_Time);
        // The clock is a member of this fixture, so the static pointer to it must not outlive the
        // test.
        TimeManager::SetTimeSource(nullptr);
        AudioManager::SetRequestedOutput(AudioKit::kOutputNoSound, 0);
        Object::CleanupAllClasses();
        // Removed last, so messages logged during the teardown still reach the list.
        SetLogMessageHook(nullptr);
    }

    AudioKit::System& Kit() { return *m_Audio->GetFMODSystem(); }

    // An inactive game object with a Transform at the position, under parent when given.
    GameObject* MakeGameObject(const std::string& name, const Vector3f& position = Vector3f(0, 0, 0),
                               GameObject* parent = nullptr)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(static_cast<Transform*>(parent->FindComponentExactClass(Transform::kClassID)), 0);
        transform->SetPosition(position);
        // Only roots are listed: a child dies with its parent's hierarchy, and listing it would
        // destroy it twice. A test that destroys a root itself must also take it out of
        // m_GameObjects.
        if (parent == nullptr)
            m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // T needs a kClassID registered in SetUp. The component is reset before it is attached, and
    // from then on it dies with the game object.
    template <class T>
    T* AddComponent(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    static Transform& TransformOf(GameObject* gameObject)
    {
        return *static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
    }

    // A clip made from encoded bytes, loaded as the persistent manager wakes a read clip.
    AudioClip* MakeClip(const std::string& name, std::vector<uint8_t> bytes, int32_t type, int32_t loadType = 0,
                        bool is3D = false)
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        clip->SetName(name.c_str());
        // The bytes must be in place before OnLoadedOrCreated, which loads the clip from them. The
        // fixture keeps ownership of the clip.
        clip->SetAudioData(std::move(bytes), type, 0, loadType, is3D);
        clip->OnLoadedOrCreated(kLoadedFromFile);
        m_Clips.push_back(clip);
        return clip;
    }

    // An active game object with a source playing nothing yet (play on awake off).
    AudioSource* MakeSource(const std::string& name, AudioClip* clip, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = MakeGameObject(name, position);
        AudioSource* source = AddComponent<AudioSource>(gameObject);
        // Turned off before Activate, which could otherwise start the sound. The clip may be null.
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        gameObject->Activate();
        return source;
    }

    // One player frame's audio steps: time, the fixed steps (audio before physics, as the player
    // loop runs them), the frame update.
    void RunFrame()
    {
        m_Clock.now += kFrameSeconds;
        m_Time->Update();
        // The loop runs once for each fixed step that is due, so a frame may have none or several.
        while (m_Time->StepFixedTime())
        {
            m_Audio->FixedUpdate();
            m_Physics->FixedUpdate(m_Time->GetFixedDeltaTime());
        }
        m_Audio->Update();
    }

    // frames of the stereo mix.
    std::vector<float> Mix(uint32_t frames)
    {
        // Left and right alternate: 1024 frames give 2048 floats, with the left channel at even
        // indices.
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        EXPECT_EQ(Kit().mixNullOutput(frames, out.data()), AudioKit::kOK);
        return out;
    }

    uint64_t Clock()
    {
        uint32_t high = 0, low = 0;
        Kit().getDSPClock(&high, &low);
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
        // low 5 give 4294967301.
        return (uint64_t(high) << 32) | low;
    }

    // mode is a mask, and one shared bit is enough: mask 3 counts a report of mode 2. An empty
    // text matches every message.
    size_t CountReports(int32_t mode, const std::string& containing) const
    {
        return static_cast<size_t>(std::count_if(AudioReports().begin(), AudioReports().end(), [&](const AudioReport& r) {
            return (r.mode & mode) != 0 && r.message.find(containing) != std::string::npos;
        }));
    }

    ManualAudioClock m_Clock;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
    AudioManager* m_Audio = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<AudioClip*> m_Clips;
};

// Rising zero crossings per second of one channel of an interleaved stereo mix.
inline double RisingCrossingsPerSecond(const std::vector<float>& mix, int channel, int rate, size_t skipFrames = 0)
{
    // A full cycle crosses upward once, so one second of a 440 Hz sine gives about 440. skipFrames
    // leaves out the start of the mix and must be smaller than the number of frames.
    size_t crossings = 0;
    const size_t frames = mix.size() / 2;
    for (size_t i = skipFrames + 1; i < frames; ++i)
        if (mix[(i - 1) * 2 + channel] < 0.0f && mix[i * 2 + channel] >= 0.0f)
            ++crossings;
    return static_cast<double>(crossings) * rate / static_cast<double>(frames - skipFrames);
}

// from and to index interleaved samples, not frames, so both channels count. A sine of amplitude
// 0.5 gives about 0.354, and an empty range gives 0.
inline double Rms(const std::vector<float>& mix, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, mix.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(mix[i]) * mix[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}
