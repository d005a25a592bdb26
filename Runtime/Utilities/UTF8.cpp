#include "Runtime/Utilities/UTF8.h"

#include <cstddef>

namespace
{
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kMaxLegalCodePoint = 0x10FFFF;

// The number of trailing bytes a lead byte announces; 4 and 5 are never legal.
int TrailingByteCount(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Whether the first `available` bytes of a sequence of `length` bytes can begin a legal sequence:
// with available == length this is the full legality test.
bool IsLegalUtf8Prefix(const uint8_t* bytes, int available, int length)
{
    if (length > 4)
        return false;
    const uint8_t lead = bytes[0];
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    for (int i = 1; i < available; ++i)
    {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    }
    if (available >= 2)
    {
        const uint8_t second = bytes[1];
        switch (lead)
        {
        case 0xE0: if (second < 0xA0) return false; break;
        case 0xED: if (second > 0x9F) return false; break;
        case 0xF0: if (second < 0x90) return false; break;
        case 0xF4: if (second > 0x8F) return false; break;
        default: break;
        }
    }
    return true;
}

constexpr uint32_t kOffsetsFromUtf8[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                          0x03C82080u, 0xFA082080u, 0x82082080u};
}

bool ConvertUtf8ToUtf16(std::string_view text, std::vector<uint16_t>& output)
{
    // One unit per input byte is always enough: no sequence gives more units than it has bytes.
    output.resize(text.size());
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = source + text.size();
    size_t written = 0;
    while (source < end)
    {
        const int trailing = TrailingByteCount(*source);
        const int length = trailing + 1;
        const ptrdiff_t available = end - source;
        if (length > available)
        {
            // Cut off by the end of the text: the units so far stand, unless what is there can
            // never become legal.
            if (!IsLegalUtf8Prefix(source, int(available), length))
            {
                output.clear();
                return false;
            }
            break;
        }
        if (!IsLegalUtf8Prefix(source, length, length))
        {
            output.clear();
            return false;
        }
        uint32_t value = 0;
        for (int i = 0; i < length; ++i)
        {
            value = (value << 6) + source[i];
        }
        value -= kOffsetsFromUtf8[trailing];
        source += length;

        if (value < 0x10000)
            output[written++] = (value >= 0xD800 && value <= 0xDFFF) ? uint16_t(kReplacementCharacter) : uint16_t(value);
        else if (value <= kMaxLegalCodePoint)
        {
            value -= 0x10000;
            output[written++] = uint16_t(0xD800 + (value >> 10));
            output[written++] = uint16_t(0xDC00 + (value & 0x3FF));
        }
        else
            output[written++] = uint16_t(kReplacementCharacter);
    }
    output.resize(written);
    return true;
}
