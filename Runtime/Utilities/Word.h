#pragma once
// Text helpers shared by the whole engine. Engine strings are byte strings holding UTF-8; case
// handling is ASCII only (bytes outside A-Z and a-z are left alone).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

char ToLowerAscii(char c);
char ToUpperAscii(char c);

// Compares the lower-cased bytes one by one (as unsigned bytes) and returns the difference of the
// first pair that differs, else 0; a text that ends first sorts first. Null reads as "".
int StrICmp(const char* a, const char* b);
inline int StrICmp(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()); }

// Whether text starts with prefix (compares as many bytes as the prefix has).
bool BeginsWith(const char* text, const char* prefix);

// printf-style formatting into a 10240-byte buffer: longer results are cut to 10239 bytes.
constexpr int kFormatStringMaxLength = 10240;
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list arguments);

std::string IntToString(int32_t value);
// Decimal parse: leading blanks, an optional sign, digits; 0 when there are none. Values beyond
// the int range are clamped to it.
int StringToInt(const char* text);
// An optional sign, decimal digits, optionally "." and more digits (no exponent), accumulated in
// double precision and returned as a float. consumed (when given) receives the characters read.
float StringToFloat(const char* text, int* consumed = nullptr);

std::string ConcatCStrings(const char* a, const char* b);

// Replaces every occurrence of find in text, scanning forward from start; the search goes on
// behind each inserted replacement, so a replacement that contains find is not replaced again.
// An empty find does nothing.
void ReplaceString(std::string& text, const std::string& find, const std::string& replacement, size_t start = 0);
