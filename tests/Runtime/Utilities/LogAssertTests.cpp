/*
 * Sends messages through ReportLogMessage and checks the exact console text, what the callback
 * receives and what the hook can change. The callback is a plain function with no context
 * argument, so it stores its calls in the global g_Received, which SetUp empties. Callback and
 * hook stay installed until replaced, so TearDown removes both to keep tests independent. A
 * ConsoleCapture has to exist before the report whose output it collects.
 */
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/ConsoleCapture.h"

namespace
{
// Holds the texts as strings, so a record does not depend on the callback's pointers staying valid
// after the call.
struct CallbackRecord
{
    std::string message;
    std::string stackTrace;
    int32_t type;
};

// Has no lock: the test that reports from another thread joins it before reading.
std::vector<CallbackRecord> g_Received;

void RecordingCallback(const char* message, const char* stackTrace, int32_t type)
{
    g_Received.push_back({message, stackTrace, type});
}

void ReentrantCallback(const char* message, const char* stackTrace, int32_t type)
{
    RecordingCallback(message, stackTrace, type);
    // Reports again from inside the callback. If that report were delivered, it would call this
    // function again without end.
    ReportLogMessage("inner", 0, "Inner/File", 9, kLogModeError, 0, 0);
}

class LogAssertTest : public testing::Test
{
protected:
    void SetUp() override { g_Received.clear(); }
    void TearDown() override
    {
        SetLogCallback(nullptr, false);
        SetLogMessageHook(nullptr);
    }
};

TEST_F(LogAssertTest, ConsoleFormWithAndWithoutErrorNumber)
{
    {
        ConsoleCapture capture;
        ReportLogMessage("x", 0, "Foo/Bar", 5, kLogModeError, 0, 0);
        EXPECT_EQ(capture.Take(), "x\n \n(Filename: Foo/Bar Line: 5)\n\n");
    }
    {
        ConsoleCapture capture;
        ReportLogMessage("x", 3, "Foo/Bar", 5, kLogModeError, 0, 0);
        EXPECT_EQ(capture.Take(), "x\n \n(Error: 3 Filename: Foo/Bar Line: 5)\n\n");
    }
}

TEST_F(LogAssertTest, CallbackReceivesMessageEmptyStackTraceAndType)
{
    SetLogCallback(RecordingCallback, false);
    ConsoleCapture capture;
    ReportLogMessage("x", 0, "Foo/Bar", 5, kLogModeError, 0, 0);
    capture.Take();
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].message, "x");
    EXPECT_EQ(g_Received[0].stackTrace, "");
    EXPECT_EQ(g_Received[0].type, kLogTypeError);
}

TEST_F(LogAssertTest, LogTypeFollowsModePrecedence)
{
    // Several rows set more than one bit to fix which wins: 0x3 combines 0x1 (error) and 0x2
    // (assert) and must give error, while 0x20001 must give exception although 0x1 is set. A mode
    // of 0 counts as a plain log.
    const struct
    {
        int32_t mode;
        LogType expected;
    } cases[] = {
        {0x1, kLogTypeError},      {0x10, kLogTypeError},     {0x40, kLogTypeError},   {0x100, kLogTypeError},
        {0x800, kLogTypeError},    {0x2000, kLogTypeError},   {0x8011, kLogTypeError}, {0x4100, kLogTypeError},
        {0x2, kLogTypeAssert},     {0x3, kLogTypeError},      {0x80, kLogTypeWarning}, {0x200, kLogTypeWarning},
        {0x1000, kLogTypeWarning}, {0x4200, kLogTypeWarning}, {0x4, kLogTypeLog},      {0x4400, kLogTypeLog},
        {0, kLogTypeLog},          {0x20001, kLogTypeException}, {0x20000, kLogTypeException},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogTypeForMode(c.mode), c.expected) << "mode 0x" << std::hex << c.mode;
}

TEST_F(LogAssertTest, ReportFromCallbackIsDropped)
{
    SetLogCallback(ReentrantCallback, false);
    ConsoleCapture capture;
    ReportLogMessage("outer", 0, "Outer/File", 1, kLogModeLog, 0, 0);
    EXPECT_EQ(capture.Take(), "outer\n \n(Filename: Outer/File Line: 1)\n\n");
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].message, "outer");
}

TEST_F(LogAssertTest, OtherThreadsReachTheCallbackOnlyWhenAllowed)
{
    for (bool fromAnyThread : {false, true})
    {
        g_Received.clear();
        SetLogCallback(RecordingCallback, fromAnyThread);
        ConsoleCapture capture;
        std::thread worker([] { ReportLogMessage("from worker", 0, "W/File", 2, kLogModeError, 0, 0); });
        worker.join();
        // The console gets the message in both passes; the flag decides just whether the callback
        // is called.
        EXPECT_EQ(capture.Take(), "from worker\n \n(Filename: W/File Line: 2)\n\n");
        EXPECT_EQ(g_Received.size(), fromAnyThread ? 1u : 0u);
    }
}

TEST_F(LogAssertTest, HookMayReplaceFileLineAndAppendConsoleText)
{
    SetLogCallback(RecordingCallback, false);
    SetLogMessageHook([](const char*, std::string& stackTrace, std::string& consoleExtra, int32_t, std::string& file,
                         int32_t& line, int32_t, int32_t) {
        stackTrace = "trace";
        consoleExtra = "extra\n";
        file = "Hooked/File";
        line = 77;
    });
    ConsoleCapture capture;
    ReportLogMessage("m", 0, "Foo/Bar", 5, kLogModeLog, 0, 0);
    // The extra text follows the message line directly. The hook's stack trace is missing here
    // because it goes to the callback.
    EXPECT_EQ(capture.Take(), "m\nextra\n \n(Filename: Hooked/File Line: 77)\n\n");
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].stackTrace, "trace");
}

TEST_F(LogAssertTest, PrintLinesToConsoleSkipsEmptyLines)
{
    ConsoleCapture capture;
    // Both \r and \n end a line, so \r\n leaves an empty line between them, which is skipped like
    // the others.
    PrintLinesToConsole("\r\nfirst\r\n\nsecond\rthird\n\n");
    EXPECT_EQ(capture.Take(), "first\nsecond\nthird\n");
}

TEST_F(LogAssertTest, ReportMacrosNameProjectRelativeFiles)
{
    ConsoleCapture capture;
    ErrorString("relative");
    const std::string out = capture.Take();
    // The line number is left out of the comparison, so edits above do not break the test.
    EXPECT_NE(out.find("(Filename: tests/Runtime/Utilities/LogAssertTests.cpp Line: "), std::string::npos) << out;
}
}
