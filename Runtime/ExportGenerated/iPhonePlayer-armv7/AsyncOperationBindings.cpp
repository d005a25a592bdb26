// Asynchronous operation: the managed handle's release.

#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// The managed handle's finalizer (on the runtime's finalizer thread): drops the handle's reference
// of the operation in its first field, once.
void AsyncOperation_CUSTOM_InternalDestroy(MonoObject* self)
{
    if (self == nullptr)
        return;
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), "m_Ptr");
    AsyncOperation* operation = nullptr;
    if (field != nullptr)
        mono_field_get_value(self, field, &operation);
    if (operation == nullptr)
        return;
    AsyncOperation* cleared = nullptr;
    mono_field_set_value(self, field, &cleared);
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
