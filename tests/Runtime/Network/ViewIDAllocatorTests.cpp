// View-ID batches: batch numbers, owners on the server and on a client, and the batch count of a
// minimum.

#include <gtest/gtest.h>

#include "Runtime/Network/NetworkViewIDAllocator.h"

namespace
{
// Checks how an allocator maps view IDs to owning players through fixed-size batches of 50 IDs.
// The server hands out batches in sequence, so an ID's owner follows from ID / 50, while a client
// knows just the batches it was given with AddBatch.
TEST(ViewIDAllocator, OwnersOnTheServer)
{
    NetworkViewIDAllocator server;
    server.Initialize(50, 100, 0, 0);
    for (int32_t player : {0, 0, 1, 1, 2})
        server.AllocateBatch(player);
    struct Case
    {
        uint32_t id;
        int32_t owner;
    };
    // Batch of 149 is 2 and of 150 is 3; batch 5 was never handed out.
    for (const Case& c : {Case{0, 0}, Case{99, 0}, Case{149, 1}, Case{150, 1}, Case{249, 2}, Case{250, -1}, Case{1000000, -1}})
        EXPECT_EQ(server.FindOwner(NetworkViewID::Allocated(c.id)), c.owner) << c.id;
    EXPECT_EQ(server.FindOwner(NetworkViewID::Scene(149)), 0);
    EXPECT_EQ(server.CountBatchesOf(1), 2u);
    EXPECT_EQ(server.CountBatchesOf(7), 0u);
}

TEST(ViewIDAllocator, AClientAttributesForeignIDsToTheServer)
{
    NetworkViewIDAllocator client;
    // Here 7 is the answer for IDs inside the client's own batches, and 3 the answer for
    // everything else, scene IDs included.
    client.Initialize(50, 100, 3, 7);
    client.AddBatch(2);
    client.AddBatch(3);
    // Batch 2 starts at 2 * 50 = 100. Neighbouring batches stay separate pairs and are not merged
    // into {100, 100}.
    EXPECT_EQ(client.GetAvailableRanges(), (std::vector<std::pair<uint32_t, uint32_t>>{{100, 50}, {150, 50}}));
    for (uint32_t id : {100u, 149u, 150u, 199u})
        EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(id)), 7) << id;
    for (uint32_t id : {0u, 99u, 200u, 5000u})
        EXPECT_EQ(client.FindOwner(NetworkViewID::Allocated(id)), 3) << id;
    EXPECT_EQ(client.FindOwner(NetworkViewID::Scene(120)), 3);
}

TEST(ViewIDAllocator, BatchesForAMinimum)
{
    NetworkViewIDAllocator allocator;
    struct Case
    {
        uint32_t minimum;
        uint32_t batches;
    };
    // The division rounds up: 100 / 50 is exactly 2, but 101 needs a third batch.
    for (const Case& c : {Case{100, 2}, Case{101, 3}, Case{1, 1}, Case{50, 1}, Case{51, 2}})
    {
        allocator.Initialize(50, c.minimum, 0, -1);
        EXPECT_EQ(allocator.BatchesForMinimum(), c.batches) << c.minimum;
    }
}
}
