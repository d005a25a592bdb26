// Application: level loading and level facts, quitting, folders, versions, the frame-rate and
// background settings, the script log callback, user authorization, and the queries that only
// other players answer differently (fixed answers here). All static.

#include <csignal>
#include <cstdlib>
#include <string>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// What scripts read as the running version. The version stored in the build settings is a separate
// value, read through GetBuildZentroVersion.
constexpr const char* kZentroVersion = "3.5.6f4";
// The version the build settings report before they are loaded.
constexpr const char* kVersionBeforeBuildSettings = "1.6.0";
// This player's platform number.
constexpr int32_t kPlatformNumber = 8;

// A new managed operation handle holding the operation's first reference (the creator's).
MonoObject* WrapAsyncOperation(AsyncOperation* operation)
{
    // The managed class comes from the table of common classes, so that table must be filled
    // before an operation can be wrapped.
    MonoClass* klass = GetMonoManager().GetCommonClasses().GetClass(kCommonAsyncOperation);
    // This only allocates: Mono runs no managed constructor here, so the handle's field has to be
    // set by hand.
    MonoObject* handle = mono_object_new(mono_domain_get(), klass);
    // No reference is added. The creator's reference passes to the handle, so a caller must not
    // release the operation after wrapping it.
    SetPlainHandle(handle, operation);
    return handle;
}

// Only raises a flag and returns, so the script goes on running after the call. Without an input
// manager the request is lost.
void Application_CUSTOM_Quit()
{
    if (InputManager* input = GetInputManager())
        input->SetQuitRequested(true);
}

// Takes back the flag set by Quit, so it has an effect only while that request has not yet been
// acted on.
void Application_CUSTOM_CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->SetQuitRequested(false);
}

int32_t Application_Get_Custom_PropLoadedLevel()
{
    return GetLoadedLevelIndex();
}

MonoString* Application_Get_Custom_PropLoadedLevelName()
{
    return ScriptingStringNewFromStd(GetLoadedLevelName());
}

// By name, or by index when the name is empty. A level the build settings don't hold is reported
// by the lookup and gives null.
MonoObject* Application_CUSTOM_LoadLevelAsync(MonoString* levelName, int32_t index, MonoBoolean additive,
                                              MonoBoolean mustCompleteNextFrame)
{
    const std::string name = ScriptingStringToCpp(levelName);
    std::string levelPath, sharedAssetsPath;
    int32_t levelIndex = -1;
    // The index counts only when the name is empty; otherwise -1 is passed in its place. A name
    // "Menu" with index 3 is looked up as "Menu" and -1, an empty name with index 3 as level 3. On
    // success the lookup has filled both paths and the final index.
    if (!GetLevelFileNames(name, name.empty() ? index : -1, levelPath, sharedAssetsPath, levelIndex))
        return nullptr;
    // The load is queued, not performed here; the two paths and the index come from the lookup
    // above, not from the script's arguments.
    PreloadLevelOperation* operation =
        QueueLevelLoadOperation(levelPath, sharedAssetsPath, levelIndex, additive ? kLoadLevelAdditive : kLoadLevelSingle,
                                mustCompleteNextFrame != 0);
    // The script follows the load through this handle, which now holds the operation's reference.
    return WrapAsyncOperation(operation);
}

MonoBoolean Application_Get_Custom_PropIsLoadingLevel()
{
    return IsLoadingLevel() ? 1 : 0;
}

int32_t Application_Get_Custom_PropLevelCount()
{
    return GetLevelCount();
}

// Answers 1 for every name, even one that matches no level; the form by index below does check its
// argument.
float Application_CUSTOM_GetStreamProgressForLevelByName(MonoString* /*levelName*/)
{
    return 1.0f;
}

// With three levels, 0 to 2 give 1 and both 3 and -1 give 0. There are no values in between.
float Application_CUSTOM_GetStreamProgressForLevel(int32_t levelIndex)
{
    return levelIndex >= 0 && levelIndex < GetLevelCount() ? 1.0f : 0.0f;
}

int32_t Application_Get_Custom_PropStreamedBytes()
{
    return 0;
}

// Two sources are asked in turn: the level list of the build settings, then the engine's own check
// by name. Missing build settings do not end the search; they only skip the first source.
MonoBoolean Application_CUSTOM_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const std::string name = ScriptingStringToCpp(levelName);
    BuildSettings* settings = GetBuildSettingsPtr();
    // An index of -1 is the list's answer for an unknown name.
    if (settings != nullptr && settings->GetLevelIndexByName(name) != -1)
        return 1;
    // This calls the engine function that takes a name, not the binding by index that follows.
    return CanStreamedLevelBeLoaded(name) ? 1 : 0;
}

// The same range test as GetStreamProgressForLevel, so the two agree: loadable exactly when the
// progress is 1.
MonoBoolean Application_CUSTOM_CanStreamedLevelBeLoaded(int32_t levelIndex)
{
    return levelIndex >= 0 && levelIndex < GetLevelCount() ? 1 : 0;
}

MonoBoolean Application_Get_Custom_PropIsPlaying()
{
    return IsPlayModeActive() ? 1 : 0;
}

// A constant, like the web-player and platform answers below: scripts branch on these, so they
// must describe this player.
MonoBoolean Application_Get_Custom_PropIsEditor()
{
    return 0;
}

MonoBoolean Application_Get_Custom_PropIsWebPlayer()
{
    return 0;
}

int32_t Application_Get_Custom_PropPlatform()
{
    return kPlatformNumber;
}

// The file name and the size factor are passed on untested; any limits are up to
// CaptureScreenshot.
void Application_CUSTOM_CaptureScreenshot(MonoString* fileName, int32_t superSize)
{
    CaptureScreenshot(ScriptingStringToCpp(fileName), superSize);
}

MonoBoolean Application_Get_Custom_PropRunInBackground()
{
    return GetRunInBackground() ? 1 : 0;
}

void Application_Set_Custom_PropRunInBackground(MonoBoolean run)
{
    SetRunInBackground(run != 0);
}

// Resolved without raising: a null or destroyed object is ignored.
void Application_CUSTOM_DontDestroyOnLoad(MonoObject* target)
{
    // The receiver helper is not used here because it would raise where this call is meant to do
    // nothing.
    if (Object* object = ScriptingObjectToNative(target))
        DontDestroyOnLoad(object);
}

MonoString* Application_Get_Custom_PropDataPath()
{
    return ScriptingStringNewFromStd(GetDataPath());
}

MonoString* Application_Get_Custom_PropStreamingAssetsPath()
{
    return ScriptingStringNewFromStd(GetStreamingAssetsPath());
}

MonoString* Application_Get_Custom_PropPersistentDataPath()
{
    return ScriptingStringNewFromStd(GetPersistentDataPath());
}

MonoString* Application_Get_Custom_PropTemporaryCachePath()
{
    return ScriptingStringNewFromStd(GetTemporaryCachePath());
}

// Before the player settings are loaded this gives an empty string, not null. The explicit
// std::string() is needed so that both branches of the conditional have one type.
MonoString* Application_Get_Custom_PropSrcValue()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return ScriptingStringNewFromStd(settings != nullptr ? settings->GetSrcValue() : std::string());
}

MonoString* Application_Get_Custom_PropAbsoluteURL()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return ScriptingStringNewFromStd(settings != nullptr ? settings->GetAbsoluteURL() : std::string());
}

// There is no host page: the call is only logged.
void Application_CUSTOM_Internal_ExternalCall(MonoString* script)
{
    // The script's text is passed as an argument, not as the format, so percent signs in it are
    // logged as they are.
    ZENTRO_REPORT(FormatString("External Call: %s", ScriptingStringToCpp(script).c_str()), kLogModeLog, 0);
}

MonoString* Application_Get_Custom_PropZentroVersion()
{
    return ScriptingStringNew(kZentroVersion);
}

// Gives the version as a number for comparison, where get_zentroVersion gives text.
int32_t Application_CUSTOM_GetBuildZentroVersion()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    // The fallback goes through the same parser as GetNumericZentroVersion, so a script can
    // compare the two numbers even before the build settings are loaded.
    return settings != nullptr ? settings->GetIntVersion()
                               : static_cast<int32_t>(ParseVersionNumber(kVersionBeforeBuildSettings));
}

// The cast is there because the managed method returns a signed 32-bit integer.
int32_t Application_CUSTOM_GetNumericZentroVersion(MonoString* version)
{
    return static_cast<int32_t>(ParseVersionNumber(ScriptingStringToCpp(version)));
}

MonoBoolean Application_Get_Custom_PropWebSecurityEnabled()
{
    return 0;
}

// An empty string and not null, so scripts can use the result as text without a test.
MonoString* Application_Get_Custom_PropWebSecurityHostUrl()
{
    return ScriptingStringNew("");
}

void Application_CUSTOM_OpenURL(MonoString* url)
{
    OpenURL(ScriptingStringToCpp(url));
}

// Crash-reporting tests: 0 ends the process at once (a trap, no memory is written), 1 reports a
// fatal error, 2 aborts.
void Application_CUSTOM_CommitSuicide(int32_t mode)
{
    // Modes other than 0, 1 and 2 do nothing and return to the script.
    switch (mode)
    {
    case 0:
        console_printf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        // The trap does not return, so control cannot run on into the next case even without a
        // break.
        __builtin_trap();
    case 1:
        // The only one of the three modes whose code can go on to a break; the process goes on if
        // the report returns.
        ZENTRO_REPORT("Intentionally caused fatal error", kLogModeInternalError, 0);
        break;
    case 2:
        std::abort();
    default:
        break;
    }
}

int32_t Application_Get_Custom_PropTargetFrameRate()
{
    return GetTargetFrameRate();
}

// The rate is passed on as given, with no range test.
void Application_Set_Custom_PropTargetFrameRate(int32_t rate)
{
    SetTargetFrameRate(rate);
}

int32_t Application_Get_Custom_PropSystemLanguage()
{
    return GetSystemLanguage();
}

// Hands every report to Application.CallLogCallback. A thread the runtime does not know yet (the
// threaded form) is attached to it for the call; the runtime's own threads are used as they are.
void ForwardLogToScripts(const char* message, const char* stackTrace, int32_t logType)
{
    // Reports can arrive while there is no script host; they are then not forwarded.
    MonoManager* host = GetMonoManagerPtr();
    if (host == nullptr)
        return;
    // Looked up for each report and not cached, so no method pointer is kept from one call to the
    // next.
    MonoMethod* callback = host->GetCommonClasses().GetMethod(kCommonCallLogCallback);
    if (callback == nullptr)
        return;
    // A thread that Mono does not know has no current domain. This must be settled before the
    // strings below are made, since managed memory may be allocated only on an attached thread.
    const bool attach = mono_domain_get() == nullptr;
    // If attaching fails the report is dropped for scripts. The returns up to here leave no
    // attachment behind that would need undoing.
    if (attach && AttachScriptingThread(mono_get_root_domain()) == 0)
        return;
    // Mono's calling form: references go in as they are, a value type by its address. logType is a
    // parameter of this function, so its address holds for the whole call.
    void* arguments[] = {ScriptingStringNew(message), ScriptingStringNew(stackTrace), &logType};
    CallStaticMethod(callback, arguments);
    // Only an attachment made above is undone. Detaching one of the runtime's own threads would
    // cut it off from the scripts that still run on it.
    if (attach)
        DetachScriptingThread();
}

// Clearing the flag installs a null callback, which ends the forwarding. With threaded set,
// ForwardLogToScripts has to cope with threads Mono has never seen, which is why it can attach
// them.
void Application_CUSTOM_SetLogCallbackDefined(MonoBoolean defined, MonoBoolean threaded)
{
    SetLogCallback(defined ? &ForwardLogToScripts : nullptr, threaded != 0);
}

// The preload manager is reached by reference, so it must exist by the time scripts ask; there is
// no fallback as there is for the settings objects.
int32_t Application_Get_Custom_PropBackgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}

void Application_Set_Custom_PropBackgroundLoadingPriority(int32_t priority)
{
    GetPreloadManager().SetThreadPriority(priority);
}

int32_t Application_Get_Custom_PropInternetReachability()
{
    return GetInternetReachability();
}

// Returns the same kind of handle as LoadLevelAsync, with the same passing of the first reference,
// so a script can wait for the user's answer.
MonoObject* Application_CUSTOM_RequestUserAuthorization(int32_t mode)
{
    return WrapAsyncOperation(UserAuthorizationManager::Instance().RequestUserAuthorization(mode));
}

MonoBoolean Application_CUSTOM_HasUserAuthorization(int32_t mode)
{
    return UserAuthorizationManager::Instance().HasUserAuthorization(mode) ? 1 : 0;
}

// Names no mode: the reply goes to whatever request the manager holds, which scripts can read
// through GetUserAuthorizationRequestMode_Internal.
void Application_CUSTOM_ReplyToUserAuthorizationRequest(MonoBoolean reply, MonoBoolean remember)
{
    UserAuthorizationManager::Instance().ReplyToUserAuthorizationRequest(reply != 0, remember != 0);
}

int32_t Application_CUSTOM_GetUserAuthorizationRequestMode_Internal()
{
    return UserAuthorizationManager::Instance().GetRequestedModes();
}

// Joins two adjacent string literals, so the name must be a literal itself: "Quit" becomes
// "ZentroEngine.Application::Quit". The macro is undefined again right after the table.
#define APPLICATION_ROW(name, body) Row("ZentroEngine.Application::" name, &body)

// The row for get_isPlaying is written out in full because it uses RawRow, while the macro always
// makes a Row. Each name must match its managed method exactly, prefix included.
const InternalCallRow kRows[] = {
    APPLICATION_ROW("Quit", Application_CUSTOM_Quit),
    APPLICATION_ROW("CancelQuit", Application_CUSTOM_CancelQuit),
    APPLICATION_ROW("get_loadedLevel", Application_Get_Custom_PropLoadedLevel),
    APPLICATION_ROW("get_loadedLevelName", Application_Get_Custom_PropLoadedLevelName),
    APPLICATION_ROW("LoadLevelAsync", Application_CUSTOM_LoadLevelAsync),
    APPLICATION_ROW("get_isLoadingLevel", Application_Get_Custom_PropIsLoadingLevel),
    APPLICATION_ROW("get_levelCount", Application_Get_Custom_PropLevelCount),
    APPLICATION_ROW("GetStreamProgressForLevelByName", Application_CUSTOM_GetStreamProgressForLevelByName),
    APPLICATION_ROW("GetStreamProgressForLevel", Application_CUSTOM_GetStreamProgressForLevel),
    APPLICATION_ROW("get_streamedBytes", Application_Get_Custom_PropStreamedBytes),
    APPLICATION_ROW("CanStreamedLevelBeLoadedByName", Application_CUSTOM_CanStreamedLevelBeLoadedByName),
    APPLICATION_ROW("CanStreamedLevelBeLoaded", Application_CUSTOM_CanStreamedLevelBeLoaded),
    RawRow("ZentroEngine.Application::get_isPlaying", &Application_Get_Custom_PropIsPlaying),
    APPLICATION_ROW("get_isEditor", Application_Get_Custom_PropIsEditor),
    APPLICATION_ROW("get_isWebPlayer", Application_Get_Custom_PropIsWebPlayer),
    APPLICATION_ROW("get_platform", Application_Get_Custom_PropPlatform),
    APPLICATION_ROW("CaptureScreenshot", Application_CUSTOM_CaptureScreenshot),
    APPLICATION_ROW("get_runInBackground", Application_Get_Custom_PropRunInBackground),
    APPLICATION_ROW("set_runInBackground", Application_Set_Custom_PropRunInBackground),
    APPLICATION_ROW("DontDestroyOnLoad", Application_CUSTOM_DontDestroyOnLoad),
    APPLICATION_ROW("get_dataPath", Application_Get_Custom_PropDataPath),
    APPLICATION_ROW("get_streamingAssetsPath", Application_Get_Custom_PropStreamingAssetsPath),
    APPLICATION_ROW("get_persistentDataPath", Application_Get_Custom_PropPersistentDataPath),
    APPLICATION_ROW("get_temporaryCachePath", Application_Get_Custom_PropTemporaryCachePath),
    APPLICATION_ROW("get_srcValue", Application_Get_Custom_PropSrcValue),
    APPLICATION_ROW("get_absoluteURL", Application_Get_Custom_PropAbsoluteURL),
    APPLICATION_ROW("Internal_ExternalCall", Application_CUSTOM_Internal_ExternalCall),
    APPLICATION_ROW("get_zentroVersion", Application_Get_Custom_PropZentroVersion),
    APPLICATION_ROW("GetBuildZentroVersion", Application_CUSTOM_GetBuildZentroVersion),
    APPLICATION_ROW("GetNumericZentroVersion", Application_CUSTOM_GetNumericZentroVersion),
    APPLICATION_ROW("get_webSecurityEnabled", Application_Get_Custom_PropWebSecurityEnabled),
    APPLICATION_ROW("get_webSecurityHostUrl", Application_Get_Custom_PropWebSecurityHostUrl),
    APPLICATION_ROW("OpenURL", Application_CUSTOM_OpenURL),
    APPLICATION_ROW("CommitSuicide", Application_CUSTOM_CommitSuicide),
    APPLICATION_ROW("get_targetFrameRate", Application_Get_Custom_PropTargetFrameRate),
    APPLICATION_ROW("set_targetFrameRate", Application_Set_Custom_PropTargetFrameRate),
    APPLICATION_ROW("get_systemLanguage", Application_Get_Custom_PropSystemLanguage),
    APPLICATION_ROW("SetLogCallbackDefined", Application_CUSTOM_SetLogCallbackDefined),
    APPLICATION_ROW("get_backgroundLoadingPriority", Application_Get_Custom_PropBackgroundLoadingPriority),
    APPLICATION_ROW("set_backgroundLoadingPriority", Application_Set_Custom_PropBackgroundLoadingPriority),
    APPLICATION_ROW("get_internetReachability", Application_Get_Custom_PropInternetReachability),
    APPLICATION_ROW("RequestUserAuthorization", Application_CUSTOM_RequestUserAuthorization),
    APPLICATION_ROW("HasUserAuthorization", Application_CUSTOM_HasUserAuthorization),
    APPLICATION_ROW("ReplyToUserAuthorizationRequest", Application_CUSTOM_ReplyToUserAuthorizationRequest),
    APPLICATION_ROW("GetUserAuthorizationRequestMode_Internal", Application_CUSTOM_GetUserAuthorizationRequestMode_Internal),
};

#undef APPLICATION_ROW
}

// The one function here visible outside; the table it hands out is static and stays valid.
InternalCallRows GetZentroEngineApplicationBindings()
{
    return Rows(kRows);
}
