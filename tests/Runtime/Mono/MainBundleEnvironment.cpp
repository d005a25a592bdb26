// The main bundle's runtime, and the native bodies of the fixtures' internal calls.

#include <mono/metadata/loader.h>

#include <cstdio>
#include <string>

#include "MainBundleEnvironment.h"
#include "MonoTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"

int g_ChecksThenCountsCalls = 0;

namespace
{
void RaiseNull()
{
    RaiseNullException();
}

void RaiseOutOfRange(int32_t index)
{
    RaiseOutOfRangeException("Index %d is out of range (max %d)", index, 3);
}

void RaiseSecurity()
{
    RaiseSecurityException("No access to %s", "the preferences");
}

// The managed string becomes a plain buffer in an inner scope, so that the text object is gone
// when the raise leaves this frame.
void RaiseZentro(MonoString* text)
{
    char buffer[256];
    {
        const std::string converted = ScriptingStringToCpp(text);
        snprintf(buffer, sizeof(buffer), "%s", converted.c_str());
    }
    RaiseZentroException("%s", buffer);
}

void RaiseSystemFormat()
{
    RaiseSystemException("FormatException", "Bad format: %s", "12x");
}

void RaiseMissingClass()
{
    RaiseManagedException("System", "NoSuchException", "fell back to %s", "System.Exception");
}

void RaiseLongMessage()
{
    RaiseOutOfRangeException("%06000d", 7);
}

// Every check comes before the state changes: a refused call leaves the count alone.
int32_t ChecksThenCounts(int32_t value)
{
    if (value < 0)
        RaiseOutOfRangeException("value %d is negative", value);
    return ++g_ChecksThenCountsCalls;
}

void RegisterFixtureCalls()
{
    mono_add_internal_call("Fixtures.NativeRaise::RaiseNull", reinterpret_cast<const void*>(&RaiseNull));
    mono_add_internal_call("Fixtures.NativeRaise::RaiseOutOfRange", reinterpret_cast<const void*>(&RaiseOutOfRange));
    mono_add_internal_call("Fixtures.NativeRaise::RaiseSecurity", reinterpret_cast<const void*>(&RaiseSecurity));
    mono_add_internal_call("Fixtures.NativeRaise::RaiseZentro", reinterpret_cast<const void*>(&RaiseZentro));
    mono_add_internal_call("Fixtures.NativeRaise::RaiseSystemFormat",
                           reinterpret_cast<const void*>(&RaiseSystemFormat));
    mono_add_internal_call("Fixtures.NativeRaise::RaiseMissingClass",
                           reinterpret_cast<const void*>(&RaiseMissingClass));
    mono_add_internal_call("Fixtures.NativeRaise::RaiseLongMessage", reinterpret_cast<const void*>(&RaiseLongMessage));
    mono_add_internal_call("Fixtures.NativeRaise::ChecksThenCounts", reinterpret_cast<const void*>(&ChecksThenCounts));
}

testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment(ZENTRO_TEST_BUNDLE, &RegisterFixtureCalls));
}

const std::vector<std::string>& MainAssemblies()
{
    // Index 1 exists but is never loaded; the not-an-assembly and the missing file come last.
    static const std::vector<std::string> names = {"ZentroEngine.dll", "SecondEntry.dll", "ScriptFixtures.dll"};
    return names;
}
