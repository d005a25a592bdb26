/*
 * Exercises the hash map from instance IDs to objects through its public calls, with made-up
 * addresses as values. Keys -1 and -2 stand for empty and deleted buckets, so neither can be
 * stored. The bucket counts pin the sizing policy: sizes are powers of two from 32 up, erasing
 * merely marks buckets, and a later insertion does the resizing. The last test replays a long
 * random sequence against a standard map to cover what the hand-picked cases miss.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// The map never looks at its values; distinct fake addresses keep the checks readable.
Object* Value(int32_t id) { return reinterpret_cast<Object*>(static_cast<uintptr_t>(static_cast<uint32_t>(id)) << 4); }

TEST(InstanceIDMap, ReservedKeysAreNeverEnteredNorFound)
{
    InstanceIDMap map(32);
    EXPECT_FALSE(map.Insert(-1, Value(1)));
    EXPECT_FALSE(map.Insert(-2, Value(2)));
    // Looking up the empty or deleted key must not match an empty or deleted bucket.
    EXPECT_EQ(map.Find(-1), nullptr);
    // Leaves a deleted bucket behind, so the lookup of -2 below has something it could wrongly
    // match.
    ASSERT_TRUE(map.Insert(-12, Value(-12)));
    ASSERT_TRUE(map.Erase(-12));
    EXPECT_EQ(map.Find(-2), nullptr);
    EXPECT_EQ(map.GetLiveCount(), 0u);
}

TEST(InstanceIDMap, AnIDAlreadyPresentKeepsItsFirstEntry)
{
    InstanceIDMap map(32);
    EXPECT_TRUE(map.Insert(20000, Value(1)));
    EXPECT_FALSE(map.Insert(20000, Value(2)));
    EXPECT_EQ(map.Find(20000), Value(1));
    EXPECT_EQ(map.GetLiveCount(), 1u);
    EXPECT_FALSE(map.Erase(20002));
}

TEST(InstanceIDMap, StartsAtTheRequestedPowerOfTwo)
{
    EXPECT_EQ(InstanceIDMap().GetBucketCount(), 131072u);
    // Requests are rounded up to a power of two with a floor of 32, so 1 gives 32 and 33 gives 64.
    EXPECT_EQ(InstanceIDMap(1).GetBucketCount(), 32u);
    EXPECT_EQ(InstanceIDMap(33).GetBucketCount(), 64u);
}

TEST(InstanceIDMap, GrowsBeforeMoreThanHalfTheBucketsAreUsed)
{
    struct Row
    {
        int inserted;
        size_t buckets;
    };
    // Growth picks the smallest power of two whose half exceeds the live count + 1.
    const Row rows[] = {{16, 32}, {17, 64}, {32, 64}, {33, 128}, {64, 128}, {65, 256}};
    for (const Row& row : rows)
    {
        InstanceIDMap map(32);
        // Keys run -12, -14 and so on, which keeps them even and clear of the reserved -1 and -2.
        // The 17th entry would fill more than half of 32 buckets, so the size becomes 64.
        for (int i = 1; i <= row.inserted; ++i)
            ASSERT_TRUE(map.Insert(-10 - 2 * i, Value(i)));
        EXPECT_EQ(map.GetBucketCount(), row.buckets) << row.inserted;
        for (int i = 1; i <= row.inserted; ++i)
            EXPECT_EQ(map.Find(-10 - 2 * i), Value(i));
    }
}

TEST(InstanceIDMap, DeletedBucketsCountTowardGrowthAndAreDroppedByTheRebuild)
{
    InstanceIDMap map(32);
    for (int32_t id = 2; id <= 32; id += 2)
        map.Insert(id, Value(id));
    for (int32_t id = 2; id <= 20; id += 2)
        map.Erase(id);
    // 6 live + 10 deleted: the next insertion rebuilds at 32 buckets without the deleted ones.
    ASSERT_TRUE(map.Insert(100, Value(100)));
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.GetLiveCount(), 7u);
    for (int32_t id = 2; id <= 20; id += 2)
        EXPECT_EQ(map.Find(id), nullptr);
    for (int32_t id = 22; id <= 32; id += 2)
        EXPECT_EQ(map.Find(id), Value(id));
    // Room for 9 more before the next growth.
    for (int32_t id = 200; id < 218; id += 2)
        map.Insert(id, Value(id));
    // 7 + 9 = 16 used buckets is exactly half of 32, which is still allowed.
    EXPECT_EQ(map.GetBucketCount(), 32u);
}

TEST(InstanceIDMap, ErasingMostOfALargeMapShrinksItAtTheNextInsertion)
{
    InstanceIDMap map;
    for (int32_t i = 1; i <= 40000; ++i)
        map.Insert(-10 - 2 * i, Value(i));
    for (int32_t i = 1001; i <= 40000; ++i)
        map.Erase(-10 - 2 * i);
    EXPECT_EQ(map.GetBucketCount(), 131072u); // erasing alone never rebuilds
    // Halving goes on at 8192, a fifth of which is 1638, and stops at 4096, whose fifth of 819 is
    // below the 1000 live entries.
    ASSERT_TRUE(map.Insert(5000, Value(5000)));
    // Halved while 1000 live entries stay below a fifth of the size: 4096 buckets.
    EXPECT_EQ(map.GetBucketCount(), 4096u);
    EXPECT_EQ(map.GetLiveCount(), 1001u);
    for (int32_t i = 1; i <= 1000; ++i)
        ASSERT_EQ(map.Find(-10 - 2 * i), Value(i)) << i;
    EXPECT_EQ(map.Find(-10 - 2 * 1001), nullptr);
    EXPECT_EQ(map.Find(5000), Value(5000));
}

TEST(InstanceIDMap, ShrinksNeverBelowThirtyTwoBuckets)
{
    InstanceIDMap map(1024);
    map.Insert(2, Value(2));
    map.Insert(4, Value(4));
    map.Erase(2);
    map.Insert(6, Value(6));
    // The one entry left before the last insertion is below a fifth of 32 too, so the floor is
    // what stops the halving.
    EXPECT_EQ(map.GetBucketCount(), 32u);
    EXPECT_EQ(map.Find(4), Value(4));
    EXPECT_EQ(map.Find(6), Value(6));
}

TEST(InstanceIDMap, EnumerationVisitsEachLiveEntryOnce)
{
    InstanceIDMap map(64);
    for (int32_t id = 2; id <= 40; id += 2)
        map.Insert(id, Value(id));
    // Removes 2, 8, 14 and so on up to 38, seven of the twenty keys, so 13 must be visited.
    for (int32_t id = 2; id <= 40; id += 6)
        map.Erase(id);
    std::unordered_map<int32_t, int> seen;
    map.ForEach([&](int32_t id, Object* value) {
        EXPECT_EQ(value, Value(id));
        ++seen[id];
    });
    EXPECT_EQ(seen.size(), map.GetLiveCount());
    for (const auto& [id, times] : seen)
    {
        EXPECT_EQ(times, 1);
        EXPECT_NE((id - 2) % 6, 0);
    }
}

TEST(InstanceIDMap, AgreesWithAReferenceMapUnderRandomInsertAndErase)
{
    InstanceIDMap map(32);
    std::unordered_map<int32_t, Object*> reference;
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> pick(-3000, 3000);
    for (int step = 0; step < 60000; ++step)
    {
        const int32_t id = pick(random) * 2; // even, like every instance ID
        // -2 is the deleted key, which the map refuses while the reference would take it. -1
        // cannot come up, since the drawn IDs are even.
        if (id == 0 || id == -2)
            continue;
        // About a third of the steps erase. Both maps keep the first value of a key they already
        // hold, so the results can be compared call by call.
        if (random() % 3 == 0)
            EXPECT_EQ(map.Erase(id), reference.erase(id) == 1);
        else
            EXPECT_EQ(map.Insert(id, Value(step)), reference.emplace(id, Value(step)).second);
        ASSERT_EQ(map.GetLiveCount(), reference.size());
    }
    for (int32_t id = -6000; id <= 6000; id += 2)
    {
        auto found = reference.find(id);
        ASSERT_EQ(map.Find(id), found != reference.end() ? found->second : nullptr) << id;
    }
    EXPECT_GE(map.GetBucketCount(), 32u);
    EXPECT_LE(map.GetLiveCount() * 2, map.GetBucketCount());
}
}
