#pragma once
// The registry's record of one class and the callback types of class registration.

#include <cstdint>
#include <string>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/STLAllocator.h"

class Object;

enum ObjectCreationMode : int32_t
{
    // Main thread; the registry lock is taken for the instance-ID map.
    kCreationModeNormal = 0,
    // Loading thread: an object given an instance ID is not entered into the map; the persistent
    // manager enters it when the main thread integrates it.
    kCreationModeLoadingThread = 1,
    // The caller already holds the registry lock.
    kCreationModeLockHeld = 2,
};

// Class records live for the whole run.
using ClassNameString = std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemPermanent>>;

using ObjectFactory = Object* (*)(MemoryLabel label, ObjectCreationMode mode);
using ClassCallback = void (*)();

struct ClassInfo
{
    const ClassInfo* base = nullptr; // null for a class without a base
    ObjectFactory factory = nullptr; // null for classes that cannot be produced
    int32_t classID = 0;
    ClassNameString className;
    int32_t size = 0; // instance size of the implementation's object; 0 without one
    bool isAbstract = false;
};

// One entry of the class-callback table; all null in an empty entry.
struct ClassCallbacks
{
    ClassCallback registerClassInfo = nullptr;
    ClassCallback initializeClass = nullptr;
    ClassCallback cleanupClass = nullptr;
};
