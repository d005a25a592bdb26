// Native set-up of the game data's managed tests (class ZentroTests.GameDataNative): a home folder
// of its own in a fresh temporary folder (Documents, the journal), the process's time zone fixed
// before the runtime reads it, an empty resource manager whose table a test fills with objects it
// made, text assets made from texts, the combat tags, a test clock with its frames (the time manager and the
// animations stepped) and animation clips of a given length, the engine's log captured, the scheduled local notifications
// and the headless alerts' scripted answers.

#include <mono/metadata/loader.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Platform/Host/AlertView.h"
#include "Platform/Host/Host.h"
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"
#include "support/ManualClock.h"
#include "support/ResourceTable.h"

namespace
{
// The zone the date-part tests compare against `date` in.
constexpr const char* kTimeZone = "America/St_Johns";

std::string s_Home;
TestSupport::ManualClock s_Clock;
std::string s_Log;

void CaptureLog(const char* message, const char* /*stackTrace*/, int32_t /*logType*/)
{
    s_Log += message;
    s_Log += '\n';
}

MonoString* TakeLog()
{
    MonoString* taken = ScriptingStringNewFromStd(s_Log);
    s_Log.clear();
    return taken;
}

MonoString* HomeFolder() { return ScriptingStringNewFromStd(s_Home); }
MonoString* TimeZone() { return ScriptingStringNewFromStd(kTimeZone); }

MonoObject* MakeTextAsset(MonoString* name, MonoString* text)
{
    auto* asset = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    asset->Reset();
    asset->SetName(ScriptingStringToCpp(name).c_str());
    asset->SetScriptText(ScriptingStringToCpp(text));
    return ObjectToScriptingObject(asset);
}


// The notifications scheduled now, in order, each "<fire date in seconds after 2001>|<action>|<body>".
MonoArray* ScheduledNotifications()
{
    const std::vector<SystemLocalNotification>& scheduled = GetScheduledLocalNotifications();
    MonoArray* lines = mono_array_new(mono_domain_get(), mono_get_string_class(), scheduled.size());
    for (size_t i = 0; i < scheduled.size(); ++i)
    {
        const SystemLocalNotification& n = scheduled[i];
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.3f", n.fireDate.value_or(-1.0));
        const std::string line = std::string(seconds) + "|" + n.alertAction.value_or("") + "|" + n.alertBody.value_or("");
        mono_array_setref(lines, i, ScriptingStringNewFromStd(line));
    }
    return lines;
}

void QueueAlertAnswer(int32_t index) { Host::QueueAlertAnswer(index); }

// One frame of the given length: the time manager sees exactly that much time pass, then the
// animations step.
void AdvanceFrame(double seconds)
{
    s_Clock.now += seconds;
    GetTimeManager()->Update();
    GetAnimationManager()->Update();
}

// A clip of the given length that moves nothing.
MonoObject* MakeClip(MonoString* name, float length)
{
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    clip->SetName(ScriptingStringToCpp(name).c_str());
    Vector3Curve curve;
    auto& keys = curve.curve.GetKeysForWriting();
    keys.emplace_back(0.0f, Vector3f(0, 0, 0));
    keys.emplace_back(length, Vector3f(0, 0, 0));
    curve.path = "Unused";
    clip->m_PositionCurves.push_back(curve);
    clip->OnLoadedOrCreated(0);
    return ObjectToScriptingObject(clip);
}

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.GameDataNative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpGameDataTests()
{
    s_Home = ManagedTests::MakeTemporaryFolder("zentro-game-data-tests");
    Host::SetHomeFolder(s_Home);
    setenv("TZ", kTimeZone, 1);
    tzset();
    SetManagerSlot(kResourceManagerSlot, static_cast<GameManager*>(Object::Produce(
                                             ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    // The tags the combat code looks its objects up by, as the game's tag manager names them.
    RegisterDefaultTagsAndLayers();
    uint32_t tag = kFirstUserTag;
    for (const char* name : {"CameraRig", "HealthGauge", "LowHealthGauge", "DeathA", "DeathB", "DeathC"})
        RegisterTag(tag++, name);
    TimeManager::SetTimeSource(&s_Clock);
    SetManagerSlot(kAnimationManagerSlot, static_cast<GameManager*>(Object::Produce(
                                              AnimationManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(
                                         Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    // The physics scene answers the sight's and the shots' ray queries; nothing steps it.
    GameManager* physics = static_cast<GameManager*>(
        Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    physics->Reset();
    physics->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(kPhysicsManagerSlot, physics);
    SetLogCallback(&CaptureLog, false);
    Add("TakeLog", &TakeLog);
    Add("HomeFolder", &HomeFolder);
    Add("TimeZone", &TimeZone);
    Add("MakeTextAsset", &MakeTextAsset);
    Add("SetResources", &ReplaceResourceTable);
    Add("ScheduledNotifications", &ScheduledNotifications);
    Add("QueueAlertAnswer", &QueueAlertAnswer);
    Add("AdvanceFrame", &AdvanceFrame);
    Add("MakeClip", &MakeClip);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpGameDataTests);
