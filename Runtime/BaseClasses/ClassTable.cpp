#include "Runtime/BaseClasses/ClassTable.h"

#include <array>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const ClassTableRow kClassTable[kClassTableRowCount] = {
#define ZENTRO_CLASS_TABLE_ROW(id, name, base, abstract, callbacks) {id, #name, ClassID::k##base, abstract, callbacks},
    ZENTRO_CLASS_LIST(ZENTRO_CLASS_TABLE_ROW)
#undef ZENTRO_CLASS_TABLE_ROW
};

const ClassTableRow* FindClassTableRow(int32_t classID)
{
    for (const ClassTableRow& row : kClassTable)
        if (row.classID == classID)
            return &row;
    return nullptr;
}

namespace
{
// The natives of the last RegisterClassTable; the stand-ins consult them when they enter bases,
// which happens later, in Object::InitializeAllClasses.
std::vector<NativeClassRegistration>& Natives()
{
    // Allocated on first use and never deleted, so the list outlives every static object that
    // might still reach it.
    static std::vector<NativeClassRegistration>* natives = new std::vector<NativeClassRegistration>;
    return *natives;
}

const NativeClassRegistration* FindNative(int32_t classID)
{
    for (const NativeClassRegistration& native : Natives())
        if (native.classID == classID)
            return &native;
    return nullptr;
}

void EnterClassFromTable(const ClassTableRow& row);

void EnsureClassEntered(int32_t classID)
{
    // Ends the climb: Object's base is -1, and a base shared by several classes is entered by the
    // first one that needs it.
    if (classID < 0 || Object::FindClassInfo(classID) != nullptr)
        return;
    if (const NativeClassRegistration* native = FindNative(classID))
    {
        if (native->registerClassInfo != nullptr)
            native->registerClassInfo();
        // A class listed in natives never falls back to its table row, even when its register-info
        // is null.
        return;
    }
    if (const ClassTableRow* row = FindClassTableRow(classID))
        EnterClassFromTable(*row);
}

void EnterClassFromTable(const ClassTableRow& row)
{
    EnsureClassEntered(row.baseClassID);
    Object::AddClassInfo(row.classID, row.baseClassID, row.className, 0, nullptr, row.isAbstract);
}

// One register-info per row, for the classes without a native implementation.
template <size_t Row>
void RegisterStandInClassInfo()
{
    EnterClassFromTable(kClassTable[Row]);
}

// The callbacks are plain function pointers without arguments, so each row needs its own function.
// Element i is the instance for row i, which lets kStandIns and kClassTable share one index.
template <size_t... Rows>
constexpr std::array<ClassCallback, sizeof...(Rows)> MakeStandIns(std::index_sequence<Rows...>)
{
    return {&RegisterStandInClassInfo<Rows>...};
}

constexpr std::array<ClassCallback, kClassTableRowCount> kStandIns =
    MakeStandIns(std::make_index_sequence<kClassTableRowCount>());
}

void RegisterClassTable(const NativeClassRegistration* natives, size_t nativeCount)
{
    std::vector<NativeClassRegistration>& kept = Natives();
    kept.assign(natives, natives + nativeCount);
    for (const NativeClassRegistration& native : kept)
        if (FindClassTableRow(native.classID) == nullptr)
            ZENTRO_REPORT(FormatString("Class ID %d has a native implementation but is not in the class table",
                                       native.classID),
                          kLogModeInternalError, 0);

    RegisterMaximumClassID(kPredefinedMaximumClassID);
    for (size_t row = 0; row < kClassTableRowCount; ++row)
    {
        const ClassTableRow& entry = kClassTable[row];
        // Such a class is still entered, by EnsureClassEntered, once a class derived from it
        // registers.
        if (entry.callbacks == kClassHasNoCallbackEntry)
            continue;
        if (const NativeClassRegistration* native = FindNative(entry.classID))
            Object::RegisterClassCallbacks(entry.classID, native->registerClassInfo, native->initializeClass,
                                           native->cleanupClass);
        else
            Object::RegisterClassCallbacks(entry.classID, kStandIns[row], nullptr, nullptr);
    }
}
