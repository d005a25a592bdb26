#pragma once
// The engine class that a managed class stands for.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

// Walking from the class through its parents: the first class in namespace "ZentroEngine" whose
// name is a registered engine class name gives that class ID ("ScriptableObject" reads as
// "MonoBehaviour"); -1 when the walk finds none.
int32_t ClassIDOfManagedType(MonoClass* klass);
