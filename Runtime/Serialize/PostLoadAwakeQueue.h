#pragma once
// Wakes loaded, integrated or cloned objects in class order: every object first, then rigid
// bodies, then game objects and components, then script behaviours, so that each class finds the
// ones it depends on already awake. Objects are held by instance ID and looked up (loaded when
// needed) at wake-up, so an object destroyed by an earlier wake-up is skipped.

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;

class PostLoadAwakeQueue
{
public:
    static constexpr int kBucketCount = 5;

    // The bucket of a class: 4 for Rigidbody (54), 3 for MonoBehaviour (114), 1 for GameObject and
    // every class derived from Component, else 0. Bucket 2 receives nothing.
    static int BucketOfClass(int32_t classID);

    void Reserve(size_t count);
    void Add(Object& object);
    size_t Size() const;

    // Calls OnLoadedOrCreated (mode) on each object, bucket by bucket in the order 0, 4, 1, 2, 3;
    // AwakeAllSorted first sorts each bucket by instance ID, AwakeAll keeps the order of Add.
    void AwakeAll(int32_t mode);
    void AwakeAllSorted(int32_t mode);
    // Runs CheckConsistency on each object still alive, in the wake-up order (the persistent
    // manager repairs integrated objects this way before it wakes them; cloned ones are not).
    void CheckConsistencyAll();

private:
    struct Item
    {
        int32_t instanceID;
        int32_t classID;
    };

    void Awake(int32_t mode);

    std::vector<Item> m_Buckets[kBucketCount];
};
