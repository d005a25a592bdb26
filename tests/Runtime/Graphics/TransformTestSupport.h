#pragma once
// The fixture of the transform tests: registers Transform beside the engine's classes (its natives
// row lives above the class registry's own list, so it is added here the way the player's tables
// add it later) together with a recording component, starts the message tables, and builds game
// objects with transforms. Also a recorder of reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "support/EngineClasses.h"

using Zentro::Component;
using Zentro::GameObject;

// Every message the recorders heard, in order: "gameObjectName:mask" for "OnTransformChanged",
// "gameObjectName:layers" for "OnLayersChanged".
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

class ChangeRecorder;

// Run after a recorder journaled "OnTransformChanged" (receiver, mask): changes the scene from
// inside a receiver.
inline std::function<void(ChangeRecorder&, int32_t)>& Reaction()
{
    static std::function<void(ChangeRecorder&, int32_t)> reaction;
    return reaction;
}

// A component that takes "OnTransformChanged" and "OnLayersChanged" (registered with the class
// table's row 33, a component class without a native implementation here).
class ChangeRecorder : public Component
{
public:
    static constexpr int32_t kClassID = 33;

    ChangeRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }

    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(Component::kClassID) == nullptr)
            Component::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Component::kClassID, FindClassTableRow(kClassID)->className,
                             static_cast<int32_t>(sizeof(ChangeRecorder)), &Object::ProduceInstance<ChangeRecorder>,
                             false);
    }

    static void OnTransformChanged(Object* receiver, int32_t, MessageData* data)
    {
        Journal().push_back(std::string(GameObjectName(receiver)) + ":" + std::to_string(data->GetInt()));
        // A copy: the reaction may destroy this component.
        if (std::function<void(ChangeRecorder&, int32_t)> react = Reaction())
            react(*static_cast<ChangeRecorder*>(receiver), data->GetInt());
    }
    static void OnLayersChanged(Object* receiver, int32_t, MessageData*)
    {
        Journal().push_back(std::string(GameObjectName(receiver)) + ":layers");
    }

protected:
    ~ChangeRecorder() override = default;

private:
    static const char* GameObjectName(Object* receiver) { return static_cast<Component*>(receiver)->GetName(); }
};

struct Report
{
    std::string message;
    int32_t instanceID;
};

// Collects every report made while it lives (they still go to the console).
class ReportRecorder
{
public:
    ReportRecorder()
    {
        Reports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t instanceID) { Reports().push_back({message, instanceID}); });
    }
    ~ReportRecorder() { SetLogMessageHook(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& Get() const { return Reports(); }

private:
    static std::vector<Report>& Reports()
    {
        static std::vector<Report> reports;
        return reports;
    }
};

class TransformFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        Reaction() = nullptr;
        RegisterClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {ChangeRecorder::kClassID, &ChangeRecorder::RegisterClassInfo, nullptr, nullptr},
        });
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.AddClassHandler(ChangeRecorder::kClassID, kOnTransformChanged, &ChangeRecorder::OnTransformChanged,
                                kMessageParameterInt);
        handler.AddClassHandler(ChangeRecorder::kClassID, kOnLayersChanged, &ChangeRecorder::OnLayersChanged, 0);
        handler.BuildDispatchTables();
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
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        Journal().clear();
        Reaction() = nullptr;
    }

    template <class T>
    T* Make(int32_t classID, int32_t instanceID = 0)
    {
        Object* object = Object::Produce(classID, instanceID, kMemBaseObject, kCreationModeNormal);
        EXPECT_NE(object, nullptr) << classID;
        if (object != nullptr)
            m_Created.push_back(object);
        return static_cast<T*>(object);
    }

    // A transform without a game object, at the identity.
    Transform* MakeTransform()
    {
        Transform* transform = Make<Transform>(Transform::kClassID);
        transform->Reset();
        return transform;
    }

    // A game object named name with a transform (and a recorder when listening), active unless
    // told otherwise, placed under parent keeping its identity world pose. The journal is cleared
    // afterwards, so tests see only what they do.
    Transform* MakeObject(const std::string& name, Transform* parent = nullptr, bool listening = true,
                          bool active = true)
    {
        GameObject* gameObject = Make<GameObject>(GameObject::kClassID);
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        Transform* transform = Make<Transform>(Transform::kClassID);
        gameObject->AddComponentInternal(transform);
        transform->Reset();
        if (listening)
            gameObject->AddComponentInternal(Make<ChangeRecorder>(ChangeRecorder::kClassID));
        if (active)
            gameObject->Activate();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent, Transform::kWorldPositionStays));
        }
        Journal().clear();
        return transform;
    }

    // Destroys an object made here before the end of the test.
    void Destroy(Object* object)
    {
        std::erase(m_Created, object);
        Object::DestroyObject(object);
    }

    // The immediate destruction's order: leave the father's list, then delete bottom-up, each
    // game object's components before it.
    void DestroyHierarchy(Transform* transform)
    {
        transform->RemoveFromParent();
        DeleteBottomUp(transform);
    }

    void DeleteBottomUp(Transform* transform)
    {
        while (transform->GetChildrenCount() > 0)
            DeleteBottomUp(transform->GetChild(0));
        GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
        {
            Destroy(transform);
            return;
        }
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentAt(0);
            gameObject->RemoveComponentAtIndex(0);
            Destroy(component);
        }
        Destroy(gameObject);
    }

    std::vector<Object*> m_Created;
};

inline std::vector<std::string> Names(const Transform& transform)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform* child = transform.GetChild(i);
        names.push_back(child != nullptr ? child->GetName() : "null");
    }
    return names;
}
