#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// Short ASCII strings are narrowed in place, without the runtime's conversion.
constexpr int32_t kFastPathMaxLength = 256;
}

MonoString* ScriptingStringNew(const char* text)
{
    MonoDomain* domain = mono_domain_get();
    if (MonoString* string = mono_string_new(domain, text != nullptr ? text : ""))
        return string;
    return mono_string_empty(domain);
}

MonoString* ScriptingStringNewFromCpp(const char* text)
{
    return ScriptingStringNew(text);
}

MonoString* ScriptingStringNewFromStd(const std::string& text)
{
    return ScriptingStringNew(text.c_str());
}

std::string ScriptingStringToCpp(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    const int32_t length = mono_string_length(string);
    if (length <= kFastPathMaxLength)
    {
        const mono_unichar2* units = mono_string_chars(string);
        bool ascii = true;
        for (int32_t i = 0; i < length && ascii; ++i)
            ascii = units[i] < 128;
        if (ascii)
        {
            std::string text(static_cast<size_t>(length), '\0');
            for (int32_t i = 0; i < length; ++i)
                text[static_cast<size_t>(i)] = static_cast<char>(units[i]);
            return text;
        }
    }
    char* converted = mono_string_to_utf8(string);
    if (converted == nullptr)
        return std::string();
    std::string text(converted);
    mono_free(converted);
    return text;
}
