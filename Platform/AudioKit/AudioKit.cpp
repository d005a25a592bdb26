/*
 * Mixes sounds in software: playSound and playDSP claim one of a system's voices, and each block
 * sums the voices of a channel group, adds its child groups, runs its DSP units and applies its
 * volume, up to the master group. Blocks are asked for by the output device's thread or, when
 * there is no device, by mixNullOutput. A Channel pointer is not an object but a packed handle
 * that Resolve checks on each call. Formats and outputs are set before init; close stops the
 * device and frees the groups, and release frees the rest. The mix lock is taken before the
 * system's own lock.
 */
#include "Platform/AudioKit/AudioKit.h"

#include "Platform/AudioKit/AudioKitDecoder.h"
#include "Platform/AudioKit/AudioKitOutput.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace AudioKit
{
namespace
{
// A handle gives the voice eight bits and the system four, so these limits may not pass 256 and 16
// without a new layout in Handle and Resolve.
constexpr int kMaxVoices = 100;
constexpr int kMaxSystems = 16;
constexpr int kDefaultPriority = 128;
// Distance units per second at a distance factor of 1; RenderVoice multiplies it by the factor for
// the Doppler shift.
constexpr float kSpeedOfSound = 340.0f;
constexpr double kPi = 3.14159265358979323846;

// Guards the slot table and the generation base below, which System_Create, Resolve and
// System::release touch from whatever thread calls them.
std::mutex g_registryMutex;
std::array<System*, kMaxSystems> g_systems{};
// Each system's voices start their generations apart from the last system's, so a handle kept
// from a released system does not name a voice of a later one in the same registry slot.
uint32_t g_generationBase = 1;
static_assert(sizeof(uintptr_t) == 8, "channel handles hold a 32-bit generation above the voice and system bits");
} // namespace

const char* ErrorText(Result result)
{
    switch (result)
    {
    case kOK: return "No errors.";
    case kErrFormat: return "Unsupported file or audio format.";
    case kErrInvalidHandle: return "An invalid object handle was used.";
    case kErrInvalidParam: return "An invalid parameter was passed to this function.";
    case kErrUninitialized: return "The audio system is not initialized.";
    case kErrChannelAlloc: return "Error trying to allocate a channel.";
    case kErrFileBad: return "Error loading file.";
    case kErrMemory: return "Not enough memory or resources.";
    case kErrUnsupported: return "A command issued was not supported by this object.";
    case kErrInitialized: return "Cannot call this command after System::init.";
    case kErrFileNotFound: return "File not found.";
    case kErrFileEOF: return "The data range lies past the end of the file.";
    default: return "Unknown error.";
    }
}

// A sound keeps its samples in one of two ways: whole in data, or, for a user stream, as a window
// in streamBuffer that FrameSample refills through the callback. The system's list owns it until
// release.
struct Sound::Impl
{
    System* system = nullptr;
    uint32_t mode = 0;
    int32_t type = kSoundTypeUnknown;
    int32_t format = kFormatNone;
    int32_t channels = 0;
    int32_t bits = 0;
    float frequency = 0.0f;
    // Stays 0 for sounds made from a user callback; getLength then reports the PCM size as the raw
    // size.
    uint32_t encodedBytes = 0;
    std::vector<uint8_t> data;       // samples in their format (not for user streams)
    uint32_t frames = 0;
    void* userdata = nullptr;
    // user streams: PCM comes from the read callback while playing
    bool userStream = false;
    PCMReadCallback read = nullptr;
    PCMSetPosCallback setPosition = nullptr;
    std::vector<uint8_t> streamBuffer;
    uint32_t streamStart = 0;    // first frame held in streamBuffer
    uint32_t streamFrames = 0;   // frames held
    // Size of the stream window in frames, and for a user sound that is not a stream the largest
    // piece asked of the callback at once.
    uint32_t decodeFrames = 0;
};

// Holds either the built-in low-pass, which uses the parameters, coefficients and history, or a
// unit whose signal comes from the read callback in its description. RunDSP tells them apart by
// type.
struct DSP::Impl
{
    System* system = nullptr;
    int32_t type = kDSPTypeUnknown;
    DSPDescription description;
    // For the low-pass, index 0 is the cutoff in hertz and index 1 the resonance Q.
    float parameters[2] = {5000.0f, 1.0f};
    bool bypass = false;
    void* userdata = nullptr;
    // The one group that lists this unit, or null. It must agree with that group's dsps list, so
    // addDSP, remove, group release and close change it along with the list.
    ChannelGroup* group = nullptr;
    // low-pass biquad, coefficients normalised by a0, state per channel (direct form I)
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // Set by setParameter and cleared by RunDSP, which works the coefficients out again on the
    // next block instead of on the caller's thread.
    bool dirty = true;
    std::vector<double> state;   // x1, x2, y1, y2 per channel
};

// A node of the group tree. A group mixes only while a chain of parents links it to the master,
// because MixGroup walks down from there.
struct ChannelGroup::Impl
{
    System* system = nullptr;
    ChannelGroup* parent = nullptr;
    std::vector<ChannelGroup*> children;
    std::vector<DSP*> dsps;
    // The units of the mix pass under way (MixGroup).
    std::vector<DSP*> running;
    float volume = 1.0f;
    bool master = false;
    // The group's own mix of the current block. Each group needs its own, since MixGroup recurses
    // and the parent reads the child's buffer after the call returns.
    std::vector<float> buffer;
};

namespace
{
// One playing slot. playSound and playDSP reset it to these defaults on reuse, except for the
// generation, which must live on to tell old handles from new ones.
struct Voice
{
    uint32_t generation = 1;
    bool active = false;
    Sound* sound = nullptr;
    DSP* source = nullptr;     // playDSP: a DSP that generates the signal
    ChannelGroup* group = nullptr;
    // Counted in the sound's own frames, not in output frames, with a fraction when the rates
    // differ.
    double position = 0.0;     // frames
    // False until the first block is rendered, so that a voice started backwards from 0 can be
    // moved to the last frame once.
    bool rendered = false;
    float frequency = 44100.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    bool paused = false;
    bool mute = false;
    int32_t priority = kDefaultPriority;
    uint32_t mode = 0;
    // -1 loops without end and 0 plays through once; a positive count drops by one at each wrap.
    int32_t loopCount = -1;
    bool delayed = false;
    uint64_t startClock = 0;
    Vector position3D, velocity3D;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    // Full cone widths in degrees. An inside angle of 360 switches the cone off.
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    Vector coneOrientation{0.0f, 0.0f, 1.0f};
    float dopplerLevel = 1.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    void* userdata = nullptr;
    // Rises with each start on the system; among voices of equal priority the lowest order, the
    // oldest, is stolen first.
    uint64_t order = 0;
};

float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Vector& a) { return std::sqrt(Dot(a, a)); }

int BytesPerSample(int32_t format)
{
    switch (format)
    {
    case kFormatPCM8: return 1;
    case kFormatPCM16: return 2;
    case kFormatPCM24: return 3;
    case kFormatPCM32: return 4;
    case kFormatPCMFloat: return 4;
    default: return 0;
    }
}

// Turns one sample into a float in the range -1 to just below 1 by dividing by half the integer
// range; float samples pass unchanged. memcpy is used because a sample's address need not be
// aligned for its type.
float ReadSample(const uint8_t* p, int32_t format)
{
    switch (format)
    {
    // Eight-bit samples are signed here: -128 gives -1.0 and 64 gives 0.5.
    case kFormatPCM8: return static_cast<float>(static_cast<int8_t>(p[0])) * (1.0f / 128.0f);
    case kFormatPCM16:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) * (1.0f / 32768.0f);
    }
    case kFormatPCM24:
    {
        // The three bytes go to the top of a 32-bit word and are shifted back down, which spreads
        // the sign bit: FF FF FF becomes 0xFFFFFF00 and then -1.
        const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                               (static_cast<uint32_t>(p[2]) << 24)) >> 8;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case kFormatPCM32:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        // A float cannot hold 32 integer bits, so the scaling is done in double and rounded once
        // at the end.
        return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
    }
    case kFormatPCMFloat:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: return 0.0f;
    }
}

// The format is a template argument, so the branch is settled at compile time and the mixing loops
// carry no test per sample. The index counts samples, not frames or bytes.
template <int Format>
inline float Load(const uint8_t* data, size_t sample)
{
    if constexpr (Format == kFormatPCMFloat)
    {
        float v;
        std::memcpy(&v, data + sample * 4, 4);
        return v;
    }
    else if constexpr (Format == kFormatPCM16)
    {
        int16_t v;
        std::memcpy(&v, data + sample * 2, 2);
        return static_cast<float>(v) * (1.0f / 32768.0f);
    }
    else
        return ReadSample(data + sample * BytesPerSample(Format), Format);
}

// Mixes count output frames of a sample held in memory, interpolating linearly between frames;
// the caller keeps the run inside the sound; after the last frame comes the first when looping.
template <int Format>
void MixRun(const uint8_t* data, int srcChannels, uint32_t frames, bool loop, double& position, double step, uint32_t count,
            float* out, int outChannels, const float* channelGain)
{
    // 32.32 fixed point: no float-to-int conversion per frame
    constexpr double kOne = 4294967296.0;
    // Position 10.25 becomes 10 in the high 32 bits and 0x40000000 in the low ones. A backwards
    // step gives a negative delta, and the split still holds as long as the run stays at or above
    // 0.
    int64_t at = static_cast<int64_t>(position * kOne);
    const int64_t delta = static_cast<int64_t>(step * kOne);
    const uint32_t last = frames - 1;
    // The neighbour of the last frame is the first one when looping and the last itself otherwise,
    // so interpolation does not read past the data.
    const uint32_t wrap = loop ? 0 : last;
    if (srcChannels == 1)
    {
        // The sample is the same for both sides, so it is loaded once and scaled twice. With one
        // output channel only the first gain is used.
        const float gl = channelGain[0], gr = outChannels > 1 ? channelGain[1] : 0.0f;
        for (uint32_t k = 0; k < count; ++k, at += delta)
        {
            const uint32_t f0 = static_cast<uint32_t>(at >> 32);
            // The cast keeps the low 32 bits, which are the fraction scaled by 2 to the 32nd.
            const float frac = static_cast<float>(static_cast<uint32_t>(at)) * (1.0f / 4294967296.0f);
            const uint32_t f1 = f0 < last ? f0 + 1 : wrap;
            const float a = Load<Format>(data, f0);
            const float x = a + (Load<Format>(data, f1) - a) * frac;
            float* o = out + static_cast<size_t>(k) * outChannels;
            o[0] += x * gl;
            if (outChannels > 1)
                o[1] += x * gr;
        }
    }
    else
    {
        for (uint32_t k = 0; k < count; ++k, at += delta)
        {
            const uint32_t f0 = static_cast<uint32_t>(at >> 32);
            const float frac = static_cast<float>(static_cast<uint32_t>(at)) * (1.0f / 4294967296.0f);
            const uint32_t f1 = f0 < last ? f0 + 1 : wrap;
            float* o = out + static_cast<size_t>(k) * outChannels;
            // Channels are matched by index: source channels beyond the output's count are
            // dropped, and output channels beyond the source's get nothing added.
            for (int c = 0; c < srcChannels && c < outChannels; ++c)
            {
                const float a = Load<Format>(data, static_cast<size_t>(f0) * srcChannels + c);
                const float x = a + (Load<Format>(data, static_cast<size_t>(f1) * srcChannels + c) - a) * frac;
                o[c] += x * (c < 2 ? channelGain[c] : 1.0f);
            }
        }
    }
    // The position goes back as a double so that the next run, or the next block, carries on from
    // the same fraction.
    position = static_cast<double>(at) / kOne;
}
} // namespace

// The state behind a System. Apart from the closing flag, the mixing state is guarded by lock; the
// device's thread and the callers both reach it.
struct System::Impl
{
    System* self = nullptr;
    int index = -1;
    // Recursive because methods call one another while holding it, as DSP::release does with
    // remove, and because callbacks run during mixing may call back into the kit on the same
    // thread.
    std::recursive_mutex lock;
    MixLock mixLock;
    // Set while close stops the device: its thread then stops waiting for the mix lock.
    std::atomic<bool> closing{false};
    bool initialized = false;
    int32_t output = kOutputAutodetect;
    int32_t speakerMode = 2;
    int32_t sampleRate = 44100;
    int32_t outputChannels = 2;
    int32_t maxInputChannels = 6;
    uint32_t bufferLength = 1024;
    int32_t bufferCount = 4;
    uint32_t streamBufferSize = 16384;
    uint32_t streamBufferUnit = kTimeUnitRawBytes;
    int32_t maxVoices = kMaxVoices;
    // Output frames mixed since init. It is the time base for setDelay and getDSPClock.
    uint64_t clock = 0;
    uint64_t playOrder = 0;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    Vector listenerPosition, listenerVelocity, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    std::array<Voice, kMaxVoices> voices{};
    ChannelGroup* master = nullptr;
    std::vector<ChannelGroup*> groups;
    std::vector<Sound*> sounds;
    std::vector<DSP*> dsps;
    std::unique_ptr<Output> device;
    std::vector<float> voiceBuffer;
    std::vector<float> dspScratch;

    // Packs generation, system slot and voice index into a pointer-sized value: generation
    // 0x100001, system 2 and voice 5 give 0x100001205. The result must not be dereferenced.
    Channel* Handle(int voice) const
    {
        const uintptr_t value = (static_cast<uintptr_t>(voices[voice].generation) << 12) |
                                (static_cast<uintptr_t>(index) << 8) | static_cast<uintptr_t>(voice);
        return reinterpret_cast<Channel*>(value);
    }
    // Frees the slot and moves its generation on, so handles to the ended voice stop resolving.
    // The remaining fields, the group pointer among them, keep their old values until the slot is
    // reused.
    void EndVoice(Voice& v)
    {
        v.active = false;
        v.sound = nullptr;
        v.source = nullptr;
        // Generation 0 is skipped on wrap-around, because with system 0 and voice 0 it would pack
        // to a null handle.
        if (++v.generation == 0)
            v.generation = 1;
    }
    void MixBlock(uint32_t frames, float* out);
    // Takes the mix lock (when set), polling it on the device's thread until close begins; false
    // when close began first.
    bool LockMix(bool deviceThread);
    void UnlockMix();
    void MixGroup(ChannelGroup* group, uint32_t frames);
    void RenderVoice(int index, Voice& v, uint32_t frames, float* out);
    void RunDSP(DSP* dsp, float* buffer, uint32_t frames);
    float FrameSample(Sound::Impl& s, uint32_t frame, int channel);
    void DetachGroup(ChannelGroup* group);
};

namespace
{
// Finds the voice a channel handle names; null when the system is gone, the voice ended or was
// stolen. On success the system's lock is held by the guard.
struct VoiceRef
{
    System::Impl* system = nullptr;
    Voice* voice = nullptr;
    int index = -1;
    std::unique_lock<std::recursive_mutex> guard;
};

// Unpacks a handle, finds its system in the registry, locks that system and compares generations.
// A null channel unpacks to generation 0, which no voice has, so it ends as an invalid handle. On
// a late failure the guard still holds the lock until the caller's VoiceRef goes.
Result Resolve(const Channel* channel, VoiceRef& ref)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(channel);
    const int voice = static_cast<int>(value & 0xFF);
    const int systemIndex = static_cast<int>((value >> 8) & 0xF);
    const uint32_t generation = static_cast<uint32_t>(value >> 12);
    System* system = nullptr;
    {
        std::lock_guard<std::mutex> registry(g_registryMutex);
        system = g_systems[systemIndex];
    }
    // Eight bits can name voices up to 255, so the index is checked before it reaches the array.
    // The system index has four bits and fits the table as it is.
    if (!system || !system->impl || voice >= kMaxVoices)
        return kErrInvalidHandle;
    ref.system = system->impl;
    ref.guard = std::unique_lock<std::recursive_mutex>(ref.system->lock);
    Voice& v = ref.system->voices[voice];
    if (!v.active || v.generation != generation)
        return kErrInvalidHandle;
    ref.voice = &v;
    ref.index = voice;
    return kOK;
}

// Declares ref in the calling method and returns from that method when the handle is stale. Since
// ref lives to the end of the method, the system stays locked for the rest of the body.
#define AUDIOKIT_VOICE(ref)                \
    VoiceRef ref;                          \
    if (Result r = Resolve(this, ref); r)  \
        return r;
} // namespace

// --- creation -------------------------------------------------------------------------------

Result Debug_SetLevel(uint32_t) { return kOK; }

// Takes the first empty registry slot and builds an uninitialised system in it; with all 16 slots
// in use it returns kErrMemory.
Result System_Create(System** system)
{
    if (!system)
        return kErrInvalidParam;
    std::lock_guard<std::mutex> registry(g_registryMutex);
    int slot = -1;
    for (int i = 0; i < kMaxSystems; ++i)
        if (!g_systems[i])
        {
            slot = i;
            break;
        }
    if (slot < 0)
        return kErrMemory;
    auto* created = new System();
    created->impl = new System::Impl();
    created->impl->self = created;
    created->impl->index = slot;
    created->impl->output = DefaultOutput();
    // The first system's voices start at 0x100001 and the second's at 0x200001, so a slot has to
    // end over a million voices before the ranges meet.
    g_generationBase += 0x100000;
    if (g_generationBase == 0)
        g_generationBase = 1;
    for (Voice& v : created->impl->voices)
        v.generation = g_generationBase;
    g_systems[slot] = created;
    *system = created;
    return kOK;
}

// --- system ---------------------------------------------------------------------------------

Result System::setOutput(int32_t output)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    // What the device is opened with is frozen by init, so this setter and the others like it
    // refuse until close lowers the flag again.
    if (impl->initialized)
        return kErrInitialized;
    if (output != kOutputAutodetect && output != kOutputSDL && output != kOutputNoSound)
        return kErrInvalidParam;
    impl->output = output;
    return kOK;
}

Result System::getOutput(int32_t* output)
{
    if (!output)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    *output = impl->output;
    return kOK;
}

Result System::getNumDrivers(int32_t* count)
{
    if (!count)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    *count = impl->output == kOutputNoSound ? 0 : OutputDriverCount(impl->output);
    return kOK;
}

Result System::getDriver(int32_t* driver)
{
    if (driver)
        *driver = 0;
    return kOK;
}

// Checks the index and stores nothing. Index 0 is accepted even when no driver is found, because
// the count is taken as at least 1.
Result System::setDriver(int32_t driver)
{
    int32_t count = 0;
    getNumDrivers(&count);
    return driver >= 0 && driver < std::max(count, 1) ? kOK : kErrInvalidParam;
}

// Answers from the configured rate and fixed values, without asking the device.
Result System::getDriverCaps(int32_t, uint32_t* caps, int32_t* outputRate, int32_t* speakerMode)
{
    if (caps)
        *caps = 0;
    if (outputRate)
        *outputRate = impl->sampleRate;
    if (speakerMode)
        *speakerMode = 2;
    return kOK;
}

Result System::setSpeakerMode(int32_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (impl->initialized)
        return kErrInitialized;
    if (mode < 0 || mode > 9)
        return kErrInvalidParam;
    impl->speakerMode = mode;
    return kOK;
}

Result System::getSpeakerMode(int32_t* mode)
{
    if (!mode)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    *mode = impl->speakerMode;
    return kOK;
}

Result System::setSoftwareFormat(int32_t sampleRate, int32_t outputChannels, int32_t maxInputChannels)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (impl->initialized)
        return kErrInitialized;
    if (sampleRate < 8000 || sampleRate > 192000 || outputChannels < 1 || outputChannels > 8 ||
        maxInputChannels < 1 || maxInputChannels > 16)
        return kErrInvalidParam;
    impl->sampleRate = sampleRate;
    impl->outputChannels = outputChannels;
    impl->maxInputChannels = maxInputChannels;
    return kOK;
}

Result System::getSoftwareFormat(int32_t* sampleRate, int32_t* outputChannels, int32_t* maxInputChannels)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (sampleRate)
        *sampleRate = impl->sampleRate;
    if (outputChannels)
        *outputChannels = impl->outputChannels;
    if (maxInputChannels)
        *maxInputChannels = impl->maxInputChannels;
    return kOK;
}

Result System::setDSPBufferSize(uint32_t length, int32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (impl->initialized)
        return kErrInitialized;
    if (length < 16 || length > 16384 || count < 2 || count > 16)
        return kErrInvalidParam;
    impl->bufferLength = length;
    impl->bufferCount = count;
    return kOK;
}

Result System::getDSPBufferSize(uint32_t* length, int32_t* count)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (length)
        *length = impl->bufferLength;
    if (count)
        *count = impl->bufferCount;
    return kOK;
}

Result System::setStreamBufferSize(uint32_t size, uint32_t unit)
{
    if (size == 0 || (unit != kTimeUnitMS && unit != kTimeUnitPCM && unit != kTimeUnitPCMBytes &&
                      unit != kTimeUnitRawBytes))
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->streamBufferSize = size;
    impl->streamBufferUnit = unit;
    return kOK;
}

Result System::getStreamBufferSize(uint32_t* size, uint32_t* unit)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (size)
        *size = impl->streamBufferSize;
    if (unit)
        *unit = impl->streamBufferUnit;
    return kOK;
}

// Works in two steps. Under the lock it makes the master group and marks the system initialised;
// then, unless the output is no-sound, it opens the device without the lock. The channel count is
// capped at kMaxVoices.
Result System::init(int32_t maxChannels, uint32_t, void*)
{
    {
        std::lock_guard<std::recursive_mutex> guard(impl->lock);
        if (impl->initialized)
            return kErrInitialized;
        if (maxChannels < 1)
            return kErrInvalidParam;
        impl->maxVoices = std::min(maxChannels, kMaxVoices);
        impl->clock = 0;
        auto* master = new ChannelGroup();
        master->impl = new ChannelGroup::Impl();
        master->impl->system = this;
        master->impl->master = true;
        impl->master = master;
        impl->groups.push_back(master);
        // Set before the device opens, because its thread may ask for a block before OpenOutput
        // returns, and MixBlock gives silence to a system that is not initialised.
        impl->initialized = true;
        if (impl->output == kOutputNoSound)
            return kOK;
    }
    // The device opens without the kit's lock: its thread takes the device's own lock and then
    // the kit's to mix, so holding the kit's lock here would order the two locks both ways.
    std::unique_ptr<Output> device;
    const Result r = OpenOutput(impl->output, impl->sampleRate, impl->outputChannels, impl->bufferLength,
                                [this](float* out, uint32_t frames) {
                                    // The mix lock comes first and the kit's lock second, the same
                                    // order as in mixNullOutput. When close is under way the block
                                    // is filled with silence instead of waiting.
                                    if (!impl->LockMix(true))
                                    {
                                        std::fill(out, out + static_cast<size_t>(frames) * impl->outputChannels, 0.0f);
                                        return;
                                    }
                                    {
                                        std::lock_guard<std::recursive_mutex> mix(impl->lock);
                                        impl->MixBlock(frames, out);
                                    }
                                    impl->UnlockMix();
                                },
                                device);
    if (r != kOK)
    {
        // The first step has already made the master group and raised the flag; close undoes both,
        // so init can be tried again.
        close();
        return r;
    }
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    // From here on mixNullOutput refuses, as the device's thread does the mixing.
    impl->device = std::move(device);
    return kOK;
}

Result System::setCallback(SystemCallback callback)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->callback = callback;
    return kOK;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->rolloff = callback;
    return kOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    // The distance factor must be above 0 because it scales the speed of sound, which the Doppler
    // formula divides by. A Doppler scale of 0 turns the shift off, and a rolloff scale of 0 keeps
    // built-in attenuation at 1.
    if (dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    impl->dopplerScale = dopplerScale;
    impl->distanceFactor = distanceFactor;
    impl->rolloffScale = rolloffScale;
    return kOK;
}

Result System::set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    // There is one listener, index 0. Null vectors below leave the stored value as it was.
    if (listener != 0)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (position)
        impl->listenerPosition = *position;
    if (velocity)
        impl->listenerVelocity = *velocity;
    if (forward)
        impl->listenerForward = *forward;
    if (up)
        impl->listenerUp = *up;
    return kOK;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    if (!group)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    *group = impl->master;
    return kOK;
}

// The new group starts as a child of the master, so it is heard without a call to addGroup. It is
// also listed in groups, through which close deletes it if nobody releases it first.
Result System::createChannelGroup(const char*, ChannelGroup** group)
{
    if (!group)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    auto* created = new ChannelGroup();
    created->impl = new ChannelGroup::Impl();
    created->impl->system = this;
    created->impl->parent = impl->master;
    impl->master->impl->children.push_back(created);
    impl->groups.push_back(created);
    *group = created;
    return kOK;
}

// Makes a sound from a user callback or by decoding memory or a file range. The output pointer is
// null until everything has succeeded.
Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound)
{
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    // Owned by the unique pointer until the end, so the early returns below free it without
    // further code.
    auto s = std::make_unique<Sound::Impl>();
    s->system = this;
    s->mode = mode;
    if (exinfo)
        s->userdata = exinfo->userdata;
    if (mode & kModeOpenUser)
    {
        // A format without a known sample size is refused here, which keeps the frame size used as
        // a divisor below from being 0.
        if (!exinfo || exinfo->numchannels < 1 || exinfo->numchannels > 16 || exinfo->defaultfrequency <= 0 ||
            BytesPerSample(exinfo->format) == 0)
            return kErrInvalidParam;
        s->type = kSoundTypeUser;
        s->format = exinfo->format;
        s->channels = exinfo->numchannels;
        s->bits = BytesPerSample(exinfo->format) * 8;
        s->frequency = static_cast<float>(exinfo->defaultfrequency);
        // Stereo 16-bit gives 4 bytes a frame, so a length of 176400 bytes is 44100 frames.
        const uint32_t frameBytes = static_cast<uint32_t>(s->channels * BytesPerSample(s->format));
        s->frames = exinfo->length / frameBytes;
        s->read = exinfo->pcmreadcallback;
        s->setPosition = exinfo->pcmsetposcallback;
        // Without a size from the caller the window holds two fifths of a second: 17640 frames at
        // 44100 Hz.
        s->decodeFrames = exinfo->decodebuffersize ? exinfo->decodebuffersize
                                                    : static_cast<uint32_t>(exinfo->defaultfrequency * 2 / 5);
        // Only a sound made with the stream mode keeps calling back while it plays; otherwise the
        // callback is drained right here and the sound behaves like a decoded one.
        s->userStream = (mode & kModeCreateStream) != 0;
        if (s->userStream)
            s->streamBuffer.resize(static_cast<size_t>(s->decodeFrames) * frameBytes);
        else
        {
            s->data.assign(static_cast<size_t>(s->frames) * frameBytes, 0);
            // Filled once through the read callback, in pieces no larger than a decode buffer.
            Sound* handle = new Sound();
            // The callback expects a Sound, so a temporary one borrows the state. Its pointer is
            // cleared before it is deleted, as the unique pointer remains the owner.
            handle->impl = s.get();
            size_t done = 0;
            const size_t piece = static_cast<size_t>(s->decodeFrames) * frameBytes;
            while (s->read && done < s->data.size())
            {
                // The last piece is cut to what is left: 44100 frames in pieces of 17640 are asked
                // for as 17640, 17640 and 8820.
                const size_t n = std::min(piece, s->data.size() - done);
                s->read(handle, s->data.data() + done, static_cast<uint32_t>(n));
                done += n;
            }
            handle->impl = nullptr;
            delete handle;
        }
    }
    else
    {
        if (!nameOrData || !exinfo)
            return kErrInvalidParam;
        if (exinfo->suggestedsoundtype == kSoundTypeAudioQueue)
            return kErrFormat;         // the handheld's hardware codec is not available here
        // Memory data, or length bytes at fileoffset in the file named: both decoded whole here,
        // so a stream from a file holds no file open while it plays.
        DecodedAudio decoded;
        // The file offset counts from the start of the buffer for memory data too, so both sources
        // use the same two fields.
        const Result r = (mode & kModeOpenMemory)
                             ? DecodeMemory(reinterpret_cast<const uint8_t*>(nameOrData) + exinfo->fileoffset,
                                            exinfo->length, decoded)
                             : DecodeFileRange(nameOrData, exinfo->fileoffset, exinfo->length, decoded);
        if (r != kOK)
            return r;
        s->type = decoded.type;
        s->format = decoded.format;
        s->channels = decoded.channels;
        s->bits = BytesPerSample(decoded.format) * 8;
        s->frequency = static_cast<float>(decoded.frequency);
        s->frames = decoded.frames;
        s->data = std::move(decoded.data);
        s->encodedBytes = exinfo->length;
    }
    auto* created = new Sound();
    // Ownership passes to the Sound, and through the list to the system, which deletes it in
    // release if the caller has not.
    created->impl = s.release();
    impl->sounds.push_back(created);
    *sound = created;
    return kOK;
}

// Plays on the slot asked for, replacing whatever runs there, or for index -1 on the first idle
// slot, and failing that on a stolen one. The returned handle stays valid until the voice ends.
Result System::playSound(int32_t channelIndex, Sound* sound, bool paused, Channel** channel)
{
    if (!channel)
        return kErrInvalidParam;
    *channel = nullptr;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    if (!sound || !sound->impl || sound->impl->system != this)
        return kErrInvalidParam;
    if (channelIndex < -1 || channelIndex >= impl->maxVoices)
        return kErrInvalidParam;
    int slot = channelIndex;
    if (slot < 0)
    {
        for (int i = 0; i < impl->maxVoices; ++i)
            if (!impl->voices[i].active)
            {
                slot = i;
                break;
            }
    }
    if (slot < 0)
    {
        // Steal the least important voice (highest priority value, then the oldest) when it is
        // no more important than the new one.
        int victim = -1;
        for (int i = 0; i < impl->maxVoices; ++i)
        {
            const Voice& v = impl->voices[i];
            if (victim < 0 || v.priority > impl->voices[victim].priority ||
                (v.priority == impl->voices[victim].priority && v.order < impl->voices[victim].order))
                victim = i;
        }
        // A new voice starts at priority 128. If the least important voice stands at 100, nothing
        // may be stolen and the call fails; at 128 or above it gives way.
        if (impl->voices[victim].priority < kDefaultPriority)
            return kErrChannelAlloc;
        slot = victim;
    }
    Voice& v = impl->voices[slot];
    // Ending the old voice first moves the generation on, so its owner's handle does not come to
    // control the new sound.
    if (v.active)
        impl->EndVoice(v);
    // The reset below would put the generation back to its default and let old handles match
    // again, so it is carried across.
    const uint32_t generation = v.generation;
    v = Voice{};
    v.generation = generation;
    v.active = true;
    v.sound = sound;
    v.group = impl->master;
    v.frequency = sound->impl->frequency;
    v.paused = paused;
    // The voice takes its own copy, so a later Sound::setMode affects the next play and not this
    // one.
    v.mode = sound->impl->mode;
    v.order = ++impl->playOrder;
    *channel = impl->Handle(slot);
    return kOK;
}

// The description is copied and the type stays unknown, which makes RunDSP use the read callback
// and not the low-pass.
Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    if (!description || !dsp)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    auto* created = new DSP();
    created->impl = new DSP::Impl();
    created->impl->system = this;
    created->impl->description = *description;
    created->impl->userdata = description->userdata;
    impl->dsps.push_back(created);
    *dsp = created;
    return kOK;
}

Result System::createDSPByType(int32_t type, DSP** dsp)
{
    if (!dsp)
        return kErrInvalidParam;
    if (type != kDSPTypeLowPass)
        return kErrUnsupported;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    auto* created = new DSP();
    created->impl = new DSP::Impl();
    created->impl->system = this;
    created->impl->type = type;
    impl->dsps.push_back(created);
    *dsp = created;
    return kOK;
}

// Plays a unit as a signal source. Unlike playSound it steals nothing: when no idle slot is left
// it returns kErrChannelAlloc.
Result System::playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel)
{
    if (!channel || !dsp || !dsp->impl)
        return kErrInvalidParam;
    *channel = nullptr;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    int slot = channelIndex;
    if (slot < 0)
        for (int i = 0; i < impl->maxVoices; ++i)
            if (!impl->voices[i].active)
            {
                slot = i;
                break;
            }
    if (slot < 0 || slot >= impl->maxVoices)
        return kErrChannelAlloc;
    Voice& v = impl->voices[slot];
    if (v.active)
        impl->EndVoice(v);
    const uint32_t generation = v.generation;
    v = Voice{};
    v.generation = generation;
    v.active = true;
    v.source = dsp;
    v.group = impl->master;
    v.paused = paused;
    v.mode = kMode2D;
    // A generator is asked for frames at the output rate, so that rate is what getFrequency
    // reports; RenderVoice does no resampling for it.
    v.frequency = static_cast<float>(impl->sampleRate);
    v.order = ++impl->playOrder;
    *channel = impl->Handle(slot);
    return kOK;
}

Result System::getDSPClock(uint32_t* high, uint32_t* low)
{
    // Both halves are read under one lock, so they belong to the same moment. They can go back
    // into setDelay in the same high and low form.
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (high)
        *high = static_cast<uint32_t>(impl->clock >> 32);
    if (low)
        *low = static_cast<uint32_t>(impl->clock);
    return kOK;
}

Result System::lockDSP()
{
    // Holds the mixer off until unlockDSP, so several changes take effect in the same block. Both
    // calls must come from the same thread, as the mutex belongs to the one that locked it.
    impl->lock.lock();
    return kOK;
}

Result System::unlockDSP()
{
    impl->lock.unlock();
    return kOK;
}

Result System::setMixLock(const MixLock& lock)
{
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (impl->initialized)
        return kErrInitialized;
    // The two functions come as a pair: both set, or both null for no mix lock. One alone would
    // leave a lock held or unlock one that was not taken.
    if ((lock.tryLock == nullptr) != (lock.unlock == nullptr))
        return kErrInvalidParam;
    impl->mixLock = lock;
    return kOK;
}

bool System::Impl::LockMix(bool deviceThread)
{
    if (mixLock.tryLock == nullptr)
        return true;
    // Polls instead of blocking so that the device's thread can see the closing flag. A caller of
    // close may hold the mix lock while it waits for that thread, and a blocking wait would then
    // hang both.
    while (!mixLock.tryLock(mixLock.user))
    {
        if (deviceThread && closing.load())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void System::Impl::UnlockMix()
{
    if (mixLock.unlock != nullptr)
        mixLock.unlock(mixLock.user);
}

Result System::update() { return impl->initialized ? kOK : kErrUninitialized; }

// Mixes on the calling thread for a system without a device. With a null buffer the result is
// thrown away, but the clock and the voices still move on.
Result System::mixNullOutput(uint32_t frameCount, float* out)
{
    impl->LockMix(false);
    // Declared before the guard below, so it is destroyed after it: the kit's lock is let go first
    // and the mix lock last, on the early returns as well.
    struct MixUnlock
    {
        Impl* impl;
        ~MixUnlock() { impl->UnlockMix(); }
    } mixUnlock{impl};
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->initialized)
        return kErrUninitialized;
    if (impl->device)
        return kErrUnsupported;
    std::vector<float> scratch;
    uint32_t done = 0;
    while (done < frameCount)
    {
        // Keeps to the device's block size: 2500 frames with a buffer length of 1024 are mixed as
        // 1024, 1024 and 452.
        const uint32_t n = std::min(impl->bufferLength, frameCount - done);
        float* target = out ? out + static_cast<size_t>(done) * impl->outputChannels : nullptr;
        if (!target)
        {
            scratch.resize(static_cast<size_t>(n) * impl->outputChannels);
            target = scratch.data();
        }
        impl->MixBlock(n, target);
        done += n;
    }
    return kOK;
}

// Stops the device, then ends the voices and deletes the groups. Sounds and DSP units survive and
// can be used after another init.
Result System::close()
{
    std::unique_ptr<Output> device;
    {
        std::lock_guard<std::recursive_mutex> guard(impl->lock);
        if (!impl->initialized)
            return kErrUninitialized;
        // Moved out under the lock so that the destruction below can happen without it.
        device = std::move(impl->device);
    }
    // Stops the output thread without holding the lock it mixes under; a block waiting for the
    // mix lock (which the caller may hold) gives up.
    impl->closing.store(true);
    device.reset();
    impl->closing.store(false);
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    // Ending the voices makes their handles stale before the groups they point to are deleted.
    for (Voice& v : impl->voices)
        if (v.active)
            impl->EndVoice(v);
    // The units outlive the groups, so their back pointers are cleared; a later addDSP would
    // otherwise reach into a deleted group.
    for (DSP* dsp : impl->dsps)
        dsp->impl->group = nullptr;
    for (ChannelGroup* group : impl->groups)
    {
        delete group->impl;
        delete group;
    }
    impl->groups.clear();
    impl->master = nullptr;
    impl->initialized = false;
    return kOK;
}

// Closes the system if it is running, takes it out of the registry, then deletes the sounds and
// units still listed and the system itself. Neither the System pointer nor those objects may be
// used afterwards.
Result System::release()
{
    if (impl->initialized)
        close();
    {
        std::lock_guard<std::mutex> registry(g_registryMutex);
        // Emptying the slot before the deletions makes later handle look-ups fail at the registry.
        g_systems[impl->index] = nullptr;
    }
    for (Sound* sound : impl->sounds)
    {
        delete sound->impl;
        delete sound;
    }
    for (DSP* dsp : impl->dsps)
    {
        delete dsp->impl;
        delete dsp;
    }
    delete impl;
    delete this;
    return kOK;
}

// --- mixing ---------------------------------------------------------------------------------

float System::Impl::FrameSample(Sound::Impl& s, uint32_t frame, int channel)
{
    const int bytes = BytesPerSample(s.format);
    const size_t frameBytes = static_cast<size_t>(s.channels) * bytes;
    if (!s.userStream)
        return ReadSample(s.data.data() + frame * frameBytes + static_cast<size_t>(channel) * bytes, s.format);
    // A user stream holds frames from streamStart up to streamStart plus streamFrames. With a
    // start of 17640 and 17640 held, frame 35279 is read from the buffer and frame 35280 refills
    // it.
    if (frame < s.streamStart || frame >= s.streamStart + s.streamFrames)
    {
        Sound handle;
        handle.impl = &s;
        // The frame right after the window is where the callback would go on by itself, so seeking
        // is left to jumps such as a loop or a new position.
        if (frame != s.streamStart + s.streamFrames && s.setPosition)
            s.setPosition(&handle, 0, frame, kTimeUnitPCM);
        s.streamStart = frame;
        // The window is cut short at the sound's end, so the callback is not asked for frames past
        // its length.
        s.streamFrames = s.frames ? std::min(s.decodeFrames, s.frames - frame) : s.decodeFrames;
        // Cleared first, so whatever the callback leaves unwritten, or all of it when there is no
        // callback, reads as zero.
        std::fill(s.streamBuffer.begin(), s.streamBuffer.end(), 0);
        if (s.read)
            s.read(&handle, s.streamBuffer.data(), static_cast<uint32_t>(s.streamFrames * frameBytes));
        handle.impl = nullptr;
    }
    return ReadSample(s.streamBuffer.data() + (frame - s.streamStart) * frameBytes +
                          static_cast<size_t>(channel) * bytes,
                      s.format);
}

void System::Impl::RunDSP(DSP* dsp, float* buffer, uint32_t frames)
{
    DSP::Impl& d = *dsp->impl;
    // A bypassed unit leaves the buffer as it is and keeps its filter history for when it is
    // switched on again.
    if (d.bypass)
        return;
    const int channels = outputChannels;
    const size_t count = static_cast<size_t>(frames) * channels;
    if (d.type == kDSPTypeLowPass)
    {
        if (d.dirty)
        {
            // Audio-EQ-cookbook low-pass.
            const double cutoff = std::clamp<double>(d.parameters[0], 1.0, sampleRate * 0.499);
            // The floor on Q avoids a division by zero, and the cutoff is held just under half the
            // sample rate: at 44100 Hz it ends at 22005.9.
            const double q = std::max<double>(d.parameters[1], 0.01);
            // With a cutoff of 11025 at 44100 Hz and Q 1, w0 is a quarter turn, alpha 0.5 and a0
            // 1.5, which gives b0 and b2 of 1/3, b1 of 2/3, a1 of 0 and a2 of 1/3. A constant
            // signal then passes at gain 1.
            const double w0 = 2.0 * kPi * cutoff / sampleRate;
            const double alpha = std::sin(w0) / (2.0 * q);
            const double cw = std::cos(w0);
            const double a0 = 1.0 + alpha;
            d.b0 = (1.0 - cw) / 2.0 / a0;
            d.b1 = (1.0 - cw) / a0;
            d.b2 = d.b0;
            d.a1 = -2.0 * cw / a0;
            d.a2 = (1.0 - alpha) / a0;
            d.dirty = false;
        }
        // Adds zeros for new channels and otherwise leaves the history alone, so the filter runs
        // on across blocks without a click.
        d.state.resize(static_cast<size_t>(channels) * 4, 0.0);
        for (int c = 0; c < channels; ++c)
        {
            double* st = &d.state[static_cast<size_t>(c) * 4];
            for (uint32_t i = 0; i < frames; ++i)
            {
                // A reference into the buffer, as the filter works in place. The raw input must go
                // into the history before the result overwrites it on the last line of the loop.
                float& x = buffer[static_cast<size_t>(i) * channels + c];
                const double y = d.b0 * x + d.b1 * st[0] + d.b2 * st[1] - d.a1 * st[2] - d.a2 * st[3];
                st[1] = st[0];
                st[0] = x;
                st[3] = st[2];
                st[2] = y;
                x = static_cast<float>(y);
            }
        }
        return;
    }
    if (!d.description.read)
        return;
    // The callback reads from one buffer and writes to another, so its result is copied back.
    // Zeroing first makes samples it does not write silent.
    dspScratch.assign(count, 0.0f);
    DSPState state{dsp};
    d.description.read(&state, buffer, dspScratch.data(), frames, channels, channels);
    std::copy(dspScratch.begin(), dspScratch.end(), buffer);
}

// Adds one voice's share of a block to out, from the delayed start through gain, pan and Doppler
// to resampling. It may end the voice on the way, and it adds instead of overwriting because the
// group's voices share the buffer.
void System::Impl::RenderVoice(int index, Voice& v, uint32_t frames, float* out)
{
    const int channels = outputChannels;
    uint32_t first = 0;
    if (v.delayed)
    {
        // With the clock at 10240 and a block of 1024, a start at 10500 skips 260 frames, while
        // one at 11264 or later waits for another block. A start time already past begins at once.
        if (v.startClock >= clock + frames)
            return;
        if (v.startClock > clock)
            first = static_cast<uint32_t>(v.startClock - clock);
        v.delayed = false;
    }
    if (v.source)
    {
        // The generator gets silence as its input. The buffer is shared by the system's voices, so
        // it is cleared for each one in case a callback wrote to it.
        std::fill(voiceBuffer.begin(), voiceBuffer.end(), 0.0f);
        std::vector<float> generated(static_cast<size_t>(frames) * channels, 0.0f);
        DSP::Impl& d = *v.source->impl;
        if (!d.bypass && d.description.read)
        {
            DSPState state{v.source};
            d.description.read(&state, voiceBuffer.data(), generated.data(), frames, channels, channels);
        }
        const float gain = v.mute ? 0.0f : v.volume;
        // The generator was asked for the whole block, and its output before the delayed start is
        // left out.
        for (size_t i = static_cast<size_t>(first) * channels; i < generated.size(); ++i)
            out[i] += generated[i] * gain;
        return;
    }
    Sound::Impl& s = *v.sound->impl;
    // Without frames there is nothing to read and no length to wrap by, so the voice ends here.
    if (s.frames == 0 || s.channels < 1)
    {
        EndVoice(v);
        return;
    }
    float gain = v.mute ? 0.0f : v.volume;
    float pan = v.pan;
    double dopplerFactor = 1.0;
    if (v.mode & kMode3D)
    {
        const Vector toSource = Sub(v.position3D, listenerPosition);
        const float distance = Length(toSource);
        float attenuation;
        if (rolloff && (v.mode & kMode3DCustomRolloff))
            attenuation = rolloff(Handle(index), distance);
        else
        {
            // Inside the minimum distance the voice keeps full gain, and beyond the maximum it
            // fades no further. With a minimum of 1 and a rolloff scale of 1, a distance of 4
            // gives 1 / (1 + 3), or 0.25.
            const float d = std::clamp(distance, v.minDistance, std::max(v.minDistance, v.maxDistance));
            attenuation = v.minDistance > 0.0f ? v.minDistance / (v.minDistance + rolloffScale * (d - v.minDistance)) : 1.0f;
        }
        if (!v.active)
            return;   // the callback stopped it
        gain *= std::clamp(attenuation, 0.0f, 1.0f);
        float pan3D = 0.0f;
        // At the listener's own position there is no direction, so pan, cone and Doppler keep
        // their neutral values.
        if (distance > 1e-6f)
        {
            const Vector dir{toSource.x / distance, toSource.y / distance, toSource.z / distance};
            // Up (0, 1, 0) crossed with forward (0, 0, 1) gives (1, 0, 0), so a source straight
            // along positive x pans fully right. When up and forward are parallel there is no
            // right side and the pan stays centred.
            Vector right = Cross(listenerUp, listenerForward);
            const float rl = Length(right);
            if (rl > 1e-6f)
                pan3D = Dot(dir, right) / rl;
            // A spread of 0 keeps the full pan, 180 brings it to the centre and 360 swaps the
            // sides.
            pan3D *= 1.0f - std::clamp(v.spread, 0.0f, 360.0f) / 180.0f;
            // cone: the angle between the source's orientation and the way to the listener
            const float ol = Length(v.coneOrientation);
            if (ol > 1e-6f && v.coneInside < 360.0f)
            {
                // The direction is negated to point from source to listener. The angle is then
                // doubled, because cone angles are full widths: a listener 30 degrees off the axis
                // counts as 60.
                const float c = std::clamp(-Dot(dir, v.coneOrientation) / ol, -1.0f, 1.0f);
                const float angle = static_cast<float>(std::acos(c) * 2.0 * 180.0 / kPi);
                // Between the two angles the gain runs in a straight line: with inside 60, outside
                // 120 and outside volume 0.2, an angle of 90 gives 0.6.
                float cone = 1.0f;
                if (angle >= v.coneOutside)
                    cone = v.coneOutsideVolume;
                else if (angle > v.coneInside)
                    cone = 1.0f + (v.coneOutsideVolume - 1.0f) * (angle - v.coneInside) /
                                      std::max(1e-6f, v.coneOutside - v.coneInside);
                gain *= cone;
            }
            // Doppler along the line between them; positive speeds close the distance
            const double scale = static_cast<double>(dopplerScale) * v.dopplerLevel;
            if (scale > 0.0)
            {
                const double c0 = kSpeedOfSound * distanceFactor;
                const double listenerSpeed = scale * Dot(listenerVelocity, dir);
                const double sourceSpeed = -scale * Dot(v.velocity3D, dir);
                // A source closing in at 34 units a second gives 340 / 306, a pitch about 1.11
                // times higher. The lower bound on the divisor keeps it positive for a source at
                // or above the speed of sound, and the factor is held between 0 and 10.
                dopplerFactor = std::clamp((c0 + listenerSpeed) / std::max(c0 * 0.01, c0 - sourceSpeed), 0.0, 10.0);
            }
        }
        // At level 0 the voice's own pan is used, at 1 the one from its place in space, with a
        // blend between.
        pan = pan * (1.0f - v.panLevel) + pan3D * v.panLevel;
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    // Mono: constant power. More channels: balance.
    float channelGain[2];
    if (s.channels == 1)
    {
        // The pan is mapped to an angle from 0 to a quarter turn. In the centre both sides get
        // about 0.707, and at -1 the left gets 1 and the right 0.
        const double angle = (pan + 1.0) * kPi / 4.0;
        channelGain[0] = static_cast<float>(std::cos(angle));
        channelGain[1] = static_cast<float>(std::sin(angle));
    }
    else
    {
        // A pan of 0.5 lowers the left to 0.5 and leaves the right at 1; neither side is raised
        // above its own level.
        channelGain[0] = std::min(1.0f, 1.0f - pan);
        channelGain[1] = std::min(1.0f, 1.0f + pan);
    }
    // Source frames for each output frame: a 22050 Hz sound on a 44100 Hz output moves by 0.5. A
    // negative frequency makes it negative, and the sound plays backwards.
    const double step = static_cast<double>(v.frequency) * dopplerFactor / sampleRate;
    const double length = s.frames;
    // The loop-off bit wins over the loop bits, and a count of 0 plays to the end and stops.
    const bool loop = (v.mode & (kModeLoopNormal | kModeLoopBidi)) && !(v.mode & kModeLoopOff) && v.loopCount != 0;
    if (!v.rendered)
    {
        v.rendered = true;
        if (step < 0.0 && v.position == 0.0)
            v.position = length - 1.0;   // a backwards start begins at the last frame
    }
    for (uint32_t i = first; i < frames;)
    {
        // one run: as many frames as stay inside the sound before the position leaves it
        uint32_t count = frames - i;
        // Forwards from 98.5 in 100 frames at step 0.5 this gives 3 frames, after which the
        // position is 100. Backwards from 2 at -0.5 it gives 5, down to frame 0 itself. A step of
        // 0 stays on one frame for the whole block.
        if (step > 0.0)
            count = static_cast<uint32_t>(std::min<double>(count, std::max(1.0, std::ceil((length - v.position) / step))));
        else if (step < 0.0)
            count = static_cast<uint32_t>(std::min<double>(count, std::floor(v.position / -step) + 1.0));
        float* o = out + static_cast<size_t>(i) * channels;
        if (s.userStream)
        {
            for (uint32_t k = 0; k < count; ++k)
            {
                const uint32_t f0 = static_cast<uint32_t>(v.position);
                const float frac = static_cast<float>(v.position - f0);
                // At the end of the sound the next frame is the first when looping, or the same
                // one again, so the callback is not asked for a frame past the length.
                uint32_t f1 = f0 + 1;
                if (f1 >= s.frames)
                    f1 = loop ? 0 : f0;
                for (int c = 0; c < s.channels && c < channels; ++c)
                {
                    const float a = FrameSample(s, f0, c);
                    const float x = (a + (FrameSample(s, f1, c) - a) * frac) * gain;
                    if (s.channels == 1)
                    {
                        o[k * channels] += x * channelGain[0];
                        if (channels > 1)
                            o[k * channels + 1] += x * channelGain[1];
                    }
                    else
                        o[k * channels + c] += x * (c < 2 ? channelGain[c] : 1.0f);
                }
                v.position += step;
            }
        }
        else
        {
            const float scaled[2] = {channelGain[0] * gain, channelGain[1] * gain};
            // The format is chosen once per run and not once per sample.
            switch (s.format)
            {
            case kFormatPCMFloat: MixRun<kFormatPCMFloat>(s.data.data(), s.channels, s.frames, loop, v.position, step, count, o, channels, scaled); break;
            case kFormatPCM16: MixRun<kFormatPCM16>(s.data.data(), s.channels, s.frames, loop, v.position, step, count, o, channels, scaled); break;
            case kFormatPCM8: MixRun<kFormatPCM8>(s.data.data(), s.channels, s.frames, loop, v.position, step, count, o, channels, scaled); break;
            case kFormatPCM24: MixRun<kFormatPCM24>(s.data.data(), s.channels, s.frames, loop, v.position, step, count, o, channels, scaled); break;
            default: MixRun<kFormatPCM32>(s.data.data(), s.channels, s.frames, loop, v.position, step, count, o, channels, scaled); break;
            }
        }
        i += count;
        // Reached when a run has used up the sound in either direction. A voice that does not loop
        // ends here and the rest of the block stays as the other voices left it.
        if (v.position >= length || v.position < 0.0)
        {
            if (!loop)
            {
                EndVoice(v);
                return;
            }
            if (v.loopCount > 0)
                --v.loopCount;
            // The overshoot is kept, so the loop stays in time: in 100 frames 100.3 becomes 0.3,
            // and -0.5 becomes 99.5.
            v.position = std::fmod(v.position, length);
            if (v.position < 0.0)
                v.position += length;
        }
    }
}

// Mixes a group in a fixed order: its voices, the finished buffers of its children, its DSP units
// and last its volume. A child's units and volume have therefore been applied before its signal
// reaches the parent's units.
void System::Impl::MixGroup(ChannelGroup* group, uint32_t frames)
{
    ChannelGroup::Impl& g = *group->impl;
    const size_t count = static_cast<size_t>(frames) * outputChannels;
    g.buffer.assign(count, 0.0f);
    // Walks the slots instead of a list per group, so a voice changes groups by its pointer alone.
    // Paused voices are passed over and their position stands still.
    for (int i = 0; i < maxVoices; ++i)
    {
        Voice& v = voices[i];
        if (v.active && !v.paused && v.group == group)
            RenderVoice(i, v, frames, g.buffer.data());
    }
    for (ChannelGroup* child : g.children)
    {
        MixGroup(child, frames);
        const std::vector<float>& b = child->impl->buffer;
        for (size_t i = 0; i < count; ++i)
            g.buffer[i] += b[i];
    }
    // A unit's read callback (a script filter) may remove units from this group or add some: the
    // pass runs the units listed when it began that are still listed when their turn comes.
    g.running.assign(g.dsps.begin(), g.dsps.end());
    for (DSP* dsp : g.running)
        if (std::find(g.dsps.begin(), g.dsps.end(), dsp) != g.dsps.end())
            RunDSP(dsp, g.buffer.data(), frames);
    // The volume comes after the units, so a filter sees the signal at its full level whatever the
    // group is set to.
    if (g.volume != 1.0f)
        for (float& x : g.buffer)
            x *= g.volume;
}

// Fills one block for the device or for mixNullOutput, overwriting out. The caller must hold the
// system's lock.
void System::Impl::MixBlock(uint32_t frames, float* out)
{
    const size_t count = static_cast<size_t>(frames) * outputChannels;
    if (!initialized || !master)
    {
        std::fill(out, out + count, 0.0f);
        return;
    }
    voiceBuffer.resize(count);   // a generating DSP's input: cleared by the voice that hands it over
    MixGroup(master, frames);
    std::copy(master->impl->buffer.begin(), master->impl->buffer.end(), out);
    // Advanced after mixing, because RenderVoice needs the clock to name the first frame of the
    // block under way.
    clock += frames;
}

// Takes the group out of its parent's list and clears the link. For a group without a parent it
// does nothing. A detached group is not mixed until it is attached again.
void System::Impl::DetachGroup(ChannelGroup* group)
{
    ChannelGroup::Impl& g = *group->impl;
    if (g.parent)
    {
        auto& siblings = g.parent->impl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
        g.parent = nullptr;
    }
}

// --- sound ----------------------------------------------------------------------------------

Result Sound::getFormat(int32_t* type, int32_t* format, int32_t* channels, int32_t* bits)
{
    if (type)
        *type = impl->type;
    if (format)
        *format = impl->format;
    if (channels)
        *channels = impl->channels;
    if (bits)
        *bits = impl->bits;
    return kOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int32_t* priority)
{
    if (frequency)
        *frequency = impl->frequency;
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = kDefaultPriority;
    return kOK;
}

Result Sound::getMode(uint32_t* mode)
{
    if (mode)
        *mode = impl->mode;
    return kOK;
}

Result Sound::setMode(uint32_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(impl->system->impl->lock);
    // Only the groups named change: a loop mode leaves 2-D or 3-D as it was, and the other way.
    constexpr uint32_t kLoopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    constexpr uint32_t kPositionBits = kMode2D | kMode3D;
    if (mode & kLoopBits)
        impl->mode = (impl->mode & ~kLoopBits) | (mode & kLoopBits);
    if (mode & kPositionBits)
        impl->mode = (impl->mode & ~kPositionBits) | (mode & kPositionBits);
    return kOK;
}

Result Sound::getLength(uint32_t* length, uint32_t unit)
{
    if (!length)
        return kErrInvalidParam;
    const uint32_t frameBytes = static_cast<uint32_t>(impl->channels * BytesPerSample(impl->format));
    switch (unit)
    {
    // 44100 frames at 22050 Hz give 2000 milliseconds; without a frequency the length is reported
    // as 0.
    case kTimeUnitMS:
        *length = impl->frequency > 0.0f ? static_cast<uint32_t>(impl->frames * 1000.0 / impl->frequency) : 0;
        return kOK;
    case kTimeUnitPCM: *length = impl->frames; return kOK;
    case kTimeUnitPCMBytes: *length = impl->frames * frameBytes; return kOK;
    case kTimeUnitRawBytes: *length = impl->encodedBytes ? impl->encodedBytes : impl->frames * frameBytes; return kOK;
    default: return kErrInvalidParam;
    }
}

Result Sound::getMemoryInfo(uint32_t, uint32_t, uint32_t* used)
{
    if (used)
        *used = static_cast<uint32_t>(sizeof(Impl) + impl->data.capacity() + impl->streamBuffer.capacity());
    return kOK;
}

// Hands out direct pointers into the sample data, split in two where the range runs over the end.
// For 1000 bytes, offset 900 and length 300 give 100 bytes at 900 and 200 at the start.
Result Sound::lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2)
{
    if (!ptr1 || !ptr2 || !len1 || !len2)
        return kErrInvalidParam;
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    // A user stream holds just a window of its samples, so there is no whole buffer to point into.
    if (impl->userStream)
        return kErrUnsupported;
    const size_t size = impl->data.size();
    if (offset >= size || length == 0)
        return kErrInvalidParam;
    *ptr1 = impl->data.data() + offset;
    *len1 = static_cast<uint32_t>(std::min<size_t>(length, size - offset));
    if (length > *len1)
    {
        *ptr2 = impl->data.data();
        *len2 = static_cast<uint32_t>(std::min<size_t>(length - *len1, size));
    }
    return kOK;
}

// Nothing to write back, since lock gave out pointers to the data itself.
Result Sound::unlock(void*, void*, uint32_t, uint32_t) { return kOK; }

Result Sound::getUserData(void** userdata)
{
    if (!userdata)
        return kErrInvalidParam;
    *userdata = impl->userdata;
    return kOK;
}

Result Sound::setUserData(void* userdata)
{
    impl->userdata = userdata;
    return kOK;
}

// Ends the voices that play the sound before deleting it, as they hold a plain pointer to it. The
// guard belongs to the system's lock, so it can still be let go after the sound is gone.
Result Sound::release()
{
    System::Impl& sys = *impl->system->impl;
    std::lock_guard<std::recursive_mutex> guard(sys.lock);
    for (Voice& v : sys.voices)
        if (v.active && v.sound == this)
            sys.EndVoice(v);
    sys.sounds.erase(std::remove(sys.sounds.begin(), sys.sounds.end(), this), sys.sounds.end());
    delete impl;
    delete this;
    return kOK;
}

// --- channel --------------------------------------------------------------------------------

Result Channel::isPlaying(bool* playing)
{
    // Written before the handle is checked, so a stale handle leaves false along with its error. A
    // paused or delayed voice counts as playing.
    if (playing)
        *playing = false;
    AUDIOKIT_VOICE(ref)
    if (playing)
        *playing = true;
    return kOK;
}

Result Channel::getPaused(bool* paused)
{
    AUDIOKIT_VOICE(ref)
    if (paused)
        *paused = ref.voice->paused;
    return kOK;
}

Result Channel::setPaused(bool paused)
{
    AUDIOKIT_VOICE(ref)
    ref.voice->paused = paused;
    return kOK;
}

Result Channel::stop()
{
    AUDIOKIT_VOICE(ref)
    ref.system->EndVoice(*ref.voice);
    return kOK;
}

Result Channel::setVolume(float volume)
{
    // Negative volumes become 0; there is no upper limit, so values above 1 amplify.
    AUDIOKIT_VOICE(ref)
    ref.voice->volume = std::max(0.0f, volume);
    return kOK;
}

Result Channel::getVolume(float* volume)
{
    AUDIOKIT_VOICE(ref)
    if (volume)
        *volume = ref.voice->volume;
    return kOK;
}

Result Channel::setFrequency(float frequency)
{
    // A negative frequency plays backwards and 0 holds the current frame. Values that are not
    // finite are refused, because they would carry over into the position.
    AUDIOKIT_VOICE(ref)
    if (!std::isfinite(frequency))
        return kErrInvalidParam;
    ref.voice->frequency = frequency;
    return kOK;
}

Result Channel::getFrequency(float* frequency)
{
    AUDIOKIT_VOICE(ref)
    if (frequency)
        *frequency = ref.voice->frequency;
    return kOK;
}

Result Channel::setMode(uint32_t mode)
{
    // Changes this voice's copy alone and leaves the sound's mode as it was. Loop bits and 2-D or
    // 3-D bits are replaced as separate groups.
    AUDIOKIT_VOICE(ref)
    uint32_t& m = ref.voice->mode;
    if (mode & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi))
        m = (m & ~(kModeLoopOff | kModeLoopNormal | kModeLoopBidi)) | (mode & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi));
    if (mode & (kMode2D | kMode3D))
        m = (m & ~(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    return kOK;
}

Result Channel::getMode(uint32_t* mode)
{
    AUDIOKIT_VOICE(ref)
    if (mode)
        *mode = ref.voice->mode;
    return kOK;
}

Result Channel::setMute(bool mute)
{
    // A muted voice is still rendered with gain 0, so it keeps its place in time; a paused one
    // stops moving.
    AUDIOKIT_VOICE(ref)
    ref.voice->mute = mute;
    return kOK;
}

Result Channel::setPriority(int32_t priority)
{
    // Lower numbers are more important: playSound steals the highest first and leaves voices below
    // 128 alone.
    AUDIOKIT_VOICE(ref)
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    ref.voice->priority = priority;
    return kOK;
}

Result Channel::setPan(float pan)
{
    AUDIOKIT_VOICE(ref)
    ref.voice->pan = std::clamp(pan, -1.0f, 1.0f);
    return kOK;
}

Result Channel::setPosition(uint32_t position, uint32_t unit)
{
    AUDIOKIT_VOICE(ref)
    if (!ref.voice->sound)
        return kErrUnsupported;
    const Sound::Impl& s = *ref.voice->sound->impl;
    // Converted to frames before the check: 500 milliseconds at 44100 Hz is frame 22050. A
    // position at or past the end is refused.
    double frame;
    if (unit == kTimeUnitPCM)
        frame = position;
    else if (unit == kTimeUnitMS)
        frame = position * static_cast<double>(s.frequency) / 1000.0;
    else if (unit == kTimeUnitPCMBytes)
        frame = position / static_cast<double>(std::max(1, s.channels * BytesPerSample(s.format)));
    else
        return kErrInvalidParam;
    if (frame >= s.frames && s.frames > 0)
        return kErrInvalidParam;
    ref.voice->position = std::floor(frame);
    // Setting 0 counts as a fresh start, so a voice with a negative frequency begins at the last
    // frame; another position is kept exactly as set.
    ref.voice->rendered = position != 0;
    return kOK;
}

Result Channel::getPosition(uint32_t* position, uint32_t unit)
{
    AUDIOKIT_VOICE(ref)
    if (!position)
        return kErrInvalidParam;
    // The position is in the sound's own frames. A voice that plays a DSP has no sound, so
    // milliseconds and bytes come back as 0.
    const double frame = ref.voice->position;
    const Sound::Impl* s = ref.voice->sound ? ref.voice->sound->impl : nullptr;
    if (unit == kTimeUnitPCM)
        *position = static_cast<uint32_t>(frame);
    else if (unit == kTimeUnitMS)
        *position = s && s->frequency > 0 ? static_cast<uint32_t>(frame * 1000.0 / s->frequency) : 0;
    else if (unit == kTimeUnitPCMBytes)
        *position = s ? static_cast<uint32_t>(frame) * static_cast<uint32_t>(s->channels * BytesPerSample(s->format)) : 0;
    else
        return kErrInvalidParam;
    return kOK;
}

Result Channel::setDelay(int32_t type, uint32_t high, uint32_t low)
{
    AUDIOKIT_VOICE(ref)
    if (type != kDelayDSPClockStart)
        return kErrUnsupported;
    // The start is an absolute time on the clock that getDSPClock reads: for a start half a second
    // ahead at 44100 Hz, add 22050 to that value before splitting it. Until then the voice is
    // silent and its position does not move.
    ref.voice->startClock = (static_cast<uint64_t>(high) << 32) | low;
    ref.voice->delayed = true;
    return kOK;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    AUDIOKIT_VOICE(ref)
    if (position)
        ref.voice->position3D = *position;
    if (velocity)
        ref.voice->velocity3D = *velocity;
    return kOK;
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    AUDIOKIT_VOICE(ref)
    if (minDistance < 0.0f || maxDistance < minDistance)
        return kErrInvalidParam;
    ref.voice->minDistance = minDistance;
    ref.voice->maxDistance = maxDistance;
    return kOK;
}

Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    AUDIOKIT_VOICE(ref)
    if (insideAngle < 0.0f || outsideAngle < insideAngle || outsideAngle > 360.0f || outsideVolume < 0.0f ||
        outsideVolume > 1.0f)
        return kErrInvalidParam;
    // The check above keeps the outside angle at or above the inside one, which RenderVoice relies
    // on for the ramp between them.
    ref.voice->coneInside = insideAngle;
    ref.voice->coneOutside = outsideAngle;
    ref.voice->coneOutsideVolume = outsideVolume;
    return kOK;
}

Result Channel::set3DConeOrientation(const Vector* orientation)
{
    AUDIOKIT_VOICE(ref)
    if (!orientation)
        return kErrInvalidParam;
    // The vector need not have length 1, as RenderVoice divides by its length; a zero vector turns
    // the cone off.
    ref.voice->coneOrientation = *orientation;
    return kOK;
}

Result Channel::set3DDopplerLevel(float level)
{
    AUDIOKIT_VOICE(ref)
    ref.voice->dopplerLevel = std::clamp(level, 0.0f, 5.0f);
    return kOK;
}

Result Channel::set3DPanLevel(float level)
{
    AUDIOKIT_VOICE(ref)
    ref.voice->panLevel = std::clamp(level, 0.0f, 1.0f);
    return kOK;
}

Result Channel::set3DSpread(float angle)
{
    AUDIOKIT_VOICE(ref)
    ref.voice->spread = std::clamp(angle, 0.0f, 360.0f);
    return kOK;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    AUDIOKIT_VOICE(ref)
    if (group && group->impl->system->impl != ref.system)
        return kErrInvalidParam;
    // Null sends the voice back to the master group. Groups of another system are refused above,
    // since that system's mixer would not see this voice.
    ref.voice->group = group ? group : ref.system->master;
    return kOK;
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    AUDIOKIT_VOICE(ref)
    if (!group)
        return kErrInvalidParam;
    *group = ref.voice->group;
    return kOK;
}

Result Channel::setUserData(void* userdata)
{
    AUDIOKIT_VOICE(ref)
    ref.voice->userdata = userdata;
    return kOK;
}

Result Channel::getUserData(void** userdata)
{
    // Cleared before the handle is checked, so a stale handle gives null and not an old value.
    if (userdata)
        *userdata = nullptr;
    AUDIOKIT_VOICE(ref)
    if (userdata)
        *userdata = ref.voice->userdata;
    return kOK;
}

Result Channel::setLoopCount(int32_t count)
{
    AUDIOKIT_VOICE(ref)
    if (count < -1)
        return kErrInvalidParam;
    ref.voice->loopCount = count;
    return kOK;
}

// --- channel group --------------------------------------------------------------------------

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    if (!group || group == this)
        return kErrInvalidParam;
    System::Impl& sys = *impl->system->impl;
    std::lock_guard<std::recursive_mutex> guard(sys.lock);
    // Walks from this group up to the root. If the group to add is met on the way, attaching it
    // would make MixGroup recurse without end.
    for (ChannelGroup* up = this; up; up = up->impl->parent)
        if (up == group)
            return kErrInvalidParam;   // would make a cycle
    // A group sits in one child list at a time; left in the old one as well, it would be mixed
    // twice in each block.
    sys.DetachGroup(group);
    group->impl->parent = this;
    impl->children.push_back(group);
    return kOK;
}

Result ChannelGroup::addDSP(DSP* dsp, void*)
{
    if (!dsp || !dsp->impl)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->system->impl->lock);
    // A unit belongs to one group at a time, so it leaves the old one first. The nested call takes
    // the same recursive lock again.
    if (dsp->impl->group)
        dsp->remove();
    // The newest unit runs first, nearest the signal's source.
    impl->dsps.insert(impl->dsps.begin(), dsp);
    dsp->impl->group = this;
    // Drops the filter history, so the unit does not carry the tail of its last group's signal
    // into this one.
    dsp->impl->state.clear();
    return kOK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (!group)
        return kErrInvalidParam;
    *group = impl->parent;
    return kOK;
}

Result ChannelGroup::setVolume(float volume)
{
    std::lock_guard<std::recursive_mutex> guard(impl->system->impl->lock);
    impl->volume = std::max(0.0f, volume);
    return kOK;
}

Result ChannelGroup::getVolume(float* volume)
{
    if (volume)
        *volume = impl->volume;
    return kOK;
}

// Passes the group's voices and children on to the master, frees its units from it and then
// deletes it. What was playing goes on, without this group's volume and filters.
Result ChannelGroup::release()
{
    System::Impl& sys = *impl->system->impl;
    std::lock_guard<std::recursive_mutex> guard(sys.lock);
    if (impl->master)
        return kOK;   // the master group lives until the system closes
    // Idle slots are included, since an ended voice still keeps its group pointer, which would
    // otherwise point to a deleted group.
    for (Voice& v : sys.voices)
        if (v.group == this)
            v.group = sys.master;
    for (ChannelGroup* child : impl->children)
    {
        child->impl->parent = sys.master;
        sys.master->impl->children.push_back(child);
    }
    // The units themselves stay alive in the system's list and can be added to another group.
    for (DSP* dsp : impl->dsps)
        dsp->impl->group = nullptr;
    sys.DetachGroup(this);
    sys.groups.erase(std::remove(sys.groups.begin(), sys.groups.end(), this), sys.groups.end());
    delete impl;
    delete this;
    return kOK;
}

// --- DSP ------------------------------------------------------------------------------------

Result DSP::setParameter(int32_t index, float value)
{
    // A value that is not finite would spoil the coefficients and then stay in the filter's
    // history block after block.
    if (index < 0 || index > 1 || !std::isfinite(value))
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(impl->system->impl->lock);
    impl->parameters[index] = value;
    impl->dirty = true;
    return kOK;
}

Result DSP::getParameter(int32_t index, float* value)
{
    if (index < 0 || index > 1 || !value)
        return kErrInvalidParam;
    *value = impl->parameters[index];
    return kOK;
}

Result DSP::setBypass(bool bypass)
{
    std::lock_guard<std::recursive_mutex> guard(impl->system->impl->lock);
    impl->bypass = bypass;
    return kOK;
}

Result DSP::getBypass(bool* bypass)
{
    if (bypass)
        *bypass = impl->bypass;
    return kOK;
}

// Takes the unit out of its group and returns kOK when it has none. MixGroup runs from a copy of
// the list, so this may be called from a unit's callback during a mix.
Result DSP::remove()
{
    std::lock_guard<std::recursive_mutex> guard(impl->system->impl->lock);
    if (ChannelGroup* group = impl->group)
    {
        auto& list = group->impl->dsps;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        impl->group = nullptr;
    }
    return kOK;
}

// Leaves its group, ends the voices that use the unit as their source, then deletes it. The system
// is fetched first because impl is gone by the time the guard lets the lock go.
Result DSP::release()
{
    System::Impl& sys = *impl->system->impl;
    std::lock_guard<std::recursive_mutex> guard(sys.lock);
    remove();
    for (Voice& v : sys.voices)
        if (v.active && v.source == this)
            sys.EndVoice(v);
    sys.dsps.erase(std::remove(sys.dsps.begin(), sys.dsps.end(), this), sys.dsps.end());
    delete impl;
    delete this;
    return kOK;
}

Result DSP::getUserData(void** userdata)
{
    if (!userdata)
        return kErrInvalidParam;
    *userdata = impl->userdata;
    return kOK;
}

Result DSP::setUserData(void* userdata)
{
    impl->userdata = userdata;
    return kOK;
}
} // namespace AudioKit
