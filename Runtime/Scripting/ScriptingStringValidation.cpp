/*
 * Walks a text sequence by sequence, taking the length from the lead byte and decoding the value,
 * and refuses it at the first sequence that breaks the rule.
 */
#include "Runtime/Scripting/ScriptingStringValidation.h"

#include <cstdint>
#include <cstring>

bool IsValidScriptingStringText(const char* text)
{
    if (text == nullptr)
        return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t left = strlen(text);
    while (left > 0)
    {
        uint32_t value = *p;
        size_t length;
        if (value < 0x80)
        {
            ++p;
            --left;
            continue;
        }
        // 0x80-0xBF can't start a sequence, and 0xC0 and 0xC1 could only spell values below 0x80.
        if (value < 0xC2)
            return false;
        if (value < 0xE0)
        {
            value &= 0x1F;
            length = 2;
        }
        else if (value < 0xF0)
        {
            value &= 0x0F;
            length = 3;
        }
        else if (value < 0xF8)
        {
            value &= 0x07;
            length = 4;
        }
        else if (value < 0xFC)
        {
            value &= 0x03;
            length = 5;
        }
        else if (value < 0xFE)
        {
            value &= 0x01;
            length = 6;
        }
        else
            return false;
        // A sequence cut off by the end of the text.
        if (length > left)
            return false;
        // The XOR strips a trailing byte's marker: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        for (size_t i = 1; i < length; ++i)
            value = (value << 6) | (p[i] ^ 0x80u);
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return false;
        p += length;
        left -= length;
    }
    return true;
}
