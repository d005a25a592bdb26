/*
 * Slow path behind the inline name caches: a name the calling thread's table does not hold is
 * looked up in the property registry, then written over whatever entry shares its slot. Both
 * remembering functions stamp the ID with the registry generation, so it counts as remembered only
 * while that generation lasts.
 */
#include "Runtime/Mono/ScriptingPropertyNames.h"

namespace ScriptingPropertyNames
{
namespace
{
[[gnu::noinline]] int32_t LookUpPropertyID(MonoString* name, int32_t length, const mono_unichar2* chars)
{
    // At most 255 characters, so the terminator still fits the 256-byte buffer.
    if (length <= 255)
    {
        char narrow[256];
        bool ascii = true;
        for (int32_t i = 0; i < length && ascii; ++i)
        {
            ascii = chars[i] < 128;
            narrow[i] = static_cast<char>(chars[i]);
        }
        if (ascii)
        {
            narrow[length] = '\0';
            return FastPropertyName::Init(narrow);
        }
    }
    char* text = mono_string_to_utf8(name);
    const int32_t id = FastPropertyName::Init(text != nullptr ? text : "");
    mono_free(text);
    return id;
}
}

int32_t RememberScriptingPropertyID(MonoString* name, int32_t length, const mono_unichar2* chars)
{
    // Read before the look-up: the ID belongs to the generation the look-up started in.
    const uint32_t registry = FastPropertyName::GetRegistryGeneration();
    const int32_t id = LookUpPropertyID(name, length, chars);
    // A name too long for an entry is looked up on every call and leaves the slot as it was.
    if (length <= RecentPropertyName::kMaxLength)
    {
        RecentPropertyName& recent = RecentEntry(name);
        recent.string = name;
        recent.registry = registry;
        recent.length = length;
        recent.id = id;
        std::memcpy(recent.chars, chars, static_cast<size_t>(length) * sizeof(mono_unichar2));
    }
    return id;
}

int32_t RememberScriptingMainColorID()
{
    const uint32_t registry = FastPropertyName::GetRegistryGeneration();
    t_MainColor.id = FastPropertyName::Init("_Color");
    t_MainColor.registry = registry;
    return t_MainColor.id;
}

} // namespace ScriptingPropertyNames
