#pragma once
// The view-ID batches of the network manager. The server records which player owns each batch it
// handed out; a client records the batches it received. From an allocated ID's batch
// (ID / batch size) follows its owner; every scene ID belongs to the server.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

class NetworkViewIDAllocator
{
public:
    NetworkViewIDAllocator() { Initialize(50, 100, 0, -1); }

    void Initialize(uint32_t batchSize, uint32_t minimumAvailable, int32_t serverPlayerID, int32_t ownPlayerID);
    // Server: the new batch's number, owned by the player.
    uint32_t AllocateBatch(int32_t playerID);
    // Client: a batch the server handed to this peer.
    void AddBatch(uint32_t batch);
    // The owner's player ID; -1 on the server for a batch it never handed out.
    int32_t FindOwner(const NetworkViewID& viewID) const;
    // How many batches the player owns (server).
    uint32_t CountBatchesOf(int32_t playerID) const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    void SetMinimumAvailable(uint32_t count) { m_MinimumAvailable = count; }
    // (minimum available - 1) / batch size + 1: the batches that reach the minimum.
    uint32_t BatchesForMinimum() const
    {
        return m_BatchSize == 0 ? 0
                                : static_cast<uint32_t>((static_cast<int64_t>(m_MinimumAvailable) - 1) / m_BatchSize + 1);
    }
    const std::vector<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<uint32_t>& GetReceivedBatches() const { return m_ReceivedBatches; }
    const std::vector<std::pair<uint32_t, uint32_t>>& GetAvailableRanges() const { return m_AvailableRanges; }
    int32_t GetPendingRequests() const { return m_PendingRequests; }
    void BatchRequestAnswered() { m_PendingRequests = m_PendingRequests > 0 ? m_PendingRequests - 1 : 0; }

private:
    std::vector<int32_t> m_BatchOwners;
    std::vector<uint32_t> m_ReceivedBatches;
    std::vector<std::pair<uint32_t, uint32_t>> m_AvailableRanges;
    uint32_t m_BatchSize = 50;
    uint32_t m_MinimumAvailable = 100;
    int32_t m_PendingRequests = 0;
    int32_t m_OwnPlayerID = -1;
    int32_t m_ServerPlayerID = 0;
};
