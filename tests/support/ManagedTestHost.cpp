// The shared pieces of the managed test programs' native set-up (ManagedTestHost.h).

#include "support/ManagedTestHost.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Filled by KeepLogMessage through the log callback and emptied by TakeLog. It is independent of
// s_Reports, which the log message hook fills, so both kinds of capture can run at once.
std::string s_CapturedLog;
std::vector<std::string> s_Reports;

void RecordReport(const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
                  int32_t instanceID)
{
    // Mode 0x200, instance 12 and message "lost" give "0x200|12|lost". The message comes last, so
    // a '|' inside it cannot be mistaken for the first two separators.
    s_Reports.push_back(FormatString("0x%x|%d|%s", mode, instanceID, message));
}

void KeepLogMessage(const char* message, const char* /*stackTrace*/, int32_t /*logType*/)
{
    s_CapturedLog += message;
    s_CapturedLog += '\n';
}
}

void ManagedTests::CaptureLog()
{
    SetLogCallback(&KeepLogMessage, false);
}

MonoString* ManagedTests::TakeLog()
{
    // The managed string is made before the clear, which would otherwise leave nothing to hand
    // over.
    MonoString* taken = ScriptingStringNewFromStd(s_CapturedLog);
    s_CapturedLog.clear();
    return taken;
}

void ManagedTests::BeginReports()
{
    // Drops what an earlier BeginReports without an EndReports left behind.
    s_Reports.clear();
    SetLogMessageHook(&RecordReport);
}

MonoArray* ManagedTests::EndReports()
{
    // Unhooked first: the array is sized from s_Reports, so nothing logged during the allocations
    // below may lengthen the list.
    SetLogMessageHook(nullptr);
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), s_Reports.size());
    for (size_t i = 0; i < s_Reports.size(); ++i)
        mono_array_setref(array, i, ScriptingStringNewFromStd(s_Reports[i]));
    s_Reports.clear();
    return array;
}

void ManagedTests::ProduceManagers(std::initializer_list<std::pair<int32_t, int32_t>> slotsAndClasses)
{
    // The cast is unchecked, so each class ID must name a class derived from GameManager.
    for (auto [slot, classID] : slotsAndClasses)
        SetManagerSlot(slot, static_cast<GameManager*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal)));
}

std::string ManagedTests::MakeTemporaryFolder(const char* prefix)
{
    const char* const root = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so pattern holds the
    // real folder name afterwards.
    std::string pattern = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        fprintf(stderr, "cannot make the temporary folder %s: %s\n", pattern.c_str(), strerror(errno));
        std::exit(1);
    }
    // Removed with what the tests wrote into it when the program ends (main returns or exit).
    static std::vector<std::string> s_Made;
    // Registered once, with the first folder. s_Made is constructed before the handler is
    // registered, so at exit the handler runs before the vector is destroyed.
    if (s_Made.empty())
        std::atexit([] {
            // With an error code remove_all reports failure instead of throwing, so one stubborn
            // folder does not keep the others from being removed.
            std::error_code ignored;
            for (const std::string& folder : s_Made)
                std::filesystem::remove_all(folder, ignored);
        });
    s_Made.push_back(pattern);
    return pattern;
}

MonoArray* ManagedTests::IntArray(const std::vector<int32_t>& values)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_set(array, int32_t, i, values[i]);
    return array;
}

MonoArray* ManagedTests::FloatArray(const std::vector<float>& values)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_set(array, float, i, values[i]);
    return array;
}

MonoArray* ManagedTests::MaterialSlots(MonoObject* renderer)
{
    auto* native = static_cast<Renderer*>(ScriptingObjectToNativeOfClass(renderer, Renderer::kClassID));
    // One entry is added per slot, so index i of the result is material slot i. A null native
    // object leaves the list empty and gives an array of length 0.
    std::vector<int32_t> slots;
    if (native != nullptr)
        for (const PPtr<Zentro::Material>& slot : native->GetMaterials())
            slots.push_back(slot.GetInstanceID());
    return IntArray(slots);
}
