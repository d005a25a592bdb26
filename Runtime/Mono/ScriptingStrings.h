#pragma once
// Strings across the boundary: managed strings are UTF-16, engine texts UTF-8.

#include <string>

#include "Runtime/Mono/MonoTypes.h"

// A managed string of the UTF-8 text (null reads as empty); the empty managed string, never null,
// when the runtime can't make one of the text (invalid UTF-8).
MonoString* ScriptingStringNew(const char* text);
MonoString* ScriptingStringNewFromCpp(const char* text);
MonoString* ScriptingStringNewFromStd(const std::string& text);
// The UTF-8 text of a managed string; null gives the empty text.
std::string ScriptingStringToCpp(MonoString* string);
