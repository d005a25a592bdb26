#pragma once
// A block source for reading: the reader cursor of BinaryReader borrows one block at a time from
// it. Blocks are numbered from 0; block i covers the positions [i * BlockSize(), (i + 1) *
// BlockSize()) and its valid bytes end at the source's length.

#include <cstddef>
#include <cstdint>
#include <string>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    // Copies size bytes at position straight from the source, bypassing any cache.
    virtual void ReadBytes(void* destination, size_t position, size_t size) = 0;
    // The block's bytes: end = begin + the block's valid length. A block past the end of the
    // source has no valid bytes (begin == end).
    virtual void LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t BlockSize() const = 0;
    // Names the source in messages.
    virtual std::string SourceName() const = 0;
    virtual size_t Length() const = 0;
    // The whole content in one piece; sources without one report the error and give null.
    virtual const void* GetAddressOfMemory();
};

// The valid length of a block of blockSize bytes in a source of length bytes: 0 past the end.
inline size_t ValidBytesOfBlock(size_t block, size_t blockSize, size_t length)
{
    // Tested by division first, so that block * blockSize cannot overflow.
    if (blockSize == 0 || block > length / blockSize)
        return 0;
    const size_t start = block * blockSize;
    return length - start < blockSize ? length - start : blockSize;
}
