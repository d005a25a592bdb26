/*
 * Feeds a listener's position, velocity and axes to the audio kit and hangs the filter units of
 * its game object in the master channel group. AddToManager seeds the last position, joins the
 * manager's list and hangs the filters; from then on Update and FixedUpdate each ask the manager
 * whether the pass is theirs, and the matching one runs DoUpdate. The last position is the state
 * carried between passes, since velocity is the move made since then. ApplyFilters runs again when
 * a component is added and after a kit restart, which replaces the master group.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The new component may be a filter, so the whole set is hung again. ApplyFilters detaches each
// unit before adding it, which keeps those already in place from being added twice.
void OnDidAddComponent(Object* receiver, int32_t, MessageData*) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // The threshold keeps a vanishing length out of the division: (0, 0, 2) gives (0, 0, 1), while
    // (0, 0, 0.000001) gives the zero vector.
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode), m_Node(this) {}

AudioListener::~AudioListener()
{
    // The manager may be gone before the listener. The unlink below covers that case, so no list
    // keeps a node that lies inside a freed object.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
    m_Node.Unlink();
}

template <class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(AudioListener)

void AudioListener::RegisterClassInfo()
{
    if (Object::FindClassInfo(AudioBehaviour::kClassID) == nullptr)
        AudioBehaviour::RegisterClassInfo();
    Object::AddClassInfo(kClassID, AudioBehaviour::kClassID, "AudioListener", static_cast<int32_t>(sizeof(AudioListener)),
                         &Object::ProduceInstance<AudioListener>, false);
}

void AudioListener::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(kClassID, kOnDidAddComponent, &OnDidAddComponent, 2);
}

Transform* AudioListener::GetTransform()
{
    Zentro::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
}

void AudioListener::AddToManager()
{
    // Velocity starts from the present position. Otherwise the first pass would measure a move
    // from the origin, or from where the listener last was when enabled, and report a burst of
    // speed.
    if (Transform* transform = GetTransform())
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(*this);
    ApplyFilters();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
}

void AudioListener::Update()
{
    if (AudioManager::UpdatesVelocityIn(kVelocityUpdateModeDynamic, m_VelocityUpdateMode, GetGameObject()))
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    if (AudioManager::UpdatesVelocityIn(kVelocityUpdateModeFixed, m_VelocityUpdateMode, GetGameObject()))
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    Transform* transform = GetTransform();
    AudioManager* manager = GetAudioManagerPtr();
    if (transform == nullptr || manager == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManager();
    // Without a time manager the factor, and so the velocity, is 0. Otherwise a move of 0.5 units
    // with an inverse step of 50 gives 25 units per second.
    const float invDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    const Vector3f velocity = (position - m_LastPosition) * invDeltaTime;
    const Vector3f up = NormalizeOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    const Vector3f forward = NormalizeOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    // One listener is heard: the first enabled one, from which the sources also measure their
    // distances; the others keep their own positions only.
    if (manager->GetFirstListener() == this)
        manager->SetListenerAttributes(position, velocity, up, forward);
    // Kept up to date for listeners that are not first as well, so one that becomes first later
    // measures the move of a single pass.
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    Zentro::GameObject* gameObject = GetGameObject();
    AudioManager* manager = GetAudioManagerPtr();
    if (gameObject == nullptr || manager == nullptr || manager->GetChannelGroup_FMODMaster() == nullptr)
        return;
    const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks();
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zentro::Component* component = gameObject->GetComponentAt(i);
        if (component == nullptr)
            continue;
        AudioKit::DSP* dsp = nullptr;
        if (Object::InheritsFromClass(component, AudioFilter::kClassID))
            dsp = static_cast<AudioFilter*>(component)->GetDSP();
        else if (Object::InheritsFromClass(component, ClassID::kMonoBehaviour) && hooks != nullptr && hooks->getDSP != nullptr)
            dsp = hooks->getDSP(*component, true);
        if (dsp == nullptr)
            continue;
        // A unit that is already hung somewhere is taken out before it joins the master group. A
        // failed removal is only reported; the unit is added all the same.
        const AudioKit::Result result = dsp->remove();
        if (result != AudioKit::kOK)
            ReportLogMessageString(AudioKit::ErrorText(result), 0, "Runtime/Audio/AudioListener", 0, kLogModeError,
                                   GetInstanceID(), 0);
        manager->GetChannelGroup_FMODMaster()->addDSP(dsp, nullptr);
    }
}

// Covers the native filters only. Units of script filters are left to the kitClosed hook, which
// CloseFMOD calls after this.
void AudioListener::ReleaseFilters()
{
    Zentro::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zentro::Component* component = gameObject->GetComponentAt(i);
        if (component != nullptr && Object::InheritsFromClass(component, AudioFilter::kClassID))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
    }
}
