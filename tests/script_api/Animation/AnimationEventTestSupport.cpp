// Test-only internal calls of the animation event tests: a clip with events played by a state
// whose owning component is a script behaviour of the test, stepped by fixed updates. The player's
// own services are installed, so the events go through the dispatcher the player installs.

#include <cmath>
#include <string>

#include "Classes/AppController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/Word.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
// Plays a looping clip of length 1 whose events lie at the given times (named by names), from the
// start time in updates of step seconds. Returns the number of updates run: fewer when a handler
// destroyed the host, after which neither the state's owner nor anything of it is touched.
int32_t PlayEvents(MonoObject* host, MonoArray* times, MonoArray* names, int32_t intParameter, float start,
                   float step, int32_t updates)
{
    Object* native = ScriptingObjectToNative(host);
    if (native == nullptr || !Object::InheritsFromClass(native, Behaviour::kClassID))
        return -1;
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    FloatCurve curve;
    curve.curve.GetKeysForWriting().emplace_back(0.0f, 0.0f);
    curve.curve.GetKeysForWriting().emplace_back(1.0f, 1.0f);
    clip->m_FloatCurves.push_back(curve);
    const size_t count = mono_array_length(times);
    for (size_t i = 0; i < count; ++i)
    {
        AnimationEvent event;
        event.time = mono_array_get(times, float, i);
        event.functionName = ScriptingStringToCpp(mono_array_get(names, MonoString*, i));
        event.data = "text " + std::to_string(i);
        event.floatParameter = 0.5f;
        event.intParameter = intParameter;
        clip->m_Events.push_back(event);
    }
    clip->OnLoadedOrCreated(0);
    const int32_t hostID = native->GetInstanceID();
    auto* state = new AnimationState();
    state->Init("events", clip, 0.0, kWrapModeLoop, false);
    state->SetTime(start);
    int32_t ran = 0;
    for (int32_t i = 1; i <= updates; ++i)
    {
        bool destroyed = false;
        Object* owner = InstanceIDToObject(hostID);
        state->UpdateAnimationState(step * i, static_cast<Behaviour*>(owner), &destroyed);
        ++ran;
        if (destroyed)
            break;
    }
    delete state;
    Object::DestroyObject(clip);
    return ran;
}

// A clip whose one curve spans 0.5 to 2, without events.
MonoObject* MakeClip()
{
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    FloatCurve curve;
    curve.curve.GetKeysForWriting().emplace_back(0.5f, 0.0f);
    curve.curve.GetKeysForWriting().emplace_back(2.0f, 1.0f);
    clip->m_FloatCurves.push_back(curve);
    clip->OnLoadedOrCreated(0);
    return ObjectToScriptingObject(clip);
}

// --- The manager driven by the player loop ---

TestSupport::ManualClock s_Clock;

// Stands in for the animation component: it joins the manager's lists and records its updates.
struct RecordingClient : AnimationManagerClient
{
    void UpdateAnimation(double time) override
    {
        TimeManager* timeManager = GetTimeManager();
        (timeManager != nullptr && timeManager->IsInsideFixedStep() ? fixedUpdates : frameUpdates) += 1;
        lastTime = time;
    }
    int32_t frameUpdates = 0;
    int32_t fixedUpdates = 0;
    double lastTime = 0.0;
};

// Runs the player loop for the frames, seconds apart, with one client in each list of the manager
// (which the player made); answers "per-frame f/x physics f/x" (f frame updates, x fixed-step
// updates).
MonoString* RunPlayerFrames(int32_t frames, double seconds)
{
    AnimationManager* manager = GetAnimationManager();
    TimeManager* time = GetTimeManager();
    if (manager == nullptr || time == nullptr)
        return ScriptingStringNewFromStd("no manager");
    RecordingClient perFrame, physics;
    manager->AddToManager(perFrame, false);
    manager->AddToManager(physics, true);
    for (int32_t i = 0; i < frames; ++i)
    {
        s_Clock.now += seconds;
        PlayerLoop();
    }
    AnimationManager::RemoveFromManager(perFrame);
    AnimationManager::RemoveFromManager(physics);
    return ScriptingStringNewFromStd(FormatString("per-frame %d/%d physics %d/%d", perFrame.frameUpdates,
                                                  perFrame.fixedUpdates, physics.frameUpdates, physics.fixedUpdates));
}

void SetUpAnimationEventTests()
{
    InstallPlayerServices(PlayerOptions());
    // The managers the player makes when the data holds none: the time manager on a test clock and
    // the animation manager the loop's hook runs.
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers(
        {{kTimeManagerSlot, TimeManager::kClassID}, {kAnimationManagerSlot, AnimationManager::kClassID}});
    ManagedTests::CaptureLog();
    ManagedTests::InternalCalls("ZentroTests.AnimationNative")
        .Add("TakeLog", &ManagedTests::TakeLog)
        .Add("PlayEvents", &PlayEvents)
        .Add("MakeClip", &MakeClip)
        .Add("RunPlayerFrames", &RunPlayerFrames);
}
ZENTRO_MANAGED_TEST_SETUP(SetUpAnimationEventTests);
} // namespace
