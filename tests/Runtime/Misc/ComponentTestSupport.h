#pragma once
// Helpers of the component, notification and destruction tests: test components with the engine's
// class IDs that record what they hear into one journal and can react from inside any call, a fake
// script host, and the fixture that registers them beside the engine's classes (with the transform,
// the behaviour base, the notification and delayed-call managers, whose natives rows live above the
// class registry's own list) and takes everything down again.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/ScriptBehaviourHooks.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace componenttest
{
using Zentro::Component;
using Zentro::GameObject;

using Strings = std::vector<std::string>;

// Every event of every test component, in order: "label.event".
inline Strings& Journal()
{
    static Strings journal;
    return journal;
}

// What a test component does when it hears something: (itself, the event).
using Reaction = std::function<void(Component& self, const std::string& event)>;

// The journal and reaction of one test component.
struct Recorder
{
    std::string label;
    Reaction reaction;

    void Record(Component& self, const std::string& event)
    {
        if (label.empty())
            return;
        Journal().push_back(label + "." + event);
        // A copy: the reaction may destroy the component, and with it the reaction.
        if (Reaction react = reaction)
            react(self, event);
    }
};

// The label every test component made from now on starts with (empty: it records nothing until
// labelled).
inline std::string& DefaultLabel()
{
    static std::string label;
    return label;
}

// The reaction every test component made from now on starts with.
inline Reaction& DefaultReaction()
{
    static Reaction reaction;
    return reaction;
}

inline Recorder* RecorderOf(Object* object);

// Enters a class (a test class, an engine class or a table stand-in) through its registered
// callback, so that a class can enter its base before itself whatever the IDs' order.
inline void EnsureClassRegistered(int32_t classID)
{
    if (classID < 0 || Object::FindClassInfo(classID) != nullptr)
        return;
    if (const ClassCallbacks* callbacks = Object::FindClassCallbacks(classID))
        if (callbacks->registerClassInfo != nullptr)
            callbacks->registerClassInfo();
}

inline void AddTestClassInfo(int32_t classID, int32_t size, ObjectFactory factory)
{
    const ClassTableRow* row = FindClassTableRow(classID);
    EnsureClassRegistered(row->baseClassID);
    Object::AddClassInfo(classID, row->baseClassID, row->className, size, factory, false);
}

// A test class with the engine's class ID, its base in the class table, and Base (Component or
// Behaviour) as its C++ base. It records wake-ups, deactivations, destruction notices and its own
// destructor.
template <int32_t ID, class Base>
class TestComponent : public Base
{
public:
    static constexpr int32_t kClassID = ID;

    TestComponent(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode)
    {
        recorder.label = DefaultLabel();
        recorder.reaction = DefaultReaction();
    }
    int32_t GetClassID() const override { return ID; }

    void OnLoadedOrCreated(int32_t mode) override
    {
        Base::OnLoadedOrCreated(mode);
        recorder.Record(*this, FormatString("wake(%d)", mode));
    }
    void Deactivate(int32_t mode) override
    {
        Base::Deactivate(mode);
        recorder.Record(*this, FormatString("deactivate(%d)", mode));
    }
    void WillDestroyComponent() override { recorder.Record(*this, "willDestroy"); }
    void Reset() override
    {
        Base::Reset();
        recorder.Record(*this, "reset");
    }

    static void RegisterClassInfo()
    {
        AddTestClassInfo(ID, static_cast<int32_t>(sizeof(TestComponent)), &Object::ProduceInstance<TestComponent>);
    }

    Recorder recorder;

protected:
    ~TestComponent() override { recorder.Record(*this, "destroyed"); }
};

// Behaviours need the two manager operations.
template <int32_t ID>
class TestBehaviour : public TestComponent<ID, Behaviour>
{
public:
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode) : TestComponent<ID, Behaviour>(label, mode) {}
    void AddToManager() override { this->recorder.Record(*this, "join"); }
    void RemoveFromManager() override { this->recorder.Record(*this, "leave"); }
    static void RegisterClassInfo()
    {
        AddTestClassInfo(ID, static_cast<int32_t>(sizeof(TestBehaviour)), &Object::ProduceInstance<TestBehaviour>);
    }

protected:
    ~TestBehaviour() override = default;
};

// Class IDs the tests name directly.
inline constexpr int32_t kRigidbody = 54;
inline constexpr int32_t kCamera = 20;
inline constexpr int32_t kScript = 114;

using TestRigidbody = TestComponent<54, Component>;
using TestHingeJoint = TestComponent<59, Component>;
using TestMeshFilter = TestComponent<33, Component>;
using TestMeshRenderer = TestComponent<23, Component>;
using TestSphereCollider = TestComponent<135, Component>;
using TestBoxCollider = TestComponent<65, Component>;
using TestMeshCollider = TestComponent<64, Component>;
using TestCamera = TestBehaviour<20>;
using TestAudioSource = TestBehaviour<82>;
using TestAudioListener = TestBehaviour<81>;
using TestLowPassFilter = TestBehaviour<169>;
using TestGUILayer = TestBehaviour<92>;
using TestConstantForce = TestBehaviour<75>;

// The test's script behaviour: its script and the being-destroyed flag live here.
class TestScriptBehaviour : public TestBehaviour<114>
{
public:
    TestScriptBehaviour(MemoryLabel label, ObjectCreationMode mode) : TestBehaviour<114>(label, mode) {}
    static void RegisterClassInfo()
    {
        AddTestClassInfo(kClassID, static_cast<int32_t>(sizeof(TestScriptBehaviour)),
                         &Object::ProduceInstance<TestScriptBehaviour>);
    }

    Object* script = nullptr;
    bool beingDestroyed = false;

protected:
    ~TestScriptBehaviour() override = default;
};

inline Recorder* RecorderOf(Object* object)
{
    if (!Object::InheritsFromClass(object, Component::kClassID))
        return nullptr;
    // Every test component class keeps its recorder at the same place of TestComponent: find it by
    // the class ID.
    switch (object->GetClassID())
    {
#define ZENTRO_TEST_RECORDER(Type) \
    case Type::kClassID:            \
        return &static_cast<Type*>(object)->recorder;
        ZENTRO_TEST_RECORDER(TestRigidbody)
        ZENTRO_TEST_RECORDER(TestHingeJoint)
        ZENTRO_TEST_RECORDER(TestMeshFilter)
        ZENTRO_TEST_RECORDER(TestMeshRenderer)
        ZENTRO_TEST_RECORDER(TestSphereCollider)
        ZENTRO_TEST_RECORDER(TestBoxCollider)
        ZENTRO_TEST_RECORDER(TestMeshCollider)
        ZENTRO_TEST_RECORDER(TestCamera)
        ZENTRO_TEST_RECORDER(TestAudioSource)
        ZENTRO_TEST_RECORDER(TestAudioListener)
        ZENTRO_TEST_RECORDER(TestLowPassFilter)
        ZENTRO_TEST_RECORDER(TestGUILayer)
        ZENTRO_TEST_RECORDER(TestConstantForce)
        ZENTRO_TEST_RECORDER(TestScriptBehaviour)
#undef ZENTRO_TEST_RECORDER
    default:
        return nullptr;
    }
}

// A script asset stand-in: a named object of the script class ID.
class TestScriptAsset : public NamedObject
{
public:
    static constexpr int32_t kClassID = 115;
    TestScriptAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo()
    {
        AddTestClassInfo(kClassID, static_cast<int32_t>(sizeof(TestScriptAsset)), &Object::ProduceInstance<TestScriptAsset>);
    }

    int32_t state = 0;
    bool editorScript = false;
    struct FakeClass* klass = nullptr;

protected:
    ~TestScriptAsset() override = default;
};

// An asset bundle stand-in: a named object of the asset bundle class ID.
class TestAssetBundle : public NamedObject
{
public:
    static constexpr int32_t kClassID = 142;
    TestAssetBundle(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo()
    {
        AddTestClassInfo(kClassID, static_cast<int32_t>(sizeof(TestAssetBundle)), &Object::ProduceInstance<TestAssetBundle>);
    }

protected:
    ~TestAssetBundle() override = default;
};

// A managed class of the fake script host.
struct FakeClass
{
    explicit FakeClass(std::string className, FakeClass* parentClass = nullptr)
        : name(std::move(className)), parent(parentClass)
    {
    }

    std::string name;
    FakeClass* parent = nullptr;
    bool generic = false;
    bool isInterface = false;
    std::vector<RequiredScriptType> required;
};

inline ScriptingClassPtr AsScriptingClass(FakeClass* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }
inline FakeClass* AsFakeClass(ScriptingClassPtr klass) { return reinterpret_cast<FakeClass*>(klass); }

// A required type: namespace, name, its class and the script that defines it (or null).
inline RequiredScriptType Requires(const char* nameSpace, const char* name, FakeClass& klass, Object* script = nullptr)
{
    RequiredScriptType type;
    type.nameSpace = nameSpace;
    type.name = name;
    type.managedClass = AsScriptingClass(&klass);
    type.definingScript = script;
    return type;
}

// Answers from the test's script assets and fake classes; engine classes get the managed classes the
// test binds to their IDs.
class FakeScriptHost : public ScriptBehaviourHooks
{
public:
    int32_t GetScriptState(Object& script) override { return static_cast<TestScriptAsset&>(script).state; }
    bool IsEditorScript(Object& script) override { return static_cast<TestScriptAsset&>(script).editorScript; }
    ScriptingClassPtr GetScriptClass(Object& script) override
    {
        return AsScriptingClass(static_cast<TestScriptAsset&>(script).klass);
    }
    Object* FindScriptByClassName(const char* name) override
    {
        for (TestScriptAsset* script : scripts)
            if (script->klass != nullptr && script->klass->name == name)
                return script;
        return nullptr;
    }
    void GetRequiredComponentTypes(ScriptingClassPtr klass, std::vector<RequiredScriptType>& types) override
    {
        types = AsFakeClass(klass)->required;
    }
    std::string GetClassName(ScriptingClassPtr klass) override { return AsFakeClass(klass)->name; }
    bool IsGenericClass(ScriptingClassPtr klass) override { return AsFakeClass(klass)->generic; }
    bool IsInterfaceClass(ScriptingClassPtr klass) override { return AsFakeClass(klass)->isInterface; }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override
    {
        for (FakeClass* walk = AsFakeClass(klass); walk != nullptr; walk = walk->parent)
            if (walk == AsFakeClass(base))
                return true;
        return false;
    }
    ScriptingClassPtr GetManagedClassForClassID(int32_t classID) override
    {
        const auto found = engineClasses.find(classID);
        return found != engineClasses.end() ? AsScriptingClass(found->second) : nullptr;
    }
    Object* GetScript(Component& behaviour) override { return static_cast<TestScriptBehaviour&>(behaviour).script; }
    void SetScript(Component& behaviour, Object* script) override
    {
        static_cast<TestScriptBehaviour&>(behaviour).script = script;
    }
    bool IsBeingDestroyed(Component& behaviour) override
    {
        return static_cast<TestScriptBehaviour&>(behaviour).beingDestroyed;
    }

    std::vector<TestScriptAsset*> scripts;
    std::map<int32_t, FakeClass*> engineClasses;
};

// One report as the log hook sees it.
struct Report
{
    std::string message;
    std::string file;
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
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string& file, int32_t&,
                             int32_t mode, int32_t instanceID) {
            Reports().push_back({message, file, mode, instanceID});
        });
    }
    ~ReportRecorder() { SetLogMessageHook(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& Get() const { return Reports(); }
    Strings Messages() const
    {
        Strings messages;
        for (const Report& report : Reports())
            messages.push_back(report.message);
        return messages;
    }
    void Clear() { Reports().clear(); }

private:
    static std::vector<Report>& Reports()
    {
        static std::vector<Report> reports;
        return reports;
    }
};

inline const std::vector<NativeClassRegistration>& TestRegistrations()
{
    static const std::vector<NativeClassRegistration> registrations = {
        {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
        {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
        {NotificationManager::kClassID, &NotificationManager::RegisterClassInfo, nullptr, nullptr},
        {DelayedCallManager::kClassID, &DelayedCallManager::RegisterClassInfo, nullptr, nullptr},
        {TestRigidbody::kClassID, &TestRigidbody::RegisterClassInfo, nullptr, nullptr},
        {TestHingeJoint::kClassID, &TestHingeJoint::RegisterClassInfo, nullptr, nullptr},
        {TestMeshFilter::kClassID, &TestMeshFilter::RegisterClassInfo, nullptr, nullptr},
        {TestMeshRenderer::kClassID, &TestMeshRenderer::RegisterClassInfo, nullptr, nullptr},
        {TestSphereCollider::kClassID, &TestSphereCollider::RegisterClassInfo, nullptr, nullptr},
        {TestBoxCollider::kClassID, &TestBoxCollider::RegisterClassInfo, nullptr, nullptr},
        {TestMeshCollider::kClassID, &TestMeshCollider::RegisterClassInfo, nullptr, nullptr},
        {TestCamera::kClassID, &TestCamera::RegisterClassInfo, nullptr, nullptr},
        {TestAudioSource::kClassID, &TestAudioSource::RegisterClassInfo, nullptr, nullptr},
        {TestAudioListener::kClassID, &TestAudioListener::RegisterClassInfo, nullptr, nullptr},
        {TestLowPassFilter::kClassID, &TestLowPassFilter::RegisterClassInfo, nullptr, nullptr},
        {TestGUILayer::kClassID, &TestGUILayer::RegisterClassInfo, nullptr, nullptr},
        {TestConstantForce::kClassID, &TestConstantForce::RegisterClassInfo, nullptr, nullptr},
        {TestScriptBehaviour::kClassID, &TestScriptBehaviour::RegisterClassInfo, nullptr, nullptr},
        {TestScriptAsset::kClassID, &TestScriptAsset::RegisterClassInfo, nullptr, nullptr},
        {TestAssetBundle::kClassID, &TestAssetBundle::RegisterClassInfo, nullptr, nullptr},
    };
    return registrations;
}

// Registers everything, starts the message tables, installs the hooks of this folder and a
// notification manager in slot 12; destroys every object left at the end.
class ComponentFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        DefaultLabel().clear();
        DefaultReaction() = nullptr;
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        for (const NativeClassRegistration& test : TestRegistrations())
            all.push_back(test);
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        RegisterHandlers();
        handler.BuildDispatchTables();
        ResetComponentRequirementTables();
        InstallAddComponentFunction();
        InstallDelayedDestroyFunction();
        notifications = static_cast<NotificationManager*>(
            Object::Produce(NotificationManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kNotificationManagerSlot, notifications);
    }

    void TearDown() override
    {
        SetScriptBehaviourHooks(nullptr);
        SetPrimitiveResourceFunctions({});
        SetNotificationPoster(nullptr);
        // Nothing reacts while the scene is taken down.
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(Object::kClassID, &objects, false);
        for (Object* object : objects)
            if (Recorder* recorder = RecorderOf(object))
                recorder->label.clear();
        std::stable_partition(objects.begin(), objects.end(),
                              [](Object* object) { return Object::InheritsFromClass(object, Component::kClassID); });
        // Game managers last: components post to the notification manager as they go.
        std::stable_partition(objects.begin(), objects.end(),
                              [](Object* object) { return !Object::InheritsFromClass(object, GameManager::kClassID); });
        for (Object* object : objects)
            Object::DestroyObject(object);
        GameObject::SetAddComponentFunction(nullptr);
        GameObject::SetHierarchyCollector(nullptr);
        SetDelayedDestroyFunction(nullptr);
        SetNotificationPoster(nullptr);
        SetDisallowDestruction(false);
        ResetComponentRequirementTables();
        Object::CleanupAllClasses();
        Journal().clear();
        DefaultLabel().clear();
        DefaultReaction() = nullptr;
    }

    // The native handlers of the test classes; a test adds its own before the tables are built by
    // overriding this.
    virtual void RegisterHandlers() {}

public:
    // A game object made the way the engine makes one, with the components of the list (names).
    GameObject* MakeGameObject(const char* name, std::vector<const char*> components = {"Transform"})
    {
        components.push_back(nullptr);
        return CreateGameObject(name, components.data());
    }

    // The component of the class on the game object, labelled for the journal.
    template <class T = Component>
    T* Label(GameObject& gameObject, int32_t classID, const std::string& label, int nth = 0)
    {
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAt(i);
            if (component == nullptr || component->GetClassID() != classID || nth-- > 0)
                continue;
            if (Recorder* recorder = RecorderOf(component))
                recorder->label = label;
            return static_cast<T*>(component);
        }
        ADD_FAILURE() << "no component of class " << classID << " on " << gameObject.GetName();
        return nullptr;
    }

    // The class names of the game object's components, in order.
    static Strings ComponentNames(GameObject& gameObject)
    {
        Strings names;
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(Object::ClassNameOfID(gameObject.GetComponentClassIDAt(i)));
        return names;
    }

    // Makes child's transform a child of parent's.
    static void Parent(GameObject& child, GameObject& parent)
    {
        Transform* childTransform = static_cast<Transform*>(child.FindComponentOfClass(Transform::kClassID));
        Transform* parentTransform = static_cast<Transform*>(parent.FindComponentOfClass(Transform::kClassID));
        ASSERT_TRUE(childTransform != nullptr && parentTransform != nullptr);
        ASSERT_TRUE(childTransform->SetParent(parentTransform, Transform::kWorldPositionStays));
    }

    static bool IsAlive(int32_t instanceID) { return InstanceIDToObject(instanceID) != nullptr; }

    NotificationManager* notifications = nullptr;
};
}
