#include "Runtime/Utilities/Word.h"

#include <cstdio>

std::string FormatStringV(const char* format, va_list arguments)
{
    char buffer[kFormatStringMaxLength];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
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
