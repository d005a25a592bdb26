// Native set-up of the game data's managed tests (class ZentroTests.GameDataNative): a home folder
// of its own in a fresh temporary folder (Documents, the journal), the process's time zone fixed
// before the runtime reads it, an empty resource manager whose table a test fills with objects it
// made, text assets made from texts, the engine's log captured, the scheduled local notifications
// and the headless alerts' scripted answers.

#include <mono/metadata/loader.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Platform/Host/AlertView.h"
#include "Platform/Host/Host.h"
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"
#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ManagedTests.h"

namespace
{
// The zone the date-part tests compare against `date` in.
constexpr const char* kTimeZone = "America/St_Johns";

std::string s_Home;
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

// Replaces the resource table: entry i maps paths[i] (lower case, as the build writes them) to
// objects[i]. The manager's read pass takes the table as the build writes it.
void SetResources(MonoArray* paths, MonoArray* objects)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    auto putInt = [&](int32_t value) { put(&value, 4); };
    const int32_t count = static_cast<int32_t>(mono_array_length(paths));
    putInt(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string path = ScriptingStringToCpp(mono_array_get(paths, MonoString*, i));
        putInt(static_cast<int32_t>(path.size()));
        put(path.data(), path.size());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        Object* object = ScriptingObjectToNative(mono_array_get(objects, MonoObject*, i));
        putInt(object != nullptr ? object->GetInstanceID() : 0);
        putInt(0);
    }
    putInt(0); // no dependencies
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    buffer.resize(bytes.size());
    memcpy(buffer.data(), bytes.data(), bytes.size());
    ReadObjectFromBuffer(*GetManagerSlot(kResourceManagerSlot), buffer, 0);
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

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.GameDataNative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpGameDataTests()
{
    char folder[] = "/tmp/zentro-game-data-tests-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        fprintf(stderr, "cannot make a temporary home folder\n");
        std::exit(1);
    }
    s_Home = folder;
    Host::SetHomeFolder(s_Home);
    setenv("TZ", kTimeZone, 1);
    tzset();
    SetManagerSlot(kResourceManagerSlot, static_cast<GameManager*>(Object::Produce(
                                             ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(
                                         Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetLogCallback(&CaptureLog, false);
    Add("TakeLog", &TakeLog);
    Add("HomeFolder", &HomeFolder);
    Add("TimeZone", &TimeZone);
    Add("MakeTextAsset", &MakeTextAsset);
    Add("SetResources", &SetResources);
    Add("ScheduledNotifications", &ScheduledNotifications);
    Add("QueueAlertAnswer", &QueueAlertAnswer);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpGameDataTests);
