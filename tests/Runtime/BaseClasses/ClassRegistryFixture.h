#pragma once
// Registers the engine's classes, plus a native stand-in for the text asset class that the tests
// can produce beside EditorExtension, and takes the whole registry down again afterwards.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/BaseClasses/ScriptingObjectHooks.h"

// A native class added the way a later folder adds one: a row of its own in the natives list.
class TestTextAsset : public NamedObject
{
public:
    static constexpr int32_t kClassID = 49;
    TestTextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }

    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
            NamedObject::RegisterClassInfo();
        Object::AddClassInfo(kClassID, NamedObject::kClassID, "TextAsset", static_cast<int32_t>(sizeof(TestTextAsset)),
                             &Object::ProduceInstance<TestTextAsset>, false);
    }

protected:
    ~TestTextAsset() override = default;
};

class ClassRegistryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({TestTextAsset::kClassID, &TestTextAsset::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
    }

    void TearDown() override
    {
        for (Object* object : m_Created)
            Object::DestroyObject(object);
        SetPersistentObjectHooks(nullptr);
        SetScriptingObjectHooks(nullptr);
        Object::CleanupAllClasses();
    }

    // Produces an object that the fixture destroys at the end of the test.
    template <class T = Object>
    T* Make(int32_t classID, int32_t instanceID = 0, ObjectCreationMode mode = kCreationModeNormal)
    {
        Object* object = Object::Produce(classID, instanceID, kMemBaseObject, mode);
        if (object != nullptr)
            m_Created.push_back(object);
        return static_cast<T*>(object);
    }

    // Destroys an object made with Make before the end of the test.
    void Destroy(Object* object)
    {
        std::erase(m_Created, object);
        Object::DestroyObject(object);
    }

    std::vector<Object*> m_Created;
};
