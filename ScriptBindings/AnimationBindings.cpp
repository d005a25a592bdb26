// Animation: the float keyframe curve behind ZentroEngine.AnimationCurve and the event behind
// ZentroEngine.AnimationEvent (plain handles).

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
static_assert(sizeof(Keyframe) == 16, "managed and native keys share their layout");

constexpr int32_t kScriptErrorMode = kLogModeMayIgnoreLineNumber | kLogModeScriptingError;

// A wrapper whose curve is gone (or that was never made) raises instead of touching address 0.
AnimationCurve& CurveOf(MonoObject* self)
{
    AnimationCurve* curve = GetPlainHandle<AnimationCurve>(self);
    if (curve == nullptr)
        RaiseNullException();
    return *curve;
}

void CheckIndex(const AnimationCurve& curve, int32_t index)
{
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseOutOfRangeException("%s", "");
}

bool FiniteTime(float time, const char* operation)
{
    if (std::isfinite(time))
        return true;
    ReportLogMessageString(FormatString("AnimationCurve.%s: the key time %g is not a finite number; the key was "
                                        "not added",
                                        operation, time),
                           0, "", 0, kScriptErrorMode, 0, 0);
    return false;
}

void AnimationCurve_CUSTOM_SetKeys(MonoObject* self, MonoArray* keys);

void AnimationCurve_CUSTOM_Init(MonoObject* self, MonoArray* keys)
{
    if (self == nullptr)
        RaiseNullException();
    SetPlainHandle(self, new AnimationCurve());
    if (keys != nullptr)
        AnimationCurve_CUSTOM_SetKeys(self, keys);
}

void AnimationCurve_CUSTOM_Cleanup(MonoObject* self)
{
    AnimationCurve* curve = GetPlainHandle<AnimationCurve>(self);
    if (curve == nullptr)
        return;
    SetPlainHandle(self, nullptr);
    delete curve;
}

// Keys at NaN or infinite times cannot be sorted or evaluated: they are dropped (named by their
// index in the array) before the sort.
void AnimationCurve_CUSTOM_SetKeys(MonoObject* self, MonoArray* keys)
{
    AnimationCurve& curve = CurveOf(self);
    std::vector<Keyframe> copied;
    if (keys != nullptr)
    {
        const size_t count = mono_array_length(keys);
        copied.resize(count);
        if (count != 0)
            std::memcpy(static_cast<void*>(copied.data()), mono_array_addr(keys, Keyframe, 0), count * sizeof(Keyframe));
    }
    std::vector<Keyframe> finite;
    finite.reserve(copied.size());
    for (size_t i = 0; i < copied.size(); ++i)
    {
        if (std::isfinite(copied[i].time))
            finite.push_back(copied[i]);
        else
            ReportLogMessageString(FormatString("AnimationCurve.keys: key %zu has the time %g, which is not a finite "
                                                "number; the key was dropped",
                                                i, copied[i].time),
                                   0, "", 0, kScriptErrorMode, 0, 0);
    }
    curve.SetKeys(finite.data(), finite.size());
}

MonoArray* AnimationCurve_CUSTOM_GetKeys(MonoObject* self)
{
    AnimationCurve& curve = CurveOf(self);
    MonoClass* keyClass = GetMonoManager().GetCommonClasses().GetClass(kCommonKeyframe);
    if (keyClass == nullptr)
        RaiseNullExceptionWithMessage("The Keyframe class is missing from the engine assembly");
    const size_t count = static_cast<size_t>(curve.GetKeyCount());
    MonoArray* array = mono_array_new(mono_domain_get(), keyClass, count);
    if (count != 0)
        std::memcpy(mono_array_addr(array, Keyframe, 0), static_cast<const void*>(curve.GetKeys().data()),
                    count * sizeof(Keyframe));
    return array;
}

Keyframe AnimationCurve_CUSTOM_GetKey_Internal(MonoObject* self, int32_t index)
{
    AnimationCurve& curve = CurveOf(self);
    CheckIndex(curve, index);
    return curve.GetKey(index);
}

int32_t AnimationCurve_Get_Custom_PropLength(MonoObject* self)
{
    return CurveOf(self).GetKeyCount();
}

int32_t AnimationCurve_CUSTOM_AddKey(MonoObject* self, float time, float value)
{
    AnimationCurve& curve = CurveOf(self);
    if (!FiniteTime(time, "AddKey"))
        return -1;
    return curve.AddKeyAutoTangents(time, value);
}

int32_t AnimationCurve_CUSTOM_INTERNAL_CALL_AddKey_Internal(MonoObject* self, Keyframe* key)
{
    AnimationCurve& curve = CurveOf(self);
    if (!FiniteTime(key->time, "AddKey"))
        return -1;
    return curve.AddKey(*key);
}

int32_t AnimationCurve_CUSTOM_INTERNAL_CALL_MoveKey(MonoObject* self, int32_t index, Keyframe* key)
{
    AnimationCurve& curve = CurveOf(self);
    CheckIndex(curve, index);
    if (!FiniteTime(key->time, "MoveKey"))
        return index;
    return curve.MoveKey(index, *key);
}

void AnimationCurve_CUSTOM_RemoveKey(MonoObject* self, int32_t index)
{
    AnimationCurve& curve = CurveOf(self);
    CheckIndex(curve, index);
    curve.RemoveKey(index, index + 1);
}

void AnimationCurve_CUSTOM_SmoothTangents(MonoObject* self, int32_t index, float weight)
{
    AnimationCurve& curve = CurveOf(self);
    CheckIndex(curve, index);
    curve.SmoothTangents(index, weight);
}

float AnimationCurve_CUSTOM_Evaluate(MonoObject* self, float time)
{
    return CurveOf(self).Evaluate(time);
}

int32_t AnimationCurve_Get_Custom_PropPreWrapMode(MonoObject* self)
{
    return CurveOf(self).GetPreInfinity();
}

void AnimationCurve_Set_Custom_PropPreWrapMode(MonoObject* self, int32_t mode)
{
    CurveOf(self).SetPreInfinity(mode);
}

int32_t AnimationCurve_Get_Custom_PropPostWrapMode(MonoObject* self)
{
    return CurveOf(self).GetPostInfinity();
}

void AnimationCurve_Set_Custom_PropPostWrapMode(MonoObject* self, int32_t mode)
{
    CurveOf(self).SetPostInfinity(mode);
}

// --- AnimationEvent: m_Ptr, then the origin flag m_Source (1 made by a script) ---

constexpr int32_t kScriptMadeEvent = 1;

int32_t EventSource(MonoObject* self)
{
    int32_t source = 0;
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), "m_Source"))
        mono_field_get_value(self, field, &source);
    return source;
}

void AnimationEvent_CUSTOM_Create(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullException();
    SetPlainHandle(self, new AnimationEvent());
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), "m_Source"))
        mono_field_set_value(self, field, const_cast<int32_t*>(&kScriptMadeEvent));
}

void AnimationEvent_CUSTOM_Destroy(MonoObject* self)
{
    AnimationEvent* event = GetPlainHandle<AnimationEvent>(self);
    if (event == nullptr)
        return;
    SetPlainHandle(self, nullptr);
    delete event;
}

AnimationEvent& WritableEvent(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullException();
    if (EventSource(self) != kScriptMadeEvent)
        RaiseZentroException("AnimationEvents sent by an Animation Event callback may not modify the AnimationEvent data");
    AnimationEvent* event = GetPlainHandle<AnimationEvent>(self);
    if (event == nullptr)
        RaiseNullExceptionWithMessage("Animation Event is out of scope");
    return *event;
}

void AnimationEvent_Set_Custom_PropTime(MonoObject* self, float time)
{
    WritableEvent(self).time = time;
}

void AnimationEvent_Set_Custom_PropFunctionName(MonoObject* self, MonoString* name)
{
    WritableEvent(self).functionName = ScriptingStringToCpp(name);
}

// --- AnimationClip ---

AnimationClip& ClipOf(MonoObject* self)
{
    Object* object = ScriptingObjectToNative(self);
    if (object == nullptr || !Object::InheritsFromClass(object, AnimationClip::kClassID))
        RaiseNullException();
    return *static_cast<AnimationClip*>(object);
}

// The clip's script length is the stop of its range, not stop minus start.
float AnimationClip_Get_Custom_PropLength(MonoObject* self)
{
    return ClipOf(self).GetRange().second;
}

void AnimationClip_CUSTOM_AddEvent(MonoObject* self, MonoObject* event)
{
    AnimationClip& clip = ClipOf(self);
    AnimationEvent* record = GetPlainHandle<AnimationEvent>(event);
    if (record == nullptr)
        RaiseNullExceptionWithMessage("Animation Event is out of scope");
    clip.AddRuntimeEvent(*record);
}


// --- Animation ---

Animation& AnimationOf(MonoObject* self)
{
    Object* object = ScriptingObjectToNative(self);
    if (object == nullptr || !Object::InheritsFromClass(object, Animation::kClassID))
        RaiseNullException();
    return *static_cast<Animation*>(object);
}

// The state's wrapper: one per state, kept by a pinned strong handle in the state and emptied
// (address 0) when the state dies, so a script holding it gets the null-reference exception.
MonoObject* WrapState(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    if (state->m_ScriptingHandle != 0)
    {
        if (MonoObject* target = mono_gchandle_get_target(state->m_ScriptingHandle))
            return target;
        mono_gchandle_free(state->m_ScriptingHandle);
        state->m_ScriptingHandle = 0;
    }
    MonoClass* klass = GetMonoManager().GetCommonClasses().GetClass(kCommonAnimationState);
    if (klass == nullptr)
        RaiseNullExceptionWithMessage("The AnimationState class is missing from the engine assembly");
    MonoObject* wrapper = mono_object_new(mono_domain_get(), klass);
    if (wrapper == nullptr)
        return nullptr;
    SetPlainHandle(wrapper, state);
    state->m_ScriptingHandle = mono_gchandle_new(wrapper, 1);
    return wrapper;
}

void ReleaseStateWrapper(uint32_t handle)
{
    if (MonoObject* wrapper = mono_gchandle_get_target(handle))
        SetPlainHandle(wrapper, nullptr);
    mono_gchandle_free(handle);
}

const bool s_StateWrapperRelease = (AnimationState::SetWrapperReleaseFunction(&ReleaseStateWrapper), true);

void Animation_CUSTOM_Internal_StopByName(MonoObject* self, MonoString* name)
{
    Animation& animation = AnimationOf(self);
    animation.Stop(ScriptingStringToCpp(name));
}

void Animation_CUSTOM_INTERNAL_CALL_Sample(MonoObject* self) { AnimationOf(self).Sample(); }

MonoBoolean Animation_Get_Custom_PropIsPlaying(MonoObject* self) { return AnimationOf(self).IsPlaying(); }

MonoBoolean Animation_CUSTOM_IsPlaying(MonoObject* self, MonoString* name)
{
    Animation& animation = AnimationOf(self);
    return animation.IsPlayingNamed(ScriptingStringToCpp(name));
}

MonoBoolean Animation_CUSTOM_Play(MonoObject* self, MonoString* name, int32_t mode)
{
    Animation& animation = AnimationOf(self);
    return animation.Play(ScriptingStringToCpp(name), mode);
}

void Animation_CUSTOM_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int32_t mode)
{
    Animation& animation = AnimationOf(self);
    animation.CrossFade(ScriptingStringToCpp(name), fadeLength, mode);
}

MonoBoolean Animation_CUSTOM_PlayDefaultAnimation(MonoObject* self, int32_t mode)
{
    return AnimationOf(self).PlayDefaultAnimation(mode);
}

void Animation_CUSTOM_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, int32_t firstFrame,
                              int32_t lastFrame, MonoBoolean addLoopFrame)
{
    Animation& animation = AnimationOf(self);
    AnimationClip& source = ClipOf(clip);
    animation.AddClip(&source, ScriptingStringToCpp(newName), firstFrame, lastFrame, addLoopFrame != 0);
}

MonoObject* Animation_CUSTOM_GetState(MonoObject* self, MonoString* name)
{
    Animation& animation = AnimationOf(self);
    return WrapState(animation.GetState(ScriptingStringToCpp(name)));
}

MonoObject* Animation_CUSTOM_GetStateAtIndex(MonoObject* self, int32_t index)
{
    Animation& animation = AnimationOf(self);
    animation.BuildAnimationStates();
    if (index < 0 || index >= animation.GetStateCount())
        RaiseZentroException("Animation State out of bounds!");
    return WrapState(animation.GetStates()[static_cast<size_t>(index)]);
}

int32_t Animation_CUSTOM_GetStateCount(MonoObject* self)
{
    Animation& animation = AnimationOf(self);
    animation.BuildAnimationStates();
    return animation.GetStateCount();
}

// --- AnimationState ---

AnimationState& StateOf(MonoObject* self)
{
    AnimationState* state = GetPlainHandle<AnimationState>(self);
    if (state == nullptr)
        RaiseNullException();
    return *state;
}

float AnimationState_Get_Custom_PropSpeed(MonoObject* self) { return StateOf(self).GetSpeed(); }
void AnimationState_Set_Custom_PropSpeed(MonoObject* self, float speed) { StateOf(self).SetSpeed(speed); }
float AnimationState_Get_Custom_PropTime(MonoObject* self) { return static_cast<float>(StateOf(self).GetTimeDouble()); }
void AnimationState_Set_Custom_PropTime(MonoObject* self, float time) { StateOf(self).SetTime(time); }
void AnimationState_Set_Custom_PropWrapMode(MonoObject* self, int32_t mode) { StateOf(self).SetWrapMode(mode); }
MonoString* AnimationState_Get_Custom_PropName(MonoObject* self) { return ScriptingStringNewFromStd(StateOf(self).GetName()); }
int32_t AnimationState_Get_Custom_PropLayer(MonoObject* self) { return StateOf(self).GetLayer(); }
void AnimationState_Set_Custom_PropLayer(MonoObject* self, int32_t layer) { StateOf(self).SetLayer(layer); }
void AnimationState_Set_Custom_PropBlendMode(MonoObject* self, int32_t mode) { StateOf(self).SetBlendMode(mode); }
float AnimationState_Get_Custom_PropLength(MonoObject* self) { return StateOf(self).GetLength(); }

MonoObject* AnimationState_Get_Custom_PropClip(MonoObject* self)
{
    return ObjectToScriptingObject(StateOf(self).GetClip());
}

void AnimationState_CUSTOM_AddMixingTransform(MonoObject* self, MonoObject* mix, MonoBoolean recursive)
{
    AnimationState& state = StateOf(self);
    auto* transform = static_cast<Transform*>(ScriptingObjectToNativeOrRaise(mix, Transform::kClassID));
    state.AddMixingTransform(transform, recursive != 0);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Animation::Internal_StopByName", &Animation_CUSTOM_Internal_StopByName),
    Row("ZentroEngine.Animation::INTERNAL_CALL_Sample", &Animation_CUSTOM_INTERNAL_CALL_Sample),
    Row("ZentroEngine.Animation::get_isPlaying", &Animation_Get_Custom_PropIsPlaying),
    Row("ZentroEngine.Animation::IsPlaying", &Animation_CUSTOM_IsPlaying),
    Row("ZentroEngine.Animation::Play", &Animation_CUSTOM_Play),
    Row("ZentroEngine.Animation::CrossFade", &Animation_CUSTOM_CrossFade),
    Row("ZentroEngine.Animation::PlayDefaultAnimation", &Animation_CUSTOM_PlayDefaultAnimation),
    Row("ZentroEngine.Animation::AddClip", &Animation_CUSTOM_AddClip),
    Row("ZentroEngine.Animation::GetState", &Animation_CUSTOM_GetState),
    Row("ZentroEngine.Animation::GetStateAtIndex", &Animation_CUSTOM_GetStateAtIndex),
    Row("ZentroEngine.Animation::GetStateCount", &Animation_CUSTOM_GetStateCount),
    Row("ZentroEngine.AnimationState::get_speed", &AnimationState_Get_Custom_PropSpeed),
    Row("ZentroEngine.AnimationState::set_speed", &AnimationState_Set_Custom_PropSpeed),
    Row("ZentroEngine.AnimationState::get_time", &AnimationState_Get_Custom_PropTime),
    Row("ZentroEngine.AnimationState::set_time", &AnimationState_Set_Custom_PropTime),
    Row("ZentroEngine.AnimationState::set_wrapMode", &AnimationState_Set_Custom_PropWrapMode),
    Row("ZentroEngine.AnimationState::get_name", &AnimationState_Get_Custom_PropName),
    Row("ZentroEngine.AnimationState::get_layer", &AnimationState_Get_Custom_PropLayer),
    Row("ZentroEngine.AnimationState::set_layer", &AnimationState_Set_Custom_PropLayer),
    Row("ZentroEngine.AnimationState::set_blendMode", &AnimationState_Set_Custom_PropBlendMode),
    Row("ZentroEngine.AnimationState::get_length", &AnimationState_Get_Custom_PropLength),
    Row("ZentroEngine.AnimationState::get_clip", &AnimationState_Get_Custom_PropClip),
    Row("ZentroEngine.AnimationState::AddMixingTransform", &AnimationState_CUSTOM_AddMixingTransform),
    Row("ZentroEngine.AnimationClip::get_length", &AnimationClip_Get_Custom_PropLength),
    Row("ZentroEngine.AnimationClip::AddEvent", &AnimationClip_CUSTOM_AddEvent),
    Row("ZentroEngine.AnimationEvent::.ctor", &AnimationEvent_CUSTOM_Create),
    Row("ZentroEngine.AnimationEvent::Destroy", &AnimationEvent_CUSTOM_Destroy),
    Row("ZentroEngine.AnimationEvent::set_time", &AnimationEvent_Set_Custom_PropTime),
    Row("ZentroEngine.AnimationEvent::set_functionName", &AnimationEvent_Set_Custom_PropFunctionName),
    Row("ZentroEngine.AnimationCurve::Init", &AnimationCurve_CUSTOM_Init),
    Row("ZentroEngine.AnimationCurve::Cleanup", &AnimationCurve_CUSTOM_Cleanup),
    Row("ZentroEngine.AnimationCurve::Evaluate", &AnimationCurve_CUSTOM_Evaluate),
    Row("ZentroEngine.AnimationCurve::SetKeys", &AnimationCurve_CUSTOM_SetKeys),
    Row("ZentroEngine.AnimationCurve::GetKeys", &AnimationCurve_CUSTOM_GetKeys),
    Row("ZentroEngine.AnimationCurve::GetKey_Internal", &AnimationCurve_CUSTOM_GetKey_Internal),
    Row("ZentroEngine.AnimationCurve::get_length", &AnimationCurve_Get_Custom_PropLength),
    Row("ZentroEngine.AnimationCurve::AddKey", &AnimationCurve_CUSTOM_AddKey),
    Row("ZentroEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
        &AnimationCurve_CUSTOM_INTERNAL_CALL_AddKey_Internal),
    Row("ZentroEngine.AnimationCurve::INTERNAL_CALL_MoveKey", &AnimationCurve_CUSTOM_INTERNAL_CALL_MoveKey),
    Row("ZentroEngine.AnimationCurve::RemoveKey", &AnimationCurve_CUSTOM_RemoveKey),
    Row("ZentroEngine.AnimationCurve::SmoothTangents", &AnimationCurve_CUSTOM_SmoothTangents),
    Row("ZentroEngine.AnimationCurve::get_preWrapMode", &AnimationCurve_Get_Custom_PropPreWrapMode),
    Row("ZentroEngine.AnimationCurve::set_preWrapMode", &AnimationCurve_Set_Custom_PropPreWrapMode),
    Row("ZentroEngine.AnimationCurve::get_postWrapMode", &AnimationCurve_Get_Custom_PropPostWrapMode),
    Row("ZentroEngine.AnimationCurve::set_postWrapMode", &AnimationCurve_Set_Custom_PropPostWrapMode),
};
}

InternalCallRows GetAnimationBindings()
{
    return Rows(kRows);
}
