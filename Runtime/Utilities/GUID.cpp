/*
 * Turns the host's 16 UUID bytes into four words and prints such words as text.
 */
#include "Runtime/Utilities/GUID.h"

#include "Platform/Host/Host.h"

std::string GUIDToString(const GUID& guid)
{
    static const char kHexDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        // Lowest hexadecimal digit first: the word 0x12345678 prints as "87654321".
        for (int digit = 0; digit < 8; ++digit)
            text[size_t(word * 8 + digit)] = kHexDigits[(guid.data[word] >> (4 * digit)) & 0xF];
    }
    return text;
}

GUID CreateGUID()
{
    uint8_t bytes[16];
    Host::GenerateUUID(bytes);
    GUID guid;
    for (int word = 0; word < 4; ++word)
    {
        const uint8_t* b = bytes + 4 * word;
        // Shifts fix the byte order: 01 02 03 04 give 0x04030201.
        guid.data[word] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return guid;
}
