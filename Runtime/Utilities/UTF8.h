#pragma once
// UTF-8 to UTF-16 conversion.

#include <cstdint>
#include <string_view>
#include <vector>

// Converts UTF-8 text to UTF-16 code units. Surrogate code points and values above U+10FFFF become
// U+FFFD. A legal sequence cut off by the end of the text ends the conversion there and the call
// succeeds with the units before it. Returns false, with the output empty, when the text holds an
// illegal sequence (overlong forms, encoded surrogates, stray trailing bytes, values beyond the
// Unicode range), also when such a sequence is cut off by the end of the text.
bool ConvertUtf8ToUtf16(std::string_view text, std::vector<uint16_t>& output);
