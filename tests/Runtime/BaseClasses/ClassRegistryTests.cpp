/*
 * Checks the class registry from two sides: the engine classes that ClassRegistryFixture
 * registers, and small registries assembled by hand. The first group compares records, names,
 * bases, callbacks and the derived-from matrix with kClassTable and with fixed IDs. The second
 * drives the life cycle: callbacks are recorded per class ID, InitializeAllClasses runs the
 * register-info functions and builds the matrix, CallInitializeClass runs the initializers, and
 * CleanupAllClasses empties the registry. The hand-built tests share g_Calls and
 * g_BaseRegistrations, which their fixture resets before each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ClassRegistryFixture.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "support/ConsoleCapture.h"

namespace
{
using RegisteredClasses = ClassRegistryFixture;

TEST_F(RegisteredClasses, EveryTableRowIsRegisteredWithItsNameBaseAndAbstractFlag)
{
    EXPECT_EQ(Object::GetDerivedFromMatrixWidth(), 221);
    int registered = 0;
    // Width and class count differ: IDs 0 to 220 have room in the matrix, but only 88 of them are
    // taken.
    for (int32_t id = 0; id < 221; ++id)
        registered += Object::FindClassInfo(id) != nullptr;
    EXPECT_EQ(registered, 88);

    for (const ClassTableRow& row : kClassTable)
    {
        SCOPED_TRACE(row.className);
        const ClassInfo* info = Object::FindClassInfo(row.classID);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->classID, row.classID);
        EXPECT_EQ(info->className, row.className);
        EXPECT_EQ(info->isAbstract, row.isAbstract);
        // A row without a base holds a negative baseClassID, while GetBaseClassID answers 0 for
        // it, so the expected value is mapped the same way: -1 would become 0, and 18 stays 18.
        EXPECT_EQ(Object::GetBaseClassID(row.classID), row.baseClassID < 0 ? 0 : row.baseClassID);
        EXPECT_EQ(Object::ClassIDFromName(row.className), row.classID);
        EXPECT_TRUE(Object::IsClassDerivedFrom(row.classID, row.classID));
        EXPECT_TRUE(Object::IsClassDerivedFrom(row.classID, Object::kClassID));
        // Object and GlobalGameManager come in only as bases.
        EXPECT_EQ(Object::FindClassCallbacks(row.classID) != nullptr, row.callbacks != kClassHasNoCallbackEntry);
    }
}

TEST_F(RegisteredClasses, NativeClassesCarrySizeFactoryAndTheCallbacksTheTableNames)
{
    EXPECT_EQ(Object::FindClassInfo(EditorExtension::kClassID)->size, static_cast<int32_t>(sizeof(EditorExtension)));
    EXPECT_NE(Object::FindClassInfo(EditorExtension::kClassID)->factory, nullptr);
    EXPECT_EQ(Object::FindClassInfo(Object::kClassID)->size, static_cast<int32_t>(sizeof(Object)));
    EXPECT_EQ(Object::FindClassInfo(Object::kClassID)->factory, nullptr);
    EXPECT_EQ(Object::FindClassInfo(Object::kClassID)->base, nullptr);

    // A class without a native implementation has neither.
    const ClassInfo* transform = Object::FindClassInfo(4);
    EXPECT_EQ(transform->size, 0);
    EXPECT_EQ(transform->factory, nullptr);

    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    for (size_t i = 0; i < count; ++i)
    {
        const ClassTableRow* row = FindClassTableRow(natives[i].classID);
        ASSERT_NE(row, nullptr) << natives[i].classID;
        // A registration must supply both callbacks or neither. One with a single callback makes
        // both flags false, so it fails whichever value the row holds.
        const bool both = natives[i].initializeClass != nullptr && natives[i].cleanupClass != nullptr;
        const bool neither = natives[i].initializeClass == nullptr && natives[i].cleanupClass == nullptr;
        EXPECT_TRUE(row->callbacks == kClassHasInitializeAndCleanup ? both : neither) << row->className;
    }
}

TEST_F(RegisteredClasses, DerivedFromMatrix)
{
    struct Row
    {
        int32_t derived, base;
        bool expected;
    };
    // Derivation is not symmetric: {6, 9} is true and {9, 6} false. A class counts as derived from
    // itself, as 8 does, but only when it is registered, so {7, 7} is false. Both IDs need their
    // own range check: for {-221, 221}, a flat index of 221 * 221 - 221 = 48620 would still land
    // inside the 48841 cells.
    const Row rows[] = {
        {8, 8, true},     {114, 8, true},  {114, 2, true},  {114, 18, true}, {114, 0, true},
        {2, 8, false},    {1, 2, false},   {205, 2, true},  {89, 27, true},  {89, 130, true},
        {6, 9, true},     {9, 6, false},   {7, 7, false},   {7, 0, false},   {0, 7, false},
        // IDs from a damaged file: outside [0, 221) is never a matrix read.
        {-1, 0, false},   {0, -1, false},  {221, 0, false}, {0, 221, false}, {221, 221, false},
        {220, 220, false}, {INT_MAX, 0, false}, {0, INT_MAX, false}, {INT_MAX, INT_MAX, false},
        {INT_MIN, 0, false}, {0, INT_MIN, false}, {INT_MIN, INT_MIN, false}, {-221, 221, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Object::IsClassDerivedFrom(row.derived, row.base), row.expected)
            << row.derived << " from " << row.base;
}

TEST_F(RegisteredClasses, LookupsOfUnregisteredAndOutOfRangeIDsAreSafeAndSilent)
{
    ConsoleCapture capture;
    // 7 and 220 lie inside the matrix range but have no class; the others lie outside it. Both
    // kinds must get the same answers.
    for (int32_t id : {-1, -2, INT_MIN, 7, 220, 221, 1000, INT_MAX})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(Object::FindClassInfo(id), nullptr);
        EXPECT_EQ(Object::FindClassCallbacks(id), nullptr);
        EXPECT_STREQ(Object::ClassNameOfID(id), "");
        EXPECT_EQ(Object::GetBaseClassID(id), 0);
        EXPECT_EQ(Object::Produce(id, 0, kMemBaseObject, kCreationModeNormal), nullptr);
        std::vector<int32_t> derived;
        Object::CollectDerivedClassIDs(id, derived, false);
        EXPECT_TRUE(derived.empty());
        EXPECT_EQ(Object::FindAllDerivedObjects(id, nullptr, false), 0);
    }
    EXPECT_EQ(capture.Take(), "");
}

TEST_F(RegisteredClasses, NamesAndBases)
{
    EXPECT_EQ(Object::ClassIDFromName("Transform"), 4);
    // Names match by exact case. A miss gives -1 rather than 0, because 0 is a valid ID, that of
    // Object. Empty and null names count as misses too.
    EXPECT_EQ(Object::ClassIDFromName("transform"), -1);
    EXPECT_EQ(Object::ClassIDFromName(""), -1);
    EXPECT_EQ(Object::ClassIDFromName(nullptr), -1);
    EXPECT_EQ(Object::ClassIDFromName("GameObject"), 1);
    EXPECT_STREQ(Object::ClassNameOfID(2), "Component");
    EXPECT_STREQ(Object::ClassNameOfID(7), "");
    // The root reports itself as its base, so a loop that climbs with GetBaseClassID must stop at
    // 0 on its own.
    EXPECT_EQ(Object::GetBaseClassID(0), 0);
    EXPECT_EQ(Object::GetBaseClassID(1), 18);
    EXPECT_STREQ(Object::ClassNameOfInstance(nullptr), "");
}

TEST_F(RegisteredClasses, CollectDerivedClassIDsInAscendingOrder)
{
    std::vector<int32_t> concrete, all;
    // The last argument asks for concrete classes only. 56 is abstract, so it is missing from the
    // first list but heads the second, where the starting class is included.
    Object::CollectDerivedClassIDs(56, concrete, true);
    Object::CollectDerivedClassIDs(56, all, false);
    EXPECT_EQ(concrete, (std::vector<int32_t>{64, 65, 135, 143}));
    EXPECT_EQ(all, (std::vector<int32_t>{56, 64, 65, 135, 143}));
}

TEST_F(RegisteredClasses, OnlyConcreteClassesWithAFactoryAreProduced)
{
    {
        // Abstract classes are refused without a report; the caller reports.
        ConsoleCapture capture;
        for (int32_t abstractID : {0, 3, 6, 8, 9, 130})
            EXPECT_EQ(Object::Produce(abstractID, 0, kMemBaseObject, kCreationModeNormal), nullptr) << abstractID;
        EXPECT_EQ(capture.Take(), "");
    }
    {
        ConsoleCapture capture;
        // Class 4 is concrete, so it is the null factory that stops it. Unlike the abstract case,
        // this one is reported.
        EXPECT_EQ(Object::Produce(4, 0, kMemBaseObject, kCreationModeNormal), nullptr);
        EXPECT_NE(capture.Take().find("Cannot produce class Transform (ID 4): it has no native implementation"),
                  std::string::npos);
    }
    Object* extension = Make(EditorExtension::kClassID);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->GetClassID(), 18);
    EXPECT_STREQ(Object::ClassNameOfInstance(extension), "EditorExtension");
    EXPECT_TRUE(Object::InheritsFromClass(extension, 0));
    EXPECT_FALSE(Object::InheritsFromClass(extension, 130));
    EXPECT_FALSE(Object::InheritsFromClass(nullptr, 0));
}

TEST_F(RegisteredClasses, ProducibleClassRecordsAreOnlyThoseOfConcreteClassesWithAFactory)
{
    struct Row
    {
        int32_t classID;
        bool producible;
    };
    // A record is producible when its ID lies inside the matrix and is registered, and the class
    // is concrete and has a factory. The groups of rows break these conditions in turn.
    const Row rows[] = {
        {EditorExtension::kClassID, true}, {TestTextAsset::kClassID, true}, // concrete, with a factory
        {0, false}, {130, false},                                           // abstract
        {4, false},                                                         // no native implementation
        {7, false}, {220, false},                                           // not registered
        {221, false}, {1000, false}, {INT_MAX, false}, {-1, false}, {INT_MIN, false}, // outside the matrix
    };
    ConsoleCapture capture;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.classID);
        const ClassInfo* info = Object::FindProducibleClassInfo(row.classID);
        if (row.producible)
        {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info, Object::FindClassInfo(row.classID));
        }
        else
            EXPECT_EQ(info, nullptr);
    }
    EXPECT_EQ(capture.Take(), "");
}

// --- Registries built by hand ---

std::vector<std::string> g_Calls;
int g_BaseRegistrations = 0;

// Enters class 60 without first asking whether it is there, so a second call reaches AddClassInfo
// again. The first call passes size 1 and the second 2, which lets a test see that the first
// record was kept.
void RegisterLateBase()
{
    ++g_BaseRegistrations;
    g_Calls.push_back("info 60");
    if (Object::FindClassInfo(0) == nullptr)
        Object::RegisterClassInfo();
    // The size tells which call entered the class.
    Object::AddClassInfo(60, 0, "LateBase", g_BaseRegistrations, nullptr, true);
}

// Pulls in its base 60 before adding itself. That is how a class with a lower ID than its base
// still gets a base pointer when the register-info functions run in ID order.
void RegisterEarlyDerived()
{
    g_Calls.push_back("info 50");
    if (Object::FindClassInfo(60) == nullptr)
        RegisterLateBase();
    Object::AddClassInfo(50, 60, "EarlyDerived", 8, nullptr, false);
}

void RegisterHigh()
{
    if (Object::FindClassInfo(0) == nullptr)
        Object::RegisterClassInfo();
    Object::AddClassInfo(205, 0, "High", 8, nullptr, false);
}

// Same class as RegisterHigh but with a factory. The tests only look at the record and never
// produce the object, so it does not matter that the factory makes an EditorExtension.
void RegisterHighWithAFactory()
{
    if (Object::FindClassInfo(0) == nullptr)
        Object::RegisterClassInfo();
    Object::AddClassInfo(205, 0, "High", 8, &Object::ProduceInstance<EditorExtension>, false);
}

void Initialize10() { g_Calls.push_back("init 10"); }
void Initialize30() { g_Calls.push_back("init 30"); }
void Cleanup10() { g_Calls.push_back("cleanup 10"); }
void Cleanup30() { g_Calls.push_back("cleanup 30"); }
void RegisterNothing() {}

class HandBuiltRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_BaseRegistrations = 0;
    }
    void TearDown() override { Object::CleanupAllClasses(); }
};

TEST_F(HandBuiltRegistry, RecordingAClassTwiceReportsAndKeepsTheSecondCallbacks)
{
    Object::RegisterClassCallbacks(4, &RegisterNothing, nullptr, nullptr);
    ConsoleCapture capture;
    Object::RegisterClassCallbacks(4, &RegisterHigh, &Initialize10, &Cleanup10);
    EXPECT_NE(capture.Take().find("ClassID: 4 is already registered. ClassID's have to be unique"), std::string::npos);
    // The report does not stop the second registration: all three pointers of the first are
    // replaced, so the last caller wins.
    const ClassCallbacks* callbacks = Object::FindClassCallbacks(4);
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(callbacks->registerClassInfo, &RegisterHigh);
    EXPECT_EQ(callbacks->initializeClass, &Initialize10);
    EXPECT_EQ(callbacks->cleanupClass, &Cleanup10);
}

TEST_F(HandBuiltRegistry, ABaseRecordedAfterItsDerivedClassIsEnteredFirstAndOnce)
{
    Object::RegisterClassCallbacks(60, &RegisterLateBase, nullptr, nullptr);
    // The class IDs decide the run order, not the order of these two calls: 50 runs first and
    // enters 60 on the way, then 60 runs its own function again. That gives info 50, info 60, info
    // 60.
    Object::RegisterClassCallbacks(50, &RegisterEarlyDerived, nullptr, nullptr);
    Object::InitializeAllClasses();

    EXPECT_EQ(g_Calls, (std::vector<std::string>{"info 50", "info 60", "info 60"}));
    const ClassInfo* base = Object::FindClassInfo(60);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->size, 1); // the second register-info changed nothing
    EXPECT_EQ(Object::FindClassInfo(50)->base, base);
    EXPECT_TRUE(Object::IsClassDerivedFrom(50, 60));
    EXPECT_FALSE(Object::IsClassDerivedFrom(60, 50));
    // Without a predefined maximum the matrix is as wide as the highest ID + 1.
    EXPECT_EQ(Object::GetDerivedFromMatrixWidth(), 61);
}

TEST_F(HandBuiltRegistry, AMaximumBelowARegisteredIDIsReportedAndThatClassStaysOutOfTheMatrix)
{
    // The matrix covers IDs 0 to 99, so 205 gets a record and a name but no cells. Derivation then
    // answers false even for 205 against itself, while class 0 still works.
    RegisterMaximumClassID(100);
    Object::RegisterClassCallbacks(205, &RegisterHigh, nullptr, nullptr);
    ConsoleCapture capture;
    Object::InitializeAllClasses();
    EXPECT_NE(capture.Take().find("Predefined maximum classID is too low. Please change RegisterMaximumClassID in "
                                  "RegisterAllClasses to the highest possible classID used in a player + 1."),
              std::string::npos);
    EXPECT_EQ(Object::GetDerivedFromMatrixWidth(), 100);
    EXPECT_STREQ(Object::ClassNameOfID(205), "High");
    EXPECT_FALSE(Object::IsClassDerivedFrom(205, 205));
    EXPECT_FALSE(Object::IsClassDerivedFrom(205, 0));
    EXPECT_TRUE(Object::IsClassDerivedFrom(0, 0));
}

TEST_F(HandBuiltRegistry, AClassAboveTheMatrixWidthHasARecordButIsNotProducible)
{
    RegisterMaximumClassID(100);
    Object::RegisterClassCallbacks(205, &RegisterHighWithAFactory, nullptr, nullptr);
    ConsoleCapture capture;
    Object::InitializeAllClasses();
    capture.Take();
    ASSERT_NE(Object::FindClassInfo(205), nullptr);
    EXPECT_NE(Object::FindClassInfo(205)->factory, nullptr);
    EXPECT_EQ(Object::FindProducibleClassInfo(205), nullptr);
}

TEST_F(HandBuiltRegistry, ProducibleRecordsFollowTheRegistryThroughLateAdditionsCleanupAndARebuild)
{
    // With no predefined maximum the width becomes 205 + 1 = 206, which leaves room for the late
    // class 100.
    Object::RegisterClassCallbacks(205, &RegisterHighWithAFactory, nullptr, nullptr);
    Object::InitializeAllClasses();
    const ClassInfo* first = Object::FindProducibleClassInfo(205);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, Object::FindClassInfo(205));

    // A class entered after the matrix was built, below its width, can be produced at once.
    Object::AddClassInfo(100, 0, "Late", 8, &Object::ProduceInstance<EditorExtension>, false);
    EXPECT_EQ(Object::FindProducibleClassInfo(100), Object::FindClassInfo(100));
    // Needed beside the comparison above, which would also hold if both lookups returned null.
    EXPECT_NE(Object::FindProducibleClassInfo(100), nullptr);

    Object::CleanupAllClasses();
    EXPECT_EQ(Object::FindProducibleClassInfo(205), nullptr);
    EXPECT_EQ(Object::FindProducibleClassInfo(100), nullptr);

    // Built again with the same ID but no factory: nothing of the first registry is answered.
    Object::RegisterClassCallbacks(205, &RegisterHigh, nullptr, nullptr);
    Object::InitializeAllClasses();
    // The record exists again, so the null on the next line comes from the missing factory. 100
    // also lies below the new width of 206, so its lookup gives null only if the first registry
    // was really cleared.
    ASSERT_NE(Object::FindClassInfo(205), nullptr);
    EXPECT_EQ(Object::FindProducibleClassInfo(205), nullptr);
    EXPECT_EQ(Object::FindProducibleClassInfo(100), nullptr);
}

TEST_F(HandBuiltRegistry, InitializeAndCleanupRunInClassIDOrderAndCleanupEmptiesTheRegistry)
{
    // Recorded as 30, 10, 20 and expected as 10, 30 in both phases. 20 has null callbacks and is
    // passed over.
    Object::RegisterClassCallbacks(30, &RegisterNothing, &Initialize30, &Cleanup30);
    Object::RegisterClassCallbacks(10, &RegisterNothing, &Initialize10, &Cleanup10);
    Object::RegisterClassCallbacks(20, &RegisterHigh, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallInitializeClass();
    Object::CleanupAllClasses();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"init 10", "init 30", "cleanup 10", "cleanup 30"}));
    EXPECT_EQ(Object::FindClassCallbacks(10), nullptr);
    EXPECT_EQ(Object::FindClassInfo(205), nullptr);
    EXPECT_FALSE(Object::IsClassDerivedFrom(0, 0));
}

TEST_F(HandBuiltRegistry, LookupsBeforeTheMatrixIsBuiltAreFalse)
{
    // Setting the maximum does not build the matrix; InitializeAllClasses does, and this test
    // never calls it. So class 0 has a record yet does not count as derived from itself.
    RegisterMaximumClassID(221);
    Object::RegisterClassInfo();
    EXPECT_NE(Object::FindClassInfo(0), nullptr);
    EXPECT_FALSE(Object::IsClassDerivedFrom(0, 0));
    EXPECT_FALSE(Object::IsClassDerivedFrom(220, 220));
}

TEST_F(HandBuiltRegistry, NegativeClassIDsAreRefused)
{
    ConsoleCapture capture;
    Object::RegisterClassCallbacks(-5, &RegisterNothing, nullptr, nullptr);
    Object::AddClassInfo(-5, -1, "Negative", 8, nullptr, false);
    EXPECT_NE(capture.Take().find("Class ID -5 is negative and cannot be registered"), std::string::npos);
    EXPECT_EQ(Object::FindClassInfo(-5), nullptr);
    // FindClassInfo gives null for negative IDs anyway, so the lookup by name is what shows that
    // no record was stored.
    EXPECT_EQ(Object::ClassIDFromName("Negative"), -1);
}
}
