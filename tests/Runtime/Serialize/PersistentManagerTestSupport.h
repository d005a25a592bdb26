#pragma once
// Classes, a fixture and helpers of the persistent-manager tests: probe classes that record how
// and on which thread they are woken, serialized files written to a temporary folder with the
// engine's writer, and a thread runner for the loading-thread side.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Threads/Thread.h"
#include "SerializeTestSupport.h"
#include "SerializedFileTestSupport.h"
#include "support/ConsoleCapture.h"

// One call of OnLoadedOrCreated or OnLoadedThreaded.
struct WakeRecord
{
    int32_t instanceID;
    int32_t classID;
    int32_t mode; // -1 for OnLoadedThreaded
    bool onMainThread;
};

// Every wake-up of the probe classes, in call order, from any thread.
class WakeLog
{
public:
    static void Record(const WakeRecord& record);
    static std::vector<WakeRecord> Take();
    static std::vector<WakeRecord> Snapshot();
    // The instance IDs of the records with this mode, in call order.
    static std::vector<int32_t> IDsWithMode(int32_t mode);
};

// A value and a reference; counts its constructions, records its wake-ups and can run a test's
// code while it is read and while the loading thread finishes it.
class ProbeObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = 218;
    ProbeObject(MemoryLabel label, ObjectCreationMode mode);
    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void OnLoadedThreaded(IntegrationEntry& entry) override;
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()

    int32_t m_Value = 0;
    PPtr<Object> m_Link;

    static std::atomic<int> s_Constructed;
    // Run while an object's fields are read (the manager's active file is its file), and on the
    // loading thread from OnLoadedThreaded. Set by a test, cleared by the fixture.
    static std::function<void(ProbeObject&)> s_WhileRead;
    static std::function<void(ProbeObject&, IntegrationEntry&)> s_WhileThreadLoaded;

protected:
    ~ProbeObject() override = default;
};

// The class IDs that the awake queue puts in buckets of their own.
class ProbeRigidbody : public ProbeObject
{
public:
    static constexpr int32_t kClassID = 54;
    using ProbeObject::ProbeObject;
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();

protected:
    ~ProbeRigidbody() override = default;
};

class ProbeBehaviour : public ProbeObject
{
public:
    static constexpr int32_t kClassID = 114;
    using ProbeObject::ProbeObject;
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();

protected:
    ~ProbeBehaviour() override = default;
};

// A class derived from Component (bucket 1).
class ProbeComponent : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = 219;
    ProbeComponent(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void OnLoadedThreaded(IntegrationEntry& entry) override;
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()

    int32_t m_Value = 0;

protected:
    ~ProbeComponent() override = default;
};

// One object of a file to write: its path ID, class, value and the (file ID, path ID) its
// reference holds in the file (0, 0 for none).
struct ProbeRecipe
{
    int32_t pathID;
    int32_t classID = ProbeObject::kClassID;
    int32_t value = 0;
    int32_t linkFileID = 0;
    int32_t linkPathID = 0;
};

// Registers the engine's classes with the probe classes (the two with engine class IDs as native
// rows of the class table), makes a PathNamePersistentManager (0, 2) and owns a temporary
// folder. Every object still alive at the end is destroyed before the manager goes.
class PersistentManagerFixture : public ClassRegistryFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of probe objects and external references (path names) into the folder and
    // returns its absolute path.
    std::string WriteProbeFile(const std::string& name, const std::vector<ProbeRecipe>& objects,
                               const std::vector<std::string>& externals = {});
    // The bytes of such a file.
    std::vector<uint8_t> ProbeFileBytes(const std::vector<ProbeRecipe>& objects,
                                        const std::vector<std::string>& externals = {});
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

    PathNamePersistentManager& Manager() { return *m_Manager; }
    ProbeObject* LoadProbe(int32_t instanceID);
    // The instance ID the manager gives (path, path ID).
    int32_t IDOf(const std::string& path, int32_t pathID) { return m_Manager->InstanceIDFromPathAndLocalID(path, pathID); }

    TemporaryFolder m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Runs a function on an engine thread (the loading thread's stand-in) and joins it.
class LoadingThread
{
public:
    explicit LoadingThread(std::function<void()> body);
    ~LoadingThread();
    void Join();

private:
    static void* Entry(void* self);

    std::function<void()> m_Body;
    Thread m_Thread;
    bool m_Joined = false;
};

// The reports made from the persistent manager's own source path.
std::vector<std::string> ManagerReports(const ReportRecorder& recorder);
