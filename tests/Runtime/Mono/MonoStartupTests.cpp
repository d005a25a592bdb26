#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <filesystem>

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"

namespace
{
const std::string kDataFolder = PathJoin(ZENTRO_TEST_BUNDLE, "Data");

// A data folder whose Managed folder lacks the core library: the runtime would end the process,
// so the start refuses before it asks the runtime.
TEST(ScriptRuntimeStartup, WithoutTheCoreLibraryThePlayersStartFails)
{
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "zentro-mono-startup-empty";
    std::filesystem::create_directories(empty / "Managed");
    ConsoleCapture capture;
    EXPECT_FALSE(InitializePlayerScriptRuntime(empty.string()));
    const std::string managed = (empty / "Managed").string();
    EXPECT_EQ(capture.Take(), "Mono path[0] = '" + managed + "'\nThe managed folder '" + managed +
                                  "' holds no core library: expected 'mscorlib.dll' there\n   mono intialization failed\n");
    std::filesystem::remove_all(empty);
}

// Without a Managed folder at all, the line before the fatal one names the folder looked for.
TEST(ScriptRuntimeStartup, WithoutTheManagedFolderTheFailureNamesIt)
{
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "zentro-mono-startup-nofolder";
    std::filesystem::remove_all(empty);
    std::filesystem::create_directories(empty);
    ConsoleCapture capture;
    EXPECT_FALSE(InitializePlayerScriptRuntime(empty.string()));
    const std::string managed = (empty / "Managed").string();
    EXPECT_EQ(capture.Take(), "Mono path[0] = '" + managed + "'\nThe managed folder '" + managed +
                                  "' does not exist: expected the script assemblies there\n   mono intialization failed\n");
    std::filesystem::remove_all(empty);
}

int s_HookCalls = 0;

TEST(ScriptRuntimeStartup, ThePlayersStartRunsTheRuntimeUntilItsCleanup)
{
    if (IsScriptRuntimeStarted())
        GTEST_FAIL() << "the runtime runs already: this test needs a process of its own";
    ConsoleCapture capture;
    ASSERT_TRUE(InitializePlayerScriptRuntime(kDataFolder));
    const std::string output = capture.Take();
    EXPECT_EQ(output.rfind("Mono path[0] = '" + kDataFolder + "/Managed'\n", 0), 0u) << output;
    // The requested v2.0 profile is not there: the runtime says so and its own 4.x profile serves.
    EXPECT_NE(output.find("Using default runtime: v4.0.30319"), std::string::npos) << output;
    EXPECT_TRUE(IsScriptRuntimeStarted());
    EXPECT_STREQ(mono_domain_get_friendly_name(mono_get_root_domain()), "Zentro Root Domain");
    EXPECT_NE(mono_class_from_name(mono_get_corlib(), "System", "String"), nullptr);

    SetLogMessageHook([](const char*, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t, int32_t) {
        ++s_HookCalls;
    });
    CleanupScriptingThreads();
    EXPECT_FALSE(IsScriptRuntimeStarted());
    ConsoleCapture after;
    ErrorString("after the cleanup");
    after.Take();
    EXPECT_EQ(s_HookCalls, 0) << "the cleanup removes the log hook";
}
}
