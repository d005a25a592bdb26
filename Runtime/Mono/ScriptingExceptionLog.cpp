/*
 * Turns a managed exception into one engine log report. A managed helper first splits the
 * exception into message and raw stack trace, then a second one post-processes the trace. The
 * source location is searched in the processed text, so post-processing must come first. Message,
 * trace and location then go out in a single report. If extraction itself throws, an error naming
 * the second exception's class is logged instead.
 */
#include "Runtime/Mono/ScriptingExceptionLog.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
constexpr const char* kLocationOpener = "(at ";
constexpr int32_t kExceptionReportMode = kLogModeException | kLogModeScriptingError | kLogModeLog; // 0x20104

// Null when there is no script host or the host has no such method; both callers test for it.
MonoMethod* CommonMethod(int32_t index)
{
    MonoManager* host = GetMonoManagerPtr();
    return host != nullptr ? host->GetCommonClasses().GetMethod(index) : nullptr;
}

// The location that starts at the opener found at position.
ScriptingExceptionLocation ParseLocation(const std::string& trace, size_t position)
{
    ScriptingExceptionLocation location;
    const size_t fileStart = position + strlen(kLocationOpener);
    const size_t colon = trace.find(':', fileStart);
    location.file = trace.substr(fileStart, colon == std::string::npos ? std::string::npos : colon - fileStart);
    ConvertBackslashesToSlashes(location.file);
    if (colon != std::string::npos)
        location.line = static_cast<int32_t>(strtol(trace.c_str() + colon + 1, nullptr, 10));
    return location;
}

bool IsRelative(const std::string& file)
{
    // An empty file name counts as relative, so it is accepted as a location.
    return file.empty() || file[0] != '/';
}
}

ScriptingExceptionLocation ExtractExceptionLocation(const std::string& processedStackTrace, const std::string& dataFolder)
{
    size_t position = processedStackTrace.find(kLocationOpener);
    if (position == std::string::npos)
        return ScriptingExceptionLocation();
    const ScriptingExceptionLocation first = ParseLocation(processedStackTrace, position);
    // A prefix test: compare clamps to the file's length, so a path shorter than the data folder
    // just fails to match.
    if (first.file.compare(0, dataFolder.size(), dataFolder) == 0 || IsRelative(first.file))
        return first;
    // The first location is absolute and outside the data folder, so the first relative one after
    // it wins. With data folder "/P/Assets", a trace naming "/lib/Core.cs:10" and then
    // "Assets/Foo.cs:42" yields the second. Searching from position + 1 steps past the opener just
    // handled.
    while ((position = processedStackTrace.find(kLocationOpener, position + 1)) != std::string::npos)
    {
        ScriptingExceptionLocation later = ParseLocation(processedStackTrace, position);
        if (IsRelative(later.file))
            return later;
    }
    // No later location is relative, so the first one is still better than none.
    return first;
}

std::string PostprocessStackTrace(const char* rawStackTrace)
{
    MonoMethod* postprocess = CommonMethod(kCommonPostprocessStacktrace);
    if (postprocess == nullptr)
        return std::string();
    MonoBoolean strip = 1;
    // mono_runtime_invoke takes reference arguments as the object pointer itself but value types
    // by address, hence &strip.
    void* arguments[] = {ScriptingStringNew(rawStackTrace), &strip};
    MonoObject* exception = nullptr;
    // Passing &exception makes a managed throw come back here as an object; the caller then gets
    // an empty trace.
    MonoObject* result = mono_runtime_invoke(postprocess, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        console_printf("Failed to postprocess stacktrace\n");
        return std::string();
    }
    return ScriptingStringToCpp(reinterpret_cast<MonoString*>(result));
}

void LogScriptingException(MonoObject* exception, int32_t instanceID, const std::string& prefix)
{
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    if (MonoMethod* extract = CommonMethod(kCommonExtractStringFromException))
    {
        // The two string slots are passed by address because the managed method writes its results
        // into them.
        void* arguments[] = {exception, &message, &stackTrace};
        MonoObject* second = nullptr;
        mono_runtime_invoke(extract, nullptr, arguments, &second);
        if (second != nullptr)
        {
            ErrorString(std::string("Couldn't extract exception string from exception (another exception of class '") +
                        mono_class_get_name(mono_object_get_class(second)) +
                        "' was thrown while processing the stack trace)");
            return;
        }
    }

    std::string text = ScriptingStringToCpp(message);
    if (!prefix.empty())
        text = prefix + text;
    const std::string rawTrace = ScriptingStringToCpp(stackTrace);
    std::string processedTrace;
    ScriptingExceptionLocation location;
    // With no raw trace the managed call is skipped and the location stays at its default.
    if (!rawTrace.empty())
    {
        processedTrace = PostprocessStackTrace(rawTrace.c_str());
        location = ExtractExceptionLocation(processedTrace, GetDataPath());
    }
    // The engine's report has no separate stack-trace text: the trace follows the message.
    std::string report = text;
    // If post-processing failed, the report is the message alone, with no trailing newline.
    if (!processedTrace.empty())
        report += "\n" + processedTrace;
    ReportLogMessage(report.c_str(), 0, location.file.c_str(), location.line, kExceptionReportMode, instanceID, 0);
}
