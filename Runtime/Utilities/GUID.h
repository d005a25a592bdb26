#pragma once
// 128-bit unique identifiers: four 32-bit words.

#include <cstdint>
#include <string>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};
};

// 32 lowercase hexadecimal characters: 8 per word, words in order, each word's least significant
// hexadecimal digit first.
std::string GUIDToString(const GUID& guid);
// A new identifier from the platform's UUID generator (its 16 bytes read as four little-endian words).
GUID CreateGUID();
