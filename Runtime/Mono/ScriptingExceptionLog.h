#pragma once
// Turning a managed exception into one entry of the engine's log: message, stack trace, and the
// file and line of the first frame in the project.

#include <cstdint>
#include <string>

#include "Runtime/Mono/MonoTypes.h"

// The report is an exception (mode 0x20104) carrying the instance ID; a non-empty prefix goes in
// front of the message. The managed stack-trace code forms the texts; when it throws itself, only
// that is reported (with the second exception's class).
void LogScriptingException(MonoObject* exception, int32_t instanceID, const std::string& prefix);
// The raw trace as the managed stack-trace code post-processes it (engine frames stripped); empty
// when that code is missing or throws.
std::string PostprocessStackTrace(const char* rawStackTrace);

struct ScriptingExceptionLocation
{
    std::string file;
    int32_t line = -1;
};
// From a processed trace: the file and line of the first "(at file:line)" when that file lies in the
// data folder or is relative, else of the first later one whose file is relative, else the first.
// No location gives an empty file and line -1.
ScriptingExceptionLocation ExtractExceptionLocation(const std::string& processedStackTrace,
                                                    const std::string& dataFolder);
