/*
 * Collects loaded objects by class group and wakes them group by group, so that plain objects are
 * awake before the components and scripts that come later. Items hold instance IDs, not pointers,
 * and each ID is resolved again at its turn. Waking leaves the buckets filled, so a consistency
 * pass can follow over the same items.
 */
#include "Runtime/Serialize/PostLoadAwakeQueue.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace
{
// Bucket numbers in waking order, not ranks: a rigidbody (bucket 4) wakes second, before game
// objects and other components (bucket 1).
constexpr int kAwakeOrder[PostLoadAwakeQueue::kBucketCount] = {0, 4, 1, 2, 3};
}

int PostLoadAwakeQueue::BucketOfClass(int32_t classID)
{
    if (classID == ClassID::kRigidbody)
        return 4;
    // Exact IDs are tested before the derivation test below, which would put any class derived
    // from Component into bucket 1.
    if (classID == ClassID::kMonoBehaviour)
        return 3;
    if (classID == Zentro::GameObject::kClassID || Object::IsClassDerivedFrom(classID, Zentro::Component::kClassID))
        return 1;
    return 0;
}

void PostLoadAwakeQueue::Reserve(size_t count)
{
    for (std::vector<Item>& bucket : m_Buckets)
        bucket.reserve(count);
}

void PostLoadAwakeQueue::Add(Object& object)
{
    const int32_t classID = object.GetClassID();
    m_Buckets[BucketOfClass(classID)].push_back({object.GetInstanceID(), classID});
}

size_t PostLoadAwakeQueue::Size() const
{
    size_t size = 0;
    for (const std::vector<Item>& bucket : m_Buckets)
        size += bucket.size();
    return size;
}

void PostLoadAwakeQueue::AwakeAll(int32_t mode) { Awake(mode); }

// Wakes by ascending instance ID within a bucket; the bucket order still comes first.
void PostLoadAwakeQueue::AwakeAllSorted(int32_t mode)
{
    for (std::vector<Item>& bucket : m_Buckets)
        std::sort(bucket.begin(), bucket.end(), [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
    Awake(mode);
}

void PostLoadAwakeQueue::Awake(int32_t mode)
{
    for (int bucket : kAwakeOrder)
    {
        // Looked up again for each item: an earlier wake-up may have destroyed a later object.
        for (size_t i = 0; i < m_Buckets[bucket].size(); ++i)
        {
            const int32_t instanceID = m_Buckets[bucket][i].instanceID;
            Object* object = InstanceIDToObject(instanceID);
            // An ID with no live object is loaded from disk before it is skipped.
            if (object == nullptr)
                object = Object::LoadFromDiskByInstanceID(instanceID);
            if (object != nullptr)
                object->OnLoadedOrCreated(mode);
        }
    }
}

void PostLoadAwakeQueue::CheckConsistencyAll()
{
    for (int bucket : kAwakeOrder)
        for (size_t i = 0; i < m_Buckets[bucket].size(); ++i)
            if (Object* object = InstanceIDToObject(m_Buckets[bucket][i].instanceID))
                object->CheckConsistency();
}
