/*
 * Plays a component's animation clips through playback states, blends them by weight and samples
 * the result. States are built from the clip list on first lookup and owned by m_States, while
 * m_Queue only points at clones in that list, so an entry must go before its clone is deleted.
 * Play and fade requests change weights and enabled flags; UpdateAnimationStates later advances
 * the enabled states, starts queued clones that are due, and samples. AddToManager decides anew
 * from play mode, visibility and the existing states whether the component is linked for updates.
 * Event handlers run inside the update and may remove states or destroy the component, so the loop
 * checks for both after advancing a state.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr const char* kSourceFile = "Runtime/Animation/Animation";
constexpr float kWeightEpsilon = 0.0001f;

// Falls back to 0 when there is no time manager, so states can still be initialised then.
double CurrentTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

void Report(const std::string& message, int32_t mode, const Object& context)
{
    ReportLogMessageString(message, 0, kSourceFile, 0, mode, context.GetInstanceID(), 0);
}

void ReportNotFound(const std::string& name, const Object& context)
{
    Report("The animation state " + name + " could not be played because it couldn't be found!\n"
           "Please attach an animation clip with the name '" + name +
               "' or call this function only for existing animations.",
           kLogModeError, context);
}

void ReportNotAttached(const std::string& name, const Object& context)
{
    Report("The animation state " + name + " could not be played because it is not attached to the animation "
           "component!\nYou have to provide an animation state that is attached to the same animation component.",
           kLogModeError, context);
}

// The weight must be strictly above the epsilon: a state faded down to 0.0001 no longer causes a
// sample, though it may still be enabled.
bool SamplesThisFrame(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kWeightEpsilon;
}
} // namespace

Animation::Animation(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Animation::~Animation()
{
    // Set before anything is torn down: an UpdateAnimationStates call still on the stack owns this
    // flag and reads it to learn that it must not touch the members again.
    if (m_DestroyedFlag != nullptr)
        *m_DestroyedFlag = true;
    // The renderers hold a pointer back to this component, which has to be reset while the list of
    // them still exists.
    ClearCullingRenderers();
    DestroyStates();
    ClearBindings();
    m_SceneCullingNode.Unlink();
    m_AnimationManagerNode.Unlink();
}

template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // The bools before this can leave the stream at an unaligned position, and the integer after
    // it expects an aligned one. The order of the transfers is the stored layout, so moving a
    // field across this call changes the format.
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    transfer.Transfer(m_UserAABB, "m_UserAABB");
}
ZENTRO_IMPLEMENT_TRANSFER(Animation)

void Animation::RegisterClassInfo()
{
    // The base class has to be known first, because the entry added below refers to it by its
    // class ID.
    if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "Animation", static_cast<int32_t>(sizeof(Animation)),
                         &Object::ProduceInstance<Animation>, false);
}

void Animation::InitializeClass()
{
    AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::Reset()
{
    Behaviour::Reset();
    m_Animation = PPtr<AnimationClip>();
    m_Animations.clear();
    m_WrapMode = 0;
    m_PlayAutomatically = true;
    m_AnimatePhysics = false;
    m_CullingType = kCulling_AlwaysAnimate;
    m_UserAABB = AABB::zero;
}

Transform* Animation::GetTransform() const
{
    Zentro::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))
                                 : nullptr;
}

int32_t Animation::GetCullingLayer() const
{
    Zentro::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
}

void Animation::SetAnimatePhysics(bool value)
{
    // The flag is handed to the manager only at linking time, so a component that is already
    // linked must be linked again for the change to count. An unlinked one picks it up at its next
    // AddToManager.
    m_AnimatePhysics = value;
    if (m_AnimationManagerNode.IsLinked())
        AddToManager();
}

void Animation::SetCullingType(int32_t type)
{
    m_CullingType = type;
    // Reuses the loading path to tear down the old culling setup and build the new one. The mode
    // passed is not among those that start the default animation, so changing the culling type
    // does not restart playback.
    OnLoadedOrCreated(kCreatedByEngineAtStartup);
    AddToManager();
}

// --- Loading, activation and the manager ---

void Animation::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    // Both kinds of culling registration are dropped first, since this also runs when the type
    // changes and the component must not stay registered under the old one.
    ClearCullingRenderers();
    m_SceneCullingNode.Unlink();
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
    if (m_CullingType == kCulling_BasedOnClipBounds || m_CullingType == kCulling_BasedOnUserBounds)
        if (Zentro::Scene* scene = GetScene())
            scene->AddCulledAnimation(*this);
    // With no states yet, the renderer setup is left to BuildAnimationStates, which does it once
    // the states exist.
    if (m_CullingType == kCulling_BasedOnRenderers && !m_States.empty())
        SetupRendererCulling();
    // Automatic play needs one of these three modes as well as an active object in play mode, so
    // other calls of this method leave playback alone.
    if (m_PlayAutomatically && (mode & (kLoadedFromFile | kCreatedAtRuntime | kGameObjectActivated)) != 0 &&
        IsGameObjectActive() && IsPlayModeActive())
        PlayDefaultAnimation(kStopAll);
}

void Animation::AddToManager()
{
    // Unlinking first makes this a full re-evaluation: calling it again never links twice, and a
    // component that no longer meets the conditions below simply stays unlinked.
    m_AnimationManagerNode.Unlink();
    AnimationManager* manager = GetAnimationManager();
    if (manager == nullptr)
        return;
    if (IsPlayModeActive())
    {
        // A culled component is left out unless its type is AlwaysAnimate, and one without states
        // has nothing to update. BuildAnimationStates and SetVisible call this again when either
        // condition may have changed.
        if (GetEnabled() && (m_Visible || m_CullingType == kCulling_AlwaysAnimate) && IsGameObjectActive() &&
            !m_States.empty())
            manager->AddToManager(*this, m_AnimatePhysics);
    }
    else if (IsGameObjectActive())
        manager->AddToManager(*this, false);
}

void Animation::RemoveFromManager() { m_AnimationManagerNode.Unlink(); }

void Animation::Deactivate(int32_t kind)
{
    // A level being replaced keeps its animations playing until its objects go.
    if (kind == Zentro::kDeactivateForLevelChange)
        return;
    StopAll();
    ClearBindings();
}

// --- States ---

int32_t Animation::ResolvedWrapMode(const AnimationClip& clip) const
{
    // A wrap mode of 0 on the clip means that it has none of its own: a clip with 0 on a component
    // with 2 resolves to 2, while a clip with 1 keeps 1.
    return clip.m_WrapMode != 0 ? clip.m_WrapMode : m_WrapMode;
}

// The clip must not be null, as it is dereferenced for its wrap mode. The caller takes ownership
// of the state and is expected to put it in m_States.
AnimationState* Animation::MakeState(const std::string& name, AnimationClip* clip)
{
    auto* state = new AnimationState();
    state->Init(name, clip, CurrentTime(), ResolvedWrapMode(*clip), false);
    return state;
}

// Builds the states lazily and does nothing while any exist, so the lookup methods can call it
// each time at little cost. Null clip references are skipped, so the state list can be shorter
// than the clip list and their indices need not match.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        m_States.push_back(MakeState(clip->GetName(), clip));
    }
    if (m_CullingType == kCulling_BasedOnRenderers)
        SetupRendererCulling();
    m_DirtyFlags |= 1;
    // Has to follow the filling of m_States, because AddToManager refuses a component without
    // states in play mode.
    AddToManager();
}

void Animation::DestroyStates()
{
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    // The entries point at clones that were just deleted, so the queue cannot survive the state
    // list.
    m_Queue.clear();
    m_BlendStateCount = 0;
}

// Deletes the state and closes the gap, so later states move down by one. A caller that is looping
// must look at the same index again instead of advancing, and pointers to the removed state are
// invalid afterwards.
void Animation::RemoveStateAt(size_t index)
{
    AnimationState* state = m_States[index];
    // A queued entry never outlives its clone.
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [&](const QueuedPlay& q) { return q.state == state; }),
                  m_Queue.end());
    m_States.erase(m_States.begin() + static_cast<std::ptrdiff_t>(index));
    delete state;
    m_DirtyFlags |= 2;
    m_BlendStateCount = 0;
}

// Returns the first state whose own name matches, or null. A queued clone carries a suffixed name,
// so asking for the source's name does not find the clone.
AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

// Compares pointers only, which makes it a test of ownership: a state with the same name on
// another component does not pass.
AnimationState* Animation::HasState(AnimationState* state)
{
    BuildAnimationStates();
    for (AnimationState* s : m_States)
        if (s == state)
            return s;
    return nullptr;
}

// A queued clone has the same clip as its source, so with several matches the position in the list
// decides.
AnimationState* Animation::FindStateByClip(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

bool Animation::Play(const std::string& name, int32_t mode)
{
    // Queued play becomes a queue request with no fade and queue mode 0, which waits for its turn
    // instead of starting now. QueueNamed reports an unknown name itself.
    if (mode == kPlayQueued)
        return QueueNamed(name, 0.0f, 0, kStopSameLayer) != nullptr;
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, *this);
        return false;
    }
    CrossFadeState(*state, 0.0f, mode, true);
    return true;
}

bool Animation::PlayDefaultAnimation(int32_t mode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    // The default clip must also be in m_Animations, because states are made from that list. A
    // default clip set on its own ends in the log message below.
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        Report("Default clip could not be found in attached animations list.", kLogModeLog, *this);
        return false;
    }
    PlayStateWithMode(*state, mode);
    return true;
}

void Animation::PlayStateWithMode(AnimationState& state, int32_t mode)
{
    if (mode == kPlayQueued)
        QueueState(state, 0.0f, 0, kStopSameLayer);
    else
        CrossFadeState(state, 0.0f, mode, true);
}

void Animation::CrossFade(const std::string& name, float fadeLength, int32_t mode)
{
    if (AnimationState* state = GetState(name))
        CrossFadeState(*state, fadeLength, mode, true);
    else
        ReportNotFound(name, *this);
}

// Brings the target to full weight and the other states in scope to zero. With kStopAll the scope
// is every layer; otherwise a target on layer 0 leaves a state on layer 1 untouched. A fade length
// of 0.3 changes the weights gradually, whereas 0 or 0.001f sets them at once and stops the
// others.
void Animation::CrossFadeState(AnimationState& target, float fadeLength, int32_t mode, bool clearQueue)
{
    // The target is looked up first: a state of another component changes nothing here.
    if (HasState(&target) == nullptr)
    {
        ReportNotAttached(target.GetName(), *this);
        return;
    }
    const bool allLayers = (mode & kStopAll) != 0;
    const int32_t layer = target.GetLayer();
    // In single precision, so that a fade given as 0.001f counts as 0.001 s and acts at once.
    const bool fade = fadeLength > 0.001f;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != layer)
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fade)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fade)
            state->FadeTo(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeightImmediate(0.0f, false);
        }
    }
    // ProcessQueue passes false here, so starting one queued entry does not throw away the ones
    // still waiting behind it.
    if (!clearQueue)
        return;
    for (size_t i = 0; i < m_Queue.size();)
    {
        AnimationState* clone = m_Queue[i].state;
        if (allLayers || clone->GetLayer() == layer)
        {
            clone->Stop();
            clone->SetAutoCleanup(true);
            // The clone is only marked here and stays in m_States. The update loop deletes it
            // later, which keeps this method from shifting the list under a caller that is
            // iterating over it.
            clone->SetShouldCleanup();
            m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

AnimationState* Animation::QueueNamed(const std::string& name, float fadeLength, int32_t queueMode, int32_t mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, *this);
        return nullptr;
    }
    return QueueState(*state, fadeLength, queueMode, mode);
}

// Makes a separate state that shares the source's curves, so the same clip can wait or blend while
// the source keeps its own time and weight. Returns null if the source does not belong to this
// component.
AnimationState* Animation::QueueClone(AnimationState& source)
{
    if (HasState(&source) == nullptr)
        return nullptr;
    auto* clone = new AnimationState();
    clone->Init(source.GetName() + " - Queued Clone", source.GetClip(), CurrentTime(), source.GetWrapMode(), true);
    // The clone's own name has a suffix, so Stop and IsPlayingNamed rely on this field to match it
    // by the name the user knows.
    clone->m_ParentName = source.GetName();
    clone->SetLayer(source.GetLayer());
    clone->ShareCurves(source);
    clone->ClearDirtyMask();
    m_States.push_back(clone);
    m_DirtyFlags |= 2;
    return clone;
}

// Returns the clone, which m_States owns; the pointer is good only until the clone is cleaned up.
// A nonzero queue mode starts it immediately through CrossFadeState, and 0 leaves it in m_Queue
// until ProcessQueue finds it due.
AnimationState* Animation::QueueState(AnimationState& state, float fadeLength, int32_t queueMode, int32_t mode)
{
    AnimationState* clone = QueueClone(state);
    if (clone == nullptr)
    {
        ReportNotAttached(state.GetName(), *this);
        return nullptr;
    }
    clone->SetAutoCleanup(true);
    if (queueMode != 0)
        CrossFadeState(*clone, fadeLength, mode, true);
    else
        m_Queue.push_back(QueuedPlay{mode, 0, fadeLength, clone});
    return clone;
}

// Matches clones by their parent's name, so stopping a name also stops the clones queued from it.
// States are not built for this, since without any nothing can be playing.
void Animation::Stop(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        const std::string& match = state->IsClone() ? state->m_ParentName : state->GetName();
        if (match == name)
            state->Stop();
    }
    // Clones still waiting must leave the queue too, or ProcessQueue would start them after the
    // stop.
    for (size_t i = 0; i < m_Queue.size();)
    {
        AnimationState* clone = m_Queue[i].state;
        if (clone->m_ParentName == name)
        {
            clone->SetAutoCleanup(true);
            clone->SetShouldCleanup();
            m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingNamed(const std::string& name)
{
    if (AnimationState* state = GetState(name); state != nullptr && state->IsEnabled())
        return true;
    // A clone that has started counts as playing its source; one still waiting is not enabled and
    // does not count.
    for (const AnimationState* state : m_States)
        if (state->IsClone() && state->m_ParentName == name && state->IsEnabled())
            return true;
    return false;
}

// Samples the states as they stand, without advancing time or the queue. The dirty masks are
// collected from every state, including those that do not sample, and must be gathered before
// SampleInternal runs.
void Animation::Sample()
{
    bool sample = false;
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= state->GetDirtyMask();
        state->ClearDirtyMask();
        sample = sample || SamplesThisFrame(*state);
    }
    if (sample)
        SampleInternal();
}

void Animation::AddClip(AnimationClip* source, const std::string& newName, int32_t firstFrame, int32_t lastFrame,
                        bool addLoopFrame)
{
    if (source == nullptr)
        return;
    // The two extreme integers together stand for the whole clip; any other pair asks for a crop.
    const bool wholeClip =
        firstFrame == std::numeric_limits<int32_t>::min() && lastFrame == std::numeric_limits<int32_t>::max();
    AnimationClip* clip = source;
    // The source itself is used only when nothing about it would change. Adding "Walk" whole as
    // "Walk" shares the clip, while adding it as "Stroll", or with frames 0 to 30, makes a copy so
    // that the source keeps its name and length.
    if (addLoopFrame || !wholeClip || newName != source->GetName())
    {
        clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemAnimation, kCreationModeNormal));
        CloneObjectDataBySerialization(*source, *clip);
        clip->SetName(newName.c_str());
        if (addLoopFrame || !wholeClip)
            clip->CropToFrames(firstFrame, lastFrame, addLoopFrame);
    }
    // Names act as keys in the clip list: the first clip with the same name is replaced in place,
    // and the new one is appended only if there was none.
    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry;
        if (existing != nullptr && newName == existing->GetName())
        {
            entry = clip;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    // If the states are not built yet, BuildAnimationStates will include the new clip later, so
    // only an existing list needs patching.
    if (!m_States.empty())
    {
        m_DirtyFlags |= 1;
        for (size_t i = 0; i < m_States.size(); ++i)
            if (m_States[i]->GetName() == newName)
            {
                // This deletes the old state even if it is being updated right now, which is the
                // case UpdateAnimationStates handles through its stateDeleted flag.
                RemoveStateAt(i);
                break;
            }
        AnimationState* state = MakeState(newName, clip);
        state->SetEnabled(false);
        state->SetWeightImmediate(0.0f, false);
        m_States.push_back(state);
        m_DirtyFlags |= 2;
    }
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
}

// --- The per-frame step ---

void Animation::UpdateAnimation(double time) { UpdateAnimationStates(time); }

// Runs one step: advance states, process the queue, sample. Returns true when the component was
// destroyed along the way, in which case the caller must not touch it either.
bool Animation::UpdateAnimationStates(double time)
{
    bool destroyed = false;
    // Updates can nest when a handler triggers another one. The destructor sets only the innermost
    // flag, so the outer one is remembered here and each level passes the news outwards.
    bool* outerFlag = m_DestroyedFlag;
    m_DestroyedFlag = &destroyed;
    // Ends the update when an event handler destroyed this component: nothing of it is touched.
    auto gone = [&]() {
        if (!destroyed)
            return false;
        if (outerFlag != nullptr)
            *outerFlag = true;
        return true;
    };
    bool sample = false;
    std::vector<AnimationState*> finished;
    finished.reserve(m_States.size());
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->IsEnabled())
        {
            bool stateDestroyed = false;
            bool stateDeleted = false;
            const bool stopped = state->UpdateAnimationState(time, this, &stateDestroyed, &stateDeleted);
            if (stateDestroyed || gone())
            {
                // Returns without restoring m_DestroyedFlag, because that member belonged to the
                // destroyed component. Only the locals and the outer call's flag are still valid.
                if (outerFlag != nullptr)
                    *outerFlag = true;
                return true;
            }
            // A handler deleted the state (re-adding its clip under its name replaces it): the
            // slot is looked at again, with whatever state the list holds there now.
            if (stateDeleted)
                continue;
            // A state that has just stopped is kept for one last sample at the end of this step.
            // One that is due for cleanup is removed below instead.
            if (stopped && !state->ShouldCleanup())
                finished.push_back(state);
        }
        // A handler may have removed states: look the state up again by index.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (SamplesThisFrame(*state))
            sample = true;
        m_DirtyFlags |= state->GetDirtyMask();
        state->ClearDirtyMask();
        if (state->ShouldCleanup())
        {
            // The state is about to be deleted, so its pointer must leave this list first. The
            // index then stays put, since the next state has moved into this slot.
            finished.erase(std::remove(finished.begin(), finished.end(), state), finished.end());
            RemoveStateAt(i);
            continue;
        }
        ++i;
    }
    // Comes after the loop so that the remaining times are measured on advanced states. It sets
    // sample when it starts a clone, so that the clone shows in this same step.
    ProcessQueue(sample);
    // States removed meanwhile are dropped from the finished list.
    finished.erase(std::remove_if(finished.begin(), finished.end(),
                                  [&](AnimationState* s) { return std::find(m_States.begin(), m_States.end(), s) == m_States.end(); }),
                   finished.end());
    for (AnimationState* state : finished)
    {
        // Begin and end bracket the single SampleInternal call, letting stopped states contribute
        // their last pose before they drop out.
        state->BeginFinalSample();
        sample = true;
    }
    if (sample)
    {
        SampleInternal();
        // Sampling can also end in the component's destruction, so this check must come before the
        // finished states and members are used again.
        if (gone())
            return true;
    }
    for (AnimationState* state : finished)
        state->EndFinalSample();
    m_DestroyedFlag = outerFlag;
    return false;
}

// Finds how long the enabled states still run, over all layers and on the given one. With 0.4 left
// on layer 0 and 1.5 on layer 1, asking for layer 0 gives allEnd 1.5 and layerEnd 0.4. Wrap modes
// other than default and once count as infinite, and with nothing enabled both results are 0.
void Animation::ComputeQueueEndTimes(int32_t layer, float& allEnd, float& layerEnd) const
{
    allEnd = 0.0f;
    layerEnd = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled())
            continue;
        float remaining = std::numeric_limits<float>::infinity();
        if (state->GetWrapMode() == kWrapModeDefault || state->GetWrapMode() == kWrapModeOnce)
            remaining = state->GetRange().second - state->GetTime();
        allEnd = std::max(allEnd, remaining);
        if (state->GetLayer() == layer)
            layerEnd = std::max(layerEnd, remaining);
    }
}

void Animation::ProcessQueue(bool& sample)
{
    // A negative value means not computed yet. Computed ends start from 0 and only grow, so they
    // cannot be mistaken for it.
    float allEnd = -1.0f;
    float layerEnd = -1.0f;
    int32_t rememberedLayer = 0;
    bool layerKnown = false;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // Copied, because the entry is erased before its values are passed on to CrossFadeState.
        QueuedPlay entry = m_Queue[i];
        float end;
        if (entry.mode == kStopAll)
        {
            if (allEnd < 0.0f)
            {
                float ignored;
                ComputeQueueEndTimes(entry.state->GetLayer(), allEnd, ignored);
            }
            end = allEnd;
        }
        else
        {
            // The layer end is reused only for consecutive entries of the same layer; an entry on
            // another layer forces a new computation.
            if (!(layerKnown && rememberedLayer == entry.state->GetLayer() && layerEnd >= 0.0f))
            {
                rememberedLayer = entry.state->GetLayer();
                layerKnown = true;
                ComputeQueueEndTimes(rememberedLayer, allEnd, layerEnd);
            }
            end = layerEnd;
        }
        // Starts the entry when its fade just covers what is left: a 0.3 fade waits at 0.5
        // remaining and starts at 0.25. With no fade it waits for 0, and behind a looping state,
        // whose end is infinite, a finite fade does not become due.
        if (entry.fadeLength >= end)
        {
            m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
            CrossFadeState(*entry.state, entry.fadeLength, entry.mode, false);
            sample = true;
            // The clone just started now counts as running, so the ends are stale. Recomputing
            // them makes a second queued entry wait for the first instead of starting alongside
            // it.
            allEnd = -1.0f;
            layerEnd = -1.0f;
        }
        else
            ++i;
    }
}

// --- Culling ---

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsPlayModeActive())
        return;
    // Read before AddToManager, which always unlinks first and so would hide the earlier state.
    const bool wasLinked = m_AnimationManagerNode.IsLinked();
    AddToManager();
    // A component coming back into view is updated at once, so that it does not show the pose it
    // had when it was culled. This stays the last step, since the update may destroy the
    // component.
    if (m_AnimationManagerNode.IsLinked() && !wasLinked)
        UpdateAnimation(CurrentTime());
}

// One visible renderer is enough to keep the animation running; with an empty list the component
// counts as invisible.
void Animation::CheckRendererVisibility()
{
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
        {
            SetVisible(true);
            return;
        }
    SetVisible(false);
}

void Animation::RemoveCullingRenderer(Renderer* renderer)
{
    auto it = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), renderer);
    if (it == m_CullingRenderers.end())
        return;
    *it = m_CullingRenderers.back();
    // The last element has taken the removed one's slot, which avoids shifting the rest but does
    // not keep their order.
    m_CullingRenderers.pop_back();
}

AABB Animation::GetCullingBounds()
{
    AABB box = AABB::zero;
    if (m_CullingType == kCulling_BasedOnClipBounds)
        box = m_ClipBounds;
    else if (m_CullingType == kCulling_BasedOnUserBounds)
        box = m_UserAABB;
    // The stored boxes are in local space and are moved to world space here. Culling types without
    // a box of their own yield the zero box at the transform's place.
    Transform* transform = GetTransform();
    return transform != nullptr ? TransformAABB(box, transform->GetLocalToWorldMatrix()) : box;
}

// Encloses the bounds of all non-null clips. Boxes from (-1,0,-1) to (1,2,1) and from (0,0,0) to
// (3,1,1) give the corners (-1,0,-1) and (3,2,1), stored as centre (1,1,0) and half size (2,1,1).
// Without clips the infinite start values would give no usable box, so the zero box is taken.
void Animation::RecomputeClipBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    bool any = false;
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        any = true;
        lo = Min(lo, clip->m_Bounds.GetMin());
        hi = Max(hi, clip->m_Bounds.GetMax());
    }
    m_ClipBounds = any ? AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f) : AABB::zero;
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->SetCullingAnimation(nullptr);
    m_CullingRenderers.clear();
}

// Walks the hierarchy depth first and claims the renderer found on each object. A renderer serves
// one animation only: meeting one claimed by another component switches this one to AlwaysAnimate
// and ends the walk with false. Renderers claimed up to then stay in the list for the caller to
// release.
bool Animation::CollectCullingRenderers(Transform& transform)
{
    if (Zentro::GameObject* gameObject = transform.GetGameObject())
        if (auto* renderer = static_cast<Renderer*>(gameObject->FindComponentOfClass(Renderer::kClassID)))
        {
            if (renderer->GetCullingAnimation() != nullptr && renderer->GetCullingAnimation() != this)
            {
                m_CullingType = kCulling_AlwaysAnimate;
                return false;
            }
            m_CullingRenderers.push_back(renderer);
            renderer->SetCullingAnimation(this);
        }
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            if (!CollectCullingRenderers(*child))
                return false;
    return true;
}

void Animation::SetupRendererCulling()
{
    ClearCullingRenderers();
    if (Transform* transform = GetTransform())
        CollectCullingRenderers(*transform);
    // CollectCullingRenderers changes the type when it hits a conflict, so an unchanged type means
    // that the claims hold.
    if (m_CullingType == kCulling_BasedOnRenderers)
        CheckRendererVisibility();
    else
    {
        // Releases the renderers claimed before the conflict. AddToManager then links the
        // component again under AlwaysAnimate, where visibility no longer matters.
        ClearCullingRenderers();
        Report(std::string("Multiple visibility culling animations in the same hierarchy, animation culling for "
                           "animation component in ") +
                   GetName() + " will be turned off.",
               kLogModeLog, *this);
        AddToManager();
    }
}
