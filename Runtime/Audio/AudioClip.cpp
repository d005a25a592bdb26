/*
 * Turns a clip's stored bytes, a range of a resource file or samples supplied by script callbacks
 * into AudioKit sounds, and hands out channels that play them. Transfer, SetAudioData or
 * InitScriptPCM fills the source fields, GetSoundMode derives the kit's flags from them,
 * CreateSound makes a sound and Reload reads its real format back. A software stream keeps its
 * sounds in m_StreamPool, each with the channel last given out for it, so overlapping plays get a
 * sound apiece. A hardware stream makes a new sound per CreateChannel call, and other clips play
 * the one in m_Sound.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Utilities/Conversion.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kClipScalarFieldFlag = 16;
// Normal loop, MPEG search and custom 3-D roll-off: the bits every clip's sound is made with.
constexpr uint32_t kBaseSoundMode = 0x4008002u;

// Unlisted types, 0 among them, count as not compressed. GetSoundMode asks only for clips kept
// compressed in memory.
bool IsCompressedSampleType(int32_t type)
{
    switch (type)
    {
    case 2: case 9: case 10: case 12: case 13: case 17: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

// Open-user, software: plus create-stream for a clip read during playback.
constexpr uint32_t kScriptSoundMode = 0x440u;
constexpr uint32_t kScriptStreamSoundMode = 0x4C0u;

const AudioClipScriptHooks* gScriptHooks = nullptr;
}

// Keeps the pointer, not a copy, so the table must stay alive while it is set; null turns script
// capture, reading and seeking off.
void SetAudioClipScriptHooks(const AudioClipScriptHooks* hooks) { gScriptHooks = hooks; }

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// The kit's sounds hold this clip's address as user data, so they are released before the clip's
// memory goes.
AudioClip::~AudioClip() { ReleaseSounds(); }

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_Format, "m_Format", kClipScalarFieldFlag);
    transfer.Transfer(m_Type, "m_Type", kClipScalarFieldFlag);
    transfer.Transfer(m_3D, "m_3D", kClipScalarFieldFlag);
    transfer.Transfer(m_UseHardware, "m_UseHardware", kClipScalarFieldFlag);
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream", kClipScalarFieldFlag);
    if constexpr (TransferFunction::IsReading())
    {
        // A streamed clip of a file with a streamed resource image stores where its bytes lie in
        // that image in place of the bytes; the clip keeps the place and the image's path.
        if (m_Stream == kStreamFromDisc)
            transfer.ActivateResourceImage(BinaryReader::kStreamedResourceImage);
        if (const ResourceImage* image = transfer.GetActiveResourceImage())
        {
            transfer.ClearActiveResourceImage();
            uint32_t size = 0, offset = 0;
            transfer.Transfer(size, "ri_size");
            transfer.Transfer(offset, "ri_offset");
            m_ResourceRef = ResourceRef{offset, size, image->GetPath()};
            // Swapping with a temporary gives up the capacity too, which clear() would keep and
            // GetUsedMemorySize would go on counting.
            std::vector<uint8_t>().swap(m_AudioData);
        }
        else
        {
            // A clip that is read again may hold a place from the earlier read, and a non-empty
            // path would make CreateSound open that file instead of using these bytes.
            m_ResourceRef = ResourceRef{};
            transfer.Transfer(m_AudioData, "m_AudioData");
        }
    }
    else
        transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(AudioClip)

void AudioClip::RegisterClassInfo()
{
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "AudioClip", static_cast<int32_t>(sizeof(AudioClip)),
                         &Object::ProduceInstance<AudioClip>, false);
}

// Only stores the values; a sound made earlier stays in use until Reload replaces it. A type or
// format of 0 is filled in by Reload from what the sound reports.
void AudioClip::SetAudioData(std::vector<uint8_t> data, int32_t type, int32_t format, int32_t loadType, bool is3D)
{
    m_AudioData = std::move(data);
    m_Type = type;
    m_Format = format;
    m_Stream = loadType;
    m_3D = is3D;
}

uint32_t AudioClip::GetSoundMode() const
{
    // The source is decided first, and the load type matters only for bytes in memory. 0x8C0 is
    // 0x840 plus 0x80, the bit that also separates the streaming script mode from the plain one,
    // so such a clip is made as a stream and CreateSound keeps its bytes.
    uint32_t mode = kBaseSoundMode | (m_3D ? AudioKit::kMode3D : AudioKit::kMode2D);
    if (m_IsScriptPCM)
        mode |= m_ScriptStream ? kScriptStreamSoundMode : kScriptSoundMode;
    else if (!m_ResourceRef.path.empty())
        mode |= AudioKit::kModeSoftware | AudioKit::kModeCreateStream;
    else if (m_Stream == kCompressedInMemory)
        mode |= IsCompressedSampleType(m_Type) ? 0xA40u : 0x8C0u;
    else
        mode |= 0x840u;
    return mode;
}

// The caller owns the returned sound. Null comes back without a report when there is no manager or
// nothing to play, and with one when the kit refuses the data or the script length does not fit.
AudioKit::Sound* AudioClip::CreateSound()
{
    if (m_IsScriptPCM)
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr ? CreateScriptPCMSound(*manager) : nullptr;
    }
    // A path alone marks a clip as file-backed, so its empty byte array is not taken for a missing
    // source.
    const bool fromFile = !m_ResourceRef.path.empty();
    if (!fromFile && m_AudioData.empty())
        return nullptr;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    AudioKit::CreateSoundExInfo exinfo;
    exinfo.cbsize = static_cast<int32_t>(sizeof(exinfo));
    exinfo.length = fromFile ? m_ResourceRef.size : static_cast<uint32_t>(m_AudioData.size());
    exinfo.fileoffset = fromFile ? m_ResourceRef.offset : 0;
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = m_Format;
    exinfo.suggestedsoundtype = m_Type;
    exinfo.userdata = this;
    const uint32_t mode = GetSoundMode();
    // A clip streamed from a resource file is made from the file at its path (the kit checks the
    // range against the file); every other one from its bytes in memory.
    const char* source = fromFile ? m_ResourceRef.path.c_str() : reinterpret_cast<const char*>(m_AudioData.data());
    AudioKit::Sound* sound = manager->CreateSoundWithExinfo(source, exinfo, mode, m_UseHardware);
    if (sound == nullptr)
    {
        // The bytes stay: a failed clip can be made again (a kit restart) and the report names it.
        const std::string message =
            fromFile ? FormatString("AudioClip '%s': the audio data at offset %u (%u bytes) of '%s' could not be "
                                    "opened: %s",
                                    GetName(), m_ResourceRef.offset, m_ResourceRef.size, m_ResourceRef.path.c_str(),
                                    manager->GetLastError().c_str())
                     : FormatString("AudioClip '%s': the audio data could not be opened: %s", GetName(),
                                    manager->GetLastError().c_str());
        ReportLogMessageString(message, 0, "Runtime/Audio/AudioClip", 0, kLogModeError, GetInstanceID(), 0);
        return nullptr;
    }
    // The kit has decoded or copied a sample's bytes; a stream from memory still reads them.
    if ((mode & AudioKit::kModeCreateStream) == 0)
        std::vector<uint8_t>().swap(m_AudioData);
    return sound;
}

AudioKit::Sound* AudioClip::CreateScriptPCMSound(AudioManager& manager)
{
    // Worked out in 64 bits because the kit takes a 32-bit byte length. Two channels of 48000
    // samples give 384000 bytes; 536870911 samples on two channels still fit, and one more is
    // refused. The factor 4 is the size of the float samples InitScriptPCM selects.
    const uint64_t length = static_cast<uint64_t>(m_Channels) * static_cast<uint64_t>(m_ScriptSampleCount) * 4u;
    if (m_ScriptSampleCount < 0 || length > UINT32_MAX)
    {
        ZENTRO_REPORT(FormatString("AudioClip '%s': %d sample(s) on %d channel(s) is not a length a clip can hold",
                                   GetName(), m_ScriptSampleCount, m_Channels),
                      kLogModeError, GetInstanceID());
        return nullptr;
    }
    AudioKit::CreateSoundExInfo exinfo;
    exinfo.cbsize = static_cast<int32_t>(sizeof(exinfo));
    exinfo.length = static_cast<uint32_t>(length);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = m_Format;
    // The callbacks are static, so the user data set below is their only way back to the clip.
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    exinfo.userdata = this;
    // The kit ignores the name of a sound whose samples come from callbacks.
    AudioKit::Sound* sound = manager.CreateSoundWithExinfo(GetName(), exinfo, GetSoundMode(), m_UseHardware);
    if (sound == nullptr)
        ReportLogMessageString(FormatString("AudioClip '%s': a clip of %d channel(s) at %d Hz could not be made: %s",
                                            GetName(), m_Channels, m_Frequency, manager.GetLastError().c_str()),
                               0, "Runtime/Audio/AudioClip", 0, kLogModeError, GetInstanceID(), 0);
    return sound;
}

// Turns the clip into one fed by scripts and makes its first sound. The result is true even when
// Reload made none, so a caller learns of that from the log and not from the return value.
bool AudioClip::InitScriptPCM(const std::string& name, int32_t sampleCount, int32_t channels, int32_t frequency,
                              bool is3D, bool stream)
{
    // The old sounds go first, while the format and callbacks they were made with are still in
    // place.
    ReleaseSounds();
    m_IsScriptPCM = true;
    m_ScriptSampleCount = sampleCount;
    m_ScriptStream = stream;
    m_Channels = static_cast<int16_t>(channels);
    m_Frequency = frequency;
    m_Format = AudioKit::kFormatPCMFloat;
    m_BitsPerSample = 32;
    m_3D = is3D;
    SetName(name.c_str());
    // Callbacks are captured before Reload so that a read the kit asks for while making the sound
    // already finds them. Without a capture hook they stay empty.
    m_ScriptCallbacks = ScriptCallbacks();
    if (gScriptHooks != nullptr && gScriptHooks->capture != nullptr)
        gScriptHooks->capture(*this, m_ScriptCallbacks);
    // Reload keeps a streamed clip's first sound in its pool, so that it is reused and released.
    Reload();
    DontDestroyOnLoadWhilePlaying(this);
    return true;
}

// Reports success in every case; with no clip or no read hook the buffer is left as the kit passed
// it. The hook gets a count of floats over all channels, not frames: 4096 bytes are 1024 floats,
// or 512 stereo frames.
AudioKit::Result AudioClip::ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, uint32_t byteCount)
{
    void* userdata = nullptr;
    if (sound == nullptr || data == nullptr || sound->getUserData(&userdata) != AudioKit::kOK || userdata == nullptr)
        return AudioKit::kOK;
    if (gScriptHooks != nullptr && gScriptHooks->read != nullptr)
        gScriptHooks->read(*static_cast<AudioClip*>(userdata), static_cast<float*>(data), byteCount / sizeof(float));
    return AudioKit::kOK;
}

// Passes the new position on to the script hook unchanged. The channel index and the time unit the
// kit also supplies are ignored.
AudioKit::Result AudioClip::ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int32_t, uint32_t position, uint32_t)
{
    void* userdata = nullptr;
    if (sound == nullptr || sound->getUserData(&userdata) != AudioKit::kOK || userdata == nullptr)
        return AudioKit::kOK;
    if (gScriptHooks != nullptr && gScriptHooks->setPosition != nullptr)
        gScriptHooks->setPosition(*static_cast<AudioClip*>(userdata), position);
    return AudioKit::kOK;
}

// Replaces the clip's sounds and refreshes its description from the new one. Old sounds are
// released even if making the new one fails. A decoded clip whose bytes were already let go ends
// up without a sound here, so use ReloadFromDiskIfNeeded for it.
bool AudioClip::Reload()
{
    ReleaseSounds();
    m_Sound = CreateSound();
    if (m_Sound == nullptr)
        return false;
    const bool streamed = IsStreamed();
    // A null channel marks the entry as free, so the first CreateChannel call plays this sound
    // instead of opening a second stream.
    if (streamed && !m_UseHardware)
        m_StreamPool.emplace_back(m_Sound, nullptr);
    int32_t type = 0, format = 0, channels = 0, bits = 0;
    m_Sound->getFormat(&type, &format, &channels, &bits);
    // Type and format are filled only when unset, while channels, bits, frequency and the 3-D flag
    // are always overwritten with what the sound reports.
    if (m_Type == 0)
        m_Type = type;
    if (m_Format == 0)
        m_Format = format;
    m_Channels = channels;
    m_BitsPerSample = bits;
    float frequency = 0.0f;
    m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    m_Frequency = static_cast<int32_t>(frequency);
    uint32_t soundMode = 0;
    m_Sound->getMode(&soundMode);
    m_3D = (soundMode & AudioKit::kMode3D) != 0;
    // For a hardware stream the sound served only to read the format, as CreateChannel makes its
    // own. Reload then succeeds with m_Sound null, and the length queries give 0 until a channel
    // is made.
    if (streamed && m_UseHardware)
    {
        m_Sound->release();
        m_Sound = nullptr;
    }
    return true;
}

void AudioClip::OnLoadedOrCreated(int32_t mode)
{
    NamedObject::OnLoadedOrCreated(mode);
    // The loading thread prepares nothing here: the sound is made on the main thread, once.
    if ((mode & kLoadedOnLoadingThread) != 0 && m_Sound != nullptr)
        return;
    // A clip read from a file with no audio bytes is damaged data, not a clip still to be filled.
    if ((mode & kLoadedAndIntegrated) != 0 && m_AudioData.empty() && m_ResourceRef.path.empty() && m_Sound == nullptr)
    {
        ZENTRO_REPORT(FormatString("AudioClip '%s': the clip holds no audio data", GetName()), kLogModeError,
                      GetInstanceID());
        return;
    }
    // An empty clip that was created rather than loaded also gets here: CreateSound finds no bytes
    // and returns null without a report, leaving the clip to be filled later.
    Reload();
}

// Falls through to a plain Reload when the bytes are still held, the clip is not persistent, or
// reading it again fails. A clip backed by a resource file holds no bytes, so it takes the disk
// route too.
bool AudioClip::ReloadFromDiskIfNeeded()
{
    // Re-reading the clip runs its load hook, which makes the sound (and lets a decoded clip's
    // bytes go again): making it a second time here would find no bytes.
    if (m_AudioData.empty())
        if (PersistentManager* persistent = PersistentManager::Instance(); persistent != nullptr && IsPersistent())
            if (persistent->ReloadFromDisk(this))
                return m_Sound != nullptr;
    return Reload();
}

void AudioClip::ReleaseSounds()
{
    // A filled pool owns the sounds, and m_Sound normally points at one of them, so releasing it
    // as well would release that sound twice.
    if (m_StreamPool.empty())
    {
        if (m_Sound != nullptr)
            m_Sound->release();
    }
    else
    {
        for (auto& [sound, channel] : m_StreamPool)
        {
            // The channel is stopped while the sound it plays still exists.
            if (channel != nullptr)
                channel->stop();
            if (sound != nullptr)
                sound->release();
        }
        m_StreamPool.clear();
    }
    // Cleared so that a repeated call, as from Reload and later the destructor, finds nothing left
    // to release.
    m_Sound = nullptr;
}

// Returns a channel on a sound of this clip, or null when there is no manager, no sound could be
// made or the kit would not play it. It may change m_Sound and the pool even when it fails.
AudioKit::Channel* AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    AudioKit::Channel* channel = nullptr;
    if (!IsStreamed())
    {
        if (m_Sound != nullptr)
            channel = manager->PlaySound(m_Sound, true);
    }
    else if (m_UseHardware)
    {
        // The previous sound is given up before the new one is made, so a hardware stream holds at
        // most one at a time.
        if (m_Sound != nullptr)
            m_Sound->release();
        m_Sound = CreateSound();
        if (m_Sound != nullptr)
            channel = manager->PlaySound(m_Sound, true);
    }
    else
    {
        // Looks for a stream nobody uses, since one stream sound has a single read position. After
        // Reload the pool holds A; the first play takes A, a second during it adds B, and a third
        // after A has ended takes A again.
        for (auto& pair : m_StreamPool)
        {
            m_Sound = pair.first;
            if (pair.second != nullptr)
            {
                // A paused channel keeps its stream because it may resume. A query that fails, as
                // for a channel handle no longer valid, counts as not in use.
                bool playing = false, paused = false;
                if (pair.second->isPlaying(&playing) == AudioKit::kOK && playing)
                    continue;
                if (pair.second->getPaused(&paused) == AudioKit::kOK && paused)
                    continue;
                // A source still tied to the finished channel is stopped before its stream is
                // handed to another play.
                if (AudioSource* former = GetAudioSourceFromChannel(pair.second))
                    former->Stop();
            }
            // If the kit will not play this entry, the loop goes on to the next free one.
            if (AudioKit::Channel* fresh = manager->PlaySound(pair.first, true))
            {
                pair.second = fresh;
                channel = fresh;
                break;
            }
        }
        // Every pooled stream is busy or failed to play, so the pool grows by one; it shrinks only
        // in ReleaseSounds.
        if (channel == nullptr)
        {
            m_Sound = CreateSound();
            if (m_Sound != nullptr)
            {
                channel = manager->PlaySound(m_Sound, true);
                if (channel != nullptr)
                    m_StreamPool.emplace_back(m_Sound, channel);
            }
        }
    }
    if (channel != nullptr)
        channel->setMode(m_3D ? AudioKit::kMode3D : AudioKit::kMode2D);
    return channel;
}

// Counts sample frames, not single values per channel, which is why SetData and GetData can
// compare it with their frame counts. It is 0 without a sound.
uint32_t AudioClip::GetSampleCount() const
{
    uint32_t length = 0;
    if (m_Sound == nullptr || m_Sound->getLength(&length, AudioKit::kTimeUnitPCM) != AudioKit::kOK)
        return 0;
    return length;
}

float AudioClip::GetLengthSeconds() const
{
    uint32_t length = 0;
    if (m_Sound == nullptr || m_Sound->getLength(&length, AudioKit::kTimeUnitMS) != AudioKit::kOK)
        return 0.0f;
    return static_cast<float>(length) / 1000.0f;
}

// Writes interleaved floats into the decoded sound, starting at the frame given by offset. The
// data must hold frames times channels values. A count above the clip's length is cut with a
// warning: 1200 frames for a clip of 1000 discard 200.
void AudioClip::SetData(const float* data, int32_t frames, int32_t offset)
{
    if (IsStreamed())
    {
        ZENTRO_REPORT("Cannot set data on streamed sample", kLogModeError, GetInstanceID());
        return;
    }
    if (m_Sound == nullptr || data == nullptr || frames <= 0 || offset < 0)
        return;
    const uint32_t n = GetSampleCount();
    if (static_cast<uint32_t>(frames) > n)
    {
        ZENTRO_REPORT(FormatString("Data too long to fit the audioclip: %s. %i sample(s) discarded", GetName(),
                                   static_cast<int32_t>(frames - n)), kLogModeScriptingWarning, GetInstanceID());
        frames = static_cast<int32_t>(n);
    }
    const int32_t sampleBytes = AudioBytesPerSample(m_Format);
    const uint32_t frameBytes = static_cast<uint32_t>(m_Channels) * static_cast<uint32_t>(m_BitsPerSample / 8);
    // A format without a fixed sample width cannot be addressed by frame, so the call ends before
    // locking.
    if (sampleBytes <= 0 || frameBytes == 0 || n == 0)
        return;
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0, len2 = 0;
    // The lock works in bytes: for 16-bit stereo a frame is 4 bytes, so offset 100 and 50 frames
    // lock 200 bytes from byte 400. The kit may return the range as two regions, and both must be
    // filled.
    const AudioKit::Result result = m_Sound->lock(static_cast<uint32_t>(offset) * frameBytes,
                                                  static_cast<uint32_t>(frames) * frameBytes, &ptr1, &ptr2, &len1, &len2);
    if (result != AudioKit::kOK)
    {
        ZENTRO_REPORT(AudioKit::ErrorText(result), kLogModeError, GetInstanceID());
        return;
    }
    // The regions are split where the first one ends, counted in samples of the clip's width.
    const size_t first = len1 / static_cast<uint32_t>(sampleBytes);
    ArrayFromNormFloat(m_Format, data, first, ptr1);
    if (ptr2 != nullptr && len2 != 0)
        ArrayFromNormFloat(m_Format, data + first, len2 / static_cast<uint32_t>(sampleBytes), ptr2);
    // Needs the same pointers and lengths the lock returned, and must follow each successful lock.
    m_Sound->unlock(ptr1, ptr2, len1, len2);
}

// The reading counterpart of SetData, with the same frame units and clamping. When it returns
// early the caller's array is untouched, and after clamping the part beyond the clip's length
// keeps its old values.
void AudioClip::GetData(float* data, int32_t frames, int32_t offset) const
{
    if (IsStreamed())
    {
        ZENTRO_REPORT("Cannot get data from streamed sample", kLogModeError, GetInstanceID());
        return;
    }
    if (m_Sound == nullptr || data == nullptr || frames <= 0 || offset < 0)
        return;
    const uint32_t n = GetSampleCount();
    if (static_cast<uint32_t>(frames) > n)
    {
        ZENTRO_REPORT(FormatString("Data longer than the AudioClip: %s. %i sample(s) copied", GetName(),
                                   static_cast<int32_t>(n)), kLogModeScriptingWarning, GetInstanceID());
        frames = static_cast<int32_t>(n);
    }
    const int32_t sampleBytes = AudioBytesPerSample(m_Format);
    const uint32_t frameBytes = static_cast<uint32_t>(m_Channels) * static_cast<uint32_t>(m_BitsPerSample / 8);
    if (sampleBytes <= 0 || frameBytes == 0 || n == 0)
    {
        if (sampleBytes <= 0)
            ZENTRO_REPORT("Conversion from this format NOT supported", kLogModeError, GetInstanceID());
        return;
    }
    const uint32_t requested = static_cast<uint32_t>(frames) * frameBytes;
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0, len2 = 0;
    const AudioKit::Result result =
        m_Sound->lock(static_cast<uint32_t>(offset) * frameBytes, requested, &ptr1, &ptr2, &len1, &len2);
    if (result != AudioKit::kOK)
    {
        ZENTRO_REPORT(AudioKit::ErrorText(result), kLogModeError, GetInstanceID());
        return;
    }
    if (ptr2 != nullptr && len2 != 0)
    {
        // The caller's array is only known to hold the requested bytes, so if both regions
        // together exceed that, nothing is copied; the unlock below still runs.
        if (len1 + len2 > requested)
            ZENTRO_REPORT(FormatString("Array can not hold the number of samples (%d)",
                                       static_cast<int32_t>((len1 + len2 - requested) / static_cast<uint32_t>(sampleBytes))), kLogModeScriptingWarning, GetInstanceID());
        else
        {
            const size_t first = len1 / static_cast<uint32_t>(sampleBytes);
            ArrayToNormFloat(m_Format, ptr1, first, data);
            ArrayToNormFloat(m_Format, ptr2, len2 / static_cast<uint32_t>(sampleBytes), data + first);
        }
    }
    else
        ArrayToNormFloat(m_Format, ptr1, len1 / static_cast<uint32_t>(sampleBytes), data);
    m_Sound->unlock(ptr1, ptr2, len1, len2);
}

// Estimates memory by load type: the kit's own figure for decoded clips, and for compressed ones
// the kept bytes, the kit's figure or their sum, depending on the sample type. An unknown load
// type gives 0.
int32_t AudioClip::GetUsedMemorySize() const
{
    uint32_t used = 0;
    if (m_Sound != nullptr)
        m_Sound->getMemoryInfo(0xFFFFFFFFu, 0, &used);
    const int32_t m = static_cast<int32_t>(used);
    const int32_t capacity = static_cast<int32_t>(m_AudioData.capacity());
    switch (m_Stream)
    {
    case kDecompressOnLoad:
        return m;
    case kCompressedInMemory:
        if (m_Type == 14)
            return capacity + m;
        if (m_Type == 22 || m_Type == 9)
            return capacity;
        return m;
    case kStreamFromDisc:
    {
        // A streamed clip is charged the kit's general stream buffer size, whatever its pool
        // holds, or 0 when no sound system is running.
        AudioManager* manager = GetAudioManagerPtr();
        uint32_t size = 0;
        if (manager != nullptr && manager->GetFMODSystem() != nullptr)
            manager->GetFMODSystem()->getStreamBufferSize(&size, nullptr);
        return static_cast<int32_t>(size);
    }
    default:
        return 0;
    }
}
