#include <gtest/gtest.h>

#include "Runtime/GameCode/CloneObject.h"

TEST(TempRemapTable, KeepsSourcesSortedAndEntersEachOnce)
{
    TempRemapTable table;
    EXPECT_TRUE(table.Insert(-20, -100));
    EXPECT_TRUE(table.Insert(40, -102));
    EXPECT_TRUE(table.Insert(-30, -104));
    EXPECT_FALSE(table.Insert(40, -106));
    std::vector<std::pair<int32_t, int32_t>> entries(table.begin(), table.end());
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, int32_t>>{{-30, -104}, {-20, -100}, {40, -102}}));
    EXPECT_EQ(table.Find(40), -102);
    EXPECT_EQ(table.Find(42), 0);

    RemapFunctorTempRemapTable functor(table);
    EXPECT_EQ(functor.MapInstanceID(-30, 0), -104);
    EXPECT_EQ(functor.MapInstanceID(12, 0), 12);
}
