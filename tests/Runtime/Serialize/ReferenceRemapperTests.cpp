/*
 * Drives ReferenceRemapper over test objects and checks which references it visits, with which
 * flags, and whether the mapped IDs are stored back. A recording functor stands in for the ID
 * mapping, so the calls can be compared one by one. The last tests use CollectReferencedObjectIDs,
 * which walks from a root object along references flagged for collection and gathers the IDs it
 * reaches.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "SerializeTestClasses.h"

namespace
{
// Adds 1000 to every non-null ID and records what it was asked.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    struct Call
    {
        int32_t instanceID;
        int32_t metaFlags;
        bool operator==(const Call&) const = default;
    };
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        m_Calls.push_back({instanceID, metaFlags});
        // Null stays null, so a remapped empty reference does not turn into ID 1000.
        return instanceID != 0 ? instanceID + 1000 : 0;
    }
    std::vector<Call> m_Calls;
};

TEST(ReferenceRemapper, MetaFlagStackOrsPushedFlags)
{
    RecordingFunctor functor;
    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    EXPECT_EQ(remapper.GetMetaFlags(), 0);
    remapper.PushMetaFlags(0x10);
    remapper.PushMetaFlags(0x40);
    // 0x10 | 0x40 gives 0x50; a pop takes away just what the latest push added.
    EXPECT_EQ(remapper.GetMetaFlags(), 0x50);
    remapper.PopMetaFlags();
    EXPECT_EQ(remapper.GetMetaFlags(), 0x10);
    remapper.PopMetaFlags();
    EXPECT_EQ(remapper.GetMetaFlags(), 0);
}

using ReferenceRemapping = SerializeFixture;

TEST_F(ReferenceRemapping, VisitsEveryReferenceWithTheFlagsInForce)
{
    AllKindsObject* object = Make<AllKindsObject>();
    object->Fill(2);
    RecordingFunctor functor;
    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    object->RemapReferences(remapper);

    using Call = RecordingFunctor::Call;
    // The order follows AllKindsObject::Transfer, where the set comes before m_Reference. Null
    // references are passed to the functor too. Fill inserts -20 before -40, but the set iterates
    // in ascending ID order.
    EXPECT_EQ(functor.m_Calls, (std::vector<Call>{
                                   {-40, kCollectReferenceFlag}, // the set, in order, flags of the element's field
                                   {-20, kCollectReferenceFlag},
                                   {-1234, 0},                   // m_Reference, no flags
                                   {-2, 0x10041},                // the vector's flags reach its elements
                                   {0, 0x10041},
                                   {30, 0x10041},
                                   {-50, 0},                     // map values
                                   {0, 0},
                               }));
    EXPECT_EQ(remapper.GetMetaFlags(), 0);
    // Written back, the set rebuilt with its new elements.
    EXPECT_EQ(object->m_Reference.GetInstanceID(), -234);
    // -2 + 1000 is 998, null stays 0 and 30 becomes 1030.
    EXPECT_EQ(object->m_ReferenceVector, (std::vector<PPtr<Object>>{PPtr<Object>(998), PPtr<Object>(0), PPtr<Object>(1030)}));
    EXPECT_EQ(object->m_ReferenceMap.at(1).GetInstanceID(), 950);
    EXPECT_EQ(object->m_ReferenceSet.size(), 2u);
    EXPECT_EQ(object->m_ReferenceSet.begin()->reference.GetInstanceID(), 960);
}

TEST_F(ReferenceRemapping, WithoutWriteBackTheObjectIsOnlyLookedAt)
{
    AllKindsObject* object = Make<AllKindsObject>();
    object->Fill(2);
    RecordingFunctor functor;
    ReferenceRemapper remapper(functor, kNoTransferOptions, false);
    object->RemapReferences(remapper);
    // The functor is still asked for all eight references: two in the set, one single, three in
    // the vector and two in the map.
    EXPECT_EQ(functor.m_Calls.size(), 8u);
    EXPECT_EQ(object->m_Reference.GetInstanceID(), -1234);
    EXPECT_EQ(object->m_ReferenceVector.front().GetInstanceID(), -2);
    EXPECT_EQ(object->m_ReferenceSet.begin()->reference.GetInstanceID(), -40);
    EXPECT_EQ(object->m_ReferenceMap.at(1).GetInstanceID(), -50);
}

using IDCollection = SerializeFixture;

TEST_F(IDCollection, UnflaggedReferencesCollectTheObjectAlone)
{
    LinkObject* root = Make<LinkObject>();
    LinkObject* other = Make<LinkObject>();
    root->m_Ignored = PPtr<Object>(other);
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*root, collected);
    // The root belongs to the result although nothing refers to it; m_Ignored carries no collect
    // flag, so other is left out.
    EXPECT_EQ(collected, (std::set<int32_t>{root->GetInstanceID()}));
}

TEST_F(IDCollection, FollowsFlaggedReferencesThroughCyclesOncePerObject)
{
    LinkObject* a = Make<LinkObject>();
    LinkObject* b = Make<LinkObject>();
    LinkObject* c = Make<LinkObject>();
    LinkObject* unreached = Make<LinkObject>();
    a->m_Followed = PPtr<Object>(b);
    // The list mixes a new object, a link back to the start, a null and an ID that belongs to none
    // of the four objects. The last two must add nothing to the result, and the back link must not
    // make the walk endless.
    b->m_FollowedList = {PPtr<Object>(c), PPtr<Object>(a), PPtr<Object>(0), PPtr<Object>(-999998)};
    c->m_Followed = PPtr<Object>(a);
    c->m_Ignored = PPtr<Object>(unreached);
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*a, collected);
    EXPECT_EQ(collected, (std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}));
    // Collecting changes no reference.
    EXPECT_EQ(b->m_FollowedList[1].GetInstanceID(), a->GetInstanceID());
}
}
