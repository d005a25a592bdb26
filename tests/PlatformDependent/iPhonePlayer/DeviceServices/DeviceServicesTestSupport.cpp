// Native set-up of the device-service tests: the player's services installed as the player installs
// them, and test-only internal calls that play the platform and native code.

#include <gtest/gtest.h>
#include <mono/metadata/loader.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "Classes/AppController.h"
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTests.h"

namespace
{
// True from a CaptureConsole until the TakeConsole that collects its text; googletest allows one
// stdout capture at a time, so both functions check this flag first.
bool s_Capturing = false;

void CaptureConsole()
{
    // Starting a second capture while one runs is a fatal error in googletest, so a repeated call
    // keeps the running capture and the text gathered so far.
    if (!s_Capturing)
        testing::internal::CaptureStdout();
    s_Capturing = true;
}

MonoString* TakeConsole()
{
    if (!s_Capturing)
        return ScriptingStringNew("");
    s_Capturing = false;
    return ScriptingStringNewFromStd(testing::internal::GetCapturedStdout());
}

// Wraps the integer 7 in the given number of one-element arrays by recursion: 0 gives 7, and 2
// gives [[7]]. The count must not be negative, since the recursion ends only at 0.
ScriptMessageValue Nested(int32_t levels)
{
    if (levels == 0)
        return ScriptMessageValue::Integer(7);
    std::vector<ScriptMessageValue> inner;
    inner.push_back(Nested(levels - 1));
    return ScriptMessageValue::Array(std::move(inner));
}

// The first character picks the kind, the second is skipped unchecked and the rest is the data:
// "i:5" gives the integer 5, "a:3" the array [0, 1, 2] and "n:1" the array [7].
ScriptMessageValue ParseArgument(const std::string& text)
{
    // Text of two characters or fewer has no data, which atoi reads as 0: "a:" gives an empty
    // array and "s:" an empty text.
    const std::string data = text.size() > 2 ? text.substr(2) : "";
    switch (text.empty() ? ' ' : text[0])
    {
        case 'i': return ScriptMessageValue::Integer(std::atoi(data.c_str()));
        case 'f': return ScriptMessageValue::Float(std::strtof(data.c_str(), nullptr));
        case 's': return ScriptMessageValue::Text(data);
        case 'a':
        {
            std::vector<ScriptMessageValue> values;
            for (int32_t i = 0; i < std::atoi(data.c_str()); ++i)
                values.push_back(ScriptMessageValue::Integer(i));
            return ScriptMessageValue::Array(std::move(values));
        }
        case 'n': return Nested(std::atoi(data.c_str()));
        default:
        {
            // An empty argument or an unlisted letter lands here, and the data becomes the raw
            // kind number, so a test can queue kinds that the cases above don't build.
            ScriptMessageValue value;
            value.kind = std::atoi(data.c_str());
            // Data a kind without a value must ignore.
            value.intValue = 99;
            value.text = "ignored";
            return value;
        }
    }
}

void QueueMessage(MonoString* objectName, MonoString* methodName, MonoString* argument)
{
    GetSendMessageQueue().Append(ScriptingStringToCpp(objectName).c_str(), ScriptingStringToCpp(methodName).c_str(),
                                 ParseArgument(ScriptingStringToCpp(argument)));
}

void QueueMessageFromThread(MonoString* objectName, MonoString* methodName, int32_t value)
{
    // The strings are converted on the calling thread, so the new thread touches no Mono object.
    const std::string object = ScriptingStringToCpp(objectName);
    const std::string method = ScriptingStringToCpp(methodName);
    std::thread other([&] { GetSendMessageQueue().Append(object.c_str(), method.c_str(), ScriptMessageValue::Integer(value)); });
    // Joining before the return keeps the locals captured by reference alive, and the message is
    // already queued when the managed test goes on.
    other.join();
}

int32_t QueuedMessageCount()
{
    return static_cast<int32_t>(GetSendMessageQueue().GetCount());
}

MonoBoolean RunScriptMessageStep()
{
    void (*step)() = GetPlayerLoopHooks().deliverScriptMessages;
    // Returning 0 lets the managed test tell a missing step from a step that ran.
    if (step == nullptr)
        return 0;
    step();
    return 1;
}

template <class Function>
void Add(const char* method, Function* body)
{
    // Mono finds the call by this "Namespace.Class::Method" name. The cast below drops the
    // signature, so the managed declaration must match the C++ function by hand.
    const std::string name = std::string("ZentroTests.ServicesNative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpDeviceServiceTests()
{
    // The player's hooks, as zentro-player installs them before its start-up.
    InstallPlayerServices(PlayerOptions());

    Add("CaptureConsole", &CaptureConsole);
    Add("TakeConsole", &TakeConsole);
    Add("QueueMessage", &QueueMessage);
    Add("QueueMessageFromThread", &QueueMessageFromThread);
    Add("QueuedMessageCount", &QueuedMessageCount);
    Add("RunScriptMessageStep", &RunScriptMessageStep);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpDeviceServiceTests);
