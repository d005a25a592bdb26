/*
 * Pins down which bucket a class ID falls into and the order in which queued objects are woken.
 * The second test puts six objects in one queue and wakes them twice, unsorted and then sorted, so
 * the queue must keep its entries after the first pass. WakeLog reports the woken IDs by mode.
 */
#include <gtest/gtest.h>

#include "PersistentManagerTestSupport.h"
#include "Runtime/Serialize/PostLoadAwakeQueue.h"

namespace
{
using AwakeQueue = PersistentManagerFixture;

TEST_F(AwakeQueue, ClassesGoToTheirBuckets)
{
    struct Row
    {
        int32_t classID;
        int expectedBucket;
    };
    const Row rows[] = {
        {ProbeRigidbody::kClassID, 4},      {ProbeBehaviour::kClassID, 3}, {Zentro::GameObject::kClassID, 1},
        {Zentro::Component::kClassID, 1},   {ProbeComponent::kClassID, 1}, {ProbeObject::kClassID, 0},
        {EditorExtension::kClassID, 0},     {TestTextAsset::kClassID, 0},  {-3, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PostLoadAwakeQueue::BucketOfClass(row.classID), row.expectedBucket) << row.classID;
}

TEST_F(AwakeQueue, ObjectsWakeBucketByBucketSortedOrInTheOrderTheyCame)
{
    // Run-time IDs count down: the later an object is made, the smaller its ID.
    const int32_t classes[] = {ProbeBehaviour::kClassID, ProbeObject::kClassID, ProbeComponent::kClassID,
                               ProbeRigidbody::kClassID, ProbeObject::kClassID, ProbeBehaviour::kClassID};
    std::vector<Object*> objects;
    for (int32_t classID : classes)
        objects.push_back(Make(classID));
    std::vector<int32_t> id;
    for (Object* object : objects)
        id.push_back(object->GetInstanceID());

    PostLoadAwakeQueue queue;
    queue.Reserve(objects.size());
    for (Object* object : objects)
        queue.Add(*object);
    EXPECT_EQ(queue.Size(), objects.size());

    queue.AwakeAll(kCreatedAtRuntime);
    // Buckets wake in the order 0, 4, 1, 3, not by number: the rigidbody id[3] comes before the
    // component id[2]. Inside a bucket the order of Add holds, so id[1] precedes id[4].
    EXPECT_EQ(WakeLog::IDsWithMode(kCreatedAtRuntime), (std::vector<int32_t>{id[1], id[4], id[3], id[2], id[0], id[5]}));
    WakeLog::Take();

    // An object destroyed before its turn is skipped.
    Destroy(objects[3]);
    queue.AwakeAllSorted(kGameObjectActivated);
    // Inside a bucket the smaller ID goes first, so the later-made id[4] now precedes id[1].
    EXPECT_EQ(WakeLog::IDsWithMode(kGameObjectActivated), (std::vector<int32_t>{id[4], id[1], id[2], id[5], id[0]}));
}
}
