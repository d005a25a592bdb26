// Script logging: Debug's log lines into the engine's report.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int32_t kScriptLogMode = kLogModeMayIgnoreLineNumber | kLogModeScriptingLog;         // 0x4400
constexpr int32_t kScriptWarningMode = kLogModeMayIgnoreLineNumber | kLogModeScriptingWarning; // 0x4200
constexpr int32_t kScriptErrorMode = kLogModeMayIgnoreLineNumber | kLogModeScriptingError;     // 0x4100

// Level 0 log, 1 warning, anything else error. The context is only named by its instance ID, read
// from the wrapper as it is: a destroyed context still names the object it was.
void Debug_CUSTOM_Internal_Log(int32_t level, MonoString* message, MonoObject* context)
{
    const int32_t mode = level == 0 ? kScriptLogMode : level == 1 ? kScriptWarningMode : kScriptErrorMode;
    const int32_t instanceID = GetWrapperInstanceID(context);
    ReportLogMessageString(ScriptingStringToCpp(message), 0, __FILE__, __LINE__, mode, instanceID, 0);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Debug::Internal_Log", &Debug_CUSTOM_Internal_Log),
};
}

InternalCallRows GetZentroEngineDebugBindings()
{
    return Rows(kRows);
}
