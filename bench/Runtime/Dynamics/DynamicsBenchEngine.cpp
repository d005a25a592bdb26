/*
 * Brings up the engine classes that a physics scene needs and builds the game objects such scenes
 * are made of. The class table has to be registered and initialized first, because the physics
 * manager and the components are then produced from it. The start happens once per process, so
 * every benchmark in a run works with the same manager, and objects may be made only after it.
 */
#include "DynamicsBenchEngine.h"

#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

void StartDynamicsEngine()
{
    // The initializer of a function-local static runs on the first call only, so the whole start
    // sits in this lambda and its result is just a marker.
    static bool started = [] {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr});
        all.push_back({PhysicsManager::kClassID, &PhysicsManager::RegisterClassInfo, &PhysicsManager::InitializeClass,
                       &PhysicsManager::CleanupClass});
        all.push_back({Collider::kClassID, &Collider::RegisterClassInfo, &Collider::InitializeClass, nullptr});
        all.push_back({BoxCollider::kClassID, &BoxCollider::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Rigidbody::kClassID, &Rigidbody::RegisterClassInfo, &Rigidbody::InitializeClass, nullptr});
        all.push_back({Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr});
        all.push_back({MeshCollider::kClassID, &MeshCollider::RegisterClassInfo, &MeshCollider::InitializeClass, nullptr});
        all.push_back({CharacterController::kClassID, &CharacterController::RegisterClassInfo,
                       &CharacterController::InitializeClass, &CharacterController::CleanupClass});
        // The vector all dies when the lambda returns; this static copy keeps the registered array
        // at a valid address for the rest of the run.
        static std::vector<NativeClassRegistration> table = all;
        RegisterClassTable(table.data(), table.size());
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        MessageHandler::Instance().AssignMessageIDs();
        Object::CallInitializeClass();
        MessageHandler::Instance().BuildDispatchTables();
        Object* manager = Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        manager->Reset();
        manager->OnLoadedOrCreated(kCreatedAtRuntime);
        SetManagerSlot(kPhysicsManagerSlot, static_cast<GameManager*>(manager));
        return true;
    }();
    (void)started;
}

Zentro::GameObject* MakeGameObject(const char* name, const Vector3f& position, const Vector3f& scale,
                                   const char* component, const char* secondComponent)
{
    // The list ends at the first null: without a second component it reads Transform, component,
    // null, and the last entry is never reached.
    const char* components[] = {"Transform", component, secondComponent, nullptr};
    Zentro::GameObject* gameObject = CreateGameObject(name, components);
    // Transform heads the list above, so the lookup is used without a null check.
    auto* transform = static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID));
    transform->SetPosition(position);
    transform->SetLocalScale(scale);
    return gameObject;
}
