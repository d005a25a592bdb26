/*
 * Hands out view IDs in equal batches and traces an ID back to its owner. A batch number is an
 * index into the owner list, so entries there must keep their positions.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Initialize(uint32_t batchSize, uint32_t minimumAvailable, int32_t serverPlayerID,
                                        int32_t ownPlayerID)
{
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_PendingRequests = 0;
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int32_t playerID)
{
    m_BatchOwners.push_back(playerID);
    return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::AddBatch(uint32_t batch)
{
    m_ReceivedBatches.push_back(batch);
    // Stored as first ID and count: batch 3 of size 50 gives 150 and 50.
    m_AvailableRanges.emplace_back(batch * m_BatchSize, m_BatchSize);
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsSceneID())
        return m_ServerPlayerID;
    if (m_BatchSize == 0)
        return -1;
    // With size 50, ID 120 lies in batch 2.
    const uint32_t batch = viewID.m_ID / m_BatchSize;
    // Having received batches selects the client's view: its own batches are its own, and any
    // other is put down to the server.
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    return std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), batch) != m_ReceivedBatches.end()
               ? m_OwnPlayerID
               : m_ServerPlayerID;
}

uint32_t NetworkViewIDAllocator::CountBatchesOf(int32_t playerID) const
{
    return static_cast<uint32_t>(std::count(m_BatchOwners.begin(), m_BatchOwners.end(), playerID));
}
