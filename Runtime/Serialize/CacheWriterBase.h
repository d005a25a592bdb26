#pragma once
// A block sink for writing: the writer cursor of BinaryWriter fills one block at a time and sets
// the final length when it completes.

#include <cstddef>
#include <cstdint>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    // Fixes the final length; false when the sink cannot take it.
    virtual bool SetLength(size_t length) = 0;
    // A block to fill: begin == end (both null) when the sink cannot provide it.
    virtual void LockBlock(size_t block, uint8_t*& begin, uint8_t*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t BlockSize() const = 0;
    virtual std::string SourceName() const = 0;
    virtual size_t Length() const = 0;
    // The whole content in one piece; sinks without one report the error and give null.
    virtual void* GetAddressOfMemory();
};
