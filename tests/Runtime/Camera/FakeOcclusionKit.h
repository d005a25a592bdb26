#pragma once
// A test-only occlusion kit behind the kit's operations, with a layout of its own (little endian):
//   "ZFOK", object count, gate count, listed count (uint32 each), result-is-final (uint8, then 3
//   bytes of padding), wall x (float), then the objects' user IDs, the gates' user IDs and the
//   indices the visibility query lists (int32 each).
// The query lists those indices (up to the list's capacity); a box is visible when its minimum x
// lies below the wall. The reader bounds every count and offset against the bytes it is given and
// rejects anything else (wrong magic, counts past the end, bytes left over).

#include <cstdint>
#include <vector>

#include "Platform/Occlusion/OcclusionKit.h"

struct FakeOcclusionLayout
{
    std::vector<int32_t> objectUserIDs;
    std::vector<int32_t> gateUserIDs;
    std::vector<int32_t> listed;
    bool resultFinal = false;
    float wallX = 1e30f;

    std::vector<uint8_t> Bytes() const;
};

class FakeOcclusionKit final : public Occlusion::Kit
{
public:
    Occlusion::Data* BuildData(const uint8_t* bytes, size_t size) override;
    void ReleaseData(Occlusion::Data* data) override;
    const uint8_t* GetDataBytes(const Occlusion::Data& data) const override;
    size_t GetDataSize(const Occlusion::Data& data) const override;
    int32_t GetObjectCount(const Occlusion::Data& data) const override;
    int32_t GetGateCount(const Occlusion::Data& data) const override;
    int32_t GetObjectUserID(const Occlusion::Data& data, int32_t object) const override;
    int32_t GetGateUserID(const Occlusion::Data& data, int32_t gate) const override;
    Occlusion::Query* CreateQuery(const Occlusion::Data& data) override;
    void DeleteQuery(Occlusion::Query* query) override;
    void SetGateStates(Occlusion::Query& query, const uint32_t* bits) override;
    void AttachWorkMemory(Occlusion::Query& query, void* memory, size_t size) override;
    void DetachWorkMemory(Occlusion::Query& query) override;
    void QueryVisibility(Occlusion::Query& query, uint32_t mode, Occlusion::IndexList& visible,
                         const Occlusion::KitCamera& camera) override;
    bool IsResultFinal(const Occlusion::Query& query) const override;
    bool IsBoxVisible(const void* workMemory, const float minimum[3], const float maximum[3]) const override;

    // What the scene handed over, for the checks.
    int32_t liveData = 0;
    int32_t liveQueries = 0;
    int32_t queries = 0;
    mutable int32_t boxTests = 0;
    uint32_t lastMode = 0;
    int32_t lastCapacity = 0;
    const uint32_t* lastGateStates = nullptr;
    bool memoryAttachedDuringQuery = false;
};
