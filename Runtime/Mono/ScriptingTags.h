#pragma once
// Tag names from scripts.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

// The tag number of the managed string's text; a tag that is not defined raises ZentroException
// "Tag: %s is not defined!" (no destructor-owning local is alive when it does).
int32_t TagFromManagedString(MonoString* tag);
