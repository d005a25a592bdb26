// Test-only internal calls of the Animation script-interface tests: clips built natively (a float
// curve on a script field, an event), the player loop run for a number of frames on a test clock,
// and a managed object's current address. The player's own services are installed, so curve
// binding uses the script host's field hooks and events go through the player's dispatcher.

#include <cstdint>
#include <string>

#include "Classes/AppController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
AnimationClip* NewClip(MonoString* name)
{
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    clip->SetName(ScriptingStringToCpp(name).c_str());
    clip->m_WrapMode = kWrapModeLoop;
    return clip;
}

// A looping clip whose one float curve runs in a straight line from (0, from) to (length, to) on
// the field of the behaviour's script (class 114 with that script); events at the given times call
// the named method.
MonoObject* MakeFieldClip(MonoString* name, MonoObject* behaviour, MonoString* field, float length, float from, float to,
                          MonoArray* eventTimes, MonoString* eventFunction)
{
    AnimationClip* clip = NewClip(name);
    FloatCurve curve;
    curve.classID = MonoBehaviour::kClassID;
    curve.attribute = ScriptingStringToCpp(field);
    if (Object* native = ScriptingObjectToNative(behaviour);
        native != nullptr && native->GetClassID() == MonoBehaviour::kClassID)
        if (MonoScript* script = static_cast<MonoBehaviour*>(native)->GetScript())
            curve.script = PPtr<MonoScriptReference>(script->GetInstanceID());
    auto& keys = curve.curve.GetKeysForWriting();
    keys.emplace_back(0.0f, from);
    keys.emplace_back(length, to);
    keys[0].outSlope = keys[1].inSlope = (to - from) / length;
    clip->m_FloatCurves.push_back(curve);
    if (eventTimes != nullptr)
        for (size_t i = 0; i < mono_array_length(eventTimes); ++i)
        {
            AnimationEvent event;
            event.time = mono_array_get(eventTimes, float, i);
            event.functionName = ScriptingStringToCpp(eventFunction);
            clip->m_Events.push_back(event);
        }
    clip->OnLoadedOrCreated(0);
    return ObjectToScriptingObject(clip);
}

TestSupport::ManualClock s_Clock;

void RunPlayerFrames(int32_t frames, double seconds)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        s_Clock.now += seconds;
        PlayerLoop();
    }
}

int64_t AddressOf(MonoObject* object) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(object)); }

void SetUpAnimationComponentTests()
{
    InstallPlayerServices(PlayerOptions());
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers({{kTimeManagerSlot, TimeManager::kClassID},
                                   {kAnimationManagerSlot, AnimationManager::kClassID},
                                   {kNotificationManagerSlot, NotificationManager::kClassID}});
    ManagedTests::CaptureLog();
    ManagedTests::InternalCalls("ZentroTests.AnimationNative")
        .Add("TakeLog", &ManagedTests::TakeLog)
        .Add("MakeFieldClip", &MakeFieldClip)
        .Add("RunPlayerFrames", &RunPlayerFrames)
        .Add("AddressOf", &AddressOf);
}
ZENTRO_MANAGED_TEST_SETUP(SetUpAnimationComponentTests);
} // namespace
