/*
 * Keeps one installed row table in two file-level variables and turns managed wrappers into native
 * objects for the internal-call bodies. The setter stores the pointer and copies no row, so the
 * rows must outlive every use of what the getter returns.
 */
#include "Runtime/Mono/InternalCallTable.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
const InternalCallRow* s_Rows = nullptr;
size_t s_RowCount = 0;
}

void SetInternalCallTable(const InternalCallRow* rows, size_t count)
{
    s_Rows = rows;
    // A null table forces the count to 0, so a loop up to the count does not touch the null
    // pointer.
    s_RowCount = rows != nullptr ? count : 0;
}

const InternalCallRow* GetInternalCallTable(size_t& count)
{
    count = s_RowCount;
    return s_Rows;
}

Object* ScriptingObjectToNativeOfClass(MonoObject* wrapper, int32_t classID)
{
    if (wrapper == nullptr)
        return nullptr;
    // A cached address is taken without the class test.
    if (Object* cached = GetWrapperCachedPtr(wrapper))
        return cached;
    Object* found = PPtr<Object>(GetWrapperInstanceID(wrapper)).Resolve();
    if (found == nullptr || !Object::InheritsFromClass(found, classID))
        return nullptr;
    return found;
}

Object* ScriptingObjectToNativeOrRaise(MonoObject* wrapper, int32_t classID)
{
    Object* native = ScriptingObjectToNativeOfClass(wrapper, classID);
    if (native == nullptr)
        RaiseNullException();
    return native;
}
