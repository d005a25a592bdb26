#pragma once
// Built-in audio filters: components that own one audio-kit DSP of a fixed type and pass their
// settings to it. A filter does not connect itself: the audio source on its game object hangs it
// in the source's wet group, the listener in the master group. The DSP's bypass follows the
// behaviour's enabled-and-active state. Main thread only.

#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AudioFilter : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioFilter;
    static constexpr int32_t kNoDSPType = 0x10000;

    AudioFilter(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void AddToManager() override;
    void RemoveFromManager() override;

    // The DSP, made on first use; null when the kit is not running or refused it.
    AudioKit::DSP* GetDSP();
    AudioKit::DSP* GetExistingDSP() const { return m_DSP; }
    void ReleaseDSP();

    static void RegisterClassInfo();

protected:
    ~AudioFilter() override;
    void CreateDSP();
    int32_t m_DSPType = kNoDSPType;

private:
    AudioKit::DSP* m_DSP = nullptr;
};

class AudioLowPassFilter : public AudioFilter
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioLowPassFilter;

    AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    // Passes the cutoff and the resonance to the DSP.
    void Update() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float cutoff) { m_CutoffFrequency = cutoff; }
    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float q) { m_LowpassResonanceQ = q; }
    AnimationCurve& GetCustomLowpassLevelCurve() { return m_LowpassLevelCustomCurve; }

    static void RegisterClassInfo();

protected:
    ~AudioLowPassFilter() override = default;

private:
    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
    AnimationCurve m_LowpassLevelCustomCurve;
};

// Script filters belong to the script host, above this layer: it installs these hooks at start-up
// so that sources and listeners find a script behaviour's filter DSP, and so that kit close and
// restart reach them. Without hooks script behaviours give no DSP.
struct AudioScriptFilterHooks
{
    // The DSP of the behaviour's script filter: with create set, made when its script has an
    // audio filter read method and its game object is active; null when it has none.
    AudioKit::DSP* (*getDSP)(Object& behaviour, bool create) = nullptr;
    // Before the kit closes: the behaviour's filter releases its DSP.
    void (*cleanup)(Object& behaviour) = nullptr;
    // After a kit restart: every script filter's bypass set from its behaviour's enabled flag.
    void (*afterKitRestart)() = nullptr;
    // Sets (or, with null, clears) the link from a script filter's DSP to the source that plays
    // it in place of a clip.
    void (*setPlayingSource)(AudioKit::DSP& dsp, class AudioSource* source) = nullptr;
    // Before the kit closes: every script filter releases its DSP and the script float arrays go.
    void (*kitClosed)() = nullptr;
};
void SetAudioScriptFilterHooks(const AudioScriptFilterHooks* hooks);
const AudioScriptFilterHooks* GetAudioScriptFilterHooks();
