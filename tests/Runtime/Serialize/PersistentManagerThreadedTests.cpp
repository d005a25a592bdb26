/*
 * Checks loading in two halves: a loading thread reads and finishes objects, which then wait in a
 * list until the main thread puts them into the instance-ID map and wakes them. The tests run the
 * first half in a LoadingThread and call the integrating methods themselves. The wake log
 * separates the halves, with mode -1 for the loading thread and kLoadedAndIntegrated for the main
 * thread. IntegrateThreadedObjects, which takes a time budget, moves nothing until some thread
 * waits in WaitUntilAllIntegrated; integrating everything or a single ID needs no such permission.
 * The last tests cover scene numbering and the order of the locks.
 */
#include <gtest/gtest.h>

#include <set>

#include "PersistentManagerTestSupport.h"
#include "Runtime/Serialize/IntegrationEntry.h"
#include "Runtime/Serialize/PostLoadAwakeQueue.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kThreadedMode = -1;

// Polls until done() holds, for at most about ten seconds; false when it never did.
template <class Condition>
bool PollUntil(Condition done)
{
    // The condition may do work of its own. Several callers integrate inside it, so each attempt
    // is also one integration step, followed by a sleep of a millisecond: 10000 attempts make the
    // ten seconds.
    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        if (done())
            return true;
        Thread::Sleep(0.001);
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

class ThreadedLoading : public PersistentManagerFixture
{
protected:
    // Replaces each path ID by its instance ID, in list order. Calling this before the load fixes
    // the numbering: on a new manager the path IDs 1, 2, 3, 4 become 2, 4, 6, 8, so tests can
    // compare wake orders with the returned list.
    std::vector<int32_t> IDs(const std::string& path, std::vector<int32_t> pathIDs)
    {
        for (int32_t& id : pathIDs)
            id = IDOf(path, id);
        return pathIDs;
    }
};

TEST_F(ThreadedLoading, ObjectsStayOutOfTheMapUntilIntegratedAndABudgetOfZeroIntegratesOneAtATime)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("shared.assets", {{.pathID = 1, .value = 10},
                                                              {.pathID = 2, .value = 20},
                                                              {.pathID = 3, .value = 30},
                                                              {.pathID = 4, .value = 40}});
    const std::vector<int32_t> ids = IDs(path, {1, 2, 3, 4});
    Semaphore loaded;
    Semaphore waitForIntegration;
    std::atomic<float> progress{0.0f};
    // The fields are the target, the scale, the total and the amount done. A load of the whole
    // file ends at the scale, 0.5, although the total handed in is 0.
    LoadProgress record{&progress, 0.5f, 0.0f, 0.0f};
    int result = -1;
    // The first semaphore says that reading is over and the result may be looked at. The second
    // keeps the thread out of WaitUntilAllIntegrated, so the main thread can check the state in
    // which integration is not yet allowed.
    LoadingThread loader([&] {
        result = manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, &record);
        loaded.Signal();
        waitForIntegration.WaitForSignal();
        manager.WaitUntilAllIntegrated();
    });
    loaded.WaitForSignal();
    EXPECT_EQ(result, 0);
    EXPECT_FLOAT_EQ(progress.load(), 0.5f);

    // Read, finished on the loading thread, and invisible to the instance-ID map.
    const std::vector<WakeRecord> threaded = WakeLog::Snapshot();
    ASSERT_EQ(threaded.size(), 4u);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(threaded[i].instanceID, ids[i]);
        EXPECT_EQ(threaded[i].mode, kThreadedMode);
        EXPECT_FALSE(threaded[i].onMainThread);
        EXPECT_EQ(InstanceIDToObject(ids[i]), nullptr);
        EXPECT_TRUE(manager.FindInIntegrationList(ids[i]));
        EXPECT_TRUE(manager.IsObjectAvailable(ids[i]));
        EXPECT_FALSE(manager.IsBeingLoaded(ids[i]));
    }
    // Integration waits until the loading thread allows it.
    manager.IntegrateThreadedObjects(10.0);
    // Even a budget of ten seconds moves nothing, because the loading thread is still held at its
    // semaphore.
    EXPECT_TRUE(WakeLog::IDsWithMode(kLoadedAndIntegrated).empty());
    EXPECT_EQ(InstanceIDToObject(ids[0]), nullptr);

    waitForIntegration.Signal();
    for (size_t integrated = 1; integrated <= ids.size(); ++integrated)
    {
        // After the signal the loading thread needs a moment to reach its wait, and until then a
        // call integrates nothing, so the test has to poll. With no budget a call still integrates
        // one object before it stops, so the count cannot jump past the expected one.
        ASSERT_TRUE(PollUntil([&] {
            manager.IntegrateThreadedObjects(0.0);
            return WakeLog::IDsWithMode(kLoadedAndIntegrated).size() >= integrated;
        }));
        // One object per call: the rest is left for the next one.
        EXPECT_EQ(WakeLog::IDsWithMode(kLoadedAndIntegrated).size(), integrated);
        EXPECT_NE(InstanceIDToObject(ids[integrated - 1]), nullptr);
        if (integrated < ids.size())
        {
            EXPECT_EQ(InstanceIDToObject(ids[integrated]), nullptr);
        }
    }
    loader.Join();

    EXPECT_EQ(WakeLog::IDsWithMode(kLoadedAndIntegrated), ids);
    for (const WakeRecord& wake : WakeLog::Snapshot())
    {
        // One check covers both halves: the wake-ups with mode -1 must have come from the loading
        // thread, and the integrating ones from the main thread.
        EXPECT_EQ(wake.onMainThread, wake.mode == kLoadedAndIntegrated) << wake.instanceID;
    }
    for (size_t i = 0; i < ids.size(); ++i)
    {
        ProbeObject* probe = static_cast<ProbeObject*>(InstanceIDToObject(ids[i]));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->m_Value, 10 * int32_t(i + 1));
        EXPECT_TRUE(probe->IsPersistent());
    }
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
}

TEST_F(ThreadedLoading, IntegratingEverythingWakesTheObjectsInTheAwakeQueuesClassOrder)
{
    PathNamePersistentManager& manager = Manager();
    // The classes are mixed on purpose. If objects woke in file order or purely by instance ID,
    // the result would differ from the expected grouping.
    const std::string path = WriteProbeFile("level.assets", {{.pathID = 1, .classID = ProbeObject::kClassID},
                                                             {.pathID = 2, .classID = ProbeComponent::kClassID},
                                                             {.pathID = 3, .classID = ProbeRigidbody::kClassID},
                                                             {.pathID = 4, .classID = ProbeBehaviour::kClassID},
                                                             {.pathID = 5, .classID = ProbeObject::kClassID},
                                                             {.pathID = 6, .classID = ProbeRigidbody::kClassID}});
    const std::vector<int32_t> ids = IDs(path, {1, 2, 3, 4, 5, 6});
    LoadingThread loader([&] { manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr); });
    loader.Join();

    PostLoadAwakeQueue queue;
    // Extracting and awaking are two halves of one operation. The first puts the objects into the
    // map and fills the queue, the second wakes them, and other main-thread work may go in
    // between.
    manager.ExtractIntegrationEntries(queue);
    // In the map already, not yet woken; the caller may work here (the level loader closes a file).
    EXPECT_EQ(queue.Size(), 6u);
    for (int32_t id : ids)
        EXPECT_NE(InstanceIDToObject(id), nullptr);
    EXPECT_TRUE(WakeLog::IDsWithMode(kLoadedAndIntegrated).empty());
    // The file can be closed here because its objects were read completely on the loading thread;
    // waking them does not need the stream.
    manager.UnloadStream(path);
    // With the instance IDs 2, 4, 6, 8, 10, 12 for path IDs 1 to 6, the wake order is 2, 10
    // (ProbeObject), 6, 12 (ProbeRigidbody), 4 (ProbeComponent), 8 (ProbeBehaviour).
    manager.AwakeExtractedObjects(queue);

    // Everything else, rigid bodies, components, script behaviours; by instance ID within each.
    EXPECT_EQ(WakeLog::IDsWithMode(kLoadedAndIntegrated),
              (std::vector<int32_t>{ids[0], ids[4], ids[2], ids[5], ids[1], ids[3]}));
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    // The mutexes were released: another thread can take the main one.
    bool locked = false;
    // The lock has to be tried from a second thread, because a mutex that its owner may take again
    // would not block here even if it were still held. If it were held, the join below would not
    // return.
    LoadingThread other([&] {
        manager.Lock();
        locked = true;
        manager.Unlock();
    });
    other.Join();
    EXPECT_TRUE(locked);
}

TEST_F(ThreadedLoading, LoadingAWaitingObjectOnTheMainThreadIntegratesJustThatOne)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("shared.assets", {{.pathID = 1}, {.pathID = 2}, {.pathID = 3}});
    const std::vector<int32_t> ids = IDs(path, {1, 2, 3});
    LoadingThread loader([&] { manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr); });
    loader.Join();

    // The object has been read already, so the manager takes it from the waiting list. The
    // construction count stays 3, and the wake-up has the integration mode instead of
    // kLoadedFromFile.
    Object* second = manager.LoadObject(ids[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(InstanceIDToObject(ids[1]), second);
    EXPECT_EQ(ProbeObject::s_Constructed, 3);
    EXPECT_EQ(WakeLog::IDsWithMode(kLoadedAndIntegrated), std::vector<int32_t>{ids[1]});
    EXPECT_TRUE(manager.FindInIntegrationList(ids[0]));
    EXPECT_FALSE(manager.FindInIntegrationList(ids[1]));

    Object* third = manager.IntegrateThreadedObject(ids[2]);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(InstanceIDToObject(ids[2]), third);
    // Null means that nothing is waiting under this ID, not that the object is missing: it was
    // integrated two lines earlier and is live.
    EXPECT_EQ(manager.IntegrateThreadedObject(ids[2]), nullptr);
    EXPECT_EQ(manager.IntegrateThreadedObject(999998), nullptr);
    // Called on the main thread, waiting for integration integrates the rest at once.
    manager.WaitUntilAllIntegrated();
    // The main thread is the one that integrates, so a plain wait there could not end; the call
    // does the work itself.
    EXPECT_NE(InstanceIDToObject(ids[0]), nullptr);
    EXPECT_EQ(ProbeObject::s_Constructed, 3);
}

TEST_F(ThreadedLoading, AnObjectReadForAnotherOneDuringABatchIsReadOnce)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile(
        "shared.assets", {{.pathID = 1, .value = 1, .linkPathID = 2}, {.pathID = 2, .value = 2}, {.pathID = 3, .value = 3}});
    const std::vector<int32_t> ids = IDs(path, {1, 2, 3});
    Object* resolved = nullptr;
    bool beingLoaded = false;
    bool waiting = false;
    // This runs when object 1 has been read and before the batch reaches object 2, which object 1
    // refers to. Objects 2 and 3 hold no link and return early, so the captured results come from
    // object 1 alone.
    ProbeObject::s_WhileThreadLoaded = [&](ProbeObject& probe, IntegrationEntry& entry) {
        EXPECT_EQ(entry.object, &probe);
        if (probe.m_Link.IsNull())
            return;
        // Off the main thread, finding a reference reads it through the manager's threaded read.
        resolved = Object::FindOrLoadByInstanceID(probe.m_Link.GetInstanceID());
        // An object read ahead counts as being loaded until its batch ends, and it is in the
        // waiting list at the same time. After the join only the second is still true.
        beingLoaded = manager.IsBeingLoaded(probe.m_Link.GetInstanceID());
        waiting = manager.FindInIntegrationList(probe.m_Link.GetInstanceID());
    };
    LoadingThread loader([&] { manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr); });
    loader.Join();

    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(static_cast<ProbeObject*>(resolved)->m_Value, 2);
    EXPECT_TRUE(beingLoaded);
    EXPECT_TRUE(waiting);
    // Three constructions for three objects: when the batch came to object 2, it used the one
    // already read. A second copy would also break the pointer comparison below.
    EXPECT_EQ(ProbeObject::s_Constructed, 3);
    EXPECT_FALSE(manager.IsBeingLoaded(ids[1]));

    manager.IntegrateAllThreadedObjects();
    EXPECT_EQ(InstanceIDToObject(ids[1]), resolved);
    std::vector<int32_t> woken = WakeLog::IDsWithMode(kLoadedAndIntegrated);
    EXPECT_EQ(woken, ids);
}

TEST_F(ThreadedLoading, ListsOfObjectsSkipLiveWaitingAndUnknownOnesAndAdvanceTheProgress)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("shared.assets", {{.pathID = 1}, {.pathID = 2}, {.pathID = 3}});
    const std::vector<int32_t> ids = IDs(path, {1, 2, 3});
    ASSERT_NE(LoadProbe(ids[0]), nullptr);
    const int32_t missing = IDOf(path, 9);
    // Of the six entries only ids[1] and ids[2] lead to a read. The others are a live object, an
    // unknown ID, a repeat of ids[1], and a path ID that the file lacks.
    const std::vector<int32_t> asked = {ids[0], ids[1], ids[2], 999998, ids[1], missing};
    std::atomic<float> progress{0.0f};
    LoadProgress record{&progress, 0.9f, static_cast<float>(asked.size()), 0.0f};
    LoadingThread loader(
        [&] { manager.LoadObjectsThreaded(asked.data(), static_cast<int32_t>(asked.size()), &record); });
    loader.Join();

    EXPECT_FLOAT_EQ(progress.load(), 0.9f);
    // Skipped entries advance the progress too. All six count, so the bar reaches 6 / 6 of its
    // scale, 0.9, although two objects were read.
    EXPECT_FLOAT_EQ(record.done, 6.0f);
    EXPECT_EQ(ProbeObject::s_Constructed, 3);
    EXPECT_FALSE(manager.FindInIntegrationList(ids[0]));
    EXPECT_TRUE(manager.FindInIntegrationList(ids[1]));
    EXPECT_TRUE(manager.FindInIntegrationList(ids[2]));
    EXPECT_FALSE(manager.FindInIntegrationList(missing));
    EXPECT_FALSE(manager.IsObjectAvailable(missing));
    manager.IntegrateAllThreadedObjects();
    EXPECT_EQ(WakeLog::IDsWithMode(kLoadedAndIntegrated), (std::vector<int32_t>{ids[1], ids[2]}));
}

TEST(LoadProgress, AdvancingClampsToTheTotalAndATotalOfZeroReadsOne)
{
    struct Row
    {
        float total;
        float scale;
        std::vector<float> advances;
        float expectedDone;
        float expectedProgress;
    };
    // A total of 0 reads 1 whatever the scale and leaves the amount done at 0. Two steps of 1 out
    // of 4 at scale 0.5 give 2 / 4 * 0.5 = 0.25. A step of 5 out of 2 is cut to 2, which gives 1.
    const Row rows[] = {
        {0.0f, 0.9f, {1.0f}, 0.0f, 1.0f},
        {4.0f, 0.5f, {1.0f, 1.0f}, 2.0f, 0.25f},
        {2.0f, 1.0f, {5.0f}, 2.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        std::atomic<float> progress{-1.0f};
        LoadProgress record{&progress, row.scale, row.total, 0.0f};
        for (float advance : row.advances)
            record.Advance(advance);
        EXPECT_FLOAT_EQ(record.done, row.expectedDone) << row.total;
        EXPECT_FLOAT_EQ(progress.load(), row.expectedProgress) << row.total;
    }
    // The target may be null; the amount done is still counted, and nothing is written out.
    LoadProgress silent{nullptr, 1.0f, 3.0f, 0.0f};
    silent.Advance(1.0f);
    EXPECT_FLOAT_EQ(silent.done, 1.0f);
}

TEST_F(ThreadedLoading, AnEntryTheLoadingThreadHasNotFinishedStallsIntegration)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("shared.assets", {{.pathID = 1, .value = 1}, {.pathID = 2, .value = 2}});
    const std::vector<int32_t> ids = IDs(path, {1, 2});
    Semaphore blocked;
    Semaphore release;
    // Holds the loading thread inside the finishing step of object 1. The entry is then in the
    // waiting list but not complete, which is the state this test needs to last.
    ProbeObject::s_WhileThreadLoaded = [&](ProbeObject& probe, IntegrationEntry&) {
        if (probe.m_Value != 1)
            return;
        blocked.Signal();
        release.WaitForSignal();
    };
    LoadingThread loader([&] { manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr); });
    blocked.WaitForSignal();
    // Another thread allows integration while the first entry is still being finished.
    LoadingThread waiter([&] { manager.WaitUntilAllIntegrated(); });
    {
        ReportRecorder recorder;
        const std::string stall = "Stalling Integration because ThreadAwake for object is not completed";
        // The waiting thread may not have allowed integration yet, and without permission there is
        // no stall to report, so the calls are repeated until the message appears.
        EXPECT_TRUE(PollUntil([&] {
            manager.IntegrateThreadedObjects(1.0);
            const std::vector<std::string> reports = ManagerReports(recorder);
            return std::find(reports.begin(), reports.end(), stall) != reports.end();
        }));
        // Asking for the unfinished object by ID gives null and a different report; it does not
        // wait. A wait would hang the test, because the release comes later from this same thread.
        EXPECT_EQ(manager.IntegrateThreadedObject(ids[0]), nullptr);
        const std::vector<std::string> reports = ManagerReports(recorder);
        EXPECT_NE(std::find(reports.begin(), reports.end(),
                            "Internal thread activation error. Activating object that has not been fully thread loaded."),
                  reports.end())
            << recorder.Joined();
        EXPECT_TRUE(WakeLog::IDsWithMode(kLoadedAndIntegrated).empty());
        EXPECT_EQ(InstanceIDToObject(ids[0]), nullptr);
    }
    // Must come before the joins: the loading thread is stuck in the callback until now, and the
    // waiter returns once both objects have been integrated.
    release.Signal();
    EXPECT_TRUE(PollUntil([&] {
        manager.IntegrateThreadedObjects(1.0);
        return WakeLog::IDsWithMode(kLoadedAndIntegrated).size() == 2;
    }));
    loader.Join();
    waiter.Join();
    EXPECT_EQ(WakeLog::IDsWithMode(kLoadedAndIntegrated), ids);
}

using SceneLoading = PersistentManagerFixture;

TEST_F(SceneLoading, SceneObjectsAreNumberedFromThePathIDsUnlessThatWouldOverflow)
{
    struct Row
    {
        const char* what;
        std::vector<int32_t> pathIDs;
        bool raised;
        bool accepted;
        int32_t first;
        int32_t highestAfter;
    };
    // An object's ID is the next free ID plus twice its path ID. After the raise that is 10002 + 2
    // * 5 = 10012. From 2, the path ID 0x3FFFFFFE gives 2 + 0x7FFFFFFC = 0x7FFFFFFE, the largest
    // even 32-bit value; one more would be 0x80000000 and overflow, and so would 0x3FFFFFFE
    // counted from 10002.
    const Row rows[] = {
        {"largest path ID 5 after the raise", {1, 2, 5}, true, true, 10002, 10012},
        {"a range that ends at the largest even ID", {1, 0x3FFFFFFE}, false, true, 2, Remapper::kHighestPossibleInstanceID},
        {"a range one step too long", {1, 0x3FFFFFFF}, false, false, 0, 0},
        {"the largest path ID there is", {1, 0x7FFFFFFF}, false, false, 0, 0},
        {"a fitting range that the raise pushes over", {1, 0x3FFFFFFE}, true, false, 0, 10000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh manager per row: the instance IDs start again.
        TearDown();
        // The test framework has run one SetUp and will run one TearDown, so the pair inside the
        // loop has to come in this order. It also resets the construction count that the refused
        // rows compare with zero. The manager must be fetched after this call.
        SetUp();
        PathNamePersistentManager& manager = Manager();
        std::vector<ProbeRecipe> specs;
        for (int32_t pathID : row.pathIDs)
            specs.push_back({.pathID = pathID, .value = pathID % 1000});
        const std::string path = WriteProbeFile("level0", specs);
        if (row.raised)
            manager.RaiseNextInstanceID();
        const int32_t highestBefore = row.raised ? 10000 : 0;

        // Filled with -7 so that a refused load is seen to write zeros itself.
        std::vector<int32_t> instanceIDs(row.pathIDs.size(), -7);
        ReportRecorder recorder;
        const int result = manager.LoadFileCompletelyThreaded(path, row.pathIDs.data(), instanceIDs.data(),
                                                              static_cast<int32_t>(row.pathIDs.size()), true, nullptr);
        manager.Lock();
        const int32_t highestAfter = manager.GetRemapper().GetHighestInstanceID();
        manager.Unlock();
        // A range that does not fit is refused as a whole before anything is created. The caller
        // gets zeros, the highest ID does not move, and the one report names the file and the
        // largest path ID, which each row lists last.
        if (!row.accepted)
        {
            EXPECT_EQ(result, 1);
            const std::vector<std::string> reports = ManagerReports(recorder);
            ASSERT_EQ(reports.size(), 1u) << recorder.Joined();
            EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
            EXPECT_NE(reports[0].find(FormatString("path ID %d", row.pathIDs.back())), std::string::npos) << reports[0];
            EXPECT_EQ(instanceIDs, std::vector<int32_t>(row.pathIDs.size(), 0));
            EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
            EXPECT_EQ(highestAfter, highestBefore);
            EXPECT_EQ(ProbeObject::s_Constructed, 0);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ManagerReports(recorder).empty()) << recorder.Joined();
        EXPECT_EQ(highestAfter, row.highestAfter);
        manager.IntegrateAllThreadedObjects();
        for (size_t i = 0; i < row.pathIDs.size(); ++i)
        {
            EXPECT_EQ(instanceIDs[i], row.first + 2 * row.pathIDs[i]);
            ProbeObject* probe = static_cast<ProbeObject*>(InstanceIDToObject(instanceIDs[i]));
            ASSERT_NE(probe, nullptr);
            // The value was derived from the path ID when the file was written, so this ties each
            // instance ID to the right object and not just to any object.
            EXPECT_EQ(probe->m_Value, row.pathIDs[i] % 1000);
            // Scene objects belong to no file once loaded.
            EXPECT_FALSE(probe->IsPersistent());
            EXPECT_EQ(manager.PathNameFromInstanceID(instanceIDs[i]), "");
        }
    }
}

TEST_F(SceneLoading, ReferencesOutsideTheSceneRangeAreNullAndNoIDsAreLeftAfterTheLargestRange)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("level1", {{.pathID = 1, .linkPathID = 3},
                                                       {.pathID = 3, .linkPathID = 99},
                                                       {.pathID = 5, .linkPathID = 0x1FFFF}});
    const std::vector<int32_t> pathIDs = {1, 3, 5};
    std::vector<int32_t> instanceIDs(3, 0);
    ASSERT_EQ(manager.LoadFileCompletelyThreaded(path, pathIDs.data(), instanceIDs.data(), 3, true, nullptr), 0);
    manager.IntegrateAllThreadedObjects();
    ProbeObject* first = static_cast<ProbeObject*>(InstanceIDToObject(instanceIDs[0]));
    ProbeObject* third = static_cast<ProbeObject*>(InstanceIDToObject(instanceIDs[1]));
    ProbeObject* fifth = static_cast<ProbeObject*>(InstanceIDToObject(instanceIDs[2]));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(first->m_Link.GetInstanceID(), instanceIDs[1]);
    // Path IDs the scene load did not number would otherwise name IDs handed out later.
    EXPECT_EQ(third->m_Link.GetInstanceID(), 0);
    // With the scene numbered from 2, path ID 99 would come out as 2 + 198 = 200, an ID that some
    // later key could receive. The link would then point at an unrelated object.
    EXPECT_EQ(fifth->m_Link.GetInstanceID(), 0);
    // Path IDs 1, 3 and 5 became 4, 8 and 12, and the scene claims the range up to its largest ID,
    // so the next key gets 14.
    EXPECT_EQ(IDOf("after.assets", 1), instanceIDs[2] + 2);

    // A scene whose range ends at the largest even ID leaves none for later keys.
    TearDown();
    SetUp();
    // The earlier manager and the three objects went with TearDown, so nothing fetched before this
    // point may be used from here on.
    PathNamePersistentManager& fresh = Manager();
    const int32_t hugePathID = 0x3FFFFFFE;
    const std::string last = WriteProbeFile("level3", {{.pathID = hugePathID}});
    int32_t lastID = 0;
    ASSERT_EQ(fresh.LoadFileCompletelyThreaded(last, &hugePathID, &lastID, 1, true, nullptr), 0);
    EXPECT_EQ(lastID, Remapper::kHighestPossibleInstanceID);
    ReportRecorder recorder;
    // The ID after 0x7FFFFFFE does not fit into 32 bits. The key gets 0, the null ID, with one
    // report, instead of a number that has wrapped around.
    EXPECT_EQ(IDOf("after.assets", 1), 0);
    const std::vector<std::string> reports = ManagerReports(recorder);
    ASSERT_EQ(reports.size(), 1u) << recorder.Joined();
    EXPECT_NE(reports[0].find("No instance ID is left"), std::string::npos) << reports[0];
    fresh.IntegrateAllThreadedObjects();
}

TEST_F(SceneLoading, ANegativePathIDFromTheFileIsRefused)
{
    PathNamePersistentManager& manager = Manager();
    std::vector<uint8_t> bytes = ProbeFileBytes({{.pathID = 1}});
    // The first object entry's path ID follows the header (20), the engine version text (8), the
    // target platform, the type count, the big path-ID flag and the object count (4 each).
    constexpr size_t kFirstEntryOffset = 44;
    // Guards the offset, 20 + 8 + 4 * 4 = 44: the entry was written with path ID 1, so its low
    // byte must be found here. If the layout changes, the test stops instead of overwriting some
    // other field.
    ASSERT_EQ(bytes[kFirstEntryOffset], 1);
    // The four bytes are stored low byte first and make 0xFFFFFFFE, which is -2 as a signed
    // number.
    bytes[kFirstEntryOffset] = 0xFE;
    bytes[kFirstEntryOffset + 1] = 0xFF;
    bytes[kFirstEntryOffset + 2] = 0xFF;
    bytes[kFirstEntryOffset + 3] = 0xFF;
    const std::string path = WriteBytes("level4", bytes);
    ReportRecorder recorder;
    EXPECT_EQ(manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, true, nullptr), 1);
    const std::vector<std::string> reports = ManagerReports(recorder);
    ASSERT_EQ(reports.size(), 1u) << recorder.Joined();
    EXPECT_NE(reports[0].find("path ID -2 is negative"), std::string::npos) << reports[0];
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_EQ(ProbeObject::s_Constructed, 0);
}

using LockOrder = PersistentManagerFixture;

TEST_F(LockOrder, AThreadTakingTheLocksInTheirOrderWhileLoadingNeverDeadlocks)
{
    PathNamePersistentManager& manager = Manager();
    std::vector<ProbeRecipe> specs;
    std::vector<int32_t> pathIDs;
    for (int32_t pathID = 1; pathID <= 8; ++pathID)
    {
        // The links form a ring: 1 refers to 2, 2 to 3, and so on, until 8 % 8 + 1 leads back to
        // 1.
        specs.push_back({.pathID = pathID, .value = pathID, .linkPathID = pathID % 8 + 1});
        pathIDs.push_back(pathID);
    }
    const std::string scene = WriteProbeFile("level5", specs);
    const std::string shared = WriteProbeFile("shared.assets", specs);
    constexpr int kRounds = 5;
    std::atomic<bool> done{false};

    LoadingThread loader([&] {
        for (int round = 0; round < kRounds; ++round)
        {
            std::vector<int32_t> instanceIDs(pathIDs.size());
            manager.LoadFileCompletelyThreaded(scene, pathIDs.data(), instanceIDs.data(),
                                               static_cast<int32_t>(pathIDs.size()), true, nullptr);
            // The shared file is loaded in one round only, since its objects stay alive under
            // fixed IDs. Scene objects belong to no file after loading and get new IDs each round.
            if (round == 0)
                manager.LoadFileCompletelyThreaded(shared, nullptr, nullptr, -1, false, nullptr);
            // Blocks until the loop on the main thread has integrated this round, so that loop has
            // to keep running until done is set.
            manager.WaitUntilAllIntegrated();
        }
        done = true;
    });
    LoadingThread locker([&] {
        while (!done)
        {
            // The manager's lock comes first and the object registry's mutex last, inside it. The
            // results of the calls are not used; they are here to take the locks while the other
            // two threads load and integrate.
            manager.Lock();
            manager.HasThreadedObjectsToIntegrate();
            manager.IsBeingLoaded(2);
            {
                MutexLock registry(Object::GetRegistryMutex());
                Object::FindByInstanceIDLocked(2);
            }
            manager.Unlock();
            Thread::Sleep(0.0005);
        }
    });
    // Step 0 runs all four calls, and later steps mix them in changing combinations, since 7, 11
    // and 13 share no factor. A deadlock would show as a test that does not end.
    for (int step = 0; !done; ++step)
    {
        manager.IntegrateThreadedObjects(0.001);
        if (step % 7 == 0)
            manager.IsObjectAvailable(IDOf(shared, 3));
        if (step % 11 == 0)
            manager.IntegrateAllThreadedObjects();
        if (step % 13 == 0)
            manager.LoadObject(IDOf(shared, 5));
        Thread::Sleep(0.001);
    }
    loader.Join();
    locker.Join();
    manager.IntegrateAllThreadedObjects();

    const std::vector<int32_t> woken = WakeLog::IDsWithMode(kLoadedAndIntegrated);
    const std::set<int32_t> distinct(woken.begin(), woken.end());
    // Equal sizes mean that no instance ID was woken twice by the different ways of integrating.
    EXPECT_EQ(distinct.size(), woken.size());
    // Every scene round, and whatever of the shared file was not loaded on the main thread first.
    const size_t loadedOnMainThread = WakeLog::IDsWithMode(kLoadedFromFile).size();
    // Five rounds of 8 scene objects and 8 shared ones make 48. If the main thread loaded path ID
    // 5 of the shared file before the loading thread got there, it counts as 1 loaded from file
    // and the other 47 as integrated.
    EXPECT_EQ(woken.size() + loadedOnMainThread, size_t(kRounds) * 8 + 8);
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
}
}
