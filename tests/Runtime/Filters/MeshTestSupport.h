/*
 * Tests act on meshes and then compare one journal of strings, in which device buffers and the
 * mesh message recorder write side by side, so the order of uploads, messages and deletions can be
 * checked. Log reports go to a separate static list that is open while a MeshReports object lives.
 * SetUp registers classes and message handlers before it makes the device and the manager, and
 * TearDown destroys the objects while that device still exists. Tests clear the journal right
 * before the step they want to watch.
 */
#pragma once
// The fixture of the mesh tests: the engine's classes with Mesh and a recording mesh user, the
// three mesh messages, a recording device whose buffers log their uploads, a persistent manager
// and a temporary folder for mesh files written with the engine's writer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

// What the mesh users heard and what the device's buffers did, in order.
inline std::vector<std::string>& MeshJournal()
{
    // A static inside an inline function gives a single journal to all translation units that
    // include this header.
    static std::vector<std::string> journal;
    return journal;
}

// A vertex buffer that journals its uploads: "vertices <channel mask> <vertex count>", "indices <count>".
class UploadLoggingVBO : public NullVBO
{
public:
    // Turns the channel pointers into a bit mask, one bit per channel index, and journals it with
    // the vertex count. Data for channels 0 and 3 on nine vertices becomes 1 + 8 = 9, written as
    // "vertices 9 9".
    void UpdateVertexData(const VertexBufferData& data) override
    {
        uint32_t mask = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (data.channels[c] != nullptr)
                mask |= 1u << c;
        // The suffix makes an upload from another thread differ from the expected text, so a plain
        // comparison of the journal also checks the thread.
        MeshJournal().push_back("vertices " + std::to_string(mask) + " " + std::to_string(data.vertexCount) +
                                (Thread::CurrentThreadIsMainThread() ? "" : " off the main thread"));
        NullVBO::UpdateVertexData(data);
        // The copy holds the channel pointers, not the vertices behind them, so it can be followed
        // only while the mesh keeps that storage.
        lastVertexData = data;
    }
    void UpdateIndexData(const IndexBufferData& data) override
    {
        MeshJournal().push_back("indices " + std::to_string(data.count));
        NullVBO::UpdateIndexData(data);
    }
    bool IsVertexBufferLost() const override { return lost; }

    // A test sets this to make the buffer claim that its contents are gone, which must lead to a
    // full upload on the next request.
    bool lost = false;
    VertexBufferData lastVertexData;
};

class MeshRecordingDevice : public RecordingGfxDevice
{
public:
    // The buffer is allocated with new and handed out as a raw pointer; DeleteVBO is its
    // counterpart and frees it.
    VBO* CreateVBO() override
    {
        MeshJournal().push_back(Thread::CurrentThreadIsMainThread() ? "CreateVBO" : "CreateVBO off the main thread");
        return new UploadLoggingVBO();
    }
    void DeleteVBO(VBO* vbo) override
    {
        MeshJournal().push_back("DeleteVBO");
        delete vbo;
    }
};

// A component that joins a mesh's user list and journals the mesh messages (class table row 33).
class MeshUserRecorder : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = 33;
    // The list node is given the component itself, so a mesh walking its user list gets from the
    // node to the component.
    MeshUserRecorder(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode), node(this) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo()
    {
        // The parent class has to be known before this class names it as its base. The test keeps
        // a second registration from happening when the parent is already there.
        if (Object::FindClassInfo(Zentro::Component::kClassID) == nullptr)
            Zentro::Component::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "MeshFilter",
                             static_cast<int32_t>(sizeof(MeshUserRecorder)), &Object::ProduceInstance<MeshUserRecorder>,
                             false);
    }
    // Ignores which object received the message and looks its name up by ID, so the journal shows
    // what was sent and in what order, not to whom.
    static void Heard(Object*, int32_t messageID, MessageData*)
    {
        MeshJournal().push_back(MessageHandler::Instance().GetMessageByID(messageID)->messageName);
    }

    // Public because a test passes it to Mesh::AddObjectUser and later checks whether it is still
    // linked.
    ListNode<Zentro::Component> node;

protected:
    // Being protected, it stops tests from deleting a recorder directly; they go through
    // Object::DestroyObject.
    ~MeshUserRecorder() override = default;
};

struct CollectedReport
{
    std::string message;
    // A set of bits rather than a single value, which is why errors are recognised with a mask.
    int32_t mode;
};

// Every report made while it lives.
class MeshReports
{
public:
    // Empties the shared list and installs the log hook. The list is static because the lambda
    // captures nothing and so has no instance to write to. Two collectors must not live at once:
    // the second would clear the list of the first, and whichever dies first would remove the hook
    // for both.
    MeshReports()
    {
        All().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                             int32_t mode, int32_t) { All().push_back({message, mode}); });
    }
    // Removes the hook but leaves the list as it is; the next constructor empties it.
    ~MeshReports() { SetLogMessageHook(nullptr); }
    const std::vector<CollectedReport>& Get() const { return All(); }
    size_t Errors() const
    {
        size_t count = 0;
        for (const CollectedReport& report : All())
            count += (report.mode & kLogModeError) != 0 ? 1 : 0;
        return count;
    }
    std::string Joined() const
    {
        std::string text;
        for (const CollectedReport& report : All())
            text += report.message + "\n";
        return text;
    }

private:
    static std::vector<CollectedReport>& All()
    {
        static std::vector<CollectedReport> reports;
        return reports;
    }
};

class MeshFixture : public testing::Test
{
protected:
    // Message IDs are assigned before handlers are attached to them, and the dispatch tables are
    // built once the handlers are in place. The device is set before a test can create a mesh,
    // since meshes ask it for their buffers.
    void SetUp() override
    {
        MeshJournal().clear();
        RegisterClassesWith({
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {MeshUserRecorder::kClassID, &MeshUserRecorder::RegisterClassInfo, nullptr, nullptr},
        });
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        for (const MessageIdentifier* message : {&kDidModifyMesh, &kDidModifyMeshBounds, &kDidModifyMeshDelete})
            handler.AddClassHandler(MeshUserRecorder::kClassID, *message, &MeshUserRecorder::Heard, 0);
        handler.BuildDispatchTables();
        m_Device = std::make_unique<MeshRecordingDevice>();
        SetGfxDevice(m_Device.get());
        m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zentro-meshes-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }

    // Undoes SetUp in an order that matters: a mesh returns its buffer through the device when it
    // dies, so objects go first. The device is taken out of use before it is freed, and the class
    // information goes last because destroying objects relies on it.
    void TearDown() override
    {
        std::vector<Object*> alive;
        // The objects are gathered in a vector first, so destroying them does not disturb the
        // search that finds them.
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Manager.reset();
        SetGfxDevice(nullptr);
        m_Device.reset();
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        std::error_code error;
        // The overload with an error code does not throw on a file system error, so a failed
        // removal cannot break the rest of the teardown.
        std::filesystem::remove_all(m_Folder, error);
        MeshJournal().clear();
    }

    // A mesh made by code, as a script's creation makes it.
    Mesh* NewMesh()
    {
        // Produce gives the bare object; Reset and then OnLoadedOrCreated follow in this order
        // before a test touches the mesh. It is not deleted by the caller, as TearDown destroys
        // whatever is still alive.
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        mesh->Reset();
        mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        return mesh;
    }

    // Writes the meshes at path IDs 1, 2, ... and returns the file's path.
    std::string WriteMeshes(const std::string& name, const std::vector<Mesh*>& meshes)
    {
        SerializedFileWriter writer;
        // Position i is stored under path ID i + 1, so the first mesh is loaded back with ID 1.
        for (size_t i = 0; i < meshes.size(); ++i)
            EXPECT_TRUE(writer.AddObject(static_cast<int32_t>(i + 1), *meshes[i]));
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }
    // Stores ready-made object bytes, each with its class ID, instead of asking an object to write
    // itself. Tests can thus store contents that a real mesh would not produce. Path IDs count
    // from 1, as in WriteMeshes.
    std::string WriteBytes(const std::string& name, const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& objects)
    {
        SerializedFileWriter writer;
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_TRUE(writer.AddObjectData(static_cast<int32_t>(i + 1), objects[i].first, objects[i].second.data(),
                                             objects[i].second.size()));
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }
    // Turns the path and the ID in the file into an instance ID and loads that object. The class
    // is compared before the cast, so an object of another class gives null just like one that
    // could not be loaded.
    Mesh* LoadMesh(const std::string& path, int32_t pathID)
    {
        Object* object = m_Manager->LoadObject(m_Manager->InstanceIDFromPathAndLocalID(path, pathID));
        return object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr;
    }

    // The device is owned here, while SetGfxDevice receives the raw pointer, so it has to be reset
    // to null before this member lets go.
    std::unique_ptr<MeshRecordingDevice> m_Device;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::string m_Folder;
};
