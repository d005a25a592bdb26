#pragma once
// The physics kit's pool of actor blocks: blocks of one size in chunks of kBlocksPerChunk, each
// block taken from the lowest free place of the chunks (kept by address). Blocks made one after
// another (a level's bodies) lie one after another in the order made, whatever else the engine
// allocates between them, as the bodies of a library user who allocates them in a loop do; the
// library walks its bodies in that order at every step. Not thread-safe: one pool per scene.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PhysicsKitMemory
{
constexpr size_t AlignUp(size_t size, size_t alignment)
{
    return (size + alignment - 1) / alignment * alignment;
}

class BlockPool
{
public:
    static constexpr size_t kLine = 64;
    static constexpr size_t kBlocksPerChunk = 32;

    // The chunks come from allocate (bytes, alignment) and go back to release.
    using AllocateFunction = void* (*)(size_t size, int alignment);
    using ReleaseFunction = void (*)(void* block);

    // Blocks of blockSize bytes rounded up to whole cache lines.
    BlockPool(size_t blockSize, AllocateFunction allocate, ReleaseFunction release);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool();

    void* Take();
    // An empty chunk goes back at once: a scene keeps no memory for bodies it no longer has.
    void Give(void* block);

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    static constexpr uint32_t kFull = 0xFFFFFFFFu;
    struct Chunk
    {
        char* blocks;
        uint32_t used; // bit i: block i is taken
    };
    std::vector<Chunk>::iterator FirstAfter(const char* p);

    size_t m_BlockSize;
    AllocateFunction m_Allocate;
    ReleaseFunction m_Release;
    std::vector<Chunk> m_Chunks; // by address
};
} // namespace PhysicsKitMemory
