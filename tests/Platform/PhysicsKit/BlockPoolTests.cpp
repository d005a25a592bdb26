#include "Platform/PhysicsKit/BlockPool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using PhysicsKitMemory::BlockPool;

// The chunks the pool holds, so that a test sees every chunk go back. They come from one arena
// in rising addresses: the pool keeps its chunks in address order and takes the lowest free place
// first, so a test that names which block comes next needs its second chunk above its first (the
// system allocator may hand out either order).
std::set<void*> s_Chunks;
alignas(64) char s_Arena[64 * 1024];
size_t s_ArenaUsed = 0;

void* AllocateChunk(size_t size, int alignment)
{
    const size_t align = static_cast<size_t>(alignment);
    const size_t start = (s_ArenaUsed + align - 1) / align * align;
    if (start + size > sizeof(s_Arena))
    {
        ADD_FAILURE() << "the test arena cannot hold a chunk of " << size << " bytes";
        return nullptr;
    }
    s_ArenaUsed = start + size;
    void* chunk = s_Arena + start;
    s_Chunks.insert(chunk);
    return chunk;
}

void ReleaseChunk(void* chunk)
{
    EXPECT_EQ(s_Chunks.erase(chunk), 1u) << "a chunk released twice or never allocated";
}

class BlockPoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Chunks.clear();
        s_ArenaUsed = 0;
    }
    void TearDown() override { EXPECT_TRUE(s_Chunks.empty()) << "the pool kept chunks after its end"; }
};

TEST_F(BlockPoolTest, BlocksAreWholeLinesInTheOrderTakenAndTheLowestFreePlaceIsTakenFirst)
{
    BlockPool pool(100, &AllocateChunk, &ReleaseChunk);
    ASSERT_EQ(pool.GetBlockSize(), 128u);
    std::vector<char*> blocks;
    for (size_t i = 0; i < BlockPool::kBlocksPerChunk + 2; ++i)
        blocks.push_back(static_cast<char*>(pool.Take()));
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    for (size_t i = 1; i < BlockPool::kBlocksPerChunk; ++i)
        EXPECT_EQ(blocks[i] - blocks[i - 1], 128) << "block " << i << " does not follow the one before";
    for (char* block : blocks)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % BlockPool::kLine, 0u);

    // A freed place is taken again before any later one, in either chunk.
    pool.Give(blocks[5]);
    pool.Give(blocks[3]);
    EXPECT_EQ(pool.Take(), blocks[3]);
    EXPECT_EQ(pool.Take(), blocks[5]);
    for (char* block : blocks)
        pool.Give(block);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}

TEST_F(BlockPoolTest, AnEmptyChunkGoesBackAtOnceAndTheOthersStay)
{
    BlockPool pool(64, &AllocateChunk, &ReleaseChunk);
    std::vector<void*> blocks;
    for (size_t i = 0; i < 2 * BlockPool::kBlocksPerChunk + 1; ++i)
        blocks.push_back(pool.Take());
    ASSERT_EQ(pool.GetChunkCount(), 3u);
    // Empty the middle chunk: it goes, the first and the last stay and keep their blocks.
    for (size_t i = BlockPool::kBlocksPerChunk; i < 2 * BlockPool::kBlocksPerChunk; ++i)
        pool.Give(blocks[i]);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(s_Chunks.size(), 2u);
    pool.Give(blocks.back());
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // The pool's end releases the chunk still in use (TearDown checks).
}
}
