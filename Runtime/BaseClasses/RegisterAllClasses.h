#pragma once
// Records every engine class with the class registry; runs once at start-up, before
// Object::InitializeAllClasses.

#include <cstddef>

#include "Runtime/BaseClasses/ClassTable.h"

void RegisterAllClasses();

// The hand-kept list of classes with a native implementation, one row per class.
const NativeClassRegistration* GetNativeClassRegistrations(size_t& count);
