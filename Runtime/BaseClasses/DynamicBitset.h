#pragma once
// A fixed-size set of bits in 32-bit words: bit i is bit (i mod 32) of word i / 32, and the words
// beyond the bit count stay zero.

#include <cstddef>
#include <cstdint>
#include <vector>

class DynamicBitset
{
public:
    // Sizes the set to bitCount bits, all clear.
    void Resize(size_t bitCount);
    void Clear() { Resize(0); }

    void Set(size_t bit)
    {
        if (bit < m_BitCount)
            m_Words[bit >> 5] |= 1u << (bit & 31);
    }
    // Bits at or beyond the bit count read as clear.
    bool Test(size_t bit) const { return bit < m_BitCount && (m_Words[bit >> 5] >> (bit & 31) & 1u) != 0; }

    size_t GetBitCount() const { return m_BitCount; }
    size_t GetWordCount() const { return m_Words.size(); }

private:
    size_t m_BitCount = 0;
    std::vector<uint32_t> m_Words;
};
