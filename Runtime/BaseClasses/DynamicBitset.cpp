/*
 * Sizes the set in whole 32-bit words: 33 bits take 2, 0 bits none.
 */
#include "Runtime/BaseClasses/DynamicBitset.h"

void DynamicBitset::Resize(size_t bitCount)
{
    m_BitCount = bitCount;
    m_Words.assign((bitCount + 31) / 32, 0u);
}
