#pragma once
// A pointer-sized word holding either a live object's address or, with the low bit set, an
// instance ID (every instance ID is even, every object address aligned). The first Resolve of an
// ID looks the object up and overwrites the word with its address, so a reference read from a
// file costs one lookup only.

#include <cstdint>

class Object;

class TaggedObjectPointer
{
public:
    TaggedObjectPointer() = default;
    static TaggedObjectPointer FromObject(Object* object);
    static TaggedObjectPointer FromInstanceID(int32_t instanceID);

    // The object; a word holding an ID is resolved (live, else loaded from its file) and then holds
    // the result's address, null when there is none.
    Object* Resolve();
    // The ID with the low bit cleared, or the pointed object's instance ID (0 for null).
    int32_t GetInstanceID() const;
    bool HoldsInstanceID() const { return (m_Word & 1u) != 0; }
    uintptr_t GetWord() const { return m_Word; }

private:
    uintptr_t m_Word = 0;
};

static_assert(sizeof(TaggedObjectPointer) == sizeof(void*), "the tagged word holds an address");
