// Sources, the listener and the low-pass filter driven by the audio manager as the player loop
// drives it, over the kit's null output: what is heard is rendered and measured.
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
// Most of these tests follow one path: make a clip and a source, start it with Play, call RunFrame
// so the manager's update lets the waiting channels go, then call Mix to render interleaved stereo
// floats and measure them. The order matters, because a mix taken between Play and RunFrame is
// silent. Objects live in lists held by the fixture, so a test that destroys a clip or game object
// itself first erases it there.
class AudioSourceTest : public AudioFixture
{
public:
    // The default is one second of mono float sine at 44100 Hz. At 441 Hz a period is exactly 100
    // frames, which makes whole-period measurements easy.
    AudioClip* Tone(double frequency = 441.0, int frames = 44100, bool is3D = false, const char* name = "tone")
    {
        return MakeClip(name, EncodeSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, Sine(frequency, 44100, frames)),
                        AudioKit::kSoundTypeWAV, 0, is3D);
    }
};

TEST_F(AudioSourceTest, PitchScalesThePlayedFrequency)
{
    AudioClip* clip = Tone(441.0);
    for (float pitch : {0.5f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(pitch);
        AudioSource* source = MakeSource("source", clip);
        // At pitch 2 the 22050 frames rendered below use up all 44100 frames of the clip, so
        // looping keeps the tone from ending inside the measured stretch.
        source->SetLoop(true);
        source->SetPitch(pitch);
        source->Play(0);
        RunFrame();
        const std::vector<float> mix = Mix(22050);
        // The rates expected are 220.5, 441 and 882. Half a second is rendered, so one crossing
        // more or less moves the result by about 2 per second, and the tolerance of 6 allows for
        // about three.
        EXPECT_NEAR(RisingCrossingsPerSecond(mix, 0, 44100, 100), 441.0 * pitch, 6.0);
        // The next pitch is played by a new source, so this one has to be silent by then or its
        // tone would be mixed into that measurement.
        source->Stop();
        EXPECT_FALSE(source->IsPlaying());
    }
}

TEST_F(AudioSourceTest, AStartWaitsForTheNextUpdateAndPlayOnAWaitingChannelResumesIt)
{
    AudioSource* source = MakeSource("source", Tone());
    source->Play(0);
    // The pointer is kept as an identity: the comparisons below tell a resumed channel (same
    // pointer) from a restarted one (another pointer).
    AudioKit::Channel* channel = source->GetMainChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(source->IsPlaying()) << "a requested start counts as playing";
    EXPECT_LT(Rms(Mix(1024)), 1e-7) << "nothing sounds before the manager's update";
    source->Play(0);
    EXPECT_EQ(source->GetMainChannel(), channel) << "the waiting channel is resumed, not restarted";
    RunFrame();
    EXPECT_GT(Rms(Mix(1024)), 0.1);
    // Pause, then Play resumes from where it was; a running channel restarts from sample 0.
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_LT(Rms(Mix(1024)), 1e-7);
    // The delay is given to show that it does not matter here: Play on a paused channel goes on
    // from the stored position, and 12345 must not show up in it.
    source->Play(12345);
    EXPECT_EQ(source->GetMainChannel(), channel);
    uint32_t position = 0;
    channel->getPosition(&position, AudioKit::kTimeUnitPCM);
    // Three blocks of 1024 frames were mixed so far, one before the update, one while playing and
    // one while paused. Only the middle one may move the position.
    EXPECT_EQ(position, 1024u) << "paused after the 1024 frames mixed";
    source->Play(0);
    EXPECT_NE(source->GetMainChannel(), channel) << "Play on a running channel starts it again";
    source->GetMainChannel()->getPosition(&position, AudioKit::kTimeUnitPCM);
    // The new channel is again waiting for an update, so it stands at the start of the clip.
    EXPECT_EQ(position, 0u);
}

class AudioSource24kTest : public AudioSourceTest
{
public:
    // Delays from scripts count samples at 44100 Hz, so an output at another rate is needed to see
    // the conversion; at 44100 the ratio would be 1.
    int32_t OutputRate() const override { return 24000; }
};

TEST_F(AudioSource24kTest, ScriptDelaysAreConvertedToOutputSamplesAndCountFromTheNextUpdate)
{
    // The result is delay × 24000 ÷ 44100 with the fraction dropped: 1 gives 0.54 and so 0, 100
    // gives 54.4 and so 54, 88200 gives exactly 48000. UINT64_MAX becomes 2^64 when turned into a
    // double, so the last expected value is built from that number.
    const struct
    {
        uint64_t delay;
        uint64_t expected;
    } delays[] = {{0, 0}, {1, 0}, {100, 54}, {88200, 48000},
                  {UINT64_MAX, static_cast<uint64_t>(18446744073709551616.0 * (24000.0 / 44100.0))}};
    for (const auto& row : delays)
        EXPECT_EQ(AudioSource::ConvertScriptDelay(row.delay), row.expected) << row.delay;

    // A constant 0.5 makes the first non-zero frame the exact start of the sound, where a sine
    // would begin at or near zero. The clip is recorded at the output rate of 24000.
    AudioClip* clip = MakeClip("dc", EncodeSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 24000, std::vector<float>(96000, 0.5f)),
                               AudioKit::kSoundTypeWAV);
    AudioSource* source = MakeSource("source", clip);
    source->Play(AudioSource::ConvertScriptDelay(88200));
    Mix(1000); // the clock moves between Play and the update
    RunFrame();
    // The clock is read after the update and before the next mix, so frame 0 of the mix below is
    // the moment the delay counts from.
    const uint64_t clockAtUpdate = Clock();
    // 50000 frames cover the 48000 of silence and leave 2000 in which the sound must appear. If it
    // never did, the search would stop at 50000 and the comparison would fail.
    const std::vector<float> mix = Mix(50000);
    size_t first = 0;
    while (first < mix.size() / 2 && mix[first * 2] == 0.0f)
        ++first;
    EXPECT_GT(clockAtUpdate, 1000u - 1);
    // Counting from the Play call would give a smaller number, since at least the 1000 frames
    // mixed in between would already have used up part of the delay.
    EXPECT_EQ(first, 48000u) << "counted from the clock read at the update, not from the Play call";
}

class AudioSource48kTest : public AudioSourceTest
{
public:
    int32_t OutputRate() const override { return 48000; }
};

// Above 44100 Hz the largest delays pass the unsigned range: they saturate instead of wrapping.
TEST_F(AudioSource48kTest, ScriptDelaysBeyondTheCountRangeSaturate)
{
    EXPECT_EQ(AudioSource::ConvertScriptDelay(44100), 48000u);
    // UINT64_MAX × 48000 ÷ 44100 is about 1.09 times the range of the type. Converting such a
    // double straight to an unsigned integer is undefined in C++, so the limit has to be applied
    // before the cast.
    EXPECT_EQ(AudioSource::ConvertScriptDelay(UINT64_MAX), UINT64_MAX);
    // Half the range still fits: UINT64_MAX / 2 rounds to 2^63 as a double, and 2^63 × 1.0884 is
    // about 1.0039e19, below 2^64. This shows that only results past the range saturate.
    EXPECT_EQ(AudioSource::ConvertScriptDelay(UINT64_MAX / 2), 10039044393855539200ull);
}

TEST_F(AudioSourceTest, PauseAndResumeReplayExactlyTheSourcesCaughtOneShotsToo)
{
    // The three sources cover the cases a pause has to tell apart: a playing main channel, a
    // source never started, and a main channel with a one-shot beside it.
    AudioClip* clip = Tone();
    AudioSource* playing = MakeSource("playing", clip);
    AudioSource* stopped = MakeSource("stopped", clip);
    AudioSource* withShot = MakeSource("withShot", clip);
    playing->Play(0);
    withShot->Play(0);
    withShot->PlayOneShot(*clip, 0.5f);
    RunFrame();
    ASSERT_EQ(withShot->GetOneShots().size(), 1u);
    AudioKit::Channel* shot = withShot->GetOneShots()[0]->channel;

    m_Audio->SetPause(true);
    // A second pause must change nothing. By now no source is playing, so collecting the playing
    // sources afresh would lose the ones caught by the first call, and the single resume below
    // would start none of them.
    m_Audio->SetPause(true);
    EXPECT_FALSE(playing->IsPlaying());
    EXPECT_FALSE(withShot->IsPlaying());
    bool paused = false;
    // The one-shot has a channel of its own, so its pause flag is read directly and not inferred
    // from the source's IsPlaying.
    shot->getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_LT(Rms(Mix(1024)), 1e-7);

    m_Audio->SetPause(false);
    EXPECT_TRUE(playing->IsPlaying());
    EXPECT_TRUE(withShot->IsPlaying());
    EXPECT_FALSE(stopped->IsPlaying()) << "a source that was not playing is not started";
    shot->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_GT(Rms(Mix(1024)), 0.1);
}

TEST_F(AudioSourceTest, OneShotsFollowTheSourceAndNeverLoop)
{
    // The one-shot clip lasts 2205 frames, a twentieth of a second, so it ends within one mix
    // while the long looping clip goes on.
    AudioClip* clip = Tone(441.0, 2205);
    AudioSource* source = MakeSource("source", Tone(882.0, 44100, false, "long"));
    source->SetLoop(true);
    source->Play(0);
    source->PlayOneShot(*clip, 0.5f);
    source->PlayOneShot(*clip, 1.0f);
    RunFrame();
    AudioKit::Channel* main = source->GetMainChannel();
    // Volume and pitch are changed after the one-shots have started, to show that the source's
    // settings reach channels already running.
    source->SetVolume(0.8f);
    source->SetPitch(2.0f);
    float volume = 0.0f, frequency = 0.0f;
    source->GetOneShots()[0]->channel->getVolume(&volume);
    source->GetOneShots()[0]->channel->getFrequency(&frequency);
    // The one-shot's own scale and the source's volume multiply: 0.5 × 0.8 = 0.4. The frequency is
    // the clip's rate times the pitch: 44100 × 2 = 88200.
    EXPECT_FLOAT_EQ(volume, 0.4f);
    EXPECT_FLOAT_EQ(frequency, 88200.0f);
    uint32_t mode = 0;
    source->GetOneShots()[1]->channel->getMode(&mode);
    // The source loops, yet its one-shot has looping off. Otherwise it would never end and its
    // record would never be dropped.
    EXPECT_NE(mode & AudioKit::kModeLoopOff, 0u);
    // At pitch 2 the 2205 frames last about 1100 output frames, so 4096 is well past the end of
    // both one-shots.
    Mix(4096); // the one-shots end; the looping main channel goes on
    RunFrame();
    EXPECT_TRUE(source->GetOneShots().empty()) << "ended one-shots are dropped at the next pass";
    EXPECT_EQ(source->GetMainChannel(), main);
    source->Stop();
    EXPECT_EQ(source->GetMainChannel(), nullptr);
}

TEST_F(AudioSourceTest, SettersStoreTheirRangesAndCheckConsistencyRepairsLoadedValues)
{
    AudioSource* source = MakeSource("source", Tone());
    source->SetVolume(2.0f);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    source->SetPriority(300);
    EXPECT_EQ(source->GetPriority(), 255);
    source->SetDopplerLevel(-1.0f);
    EXPECT_EQ(source->GetDopplerLevel(), 0.0f);
    source->SetMinDistance(4.0f);
    // 2 is below the minimum distance of 4 set just before, so the setter raises it to that
    // minimum. MinDistance therefore has to be set first whenever both are changed.
    source->SetMaxDistance(2.0f);
    EXPECT_EQ(source->GetMaxDistance(), 4.0f) << "the setter stores MinDistance";
    source->CheckConsistency();
    EXPECT_FLOAT_EQ(source->GetMaxDistance(), 4.000001f);
    // A negative pitch is a legal value that plays backwards, so it must be kept and not raised to
    // zero.
    source->SetPitch(-1.0f);
    EXPECT_EQ(source->GetPitch(), -1.0f);
    source->SetPitch(7.0f);
    source->CheckConsistency();
    EXPECT_EQ(source->GetPitch(), 3.0f);
    source->SetPan2D(-4.0f);
    EXPECT_EQ(source->GetPan2D(), -1.0f);
    // A new source already carries its default curves: two keys for the roll-off and one, a
    // constant, for the pan level.
    EXPECT_EQ(source->GetRolloffCustomCurve().GetKeyCount(), 2);
    EXPECT_EQ(source->GetPanLevelCustomCurve().GetKeyCount(), 1);
}

// A 2-D mono source: the volume scales both channels, Pan2D moves it by the constant-power law.
TEST_F(AudioSourceTest, VolumeAndPanReachTheMixByTheirLaws)
{
    AudioClip* clip = MakeClip("dc", EncodeSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, std::vector<float>(44100, 0.5f)),
                               AudioKit::kSoundTypeWAV);
    // The last row lies outside both ranges and must sound like volume 1 and pan 1.
    const struct
    {
        float volume, pan;
    } rows[] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {0.8f, 0.5f}, {0.25f, -0.3f}, {1.5f, 2.0f}};
    AudioSource* source = MakeSource("source", clip);
    source->SetLoop(true);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "volume " << row.volume << " pan " << row.pan);
        source->SetVolume(row.volume);
        source->SetPan2D(row.pan);
        // From the second row on the looping channel is still running, so Play replaces it. Each
        // row is then heard from one channel only and not on top of the row before.
        source->Play(0);
        RunFrame();
        const std::vector<float> mix = Mix(1024);
        const double volume = std::min(row.volume, 1.0f), pan = std::clamp(row.pan, -1.0f, 1.0f);
        // Pan runs from -1 to 1 and the angle from 0 to a quarter turn. At pan 0 both sides get
        // 0.5 × 0.7071 = 0.3536; at pan 0.5 and volume 0.8 the left gets 0.4 × 0.3827 = 0.153 and
        // the right 0.4 × 0.9239 = 0.370.
        const double angle = (pan + 1.0) * M_PI / 4.0;
        EXPECT_NEAR(mix[1000 * 2], 0.5 * volume * std::cos(angle), 1e-6);
        EXPECT_NEAR(mix[1000 * 2 + 1], 0.5 * volume * std::sin(angle), 1e-6);
    }
}

// Pitch -1 plays the clip backwards from where it is.
TEST_F(AudioSourceTest, NegativePitchPlaysTheClipReversed)
{
    std::vector<float> ramp(4410);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 4410.0f;
    AudioClip* clip = MakeClip("ramp", EncodeSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, ramp), AudioKit::kSoundTypeWAV);
    AudioSource* source = MakeSource("source", clip);
    source->Play(0);
    source->SetPitch(-1.0f);
    // Play starts at frame 0, where nothing lies behind to be played backwards, so the channel is
    // moved to the clip's last frame while it still waits for the update.
    source->GetMainChannel()->setPosition(4409, AudioKit::kTimeUnitPCM);
    RunFrame();
    const std::vector<float> mix = Mix(2000);
    int decreasing = 0;
    // The first frames are left out, and 1988 neighbouring pairs of the left channel are compared.
    // The count below lets fewer than 40 of them fail to decrease.
    for (size_t i = 11; i < 1999; ++i)
        decreasing += mix[(i + 1) * 2] < mix[i * 2];
    EXPECT_GT(decreasing, 1950);
    // Index 20 is the left sample of frame 10. The ramp is still close to 1 there and the centred
    // pan scales it by 0.7071, so about 0.7 is expected; played forwards it would be near 0.
    EXPECT_GT(mix[20], 0.5f);
}

struct RolloffCase
{
    const char* name;
    // The raw number given to SetRolloffMode: 0 is logarithmic, 1 linear and 2 the custom curve.
    // Any other value, such as the 7 below, leaves the gain at 1.
    int32_t mode;
    float minDistance, maxDistance, scale, distance, gain;
};

TEST_F(AudioSourceTest, RolloffGainsFollowTheSourceSettingsAndTheProjectScale)
{
    // Beyond the minimum, the logarithmic rows follow min ÷ (min + scale × (distance − min)): with
    // scale 2 at distance 3 that is 1 ÷ (1 + 2 × 2) = 0.2. The linear rows follow (max − distance)
    // ÷ (max − min): (11 − 6) ÷ 10 = 0.5. The rows with a zero or empty range pin down the cases
    // where these formulas would divide by zero.
    const RolloffCase cases[] = {
        {"log 0.5 clamps", 0, 1, 500, 1, 0.5f, 1.0f},
        {"log 4", 0, 1, 500, 1, 4.0f, 0.25f},
        {"log 0", 0, 1, 500, 1, 0.0f, 1.0f},
        {"log scale 2 stretches", 0, 1, 500, 2, 3.0f, 0.2f},
        {"log scale 2 inside min", 0, 1, 500, 2, 0.5f, 1.0f},
        {"log min 0", 0, 0, 500, 1, 3.0f, 0.0f},
        {"linear 6", 1, 1, 11, 1, 6.0f, 0.5f},
        {"linear 0", 1, 1, 11, 1, 0.0f, 1.0f},
        {"linear 20", 1, 1, 11, 1, 20.0f, 0.0f},
        {"linear min = max", 1, 5, 5, 1, 20.0f, 1.0f},
        {"custom max 0", 2, 0, 0, 1, 3.0f, 1.0f},
        {"custom middle", 2, 0, 10, 1, 5.0f, 0.5f},
        {"custom beyond max", 2, 0, 10, 1, 50.0f, 0.0f},
        {"other mode", 7, 1, 10, 1, 50.0f, 1.0f},
    };
    AudioSource* source = MakeSource("source", Tone());
    // A linear custom curve from (0, 1) to (1, 0).
    Keyframe keys[2] = {Keyframe(0, 1), Keyframe(1, 0)};
    // A slope of -1 at both ends makes the segment a straight line, so the gain at half of
    // MaxDistance is 0.5.
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = -1.0f;
    source->GetRolloffCustomCurve().SetKeys(keys, 2);
    for (const RolloffCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        source->SetRolloffMode(c.mode);
        // The minimum goes first because SetMaxDistance raises its argument to the current
        // minimum. In the "custom max 0" row the minimum left by the row before is 5, and in the
        // other order the maximum would be stored as 5.
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        m_Audio->SetRolloffScale(c.scale);
        EXPECT_NEAR(source->GetRolloffGain(c.distance), c.gain, 1e-6);
    }
    // A custom curve's values outside [0, 1] are clamped.
    source->SetRolloffMode(2);
    source->SetMaxDistance(10);
    // The curve is sampled only at its two keys, at distance 0 and at MaxDistance, so the shape
    // between them does not matter: 1.4 becomes 1 and -0.2 becomes 0.
    Keyframe high(0, 1.4f), low(1, -0.2f);
    Keyframe both[2] = {high, low};
    source->GetRolloffCustomCurve().SetKeys(both, 2);
    EXPECT_EQ(source->GetRolloffGain(0.0f), 1.0f);
    EXPECT_EQ(source->GetRolloffGain(10.0f), 0.0f);
    source->GetRolloffCustomCurve().SetKeys(nullptr, 0);
    EXPECT_EQ(source->GetRolloffGain(3.0f), 0.0f) << "a curve without keys is silent";
}

TEST_F(AudioSourceTest, TheRolloffCallbackFindsTheSourceOfMainAndOneShotChannels)
{
    AudioClip* clip = Tone(441.0, 44100, true);
    AudioSource* source = MakeSource("source", clip, Vector3f(0, 0, 4));
    source->SetRolloffMode(1);
    source->SetMinDistance(1);
    source->SetMaxDistance(11);
    source->Play(0);
    source->PlayOneShot(*clip, 1.0f);
    EXPECT_EQ(GetAudioSourceFromChannel(source->GetMainChannel()), source);
    EXPECT_EQ(GetAudioSourceFromChannel(source->GetOneShots()[0]->channel), source);
    // Linear from 1 to 11, so distance 6 gives (11 − 6) ÷ 10 = 0.5. The distance is an argument
    // here and has nothing to do with where the source stands.
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(source->GetMainChannel(), 6.0f), 0.5f);
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(source->GetOneShots()[0]->channel, 6.0f), 0.5f);
    // This channel is started through the manager, so no source belongs to it. The distance 0.5
    // lies within the minimum of the source above, which would have given 1, so the 0 cannot come
    // from that source.
    AudioKit::Channel* bare = m_Audio->PlaySound(clip->GetSound(), true);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(AudioSource::RolloffCallback(bare, 0.5f), 0.0f) << "a channel no source started is silent";
    bare->stop();

    // The mixer applies it: a listener at 6 units hears half of what it hears at the source.
    GameObject* ears = MakeGameObject("ears", Vector3f(0, 0, -2));
    AddComponent<AudioListener>(ears);
    ears->Activate();
    source->Stop();
    source->Play(0);
    RunFrame();
    const double far = Rms(Mix(4410));
    // The listener moves from 6 units away to 1 unit, which is the minimum distance and so full
    // gain. It stays on the same side of the source and on the same axis, which keeps the
    // direction of the sound unchanged.
    TransformOf(ears).SetPosition(Vector3f(0, 0, 3));
    RunFrame();
    const double near = Rms(Mix(4410));
    EXPECT_NEAR(far / near, 0.5, 0.02);
}

TEST_F(AudioSourceTest, ListenersUnderARigidbodyUpdateInTheFixedStepOthersPerFrame)
{
    GameObject* body = MakeGameObject("body");
    AddComponent<Rigidbody>(body);
    GameObject* child = MakeGameObject("child", Vector3f(0, 1, 0), body);
    GameObject* free = MakeGameObject("free");
    // The child has no Rigidbody of its own; the one on its parent decides. A listener carried by
    // physics moves in the fixed step, so its velocity has to be measured there too.
    EXPECT_EQ(AudioManager::GetVelocityUpdateMode(child), kVelocityUpdateModeFixed);
    EXPECT_EQ(AudioManager::GetVelocityUpdateMode(free), kVelocityUpdateModeDynamic);

    AudioListener* fixed = AddComponent<AudioListener>(child);
    body->Activate();
    child->Activate();
    AudioListener* dynamic = AddComponent<AudioListener>(free);
    free->Activate();
    EXPECT_EQ(m_Audio->GetFirstListener(), fixed);
    TransformOf(body).SetPosition(Vector3f(5, 0, 0));
    TransformOf(free).SetPosition(Vector3f(0, 0, 7));
    // Update and FixedUpdate are called one by one, not through RunFrame, so that the effect of
    // each pass can be seen alone.
    m_Audio->Update();
    EXPECT_EQ(fixed->GetLastPosition(), Vector3f(0, 1, 0)) << "the per-frame pass leaves a fixed listener";
    EXPECT_EQ(dynamic->GetLastPosition(), Vector3f(0, 0, 7));
    m_Audio->FixedUpdate();
    EXPECT_EQ(fixed->GetLastPosition(), Vector3f(5, 1, 0));
    // Disabling takes the listener out of the manager's order at once, and the next one becomes
    // the first.
    fixed->SetEnabled(false);
    EXPECT_EQ(m_Audio->GetFirstListener(), dynamic);
}

TEST_F(AudioSourceTest, ASourceOnAFallingRigidbodyTakesTheBodysVelocityForDoppler)
{
    GameObject* listener = MakeGameObject("listener");
    AddComponent<AudioListener>(listener);
    listener->Activate();
    GameObject* falling = MakeGameObject("falling", Vector3f(0, 40, 0));
    Rigidbody* body = AddComponent<Rigidbody>(falling);
    AudioSource* source = AddComponent<AudioSource>(falling);
    source->SetPlayOnAwake(false);
    source->SetAudioClip(Tone(1000.0, 44100, true));
    source->SetLoop(true);
    falling->Activate();
    source->Play(0);
    // A second of falling, the source's channel updated in each fixed step.
    for (int i = 0; i < 50; ++i)
        RunFrame();
    const Vector3f velocity = body->GetVelocity();
    // Both checks guard the measurement below: without a clear speed the expected pitch would
    // hardly differ from 1000 Hz, and once past the listener the tone would drop instead of rise.
    ASSERT_LT(velocity.y, -5.0f) << "the body falls";
    ASSERT_GT(TransformOf(falling).GetPosition().y, 0.0f) << "still above the listener";
    // Closing in on the listener at the body's speed: the kit's Doppler at a speed of sound of
    // 340 gives f × 340 ÷ (340 − speed).
    const double expected = 1000.0 * 340.0 / (340.0 + velocity.y);
    EXPECT_NEAR(RisingCrossingsPerSecond(Mix(44100), 0, 44100, 100), expected, 2.0);
}

TEST_F(AudioSourceTest, LowPassSettingsAreRepairedAndItsCurveDrivesTheCutoffByDistance)
{
    GameObject* gameObject = MakeGameObject("speaker", Vector3f(0, 0, 10));
    AudioSource* source = AddComponent<AudioSource>(gameObject);
    source->SetPlayOnAwake(false);
    AudioLowPassFilter* filter = AddComponent<AudioLowPassFilter>(gameObject);
    EXPECT_EQ(filter->GetCustomLowpassLevelCurve().GetKeyCount(), 1);
    // The curve stores a level, not a frequency: 0 stands for 22000 Hz and 1 for 10 Hz. The
    // default level of 0.7727 comes out near 5000 Hz.
    EXPECT_FLOAT_EQ(filter->GetCustomLowpassLevelCurve().GetKey(0).value, 1.0f - 5000.0f / 22000.0f);
    filter->SetCutoffFrequency(30000.0f);
    filter->SetLowpassResonanceQ(0.5f);
    filter->CheckConsistency();
    EXPECT_EQ(filter->GetCutoffFrequency(), 22000.0f);
    EXPECT_EQ(filter->GetLowpassResonanceQ(), 1.0f);

    Keyframe keys[2] = {Keyframe(0, 0), Keyframe(1, 1)};
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = 1.0f;
    filter->GetCustomLowpassLevelCurve().SetKeys(keys, 2);
    // The curve is read at distance ÷ MaxDistance, so a source 10 units from the listener at the
    // origin reads it at 0.5.
    source->SetMaxDistance(20.0f);
    source->SetAudioClip(Tone(441.0, 44100, true));
    gameObject->Activate();
    GameObject* ears = MakeGameObject("ears");
    AddComponent<AudioListener>(ears);
    ears->Activate();
    source->Play(0);
    RunFrame();
    // The cutoff is 22000 − 21990 × level, here 22000 − 10995 = 11005. The same number must arrive
    // in the kit's unit, which is read back below.
    EXPECT_FLOAT_EQ(filter->GetCutoffFrequency(), 22000.0f - 21990.0f * 0.5f);
    float cutoff = 0.0f;
    ASSERT_NE(filter->GetExistingDSP(), nullptr);
    filter->GetExistingDSP()->getParameter(0, &cutoff);
    EXPECT_FLOAT_EQ(cutoff, 11005.0f);
    TransformOf(gameObject).SetPosition(Vector3f(0, 0, 40));
    RunFrame();
    EXPECT_FLOAT_EQ(filter->GetCutoffFrequency(), 10.0f) << "beyond MaxDistance the curve's end holds";
    const double muffled = Rms(Mix(8820), 4410 * 2);
    // No frame runs between this call and the next mix, so disabling has to reach the kit's unit
    // directly and not wait for an update.
    filter->SetEnabled(false);
    const double open = Rms(Mix(8820), 4410 * 2);
    EXPECT_LT(muffled, open * 0.1) << "a 10 Hz low-pass silences a 441 Hz tone; bypassed, it passes";
}

// Curves read from damaged data may hold NaN or values past [0, 1]: the mix stays finite and the
// cutoff within its range.
TEST_F(AudioSourceTest, DamagedCurvesNeverReachTheMixAsNaN)
{
    GameObject* gameObject = MakeGameObject("speaker", Vector3f(0, 0, 3));
    AudioSource* source = AddComponent<AudioSource>(gameObject);
    source->SetPlayOnAwake(false);
    source->SetAudioClip(Tone(441.0, 44100, true));
    AudioLowPassFilter* filter = AddComponent<AudioLowPassFilter>(gameObject);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With NaN in every key, the curve yields no usable number at any distance, so the guard has
    // to act on the evaluated result.
    Keyframe bad[2] = {Keyframe(0, nan), Keyframe(1, nan)};
    source->GetPanLevelCustomCurve().SetKeys(bad, 2);
    source->GetSpreadCustomCurve().SetKeys(bad, 2);
    Keyframe high[2] = {Keyframe(0, 3.0f), Keyframe(1, 3.0f)};
    filter->GetCustomLowpassLevelCurve().SetKeys(high, 2);
    gameObject->Activate();
    GameObject* ears = MakeGameObject("ears");
    AddComponent<AudioListener>(ears);
    ears->Activate();
    source->Play(0);
    RunFrame();
    // The level 3 is held to 1, which gives the lowest cutoff. Unclamped it would be 22000 −
    // 65970, a negative frequency.
    EXPECT_EQ(filter->GetCutoffFrequency(), 10.0f);
    filter->GetCustomLowpassLevelCurve().SetKeys(bad, 2);
    RunFrame();
    // A NaN level counts as 0, the fully open filter. Comparisons with NaN are false, so a plain
    // minimum and maximum may let it through.
    EXPECT_EQ(filter->GetCutoffFrequency(), 22000.0f);
    const std::vector<float> mix = Mix(4096);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return std::isfinite(v); }));
    // Silence would pass the finiteness check as well, so the tone must also be heard. The filter
    // is open by now and lets it through.
    EXPECT_GT(Rms(mix), 0.01);
}

TEST_F(AudioSourceTest, PlayingDisabledOrWithoutAClipWarnsAndPlaysNothing)
{
    AudioSource* source = MakeSource("source", Tone());
    source->SetEnabled(false);
    source->Play(0);
    EXPECT_EQ(CountReports(kLogModeScriptingWarning, "Can not play a disabled audio source"), 1u);
    source->SetEnabled(true);
    source->SetAudioClip(nullptr);
    // A low-pass filter is a built-in effect and does not count as a custom filter, so the source
    // still has nothing to play and the warning must come.
    AddComponent<AudioLowPassFilter>(source->GetGameObject());
    source->Play(0);
    EXPECT_EQ(CountReports(kLogModeScriptingWarning, "Only custom filters can be played. Please add a custom filter or an "
                                                     "audioclip to the audiosource (source)."),
              1u);
    EXPECT_EQ(source->GetMainChannel(), nullptr);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenTheGameObjectIsActivated)
{
    GameObject* gameObject = MakeGameObject("awake");
    AudioSource* source = AddComponent<AudioSource>(gameObject);
    // SetPlayOnAwake is not called here: a new source has it switched on, and the activation below
    // starts it. The other tests that add a source by hand switch it off.
    source->SetAudioClip(Tone());
    gameObject->Activate();
    EXPECT_TRUE(source->IsPlaying());
    RunFrame();
    EXPECT_GT(Rms(Mix(1024)), 0.1);
    gameObject->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_EQ(source->GetMainChannel(), nullptr);
    // No update runs after the deactivation, so the channel has to be ended by the deactivation
    // itself.
    EXPECT_LT(Rms(Mix(1024)), 1e-7);
}

// Sources are played and destroyed on this thread while another one mixes, reading each voice's
// roll-off through its source: destruction ends its channels under the kit's lock first.
// A one-shot names its clip by ID: a script that destroys the clip and then plays another one-shot
// or sets the pitch (both walk every one-shot's clip) reads nothing freed; the one-shot of the
// destroyed clip ended with it and is dropped at the next pass.
TEST_F(AudioSourceTest, AOneShotWhoseClipWasDestroyedIsSkippedAndDropped)
{
    AudioClip* first = Tone(441.0, 44100, false, "first");
    AudioClip* second = Tone(882.0, 44100, false, "second");
    // The source has no clip of its own. One-shots bring theirs along, so the two records are the
    // only things that refer to the clips.
    AudioSource* source = MakeSource("source", nullptr);
    source->PlayOneShot(*first, 1.0f);
    // The fixture's list must not keep a pointer to the clip that the next line destroys.
    std::erase(m_Clips, first);
    DestroyObjectImmediately(first);
    source->PlayOneShot(*second, 1.0f);
    source->SetPitch(2.0f);
    // The record of the destroyed clip is still in the list here, so the PlayOneShot and SetPitch
    // calls above really did walk over it.
    ASSERT_EQ(source->GetOneShots().size(), 2u);
    float frequency = 0.0f;
    source->GetOneShots()[1]->channel->getFrequency(&frequency);
    EXPECT_FLOAT_EQ(frequency, 88200.0f);
    RunFrame();
    ASSERT_EQ(source->GetOneShots().size(), 1u);
    EXPECT_EQ(source->GetOneShots()[0]->clip.Resolve(), second);
    // The remaining tone plays at 882 × 2 = 1764 Hz. At pitch 2 its 44100 frames last exactly the
    // 22050 mixed here.
    EXPECT_NEAR(RisingCrossingsPerSecond(Mix(22050), 0, 44100, 100), 1764.0, 20.0);
}

namespace
{
// A unit on the master group whose read callback runs a hook once, on the mixing thread.
struct MixerHook
{
    std::function<void()> hook;
    // The read callback runs for every block, and the exchange returns true only to the first
    // caller, so the hook runs once.
    std::atomic<bool> armed{true};
    // Set after the hook has returned, so a thread that sees it true knows the hook's work is
    // complete.
    std::atomic<bool> ran{false};
    // Created by Attach and released by the test. Its callback reaches this object through the
    // user data, so it must be released before the object goes out of scope.
    AudioKit::DSP* dsp = nullptr;

    void Attach(AudioKit::System& kit, AudioKit::ChannelGroup& group)
    {
        AudioKit::DSPDescription description;
        // The callback is a plain function pointer, so the lambda cannot capture anything; it
        // finds its object through the unit's user data.
        description.read = [](AudioKit::DSPState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                              int32_t) -> AudioKit::Result {
            void* user = nullptr;
            state->instance->getUserData(&user);
            auto* self = static_cast<MixerHook*>(user);
            // The input is passed on unchanged, so the unit does not alter what later mixes
            // measure. The buffers are interleaved, hence length times channels.
            std::copy(in, in + length * static_cast<uint32_t>(inChannels), out);
            if (self->armed.exchange(false))
            {
                self->hook();
                self->ran = true;
            }
            return AudioKit::kOK;
        };
        description.userdata = this;
        ASSERT_EQ(kit.createDSP(&description, &dsp), AudioKit::kOK);
        ASSERT_EQ(group.addDSP(dsp, nullptr), AudioKit::kOK);
    }

    // Mixes on a thread of its own, as an output device does, until the hook has run.
    void MixUntilItRan(AudioKit::System& kit)
    {
        // The flag is tested only between blocks, so the block that ran the hook is finished
        // before the thread ends. After the join the caller can check the state without racing the
        // mixer.
        std::thread mixer([&] {
            std::vector<float> out(512 * 2);
            while (!ran.load())
                kit.mixNullOutput(512, out.data());
        });
        mixer.join();
    }
};
}

// A script filter that stops its source from OnAudioFilterRead (on the mixer thread, the kit's
// lock held): the channels go silent at once; the one-shot records, which the main thread walks,
// stay until the main thread's next audio update finishes the stop.
TEST_F(AudioSourceTest, AStopOnTheMixerThreadSilencesAtOnceAndTheMainThreadFinishesIt)
{
    AudioClip* clip = Tone();
    AudioSource* source = MakeSource("source", clip);
    source->SetLoop(true);
    source->Play(0);
    source->PlayOneShot(*clip, 0.5f);
    source->PlayOneShot(*clip, 0.5f);
    RunFrame();
    // The sound must be there before the stop, or the silence measured afterwards would prove
    // nothing.
    ASSERT_GT(Rms(Mix(1024)), 0.1);
    MixerHook stop;
    stop.hook = [&] { source->Stop(); };
    stop.Attach(Kit(), *m_Audio->GetChannelGroup_FMODMaster());
    stop.MixUntilItRan(Kit());
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetOneShots().size(), 2u) << "the records wait for the main thread";
    // Measured before the next RunFrame: the silence comes from the stop on the mixer thread, not
    // from the main thread finishing it.
    EXPECT_LT(Rms(Mix(1024)), 1e-7);
    RunFrame();
    EXPECT_TRUE(source->GetOneShots().empty());
    EXPECT_EQ(source->GetMainChannel(), nullptr);
    // Played again, it plays.
    source->Play(0);
    // This update must not apply the earlier stop a second time, or the new play would end at
    // once.
    RunFrame();
    EXPECT_GT(Rms(Mix(1024)), 0.1);
    stop.dsp->release();
}

// A script filter that plays a source, plays a one-shot, destroys a game object, or plays and
// then stops a source from OnAudioFilterRead: none of it touches the manager's lists, the records
// or the objects on the mixer thread; the main thread's next audio update does each, in the order
// asked.
TEST_F(AudioSourceTest, PlaysOneShotsAndDestructionsOnTheMixerThreadAreDoneByTheMainThread)
{
    AudioClip* clip = Tone();
    AudioSource* played = MakeSource("played", clip);
    played->SetLoop(true);
    AudioSource* shots = MakeSource("shots", clip);
    AudioSource* playedAndStopped = MakeSource("played and stopped", clip);
    AudioSource* doomedSource = MakeSource("doomed", clip);
    GameObject* doomed = doomedSource->GetGameObject();
    // The IDs are taken while the objects exist. After the destruction the pointers may not be
    // used, but an ID can still be resolved and then gives null.
    const int32_t doomedID = doomed->GetInstanceID();
    const int32_t doomedSourceID = doomedSource->GetInstanceID();
    doomedSource->SetLoop(true);
    // The doomed source is already playing, so that its IsPlaying after the hook shows whether the
    // destruction was really held back.
    doomedSource->Play(0);
    RunFrame();
    MixerHook hook;
    hook.hook = [&] {
        played->Play(0);
        shots->PlayOneShot(*clip, 0.5f);
        // Play followed by Stop on one source tests the order: carried out the other way round,
        // the source would be left playing.
        playedAndStopped->Play(0);
        playedAndStopped->Stop();
        DestroyObjectImmediately(doomed);
    };
    hook.Attach(Kit(), *m_Audio->GetChannelGroup_FMODMaster());
    hook.MixUntilItRan(Kit());
    EXPECT_EQ(played->GetMainChannel(), nullptr) << "nothing is played on the mixer thread";
    EXPECT_TRUE(shots->GetOneShots().empty());
    EXPECT_EQ(playedAndStopped->GetMainChannel(), nullptr);
    EXPECT_EQ(PPtr<Object>(doomedID).Resolve(), doomed) << "nothing is destroyed on the mixer thread";
    EXPECT_TRUE(doomedSource->IsPlaying());

    // The update below destroys the object, so the fixture's list has to give it up before that.
    std::erase(m_GameObjects, doomed);
    RunFrame();
    EXPECT_TRUE(played->IsPlaying());
    ASSERT_EQ(shots->GetOneShots().size(), 1u);
    EXPECT_EQ(shots->GetOneShots()[0]->clip.Resolve(), clip);
    EXPECT_FALSE(playedAndStopped->IsPlaying()) << "the stop asked after the play holds";
    EXPECT_EQ(PPtr<Object>(doomedID).Resolve(), nullptr);
    EXPECT_EQ(PPtr<Object>(doomedSourceID).Resolve(), nullptr);
    EXPECT_GT(Rms(Mix(1024)), 0.1);
    hook.dsp->release();
}

// A destruction asked for off the main thread with no running audio manager to hand it to is
// refused with an error and destroys nothing.
TEST_F(AudioSourceTest, ADestructionOffTheMainThreadWithoutAManagerIsRefused)
{
    GameObject* gameObject = MakeGameObject("kept");
    const int32_t id = gameObject->GetInstanceID();
    // The manager still exists but cannot be found through its slot, so the request has nowhere to
    // be queued.
    SetManagerSlot(kAudioManagerSlot, nullptr);
    AudioReports().clear();
    std::thread other([&] { DestroyObjectImmediately(gameObject); });
    other.join();
    // The slot is filled again only after the other thread has ended, and before RunFrame, which
    // needs the manager.
    SetManagerSlot(kAudioManagerSlot, m_Audio);
    EXPECT_EQ(PPtr<Object>(id).Resolve(), gameObject);
    EXPECT_EQ(CountReports(kLogModeError, "only possible on the main thread"), 1u);
    RunFrame();
    // The update shows that the request was dropped and not merely put off.
    EXPECT_EQ(PPtr<Object>(id).Resolve(), gameObject);
}

// Sources and one-shots started while the player is paused (scripts start them in
// OnApplicationPause) stay silent until the resume, and then play.
TEST_F(AudioSourceTest, SoundsStartedDuringThePauseWaitForTheResume)
{
    AudioClip* clip = Tone();
    AudioSource* started = MakeSource("started", clip);
    AudioSource* resumed = MakeSource("resumed", clip);
    AudioSource* shots = MakeSource("shots", clip);
    resumed->Play(0);
    RunFrame();
    m_Audio->SetPause(true);
    started->Play(0);
    // This source was playing when the pause came. Play on a paused channel normally resumes it,
    // and that must not happen while the whole player is paused.
    resumed->Play(0);
    shots->PlayOneShot(*clip, 1.0f);
    RunFrame();
    EXPECT_LT(Rms(Mix(1024)), 1e-7) << "nothing sounds during the pause";
    // A second update, because each update releases waiting channels and none of them may let
    // these go during the pause.
    RunFrame();
    EXPECT_LT(Rms(Mix(1024)), 1e-7);
    m_Audio->SetPause(false);
    RunFrame();
    EXPECT_TRUE(started->IsPlaying());
    EXPECT_TRUE(resumed->IsPlaying());
    ASSERT_EQ(shots->GetOneShots().size(), 1u);
    // Starts as true, so a false afterwards can only have been written by getPaused.
    bool paused = true;
    shots->GetOneShots()[0]->channel->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_GT(Rms(Mix(1024)), 0.3) << "all three play after the resume";
}

// With two listeners, the first enabled one is heard: the kit's distances and the sources' pan
// and spread distances come from the same listener.
TEST_F(AudioSourceTest, TheFirstEnabledListenerIsTheOneHeard)
{
    AudioSource* source = MakeSource("source", Tone(441.0, 44100, true), Vector3f(0, 0, 5));
    source->SetLoop(true);
    GameObject* near = MakeGameObject("near");
    AddComponent<AudioListener>(near);
    near->Activate();
    source->Play(0);
    RunFrame();
    Mix(1024);
    // 44 whole periods of the tone.
    const double alone = Rms(Mix(4400));
    ASSERT_GT(alone, 0.01);
    // This listener is 55 units from the source and the first one 5, so taking any distance from
    // the wrong one would show in the level.
    GameObject* far = MakeGameObject("far", Vector3f(0, 0, 60));
    AddComponent<AudioListener>(far);
    far->Activate();
    RunFrame();
    Mix(1024);
    EXPECT_NEAR(Rms(Mix(4400)), alone, alone * 0.02) << "the second listener changes nothing";
}

TEST_F(AudioSourceTest, SourcesDestroyedWhileTheMixerRunsLeaveNoChannelNamingThem)
{
    AudioClip* clip = Tone(441.0, 44100, true);
    // Written by this thread and polled by the mixer, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<float> out(512 * 2);
        while (!done.load())
            Kit().mixNullOutput(512, out.data());
    });
    // Many short rounds are run because the clash between mixing and destruction depends on
    // timing. The distance changes from 0 to 6 units.
    for (int round = 0; round < 200; ++round)
    {
        AudioSource* source = MakeSource("source", clip, Vector3f(0, 0, float(round % 7)));
        source->Play(0);
        source->PlayOneShot(*clip, 0.5f);
        // The update lets both channels go, so the mixer may be reading them when the source is
        // destroyed.
        RunFrame();
        // Deleted without leaving its managers first, as the unused-object collection deletes:
        // the source's own destruction must end its channels.
        GameObject* gameObject = source->GetGameObject();
        std::erase(m_GameObjects, gameObject);
        DeleteGameObjectAndComponents(*gameObject);
    }
    done = true;
    // The mixer uses the kit and the local flag, so it has to end before they go. No expectation
    // follows: a channel still naming a destroyed source would show as a crash or a memory
    // checker's report.
    mixer.join();
}
}
