#pragma once
// Test components that record what they hear into one journal, the fixture that registers them
// beside the engine's classes and starts the message tables, and a recorder of reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

// Every event of every test component, in order: "label.event".
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// A component that records its wake-ups, deactivations, destruction notices and mask changes,
// and that can react to any of them (to change the scene from inside a callback).
class RecordingComponent : public Component
{
public:
    RecordingComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    void OnLoadedOrCreated(int32_t mode) override { Record(FormatString("wake(%d)", mode)); }
    void Deactivate(int32_t mode) override { Record(FormatString("deactivate(%d)", mode)); }
    void WillDestroyComponent() override { Record("willDestroy"); }
    void SupportedMessagesDidChange(int32_t mask) override { Record(FormatString("maskChanged(%d)", mask)); }
    int32_t GetSupportedMessages() override { return mask; }

    void Record(const std::string& event)
    {
        Journal().push_back(label + "." + event);
        // A copy: the reaction may destroy this component, and with it the reaction.
        if (auto react = reaction)
            react(*this, event);
    }

    std::string label;
    int32_t mask = 0;
    // Script methods, for the generic handler's can-handle question.
    std::set<std::string> methods;
    std::function<void(RecordingComponent&, const std::string& event)> reaction;

protected:
    ~RecordingComponent() override = default;
};

// A test class with the engine's class ID and registry base; all of them share RecordingComponent
// in C++, so every handler may treat its receiver as one.
template <int32_t ID, int32_t BaseID, bool Abstract>
class TestComponent : public RecordingComponent
{
public:
    static constexpr int32_t kClassID = ID;
    static constexpr int32_t kBaseClassID = BaseID;

    TestComponent(MemoryLabel label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
    int32_t GetClassID() const override { return ID; }
    static void RegisterClassInfo();

protected:
    ~TestComponent() override = default;
};

using TestTransform = TestComponent<4, 2, false>;
using TestBehaviour = TestComponent<8, 2, true>;
using TestCamera = TestComponent<20, 8, false>;
using TestScript = TestComponent<114, 8, false>;
using TestRenderer = TestComponent<25, 2, true>;
using TestMeshRenderer = TestComponent<23, 25, false>;
using TestCollider = TestComponent<56, 2, true>;
using TestBoxCollider = TestComponent<65, 56, false>;
using TestSphereCollider = TestComponent<135, 56, false>;
using TestRigidbody = TestComponent<54, 2, false>;

inline const std::vector<NativeClassRegistration>& TestComponentRegistrations()
{
    static const std::vector<NativeClassRegistration> registrations = {
        {TestTransform::kClassID, &TestTransform::RegisterClassInfo, nullptr, nullptr},
        {TestBehaviour::kClassID, &TestBehaviour::RegisterClassInfo, nullptr, nullptr},
        {TestCamera::kClassID, &TestCamera::RegisterClassInfo, nullptr, nullptr},
        {TestScript::kClassID, &TestScript::RegisterClassInfo, nullptr, nullptr},
        {TestRenderer::kClassID, &TestRenderer::RegisterClassInfo, nullptr, nullptr},
        {TestMeshRenderer::kClassID, &TestMeshRenderer::RegisterClassInfo, nullptr, nullptr},
        {TestCollider::kClassID, &TestCollider::RegisterClassInfo, nullptr, nullptr},
        {TestBoxCollider::kClassID, &TestBoxCollider::RegisterClassInfo, nullptr, nullptr},
        {TestSphereCollider::kClassID, &TestSphereCollider::RegisterClassInfo, nullptr, nullptr},
        {TestRigidbody::kClassID, &TestRigidbody::RegisterClassInfo, nullptr, nullptr},
    };
    return registrations;
}

inline void RegisterClassInfoByID(int32_t classID)
{
    size_t count;
    const NativeClassRegistration* engine = GetNativeClassRegistrations(count);
    for (size_t i = 0; i < count; ++i)
        if (engine[i].classID == classID)
            return engine[i].registerClassInfo();
    for (const NativeClassRegistration& test : TestComponentRegistrations())
        if (test.classID == classID)
            return test.registerClassInfo();
}

template <int32_t ID, int32_t BaseID, bool Abstract>
void TestComponent<ID, BaseID, Abstract>::RegisterClassInfo()
{
    if (Object::FindClassInfo(BaseID) == nullptr)
        RegisterClassInfoByID(BaseID);
    Object::AddClassInfo(ID, BaseID, FindClassTableRow(ID)->className, static_cast<int32_t>(sizeof(TestComponent)),
                         Abstract ? nullptr : &Object::ProduceInstance<TestComponent>, Abstract);
}

// The text a recording handler writes for the data sent with a message.
inline std::string DescribeMessageData(const MessageData& data)
{
    switch (data.type)
    {
    case kMessageNoParameter:
        return "";
    case kMessageParameterInt:
        return FormatString("(%d)", data.GetInt());
    case kMessageParameterBool:
        return data.GetBool() ? "(true)" : "(false)";
    case kMessageParameterFloat:
        return FormatString("(%g)", data.GetFloat());
    case kMessageParameterManagedObject:
    case kMessageParameterCollision:
        // The tests send C strings as stand-ins for managed objects and collision records.
        return std::string("(") + static_cast<const char*>(data.GetPointer()) + ")";
    default:
    {
        Object* object = data.GetObject();
        if (Object::InheritsFromClass(object, Component::kClassID))
            return "(" + static_cast<RecordingComponent*>(object)->label + ")";
        return std::string("(") + (object != nullptr ? object->GetName() : "null") + ")";
    }
    }
}

// A native handler that records "Message@Who(data)" on its receiver.
template <const char* Who>
void RecordMessage(Object* receiver, int32_t messageID, MessageData* data)
{
    const MessageIdentifier* message = MessageHandler::Instance().GetMessageByID(messageID);
    static_cast<RecordingComponent*>(receiver)->Record(std::string(message->messageName) + "@" + Who +
                                                       DescribeMessageData(*data));
}

inline constexpr char kCollider[] = "Collider";
inline constexpr char kBoxCollider[] = "BoxCollider";
inline constexpr char kCamera[] = "Camera";
inline constexpr char kTransform[] = "Transform";
inline constexpr char kScript[] = "Script";
inline constexpr char kRigidbody[] = "Rigidbody";

inline bool ScriptHasMethod(Object* receiver, int32_t messageID, MessageData*)
{
    const MessageIdentifier* message = MessageHandler::Instance().GetMessageByID(messageID);
    return static_cast<RecordingComponent*>(receiver)->methods.count(message->messageName) != 0;
}

// The generic handler of the test script class: calls the "method" when the script has it.
inline void ScriptMessage(Object* receiver, int32_t messageID, MessageData* data)
{
    if (ScriptHasMethod(receiver, messageID, data))
        RecordMessage<kScript>(receiver, messageID, data);
}

// The handlers the test classes register at start-up.
inline void RegisterTestHandlers()
{
    MessageHandler& handler = MessageHandler::Instance();
    handler.AddClassHandler(TestCollider::kClassID, kOnLayersChanged, &RecordMessage<kCollider>, 0);
    handler.AddClassHandler(TestBoxCollider::kClassID, kOnLayersChanged, &RecordMessage<kBoxCollider>, 0);
    handler.AddClassHandler(TestTransform::kClassID, kOnTransformChanged, &RecordMessage<kTransform>,
                            kMessageParameterInt);
    handler.AddClassHandler(TestTransform::kClassID, kOnDidAddComponent, &RecordMessage<kTransform>,
                            Component::kClassID);
    for (MessageIdentifier* message : {&kOnLevelWasLoaded, &kOnApplicationPause, &kOnJointBreak, &kOnCollisionEnter,
                                       &kOnControllerColliderHit, &kOnParticleCollision, &kOnTriggerEnter})
        handler.AddClassHandler(TestCamera::kClassID, *message, &RecordMessage<kCamera>, message->parameterClassID);
    handler.SetScriptHandlers(TestScript::kClassID, &ScriptMessage, &ScriptHasMethod);
}

// One report as the log hook sees it.
struct Report
{
    std::string message;
    int32_t mode;
    int32_t instanceID;
};

// Collects every report made while it lives (they still go to the console).
class ReportRecorder
{
public:
    ReportRecorder()
    {
        Reports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                             int32_t mode, int32_t instanceID) { Reports().push_back({message, mode, instanceID}); });
    }
    ~ReportRecorder() { SetLogMessageHook(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& Get() const { return Reports(); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const Report& report : Reports())
            messages.push_back(report.message);
        return messages;
    }

private:
    static std::vector<Report>& Reports()
    {
        static std::vector<Report> reports;
        return reports;
    }
};

// Objects of persistent files that the tests pretend to have: IDs that can be loaded (LoadObject
// gives null for them, as for a file that fails) and the calls made.
class FakePersistentFiles : public PersistentObjectHooks
{
public:
    Object* LoadObject(int32_t instanceID) override
    {
        loadRequests.push_back(instanceID);
        return nullptr;
    }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t instanceID) override { return available.count(instanceID) != 0; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    // File references: file ID 0, path ID = instance ID / 2.
    int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID) override
    {
        return fileID == 0 ? pathID * 2 : 0;
    }
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        fileID = 0;
        pathID = instanceID / 2;
    }

    std::set<int32_t> available;
    std::vector<int32_t> loadRequests;
};

// Builds the bytes a serialized object should have, field by field, independently of the writer:
// little-endian values, strings as an int32 length and the bytes padded to 4.
class ByteBuilder
{
public:
    ByteBuilder& Int32(int32_t value) { return Raw(&value, 4); }
    ByteBuilder& UInt16(uint16_t value) { return Raw(&value, 2); }
    ByteBuilder& UInt8(uint8_t value) { return Raw(&value, 1); }
    ByteBuilder& String(const std::string& text)
    {
        Int32(static_cast<int32_t>(text.size()));
        Raw(text.data(), text.size());
        return Align();
    }
    ByteBuilder& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_Bytes; }

private:
    ByteBuilder& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

inline std::vector<uint8_t> ToBytes(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

inline void FromBytes(const std::vector<uint8_t>& bytes, dynamic_array<uint8_t>& buffer)
{
    buffer.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        buffer[i] = bytes[i];
}

class GameObjectFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        for (const NativeClassRegistration& test : TestComponentRegistrations())
            all.push_back(test);
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        StartMessages();
    }

    void TearDown() override
    {
        // Components first, as the engine's destruction does, then their game objects.
        std::stable_partition(m_Created.begin(), m_Created.end(),
                              [](Object* object) { return Object::InheritsFromClass(object, Component::kClassID); });
        for (Object* object : m_Created)
            Object::DestroyObject(object);
        m_Created.clear();
        GameObject::SetHierarchyCollector(nullptr);
        GameObject::SetAddComponentFunction(nullptr);
        SetNotificationPoster(nullptr);
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        Journal().clear();
    }

public:
    // Assigns the message IDs and builds the dispatch tables with the test handlers, plus those
    // that extra registers.
    void StartMessages(const std::function<void()>& extra = {})
    {
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        RegisterTestHandlers();
        if (extra)
            extra();
        handler.BuildDispatchTables();
    }

    template <class T = RecordingComponent>
    T* Make(int32_t classID, const std::string& label = "", int32_t instanceID = 0)
    {
        Object* object = Object::Produce(classID, instanceID, kMemBaseObject, kCreationModeNormal);
        EXPECT_NE(object, nullptr) << classID;
        if (object == nullptr)
            return nullptr;
        m_Created.push_back(object);
        if (Object::InheritsFromClass(object, Component::kClassID) && classID != Component::kClassID)
            static_cast<RecordingComponent*>(object)->label = label;
        return static_cast<T*>(object);
    }

    GameObject* MakeGameObject(const std::string& name)
    {
        GameObject* gameObject = Make<GameObject>(GameObject::kClassID);
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        return gameObject;
    }

    // A game object with one component per (class ID, label), added in order.
    GameObject* MakeGameObject(const std::string& name, const std::vector<std::pair<int32_t, std::string>>& components,
                               bool active)
    {
        GameObject* gameObject = MakeGameObject(name);
        for (const auto& [classID, label] : components)
            gameObject->AddComponentInternal(Make(classID, label));
        if (active)
            gameObject->Activate();
        return gameObject;
    }

    RecordingComponent* ComponentAt(GameObject* gameObject, int32_t index)
    {
        return static_cast<RecordingComponent*>(gameObject->GetComponentAt(index));
    }

    // Destroys an object made with Make (before the end of the test, from a reaction too).
    void Destroy(Object* object)
    {
        std::erase(m_Created, object);
        Object::DestroyObject(object);
    }

    std::vector<Object*> m_Created;
};
