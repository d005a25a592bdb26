/*
 * Checks, on the test's own thread, how the persistent manager maps a path and a path ID to an
 * instance ID, loads objects through that ID, and lets go of objects and files again. A typical
 * test writes a small serialized file into the fixture's folder, asks IDOf for an ID, loads
 * through it, and then compares the object, the wake log or the recorded reports. Instance IDs are
 * handed out in the order in which keys are first asked for, so moving an IDOf call changes the
 * numbers a test expects. The suites are aliases of one fixture, which gives each test a new
 * manager.
 */
#include <gtest/gtest.h>

#include "PersistentManagerTestSupport.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
using PathIndexes = PersistentManagerFixture;

TEST_F(PathIndexes, PathsCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    PathNamePersistentManager& manager = Manager();
    struct Row
    {
        const char* path;
        bool create;
        int32_t expectedIndex;
    };
    // The rows share one manager and must run in this order. The third finds the path that the
    // first added as index 0. The fourth only looks and gets -1 without adding anything, so the
    // fifth, which may create, still gets the next index, 1.
    const Row rows[] = {
        {"Assets/Level.assets", true, 0},  {"assets/LEVEL.ASSETS", true, 0}, {"assets/level.assets", false, 0},
        {"Other/Shared.assets", false, -1}, {"Other/Shared.assets", true, 1}, {"OTHER/shared.assets", true, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(manager.InsertPathName(row.path, row.create), row.expectedIndex) << row.path;

    EXPECT_EQ(manager.PathIDToPathName(0), "Assets/Level.assets");
    EXPECT_EQ(manager.PathIDToPathName(1), "Other/Shared.assets");
    EXPECT_EQ(manager.PathIDToPathName(2), "");
    EXPECT_EQ(manager.PathIDToPathName(-1), "");
    EXPECT_EQ(manager.PathIDToFileIdentifier(1).pathName, "Other/Shared.assets");

    // Only the path name of an external reference counts.
    ExternalFileReference reference;
    reference.pathName = "ASSETS/level.assets";
    reference.type = 3;
    reference.guid.data[0] = 0x1234;
    // The lookup may not create, so the answer 0 can only come from the entry made by the first
    // row, even though this reference carries a type and a GUID that the entry was not given.
    EXPECT_EQ(manager.InsertFileIdentifier(reference, false), 0);
}

TEST_F(PathIndexes, PathRemapsReplaceAndRemove)
{
    PathNamePersistentManager& manager = Manager();
    const std::string relative = "data/levels/level1";
    EXPECT_EQ(manager.RemapPathName(relative), MakeAbsolutePath(relative));
    manager.SetPathRemap(relative, "/bundle/Data/level1");
    EXPECT_EQ(manager.RemapPathName(relative), "/bundle/Data/level1");
    manager.SetPathRemap(relative, "/other/level1");
    EXPECT_EQ(manager.RemapPathName(relative), "/other/level1");
    manager.SetPathRemap(relative, "");
    EXPECT_EQ(manager.RemapPathName(relative), MakeAbsolutePath(relative));
}

using Identities = PersistentManagerFixture;

TEST_F(Identities, KeysGetEvenIDsFromTwoAndFromTenThousandTwoOnceRaised)
{
    PathNamePersistentManager& manager = Manager();
    // IDs go up by two from 2 for each new key. The path is compared without case, so the third
    // request names the first key again and gets 2, not 6.
    EXPECT_EQ(IDOf("a.assets", 7), 2);
    EXPECT_EQ(IDOf("b.assets", 7), 4);
    EXPECT_EQ(IDOf("A.ASSETS", 7), 2);
    manager.RaiseNextInstanceID();
    // The raise lifts the highest ID in use to 10000, and the next new key gets 10000 + 2. Keys
    // that already have an ID keep it.
    EXPECT_EQ(IDOf("a.assets", 8), 10002);
    // A second raise does not move the IDs back.
    manager.RaiseNextInstanceID();
    EXPECT_EQ(IDOf("b.assets", 1), 10004);

    manager.Lock();
    FileObjectKey key;
    EXPECT_TRUE(manager.GetRemapper().InstanceIDToFileObjectKey(10002, key));
    // a.assets was the first path the manager saw, so its index is 0, and 8 is the path ID asked
    // for after the raise.
    EXPECT_EQ(key, (FileObjectKey{0, 8}));
    EXPECT_FALSE(manager.GetRemapper().InstanceIDToFileObjectKey(6, key));
    // A failed lookup overwrites the key instead of leaving the earlier answer in it. ID 6 belongs
    // to nothing because the raise jumped from 4 straight to 10002.
    EXPECT_EQ(key, (FileObjectKey{-1, 0}));
    manager.Unlock();

    EXPECT_EQ(manager.PathNameFromInstanceID(4), "b.assets");
    EXPECT_EQ(manager.PathNameFromInstanceID(6), "");
    EXPECT_EQ(manager.PathNameFromInstanceID(-12), "");
}

TEST_F(Identities, ReferencesBetweenFilesResolveToTheReferencedFilesObjects)
{
    PathNamePersistentManager& manager = Manager();
    const std::string shared = m_Folder.PathIn("shared.assets");
    WriteProbeFile("shared.assets", {{.pathID = 3, .value = 33}});
    // Local file ID 1 is shared.assets; 0 is the file itself; 7 names nothing.
    const std::string level = WriteProbeFile("level.assets",
                                             {{.pathID = 1, .value = 11, .linkFileID = 1, .linkPathID = 3},
                                              {.pathID = 2, .value = 22, .linkFileID = 0, .linkPathID = 1},
                                              {.pathID = 4, .value = 44, .linkFileID = 7, .linkPathID = 3}},
                                             {shared});

    ProbeObject* first = LoadProbe(IDOf(level, 1));
    ProbeObject* second = LoadProbe(IDOf(level, 2));
    ProbeObject* unmapped = LoadProbe(IDOf(level, 4));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(unmapped, nullptr);
    // Reading turned the stored pair (1, 3) into an instance ID. A key keeps its ID, so asking for
    // the same path and path ID afterwards must give the same number, whichever of the two came
    // first.
    EXPECT_EQ(first->m_Link.GetInstanceID(), IDOf(shared, 3));
    EXPECT_EQ(second->m_Link.GetInstanceID(), first->GetInstanceID());
    // A file ID beyond the file's single external reference turns into a null reference; the
    // object that holds it still loads.
    EXPECT_EQ(unmapped->m_Link.GetInstanceID(), 0);

    // The referenced object is not in memory until the reference is resolved.
    EXPECT_EQ(InstanceIDToObject(IDOf(shared, 3)), nullptr);
    ProbeObject* target = static_cast<ProbeObject*>(first->m_Link.Resolve());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 33);
    EXPECT_TRUE(manager.IsStreamLoaded(shared));
    EXPECT_EQ(manager.PathNameFromInstanceID(target->GetInstanceID()), shared);
}

TEST_F(Identities, AFileNamingItselfAmongItsExternalsStillCallsItselfFileIDZero)
{
    const std::string other = m_Folder.PathIn("other.assets");
    WriteProbeFile("other.assets", {{.pathID = 5, .value = 55}});
    const std::string self = m_Folder.PathIn("self.assets");
    // External 1 is the file itself and external 2 is other.assets. The link of path ID 1
    // therefore reaches path ID 2 by way of the self entry, and the link of path ID 2 leaves the
    // file.
    WriteProbeFile("self.assets",
                   {{.pathID = 1, .linkFileID = 1, .linkPathID = 2}, {.pathID = 2, .linkFileID = 2, .linkPathID = 5}},
                   {self, other});

    int32_t selfFileID = -1;
    int32_t otherFileID = -1;
    // An instance ID can be expressed as a file ID only while a file is being read, so the
    // questions are asked from this callback. It runs again for the second load, so the captured
    // variables must live until the end of the test.
    ProbeObject::s_WhileRead = [&](ProbeObject&) {
        int32_t pathID = 0;
        InstanceIDToFileID(IDOf(self, 2), selfFileID, pathID);
        InstanceIDToFileID(IDOf(other, 5), otherFileID, pathID);
    };
    ProbeObject* first = LoadProbe(IDOf(self, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Link.GetInstanceID(), IDOf(self, 2));
    // Written back, the file is 0 and not 1, although external 1 names it too. The self entry
    // still takes up its place in the list, which is why other.assets stays 2.
    EXPECT_EQ(selfFileID, 0);
    EXPECT_EQ(otherFileID, 2);
    ProbeObject* second = LoadProbe(IDOf(self, 2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_Link.GetInstanceID(), IDOf(other, 5));
}

TEST_F(Identities, ExpressingAReferenceToANewFileAddsOneExternalReference)
{
    PathNamePersistentManager& manager = Manager();
    const std::string level = WriteProbeFile("level.assets", {{.pathID = 1}});
    const std::string unrelated = m_Folder.PathIn("unrelated.assets");
    const int32_t unrelatedID = IDOf(unrelated, 9);

    struct Answer
    {
        int32_t fileID;
        int32_t pathID;
    };
    std::vector<Answer> answers;
    ProbeObject::s_WhileRead = [&](ProbeObject&) {
        // Asking twice for the same ID shows that the external reference is reused. The other
        // three have no place in any file: the null ID, an ID that was not handed out, and a
        // negative run-time ID.
        for (int32_t id : {unrelatedID, unrelatedID, 0, 123456, -12})
        {
            Answer answer{-1, -1};
            InstanceIDToFileID(id, answer.fileID, answer.pathID);
            answers.push_back(answer);
        }
    };
    ASSERT_NE(LoadProbe(IDOf(level, 1)), nullptr);
    ASSERT_EQ(answers.size(), 5u);
    // level.assets was written without externals, so the path added by the first question becomes
    // external 1. The second question finds it there, which leaves the count below at one. The
    // target file need not exist, because only its path is recorded.
    EXPECT_EQ(answers[0].fileID, 1);
    EXPECT_EQ(answers[0].pathID, 9);
    EXPECT_EQ(answers[1].fileID, 1);
    EXPECT_EQ(answers[1].pathID, 9);
    for (size_t i = 2; i < 5; ++i)
    {
        EXPECT_EQ(answers[i].fileID, 0) << i;
        EXPECT_EQ(answers[i].pathID, 0) << i;
    }
    SerializedFile* file = manager.GetSerializedFileByPath(level);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetExternalRefCount(), 1u);
    EXPECT_EQ(file->GetExternalRef(0).pathName, unrelated);

    // Outside a read there is no file to express a reference in.
    int32_t fileID = -1;
    // Both outputs start at -1, so the zeros below prove that the call writes a null reference
    // when no file is active.
    int32_t pathID = -1;
    InstanceIDToFileID(unrelatedID, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    EXPECT_EQ(FileIDToInstanceID(0, 1), 0);
}

using OnDemandLoading = PersistentManagerFixture;

TEST_F(OnDemandLoading, AnObjectLoadsOnceByInstanceIDAndWakesWithModeOne)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("assets.assets", {{.pathID = 1, .value = 7}, {.pathID = 2, .value = 8}});
    const int32_t id = IDOf(path, 2);
    EXPECT_EQ(InstanceIDToObject(id), nullptr);
    EXPECT_TRUE(manager.IsObjectAvailable(id));
    // Availability and class ID are answered from the file without creating the object; the
    // construction count further down is still 1 after the real load.
    EXPECT_EQ(manager.GetClassIDFromPathAndLocalID(path, 2), ProbeObject::kClassID);

    // Through the object layer, as a reference resolves.
    ProbeObject* probe = static_cast<ProbeObject*>(Object::LoadFromDiskByInstanceID(id));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_Value, 8);
    EXPECT_EQ(probe->GetInstanceID(), id);
    EXPECT_TRUE(probe->IsPersistent());
    EXPECT_EQ(InstanceIDToObject(id), probe);
    // A second load finds the live object and returns it without reading again. That is why there
    // is one construction and, below, a single wake-up.
    EXPECT_EQ(manager.LoadObject(id), probe);
    EXPECT_EQ(ProbeObject::s_Constructed, 1);

    const std::vector<WakeRecord> wakes = WakeLog::Take();
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].instanceID, id);
    EXPECT_EQ(wakes[0].mode, kLoadedFromFile);
    EXPECT_TRUE(wakes[0].onMainThread);
}

TEST_F(OnDemandLoading, IDsThatNameNothingLoadableGiveNullSilently)
{
    PathNamePersistentManager& manager = Manager();
    SerializedFileWriter writer;
    writer.AddObjectData(3, ProbeObject::kClassID, "\0\0\0\0\0\0\0\0\0\0\0\0", 12, true);
    writer.AddObjectData(4, NamedObject::kClassID, "\0\0\0\0", 4);
    const std::string path = WriteBytes("odd.assets", WrittenFile(writer));

    ReportRecorder recorder;
    struct Row
    {
        const char* what;
        int32_t instanceID;
    };
    // IDOf hands out an ID for any key, whether or not the file or the entry exists. The last
    // three rows therefore have a valid mapping and fail later, at the entry or at the file, while
    // the first three fail because the ID maps to nothing.
    const Row rows[] = {
        {"null", 0},
        {"a run-time ID", -12},
        {"an ID no file has", 999998},
        {"a path ID the file lacks", IDOf(path, 9)},
        {"a destroyed entry", IDOf(path, 3)},
        {"a file that does not exist", IDOf(m_Folder.PathIn("missing.assets"), 1)},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(manager.LoadObject(row.instanceID), nullptr) << row.what;
        EXPECT_FALSE(manager.IsObjectAvailable(row.instanceID)) << row.what;
    }
    // An abstract class is not available.
    EXPECT_FALSE(manager.IsObjectAvailable(IDOf(path, 4)));
    // A destroyed entry answers like one that was not written at all, so a caller cannot tell the
    // two apart by class ID.
    EXPECT_EQ(manager.GetClassIDFromPathAndLocalID(path, 3), -1);
    EXPECT_EQ(manager.GetClassIDFromPathAndLocalID(path, 9), -1);
    EXPECT_TRUE(ManagerReports(recorder).empty()) << recorder.Joined();
}

TEST_F(OnDemandLoading, ReloadFromDiskRereadsTheFieldsOfTheSameObject)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("assets.assets", {{.pathID = 1, .value = 7}});
    ProbeObject* probe = LoadProbe(IDOf(path, 1));
    ASSERT_NE(probe, nullptr);
    probe->m_Value = 100;
    // Taking the log empties it. Without this call the wake-up of the first load would be counted
    // together with that of the reload.
    WakeLog::Take();
    EXPECT_TRUE(manager.ReloadFromDisk(probe));
    EXPECT_EQ(probe->m_Value, 7);
    EXPECT_EQ(InstanceIDToObject(probe->GetInstanceID()), probe);
    EXPECT_EQ(WakeLog::IDsWithMode(kLoadedFromFile), std::vector<int32_t>{probe->GetInstanceID()});

    ReportRecorder recorder;
    ProbeObject* runtime = static_cast<ProbeObject*>(Make(ProbeObject::kClassID));
    EXPECT_FALSE(manager.ReloadFromDisk(runtime));
    // The file goes from disk and from memory.
    manager.UnloadStream(path);
    // Removing the file alone would not be enough, since the manager could still answer from its
    // open stream. The probe keeps its mapping and stays in memory, so the reload gets as far as
    // looking for the file, then fails and leaves the value at 7.
    std::filesystem::remove(path);
    EXPECT_FALSE(manager.ReloadFromDisk(probe));
    EXPECT_EQ(probe->m_Value, 7);
    EXPECT_EQ(ManagerReports(recorder),
              (std::vector<std::string>{"Trying to reload asset from disk that is not stored on disk",
                                        "Trying to reload asset but can't find object on disk"}));
}

TEST_F(OnDemandLoading, TheBuiltinResourcesFileIsFoundThroughItsRemapAndHidesItsObjects)
{
    PathNamePersistentManager& manager = Manager();
    const std::string real = WriteProbeFile("zentro default resources", {{.pathID = 1, .value = 5}});
    manager.SetPathRemap(PersistentManager::kBuiltinResourcesPath, real);
    // The ID is keyed by the built-in path and not by the real one. The remap only decides which
    // file on disk is opened, so references stay the same wherever the resources file lies.
    const int32_t id = IDOf(PersistentManager::kBuiltinResourcesPath, 1);
    ProbeObject* probe = LoadProbe(id);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_Value, 5);
    EXPECT_EQ(probe->GetHideFlags(), kHideFlagsMask);
    SerializedFile* file = manager.GetSerializedFileByPath("Library/Zentro Default Resources");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->GetOptions() & kBuiltinResourcesFile, 0);
}

using Unpersistent = PersistentManagerFixture;

TEST_F(Unpersistent, ModeOneMarksTheEntryDestroyedAndModeZeroLeavesItAvailable)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("assets.assets", {{.pathID = 1, .value = 1}, {.pathID = 2, .value = 2}});
    ProbeObject* destroyed = LoadProbe(IDOf(path, 1));
    ProbeObject* released = LoadProbe(IDOf(path, 2));
    ASSERT_NE(destroyed, nullptr);
    ASSERT_NE(released, nullptr);
    const int32_t destroyedID = destroyed->GetInstanceID();
    const int32_t releasedID = released->GetInstanceID();

    // Destruction drops the file mapping with mode 1.
    Object::DestroyObject(destroyed);
    EXPECT_EQ(manager.PathNameFromInstanceID(destroyedID), "");
    EXPECT_FALSE(manager.IsObjectAvailable(destroyedID));
    EXPECT_EQ(manager.LoadObject(destroyedID), nullptr);
    // The old key went with the object, so the same path and path ID get a new ID. The new ID is
    // of no use for loading, because the entry itself is now marked destroyed.
    const int32_t afresh = IDOf(path, 1);
    EXPECT_NE(afresh, destroyedID);
    EXPECT_FALSE(manager.IsObjectAvailable(afresh));

    // Mode 0 cuts the tie between object and file but leaves the entry usable. The released object
    // stays alive beside the copy that is loaded below under a new ID.
    manager.MakeObjectUnpersistent(releasedID, 0);
    EXPECT_FALSE(released->IsPersistent());
    EXPECT_EQ(manager.PathNameFromInstanceID(releasedID), "");
    const int32_t again = IDOf(path, 2);
    EXPECT_NE(again, releasedID);
    EXPECT_TRUE(manager.IsObjectAvailable(again));
    ProbeObject* copy = LoadProbe(again);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_Value, 2);

    // An object that is loaded and no longer persistent is left alone.
    manager.MakeObjectUnpersistent(releasedID, 1);
    // releasedID no longer maps to path ID 2, so mode 1 finds nothing to mark. If it did mark the
    // entry, the new ID that now names it would stop being available.
    EXPECT_TRUE(manager.IsObjectAvailable(again));
}

using Unloading = PersistentManagerFixture;

TEST_F(Unloading, AnUnloadedFileReopensWhenOneOfItsObjectsIsLoadedAgain)
{
    PathNamePersistentManager& manager = Manager();
    const std::string path = WriteProbeFile("assets.assets", {{.pathID = 1, .value = 4}});
    const int32_t id = IDOf(path, 1);
    ProbeObject* probe = LoadProbe(id);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(manager.IsStreamLoaded(path));

    // The file's objects are unloaded by the asset collector; the file by the manager.
    Object::DeleteObject(probe);
    // DeleteObject, unlike DestroyObject, keeps the mapping and does not mark the entry. Closing
    // the stream keeps the mapping too, so IDOf returns the same ID below and the next load opens
    // the file again.
    manager.UnloadStream(path);
    EXPECT_FALSE(manager.IsStreamLoaded(path));
    EXPECT_EQ(IDOf(path, 1), id);
    EXPECT_TRUE(manager.IsObjectAvailable(id));
    ProbeObject* reloaded = LoadProbe(id);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->m_Value, 4);
    EXPECT_TRUE(manager.IsStreamLoaded(path));
    // Unloading a path the manager never opened does nothing.
    manager.UnloadStream(m_Folder.PathIn("never.assets"));
}

TEST_F(Unloading, UnusedFilesCloseAndFilesLoadedFromMemoryStay)
{
    PathNamePersistentManager& manager = Manager();
    const std::string first = WriteProbeFile("first.assets", {{.pathID = 1, .value = 1}});
    const std::string second = WriteProbeFile("second.assets", {{.pathID = 1, .value = 2}});
    std::vector<uint8_t> bytes = ProbeFileBytes({{.pathID = 1, .value = 3}});
    // The manager takes the data as blocks of kMemoryBlockSize bytes. A single pointer is correct
    // only while the whole file fits into the first block, so a larger file would need more
    // entries in the array.
    ASSERT_LE(bytes.size(), SerializedFile::kMemoryBlockSize);
    uint8_t* blocks[] = {bytes.data()};
    const std::string inMemory = "BuildPlayer-Stream";
    ASSERT_TRUE(manager.LoadFileFromMemory(inMemory, blocks, bytes.size(), 0));
    EXPECT_TRUE(manager.IsStreamInState("buildplayer-stream"));
    // Asking for the serialized file opens it without loading an object, so both disk files are
    // open but unused when the unloading starts.
    ASSERT_NE(manager.GetSerializedFileByPath(first), nullptr);
    ASSERT_NE(manager.GetSerializedFileByPath(second), nullptr);

    ConsoleCapture console;
    // Three files are open here. The two from disk are closed and the one from memory stays, which
    // gives the 2 and the 1 in the message.
    manager.UnloadNonDirtyStreams();
    EXPECT_EQ(console.Take(),
              "Unloading 2 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n");
    EXPECT_FALSE(manager.IsStreamLoaded(first));
    EXPECT_FALSE(manager.IsStreamLoaded(second));
    EXPECT_TRUE(manager.IsStreamLoaded(inMemory));
    EXPECT_TRUE(manager.IsStreamInState(inMemory));

    ProbeObject* reopened = LoadProbe(IDOf(second, 1));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->m_Value, 2);
    // These bytes were not written to disk, so this load works only because the file was kept;
    // second.assets could simply be opened again.
    ProbeObject* fromMemory = LoadProbe(IDOf(inMemory, 1));
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->m_Value, 3);

    manager.UnloadStream(inMemory);
    // Naming the path in UnloadStream closes a file from memory as well and drops its state, which
    // UnloadNonDirtyStreams left in place.
    EXPECT_FALSE(manager.IsStreamInState(inMemory));
    EXPECT_FALSE(manager.IsStreamLoaded(inMemory));
}

using BadFiles = PersistentManagerFixture;

TEST_F(BadFiles, AFileThatCannotBeOpenedGivesOneReportAndLoadsNothing)
{
    PathNamePersistentManager& manager = Manager();
    std::vector<uint8_t> good = ProbeFileBytes({{.pathID = 1, .value = 1}, {.pathID = 2, .value = 2}});
    std::vector<uint8_t> version10 = good;
    version10[11] = 10;
    // Byte 28 is the first byte of the target platform: 20 bytes of header and 8 of version text
    // come before it.
    std::vector<uint8_t> platform2 = good;
    // The target platform follows the 8-byte engine version text after the header.
    platform2[28] = 2;
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes; // empty: no file at all
        const char* reason;         // part of the manager's report
    };
    // Each row fails at a later stage than the one before: no file, a header cut to 19 of its 20
    // bytes, a refused format version, and a refused platform. The reason text tells them apart.
    const Row rows[] = {
        {"missing.assets", {}, "there is no file at"},
        {"short.assets", std::vector<uint8_t>(good.begin(), good.begin() + 19), "header"},
        {"version10.assets", version10, "format version"},
        {"platform2.assets", platform2, "target platform"},
    };
    for (const Row& row : rows)
    {
        const std::string path = row.bytes.empty() ? m_Folder.PathIn(row.name) : WriteBytes(row.name, row.bytes);
        ReportRecorder recorder;
        // Null lists with a count of -1 ask for every object in the file. The result is 1 on
        // failure and 0 on success, and the call works on the test's thread as well.
        const int result = manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr);
        EXPECT_EQ(result, 1) << row.name;
        // The reports are copied before LoadObject is called below, so the count of one belongs to
        // the failed file load alone.
        const std::vector<std::string> reports = ManagerReports(recorder);
        ASSERT_EQ(reports.size(), 1u) << row.name << ": " << recorder.Joined();
        EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(row.reason), std::string::npos) << reports[0];
        EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate()) << row.name;
        EXPECT_FALSE(manager.IsStreamLoaded(path)) << row.name;
        EXPECT_EQ(manager.LoadObject(IDOf(path, 1)), nullptr) << row.name;
    }
    EXPECT_EQ(ProbeObject::s_Constructed, 0);

    ReportRecorder recorder;
    std::vector<uint8_t> corrupt(version10);
    uint8_t* blocks[] = {corrupt.data()};
    EXPECT_FALSE(manager.LoadFileFromMemory("memory/corrupt", blocks, corrupt.size(), 0));
    EXPECT_EQ(ManagerReports(recorder).size(), 1u) << recorder.Joined();
    EXPECT_FALSE(manager.IsStreamLoaded("memory/corrupt"));
    // A refused memory file must leave neither an open stream nor a state entry behind, or later
    // lookups of this path would find a file that cannot be read.
    EXPECT_FALSE(manager.IsStreamInState("memory/corrupt"));
}
}
