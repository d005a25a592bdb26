/*
 * Advances one playing instance of a clip: global time moves a play head, the head is wrapped into
 * the clip's range, events passed on the way are fired, and fades then move the blend weight.
 * UpdateAnimationState drives this, handing stretches of time to FireEvents and ending with
 * UpdateFadeOut, which may stop the state. m_Time is the unwrapped head and m_WrappedTime its
 * wrapped form; m_EventCursor says whether m_EventIndex is ready, must be searched again or rests
 * on an event already fired. Init comes first, and handlers may change or delete the state in
 * mid-update.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{

int Sign(float x)
{
    return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}

// A zero (or non-finite) length wraps every time to 0, so a range (2, 2) holds its start.
float Repeat(float t, float length)
{
    if (!(length > 0.0f) || !std::isfinite(length))
        return 0.0f;
    // Rounding down keeps negative times in range: t = -0.5 with length 2 gives -0.5 + 2 = 1.5.
    return t - std::floor(t / length) * length;
}

double RepeatDouble(double t, double length)
{
    if (!(length > 0.0) || !std::isfinite(length))
        return 0.0;
    return t - std::floor(t / length) * length;
}

float PingPong(float t, float length)
{
    if (!(length > 0.0f) || !std::isfinite(length))
        return 0.0f;
    // The period is two lengths, and its second half runs back: length 2 and t = 3 give 2 - |3 -
    // 2| = 1.
    return length - std::fabs(Repeat(t, 2.0f * length) - length);
}

// The repetition index of t; one repetition forever when the length is zero.
double Cycle(double t, double length)
{
    if (!(length > 0.0) || !std::isfinite(length))
        return 0.0;
    return std::floor(t / length);
}
} // namespace

// A time equal to stop is not returned early: a loop turns it into start, the once, clamp and
// ping-pong modes into stop. With range (1, 3) and t = 3.5, loop gives 1.5, once and clamp 3,
// ping-pong 2.5.
float WrapAnimationTime(float t, std::pair<float, float> range, int32_t wrapMode)
{
    const auto [start, stop] = range;
    if (t >= start && t < stop)
        return t;
    switch (wrapMode)
    {
    case kWrapModeLoop:
        return start + Repeat(t - start, stop - start);
    case kWrapModeOnce:
    case kWrapModeClampForever:
        return t < start ? start : stop;
    case kWrapModePingPong:
        return start + PingPong(t - start, stop - start);
    default:
        return t;
    }
}

namespace
{
AnimationState::WrapperReleaseFunction gReleaseWrapper = nullptr;

// A NaN or infinite speed, time or weight would stay in the play head or the blend for good (a
// NaN time never reaches a clip's end): it is refused with a report naming the state.
bool AcceptFinite(const std::string& state, const char* what, float value)
{
    if (std::isfinite(value))
        return true;
    ErrorString(FormatString("Animation state '%s': the %s must be a finite number, %s was ignored", state.c_str(), what,
                             std::isnan(value) ? "NaN" : value > 0.0f ? "inf" : "-inf"));
    return false;
}
}

AnimationStateWatch::AnimationStateWatch(AnimationState& state) : m_State(&state), m_Outer(state.m_DeletedFlag)
{
    state.m_DeletedFlag = &m_Deleted;
}

AnimationStateWatch::~AnimationStateWatch()
{
    // Watches nest and must end in reverse order. A live state gets the outer flag back; a dead
    // one is not touched, and as its destructor set just the innermost flag, the result is passed
    // outwards here.
    if (!m_Deleted)
        m_State->m_DeletedFlag = m_Outer;
    else if (m_Outer != nullptr)
        *m_Outer = true;
}

void AnimationState::SetWrapperReleaseFunction(WrapperReleaseFunction function) { gReleaseWrapper = function; }

AnimationState::AnimationState() : m_ClipUserNode(this) {}

AnimationState::~AnimationState()
{
    if (m_DeletedFlag != nullptr)
        *m_DeletedFlag = true;
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    FreeCurves();
    m_ClipUserNode.Unlink();
    if (m_ScriptingHandle != 0 && gReleaseWrapper != nullptr)
        gReleaseWrapper(m_ScriptingHandle);
    m_ScriptingHandle = 0;
}

int32_t AnimationState::EventCount() const
{
    return m_Clip != nullptr ? static_cast<int32_t>(m_Clip->m_Events.size()) : 0;
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int32_t wrapMode,
                          bool isClone)
{
    m_IsClone = isClone;
    m_Clip = clip;
    m_HasEvents = false;
    if (clip != nullptr)
    {
        // The range must be in place before SetWrapMode and SetTime below, which derive the
        // wrapped time and stop time from it.
        m_Range = clip->GetRange();
        clip->m_UserList.PushBack(m_ClipUserNode);
        m_Name = name;
        m_HasEvents = !clip->m_Events.empty();
    }
    m_EventIndex = -1;
    m_EventCursor = EventCursor::kSearchNeeded;
    m_BlendMode = 0;
    m_Layer = 0;
    m_Time = 0.0;
    m_Weight = 0.0f;
    m_LastGlobalTime = globalTime;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_Speed = 1.0f;
    m_Fading = false;
    m_Enabled = false;
    m_StopWhenFadedOut = false;
    m_AutoCleanup = false;
    m_AutoFadeStarted = false;
    m_ShouldCleanup = false;
    SetWrapMode(wrapMode);
    SetTime(0.0f);
    m_DirtyMask = 3;
}

void AnimationState::SetTime(float time)
{
    if (!AcceptFinite(m_Name, "time", time))
        return;
    m_Time = time;
    m_WrappedTime = WrapAnimationTime(time, m_Range, m_WrapMode);
    // The old index says nothing about the new time, so the next FireEvents searches for its
    // starting event.
    m_EventCursor = EventCursor::kSearchNeeded;
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapAnimationTime(static_cast<float>(m_Time), m_Range, mode);
    UpdateStopTime();
}

// Default and once stop at the end of the range that play runs towards: for range (0, 2), 2 at
// speed 1 and 0 at speed -1. The result depends on mode and speed, so their setters call this
// after storing the new value.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce)
        m_StopTime = m_Speed >= 0.0f ? m_Range.second : m_Range.first;
    else
        m_StopTime = m_Speed >= 0.0f ? kInfinity : -kInfinity;
}

void AnimationState::SetSpeed(float speed)
{
    if (!AcceptFinite(m_Name, "speed", speed))
        return;
    // A held state was halted by a handler on an event that has already fired. The first non-zero
    // speed steps the index past that event, so it does not fire twice.
    if (m_EventCursor == EventCursor::kHeld)
    {
        int s = Sign(speed);
        if (s != 0)
        {
            if (m_WrapMode == kWrapModePingPong)
            {
                const double cycle = Cycle(m_Time - m_Range.first, m_Range.second - m_Range.first);
                // Odd ping-pong cycles meet the events in reverse: range (0, 2) and time 3 give
                // cycle 1, so a positive speed steps the index down.
                if (std::fmod(std::fabs(cycle), 2.0) == 1.0)
                    s = -s;
            }
            m_EventIndex += s > 0 ? 1 : -1;
            m_EventCursor = EventCursor::kReady;
        }
    }
    else if (Sign(m_Speed) != Sign(speed))
        m_EventCursor = EventCursor::kSearchNeeded;
    m_Speed = speed;
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarting the clock keeps the time spent disabled out of the next step.
    if (enabled && !m_Enabled)
        if (TimeManager* time = GetTimeManager())
            m_LastGlobalTime = time->GetCurTime();
    m_Enabled = enabled;
}

void AnimationState::Stop()
{
    if (m_Enabled && m_AutoCleanup)
        m_ShouldCleanup = true;
    m_Enabled = false;
    SetTime(0.0f);
    m_Fading = false;
    m_StopWhenFadedOut = false;
}

// Sets a constant rate that UpdateFading applies later: from weight 0.2 to 1 over 0.4 seconds is 2
// per second. Lengths up to 0.001 avoid the division.
void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    if (!AcceptFinite(m_Name, "weight", target))
        return;
    float speed;
    if (static_cast<double>(length) > 0.001)
        speed = (target - m_Weight) / length;
    else
        speed = (target - m_Weight) * 100000.0f;
    // A faster fade already heading for this target keeps its rate. Otherwise a request repeated
    // each frame would derive an ever slower rate from the shrinking distance.
    if (!(m_Fading && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed)))
        m_FadeSpeed = speed;
    m_Fading = true;
    m_StopWhenFadedOut = stopWhenFaded;
    m_AutoFadeStarted = false;
    m_FadeTarget = target;
    // A weight already at its target gives rate 0, and UpdateFading would never see the target
    // passed. The large rate makes the fade complete, along with a requested stop.
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 100000.0f;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    if (!AcceptFinite(m_Name, "weight", weight))
        return;
    m_Weight = weight;
    m_StopWhenFadedOut = stopWhenFaded;
    m_Fading = false;
    m_AutoFadeStarted = false;
}

void AnimationState::SetLayer(int32_t layer)
{
    m_Layer = layer;
    m_DirtyMask |= 2;
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    const int32_t id = transform != nullptr ? transform->GetInstanceID() : 0;
    m_MixingTransforms.emplace(id, recursive);
    m_DirtyMask |= 1;
}

// With no entries the state applies to every transform. A recursive entry also covers descendants,
// found by walking up the parents.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            for (Transform* t = &transform; t != nullptr; t = t->GetParent())
                if (t->GetInstanceID() == id)
                    return true;
        }
        else if (transform.GetInstanceID() == id)
            return true;
    }
    return false;
}

// Returns true only when the finished fade also stopped the state. Overshoot is cut off: weight
// 0.9 at rate 2 for 0.1 seconds reaches 1.1 and becomes the target 1.
bool AnimationState::UpdateFading(float dt, bool immediate)
{
    m_Weight += dt * m_FadeSpeed;
    const bool complete = immediate || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) ||
                          (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!complete)
        return false;
    m_Weight = m_FadeTarget;
    m_Fading = false;
    m_AutoFadeStarted = false;
    if (m_StopWhenFadedOut)
    {
        // Stop resets the wrapped time, so the time of the last pose is saved first for
        // BeginFinalSample.
        m_StoppedWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateFadeOut(float dt)
{
    bool result = false;
    if (!m_AutoFadeStarted && (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce))
    {
        // How far play has entered the fade-out stretch. Stop 2, length 0.5 and time 1.6 give 1.6
        // - 1.5 = 0.1; backwards, stop 0 and time 0.3 give 0.5 - 0.3 = 0.2.
        const double overDouble = m_Speed >= 0.0f ? m_Time - (m_StopTime - m_FadeOutLength)
                                                  : (m_StopTime + m_FadeOutLength) - m_Time;
        const float over = static_cast<float>(overDouble);
        if (over > 0.0f)
        {
            FadeTo(0.0f, m_FadeOutLength, true);
            // Must follow FadeTo, which clears the flag; without it each later update would start
            // the fade again.
            m_AutoFadeStarted = true;
            result = UpdateFading(over, m_FadeOutLength == 0.0f);
        }
    }
    if (m_Fading)
        result = UpdateFading(dt, false);
    return result;
}

// Returns true when a fade stopped the state in this update. If a handler destroyed the component
// or deleted the state, the matching out flag is set and no member is used again.
bool AnimationState::UpdateAnimationState(double globalTime, Behaviour* animation, bool* animationDestroyed,
                                          bool* stateDeleted)
{
    bool destroyed = false;
    m_DestroyedFlag = &destroyed;
    const AnimationStateWatch watch(*this);
    const float dt = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float step = dt * m_Speed;
    if (step != 0.0f)
    {
        const float oldWrapped = m_WrappedTime;
        const double oldTime = m_Time;
        m_Time += step;
        float w = m_WrappedTime + step;
        const bool forward = m_Speed >= 0.0f;
        const float start = m_Range.first;
        const float stop = m_Range.second;
        const float length = stop - start;
        const bool events = m_HasEvents;
        const int32_t count = EventCount();
        // The passes stop as soon as one returns false; a destroyed component or a deleted state
        // ends everything.
        auto pass = [&](float end, bool dir, float b, double c, bool negate) {
            return FireEvents(end, dir, animation, b, c, negate);
        };
        auto gone = [&] { return destroyed || watch.IsDeleted(); };
        switch (m_WrapMode)
        {
        case kWrapModeLoop:
            if (w >= stop)
            {
                // Crossing the end takes two passes, the rest of the old cycle and the start of
                // the new one. With range (0, 2), a step from 1.8 to 2.2 wraps to 0.2: the first
                // pass runs to 2 with c = 0, the second from index 0 to 0.2 with c = 2.
                w = static_cast<float>(start + RepeatDouble(m_Time - start, length));
                if (events && pass(stop, forward, start, m_Time - (w - start) - length, false) && !gone())
                {
                    m_EventIndex = 0;
                    m_EventCursor = EventCursor::kReady;
                    pass(w, forward, start, m_Time - (w - start), false);
                }
            }
            else if (w < start)
            {
                w = static_cast<float>(start + RepeatDouble(m_Time - start, length));
                if (events && pass(start, forward, start, m_Time + (stop - w), false) && !gone())
                {
                    m_EventIndex = count - 1;
                    m_EventCursor = EventCursor::kReady;
                    pass(w, forward, start, m_Time + (stop - w) - length, false);
                }
            }
            else if (events)
                pass(w, forward, start, m_Time - (w - start), false);
            break;
        case kWrapModeOnce:
        case kWrapModeClampForever:
            w = m_Time < start ? start : (m_Time > stop ? stop : static_cast<float>(m_Time));
            if (events)
                pass(static_cast<float>(m_Time), forward, start, start, false);
            break;
        case kWrapModeDefault:
            if (events)
                pass(w, forward, start, start, false);
            break;
        case kWrapModePingPong:
        {
            w = start + PingPong(static_cast<float>(m_Time) - start, length);
            if (!events)
                break;
            const double oldCycle = Cycle(oldTime - start, length);
            const double newCycle = Cycle(m_Time - start, length);
            // In odd cycles the direction inside the range is opposite to the speed: with range
            // (0, 2), going from 1.8 to 2.3 enters cycle 1 and ends at 1.7, moving down.
            bool wrappedForward = forward;
            if (std::fmod(std::fabs(newCycle), 2.0) == 1.0)
                wrappedForward = !wrappedForward;
            if (oldCycle == newCycle)
                pass(w, wrappedForward, start, m_Time - (w - start), false);
            else if (wrappedForward)
            {
                const double c = forward ? m_Time - (w - start) : m_Time + (w - start);
                if (pass(start, false, start, c, forward) && !gone())
                {
                    // An event exactly on the turning point fired in the first pass, so the second
                    // starts beyond it; the other turn below does likewise.
                    m_EventIndex = (count > 0 && m_Clip->m_Events.front().time == start) ? 1 : 0;
                    m_EventCursor = EventCursor::kReady;
                    pass(w, true, stop, c, !forward);
                }
            }
            else
            {
                const double c = forward ? m_Time - (stop - w) : m_Time + (stop - w);
                if (pass(stop, true, stop, c, !forward) && !gone())
                {
                    m_EventIndex = (count > 0 && m_Clip->m_Events.back().time == stop) ? count - 2 : count - 1;
                    m_EventCursor = EventCursor::kReady;
                    pass(w, false, start, c, forward);
                }
            }
            break;
        }
        default:
            ReportLogMessageString("Unknown wrapMode", 0, "Runtime/Animation/AnimationState", 520, kLogModeError, 0, 0);
            break;
        }
        if (destroyed)
        {
            if (animationDestroyed != nullptr)
                *animationDestroyed = true;
            return false;
        }
        if (watch.IsDeleted())
        {
            if (stateDeleted != nullptr)
                *stateDeleted = true;
            return false;
        }
        // A changed wrapped time comes from a handler or from FireEvents going back to an event,
        // and must not be overwritten.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = w;
    }
    m_DestroyedFlag = nullptr;
    return UpdateFadeOut(dt);
}

// Fires events from the current index up to and including end. False means play was disturbed, and
// the caller then skips its second pass.
bool AnimationState::FireEvents(float end, bool forward, Behaviour* animation, float b, double c, bool negate)
{
    if (m_Clip == nullptr)
        return true;
    const auto& events = m_Clip->m_Events;
    const int32_t count = static_cast<int32_t>(events.size());
    if (m_EventCursor == EventCursor::kSearchNeeded)
    {
        // Events are sorted by time, so the first hit is the next one due. With events at 0.5 and
        // 1 and wrapped time 0.7, forward play starts at index 1 and backward play at 0.
        if (forward)
        {
            for (int32_t i = 0; i < count; ++i)
                if (m_WrappedTime <= events[static_cast<size_t>(i)].time)
                {
                    m_EventIndex = i;
                    break;
                }
        }
        else
        {
            for (int32_t i = count - 1; i >= 0; --i)
                if (m_WrappedTime >= events[static_cast<size_t>(i)].time)
                {
                    m_EventIndex = i;
                    break;
                }
        }
        m_EventCursor = EventCursor::kReady;
    }
    // These copies show after each call what the handler changed. The flag pointer is among them
    // because the member cannot be read once the state is dead.
    const float speed0 = m_Speed;
    const float wrapped0 = m_WrappedTime;
    AnimationClip* clip = m_Clip;
    bool* destroyedFlag = m_DestroyedFlag;
    while (m_Clip == clip && m_EventIndex >= 0 && m_EventIndex < static_cast<int32_t>(clip->m_Events.size()))
    {
        const float e = clip->m_Events[static_cast<size_t>(m_EventIndex)].time;
        if ((forward && e > end) || (!forward && e < end))
            return true;
        if (AnimationEventDispatcher dispatch = GetAnimationEventDispatcher())
        {
            // A copy: a handler may add events to the clip (moving its list) or destroy it.
            AnimationEvent event = clip->m_Events[static_cast<size_t>(m_EventIndex)];
            const AnimationStateWatch watch(*this);
            const AnimationEventResult result = dispatch(event, *this, animation);
            if (result == AnimationEventResult::kAnimationDestroyed)
            {
                // This state died with its component: nothing of it may be touched any more.
                if (destroyedFlag != nullptr)
                    *destroyedFlag = true;
                return false;
            }
            if (result == AnimationEventResult::kStateDeleted || watch.IsDeleted())
                return false;
        }
        if (m_Clip != clip)
            return false;   // the clip went away during the call
        // SetTime or a new sign of speed during the call leaves this mark. If the sign is the same
        // or the wrapped time moved, the handler chose a position, and it stands.
        if (m_EventCursor == EventCursor::kSearchNeeded)
        {
            if (Sign(m_Speed) == Sign(speed0))
                return false;
            if (m_WrappedTime != wrapped0)
                return false;
            // Just the sign of the speed changed, so play returns to the event and the rest of the
            // step is dropped. In a loop over (0, 2) with b = 0 and c = 2, an event at 0.1 sets
            // m_Time to 2.1.
            m_WrappedTime = e;
            m_Time = negate ? c - (e - b) : c + (e - b);
            if (Sign(m_Speed) == 0)
                m_EventCursor = EventCursor::kHeld;
            else
            {
                // Stepping against the old direction keeps the event just fired from firing again
                // at once on the way back.
                m_EventIndex += forward ? -1 : 1;
                m_EventCursor = EventCursor::kReady;
            }
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

void AnimationState::AllocateCurves(size_t count)
{
    FreeCurves();
    m_Curves = new void*[count]();
    m_OwnsCurves = true;
}

// Frees the table alone, not what its entries point to, and leaves a borrowed table to its owner.
void AnimationState::FreeCurves()
{
    if (m_OwnsCurves)
        delete[] m_Curves;
    m_Curves = nullptr;
    m_OwnsCurves = false;
}

// Borrows the table, so other must keep it alive for as long as this state uses it.
void AnimationState::ShareCurves(AnimationState& other)
{
    FreeCurves();
    m_Curves = other.m_Curves;
    m_OwnsCurves = false;
}

// Lets a stopped state be sampled once more at the time its fade ended, enabled and with a tiny
// weight. EndFinalSample must follow before another call, or the times swap back and the saved
// weight is lost.
void AnimationState::BeginFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_StoppedWeight = m_Weight;
    m_Weight = 0.0001001f;
    m_Enabled = true;
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Weight = m_StoppedWeight;
    m_Enabled = false;
}

// A null clip means the clip is going away: users drop their pointer, which also ends a FireEvents
// loop in progress. The next node is read before the current state is handled.
void AnimationState::OnClipChanged(AnimationClip* clip, IntrusiveList& users)
{
    for (IntrusiveListNode* node = users.Front(); node != users.End();)
    {
        IntrusiveListNode* next = node->m_Next;
        AnimationState* state = static_cast<ListNode<AnimationState>*>(node)->GetData();
        if (clip != nullptr)
        {
            state->m_Range = clip->GetRange();
            state->m_HasEvents = !clip->m_Events.empty();
        }
        else
        {
            state->m_Clip = nullptr;
            state->m_HasEvents = false;
        }
        state->m_DirtyMask |= 1;
        node = next;
    }
    if (clip == nullptr)
        users.Clear();
}
