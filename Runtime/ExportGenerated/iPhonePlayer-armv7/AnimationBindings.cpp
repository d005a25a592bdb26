// Animation: the float keyframe curve behind ZentroEngine.AnimationCurve and the event behind
// ZentroEngine.AnimationEvent (plain handles).

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"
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
// SetKeys and GetKeys copy whole key arrays with memcpy. This catches a change of size but not two
// members of equal size trading places, so the managed struct has to be kept in the same order by
// hand.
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

// Valid indices run from 0 to the key count minus one, so an empty curve refuses every index.
// Callers run this before they touch a key.
void CheckIndex(const AnimationCurve& curve, int32_t index)
{
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseOutOfRangeException("%s", "");
}

// A bad time is logged rather than raised, so the script carries on; the caller must return
// without changing the curve when this gives false. NaN has no place in an order by time, since
// every comparison with it is false.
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
    // The handle is stored before the keys are set because SetKeys finds the curve through self.
    // With a null array the curve stays as constructed.
    SetPlainHandle(self, new AnimationCurve());
    if (keys != nullptr)
        AnimationCurve_CUSTOM_SetKeys(self, keys);
}

// The handle is cleared before the delete, so a second call finds null and returns, and any later
// use of the wrapper raises in CurveOf instead of reaching freed memory.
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
    // The lookup comes before the vectors are made, so raising for a missing curve skips no
    // destructor of theirs.
    AnimationCurve& curve = CurveOf(self);
    std::vector<Keyframe> copied;
    // A null array counts as an empty one: nothing is copied and the curve is given zero keys.
    if (keys != nullptr)
    {
        const size_t count = mono_array_length(keys);
        copied.resize(count);
        if (count != 0)
            std::memcpy(static_cast<void*>(copied.data()), mono_array_addr(keys, Keyframe, 0), count * sizeof(Keyframe));
    }
    // The filter keeps the order of the remaining keys. For times 0, NaN and 1, key 1 is reported
    // and the curve receives the keys at 0 and 1; the reported index refers to the script's array,
    // not to the curve.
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

// Hands out a new managed array on each call, so a script that edits an element changes the curve
// only by passing the array back through SetKeys. A curve without keys gives an empty array, not
// null.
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

// The key is returned by value; writing to the copy leaves the curve alone until it goes back
// through MoveKey.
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

// Returns -1 when the time is refused, otherwise the curve's own answer. The caller supplies only
// time and value, so the tangents are left to the curve; AddKey_Internal below passes a complete
// key instead.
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

// The two checks fail differently: a bad index raises, while a bad time is logged and the same
// index comes back with the key untouched. Otherwise the result is the index the curve reports for
// the moved key.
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
    // The range is half open: index 2 passes 2 and 3 and removes just key 2.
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

// The managed wrap modes are the curve's infinity settings under another name; the four accessors
// pass the number through without translating it.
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

// A class without the field reads as 0, which is not kScriptMadeEvent, so its events count as
// read-only. The object must not be null, as its class is read first; WritableEvent checks that
// before calling.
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
    // This mark is what later lets WritableEvent accept the object. The const_cast is needed
    // because Mono takes the value through a plain void pointer; it copies from there and does not
    // write to the constant.
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), "m_Source"))
        mono_field_set_value(self, field, const_cast<int32_t*>(&kScriptMadeEvent));
}

// As with the curve, the handle is cleared before the delete, so a repeated call does nothing and
// the setters then report the event as out of scope.
void AnimationEvent_CUSTOM_Destroy(MonoObject* self)
{
    AnimationEvent* event = GetPlainHandle<AnimationEvent>(self);
    if (event == nullptr)
        return;
    SetPlainHandle(self, nullptr);
    delete event;
}

// The gate for the event setters. The origin is tested before the handle, so an event that came
// from a callback gets the message about modifying it even when its handle is already null.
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
    // The class test must come before the static_cast, which checks nothing itself. A missing
    // object and one of another class raise the same exception.
    Object* object = ScriptingObjectToNative(self);
    if (object == nullptr || !Object::InheritsFromClass(object, AnimationClip::kClassID))
        RaiseNullException();
    return *static_cast<AnimationClip*>(object);
}

// The clip's script length is the stop of its range, not stop minus start.
float AnimationClip_Get_Custom_PropLength(MonoObject* self)
{
    // A range from 1 to 3 gives 3, not 2.
    return ClipOf(self).GetRange().second;
}

// The clip is checked before the event, so when both are bad the clip's exception is raised.
// Unlike the setters, this does not look at m_Source; a handle that is set is enough.
void AnimationClip_CUSTOM_AddEvent(MonoObject* self, MonoObject* event)
{
    AnimationClip& clip = ClipOf(self);
    AnimationEvent* record = GetPlainHandle<AnimationEvent>(event);
    if (record == nullptr)
        RaiseNullExceptionWithMessage("Animation Event is out of scope");
    clip.AddRuntimeEvent(*record);
}

// The functions above have internal linkage, so this table is the only way to reach them from
// outside. Each name must match the managed declaration and each function its parameters; the
// INTERNAL_CALL rows take the Keyframe by pointer, not by value.
const InternalCallRow kRows[] = {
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

// The table has static storage, so the rows stay valid after this returns.
InternalCallRows GetAnimationBindings()
{
    return Rows(kRows);
}
