#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// Short ASCII strings cross either way without the runtime's conversion.
constexpr int32_t kFastPathMaxLength = 256;

// A short ASCII text widened on the stack and made in one step; null for any other text. The
// runtime's own conversion allocates and frees a UTF-16 copy for every string (object names are
// read this way every frame).
MonoString* NewAsciiString(MonoDomain* domain, const char* text)
{
    mono_unichar2 units[kFastPathMaxLength];
    int32_t length = 0;
    for (; text[length] != '\0'; ++length)
    {
        const unsigned char byte = static_cast<unsigned char>(text[length]);
        if (length == kFastPathMaxLength || byte >= 128)
            return nullptr;
        units[length] = byte;
    }
    return mono_string_new_utf16(domain, units, length);
}
}

MonoString* ScriptingStringNew(const char* text)
{
    MonoDomain* domain = mono_domain_get();
    if (text == nullptr)
        text = "";
    if (MonoString* string = NewAsciiString(domain, text))
        return string;
    if (MonoString* string = mono_string_new(domain, text))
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
