// The source's roll-off against an independent implementation: OpenAL Soft rendering offline on a
// loopback device. Its clamped inverse model with the reference distance at MinDistance and the
// rolloff factor at the project's roll-off scale is the logarithmic roll-off; its clamped linear
// model is the linear one. Each gain is the loudness at the distance over the loudness with
// distance attenuation switched off, at the same direction.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>

#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
class OpenALLoopback
{
public:
    OpenALLoopback()
    {
        // Rendering offline needs no output device: the library probes none (nor their threads).
        setenv("ALSOFT_DRIVERS", "null", 1);
        m_Device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (m_Device == nullptr)
            return;
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, 44100, ALC_HRTF_SOFT, ALC_FALSE, 0};
        m_Context = alcCreateContext(m_Device, attributes);
        if (m_Context == nullptr)
            return;
        alcMakeContextCurrent(m_Context);
        std::vector<int16_t> constant(4410, 16384);
        alGenBuffers(1, &m_Buffer);
        alBufferData(m_Buffer, AL_FORMAT_MONO16, constant.data(), static_cast<ALsizei>(constant.size() * 2), 44100);
        alGenSources(1, &m_Source);
        alSourcei(m_Source, AL_BUFFER, static_cast<ALint>(m_Buffer));
        alSourcei(m_Source, AL_LOOPING, AL_TRUE);
        alSourcePlay(m_Source);
    }
    ~OpenALLoopback()
    {
        if (m_Context != nullptr)
        {
            alDeleteSources(1, &m_Source);
            alDeleteBuffers(1, &m_Buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_Context);
        }
        if (m_Device != nullptr)
            alcCloseDevice(m_Device);
    }
    bool Ready() const { return m_Context != nullptr && alGetError() == AL_NO_ERROR; }

    // Left-channel level of the constant once the mixer settled, the source d units ahead.
    double Level(ALenum model, float reference, float maxDistance, float rolloff, float distance)
    {
        alDistanceModel(model);
        alSourcef(m_Source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(m_Source, AL_MAX_DISTANCE, maxDistance);
        alSourcef(m_Source, AL_ROLLOFF_FACTOR, rolloff);
        alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, -distance);
        std::vector<float> out(4096 * 2);
        // Gain changes are smoothed over a block or so: the second block holds the settled gain.
        alcRenderSamplesSOFT(m_Device, out.data(), 4096);
        alcRenderSamplesSOFT(m_Device, out.data(), 4096);
        double sum = 0.0;
        for (size_t i = 2048; i < 4096; ++i)
            sum += out[i * 2];
        return sum / 2048.0;
    }

private:
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    ALuint m_Buffer = 0;
    ALuint m_Source = 0;
};

class RolloffOracleTest : public AudioFixture
{
};

TEST_F(RolloffOracleTest, GainsMatchOpenALsClampedDistanceModels)
{
    OpenALLoopback openal;
    ASSERT_TRUE(openal.Ready()) << "OpenAL Soft's loopback device (ALC_SOFT_loopback) did not open";
    AudioSource* source = MakeSource("source", nullptr);
    struct Case
    {
        int32_t mode;
        float minDistance, maxDistance, scale;
    } cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 1000.0f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 1.0f, 1000.0f, 2.0f},
        {AudioSource::kRolloffLogarithmic, 3.5f, 1000.0f, 0.5f},
        {AudioSource::kRolloffLinear, 1.0f, 11.0f, 1.0f},
        {AudioSource::kRolloffLinear, 2.0f, 50.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        m_Audio->SetRolloffScale(c.scale);
        const ALenum model = c.mode == AudioSource::kRolloffLinear ? AL_LINEAR_DISTANCE_CLAMPED : AL_INVERSE_DISTANCE_CLAMPED;
        for (float distance : {0.25f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 10.0f, 20.0f, 60.0f})
        {
            if (c.mode == AudioSource::kRolloffLinear && distance > c.maxDistance * 1.5f)
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " min " << c.minDistance << " max " << c.maxDistance
                                            << " scale " << c.scale << " distance " << distance);
            const double unattenuated = openal.Level(AL_NONE, c.minDistance, c.maxDistance, c.scale, distance);
            ASSERT_GT(unattenuated, 0.1);
            const double expected = openal.Level(model, c.minDistance, c.maxDistance, c.scale, distance) / unattenuated;
            EXPECT_NEAR(source->GetRolloffGain(distance), expected, 1e-4);
        }
    }
}
}
