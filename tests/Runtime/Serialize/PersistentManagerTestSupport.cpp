/*
 * Provides the objects, files and threads that persistent manager tests are built on. The fixture
 * registers the probe classes and creates a manager, then turns short recipes into serialized file
 * bytes by producing temporary objects and passing them to a file writer while special reference
 * hooks are installed. Loaded probes record their wake-ups in a shared, mutex-guarded log, along
 * with the thread they ran on, and can call back into a test during reading or threaded loading. A
 * small thread wrapper runs test code off the main thread.
 */
#include "PersistentManagerTestSupport.h"

#include <type_traits>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Serialize/IntegrationEntry.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializedFileWriter.h"

namespace
{
// Guards s_Wakes, which is filled from loading threads as well as from the main thread. Each
// access in WakeLog takes it.
std::mutex s_WakeMutex;
std::vector<WakeRecord> s_Wakes;

// References of written files are encoded in the instance ID: file ID * kFileIDScale + path ID.
constexpr int32_t kFileIDScale = 100000;

// Writes each reference as the (file ID, path ID) its encoded instance ID names.
class EncodedReferenceHooks : public PersistentObjectHooks
{
public:
    // Writing needs just the translation from instance ID to file and path ID, so the other hooks
    // do nothing and return empty results.
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    int32_t LocalIdentifierToInstanceID(int32_t, int32_t) override { return 0; }
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        // Instance ID 200007 splits into file 2 and path 7. Zero and negative IDs become (0, 0). A
        // path ID must stay below 100000, or it would carry over into the file ID.
        fileID = instanceID > 0 ? instanceID / kFileIDScale : 0;
        pathID = instanceID > 0 ? instanceID % kFileIDScale : 0;
    }
};
}

void WakeLog::Record(const WakeRecord& record)
{
    std::lock_guard<std::mutex> lock(s_WakeMutex);
    s_Wakes.push_back(record);
}

std::vector<WakeRecord> WakeLog::Take()
{
    // Reading and emptying happen under one lock through the swap, so a record added by another
    // thread lands either in this result or in the next one and is not lost.
    std::lock_guard<std::mutex> lock(s_WakeMutex);
    std::vector<WakeRecord> taken;
    taken.swap(s_Wakes);
    return taken;
}

std::vector<WakeRecord> WakeLog::Snapshot()
{
    std::lock_guard<std::mutex> lock(s_WakeMutex);
    return s_Wakes;
}

// Works on a snapshot, so the log keeps its records. IDs come back in the order they were
// recorded, and mode -1 selects the threaded loads.
std::vector<int32_t> WakeLog::IDsWithMode(int32_t mode)
{
    std::vector<int32_t> ids;
    for (const WakeRecord& record : Snapshot())
        if (record.mode == mode)
            ids.push_back(record.instanceID);
    return ids;
}

// Atomic, because probes can be constructed on a loading thread while the test runs on another.
std::atomic<int> ProbeObject::s_Constructed{0};
std::function<void(ProbeObject&)> ProbeObject::s_WhileRead;
std::function<void(ProbeObject&, IntegrationEntry&)> ProbeObject::s_WhileThreadLoaded;

ProbeObject::ProbeObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
    ++s_Constructed;
}

void ProbeObject::OnLoadedOrCreated(int32_t mode)
{
    WakeLog::Record({GetInstanceID(), GetClassID(), mode, Thread::CurrentThreadIsMainThread()});
}

void ProbeObject::OnLoadedThreaded(IntegrationEntry& entry)
{
    // Mode -1 marks a threaded load, and the ID is taken from the entry rather than from the
    // object. The record is made before the callback, so a test waiting inside the callback
    // already finds it in the log.
    WakeLog::Record({entry.instanceID, GetClassID(), -1, Thread::CurrentThreadIsMainThread()});
    if (s_WhileThreadLoaded)
        s_WhileThreadLoaded(*this, entry);
}

template <class TransferFunction>
void ProbeObject::Transfer(TransferFunction& transfer)
{
    // The order of these transfers is the order of the data in the file: base class, value, link.
    // Changing it changes the format for reading and writing alike.
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Link);
    // The callback is compiled in for BinaryReader alone, so writing a probe does not trigger it.
    // It runs after both fields are read and can see their values. The check is needed because
    // calling an empty std::function throws.
    if constexpr (std::is_same_v<TransferFunction, BinaryReader>)
        if (s_WhileRead)
            s_WhileRead(*this);
}
ZENTRO_IMPLEMENT_TRANSFER(ProbeObject)

void ProbeObject::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "ProbeObject", static_cast<int32_t>(sizeof(ProbeObject)),
                         &Object::ProduceInstance<ProbeObject>, false);
}

void ProbeRigidbody::RegisterClassInfo()
{
    // The parent is registered before the class that names it as its base. ProbeObject also has
    // its own callback and a second derived class, so its registration can run more than once.
    ProbeObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, ProbeObject::kClassID, "ProbeRigidbody",
                         static_cast<int32_t>(sizeof(ProbeRigidbody)), &Object::ProduceInstance<ProbeRigidbody>, false);
}

void ProbeBehaviour::RegisterClassInfo()
{
    ProbeObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, ProbeObject::kClassID, "ProbeBehaviour",
                         static_cast<int32_t>(sizeof(ProbeBehaviour)), &Object::ProduceInstance<ProbeBehaviour>, false);
}

void ProbeComponent::OnLoadedOrCreated(int32_t mode)
{
    // ProbeComponent derives from Component and not from ProbeObject, so it logs its wake-ups
    // itself, in the same form.
    WakeLog::Record({GetInstanceID(), GetClassID(), mode, Thread::CurrentThreadIsMainThread()});
}

void ProbeComponent::OnLoadedThreaded(IntegrationEntry& entry)
{
    WakeLog::Record({entry.instanceID, GetClassID(), -1, Thread::CurrentThreadIsMainThread()});
}

template <class TransferFunction>
void ProbeComponent::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    TRANSFER(m_Value);
}
ZENTRO_IMPLEMENT_TRANSFER(ProbeComponent)

void ProbeComponent::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "ProbeComponent",
                         static_cast<int32_t>(sizeof(ProbeComponent)), &Object::ProduceInstance<ProbeComponent>, false);
}

void PersistentManagerFixture::SetUp()
{
    // Classes outside the engine's table get callback entries of their own.
    Object::RegisterClassCallbacks(ProbeObject::kClassID, &ProbeObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(ProbeComponent::kClassID, &ProbeComponent::RegisterClassInfo, nullptr, nullptr);
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    // The engine's table is copied so that the test classes can be appended, and the combined
    // table has to be registered before the classes are initialized.
    std::vector<NativeClassRegistration> all(natives, natives + count);
    all.push_back({TestTextAsset::kClassID, &TestTextAsset::RegisterClassInfo, nullptr, nullptr});
    all.push_back({ProbeRigidbody::kClassID, &ProbeRigidbody::RegisterClassInfo, nullptr, nullptr});
    all.push_back({ProbeBehaviour::kClassID, &ProbeBehaviour::RegisterClassInfo, nullptr, nullptr});
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
    // Drops wake-ups and constructions caused by the setup itself, so a test counts from zero.
    WakeLog::Take();
    ProbeObject::s_Constructed = 0;
}

void PersistentManagerFixture::TearDown()
{
    // The callbacks are static and may capture locals of the finished test, so they are cleared
    // before anything else can call them.
    ProbeObject::s_WhileRead = nullptr;
    ProbeObject::s_WhileThreadLoaded = nullptr;
    std::vector<Object*> alive;
    Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
    // The list is collected first and then walked, so destroying objects does not disturb the
    // search. The objects go before the manager is released, and the base fixture is torn down
    // last.
    for (Object* object : alive)
        Object::DestroyObject(object);
    m_Created.clear();
    m_Manager.reset();
    WakeLog::Take();
    ClassRegistryFixture::TearDown();
}

std::vector<uint8_t> PersistentManagerFixture::ProbeFileBytes(const std::vector<ProbeRecipe>& objects,
                                                              const std::vector<std::string>& externals)
{
    // The writer turns references into file form through the installed hooks: the encoding ones
    // stand in for the manager while the file is written.
    EncodedReferenceHooks encoding;
    // The hooks are global and the replacement lives on this stack frame, so the old ones must be
    // back before returning. Failures inside therefore use EXPECT and continue instead of leaving
    // early.
    PersistentObjectHooks* installed = GetPersistentObjectHooks();
    SetPersistentObjectHooks(&encoding);
    SerializedFileWriter writer;
    for (const std::string& external : externals)
    {
        ExternalFileReference reference;
        reference.pathName = external;
        EXPECT_NE(writer.AddExternalReference(reference), 0) << external;
    }
    // Saved here and put back at the end, so the temporary probes are not counted as loads by the
    // test. Probes constructed by another thread in the meantime would drop out of the count too.
    const int constructed = ProbeObject::s_Constructed;
    for (const ProbeRecipe& recipe : objects)
    {
        Object* object = Object::Produce(recipe.classID, 0, kMemBaseObject, kCreationModeNormal);
        EXPECT_NE(object, nullptr) << "class " << recipe.classID;
        if (object == nullptr)
            continue;
        // ProbeComponent needs its own cast. Each other class ID is treated as a ProbeObject, so
        // recipes may name just that class, the ones derived from it, and ProbeComponent.
        if (recipe.classID == ProbeComponent::kClassID)
            static_cast<ProbeComponent*>(object)->m_Value = recipe.value;
        else
        {
            ProbeObject* probe = static_cast<ProbeObject*>(object);
            probe->m_Value = recipe.value;
            if (recipe.linkPathID != 0)
                probe->m_Link = PPtr<Object>(recipe.linkFileID * kFileIDScale + recipe.linkPathID);
        }
        EXPECT_TRUE(writer.AddObject(recipe.pathID, *object)) << "path ID " << recipe.pathID;
        Object::DestroyObject(object);
    }
    ProbeObject::s_Constructed = constructed;
    SetPersistentObjectHooks(installed);
    return WrittenFile(writer);
}

std::string PersistentManagerFixture::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    m_Folder.Write(name, bytes);
    return m_Folder.PathIn(name);
}

std::string PersistentManagerFixture::WriteProbeFile(const std::string& name, const std::vector<ProbeRecipe>& objects,
                                                     const std::vector<std::string>& externals)
{
    return WriteBytes(name, ProbeFileBytes(objects, externals));
}

// Gives null both when the load fails and when the object is of another class, so the cast is made
// only after the class check.
ProbeObject* PersistentManagerFixture::LoadProbe(int32_t instanceID)
{
    Object* object = m_Manager->LoadObject(instanceID);
    return object != nullptr && Object::InheritsFromClass(object, ProbeObject::kClassID) ? static_cast<ProbeObject*>(object)
                                                                                          : nullptr;
}

LoadingThread::LoadingThread(std::function<void()> body) : m_Body(std::move(body))
{
    m_Thread.SetName("ZentroPreload");
    // Started last, because the new thread reads m_Body through this pointer as soon as it runs.
    m_Thread.Run(&Entry, this);
}

// Waits for the thread, which still uses the body stored in this object.
LoadingThread::~LoadingThread() { Join(); }

void LoadingThread::Join()
{
    if (m_Joined)
        return;
    // Makes a second call return at once, so a test can join explicitly and the destructor does
    // not wait again.
    m_Joined = true;
    m_Thread.WaitForExit(false);
}

void* LoadingThread::Entry(void* self)
{
    static_cast<LoadingThread*>(self)->m_Body();
    return nullptr;
}

std::vector<std::string> ManagerReports(const ReportRecorder& recorder)
{
    std::vector<std::string> messages;
    for (const ReportRecorder::Report& report : recorder.Reports())
        if (report.file == "Runtime/Serialize/PersistentManager")
            messages.push_back(report.message);
    return messages;
}
