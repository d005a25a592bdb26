/*
 * Writes a small layout out as bytes, parses such bytes back, and answers visibility queries from
 * the parsed values instead of from geometry. A query keeps a pointer to its data, so the data
 * must outlive it. QueryVisibility also leaves the wall in the attached work memory, and
 * IsBoxVisible reads it from there, so memory has to be attached and a query run before boxes are
 * tested. The live counters go up on creation and down on release, which lets a test check that
 * everything was given back.
 */
#include "FakeOcclusionKit.h"

#include <cstring>

namespace Occlusion
{
// Keeps the input bytes next to the parsed layout, so GetDataBytes returns exactly what was
// loaded, padding included.
struct Data
{
    std::vector<uint8_t> bytes;
    FakeOcclusionLayout layout;
};

// Both pointers are borrowed: deleting a query frees neither the data nor the work memory.
struct Query
{
    const Data* data = nullptr;
    void* workMemory = nullptr;
};
}

namespace
{
constexpr char kMagic[4] = {'Z', 'F', 'O', 'K'};
// Magic 4, three counts 12, flag with padding 4 and wall 4 make 24 bytes. With 2 objects, 1 gate
// and 3 listed indices the whole is 24 + 6 * 4 = 48 bytes.
constexpr size_t kHeaderSize = 4 + 4 * 3 + 4 + 4;

void Put(std::vector<uint8_t>& out, const void* value, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + size);
}

// A cursor that refuses to read past the end of its bytes.
struct Cursor
{
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;

    bool Read(void* out, size_t count)
    {
        // position never passes size, so the subtraction cannot wrap, whereas position + count
        // could overflow. A refused read leaves the cursor where it was.
        if (count > size - position)
            return false;
        std::memcpy(out, bytes + position, count);
        position += count;
        return true;
    }
    bool ReadInts(std::vector<int32_t>& out, uint32_t count)
    {
        // Checked before anything is allocated: the count must fit the bytes that are left.
        if (count > (size - position) / 4)
            return false;
        out.resize(count);
        // An empty vector may have a null data pointer, which memcpy must not be given, so a count
        // of zero skips the read.
        return count == 0 || Read(out.data(), static_cast<size_t>(count) * 4);
    }
};
}

// The order of the fields here must match the order in which BuildData reads them.
std::vector<uint8_t> FakeOcclusionLayout::Bytes() const
{
    std::vector<uint8_t> out;
    Put(out, kMagic, 4);
    const uint32_t counts[3] = {static_cast<uint32_t>(objectUserIDs.size()), static_cast<uint32_t>(gateUserIDs.size()),
                                static_cast<uint32_t>(listed.size())};
    Put(out, counts, sizeof counts);
    const uint8_t flags[4] = {static_cast<uint8_t>(resultFinal ? 1 : 0), 0, 0, 0};
    Put(out, flags, 4);
    Put(out, &wallX, 4);
    Put(out, objectUserIDs.data(), objectUserIDs.size() * 4);
    Put(out, gateUserIDs.data(), gateUserIDs.size() * 4);
    Put(out, listed.data(), listed.size() * 4);
    return out;
}

Occlusion::Data* FakeOcclusionKit::BuildData(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < kHeaderSize)
        return nullptr;
    Cursor cursor{bytes, size};
    char magic[4];
    uint32_t counts[3];
    uint8_t flags[4];
    FakeOcclusionLayout layout;
    // The chain runs left to right and stops at the first failure, so the counts are filled in
    // before the lists use them. The last test rejects bytes left over after the lists.
    if (!cursor.Read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0 || !cursor.Read(counts, sizeof counts) ||
        !cursor.Read(flags, 4) || !cursor.Read(&layout.wallX, 4) || !cursor.ReadInts(layout.objectUserIDs, counts[0]) ||
        !cursor.ReadInts(layout.gateUserIDs, counts[1]) || !cursor.ReadInts(layout.listed, counts[2]) ||
        cursor.position != size)
        return nullptr;
    layout.resultFinal = flags[0] != 0;
    // The bytes are copied, so the caller's buffer may go away afterwards. liveData rises only on
    // success, and a rejected input leaves nothing to release.
    auto* data = new Occlusion::Data{std::vector<uint8_t>(bytes, bytes + size), std::move(layout)};
    ++liveData;
    return data;
}

void FakeOcclusionKit::ReleaseData(Occlusion::Data* data)
{
    // Null is accepted and leaves the counter alone.
    if (data != nullptr)
        --liveData;
    delete data;
}

const uint8_t* FakeOcclusionKit::GetDataBytes(const Occlusion::Data& data) const { return data.bytes.data(); }
size_t FakeOcclusionKit::GetDataSize(const Occlusion::Data& data) const { return data.bytes.size(); }
int32_t FakeOcclusionKit::GetObjectCount(const Occlusion::Data& data) const
{
    return static_cast<int32_t>(data.layout.objectUserIDs.size());
}
int32_t FakeOcclusionKit::GetGateCount(const Occlusion::Data& data) const
{
    return static_cast<int32_t>(data.layout.gateUserIDs.size());
}
int32_t FakeOcclusionKit::GetObjectUserID(const Occlusion::Data& data, int32_t object) const
{
    // A negative index turns into a huge size_t, so at() throws for it just as for one past the
    // end.
    return data.layout.objectUserIDs.at(static_cast<size_t>(object));
}
int32_t FakeOcclusionKit::GetGateUserID(const Occlusion::Data& data, int32_t gate) const
{
    return data.layout.gateUserIDs.at(static_cast<size_t>(gate));
}

Occlusion::Query* FakeOcclusionKit::CreateQuery(const Occlusion::Data& data)
{
    ++liveQueries;
    return new Occlusion::Query{&data, nullptr};
}

void FakeOcclusionKit::DeleteQuery(Occlusion::Query* query)
{
    if (query != nullptr)
        --liveQueries;
    delete query;
}

// Only the address is kept, so the bits can be read through it only while the caller's array
// lives.
void FakeOcclusionKit::SetGateStates(Occlusion::Query&, const uint32_t* bits) { lastGateStates = bits; }
void FakeOcclusionKit::AttachWorkMemory(Occlusion::Query& query, void* memory, size_t) { query.workMemory = memory; }
void FakeOcclusionKit::DetachWorkMemory(Occlusion::Query& query) { query.workMemory = nullptr; }

void FakeOcclusionKit::QueryVisibility(Occlusion::Query& query, uint32_t mode, Occlusion::IndexList& visible,
                                       const Occlusion::KitCamera&)
{
    ++queries;
    lastMode = mode;
    lastCapacity = visible.capacity;
    memoryAttachedDuringQuery = query.workMemory != nullptr;
    // The list is refilled from the start. With five listed indices and a capacity of 3, the first
    // three are returned and the rest dropped.
    visible.count = 0;
    for (int32_t index : query.data->layout.listed)
        if (visible.count < visible.capacity)
            visible.indices[visible.count++] = index;
    // The box tests of this cull read the wall from the work memory.
    if (query.workMemory != nullptr)
        std::memcpy(query.workMemory, &query.data->layout.wallX, sizeof(float));
}

bool FakeOcclusionKit::IsResultFinal(const Occlusion::Query& query) const { return query.data->layout.resultFinal; }

bool FakeOcclusionKit::IsBoxVisible(const void* workMemory, const float minimum[3], const float*) const
{
    float wall;
    std::memcpy(&wall, workMemory, sizeof wall);
    ++boxTests;
    // The comparison is strict and ignores the maximum: with the wall at 10, a box starting at 9.5
    // is visible and one starting at 10 is not.
    return minimum[0] < wall;
}
