// Asynchronous operation: the managed handle's release.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/PlainHandle.h"

namespace
{
// The managed handle's finalizer (on the runtime's finalizer thread): drops the handle's reference
// of the operation in its first field, once.
void AsyncOperation_CUSTOM_InternalDestroy(MonoObject* self)
{
    AsyncOperation* operation = GetPlainHandle<AsyncOperation>(self);
    if (operation == nullptr)
        return;
    SetPlainHandle(self, nullptr);
    operation->Release();
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.AsyncOperation::InternalDestroy", &AsyncOperation_CUSTOM_InternalDestroy),
};
}

InternalCallRows GetAsyncOperationBindings()
{
    return Rows(kRows);
}
