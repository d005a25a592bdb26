// Native set-up of the object-model tests: the built-in tags and layers plus one user tag, a time
// manager on a clock that moves only by frames, a delayed-call manager with the engine's delayed
// destruction, and test-only internal calls to run frames, read the log and mark objects as read
// from a file, give a class its script asset or make a component without a game object.

#include <mono/metadata/loader.h>

#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectSearch.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ManagedTests.h"

namespace
{
constexpr double kFrameSeconds = 0.02;
// The delayed-call passes of one player-loop frame, in order.
constexpr int32_t kFramePasses[] = {4, 1, 2, 2, 32};

class FrameClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

FrameClock s_Clock;
std::string s_Log;

void CaptureLog(const char* message, const char* /*stackTrace*/, int32_t /*logType*/)
{
    s_Log += message;
    s_Log += '\n';
}

void RunFrame()
{
    s_Clock.now += kFrameSeconds;
    if (auto* time = static_cast<TimeManager*>(GetManagerSlot(kTimeManagerSlot)))
        time->Update();
    if (DelayedCallManager* calls = DelayedCallManager::Instance())
        for (int32_t pass : kFramePasses)
            calls->Update(pass);
}

MonoString* TakeLog()
{
    MonoString* taken = ScriptingStringNewFromStd(s_Log);
    s_Log.clear();
    return taken;
}

void MarkPersistent(MonoObject* object)
{
    if (Object* native = ScriptingObjectToNative(object))
        Object::SetPersistent(native, true);
}

// A script asset for the class, as the data would hold one.
void RegisterScript(MonoReflectionType* type)
{
    MonoScript::CreateRuntimeScript(ClassOfManagedType(type));
}

// A transform that belongs to no game object.
MonoObject* NewDetachedTransform()
{
    Object* transform = Object::Produce(Transform::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    transform->Reset();
    transform->OnLoadedOrCreated(kCreatedAtRuntime);
    return ObjectToScriptingObject(transform);
}

void SetUpObjectModelTests()
{
    RegisterDefaultTagsAndLayers();
    RegisterTag(kFirstUserTag, "Enemy");
    InstallDelayedDestroyFunction();
    TimeManager::SetTimeSource(&s_Clock);
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(
                                         Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetManagerSlot(kDelayedCallManagerSlot,
                   static_cast<GameManager*>(
                       Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetLogCallback(&CaptureLog, false);
    mono_add_internal_call("ZentroTests.Native::RunFrame", reinterpret_cast<const void*>(&RunFrame));
    mono_add_internal_call("ZentroTests.Native::TakeLog", reinterpret_cast<const void*>(&TakeLog));
    mono_add_internal_call("ZentroTests.Native::MarkPersistent", reinterpret_cast<const void*>(&MarkPersistent));
    mono_add_internal_call("ZentroTests.Native::RegisterScript", reinterpret_cast<const void*>(&RegisterScript));
    mono_add_internal_call("ZentroTests.Native::NewDetachedTransform",
                           reinterpret_cast<const void*>(&NewDetachedTransform));
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpObjectModelTests);
