/*
 * Maps integer IDs to object pointers in one flat bucket array whose size is a power of two, so
 * that a mask turns a hash into an index. Find, Erase and Insert share Probe, which walks the
 * buckets from the hashed one. Erase leaves a deleted marker behind, and Insert first runs
 * PrepareForInsertion, which has Rebuild shrink, grow or purge the table when needed.
 */
#include "Runtime/BaseClasses/InstanceIDMap.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Doubles from the minimum of 32: a count of 0 gives 32, and 100 gives 128.
size_t RoundUpToPowerOfTwo(size_t count)
{
    size_t result = InstanceIDMap::kMinimumBucketCount;
    while (result < count)
        result *= 2;
    return result;
}
}

uint32_t InstanceIDMap::HashInstanceID(int32_t id)
{
    // Robert Jenkins' 32-bit integer hash.
    uint32_t a = static_cast<uint32_t>(id);
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

InstanceIDMap::InstanceIDMap(size_t bucketCount) { Rebuild(RoundUpToPowerOfTwo(bucketCount)); }

InstanceIDMap::~InstanceIDMap()
{
    // Only the bucket array is freed; the objects it points to are left alone.
    if (m_Buckets != nullptr)
        ZENTRO_FREE(kMemSTL, m_Buckets);
}

// The step grows by one each time (1, 2, 3...), which in a power-of-two table reaches every bucket
// within m_BucketCount probes. Callers rule out a table without buckets first.
size_t InstanceIDMap::Probe(int32_t id, bool& found) const
{
    found = false;
    const size_t mask = m_BucketCount - 1;
    size_t index = HashInstanceID(id) & mask;
    size_t firstDeleted = m_BucketCount;
    // At least one bucket is always empty (insertion keeps it so), which ends every search.
    for (size_t probe = 1; probe <= m_BucketCount; ++probe)
    {
        const int32_t key = m_Buckets[index].key;
        if (key == kEmptyKey)
            return firstDeleted != m_BucketCount ? firstDeleted : index;
        // A deleted bucket does not end the search, because the ID may have been placed beyond it.
        if (key == kDeletedKey)
        {
            if (firstDeleted == m_BucketCount)
                firstDeleted = index;
        }
        else if (key == id)
        {
            found = true;
            return index;
        }
        index = (index + probe) & mask;
    }
    return firstDeleted;
}

Object* InstanceIDMap::Find(int32_t id) const
{
    if (id == kEmptyKey || id == kDeletedKey || m_BucketCount == 0)
        return nullptr;
    bool found;
    const size_t index = Probe(id, found);
    return found ? m_Buckets[index].value : nullptr;
}

bool InstanceIDMap::Erase(int32_t id)
{
    if (id == kEmptyKey || id == kDeletedKey || m_BucketCount == 0)
        return false;
    bool found;
    const size_t index = Probe(id, found);
    if (!found)
        return false;
    // Marking the bucket empty instead would cut off other IDs whose search passes through it.
    m_Buckets[index].key = kDeletedKey;
    m_Buckets[index].value = nullptr;
    --m_LiveCount;
    ++m_DeletedCount;
    m_ConsiderShrink = true;
    return true;
}

void InstanceIDMap::PrepareForInsertion()
{
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        // With 1000 live entries in 131072 buckets, the size is halved until 5000 is no longer
        // below it, which gives 4096.
        if (m_BucketCount > kMinimumBucketCount && m_LiveCount * 5 < m_BucketCount)
        {
            size_t shrunk = m_BucketCount / 2;
            while (shrunk > kMinimumBucketCount && m_LiveCount * 5 < shrunk)
                shrunk /= 2;
            Rebuild(shrunk);
        }
    }
    const size_t used = m_LiveCount + m_DeletedCount;
    // Deleted buckets count as used, but the new size follows from the live ones alone. With 32
    // buckets, 5 live and 11 deleted, 17 > 16 rebuilds at 32 and merely drops the markers; with 16
    // live it grows to 64.
    if (used + 1 > m_BucketCount / 2)
    {
        size_t grown = kMinimumBucketCount;
        while (grown / 2 <= m_LiveCount + 1)
            grown *= 2;
        Rebuild(grown);
    }
}

bool InstanceIDMap::Insert(int32_t id, Object* object)
{
    if (id == kEmptyKey || id == kDeletedKey)
        return false;
    // Must come before Probe, since a rebuild moves the entries and would make the index stale.
    PrepareForInsertion();
    if (m_BucketCount == 0)
        return false;
    bool found;
    const size_t index = Probe(id, found);
    if (found || index >= m_BucketCount)
        return false;
    if (m_Buckets[index].key == kDeletedKey)
        --m_DeletedCount;
    else if (m_LiveCount + m_DeletedCount + 1 >= m_BucketCount)
        return false; // only after a failed rebuild: the last empty bucket is what ends every search
    m_Buckets[index] = {id, object};
    ++m_LiveCount;
    return true;
}

bool InstanceIDMap::Rebuild(size_t bucketCount)
{
    // The old array stays untouched until the new one is allocated and filled, so a failed
    // allocation loses nothing.
    Bucket* buckets = static_cast<Bucket*>(ZENTRO_MALLOC(kMemSTL, bucketCount * sizeof(Bucket)));
    if (buckets == nullptr)
        return false;
    for (size_t i = 0; i < bucketCount; ++i)
        buckets[i] = {kEmptyKey, nullptr};

    const size_t mask = bucketCount - 1;
    for (size_t i = 0; i < m_BucketCount; ++i)
    {
        const Bucket& old = m_Buckets[i];
        if (old.key == kEmptyKey || old.key == kDeletedKey)
            continue;
        size_t index = HashInstanceID(old.key) & mask;
        for (size_t probe = 1; buckets[index].key != kEmptyKey; ++probe)
            index = (index + probe) & mask;
        buckets[index] = old;
    }
    if (m_Buckets != nullptr)
        ZENTRO_FREE(kMemSTL, m_Buckets);
    m_Buckets = buckets;
    m_BucketCount = bucketCount;
    m_DeletedCount = 0;
    return true;
}
