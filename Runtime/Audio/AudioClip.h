#pragma once
// An asset holding one piece of sound: encoded audio bytes read from the data files, turned into
// an audio-kit sound when loaded. The clip picks the kit's sound mode from its load type, hands
// out paused channels to audio sources, keeps a pool of instances for streamed clips, and converts
// samples between script float arrays and the sound's PCM data. Main thread only, except the
// script PCM callbacks, which the kit may run on its mixing thread.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AudioManager;

class AudioClip : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioClip;

    // Load types ("m_Stream").
    enum LoadType : int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreamFromDisc = 2,
    };

    // Where a clip streamed from a resource file finds its encoded bytes; an empty path when the
    // bytes are held in m_AudioData.
    struct ResourceRef
    {
        uint32_t offset = 0;
        uint32_t size = 0;
        std::string path;
    };

    AudioClip(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    int32_t GetMemoryFootprint() const override { return GetUsedMemorySize(); }
    ZENTRO_DECLARE_TRANSFER()

    AudioKit::Sound* CreateSound();
    bool Reload();
    bool ReloadFromDiskIfNeeded();
    void ReleaseSounds();
    // A paused channel playing this clip, in 2-D or 3-D mode by m_3D; null when none is free.
    AudioKit::Channel* CreateChannel();

    void SetData(const float* data, int32_t frames, int32_t offset);
    void GetData(float* data, int32_t frames, int32_t offset) const;

    uint32_t GetSampleCount() const;
    float GetLengthSeconds() const;
    int32_t GetFrequency() const { return m_Frequency; }
    int32_t GetChannelCount() const { return m_Channels; }
    int32_t GetBitsPerSample() const { return m_BitsPerSample; }
    int32_t GetFormat() const { return m_Format; }
    int32_t GetType() const { return m_Type; }
    int32_t GetLoadType() const { return m_Stream; }
    bool ReadyToPlay() const { return true; }
    bool Is3D() const { return m_3D; }
    bool IsStreamed() const { return (GetSoundMode() & AudioKit::kModeCreateStream) != 0; }
    uint32_t GetSoundMode() const;
    int32_t GetUsedMemorySize() const;
    AudioKit::Sound* GetSound() const { return m_Sound; }
    size_t GetStreamPoolSize() const { return m_StreamPool.size(); }
    const std::vector<uint8_t>& GetAudioData() const { return m_AudioData; }
    const ResourceRef& GetResourceRef() const { return m_ResourceRef; }

    // Makes this a clip of 32-bit float PCM whose samples a script's reader supplies: filled once
    // at creation, or read during playback when stream is set. True once the clip is set up.
    bool InitScriptPCM(const std::string& name, int32_t sampleCount, int32_t channels, int32_t frequency, bool is3D,
                       bool stream);
    bool IsScriptPCM() const { return m_IsScriptPCM; }
    // What the script host captured for the PCM callbacks: the managed domain and the two
    // callback methods of the clip's managed object (opaque to this layer).
    struct ScriptCallbacks
    {
        void* domain = nullptr;
        void* readerMethod = nullptr;
        void* setPositionMethod = nullptr;
    };
    const ScriptCallbacks& GetScriptCallbacks() const { return m_ScriptCallbacks; }

    // Sets the encoded bytes and their descriptors, as the data builder and tests make clips.
    void SetAudioData(std::vector<uint8_t> data, int32_t type, int32_t format, int32_t loadType, bool is3D);

    static void RegisterClassInfo();

protected:
    ~AudioClip() override;

private:
    AudioKit::Sound* CreateScriptPCMSound(AudioManager& manager);
    static AudioKit::Result ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, uint32_t byteCount);
    static AudioKit::Result ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int32_t subsound, uint32_t position,
                                                         uint32_t unit);

    int32_t m_Frequency = 0;
    int32_t m_Type = 0;
    int32_t m_Format = 0;
    int32_t m_Channels = 0;
    bool m_3D = true;
    bool m_UseHardware = false;
    int32_t m_BitsPerSample = 0;
    std::vector<uint8_t> m_AudioData;
    int32_t m_Stream = kDecompressOnLoad;
    ResourceRef m_ResourceRef;
    AudioKit::Sound* m_Sound = nullptr;
    std::vector<std::pair<AudioKit::Sound*, AudioKit::Channel*>> m_StreamPool;
    bool m_IsScriptPCM = false;
    int32_t m_ScriptSampleCount = 0;
    bool m_ScriptStream = false;
    ScriptCallbacks m_ScriptCallbacks;
};

// Script PCM clips call into the script host, above this layer: it installs these hooks at
// start-up. Without them a script clip is silent (its samples stay zero).
struct AudioClipScriptHooks
{
    // On the main thread while the clip is set up: captures the calling thread's managed domain
    // and the callback methods of the clip's managed object. False when the clip has none.
    bool (*capture)(AudioClip& clip, AudioClip::ScriptCallbacks& callbacks) = nullptr;
    // On any thread: fills count floats from the clip's reader; the buffer is left as it was
    // where the script throws.
    void (*read)(AudioClip& clip, float* buffer, uint32_t count) = nullptr;
    // On any thread: tells the clip's position callback where playback moves to.
    void (*setPosition)(AudioClip& clip, uint32_t position) = nullptr;
};
void SetAudioClipScriptHooks(const AudioClipScriptHooks* hooks);
