#pragma once
// Script audio filters: a script behaviour whose class has OnAudioFilterRead(float[] data,
// int channels) gets a kit DSP whose read callback, on the mixing thread, hands each block of
// interleaved samples to that method and copies the result back. The source or the listener on
// the behaviour's game object hangs the DSP in its group, as it does with built-in filters. This
// is the audio layer's part that needs the script host; InstallAudioScriptFilters connects it.

#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Mono/MonoTypes.h"

class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // The DSP, made on first use (a failed making is tried again at the next request).
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    // Stops the source that plays this DSP and releases the DSP (under the kit's DSP lock, so no
    // read callback runs through it afterwards).
    void Cleanup();
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }

    static AudioKit::Result ReadCallback(AudioKit::DSPState* state, float* in, float* out, uint32_t length,
                                         int32_t inChannels, int32_t outChannels);

private:
    void Init();

    MonoDomain* m_Domain = nullptr;
    AudioKit::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    AudioSource* m_PlayingSource = nullptr;
};

// The behaviour's filter DSP: with create set the filter is made when the behaviour's script has
// OnAudioFilterRead and its game object is active; null otherwise.
AudioKit::DSP* GetAudioCustomFilterDSP(MonoBehaviour& behaviour, bool create);

// The float arrays handed to scripts: one pinned managed array per element count, made when a
// count is first needed and kept until the kit closes, so no block allocates and nothing writes
// the runtime's array objects.
MonoArray* GetScriptSampleArray(uint32_t count);
void ReleaseScriptSampleArrays();

// Installs the hooks through which sources, listeners, the audio manager and script behaviours
// reach script filters, and script PCM clips reach their managed readers (InstallAudioScriptClips).
// Called once at start-up, after the script host is set up.
void InstallAudioScriptFilters();
void InstallAudioScriptClips();
