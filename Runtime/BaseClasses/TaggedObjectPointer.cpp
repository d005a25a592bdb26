/*
 * Keeps an object address or an instance ID in one word, told apart by the low bit. Resolve turns
 * an ID into an address in place, whereas GetInstanceID reads either form and changes nothing.
 */
#include "Runtime/BaseClasses/TaggedObjectPointer.h"

#include "Runtime/BaseClasses/PPtr.h"

namespace
{
int32_t InstanceIDOfWord(uintptr_t word)
{
    return static_cast<int32_t>(static_cast<uint32_t>(word & ~static_cast<uintptr_t>(1)));
}
}

TaggedObjectPointer TaggedObjectPointer::FromObject(Object* object)
{
    TaggedObjectPointer pointer;
    pointer.m_Word = reinterpret_cast<uintptr_t>(object);
    return pointer;
}

TaggedObjectPointer TaggedObjectPointer::FromInstanceID(int32_t instanceID)
{
    // The ID keeps its 32 bits; the word's upper half stays zero.
    TaggedObjectPointer pointer;
    // ID 10 is stored as 11, and clearing the low bit gives 10 again.
    pointer.m_Word = static_cast<uintptr_t>(static_cast<uint32_t>(instanceID)) | 1u;
    return pointer;
}

Object* TaggedObjectPointer::Resolve()
{
    if (HoldsInstanceID())
    {
        Object* object = PPtr<Object>::ResolveInstanceID(InstanceIDOfWord(m_Word));
        // A failed lookup stores null, so the ID is gone and later calls do not retry.
        m_Word = reinterpret_cast<uintptr_t>(object);
        return object;
    }
    return reinterpret_cast<Object*>(m_Word);
}

int32_t TaggedObjectPointer::GetInstanceID() const
{
    if (HoldsInstanceID())
        return InstanceIDOfWord(m_Word);
    const Object* object = reinterpret_cast<const Object*>(m_Word);
    return object != nullptr ? object->GetInstanceID() : kNullInstanceID;
}
