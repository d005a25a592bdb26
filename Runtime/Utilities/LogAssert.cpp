/*
 * Carries a report through the optional hook, then to the registered callback and the console, in
 * that order. The hook runs first because the strings it fills are used by the two later steps.
 * Mode bits are reduced to one log type for the callback only; the console text does not show it.
 * The hook and callback pointers are atomics, so they can be replaced while other threads report.
 */
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Utilities/MainThread.h"

namespace
{
// Written by the main thread, read by every thread that reports.
std::atomic<LogCallback> s_LogCallback{nullptr};
std::atomic<bool> s_LogCallbackFromAnyThread{false};
std::atomic<LogMessageHook> s_LogMessageHook{nullptr};

// Set while the current thread is inside a report, so that a report made by the callback, the
// hook or the console output is dropped instead of recursing.
thread_local bool t_InsideReport = false;

FILE* ConsoleStream()
{
    static FILE* stream = stdout;
    return stream;
}
}

LogType LogTypeForMode(int32_t mode)
{
    // The first match wins, so the order of the tests ranks the types: 0x20001 (exception and
    // error) gives an exception, 0x3 (error and assert) gives an error. Plain log bits match no
    // test and fall through to the last return.
    if (mode & kLogModeException)
        return kLogTypeException;
    if (mode & (kLogModeError | kLogModeFatal | kLogModeImportError | kLogModeScriptingError | kLogModeCompileError |
                kLogModeStickyError))
        return kLogTypeError;
    if (mode & kLogModeAssert)
        return kLogTypeAssert;
    if (mode & (kLogModeImportWarning | kLogModeScriptingWarning | kLogModeCompileWarning))
        return kLogTypeWarning;
    return kLogTypeLog;
}

void ReportLogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                      int32_t instanceID, int32_t /*identifier*/)
{
    if (message == nullptr)
        message = "";
    std::string stackTrace, consoleExtra, fileName;
    if (const LogMessageHook hook = s_LogMessageHook.load(std::memory_order_acquire))
    {
        fileName = file != nullptr ? file : "";
        hook(message, stackTrace, consoleExtra, errorNumber, fileName, line, mode, instanceID);
        // From here file points into fileName, which must therefore stay alive and unchanged until
        // the console output below is done.
        file = fileName.c_str();
    }
    if (file == nullptr)
        file = "";

    if (t_InsideReport)
        return;
    t_InsideReport = true;
    const LogType type = LogTypeForMode(mode);

    const LogCallback callback = s_LogCallback.load(std::memory_order_acquire);
    // A report from another thread may skip the callback, but it still reaches the console.
    if (callback != nullptr && (s_LogCallbackFromAnyThread.load(std::memory_order_relaxed) || IsMainThread()))
        callback(message, stackTrace.c_str(), type);

    std::string text = message;
    text += '\n';
    text += consoleExtra;
    // The text always holds a line feed, so the multi-line form is the one printed.
    if (errorNumber != 0)
        console_printf("%s \n(Error: %li Filename: %s Line: %li)\n\n", text.c_str(), (long)errorNumber, file, (long)line);
    else
        console_printf("%s \n(Filename: %s Line: %li)\n\n", text.c_str(), file, (long)line);

    t_InsideReport = false;
}

void ReportLogMessageString(const std::string& message, int32_t errorNumber, const char* file, int32_t line,
                            int32_t mode, int32_t instanceID, int32_t identifier)
{
    ReportLogMessage(message.c_str(), errorNumber, file, line, mode, instanceID, identifier);
}

void console_printf(const char* format, ...)
{
    FILE* stream = ConsoleStream();
    va_list args;
    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
    // Flushed on each call so that the text is not left in the stream's buffer if the process
    // dies.
    fflush(stream);
}

void PrintLinesToConsole(const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    while (*p != '\0')
    {
        while (*p == '\r' || *p == '\n')
            ++p;
        // Line ends at the close of the text lead here: "a\n\nb\n" prints "a" and "b", then stops.
        if (*p == '\0')
            break;
        const size_t length = strcspn(p, "\r\n");
        // The precision limits the output to this line, since p runs on to the end of the whole
        // text.
        console_printf("%.*s\n", (int)length, p);
        p += length;
    }
}

void SetLogCallback(LogCallback callback, bool fromAnyThread)
{
    // The flag is stored before the callback: the release store pairs with the acquire load in
    // ReportLogMessage, so a thread that sees the new callback also sees its flag.
    s_LogCallbackFromAnyThread.store(fromAnyThread, std::memory_order_relaxed);
    s_LogCallback.store(callback, std::memory_order_release);
}

void SetLogMessageHook(LogMessageHook hook) { s_LogMessageHook.store(hook, std::memory_order_release); }
