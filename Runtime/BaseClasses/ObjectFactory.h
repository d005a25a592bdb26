#pragma once
// The factories of the object classes. A factory takes its object's memory through the
// allocator's fast path inline, where the class's size and alignment are constants; that path is
// compiled only into the files that include this one (those that register a class or make objects
// of one directly), not into every file that knows Object.

#include "Runtime/Allocator/MemoryManagerFast.h"
#include "Runtime/BaseClasses/BaseObject.h"

template <class T>
Object* Object::ProduceInstance(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = memory_allocate_fixed<sizeof(T), alignof(T)>(label, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) T(label, mode);
}
