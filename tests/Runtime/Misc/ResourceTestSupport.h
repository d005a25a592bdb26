#pragma once
// Helpers of the resource, asset-bundle and unused-asset tests: asset and component classes that
// hold references (one list followed by the reference collector's flag, one not), the engine's
// classes with the resource manager, the asset bundle and the player settings registered, a
// persistent manager over a temporary folder, and serialized files written with the engine's writer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/SettingsTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"

// The references of a test object: m_Links are plain references, m_Collected carries the meta
// flag that the reference collector follows.
struct TestLinks
{
    std::vector<PPtr<Object>> m_Links;
    std::vector<PPtr<Object>> m_Collected;
};

class LinkAsset : public NamedObject, public TestLinks
{
public:
    LinkAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ZENTRO_DECLARE_TRANSFER()

protected:
    ~LinkAsset() override = default;
};

class LinkComponent : public Zentro::Component, public TestLinks
{
public:
    LinkComponent(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    ZENTRO_DECLARE_TRANSFER()

protected:
    ~LinkComponent() override = default;
};

// One engine class ID (name from the class table) on a test class; assets derive from NamedObject
// and components from Component in the registry.
template <class Base, int32_t ID>
class TestClass : public Base
{
public:
    static constexpr int32_t kClassID = ID;
    TestClass(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    int32_t GetClassID() const override { return ID; }
    static void RegisterClassInfo()
    {
        const int32_t base = std::is_base_of_v<Zentro::Component, Base> ? Zentro::Component::kClassID
                                                                         : NamedObject::kClassID;
        if (Object::FindClassInfo(base) == nullptr)
        {
            if (base == NamedObject::kClassID)
                NamedObject::RegisterClassInfo();
            else
                Zentro::Component::RegisterClassInfo();
        }
        Object::AddClassInfo(ID, base, FindClassTableRow(ID)->className, static_cast<int32_t>(sizeof(TestClass)),
                             &Object::ProduceInstance<TestClass>, false);
    }

protected:
    ~TestClass() override = default;
};

using TestMaterial = TestClass<LinkAsset, 21>;
using TestTexture = TestClass<LinkAsset, 28>;
using TestMesh = TestClass<LinkAsset, 43>;
using TestShader = TestClass<LinkAsset, 48>;
using TestFont = TestClass<LinkAsset, 128>;
using TestTransformComponent = TestClass<LinkComponent, 4>;
using TestRenderer = TestClass<LinkComponent, 23>;
using TestScriptBehaviour = TestClass<LinkComponent, 114>;

// Registers the classes, starts the message tables, makes a PathNamePersistentManager (0, 2) and
// owns a temporary folder; every object still alive at the end is destroyed before the manager.
class ResourceFixture : public ClassRegistryFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Produces an object that lives until the end of the test (or until it is unloaded).
    template <class T>
    T* New(int32_t classID = T::kClassID)
    {
        return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal));
    }
    // A scene game object (not persistent) with these components added in order.
    Zentro::GameObject* NewGameObject(const std::string& name, const std::vector<Object*>& components);

    // Writes a serialized file of (path ID, object) into the folder and returns its path. A
    // reference that holds fileID * 1000 + pathID is written as (fileID, pathID); the objects are
    // destroyed once written.
    std::string WriteFile(const std::string& name, const std::vector<std::pair<int32_t, Object*>>& objects,
                          const std::vector<std::string>& externals = {});
    int32_t IDOf(const std::string& path, int32_t pathID)
    {
        return m_Manager->InstanceIDFromPathAndLocalID(path, pathID);
    }
    static bool IsLoaded(int32_t instanceID) { return InstanceIDToObject(instanceID) != nullptr; }

    TemporaryFolder m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// A written reference to (fileID, pathID) as WriteFile encodes it.
inline PPtr<Object> FileRef(int32_t fileID, int32_t pathID)
{
    return PPtr<Object>(fileID * 1000 + pathID);
}
