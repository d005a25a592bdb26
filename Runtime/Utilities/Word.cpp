/*
 * Compares, formats, parses and edits byte strings without using the locale for letter case. The
 * C-string comparison, parsing and joining functions accept null and treat it as empty text, while
 * the formatting functions need a real format. FormatString and IntToString both end in
 * FormatStringV, so its length limit and its empty result on an encoding error hold for them too.
 */
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

int StrICmp(const char* a, const char* b)
{
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    for (;; ++a, ++b)
    {
        const int ca = static_cast<unsigned char>(ToLowerAscii(*a));
        const int cb = static_cast<unsigned char>(ToLowerAscii(*b));
        if (ca != cb)
            return ca - cb;
        // Both bytes are equal here, so a zero means that both texts ended together.
        if (ca == 0)
            return 0;
    }
}

bool BeginsWith(const char* text, const char* prefix)
{
    if (prefix == nullptr)
        return true;
    if (text == nullptr)
        return *prefix == '\0';
    // strncmp stops at the end of text, so a text shorter than the prefix differs there and is not
    // read further.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Uses up arguments: a caller that needs the list again must copy it first.
std::string FormatStringV(const char* format, va_list arguments)
{
    char buffer[kFormatStringMaxLength];
    // An encoding error leaves the buffer's contents unspecified: give an empty text then.
    if (vsnprintf(buffer, sizeof(buffer), format, arguments) < 0)
        return std::string();
    return std::string(buffer);
}

std::string FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string result = FormatStringV(format, arguments);
    va_end(arguments);
    return result;
}

std::string IntToString(int32_t value)
{
    return FormatString("%i", value);
}

int StringToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // strtol instead of atoi: atoi's result is undefined for values out of range.
    const long value = std::strtol(text, nullptr, 10);
    // Where long is wider than int, strtol can return values that a plain cast would change.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

// Skips no leading blanks, unlike StringToInt. "-2.5x" gives sign -1, value 2 + 5 * 0.1 and
// consumed 4; the "x" stops the scan.
float StringToFloat(const char* text, int* consumed)
{
    const char* const begin = text != nullptr ? text : "";
    const char* p = begin;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
    {
        if (*p == '-')
            sign = -1.0;
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10.0 + double(*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += double(*p - '0') * weight;
            weight *= 0.1;
            ++p;
        }
    }
    if (consumed != nullptr)
        *consumed = int(p - begin);
    return float(sign * value);
}

std::string ConcatCStrings(const char* a, const char* b)
{
    std::string result(a != nullptr ? a : "");
    result += (b != nullptr ? b : "");
    return result;
}

void ReplaceString(std::string& text, const std::string& find, const std::string& replacement, size_t start)
{
    if (find.empty())
        return;
    size_t at = start;
    while (at <= text.size() && (at = text.find(find, at)) != std::string::npos)
    {
        text.replace(at, find.size(), replacement);
        // Turning "a" into "ab" in "aa" moves at to 2 and then 4, giving "abab".
        at += replacement.size();
    }
}
