#pragma once
// One reporting function for every error, warning, assertion and log line of the engine. Reports
// go to the console (standard output) with the file and line that made them, and to the log
// callback that the script layer registers.

#include <cstdint>
#include <string>

// Mode bits of a report. The log type handed to the callback is derived from them (LogTypeForMode).
enum LogMessageMode : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeImportError = 0x40,
    kLogModeImportWarning = 0x80,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeCompileError = 0x800,
    kLogModeCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeMayIgnoreLineNumber = 0x4000,
    kLogModeInternal = 0x8000,
    kLogModeException = 0x20000,

    // Internal failures: out of memory, allocator or registry corruption.
    kLogModeInternalError = kLogModeInternal | kLogModeFatal | kLogModeError, // 0x8011
};

// Log types as the callback receives them.
enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

LogType LogTypeForMode(int32_t mode);

void ReportLogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                      int32_t instanceID, int32_t identifier);
void ReportLogMessageString(const std::string& message, int32_t errorNumber, const char* file, int32_t line,
                            int32_t mode, int32_t instanceID, int32_t identifier);

// printf to standard output, then flush.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a multi-line text line by line, skipping empty lines.
void PrintLinesToConsole(const char* text);

// The one log callback: (message, stack trace, log type). Unless fromAnyThread is set it only
// sees reports made on the main thread. Null removes it.
using LogCallback = void (*)(const char* message, const char* stackTrace, int32_t logType);
void SetLogCallback(LogCallback callback, bool fromAnyThread);

// A hook that sees every report first and may fill a stack trace for the callback, text to
// append to the console output, and replace file and line. Null removes it.
using LogMessageHook = void (*)(const char* message, std::string& stackTrace, std::string& consoleExtra,
                                int32_t errorNumber, std::string& file, int32_t& line, int32_t mode,
                                int32_t instanceID);
void SetLogMessageHook(LogMessageHook hook);

// File names in reports are project-relative (the build strips the source folder from __FILE__).
#define ZENTRO_REPORT(message, mode, instanceID) \
    ReportLogMessageString(message, 0, __FILE__, __LINE__, mode, instanceID, 0)

#define ErrorString(message) ZENTRO_REPORT(message, kLogModeError, 0)
#define ErrorStringObject(message, object) ZENTRO_REPORT(message, kLogModeError, (object) ? (object)->GetInstanceID() : 0)
#define WarningString(message) ZENTRO_REPORT(message, kLogModeScriptingWarning, 0)
#define LogString(message) ZENTRO_REPORT(message, kLogModeLog, 0)

// Reports made with the source file text and line that the engine's messages are known by.
#define ErrorStringAt(message, file, line) ReportLogMessageString(message, 0, file, line, kLogModeError, 0, 0)

// A programmer error: reported as an assertion with the condition's text; execution goes on.
#define ZENTRO_ASSERT(condition)                                                              \
    do {                                                                                      \
        if (!(condition))                                                                     \
            ReportLogMessage("Assertion failed: " #condition, 0, __FILE__, __LINE__, kLogModeAssert, 0, 0); \
    } while (0)
