#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Allocator/AllocationOwnerTable.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

namespace
{
using Table = AllocationOwnerTable<LowLevelAllocator>;
constexpr size_t kFullPathBytes = Table::kInteriorLevels * Table::kNodeSize + Table::kLeafSize;

const void* Address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

TEST(AllocationOwnerTable, AddressesThatCannotBeHeldAreRefused)
{
    Table table;
    for (uintptr_t address : {uintptr_t(1) << 48, (uintptr_t(1) << 48) + 8, ~uintptr_t(7), uintptr_t(0x1004),
                              uintptr_t(0x1001)})
    {
        EXPECT_FALSE(table.Add(Address(address))) << std::hex << address;
        EXPECT_FALSE(table.Contains(Address(address))) << std::hex << address;
    }
    EXPECT_EQ(table.GetNodeBytes(), 0u);
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(AllocationOwnerTable, EdgesOfTheAddressSpaceAndNeighbours)
{
    Table table;
    const uintptr_t addresses[] = {0x8, (uintptr_t(1) << 48) - 8, uintptr_t(1) << 47, (uintptr_t(1) << 47) - 8,
                                   0x10000, 0xFFF8, 0x7F12'3456'7890,
                                   // the two sides of a leaf's edge
                                   Table::kRegionBytes, Table::kRegionBytes - 8};
    for (uintptr_t address : addresses)
        ASSERT_TRUE(table.Add(Address(address)));
    EXPECT_EQ(table.GetCount(), std::size(addresses));
    for (uintptr_t address : addresses)
    {
        EXPECT_TRUE(table.Contains(Address(address))) << std::hex << address;
        // The neighbouring granules stay free unless registered themselves.
        for (uintptr_t neighbour : {address - 8, address + 8})
        {
            if (std::find(std::begin(addresses), std::end(addresses), neighbour) == std::end(addresses))
            {
                EXPECT_FALSE(table.Contains(Address(neighbour))) << std::hex << neighbour;
            }
        }
    }
    EXPECT_FALSE(table.Remove(Address(0x18)));
    for (uintptr_t address : addresses)
        EXPECT_TRUE(table.Remove(Address(address)));
    EXPECT_FALSE(table.Remove(Address(0x8)));
    EXPECT_EQ(table.GetCount(), 0u);
    // Emptied nodes are released, except the paths of the remembered leaves.
    EXPECT_GE(table.GetNodeBytes(), kFullPathBytes);
    EXPECT_LE(table.GetNodeBytes(), Table::kRememberedLeaves * kFullPathBytes);
}

TEST(AllocationOwnerTable, ManyAddressesAcrossHighBitsRandomRemovalOrder)
{
    std::mt19937_64 random(12345);
    std::set<uintptr_t> unique;
    // Clusters at scattered high bits, as heaps and mappings lie, plus lone addresses anywhere.
    for (int cluster = 0; cluster < 40; ++cluster)
    {
        const uintptr_t base = (random() & ((uintptr_t(1) << 48) - 1)) & ~uintptr_t(0xFFFF);
        for (int i = 0; i < 200; ++i)
            unique.insert((base + (random() % 0x40000) * 8) & ((uintptr_t(1) << 48) - 8));
    }
    for (int i = 0; i < 2000; ++i)
        unique.insert(random() & ((uintptr_t(1) << 48) - 8));
    unique.erase(0);
    std::vector<uintptr_t> addresses(unique.begin(), unique.end());

    Table table;
    for (uintptr_t address : addresses)
        ASSERT_TRUE(table.Add(Address(address)));
    EXPECT_EQ(table.GetCount(), addresses.size());
    EXPECT_GT(table.GetNodeBytes(), kFullPathBytes);

    std::shuffle(addresses.begin(), addresses.end(), random);
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        ASSERT_TRUE(table.Remove(Address(addresses[i])));
        EXPECT_FALSE(table.Contains(Address(addresses[i])));
        if (i % 1000 == 0)
        {
            for (size_t j = i + 1; j < addresses.size(); ++j)
                ASSERT_TRUE(table.Contains(Address(addresses[j]))) << std::hex << addresses[j];
        }
    }
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_GE(table.GetNodeBytes(), kFullPathBytes);
    EXPECT_LE(table.GetNodeBytes(), Table::kRememberedLeaves * kFullPathBytes);
}

// Node allocation through a low-level allocator that can be told to fail.
struct FailingNodeAllocator
{
    static inline int s_CallocsLeft = 1000000;
    static void* Malloc(size_t size) { return LowLevelAllocator::Malloc(size); }
    static void* Calloc(size_t count, size_t size)
    {
        if (s_CallocsLeft <= 0)
            return nullptr;
        --s_CallocsLeft;
        return LowLevelAllocator::Calloc(count, size);
    }
    static void Free(void* p) { LowLevelAllocator::Free(p); }
};

TEST(AllocationOwnerTable, FailedNodeAllocationLeavesTableUnchanged)
{
    AllocationOwnerTable<FailingNodeAllocator> table;
    FailingNodeAllocator::s_CallocsLeft = 3; // a path needs five nodes
    EXPECT_FALSE(table.Add(Address(0x5555'0000'1000)));
    EXPECT_FALSE(table.Contains(Address(0x5555'0000'1000)));
    EXPECT_EQ(table.GetCount(), 0u);

    FailingNodeAllocator::s_CallocsLeft = 2; // the three taken before are kept for reuse
    ASSERT_TRUE(table.Add(Address(0x5555'0000'1000)));
    FailingNodeAllocator::s_CallocsLeft = 0;
    EXPECT_TRUE(table.Add(Address(0x5555'0000'1008))); // same leaf: no new node
    EXPECT_FALSE(table.Add(Address(0x7555'0000'1000))); // another root entry needs nodes
    EXPECT_TRUE(table.Contains(Address(0x5555'0000'1000)));
    EXPECT_TRUE(table.Contains(Address(0x5555'0000'1008)));
    EXPECT_EQ(table.GetCount(), 2u);
    FailingNodeAllocator::s_CallocsLeft = 1000000;
}

// A working set that straddles two neighbouring leaves and empties over and over, as an
// allocator's batch of blocks across a leaf's edge does, rebuilds nothing once both leaves exist,
// whichever side empties first.
TEST(AllocationOwnerTable, WorkingSetAcrossALeafEdgeRefillsWithoutNewNodes)
{
    const uintptr_t edge = 0x5555'0000'0000 + 4 * Table::kRegionBytes;
    std::vector<uintptr_t> interleaved;
    for (uintptr_t i = 0; i < 8; ++i)
    {
        interleaved.push_back(edge - 8 * (i + 1));
        interleaved.push_back(edge + 8 * i);
    }
    std::vector<uintptr_t> belowFirst = interleaved;
    std::stable_partition(belowFirst.begin(), belowFirst.end(), [=](uintptr_t address) { return address < edge; });
    std::vector<uintptr_t> aboveFirst = interleaved;
    std::stable_partition(aboveFirst.begin(), aboveFirst.end(), [=](uintptr_t address) { return address >= edge; });
    std::vector<uintptr_t> newestFirst(interleaved.rbegin(), interleaved.rend());

    for (const std::vector<uintptr_t>* removalOrder : {&newestFirst, &belowFirst, &aboveFirst})
    {
        AllocationOwnerTable<FailingNodeAllocator> table;
        for (int round = 0; round < 4; ++round)
        {
            if (round == 1)
                FailingNodeAllocator::s_CallocsLeft = 0; // from now on a node made would fail the add
            for (uintptr_t address : interleaved)
                ASSERT_TRUE(table.Add(Address(address))) << "round " << round << " " << std::hex << address;
            ASSERT_EQ(table.GetCount(), interleaved.size());
            for (uintptr_t address : *removalOrder)
            {
                ASSERT_TRUE(table.Remove(Address(address))) << "round " << round << " " << std::hex << address;
                EXPECT_FALSE(table.Contains(Address(address)));
            }
            EXPECT_EQ(table.GetCount(), 0u);
            // Both leaves stay, under the interior nodes they share.
            EXPECT_EQ(table.GetNodeBytes(), kFullPathBytes + Table::kLeafSize) << "round " << round;
        }
        FailingNodeAllocator::s_CallocsLeft = 1000000;
    }
}

// A remembered leaf stays in place when it empties, so that a table that empties and fills again
// in the same regions builds nothing; a walk to a region beyond the remembered ones releases the
// oldest remembered leaf when it is empty and only forgets it otherwise. The fast-path steps
// limited to the remembered leaves agree with the full ones throughout.
TEST(AllocationOwnerTable, EmptiedRememberedLeavesStayUntilTheTableTurnsElsewhere)
{
    Table table;
    // Neighbouring regions, each a leaf of its own under the same interior nodes.
    auto region = [](int k) { return 0x5555'0000'0000 + uintptr_t(k + 1) * Table::kRegionBytes; };
    const uintptr_t distant = 0x7000'0000'0000; // another root entry
    constexpr int kSlots = Table::kRememberedLeaves;
    constexpr size_t kInteriorBytes = Table::kInteriorLevels * Table::kNodeSize;
    const uintptr_t first = region(0);

    ASSERT_TRUE(table.Add(Address(first + 8)));
    ASSERT_TRUE(table.Add(Address(first + 16)));
    ASSERT_TRUE(table.Remove(Address(first + 8)));
    const Table::RememberedEntry last = table.FindRemovableInRememberedLeaf(Address(first + 16));
    ASSERT_NE(last.leaf, nullptr); // the last one, no spares
    table.RemoveFromRememberedLeaf(last);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetNodeBytes(), kFullPathBytes);

    // The kept path serves its region at once.
    EXPECT_TRUE(table.AddInRememberedLeaf(Address(first + 24)));
    EXPECT_TRUE(table.Contains(Address(first + 24)));
    EXPECT_FALSE(table.Contains(Address(first + 16)));
    EXPECT_EQ(table.FindRemovableInRememberedLeaf(Address(first + 16)).leaf, nullptr); // not registered
    EXPECT_EQ(table.GetNodeBytes(), kFullPathBytes);
    ASSERT_TRUE(table.Remove(Address(first + 24)));
    EXPECT_EQ(table.GetNodeBytes(), kFullPathBytes);

    // Each further region gets a leaf of its own; the emptied ones stay, remembered and empty.
    for (int k = 1; k < kSlots; ++k)
    {
        EXPECT_FALSE(table.AddInRememberedLeaf(Address(region(k) + 8))) << k;
        ASSERT_TRUE(table.Add(Address(region(k) + 8))) << k;
        EXPECT_FALSE(table.Contains(Address(first + 24)));
        EXPECT_FALSE(table.Remove(Address(first + 24)));
        ASSERT_TRUE(table.Remove(Address(region(k) + 8))) << k;
        EXPECT_EQ(table.GetNodeBytes(), kInteriorBytes + size_t(k + 1) * Table::kLeafSize) << k;
    }
    // Every remembered region takes and gives entries without a walk.
    for (int k = 0; k < kSlots; ++k)
    {
        EXPECT_TRUE(table.AddInRememberedLeaf(Address(region(k) + 32))) << k;
        EXPECT_TRUE(table.Contains(Address(region(k) + 32))) << k;
        const Table::RememberedEntry entry = table.FindRemovableInRememberedLeaf(Address(region(k) + 32));
        ASSERT_NE(entry.leaf, nullptr) << k;
        table.RemoveFromRememberedLeaf(entry);
        EXPECT_FALSE(table.Contains(Address(region(k) + 32))) << k;
    }
    EXPECT_EQ(table.GetCount(), 0u);

    // One region more: the oldest remembered leaf, empty, is released and serves the new one.
    ASSERT_TRUE(table.Add(Address(region(kSlots) + 8)));
    EXPECT_EQ(table.GetNodeBytes(), kInteriorBytes + size_t(kSlots) * Table::kLeafSize);
    EXPECT_FALSE(table.AddInRememberedLeaf(Address(first + 8)));
    EXPECT_EQ(table.FindRemovableInRememberedLeaf(Address(first + 32)).leaf, nullptr);
    EXPECT_FALSE(table.Remove(Address(first + 32)));
    for (uintptr_t address : {first + 8, first + 24, first + 32})
        EXPECT_FALSE(table.Contains(Address(address))) << std::hex << address;

    // The oldest is now region 1; with an entry it is only forgotten by the next walk, which needs
    // three interior nodes of its own below the root.
    EXPECT_TRUE(table.AddInRememberedLeaf(Address(region(1) + 24)));
    ASSERT_TRUE(table.Add(Address(distant + 8)));
    EXPECT_EQ(table.GetNodeBytes(),
              kInteriorBytes + 3 * Table::kNodeSize + size_t(kSlots + 1) * Table::kLeafSize);
    EXPECT_TRUE(table.Contains(Address(region(1) + 24)));
    EXPECT_FALSE(table.AddInRememberedLeaf(Address(region(1) + 32))); // forgotten
    EXPECT_FALSE(table.Contains(Address(region(1) + 32)));
    // Its removal walks; the leaf empties while entries remain and is released at once (a spare).
    ASSERT_TRUE(table.Remove(Address(region(1) + 24)));
    EXPECT_FALSE(table.Contains(Address(region(1) + 24)));

    // The spare goes with the last entry, through the full removal.
    ASSERT_TRUE(table.Remove(Address(region(kSlots) + 8)));
    EXPECT_EQ(table.FindRemovableInRememberedLeaf(Address(distant + 8)).leaf, nullptr);
    ASSERT_TRUE(table.Remove(Address(distant + 8)));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetNodeBytes(), kInteriorBytes + 3 * Table::kNodeSize + size_t(kSlots) * Table::kLeafSize);
    for (int k = 0; k <= kSlots; ++k)
        for (uintptr_t offset : {8, 16, 24, 32})
            EXPECT_FALSE(table.Contains(Address(region(k) + offset))) << k << " " << offset;
    EXPECT_FALSE(table.Contains(Address(distant + 8)));
}

// The table remembers the last leaves it reached; released and reused leaves must never answer
// for their old region.
TEST(AllocationOwnerTable, RememberedLeafNeverOutlivesItsRegion)
{
    Table table;
    const uintptr_t first = 0x5555'0000'0000 + Table::kRegionBytes; // one leaf's region
    const uintptr_t second = first + Table::kRegionBytes; // its neighbour: another leaf, same interior nodes
    const uintptr_t distant = 0x7000'0000'0000; // another root entry

    ASSERT_TRUE(table.Add(Address(first + 8)));
    ASSERT_TRUE(table.Remove(Address(first + 8))); // the leaf empties and stays, remembered
    ASSERT_TRUE(table.Add(Address(second + 16)));  // a leaf of its own for the second region
    EXPECT_FALSE(table.Contains(Address(first + 16)));
    EXPECT_FALSE(table.Remove(Address(first + 16)));
    EXPECT_FALSE(table.Remove(Address(first + 8)));
    EXPECT_TRUE(table.Contains(Address(second + 16)));

    // Alternating regions, each add and removal checked against a plain set of addresses.
    const uintptr_t regions[] = {first, second, distant, first, distant, second};
    std::set<uintptr_t> expected = {second + 16};
    for (int round = 0; round < 3; ++round)
        for (uintptr_t region : regions)
        {
            const uintptr_t address = region + 8 * static_cast<uintptr_t>(round + 1);
            if (expected.count(address) != 0)
            {
                ASSERT_TRUE(table.Remove(Address(address))) << std::hex << address;
                expected.erase(address);
            }
            else
            {
                ASSERT_TRUE(table.Add(Address(address))) << std::hex << address;
                expected.insert(address);
            }
            for (uintptr_t probe : {first, second, distant})
                for (uintptr_t offset = 8; offset <= 32; offset += 8)
                    ASSERT_EQ(table.Contains(Address(probe + offset)), expected.count(probe + offset) != 0)
                        << std::hex << probe + offset;
            ASSERT_EQ(table.GetCount(), expected.size());
        }
    for (uintptr_t address : expected)
        EXPECT_TRUE(table.Remove(Address(address)));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_GE(table.GetNodeBytes(), kFullPathBytes);
    EXPECT_LE(table.GetNodeBytes(), Table::kRememberedLeaves * kFullPathBytes);
}
}
