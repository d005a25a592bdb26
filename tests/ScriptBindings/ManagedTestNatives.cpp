// Test-only internal calls of the managed log, application and download tests (class
// ZentroTests.Native): a recorder of the engine's reports and console, text assets made from bytes,
// views of native operations and downloads, and the loopback HTTP server of the download tests.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
using ManagedTests::BeginReports;
using ManagedTests::EndReports;

// Google Test allows one capture of standard output at a time and aborts on a second, so the state
// is remembered here.
bool s_CapturingConsole = false;

// A second call during a capture changes nothing: the text gathered so far stays and goes into the
// same result.
void BeginConsole()
{
    if (!s_CapturingConsole)
        testing::internal::CaptureStdout();
    s_CapturingConsole = true;
}

// Ends the capture and returns its text. Without a running capture the result is an empty string,
// and Google Test is not asked for one.
MonoString* EndConsole()
{
    if (!s_CapturingConsole)
        return ScriptingStringNew("");
    s_CapturingConsole = false;
    return ScriptingStringNewFromStd(testing::internal::GetCapturedStdout());
}

// A text asset holding exactly these bytes.
MonoObject* MakeTextAsset(MonoArray* bytes)
{
    // Built with an explicit length, so zero bytes inside the array are kept and do not end the
    // text.
    std::string text(mono_array_addr(bytes, char, 0), mono_array_length(bytes));
    auto* asset = static_cast<TextAsset*>(
        Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    asset->SetScriptText(text, true);
    return ObjectToScriptingObject(asset);
}

// Destroys the native object behind the wrapper; the managed wrapper itself lives on for as long
// as the test holds it.
void DestroyNative(MonoObject* wrapper)
{
    Object::DestroyObject(ScriptingObjectToNative(wrapper));
}

// Reads the native pointer out of the handle's m_Ptr field. A null handle and a cleared field both
// give null. The type is not checked: T must be the class the pointer was stored as, or the
// callers read the wrong object.
template <class T>
T* HandleAddress(MonoObject* handle)
{
    T* address = nullptr;
    if (handle != nullptr)
        mono_field_get_value(handle, mono_class_get_field_from_name(mono_object_get_class(handle), "m_Ptr"),
                             &address);
    return address;
}

// -1 for a cleared handle.
int32_t OperationState(MonoObject* handle)
{
    AsyncOperation* operation = HandleAddress<AsyncOperation>(handle);
    // 1 when the operation is done, 0 while it still runs.
    return operation == nullptr ? -1 : operation->IsDone() ? 1 : 0;
}

// -1 for a null or cleared handle, which no real count can be mistaken for.
int32_t OperationReferenceCount(MonoObject* handle)
{
    AsyncOperation* operation = HandleAddress<AsyncOperation>(handle);
    return operation == nullptr ? -1 : operation->GetReferenceCount();
}

int32_t DownloadReferenceCount(MonoObject* handle)
{
    WWW* download = HandleAddress<WWW>(handle);
    return download == nullptr ? -1 : download->GetReferenceCountForTests();
}

// Returns 1 when the limits were accepted and 0 when they were refused.
MonoBoolean SetLimitsOfDownloads(int64_t maxBodyBytes, double stallTimeoutSeconds)
{
    DownloadLimits limits;
    // A negative size becomes 0; cast directly, -1 would turn into the largest 64-bit number.
    limits.maxBodyBytes = maxBodyBytes < 0 ? 0 : static_cast<uint64_t>(maxBodyBytes);
    limits.stallTimeoutSeconds = stallTimeoutSeconds;
    return SetDownloadLimits(limits) ? 1 : 0;
}

// A default-constructed DownloadLimits carries the standard values, so tests need not know them.
void ResetDownloadLimits()
{
    SetDownloadLimits(DownloadLimits());
}

// The manager is a single shared instance, so granted modes last beyond the test that set them
// until ResetAuthorization is called.
void SetGrantedAuthorizationModes(int32_t modes)
{
    UserAuthorizationManager::Instance().SetGrantedModes(modes);
}

void ResetAuthorization()
{
    UserAuthorizationManager::Instance().Reset();
}

MonoObject* AuthorizationDialog()
{
    return ObjectToScriptingObject(UserAuthorizationManager::Instance().GetAuthorizationDialog());
}

// -1 says that the wrapper has no native object behind it.
int32_t HideFlags(MonoObject* target)
{
    Object* object = ScriptingObjectToNative(target);
    return object != nullptr ? object->GetHideFlags() : -1;
}

// Without an input manager the answer is 0, as if no quit had been requested.
MonoBoolean QuitRequested()
{
    InputManager* input = GetInputManager();
    return input != nullptr && input->GetQuitRequested() ? 1 : 0;
}

// A download wait of an owner object, and the frames that poll it: the time manager and the
// delayed calls are made on first use.
int32_t s_WaitResumes = 0;
// Counted apart from the resumes, so a test can tell whether the wait resumed its owner and
// whether its user data was released.
int32_t s_WaitReleases = 0;

// The counter arrives as user data, which also shows that the pointer given at registration comes
// back unchanged.
void CountResume(Object*, void* userData)
{
    ++*static_cast<int32_t*>(userData);
}

void CountRelease(void*)
{
    ++s_WaitReleases;
}

// Fills a slot only while it is empty, so repeated calls keep the managers, and with them the
// delayed calls already waiting.
void EnsureFrameManagers()
{
    if (GetTimeManager() == nullptr)
        SetManagerSlot(kTimeManagerSlot, static_cast<TimeManager*>(Object::Produce(
                                             TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    if (DelayedCallManager::Instance() == nullptr)
        SetManagerSlot(kDelayedCallManagerSlot, static_cast<DelayedCallManager*>(Object::Produce(
                                                    DelayedCallManager::kClassID, 0, kMemBaseObject,
                                                    kCreationModeNormal)));
}

void WaitForDownload(MonoObject* handle, MonoObject* owner)
{
    EnsureFrameManagers();
    // Cleared before the wait is registered, so a callback made during registration would still be
    // counted. All waits share the two counters, so a test follows one wait at a time.
    s_WaitResumes = 0;
    s_WaitReleases = 0;
    // The counter is a static variable because its address has to stay valid through the later
    // frames.
    WaitForWWWCompletion(HandleAddress<WWW>(handle), &CountResume, ScriptingObjectToNative(owner), &s_WaitResumes,
                         &CountRelease);
}

// One frame: the clock moves on, then the delayed calls of the Update pass run.
void RunFrame()
{
    // A test may run frames without having started a wait, so the managers are ensured here too.
    EnsureFrameManagers();
    GetTimeManager()->Update();
    DelayedCallManager::Instance()->Update(kRunAtFrameRate);
}

// Reading does not clear the count; the next WaitForDownload does.
int32_t WaitResumes()
{
    return s_WaitResumes;
}

int32_t WaitReleases()
{
    return s_WaitReleases;
}

// A report made on a thread the runtime has never seen.
void ReportFromNativeThread(MonoString* message)
{
    // Converted on the calling thread, so the new thread handles a plain C++ string and no managed
    // object.
    const std::string text = ScriptingStringToCpp(message);
    // The lambda holds a reference to text, so the join must come before this function returns; it
    // also means that the report has been made by then.
    std::thread([&text] { ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeLog, 0, 0); }).join();
}

// The engine's reading of a processed stack trace: "file:line".
MonoString* ExceptionLocation(MonoString* processedTrace, MonoString* dataFolder)
{
    const ScriptingExceptionLocation location =
        ExtractExceptionLocation(ScriptingStringToCpp(processedTrace), ScriptingStringToCpp(dataFolder));
    return ScriptingStringNewFromStd(location.file + ":" + std::to_string(location.line));
}

// The server runs while its standard input stays open: until the test program ends.
std::string s_ServerUrl;

// Starts the server on the first call and hands out the stored address afterwards. An empty result
// means that it could not be started or did not report a port in time; as nothing is stored then,
// the next call tries again.
MonoString* ServerUrl()
{
    if (s_ServerUrl.empty())
    {
        char folder[] = "/tmp/zentro-download-tests-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return ScriptingStringNew("");
        const std::string portFile = std::string(folder) + "/port";
        // The server reads from input[0]. This process keeps input[1] open without writing to it;
        // when the process ends, the system closes it and the server sees the end of its input.
        int input[2];
        if (pipe(input) != 0)
            return ScriptingStringNew("");
        const pid_t child = fork();
        if (child == 0)
        {
            dup2(input[0], 0);
            // The child's copy of the write end must go, or the server would hold its own input
            // open and not notice the end of the test program.
            close(input[1]);
            execl("/usr/bin/python3", "python3", ZENTRO_DOWNLOAD_TEST_SERVER, portFile.c_str(), nullptr);
            // Reached only if execl fails. _exit skips the exit handlers and the buffered output
            // that the child has copied from the test program.
            _exit(127);
        }
        close(input[0]);
        // Programs started later by the tests would otherwise inherit the write end and keep the
        // server running after this process has ended.
        fcntl(input[1], F_SETFD, FD_CLOEXEC);
        // 1000 attempts with pauses of 10 milliseconds give the server about ten seconds to start.
        for (int attempt = 0; attempt < 1000 && s_ServerUrl.empty(); ++attempt)
        {
            // Opened anew in each round, because the file does not exist until the server has
            // written its port.
            std::ifstream file(portFile);
            int port = 0;
            if (file >> port && port > 0)
                s_ServerUrl = FormatString("http://127.0.0.1:%d", port);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return ScriptingStringNewFromStd(s_ServerUrl);
}

void SetUp()
{
    auto* input = static_cast<InputManager*>(
        Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    // QuitRequested and the engine code under test reach the input manager through this slot.
    SetManagerSlot(kInputManagerSlot, input);

    const char* prefix = "ZentroTests.Native::";
    // Joins the class prefix and the method name into the "Namespace.Class::Method" form by which
    // Mono looks up internal calls.
    auto add = [prefix](const char* name, const void* body) {
        mono_add_internal_call((std::string(prefix) + name).c_str(), body);
    };
    // The casts drop the function types, so each signature has to be kept in step with its managed
    // declaration by hand.
    add("BeginReports", reinterpret_cast<const void*>(&BeginReports));
    add("EndReports", reinterpret_cast<const void*>(&EndReports));
    add("BeginConsole", reinterpret_cast<const void*>(&BeginConsole));
    add("EndConsole", reinterpret_cast<const void*>(&EndConsole));
    add("MakeTextAsset", reinterpret_cast<const void*>(&MakeTextAsset));
    add("DestroyNative", reinterpret_cast<const void*>(&DestroyNative));
    add("OperationState", reinterpret_cast<const void*>(&OperationState));
    add("OperationReferenceCount", reinterpret_cast<const void*>(&OperationReferenceCount));
    add("DownloadReferenceCount", reinterpret_cast<const void*>(&DownloadReferenceCount));
    // The managed name differs from the C++ one here, since SetDownloadLimits is already the
    // engine function that the wrapper calls.
    add("SetDownloadLimits", reinterpret_cast<const void*>(&SetLimitsOfDownloads));
    add("ResetDownloadLimits", reinterpret_cast<const void*>(&ResetDownloadLimits));
    add("SetGrantedAuthorizationModes", reinterpret_cast<const void*>(&SetGrantedAuthorizationModes));
    add("ResetAuthorization", reinterpret_cast<const void*>(&ResetAuthorization));
    add("AuthorizationDialog", reinterpret_cast<const void*>(&AuthorizationDialog));
    add("HideFlags", reinterpret_cast<const void*>(&HideFlags));
    add("QuitRequested", reinterpret_cast<const void*>(&QuitRequested));
    add("ExceptionLocation", reinterpret_cast<const void*>(&ExceptionLocation));
    add("WaitForDownload", reinterpret_cast<const void*>(&WaitForDownload));
    add("RunFrame", reinterpret_cast<const void*>(&RunFrame));
    add("WaitResumes", reinterpret_cast<const void*>(&WaitResumes));
    add("WaitReleases", reinterpret_cast<const void*>(&WaitReleases));
    add("ReportFromNativeThread", reinterpret_cast<const void*>(&ReportFromNativeThread));
    add("ServerUrl", reinterpret_cast<const void*>(&ServerUrl));
}
}

// Nothing in the code above calls SetUp; it is handed to the managed test host here.
ZENTRO_MANAGED_TEST_SETUP(SetUp);
