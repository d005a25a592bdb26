/*
 * Checks a pointer-sized word that holds either an object's address or an instance ID marked by
 * its low bit. The tests build the word from an ID or from an object and read it back through the
 * accessors. Resolve replaces a stored ID with the address in place, so checks before and after
 * that call see different contents of the same pointer.
 */
#include "Runtime/BaseClasses/TaggedObjectPointer.h"

#include <gtest/gtest.h>

#include "ClassRegistryFixture.h"
#include "Runtime/BaseClasses/EditorExtension.h"

namespace
{
static_assert(sizeof(TaggedObjectPointer) == sizeof(void*));

TEST(TaggedObjectPointerWord, AnIDIsStoredWithTheLowBitAndNothingAbove32Bits)
{
    struct Row
    {
        int32_t id;
        uintptr_t word;
    };
    // These IDs are even, so the low bit is free to serve as the mark. -12 is 0xFFFFFFF4 in 32
    // bits and is stored as 0xFFFFFFF5; a sign-extended word would also fill the upper half on a
    // 64-bit build and fail the comparison.
    const Row rows[] = {{-12, 0xFFFFFFF5u}, {-10002, 0xFFFFD8EFu}, {20000, 0x4E21u}, {0, 0x1u}};
    for (const Row& row : rows)
    {
        const TaggedObjectPointer pointer = TaggedObjectPointer::FromInstanceID(row.id);
        EXPECT_EQ(pointer.GetWord(), row.word) << row.id;
        EXPECT_TRUE(pointer.HoldsInstanceID());
        EXPECT_EQ(pointer.GetInstanceID(), row.id);
    }
}

using TaggedObjectPointerResolve = ClassRegistryFixture;

TEST_F(TaggedObjectPointerResolve, AnIDIsResolvedOnceAndOverwrittenWithTheAddress)
{
    Object* object = Make(EditorExtension::kClassID);
    TaggedObjectPointer pointer = TaggedObjectPointer::FromInstanceID(object->GetInstanceID());
    EXPECT_EQ(pointer.Resolve(), object);
    EXPECT_FALSE(pointer.HoldsInstanceID());
    EXPECT_EQ(pointer.GetWord(), reinterpret_cast<uintptr_t>(object));
    EXPECT_EQ(pointer.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(pointer.Resolve(), object);
    // Objects are aligned, so an address never has the low bit set.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) & 1u, 0u);
}

TEST_F(TaggedObjectPointerResolve, NullAndUnknownIDsResolveToNullAndStoreZero)
{
    for (int32_t id : {0, -12000, 30000})
    {
        TaggedObjectPointer pointer = TaggedObjectPointer::FromInstanceID(id);
        // A failed lookup also overwrites the word, with 0 rather than an address, so the ID that
        // was asked for cannot be read back afterwards.
        EXPECT_EQ(pointer.Resolve(), nullptr) << id;
        EXPECT_EQ(pointer.GetWord(), 0u) << id;
        EXPECT_EQ(pointer.GetInstanceID(), 0) << id;
    }
    TaggedObjectPointer empty;
    EXPECT_EQ(empty.Resolve(), nullptr);
    EXPECT_EQ(TaggedObjectPointer::FromObject(nullptr).GetInstanceID(), 0);
}

TEST_F(TaggedObjectPointerResolve, AnAddressIsKeptAsItIs)
{
    Object* object = Make(EditorExtension::kClassID);
    TaggedObjectPointer pointer = TaggedObjectPointer::FromObject(object);
    EXPECT_FALSE(pointer.HoldsInstanceID());
    EXPECT_EQ(pointer.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(pointer.Resolve(), object);
}
}
