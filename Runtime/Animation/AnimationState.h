#pragma once
// One clip playing inside an animation component: the play head (unwrapped in double precision and
// wrapped into the clip's range), speed, wrap mode, weight and its fades, layer, mixing set and the
// cursor over the clip's events. Each update advances the play head, fires the events it crossed,
// runs the automatic fade-out and the weight fade, and says whether the state stopped itself.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Runtime/Utilities/IntrusiveList.h"

class AnimationClip;
class Behaviour;
class Transform;
struct AnimationEvent;

// Wrap modes of clips, states and scripts.
enum AnimationWrapMode : int32_t
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

// The time t wrapped into (start, stop) by the mode; a zero-length range wraps to its start.
float WrapAnimationTime(float t, std::pair<float, float> range, int32_t wrapMode);

class AnimationState;

// Taken around a call into scripts that may delete the state (an event handler that adds a clip
// under the state's own name replaces it), asked after the call: whether the state is gone, so the
// caller stops before it touches freed memory. Watches nest; the state's destructor tells the
// innermost, which tells the one outside it when it ends.
class AnimationStateWatch
{
public:
    explicit AnimationStateWatch(AnimationState& state);
    ~AnimationStateWatch();
    AnimationStateWatch(const AnimationStateWatch&) = delete;
    AnimationStateWatch& operator=(const AnimationStateWatch&) = delete;
    bool IsDeleted() const { return m_Deleted; }

private:
    AnimationState* m_State;
    bool* m_Outer;
    bool m_Deleted = false;
};

class AnimationState
{
public:
    enum class EventCursor : uint8_t
    {
        kReady,
        kSearchNeeded,
        kHeld,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int32_t wrapMode, bool isClone);

    void SetTime(float time);
    void SetWrapMode(int32_t mode);
    void SetSpeed(float speed);
    void SetEnabled(bool enabled);
    void Stop();
    void FadeTo(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void SetLayer(int32_t layer);
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    void AddMixingTransform(Transform* transform, bool recursive);
    bool ShouldMixTransform(Transform& transform) const;

    // Advances one update; true when a stop-when-faded fade completed. animationDestroyed is set
    // when an event handler destroyed the owning component, stateDeleted when a handler deleted
    // this state: the state is gone then and the caller must not touch it (nor, in the first case,
    // the component) again.
    bool UpdateAnimationState(double globalTime, Behaviour* animation, bool* animationDestroyed = nullptr,
                              bool* stateDeleted = nullptr);
    // One event pass; false when a handler disturbed the play head, deleted this state or destroyed
    // the component. Each handler is handed a copy of the clip's event: a handler may add events to
    // the clip or destroy it.
    bool FireEvents(float end, bool forward, Behaviour* animation, float b, double c, bool negate);

    void AllocateCurves(size_t count);
    void FreeCurves();
    void ShareCurves(AnimationState& other);

    void BeginFinalSample();
    void EndFinalSample();

    // The clip's change hook: refreshes (or, given null, drops) the clip of every user state.
    static void OnClipChanged(AnimationClip* clip, IntrusiveList& users);

    float GetTime() const { return static_cast<float>(m_Time); }
    double GetTimeDouble() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    float GetWeight() const { return m_Weight; }
    float GetSpeed() const { return m_Speed; }
    float GetStopTime() const { return m_StopTime; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetLayer() const { return m_Layer; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    int32_t GetEventIndex() const { return m_EventIndex; }
    EventCursor GetEventCursor() const { return m_EventCursor; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    std::pair<float, float> GetRange() const { return m_Range; }
    float GetLength() const { return m_Range.second; }
    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsFading() const { return m_Fading; }
    bool ShouldCleanup() const { return m_ShouldCleanup; }
    void SetAutoCleanup(bool value) { m_AutoCleanup = value; }
    void SetShouldCleanup() { m_ShouldCleanup = true; }
    bool IsClone() const { return m_IsClone; }
    bool HasEvents() const { return m_HasEvents; }
    void** GetCurves() const { return m_Curves; }

    // A strong handle of the state's one managed wrapper (0 while none exists), filled by the
    // scripting bridge; the release function it installs frees it and empties the wrapper when
    // the state dies.
    uint32_t m_ScriptingHandle = 0;
    using WrapperReleaseFunction = void (*)(uint32_t handle);
    static void SetWrapperReleaseFunction(WrapperReleaseFunction function);
    std::string m_ParentName;

private:
    bool UpdateFading(float dt, bool immediate);
    bool UpdateFadeOut(float dt);
    void UpdateStopTime();
    int32_t EventCount() const;

    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    bool m_Fading = false;
    bool m_Enabled = false;
    bool m_StopWhenFadedOut = false;
    bool m_AutoCleanup = false;
    bool m_OwnsCurves = false;
    bool m_AutoFadeStarted = false;
    bool m_ShouldCleanup = false;
    bool m_HasEvents = false;
    bool m_IsClone = false;
    EventCursor m_EventCursor = EventCursor::kSearchNeeded;
    // Set by the dispatcher's answer when a handler destroyed the owning component.
    bool* m_DestroyedFlag = nullptr;
    // The innermost AnimationStateWatch's flag, set by the destructor.
    bool* m_DeletedFlag = nullptr;
    friend class AnimationStateWatch;
    int32_t m_EventIndex = -1;
    int32_t m_DirtyMask = 0;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_StoppedWrappedTime = 0.0f;
    float m_StoppedWeight = 0.0f;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    ListNode<AnimationState> m_ClipUserNode;
    std::string m_Name;
    std::map<int32_t, bool> m_MixingTransforms;
};
