#pragma once
// The process-wide map from instance ID to live object: an open-addressing hash table whose keys
// -1 and -2 mark empty and deleted buckets. Not synchronised; Object guards it with the registry
// lock.

#include <cstddef>
#include <cstdint>

class Object;

class InstanceIDMap
{
public:
    static constexpr size_t kMinimumBucketCount = 32;
    static constexpr size_t kStartBucketCount = 131072;

    // bucketCount is rounded up to a power of two, at least kMinimumBucketCount.
    explicit InstanceIDMap(size_t bucketCount = kStartBucketCount);
    ~InstanceIDMap();
    InstanceIDMap(const InstanceIDMap&) = delete;
    InstanceIDMap& operator=(const InstanceIDMap&) = delete;

    // Enters id -> object. An ID already present keeps its first entry (false); the reserved keys
    // -1 and -2 are refused (false).
    bool Insert(int32_t id, Object* object);
    Object* Find(int32_t id) const;
    // Marks the ID's bucket deleted; false when the ID is not present.
    bool Erase(int32_t id);

    size_t GetLiveCount() const { return m_LiveCount; }
    size_t GetBucketCount() const { return m_BucketCount; }

    // Calls visit(id, object) for every entry, in bucket order.
    template <class Visitor>
    void ForEach(Visitor&& visit) const
    {
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (m_Buckets[i].key != kEmptyKey && m_Buckets[i].key != kDeletedKey)
                visit(m_Buckets[i].key, m_Buckets[i].value);
    }

    static uint32_t HashInstanceID(int32_t id);

private:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;

    struct Bucket
    {
        int32_t key;
        Object* value;
    };

    // Index of the ID's bucket, or of the bucket an insertion would use (the first deleted one met,
    // else the empty one that ended the search). found tells which.
    size_t Probe(int32_t id, bool& found) const;
    // Rebuilds the table at bucketCount buckets without its deleted entries; false (and the table
    // unchanged) when the memory cannot be had.
    bool Rebuild(size_t bucketCount);
    void PrepareForInsertion();

    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_LiveCount = 0;
    size_t m_DeletedCount = 0;
    bool m_ConsiderShrink = false;
};
