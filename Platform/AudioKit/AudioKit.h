#pragma once
// The audio kit as the engine's audio code drives it: one system object, sounds made from memory
// or from user PCM callbacks, channels that play them, channel groups that sum channels through
// DSP units, a 3-D listener with a roll-off callback, and a DSP clock for sample-exact starts.
// Every call answers a Result; 0 is success. The mixer is ours: floats, in blocks of the DSP
// buffer length, on one thread (the output's, or the caller's for the null output), so DSP read
// callbacks run one at a time. Outputs: the null output (the clock moves only when
// System::mixNullOutput is called) and SDL2 audio.

#include <cstddef>
#include <cstdint>

namespace AudioKit
{
using Result = int32_t;

// Results the engine relies on; the others are the kit's own.
enum : Result
{
    kOK = 0,
    kErrFormat = 25,           // sound creation: the data's format is not supported
    kErrInvalidHandle = 36,    // the channel has ended or was stolen
    kErrInvalidParam = 37,
    kErrUninitialized = 38,    // the system is not started
    kErrChannelAlloc = 39,     // no voice free and none of lower priority to steal
    kErrFileBad = 40,          // the data could not be decoded
    kErrMemory = 41,
    kErrUnsupported = 42,
    kErrInitialized = 43,      // a setting that must come before init came after it
    kErrFileNotFound = 44,     // the sound's file could not be opened
    kErrFileEOF = 45           // the asked byte range runs past the end of the sound's file
};

// The kit's text for a result code (named apart from the engine's ErrorString report macro).
const char* ErrorText(Result result);

// Output types.
enum : int32_t
{
    kOutputAutodetect = 0,
    kOutputSDL = 1,
    kOutputNoSound = 2      // the null output: silent, the clock moves only when asked
};

// Time units.
enum : uint32_t
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4,
    kTimeUnitRawBytes = 8
};

// Mode bits of sounds and channels.
enum : uint32_t
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeLoopBidi = 0x4,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeCreateCompressedSample = 0x200,
    kModeMPEGSearch = 0x4000,
    kMode3DCustomRolloff = 0x4000000
};

// Sample formats (the same codes as the engine's clip formats).
enum SoundFormat : int32_t
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5
};

// Sound types: the one table of the kit's type codes.
enum SoundType : int32_t
{
    kSoundTypeUnknown = 0,
    kSoundTypeAIFF = 1,
    kSoundTypeFLAC = 6,
    kSoundTypeMPEG = 13,
    kSoundTypeOGGVORBIS = 14,
    kSoundTypeRaw = 17,
    kSoundTypeUser = 20,
    kSoundTypeWAV = 21,
    kSoundTypeAudioQueue = 24   // the handheld's hardware codec: never available here
};

// Delay types of Channel::setDelay.
enum : int32_t
{
    kDelayEndMS = 0,
    kDelayDSPClockStart = 1
};

// DSP types of System::createDSPByType.
enum : int32_t
{
    kDSPTypeUnknown = 0,
    kDSPTypeLowPass = 3     // resonant low-pass: parameter 0 cutoff (Hz), 1 resonance Q
};

enum : int32_t
{
    kSystemCallbackDeviceListChanged = 0
};

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;

struct Vector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

using SystemCallback = Result (*)(System* system, int32_t type, void* data1, void* data2);
using RolloffCallback = float (*)(Channel* channel, float distance);
using PCMReadCallback = Result (*)(Sound* sound, void* data, uint32_t byteCount);
using PCMSetPosCallback = Result (*)(Sound* sound, int32_t subsound, uint32_t position, uint32_t unit);

// What a DSP read callback receives: the unit (its user data through DSP::getUserData).
struct DSPState
{
    DSP* instance = nullptr;
};
using DSPReadCallback = Result (*)(DSPState* state, float* in, float* out, uint32_t length,
                                   int32_t inChannels, int32_t outChannels);

struct DSPDescription
{
    char name[32] = {};
    int32_t channels = 0;       // 0: the channel count of what it is attached to
    DSPReadCallback read = nullptr;
    void* userdata = nullptr;
};

// Extra information for System::createSound.
struct CreateSoundExInfo
{
    int32_t cbsize = 0;
    uint32_t length = 0;            // bytes of memory or file data, or of a user sound's PCM
    uint32_t fileoffset = 0;        // sounds from a file: where their bytes start
    int32_t numchannels = 0;        // user sounds
    int32_t defaultfrequency = 0;   // user sounds
    int32_t format = 0;             // user sounds: a SoundFormat
    uint32_t decodebuffersize = 0;  // user streams: frames per read call (0: 400 ms)
    int32_t suggestedsoundtype = 0;
    PCMReadCallback pcmreadcallback = nullptr;
    PCMSetPosCallback pcmsetposcallback = nullptr;
    void* userdata = nullptr;
    int32_t audioqueuepolicy = 0;
};

Result System_Create(System** system);
Result Debug_SetLevel(uint32_t level);

class System
{
public:
    Result setOutput(int32_t output);
    Result getOutput(int32_t* output);
    Result getNumDrivers(int32_t* count);
    Result getDriver(int32_t* driver);
    Result setDriver(int32_t driver);
    Result getDriverCaps(int32_t driver, uint32_t* caps, int32_t* outputRate, int32_t* speakerMode);
    Result setSpeakerMode(int32_t mode);
    Result getSpeakerMode(int32_t* mode);
    Result setSoftwareFormat(int32_t sampleRate, int32_t outputChannels, int32_t maxInputChannels);
    Result getSoftwareFormat(int32_t* sampleRate, int32_t* outputChannels, int32_t* maxInputChannels);
    Result setDSPBufferSize(uint32_t length, int32_t count);
    Result getDSPBufferSize(uint32_t* length, int32_t* count);
    Result setStreamBufferSize(uint32_t size, uint32_t unit);
    Result getStreamBufferSize(uint32_t* size, uint32_t* unit);
    Result init(int32_t maxChannels, uint32_t flags, void* driverData);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound);
    Result playSound(int32_t channelIndex, Sound* sound, bool paused, Channel** channel);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(int32_t type, DSP** dsp);
    Result playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel);
    Result getDSPClock(uint32_t* high, uint32_t* low);
    Result lockDSP();
    Result unlockDSP();
    // A lock of the kit's user that comes before the kit's own in the user's lock order, held
    // around every block the mixer mixes (on the device's thread and in mixNullOutput): read
    // callbacks that reach what it guards then take the two in that order. The device's thread
    // polls tryLock and mixes silence once close began, so a close never waits for a block that
    // waits for the lock. Set before init (kErrInitialized after); null functions take nothing.
    struct MixLock
    {
        bool (*tryLock)(void* user) = nullptr;
        void (*unlock)(void* user) = nullptr;
        void* user = nullptr;
    };
    Result setMixLock(const MixLock& lock);
    Result update();
    Result close();
    Result release();

    // The null output: mixes frameCount frames on the calling thread and moves the clock by as
    // many; out (frameCount × output channels floats) may be null.
    Result mixNullOutput(uint32_t frameCount, float* out);

    struct Impl;
    Impl* impl = nullptr;

private:
    System() = default;
    friend Result System_Create(System**);
};

class Sound
{
public:
    Result getFormat(int32_t* type, int32_t* format, int32_t* channels, int32_t* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int32_t* priority);
    Result getMode(uint32_t* mode);
    Result setMode(uint32_t mode);
    Result getLength(uint32_t* length, uint32_t unit);
    Result getMemoryInfo(uint32_t flags, uint32_t detail, uint32_t* used);
    // Raw sample bytes from offset for length bytes; a range past the end continues at the start
    // in the second region.
    Result lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2);
    Result unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);
    Result getUserData(void** userdata);
    Result setUserData(void* userdata);
    Result release();

    struct Impl;
    Impl* impl = nullptr;
};

// A channel is a handle: its address encodes the system, the voice and the voice's generation,
// so calls through a handle whose voice has ended or was stolen answer kErrInvalidHandle.
class Channel
{
public:
    Result isPlaying(bool* playing);
    Result getPaused(bool* paused);
    Result setPaused(bool paused);
    Result stop();
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result setMute(bool mute);
    Result setPriority(int32_t priority);
    Result setPan(float pan);
    Result setPosition(uint32_t position, uint32_t unit);
    Result getPosition(uint32_t* position, uint32_t unit);
    Result setDelay(int32_t type, uint32_t high, uint32_t low);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result set3DConeOrientation(const Vector* orientation);
    Result set3DDopplerLevel(float level);
    Result set3DPanLevel(float level);
    Result set3DSpread(float angle);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setUserData(void* userdata);
    Result getUserData(void** userdata);
    Result setLoopCount(int32_t count);

    Channel() = delete;
};

class ChannelGroup
{
public:
    Result addGroup(ChannelGroup* group);
    Result addDSP(DSP* dsp, void* connection);
    Result getParentGroup(ChannelGroup** group);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result release();

    struct Impl;
    Impl* impl = nullptr;
};

class DSP
{
public:
    Result setParameter(int32_t index, float value);
    Result getParameter(int32_t index, float* value);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result remove();
    Result release();
    Result getUserData(void** userdata);
    Result setUserData(void* userdata);

    struct Impl;
    Impl* impl = nullptr;
};
} // namespace AudioKit
