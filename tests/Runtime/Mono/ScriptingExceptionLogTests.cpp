/*
 * Checks how a managed exception becomes a log report with message, file, line, mode and object
 * ID. The fixture installs a log hook that copies reports into a shared vector, runs a script
 * call, and returns the report for the test to compare with the fixture source. Other tests feed
 * hand-written traces to the location extractor and the postprocessor, or read the trace text that
 * managed code builds. The hook has to be in place before the call and gone before the script host
 * is torn down.
 */
#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "MainBundleEnvironment.h"
#include "MonoTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"

namespace
{
// What the engine's log received: the message hook sees every report with its file, line, mode
// and object.
struct Report
{
    std::string message;
    std::string file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
};
// File-level because the hook is a plain function pointer and cannot carry the fixture with it.
// Whatever counts reports must empty this first.
std::vector<Report> s_Reports;

// Copies the text into the report, so it stays readable after the logging call has returned and
// its buffers are gone.
void RecordReport(const char* message, std::string&, std::string&, int32_t, std::string& file, int32_t& line,
                  int32_t mode, int32_t instanceID)
{
    s_Reports.push_back({message, file, line, mode, instanceID});
}

// Serves both as the file name expected in traces and as the file in which the expected lines are
// looked up, so the two cannot drift apart.
const std::string kFixtureSource = ZENTRO_TEST_FIXTURE_SOURCE;

class ScriptingExceptionLog : public ScriptHostFixture
{
protected:
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        // Takes up the console output of loading the assemblies, so it does not mix with the
        // test's own.
        ConsoleCapture capture;
        m_Manager = LoadManager(MainAssemblies());
        capture.Take();
        s_Reports.clear();
        // Installed last, after the load and the clear, so a test starts with an empty list.
        SetLogMessageHook(&RecordReport);
    }
    void TearDown() override
    {
        // Removed before the base teardown, so nothing logged while the host shuts down is
        // recorded.
        SetLogMessageHook(nullptr);
        ScriptHostFixture::TearDown();
    }

    // The -1 accepts any parameter count, so the name should not be overloaded in the fixture
    // class.
    MonoMethod* StaticMethod(const char* className, const char* name)
    {
        return mono_class_get_method_from_name(m_Manager->FindClass(className, "Fixtures"), name, -1);
    }
    // Runs the call with the console captured and returns the one report it made.
    template <class Call>
    Report OnlyReport(Call call)
    {
        s_Reports.clear();
        ConsoleCapture capture;
        call();
        m_Console = capture.Take();
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns
        // a value. With no report the next line returns an empty one instead of calling front() on
        // an empty vector, and the caller's comparisons go on.
        EXPECT_EQ(s_Reports.size(), 1u) << m_Console;
        return s_Reports.empty() ? Report{} : s_Reports.front();
    }

    MonoManager* m_Manager = nullptr;
    std::string m_Console;
};

TEST_F(ScriptingExceptionLog, AThrowIsReportedWithItsMessageFileAndLine)
{
    MonoObject* calls = m_Manager->InstantiateScriptingClass(m_Manager->FindClass("Calls", "Fixtures"));
    const Report report = OnlyReport([&] { EXPECT_EQ(CallInstanceMethod(calls, "Throws", nullptr, nullptr), nullptr); });
    EXPECT_EQ(report.message.substr(0, report.message.find('\n')),
              "InvalidOperationException: thrown by Calls.Throws");
    EXPECT_EQ(report.file, kFixtureSource);
    // Expected lines are found by their marker text, so editing the fixture source does not break
    // the numbers.
    EXPECT_EQ(report.line, LineContaining(kFixtureSource, "MARK:Throws"));
    EXPECT_EQ(report.mode, 0x20104);
    EXPECT_EQ(report.instanceID, 0) << "not an engine object";
    // The processed trace follows the message: the frame with its location, no runtime offsets.
    const std::string frame = "Fixtures.Calls.Throws () (at " + kFixtureSource + ":" +
                              std::to_string(report.line) + ")\n";
    EXPECT_NE(report.message.find(frame), std::string::npos) << report.message;
    EXPECT_EQ(report.message.find("[0x"), std::string::npos) << report.message;
    EXPECT_EQ(report.message.find("(wrapper"), std::string::npos) << report.message;
    EXPECT_NE(m_Console.find("(Filename: " + kFixtureSource + " Line: " + std::to_string(report.line) + ")"),
              std::string::npos)
        << m_Console;
}

TEST_F(ScriptingExceptionLog, AnEngineObjectsThrowCarriesItsInstanceID)
{
    Object* native = Make(18);
    MonoObject* wrapper = BindScriptingObject(
        m_Manager->InstantiateScriptingClass(m_Manager->FindClass("ScriptComponent", "Fixtures")), native);
    // The fourth argument is the engine object the report is attributed to. The test above passes
    // null there and gets ID 0.
    const Report report = OnlyReport([&] { CallInstanceMethod(wrapper, "Throws", nullptr, native); });
    EXPECT_EQ(report.instanceID, native->GetInstanceID());
    EXPECT_EQ(report.line, LineContaining(kFixtureSource, "MARK:ComponentThrows"));
}

TEST_F(ScriptingExceptionLog, AnInnerExceptionNamesTheMessageAndLeadsTheTrace)
{
    const Report report = OnlyReport([&] { CallStaticMethod(StaticMethod("Nested", "Throw"), nullptr); });
    EXPECT_EQ(report.message.substr(0, report.message.find('\n')), "ArgumentException: inner problem");
    EXPECT_NE(report.message.find("Rethrow as InvalidOperationException: outer problem\n"), std::string::npos)
        << report.message;
    // The inner frames come first, so the location is the inner throw.
    EXPECT_EQ(report.line, LineContaining(kFixtureSource, "MARK:Inner"));
    // If the inner location were missing, find would give npos, the largest value, and the check
    // would fail. A missing "Rethrow as" would slip through here, but the check above has already
    // looked for it.
    EXPECT_LT(report.message.find(":" + std::to_string(LineContaining(kFixtureSource, "MARK:Inner")) + ")"),
              report.message.find("Rethrow as"));
}

TEST_F(ScriptingExceptionLog, ABlankMessageLeavesTheTypeNameAlone)
{
    const Report report = OnlyReport([&] { CallStaticMethod(StaticMethod("Nested", "ThrowBlankMessage"), nullptr); });
    // The whole first line is the type name, with no colon or space after it.
    EXPECT_EQ(report.message.substr(0, report.message.find('\n')), "FormatException");
}

TEST_F(ScriptingExceptionLog, AFileInsideTheDataFolderIsNamedRelativeToIt)
{
    const Report report = OnlyReport([&] { CallStaticMethod(StaticMethod("InDataFolder", "Throw"), nullptr); });
    EXPECT_EQ(report.file, "Sources/InDataFolder.cs");
    // The report holds only the relative path, so the folder is joined on again to open the
    // source.
    EXPECT_EQ(report.line, LineContaining(PathJoin(TestDataFolder(), "Sources/InDataFolder.cs"), "throw new"));
    EXPECT_EQ(report.message.find(TestDataFolder()), std::string::npos) << report.message;
}

TEST_F(ScriptingExceptionLog, AFailureToReadTheExceptionIsTheOnlyReport)
{
    const Report report = OnlyReport([&] { CallStaticMethod(StaticMethod("Unreadable", "Throw"), nullptr); });
    EXPECT_EQ(report.message, "Couldn't extract exception string from exception (another exception of class "
                              "'NotSupportedException' was thrown while processing the stack trace)");
    EXPECT_EQ(report.mode, kLogModeError);
    EXPECT_EQ(m_Console.find("UnreadableException"), std::string::npos);
}

TEST_F(ScriptingExceptionLog, APrefixGoesInFrontOfTheMessage)
{
    MonoObject* exception = nullptr;
    // The third argument receives the exception, which lets the test log it directly with its own
    // ID and prefix.
    CallStaticMethod(StaticMethod("Calls", "StaticThrows"), nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    const Report report = OnlyReport([&] { LogScriptingException(exception, 77, "Coroutine failed: "); });
    EXPECT_EQ(report.message.substr(0, report.message.find('\n')),
              "Coroutine failed: ArgumentException: thrown by a static method");
    EXPECT_EQ(report.instanceID, 77);
    EXPECT_EQ(report.line, LineContaining(kFixtureSource, "MARK:StaticThrows"));
}

// Needs no script host, because the extractor works on plain text and a data folder path.
TEST(ScriptingExceptionLocation, TheFirstProjectFrameGivesFileAndLine)
{
    struct Row
    {
        std::string trace;
        std::string file;
        int32_t line;
    };
    // A project frame has a relative path or one under the data folder, here "/data". In the first
    // row /outside/A.cs:10 is neither, so Assets/B.cs:20 wins; in the second /data/A.cs:5
    // qualifies and comes first. With no project frame the first location is used, and with no
    // location at all the result is an empty file and line -1.
    const Row rows[] = {
        {"Game.A () (at /outside/A.cs:10)\nGame.B () (at Assets/B.cs:20)\n", "Assets/B.cs", 20},
        {"Game.A () (at /data/A.cs:5)\nGame.B () (at Assets/B.cs:20)\n", "/data/A.cs", 5},
        {"Game.A () (at Assets/A.cs:7)\n", "Assets/A.cs", 7},
        {"Game.A () (at /one/A.cs:1)\nGame.B () (at /two/B.cs:2)\n", "/one/A.cs", 1},
        {"Game.A () (at Assets\\Scripts\\A.cs:3)\n", "Assets/Scripts/A.cs", 3},
        {"Game.A ()\nGame.B ()\n", "", -1},
        {"", "", -1},
    };
    for (const Row& row : rows)
    {
        const ScriptingExceptionLocation location = ExtractExceptionLocation(row.trace, "/data");
        EXPECT_EQ(location.file, row.file) << row.trace;
        EXPECT_EQ(location.line, row.line) << row.trace;
    }
}

TEST_F(ScriptingExceptionLog, PostprocessingTurnsRuntimeFramesIntoLogLines)
{
    const std::string data = TestDataFolder();
    struct Row
    {
        std::string raw;
        std::string processed;
    };
    // A kept frame loses its "at " and its bracketed offset, "in path:line" becomes "(at
    // path:line)", and the line ends in a newline. Blank lines, wrapper frames and the
    // end-of-trace separator vanish. An unknown file name gives no location but leaves the space
    // before it, hence "Game.A () \n".
    const Row rows[] = {
        {"", ""},
        {"\n\n   \n", ""},
        {"  at Game.Thing.Run (System.Int32 count) [0x0001c] in /src/Thing.cs:12 ",
         "Game.Thing.Run (System.Int32 count) (at /src/Thing.cs:12)\n"},
        // Of a run of class-library frames only the last stays, cut before its offset.
        {"at System.A.B () [0x00000] in <0123abcd>:0\nat System.C.D () [0x00001] in <0123abcd>:0\n"
         "at Game.E.F () [0x00002] in /g.cs:3",
         "System.C.D ()\nGame.E.F () (at /g.cs:3)\n"},
        {"at Game.A () [0x00000] in /g.cs:1\nat (wrapper managed-to-native) Game.Native:Call (int)\n"
         "at (wrapper runtime-invoke) object:runtime_invoke_void (object,intptr,intptr,intptr)",
         "Game.A () (at /g.cs:1)\n"},
        // The engine's call-by-name helper and everything below it are left out.
        {"at Game.A () [0x00000] in /g.cs:1\nat ZentroEngine.SetupCoroutine.InvokeMember (object,string,object) "
         "[0x00010] in /e.cs:9\nat Game.Never () [0x00000] in /g.cs:2",
         "Game.A () (at /g.cs:1)\n"},
        {"at Game.A () [0x00000] in C:\\Project\\A.cs:4", "Game.A () (at C:/Project/A.cs:4)\n"},
        {"at Game.A () [0x00000] in " + data + "/Sources/A.cs:4", "Game.A () (at Sources/A.cs:4)\n"},
        {"at Game.A () [0x00000] in <filename unknown>:0", "Game.A () \n"},
        {"at Game.A () [0x00000] in /g.cs:1\n--- End of stack trace from previous location where exception was "
         "thrown ---\nat Game.B () [0x00000] in /g.cs:2",
         "Game.A () (at /g.cs:1)\nGame.B () (at /g.cs:2)\n"},
        {"Rethrow as InvalidOperationException: outer", "Rethrow as InvalidOperationException: outer\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PostprocessStackTrace(row.raw.c_str()), row.processed) << row.raw;

    // Null is the empty text in managed code too.
    MonoBoolean strip = 1;
    // Mono takes reference arguments as the object pointer itself and value types by address, so
    // the first entry is a null string and the second points at the flag.
    void* arguments[] = {nullptr, &strip};
    MonoObject* result = CallMethodByClassName("StackTraceUtility", "PostprocessStacktrace", arguments);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ScriptingStringToCpp(reinterpret_cast<MonoString*>(result)), "");
}

TEST_F(ScriptingExceptionLog, AnUncaughtRaiseFromANativeBodyIsLoggedNotPassedOn)
{
    // The raise ends as a report inside the call, so control comes back here normally.
    const Report report = OnlyReport([&] { CallStaticMethod(StaticMethod("NativeRaise", "RaiseNull"), nullptr); });
    EXPECT_EQ(report.message.substr(0, report.message.find('\n')), "NullReferenceException");
    EXPECT_EQ(report.mode, 0x20104);
}
}

namespace
{
TEST_F(ScriptingExceptionLog, ManagedTracesNameClassMethodParametersAndLocation)
{
    struct Row
    {
        const char* method;
        int argumentCount;
        std::string firstLine;
    };
    // These traces write Class:Method with short type names, such as "WithParameters(Int32,
    // String)", unlike exception frames, which use a dot and a space before the parentheses.
    const Row rows[] = {
        {"Here", 0,
         "Fixtures.Traces:Here() (at " + kFixtureSource + ":" +
             std::to_string(LineContaining(kFixtureSource, "MARK:TraceHere")) + ")\n"},
        {"WithParameters", 2,
         "Fixtures.Traces:WithParameters(Int32, String) (at " + kFixtureSource + ":" +
             std::to_string(LineContaining(kFixtureSource, "MARK:TraceWithParameters")) + ")\n"},
    };
    for (const Row& row : rows)
    {
        MonoMethod* method = mono_class_get_method_from_name(m_Manager->FindClass("Traces", "Fixtures"), row.method,
                                                             row.argumentCount);
        int32_t count = 3;
        void* arguments[] = {&count, ScriptingStringNew("x")};
        const std::string trace = ScriptingStringToCpp(
            reinterpret_cast<MonoString*>(CallStaticMethod(method, row.argumentCount != 0 ? arguments : nullptr)));
        // Keeps the newline in the comparison. Without one, npos + 1 wraps to 0 and the empty
        // result fails the check.
        EXPECT_EQ(trace.substr(0, trace.find('\n') + 1), row.firstLine);
    }
}
}
