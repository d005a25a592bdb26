/*
 * Keeps a built-in filter component and its kit DSP in step. The unit is made lazily by CreateDSP
 * from the type a subclass sets in its constructor, Update pushes the settings, and joining or
 * leaving the manager switches the bypass. Releasing the unit leaves the settings in the
 * component, so a later request can make a new one. The script filter hooks are also held here for
 * the rest of the audio layer.
 */
#include "Runtime/Audio/AudioFilter.h"

#include <algorithm>

#include "Runtime/Animation/AnimationCurveTransfer.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"

namespace
{
// Only the pointer is kept, so the installed table must outlive its use.
const AudioScriptFilterHooks* gScriptFilterHooks = nullptr;
constexpr float kMaxCutoff = 22000.0f;
}

void SetAudioScriptFilterHooks(const AudioScriptFilterHooks* hooks) { gScriptFilterHooks = hooks; }
const AudioScriptFilterHooks* GetAudioScriptFilterHooks() { return gScriptFilterHooks; }

AudioFilter::~AudioFilter() { ReleaseDSP(); }

template <class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(AudioFilter)

void AudioFilter::RegisterClassInfo()
{
    // The base class is registered first, and only if it is not known yet, because the entry below
    // refers to it by ID.
    if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "AudioFilter", static_cast<int32_t>(sizeof(AudioFilter)), nullptr,
                         true);
}

void AudioFilter::CreateDSP()
{
    // A filter whose subclass set no type never gets a unit.
    if (m_DSP != nullptr || m_DSPType == kNoDSPType)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    if (manager->GetFMODSystem()->createDSPByType(m_DSPType, &m_DSP) != AudioKit::kOK)
    {
        m_DSP = nullptr;
        return;
    }
    // Only the bypass is set here; the settings reach the unit through Update.
    m_DSP->setBypass(!GetEnabled());
}

AudioKit::DSP* AudioFilter::GetDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    // The mixer may be reading through this unit: the kit detaches it under its DSP lock.
    m_DSP->release();
    // Lets the next GetDSP make a fresh unit, for instance after a kit restart.
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    if (m_DSP == nullptr)
        CreateDSP();
    // Settings go in before the bypass is lifted, so the unit is not heard with the kit's default
    // values.
    Update();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

void AudioFilter::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    // Passes loaded values to a unit that already exists; without one, AddToManager does it later.
    Update();
}

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = AudioKit::kDSPTypeLowPass;
}

template <class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(AudioFilter, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    // Stored without the m_ prefix of the other two; the name is part of the data format, so
    // changing it would lose saved curves.
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
}
ZENTRO_IMPLEMENT_TRANSFER(AudioLowPassFilter)

void AudioLowPassFilter::RegisterClassInfo()
{
    if (Object::FindClassInfo(AudioFilter::kClassID) == nullptr)
        AudioFilter::RegisterClassInfo();
    Object::AddClassInfo(kClassID, AudioFilter::kClassID, "AudioLowPassFilter",
                         static_cast<int32_t>(sizeof(AudioLowPassFilter)), &Object::ProduceInstance<AudioLowPassFilter>,
                         false);
}

void AudioLowPassFilter::Update()
{
    // Never makes a unit. The setters only store their value, so a change is heard only after this
    // runs.
    if (AudioKit::DSP* dsp = GetExistingDSP())
    {
        dsp->setParameter(0, m_CutoffFrequency);
        dsp->setParameter(1, m_LowpassResonanceQ);
    }
}

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // A NaN setting becomes the bound it fails against rather than reaching the filter.
    m_CutoffFrequency = m_CutoffFrequency >= 10.0f ? std::min(m_CutoffFrequency, kMaxCutoff) : 10.0f;
    // Held to 1 through 10: 0.5 becomes 1 and 12 becomes 10.
    m_LowpassResonanceQ = m_LowpassResonanceQ >= 1.0f ? std::min(m_LowpassResonanceQ, 10.0f) : 1.0f;
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
    {
        // An empty curve gets one flat key derived from the cutoff, which must be clamped by now
        // to keep the value between 0 and 1: 5000 gives 1 - 5000 / 22000, about 0.773.
        Keyframe key(0.0f, 1.0f - m_CutoffFrequency / kMaxCutoff);
        key.inSlope = key.outSlope = 0.0f;
        m_LowpassLevelCustomCurve.AddKey(key);
    }
}

void AudioLowPassFilter::Reset()
{
    AudioFilter::Reset();
    m_CutoffFrequency = 5000.0f;
    m_LowpassResonanceQ = 1.0f;
    // Emptied so that CheckConsistency rebuilds the key from the cutoff just set; a curve with
    // keys would be kept.
    m_LowpassLevelCustomCurve.SetKeys(nullptr, 0);
    CheckConsistency();
}
