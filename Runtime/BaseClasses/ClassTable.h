#pragma once
// The engine's classes: ID, name, base and abstract flag of every class, whether or not it has a
// native implementation yet, and the table-driven registration built on it.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassInfo.h"

// Every class ID is below this.
constexpr int32_t kPredefinedMaximumClassID = 221;

enum ClassTableCallbacks : int32_t
{
    // Registered only as the base of other classes (Object, GlobalGameManager).
    kClassHasNoCallbackEntry,
    kClassHasRegisterInfoOnly,
    kClassHasInitializeAndCleanup,
};

struct ClassTableRow
{
    int32_t classID;
    const char* className;
    int32_t baseClassID; // -1 for Object
    bool isAbstract;
    ClassTableCallbacks callbacks;
};

// The rows in recording order: ZENTRO_CLASS_LIST's.
#define ZENTRO_COUNT_CLASS(...) +1
constexpr size_t kClassTableRowCount = 0 ZENTRO_CLASS_LIST(ZENTRO_COUNT_CLASS);
#undef ZENTRO_COUNT_CLASS
extern const ClassTableRow kClassTable[kClassTableRowCount];
const ClassTableRow* FindClassTableRow(int32_t classID);

// A class with a native implementation: its register-info (which enters the class with its size
// and factory, its bases first) and its initialize and clean-up callbacks (null when it has none).
struct NativeClassRegistration
{
    int32_t classID;
    ClassCallback registerClassInfo;
    ClassCallback initializeClass;
    ClassCallback cleanupClass;
};

// Sets the maximum class ID and records the callbacks of every table row that has an entry. A row
// listed in natives records the native callbacks; any other row records a stand-in register-info
// that enters the table's ID, name, base and abstract flag with no factory, so the class answers
// every lookup but producing it reports an error and gives null. Bases are entered through the
// native register-info when there is one, else from the table.
void RegisterClassTable(const NativeClassRegistration* natives, size_t nativeCount);
