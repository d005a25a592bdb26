/*
 * Checks the two ways in which Remapper pairs a file index and path ID with an instance ID.
 * Ordinary keys get the next even ID on first request and are stored, while an open scene range
 * computes IDs from the path ID and stores no keys. Both draw on the same highest ID, so the tests
 * also cover what happens when it reaches the top of the 32-bit range.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/Remapper.h"
#include "SerializedFileTestSupport.h"

namespace
{
TEST(Remapper, KeysAndIDsMapBothWaysUntilRemoved)
{
    Remapper remapper;
    // A negative file index yields 0 and uses up no ID: the next key still gets 2.
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(-1, 5), 0);
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(0, 5), 2);
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(1, 5), 4);
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(0, 5), 2);
    FileObjectKey key;
    ASSERT_TRUE(remapper.InstanceIDToFileObjectKey(4, key));
    EXPECT_EQ(key, (FileObjectKey{1, 5}));

    remapper.Remove(2);
    EXPECT_FALSE(remapper.InstanceIDToFileObjectKey(2, key));
    // A failed lookup resets the output key instead of leaving the earlier result in it.
    EXPECT_EQ(key, (FileObjectKey{-1, 0}));
    // IDs are never reused: the key gets a new one.
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(0, 5), 6);
    remapper.Remove(12345);
    // Removing an unknown ID changes nothing; the keys left are (1, 5) with ID 4 and (0, 5) with
    // ID 6.
    EXPECT_EQ(remapper.GetKeyCount(), 2u);
}

TEST(Remapper, SceneRangesAreNumberedArithmeticallyAndRefusedWhenTheyWouldOverflow)
{
    struct Row
    {
        int32_t highestBefore;
        int32_t largestPathID;
        bool accepted;
    };
    // The last ID of a range is highestBefore + 2 + 2 * largestPathID. From 0, path ID 0x3FFFFFFE
    // gives 0x7FFFFFFE, which still fits; 0x3FFFFFFF would give 0x80000000. Starting at 10000
    // makes even 0x3FFFFFFE too large.
    const Row rows[] = {
        {10000, 5, true},
        {0, 0, true},
        {0, 0x3FFFFFFE, true},
        {0, 0x3FFFFFFF, false},
        {0, 0x7FFFFFFF, false},
        {10000, 0x3FFFFFFE, false},
        {0, -1, false},
    };
    for (const Row& row : rows)
    {
        Remapper remapper;
        remapper.RaiseHighestInstanceID(row.highestBefore);
        EXPECT_EQ(remapper.OpenSceneRange(3, row.largestPathID), row.accepted) << row.largestPathID;
        if (!row.accepted)
        {
            EXPECT_EQ(remapper.GetHighestInstanceID(), row.highestBefore);
            // After a refusal, file 3 is numbered key by key like other files.
            EXPECT_EQ(remapper.FileObjectKeyToInstanceID(3, 1), row.highestBefore + 2);
            continue;
        }
        const int32_t first = row.highestBefore + 2;
        EXPECT_EQ(remapper.GetSceneRangeFirst(), first);
        EXPECT_EQ(remapper.GetHighestInstanceID(), first + 2 * row.largestPathID);
        EXPECT_EQ(remapper.FileObjectKeyToInstanceID(3, row.largestPathID), first + 2 * row.largestPathID);
        // Path IDs outside the open range give 0; they do not fall back to a newly assigned ID.
        EXPECT_EQ(remapper.FileObjectKeyToInstanceID(3, row.largestPathID + 1), 0);
        EXPECT_EQ(remapper.FileObjectKeyToInstanceID(3, -1), 0);
        FileObjectKey key;
        ASSERT_TRUE(remapper.InstanceIDToFileObjectKey(first + 2 * row.largestPathID, key));
        EXPECT_EQ(key, (FileObjectKey{3, row.largestPathID}));
        EXPECT_EQ(remapper.GetKeyCount(), 0u);
        remapper.CloseSceneRange();
        EXPECT_FALSE(remapper.InstanceIDToFileObjectKey(first, key));
    }
}

TEST(Remapper, NoKeyIsGivenAnIDOnceTheLargestEvenIDIsTaken)
{
    Remapper remapper;
    // Leaves room for exactly one more even ID.
    remapper.RaiseHighestInstanceID(Remapper::kHighestPossibleInstanceID - 2);
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(0, 1), Remapper::kHighestPossibleInstanceID);
    ReportRecorder recorder;
    EXPECT_EQ(remapper.FileObjectKeyToInstanceID(0, 2), 0);
    ASSERT_EQ(recorder.Reports().size(), 1u);
    EXPECT_NE(recorder.Reports()[0].message.find("path ID 2 of file index 0"), std::string::npos);
    EXPECT_EQ(remapper.GetHighestInstanceID(), Remapper::kHighestPossibleInstanceID);
}
}
