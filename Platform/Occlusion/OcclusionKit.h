#pragma once
// The occlusion kit: precomputed visibility data built from bytes, queries over it from a camera,
// and box tests against a query's result. The scene's renderer registry is its only user. This
// machine has no such kit: the stand-in rejects every block of data, so scenes cull by frustum
// alone. Tests install a kit of their own behind the same operations. Main thread only.

#include <cstddef>
#include <cstdint>

namespace Occlusion
{
// Opaque objects of a kit.
struct Data;
struct Query;

// A list the visibility query fills with indices of visible occlusion objects.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

// The camera a query sees from: extra clip planes (normal xyz, distance), the world-to-clip matrix
// (column-major, 16 floats), the position and a mode.
struct KitCamera
{
    static constexpr int32_t kMaxExtraPlanes = 4;
    float extraPlanes[kMaxExtraPlanes][4] = {};
    int32_t extraPlaneCount = 0;
    float worldToClip[16] = {};
    float position[3] = {};
    int32_t mode = 0;
};

// Scratch memory of one query, reused by the box tests of the same cull.
constexpr size_t kWorkMemorySize = 34816;

class Kit
{
public:
    virtual ~Kit() = default;

    // A data object holding its own copy of the bytes, or null for data the kit rejects.
    virtual Data* BuildData(const uint8_t* bytes, size_t size) = 0;
    virtual void ReleaseData(Data* data) = 0;
    // The bytes the data object was built from (what a scene writes back), and their count.
    virtual const uint8_t* GetDataBytes(const Data& data) const = 0;
    virtual size_t GetDataSize(const Data& data) const = 0;
    virtual int32_t GetObjectCount(const Data& data) const = 0;
    virtual int32_t GetGateCount(const Data& data) const = 0;
    virtual int32_t GetObjectUserID(const Data& data, int32_t object) const = 0;
    virtual int32_t GetGateUserID(const Data& data, int32_t gate) const = 0;

    virtual Query* CreateQuery(const Data& data) = 0;
    virtual void DeleteQuery(Query* query) = 0;
    // Gate k is open when bit k of the array is set; the array stays the caller's.
    virtual void SetGateStates(Query& query, const uint32_t* bits) = 0;
    virtual void AttachWorkMemory(Query& query, void* memory, size_t size) = 0;
    virtual void DetachWorkMemory(Query& query) = 0;
    virtual void QueryVisibility(Query& query, uint32_t mode, IndexList& visible, const KitCamera& camera) = 0;
    // True when the listed indices need no further frustum test.
    virtual bool IsResultFinal(const Query& query) const = 0;
    // True when the box (minimum and maximum corners) may be visible in the result of the query
    // whose work memory this is.
    virtual bool IsBoxVisible(const void* workMemory, const float minimum[3], const float maximum[3]) const = 0;
};

// Bytes of the gate-state array for a number of gates: (gates + 31) / 32 words of 4 bytes.
inline size_t GateStateSize(int32_t gateCount)
{
    return gateCount > 0 ? static_cast<size_t>((gateCount + 31) / 32) * 4 : 0;
}

inline void SetGateBit(uint32_t* bits, int32_t gate, bool open)
{
    const uint32_t mask = 1u << (gate & 31);
    if (open)
        bits[gate >> 5] |= mask;
    else
        bits[gate >> 5] &= ~mask;
}

// The installed kit: the stand-in unless a test installed another (null restores the stand-in).
Kit& GetKit();
void SetKit(Kit* kit);
}
