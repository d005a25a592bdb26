#pragma once
// The shader system's IDs of the property names scripts pass (material.SetColor("_Tint", ...)),
// remembered by the string object that held them, and the main colour's ID: the script host's
// caches for the rendering bindings, whose calls look a name up on every call.

#include <cstdint>
#include <cstring>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace ScriptingPropertyNames
{
// Names a script passed lately, by the string object that held them: scripts pass the same
// literal on every call (material.color names "_Color"). An entry is only taken when the text is
// the same as well, so a string object that moved or was collected and replaced finds nothing
// wrong; one table per thread, as the property registry is used from the main thread.
struct RecentPropertyName
{
    static constexpr int32_t kMaxLength = 20;
    const MonoString* string = nullptr;
    uint32_t registry = 0; // the property registry's generation the ID belongs to
    int32_t length = -1;
    int32_t id = -1;
    mono_unichar2 chars[kMaxLength] = {}; // initialised, so the table needs no first-use guard
};
// An entry's place is then one shift of its index.
static_assert(sizeof(RecentPropertyName) == 64, "a remembered name fills 64 bytes");
constexpr size_t kRecentPropertyNames = 64;
inline thread_local RecentPropertyName t_RecentPropertyNames[kRecentPropertyNames];

inline RecentPropertyName& RecentEntry(const MonoString* name)
{
    const auto address = reinterpret_cast<uintptr_t>(name);
    return t_RecentPropertyNames[(address >> 4) % kRecentPropertyNames];
}

inline bool SameBlock(const mono_unichar2* a, const mono_unichar2* b)
{
    uint64_t left;
    uint64_t right;
    std::memcpy(&left, a, sizeof(left));
    std::memcpy(&right, b, sizeof(right));
    return left == right;
}

// Four characters at a time, the last four overlapping those before when the length is no
// multiple of four: property names are short, and "_Color" takes two comparisons.
[[gnu::always_inline]] inline bool SameChars(const mono_unichar2* a, const mono_unichar2* b, int32_t length)
{
    if (length < 4)
    {
        for (int32_t i = 0; i < length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    const int32_t last = length - 4;
    if (length <= 8)
        return SameBlock(a, b) && SameBlock(a + last, b + last);
    for (int32_t i = 0; i < last; i += 4)
        if (!SameBlock(a + i, b + i))
            return false;
    return SameBlock(a + last, b + last);
}

// The name looked up and remembered, when the table did not know it; kept out of the remembered
// path, whose frame then holds no name buffer.
[[gnu::noinline]] int32_t RememberScriptingPropertyID(MonoString* name, int32_t length, const mono_unichar2* chars);

// The main colour's ID ("_Color", what material.color sets), looked up once per registry
// generation; per thread, as the remembered names are.
struct RememberedMainColor
{
    uint32_t registry = 0; // no generation is 0: the first call looks the name up
    int32_t id = -1;
};
inline thread_local RememberedMainColor t_MainColor;

[[gnu::noinline]] int32_t RememberScriptingMainColorID();
} // namespace ScriptingPropertyNames

// The shader system's ID of a property named by a script: -1 for null; short ASCII names are
// narrowed on the stack, anything else goes through the runtime's UTF-8 conversion. Inline in
// each binding, as the remembered case is a few comparisons. The text is asked for first, so that
// little is kept across the runtime's calls.
[[gnu::always_inline]] inline int32_t ScriptingPropertyID(MonoString* name)
{
    if (name == nullptr)
        return -1;
    const int32_t length = mono_string_length(name);
    const mono_unichar2* chars = mono_string_chars(name);
    const ScriptingPropertyNames::RecentPropertyName& recent = ScriptingPropertyNames::RecentEntry(name);
    if (recent.string == name && recent.registry == FastPropertyName::GetRegistryGeneration() &&
        recent.length == length && ScriptingPropertyNames::SameChars(recent.chars, chars, length))
        return recent.id;
    return ScriptingPropertyNames::RememberScriptingPropertyID(name, length, chars);
}

// The main colour's ID when it is remembered for the registry's generation (false when it is to be
// looked up), for a binding whose usual call is to stay a tail call.
[[gnu::always_inline]] inline bool RememberedScriptingMainColorID(int32_t& id)
{
    id = ScriptingPropertyNames::t_MainColor.id;
    return ScriptingPropertyNames::t_MainColor.registry == FastPropertyName::GetRegistryGeneration();
}

[[gnu::always_inline]] inline int32_t ScriptingMainColorID()
{
    if (ScriptingPropertyNames::t_MainColor.registry == FastPropertyName::GetRegistryGeneration())
        return ScriptingPropertyNames::t_MainColor.id;
    return ScriptingPropertyNames::RememberScriptingMainColorID();
}

