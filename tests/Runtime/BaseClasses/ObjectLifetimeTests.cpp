/*
 * Follows engine objects from production to destruction: which instance ID an object gets, when
 * look-ups can find it, and what is left once it is destroyed. Most tests make and destroy objects
 * through the fixture, then compare the pointer a look-up returns with the one they made. Another
 * group installs a fake persistent manager, so that asking for an ID that is not live can turn
 * into a load, by a route that depends on the calling thread. The closing tests check the
 * allocator's accounting and run creation, destruction and look-ups on several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ClassRegistryFixture.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Threads/Mutex.h"
#include "support/ConsoleCapture.h"

namespace
{
// Destruction goes through the object layer only: no delete, no stack objects, no plain new.
template <class T>
concept HeapConstructible = requires { new T(kMemBaseObject, kCreationModeNormal); };
// The trait is false only while the destructor cannot be reached from here; if it became
// reachable, a caller could destroy an object behind the back of the ID map, so the build stops
// instead.
static_assert(!std::is_destructible_v<Object>);
static_assert(!std::is_destructible_v<EditorExtension>);
static_assert(!std::is_destructible_v<NamedObject>);
static_assert(!HeapConstructible<EditorExtension>);
static_assert(!HeapConstructible<TestTextAsset>);

// The modes work as bits: kLoadedFromFile (1) and kLoadedOnLoadingThread (2) together make 3,
// which is kLoadedAndIntegrated. Renumbering one of them stops the build.
static_assert(kCreatedByEngineAtStartup == 0 && kLoadedFromFile == 1 && kLoadedOnLoadingThread == 2 &&
              kCreatedAtRuntime == 4 && kGameObjectActivated == 8 && kLoadedAndIntegrated == 3);

using ObjectLifetime = ClassRegistryFixture;

// The counter is shared by the whole process, so the first ID depends on what ran before. The test
// therefore only bounds it and then compares neighbours.
TEST_F(ObjectLifetime, ProducedObjectsGetFreshEvenNegativeIDsAndAreFound)
{
    Object* first = Make(EditorExtension::kClassID);
    Object* second = Make(TestTextAsset::kClassID);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_LT(first->GetInstanceID(), -10);
    // The remainder of a negative odd number is -1 in C++, so comparing with 0 is right for
    // negative IDs too.
    EXPECT_EQ(first->GetInstanceID() % 2, 0);
    EXPECT_EQ(second->GetInstanceID(), first->GetInstanceID() - 2);
    EXPECT_EQ(InstanceIDToObject(first->GetInstanceID()), first);
    EXPECT_EQ(Object::FindByInstanceIDLocked(second->GetInstanceID()), second);
    EXPECT_EQ(first->GetMemoryLabel(), kMemBaseObject);
    EXPECT_FALSE(first->IsPersistent());
    EXPECT_EQ(first->GetHideFlags(), 0);
    EXPECT_EQ(first->GetScriptingHandle(), 0u);
    EXPECT_EQ(first->GetCachedScriptingObject(), nullptr);

    // The ID is copied out first because the object must not be read after Destroy.
    const int32_t oldID = first->GetInstanceID();
    Destroy(first);
    EXPECT_EQ(InstanceIDToObject(oldID), nullptr);
    // IDs are never handed out again.
    Object* third = Make(EditorExtension::kClassID);
    // If first had -12 and second -14, this one must get -16, although -12 is free again.
    EXPECT_EQ(third->GetInstanceID(), second->GetInstanceID() - 2);
}

TEST_F(ObjectLifetime, AnIDLookedUpBeforeItsObjectWentFindsWhatItNamesNow)
{
    // Looked up (and so remembered by the main thread), destroyed, then given to another object.
    Object* first = Make(EditorExtension::kClassID, 20100, kCreationModeNormal);
    // A bystander whose entry must survive while the object at 20100 comes and goes.
    Object* other = Make(TestTextAsset::kClassID);
    // These first hits matter: without a remembered entry for 20100 there would be nothing to go
    // stale in the checks below.
    ASSERT_EQ(InstanceIDToObject(20100), first);
    ASSERT_EQ(InstanceIDToObject(other->GetInstanceID()), other);
    Destroy(first);
    EXPECT_EQ(InstanceIDToObject(20100), nullptr);
    EXPECT_EQ(PPtr<Object>(20100).Resolve(), nullptr);
    Object* second = Make(TestTextAsset::kClassID, 20100, kCreationModeNormal);
    EXPECT_EQ(InstanceIDToObject(20100), second);
    EXPECT_EQ(InstanceIDToObject(other->GetInstanceID()), other);

    // An object destroyed by another thread is gone for the main thread's next look-up too.
    std::thread([&] { Destroy(second); }).join();
    EXPECT_EQ(InstanceIDToObject(20100), nullptr);
    EXPECT_EQ(InstanceIDToObject(other->GetInstanceID()), other);
}

// One thread kept for the test, running each step given to it while the caller waits.
class StepThread
{
public:
    // The thread starts inside the initialiser list and at once waits for its first step, so
    // nothing runs until Run or the destructor releases m_Go.
    StepThread()
        : m_Thread([this] {
              for (;;)
              {
                  // Pairs with the release in Run, so the plain member m_Step is read only after
                  // the caller has finished writing it.
                  m_Go.acquire();
                  // An empty function is the signal to stop. Run must therefore not be given one:
                  // the loop would end without releasing m_Done, and Run would wait for ever.
                  if (!m_Step)
                      break;
                  m_Step();
                  m_Done.release();
              }
          })
    {
    }
    // Stops the loop by an empty step and then joins; destroying a std::thread that is still
    // joinable would end the process.
    ~StepThread()
    {
        m_Step = nullptr;
        m_Go.release();
        m_Thread.join();
    }
    // Returns only after the step has finished, so the caller may read what the step wrote without
    // a lock. There is one slot for the step, so calls must not overlap.
    void Run(std::function<void()> step)
    {
        m_Step = std::move(step);
        m_Go.release();
        m_Done.acquire();
    }

private:
    std::function<void()> m_Step;
    // Both semaphores start at 0 and are released in turn, go then done, so neither count passes
    // the maximum of 1.
    std::binary_semaphore m_Go{0};
    std::binary_semaphore m_Done{0};
    // Declared last because members are initialised in order of declaration: the step and both
    // semaphores must exist before the thread first touches them.
    std::thread m_Thread;
};

TEST_F(ObjectLifetime, AnotherThreadsRememberedLookUpsGoWithTheirObjects)
{
    // A thread other than the main one remembers what it looked up as well; the main thread
    // destroys the object and gives its ID to another, and the thread finds what the ID names now.
    Object* first = Make(EditorExtension::kClassID, 20200, kCreationModeNormal);
    Object* other = Make(TestTextAsset::kClassID);
    const int32_t otherID = other->GetInstanceID();
    // One thread serves the whole test because remembered entries belong to a thread; a new thread
    // for each look-up would have none that could go stale.
    StepThread thread;
    Object* found[2] = {};
    // Uses a different look-up function for each ID, so that both are seen to give current answers
    // on this thread.
    const auto lookUp = [&] {
        found[0] = InstanceIDToObject(20200);
        found[1] = Object::FindByInstanceIDLocked(otherID);
    };
    for (int pass = 0; pass < 2; ++pass) // the second pass answers from the remembered entries
    {
        thread.Run(lookUp);
        EXPECT_EQ(found[0], first) << pass;
        EXPECT_EQ(found[1], other) << pass;
    }
    // The thread is waiting between steps here, so the destruction cannot overlap one of its
    // look-ups.
    Destroy(first);
    thread.Run(lookUp);
    EXPECT_EQ(found[0], nullptr);
    EXPECT_EQ(found[1], other);
    Object* second = Make(TestTextAsset::kClassID, 20200, kCreationModeNormal);
    thread.Run(lookUp);
    EXPECT_EQ(found[0], second);
    // The thread's look-ups changed nothing the main thread remembers.
    EXPECT_EQ(InstanceIDToObject(20200), second);
    EXPECT_EQ(InstanceIDToObject(otherID), other);
    // Nor do threads that end after looking something up (their tables go with them).
    for (int i = 0; i < 4; ++i)
        std::thread([&] { EXPECT_EQ(InstanceIDToObject(otherID), other); }).join();
}

TEST_F(ObjectLifetime, ReservedIDsNameNothing)
{
    // With an object alive, the null results below are not merely those of an empty map.
    Make(EditorExtension::kClassID);
    for (int32_t id : {0, -1, -2})
    {
        EXPECT_EQ(InstanceIDToObject(id), nullptr) << id;
        EXPECT_EQ(Object::FindOrLoadByInstanceID(id), nullptr) << id;
        EXPECT_FALSE(Object::IsInstanceIDAvailable(id)) << id;
    }
    ConsoleCapture capture;
    // A given ID of -1 or -2 is refused with null and a console message. The third reserved value,
    // 0, is not tried here because in Produce it asks for a fresh ID.
    EXPECT_EQ(Make(EditorExtension::kClassID, -1), nullptr);
    EXPECT_EQ(Make(EditorExtension::kClassID, -2), nullptr);
    EXPECT_NE(capture.Take().find("Cannot produce class EditorExtension with instance ID -1"), std::string::npos);
}

// The counter is process-wide, so its sequence is checked in a fresh process.
void CheckCounterSequenceInFreshProcess()
{
    // No fixture has prepared this process, so the class table is registered and the classes are
    // initialised here, before the first Produce.
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    RegisterClassTable(natives, count);
    Object::InitializeAllClasses();
    std::vector<int32_t> ids;
    auto make = [&] { ids.push_back(Object::Produce(18, 0, kMemBaseObject, kCreationModeNormal)->GetInstanceID()); };
    make();
    make();
    Object::ReserveRuntimeInstanceIDs();
    make();
    Object::ReserveRuntimeInstanceIDs(); // already below -10000: stays
    make();
    // The first two productions give -12 and -14. Reserving moves the counter, so the third gives
    // -10002; the second reservation leaves it where it is, so the fourth gives -10004 and not
    // -10002 again.
    const std::vector<int32_t> expected = {-12, -14, -10002, -10004};
    if (ids != expected)
    {
        fprintf(stderr, "got %d %d %d %d\n", ids[0], ids[1], ids[2], ids[3]);
        exit(1);
    }
    // The exit code is the verdict the parent process waits for; returning instead would count as
    // a failure of the death test.
    exit(0);
}

TEST(ObjectInstanceIDCounter, StartsAtMinusTwelveAndMovesOnceToMinusTenThousand)
{
    // The threadsafe style starts the test program afresh for the child. The fast style would only
    // fork, and the child would inherit a counter already moved by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckCounterSequenceInFreshProcess(), testing::ExitedWithCode(0), "");
}

// Mode and ID together decide when an object can be found. Normal mode enters it at once,
// loading-thread mode holds back one with a given ID until it is registered, and lock-held mode
// enters it under the mutex the caller already owns.
TEST_F(ObjectLifetime, GivenIDsAreEnteredByMode)
{
    Object* normal = Make(EditorExtension::kClassID, 20000, kCreationModeNormal);
    EXPECT_EQ(normal->GetInstanceID(), 20000);
    EXPECT_EQ(InstanceIDToObject(20000), normal);

    // The loading thread's objects wait for integration.
    Object* loaded = Make(EditorExtension::kClassID, 20002, kCreationModeLoadingThread);
    EXPECT_EQ(loaded->GetInstanceID(), 20002);
    EXPECT_EQ(InstanceIDToObject(20002), nullptr);
    {
        // The registering call leaves locking to its caller, so the registry mutex is held around
        // it.
        MutexLock lock(Object::GetRegistryMutex());
        Object::RegisterInstanceIDNoLock(loaded);
    }
    EXPECT_EQ(InstanceIDToObject(20002), loaded);

    Object* held;
    Object* allocated;
    {
        MutexLock lock(Object::GetRegistryMutex());
        held = Make(EditorExtension::kClassID, 20004, kCreationModeLockHeld);
        // An ID of 0 draws from the run-time counter in this mode too, hence the negative ID
        // expected below.
        allocated = Make(EditorExtension::kClassID, 0, kCreationModeLockHeld);
    }
    EXPECT_EQ(InstanceIDToObject(20004), held);
    EXPECT_LT(allocated->GetInstanceID(), 0);
    EXPECT_EQ(InstanceIDToObject(allocated->GetInstanceID()), allocated);

    // Without an ID the loading thread's objects are entered at once.
    Object* fresh = Make(EditorExtension::kClassID, 0, kCreationModeLoadingThread);
    EXPECT_EQ(InstanceIDToObject(fresh->GetInstanceID()), fresh);
}

TEST_F(ObjectLifetime, AnObjectSharingALiveIDNeverTakesTheFirstOnesEntry)
{
    Object* first = Make(EditorExtension::kClassID, 30000);
    Object* second = Make(EditorExtension::kClassID, 30000);
    EXPECT_EQ(InstanceIDToObject(30000), first);
    // Removal must check whose entry it is: erasing by ID alone would drop the first object's
    // entry, and 30000 would then find nothing.
    Destroy(second);
    EXPECT_EQ(InstanceIDToObject(30000), first);
}

TEST_F(ObjectLifetime, ClearLoadedInstanceIDsZeroesOnlyLiveOnes)
{
    Object* live = Make(EditorExtension::kClassID, 40000);
    // Only 40000 is live, so the array becomes 0, 0, 40002, -1, -2. The second element is 0 before
    // and after and is not checked.
    int32_t ids[] = {live->GetInstanceID(), 0, 40002, -1, -2};
    Object::ClearLoadedInstanceIDs(ids, 5);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[2], 40002);
    EXPECT_EQ(ids[3], -1);
    EXPECT_EQ(ids[4], -2);
    // A null array is accepted even with a count that is not zero.
    Object::ClearLoadedInstanceIDs(nullptr, 3);
}

TEST_F(ObjectLifetime, FindAllDerivedObjectsCountsAndSortsByInstanceID)
{
    TestTextAsset* a = Make<TestTextAsset>(TestTextAsset::kClassID);
    Object* e = Make(EditorExtension::kClassID);
    TestTextAsset* b = Make<TestTextAsset>(TestTextAsset::kClassID, 50000);

    // Without a vector the call only counts. Both text assets derive from NamedObject and the
    // plain EditorExtension does not, so the count is 2 here and 3 for EditorExtension below.
    EXPECT_EQ(Object::FindAllDerivedObjects(NamedObject::kClassID, nullptr, false), 2);
    std::vector<Object*> named;
    EXPECT_EQ(Object::FindAllDerivedObjects(NamedObject::kClassID, &named, true), 2);
    EXPECT_EQ(named, (std::vector<Object*>{a, b}));

    std::vector<int32_t> ids;
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(EditorExtension::kClassID, &ids, true), 3);
    // Sorted by value and not by age: e was made after a, so its ID is two lower. With a at -12
    // the order is -14, -12, 50000.
    EXPECT_EQ(ids, (std::vector<int32_t>{e->GetInstanceID(), a->GetInstanceID(), 50000}));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST_F(ObjectLifetime, TypedReferencesResolveOnlyToObjectsOfTheirClass)
{
    TestTextAsset* asset = Make<TestTextAsset>(TestTextAsset::kClassID);
    Object* extension = Make(EditorExtension::kClassID);
    // A reference typed by a base class resolves as well: the text asset is reached through
    // NamedObject and through EditorExtension.
    EXPECT_EQ(PPtr<NamedObject>(asset->GetInstanceID()).Resolve(), asset);
    EXPECT_EQ(PPtr<EditorExtension>(asset->GetInstanceID()).Resolve(), asset);
    EXPECT_EQ(PPtr<Object>(extension->GetInstanceID()).Resolve(), extension);
    // A reference of the wrong class (from a damaged file) is null, not a bad cast.
    EXPECT_EQ(PPtr<NamedObject>(extension->GetInstanceID()).Resolve(), nullptr);
    EXPECT_EQ(PPtr<TestTextAsset>().Resolve(), nullptr);
    EXPECT_EQ(PPtr<TestTextAsset>(asset).GetInstanceID(), asset->GetInstanceID());
    EXPECT_EQ(PPtr<TestTextAsset>(nullptr).GetInstanceID(), 0);
}

TEST_F(ObjectLifetime, NamesHideFlagsAndCopies)
{
    TestTextAsset* asset = Make<TestTextAsset>(TestTextAsset::kClassID);
    EXPECT_STREQ(asset->GetName(), "");
    const char* longName = "a name well beyond any small-string buffer of the library";
    asset->SetName(longName);
    const char* storage = asset->GetName();
    asset->SetName(longName);
    // Compares the pointers, not the text.
    EXPECT_EQ(asset->GetName(), storage); // the same name is not assigned again
    EXPECT_STREQ(asset->GetName(), longName);
    // A null name is accepted and reads back as an empty string.
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");

    Object* extension = Make(EditorExtension::kClassID);
    EXPECT_STREQ(extension->GetName(), "");
    // 0x1D is binary 11101; the lowest four bits are kept and the fifth is dropped, which leaves
    // 1101, or 0xD.
    extension->SetHideFlags(0x1D);
    EXPECT_EQ(extension->GetHideFlags(), 0xD);
    // 0x1FF has nine bits set and only eight are kept. The hide flags are read again afterwards to
    // show that the ninth did not spill into them.
    extension->SetTemporaryFlags(0x1FF);
    EXPECT_EQ(extension->GetTemporaryFlags(), 0xFF);
    EXPECT_EQ(extension->GetHideFlags(), 0xD);
    extension->ResetAfterCopy();
    EXPECT_EQ(extension->GetHideFlags(), 0);
    EXPECT_FALSE(static_cast<EditorExtension*>(extension)->IsPrefabParent());
}

TEST_F(ObjectLifetime, DestructionNullsAndTheDisallowFlag)
{
    Object::DestroyObject(nullptr);
    Object::DeleteObject(nullptr);
    // Produced directly, since the test deletes it itself and not through the fixture's Destroy.
    Object* object = Object::Produce(EditorExtension::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    const int32_t id = object->GetInstanceID();
    Object::DeleteObject(object); // the caller may hold the lock or not: the map stays consistent
    EXPECT_EQ(InstanceIDToObject(id), nullptr);

    EXPECT_FALSE(IsDestructionDisallowed());
    SetDisallowDestruction(true);
    EXPECT_TRUE(IsDestructionDisallowed());
    // The flag belongs to no object and would outlast this test, so it is cleared before anything
    // else is destroyed.
    SetDisallowDestruction(false);
}

// --- The persistent manager's seam ---

class FakePersistentManager : public PersistentObjectHooks
{
public:
    // Notes the request before looking at onDisk, so failed loads are counted too. A found object
    // is entered in the map by normal mode and marked persistent, which makes its destruction call
    // MakeObjectUnpersistent.
    Object* LoadObject(int32_t id) override
    {
        loads.push_back(id);
        if (onDisk.count(id) == 0)
            return nullptr;
        Object* object = Object::Produce(EditorExtension::kClassID, id, kMemBaseObject, kCreationModeNormal);
        Object::SetPersistent(object, true);
        return object;
    }
    Object* ReadObjectThreaded(int32_t id) override
    {
        threadedReads.push_back(id);
        // Read on the loading thread: produced outside the map, like the real reader.
        return onDisk.count(id) ? Object::Produce(EditorExtension::kClassID, id, kMemBaseObject,
                                                  kCreationModeLoadingThread)
                                : nullptr;
    }
    bool IsObjectAvailable(int32_t id) override { return onDisk.count(id) != 0; }
    // Only takes a note: onDisk is left alone, so the same ID can be loaded again after its object
    // is destroyed.
    void MakeObjectUnpersistent(int32_t id, int32_t mode) override { unpersisted.push_back({id, mode}); }
    int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID) override
    {
        // File 0 with path 3 gives 10000 + 6 + 0 = 10006; path 0 names nothing and gives 0.
        return pathID == 0 ? 0 : 10000 + 2 * pathID + fileID * 1000;
    }
    void InstanceIDToLocalIdentifier(int32_t id, int32_t& fileID, int32_t& pathID) override
    {
        // Reverses the mapping above for file 0 only: 10006 gives (10006 - 10000) / 2 = 3.
        fileID = 0;
        pathID = (id - 10000) / 2;
    }

    std::set<int32_t> onDisk;
    // These have no lock; a test that reaches the manager from another thread reads them after
    // joining it.
    std::vector<int32_t> loads, threadedReads;
    std::vector<std::pair<int32_t, int32_t>> unpersisted;
};

// The manager outlives the fixture's clean-up, which destroys persistent objects through it.
class PersistentSeam : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        ClassRegistryFixture::SetUp();
        SetPersistentObjectHooks(&m_Manager);
    }
    // A member and not a static, so each test starts with nothing on disk and no recorded calls.
    FakePersistentManager m_Manager;
};

TEST_F(ObjectLifetime, WithoutAPersistentManagerNothingLoads)
{
    EXPECT_EQ(Object::LoadFromDiskByInstanceID(10002), nullptr);
    EXPECT_EQ(PPtr<Object>(10002).Resolve(), nullptr);
    EXPECT_FALSE(Object::IsInstanceIDAvailable(10002));
    EXPECT_EQ(FileIDToInstanceID(0, 5), 0);
    // Starting from 7 shows that the call writes zeros itself and does not just leave its
    // arguments alone.
    int32_t fileID = 7, pathID = 7;
    InstanceIDToFileID(10002, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
}

TEST_F(PersistentSeam, PositiveIDsLoadOnDemandThroughThePersistentManager)
{
    FakePersistentManager& manager = m_Manager;
    manager.onDisk = {10002, 10004};

    // Asking whether an ID is available must not load it, as the empty list of loads below
    // confirms.
    EXPECT_TRUE(Object::IsInstanceIDAvailable(10002));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(10006));
    EXPECT_EQ(Object::LoadFromDiskByInstanceID(-12), nullptr); // run-time IDs never load
    EXPECT_EQ(Object::LoadFromDiskByInstanceID(0), nullptr);
    EXPECT_TRUE(manager.loads.empty());

    EditorExtension* loaded = PPtr<EditorExtension>(10002).Resolve();
    ASSERT_NE(loaded, nullptr);
    // This object came from the manager and not from Make, so it is handed to the fixture's list
    // by hand.
    m_Created.push_back(loaded);
    EXPECT_EQ(loaded->GetInstanceID(), 10002);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(PPtr<EditorExtension>(10002).Resolve(), loaded); // live now: no second load
    EXPECT_EQ(manager.loads, (std::vector<int32_t>{10002}));

    // Destroying a persistent object drops its file mapping first; the ID then loads again.
    Destroy(loaded);
    EXPECT_EQ(manager.unpersisted, (std::vector<std::pair<int32_t, int32_t>>{{10002, 1}}));
    Object* reloaded = Object::FindOrLoadByInstanceID(10002);
    ASSERT_NE(reloaded, nullptr);
    m_Created.push_back(reloaded);
    // One load came from the first Resolve and one from this look-up; the Resolve between them
    // found the live object and added none.
    EXPECT_EQ(manager.loads, (std::vector<int32_t>{10002, 10002}));

    EXPECT_EQ(FileIDToInstanceID(0, 3), 10006);
    int32_t fileID, pathID;
    InstanceIDToFileID(10006, fileID, pathID);
    EXPECT_EQ(pathID, 3);
}

TEST_F(PersistentSeam, OtherThreadsFindLiveObjectsOrUseTheThreadedRead)
{
    FakePersistentManager& manager = m_Manager;
    manager.onDisk = {10004};
    Object* live = Make(EditorExtension::kClassID);

    Object* foundLive = nullptr;
    Object* read = nullptr;
    std::thread loader([&] {
        // On a thread other than the main one a live object is still found directly; only the
        // missing 10004 goes to ReadObjectThreaded, and LoadObject is not used.
        foundLive = Object::FindOrLoadByInstanceID(live->GetInstanceID());
        read = Object::FindOrLoadByInstanceID(10004);
    });
    loader.join();
    EXPECT_EQ(foundLive, live);
    ASSERT_NE(read, nullptr);
    m_Created.push_back(read);
    EXPECT_EQ(manager.threadedReads, (std::vector<int32_t>{10004}));
    EXPECT_TRUE(manager.loads.empty());
    EXPECT_EQ(InstanceIDToObject(10004), nullptr); // waits for integration
}

// A class's factory takes its memory from the label's allocator: counted in its statistics while
// the object lives, owned by it, and given back when the object is destroyed, on the thread that
// made the allocator (which takes the inline fast path) and on any other.
TEST_F(ObjectLifetime, ProducedObjectsAreCountedAndOwnedByTheirLabelsAllocator)
{
    MemoryManager& manager = MemoryManager::Instance();
    BaseAllocator* allocator = manager.GetAllocator(kMemBaseObject);
    ASSERT_NE(allocator, nullptr);
    // Checks differences and not totals, because other objects under the same label may be alive
    // already.
    auto produceAndCheck = [&](const char* where) {
        constexpr int kObjects = 64;
        const size_t usedBefore = allocator->GetUsedBytes();
        const size_t countBefore = allocator->GetAllocationCount();
        std::vector<Object*> made;
        for (int i = 0; i < kObjects; ++i)
            made.push_back(Object::Produce(EditorExtension::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        for (Object* object : made)
        {
            ASSERT_NE(object, nullptr) << where;
            EXPECT_EQ(manager.FindAllocator(object), allocator) << where;
            // The recorded size is exactly what the class needs, with no rounding or header, so
            // the 64 objects must add 64 * sizeof(EditorExtension) below.
            EXPECT_EQ(allocator->GetPtrSize(object), sizeof(EditorExtension)) << where;
        }
        EXPECT_EQ(allocator->GetUsedBytes() - usedBefore, kObjects * sizeof(EditorExtension)) << where;
        EXPECT_EQ(allocator->GetAllocationCount() - countBefore, static_cast<size_t>(kObjects)) << where;
        for (Object* object : made)
            Object::DestroyObject(object);
        EXPECT_EQ(allocator->GetUsedBytes(), usedBefore) << where;
        EXPECT_EQ(allocator->GetAllocationCount(), countBefore) << where;
    };
    // Twice here: the second round's blocks come from the ones the first gave back.
    produceAndCheck("main thread");
    produceAndCheck("main thread, reused blocks");
    std::thread other([&] { produceAndCheck("other thread"); });
    // Joined before anything else is produced, so the counts seen by the other thread are its own
    // doing.
    other.join();
}

TEST_F(ObjectLifetime, TheMapStaysConsistentUnderConcurrentCreateAndDestroy)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    // Sized before the threads start; each worker then appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<int32_t>> created(kThreads);
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};

    auto worker = [&](int index) {
        std::vector<Object*> mine;
        for (int round = 0; round < kRounds; ++round)
        {
            Object* object = Object::Produce(EditorExtension::kClassID, 0, kMemBaseObject, kCreationModeNormal);
            created[index].push_back(object->GetInstanceID());
            if (InstanceIDToObject(object->GetInstanceID()) != object)
                ++failures;
            mine.push_back(object);
            // Runs in rounds 2, 5, 8 and so on: 1000 of a worker's 3000 objects go early, taken
            // from the middle of its list, and 2000 stay until the end.
            if (round % 3 == 2)
            {
                Object* victim = mine[mine.size() / 2];
                const int32_t id = victim->GetInstanceID();
                mine.erase(mine.begin() + mine.size() / 2);
                Object::DestroyObject(victim);
                // Null is certain even with other workers producing, because a freed run-time ID
                // is not given out again.
                if (InstanceIDToObject(id) != nullptr)
                    ++failures;
            }
        }
        for (Object* object : mine)
            if (Object::FindByInstanceIDLocked(object->GetInstanceID()) != object)
                ++failures;
        for (Object* object : mine)
            Object::DestroyObject(object);
    };
    // Lookups and enumerations from one more thread while the table grows and shrinks.
    std::thread reader([&] {
        // Walks the even IDs downwards from -12 and starts over on reaching -30000. The answers
        // are ignored, since what is live changes all the time.
        int32_t probe = -12;
        while (!done.load())
        {
            Object::FindAllDerivedObjectIDs(EditorExtension::kClassID, nullptr, false);
            for (int i = 0; i < 64; ++i, probe -= 2)
                Object::IsInstanceIDAvailable(probe > -30000 ? probe : (probe = -12));
        }
    });
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i)
        workers.emplace_back(worker, i);
    for (std::thread& thread : workers)
        thread.join();
    // Set only after the workers have ended, so the reader keeps going for as long as the map
    // changes.
    done = true;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    std::set<int32_t> unique;
    for (const std::vector<int32_t>& ids : created)
        for (int32_t id : ids)
        {
            EXPECT_TRUE(id < -10 && id % 2 == 0) << id;
            unique.insert(id);
        }
    // 4 * 3000 = 12000 IDs must all differ; a single one given out twice would make the set
    // smaller.
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kRounds));
    EXPECT_EQ(Object::FindAllDerivedObjects(EditorExtension::kClassID, nullptr, false), 0);
}
}
