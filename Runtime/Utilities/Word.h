#pragma once
// Text helpers shared by the whole engine. Engine strings are byte strings holding UTF-8.

#include <cstdarg>
#include <string>

// printf-style formatting into a 10240-byte buffer: longer results are cut to 10239 bytes.
constexpr int kFormatStringMaxLength = 10240;
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments);
