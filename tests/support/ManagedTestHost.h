#pragma once
// What the native set-up of the managed test programs shares beside the test clock (ManualClock.h):
// the engine's log kept for the test to take, managers made into their slots, the internal
// calls of a test class, a temporary home folder, and arrays handed back to C#.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "support/ManualClock.h"

namespace ManagedTests
{
// From the call on, every message the engine logs is kept, a line each; TakeLog (an internal call)
// answers what was kept since the last take and forgets it.
void CaptureLog();
MonoString* TakeLog();

// From BeginReports on, every report the engine logs is kept as "mode|instance ID|message" (mode in
// hexadecimal); EndReports (an internal call) stops keeping them and answers them, oldest first.
void BeginReports();
MonoArray* EndReports();

// A new manager of each class in its slot (slot, class ID), as the player makes one its data lacks.
void ProduceManagers(std::initializer_list<std::pair<int32_t, int32_t>> slotsAndClasses);

// The internal calls of one managed class: InternalCalls("ZentroTests.Host").Add("Run", &Run).
class InternalCalls
{
public:
    explicit InternalCalls(const char* managedClass) : m_Class(managedClass) {}

    template <class Function>
    const InternalCalls& Add(const char* method, Function* body) const
    {
        mono_add_internal_call((m_Class + "::" + method).c_str(), reinterpret_cast<const void*>(body));
        return *this;
    }

private:
    std::string m_Class;
};

// A new, empty folder <prefix>-XXXXXX in $TMPDIR (/tmp when unset), removed with its contents when
// the program ends; the program ends with a message when none can be made.
std::string MakeTemporaryFolder(const char* prefix);

MonoArray* IntArray(const std::vector<int32_t>& values);
MonoArray* FloatArray(const std::vector<float>& values);

// An internal call: the instance ID in each material slot of a renderer, none for anything else.
MonoArray* MaterialSlots(MonoObject* renderer);
}
