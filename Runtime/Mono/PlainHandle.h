#pragma once
// The native record behind a plain-handle wrapper (a managed object that owns something that is not
// an engine object): the address in the wrapper's first field, "m_Ptr". The field is found by name
// on the wrapper's own class, so one helper serves every handle class.

#include "Runtime/Mono/MonoIncludes.h"

// The handle field of the wrapper's class, remembered for the class last asked about on this thread
// (handles are polled every frame; finalizers ask on their own thread).
inline MonoClassField* PlainHandleField(MonoObject* wrapper)
{
    thread_local MonoClass* s_Class = nullptr;
    thread_local MonoClassField* s_Field = nullptr;
    MonoClass* klass = mono_object_get_class(wrapper);
    if (klass != s_Class)
    {
        s_Field = mono_class_get_field_from_name(klass, "m_Ptr");
        s_Class = klass;
    }
    return s_Field;
}

// Null for a null wrapper, a class without the field, or a cleared field.
template <class T>
T* GetPlainHandle(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoClassField* field = PlainHandleField(wrapper);
    if (field == nullptr)
        return nullptr;
    T* record = nullptr;
    mono_field_get_value(wrapper, field, &record);
    return record;
}

// Stores the address (null clears it); nothing for a null wrapper or a class without the field.
inline void SetPlainHandle(MonoObject* wrapper, void* record)
{
    if (wrapper == nullptr)
        return;
    MonoClassField* field = PlainHandleField(wrapper);
    if (field != nullptr)
        mono_field_set_value(wrapper, field, &record);
}
