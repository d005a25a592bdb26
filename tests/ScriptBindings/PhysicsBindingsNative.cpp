// Test-only internal calls of the managed physics tests (class ZentroTests.PhysicsNative): the
// physics manager in its slot, fixed steps of it, and a collision record made by hand for the
// conversion that collision methods receive.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "support/ManagedTests.h"

namespace
{
void PutPhysicsManager()
{
    Object* manager = Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    ASSERT_NE(manager, nullptr);
    manager->Reset();
    manager->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(kPhysicsManagerSlot, static_cast<GameManager*>(manager));
}

void FixedSteps(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        GetPhysicsManager()->FixedUpdate(0.02f);
}

// A record between two colliders (with or without one contact) as the given side receives it,
// through the converter that the engine's bindings install for collision methods.
MonoObject* ConvertCollision(MonoObject* first, MonoObject* second, bool withContact, bool flipped)
{
    CollisionData record;
    record.events = 2;
    record.flipped = flipped ? 1 : 0;
    record.colliderA = static_cast<Collider*>(ScriptingObjectToNativeOfClass(first, Collider::kClassID));
    record.colliderB = static_cast<Collider*>(ScriptingObjectToNativeOfClass(second, Collider::kClassID));
    record.relativeVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    if (withContact)
        record.contacts.push_back({record.colliderA, record.colliderB, Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)});
    CollisionToScriptingFunction convert = GetCollisionToScripting();
    return convert != nullptr ? convert(&record) : nullptr;
}

void AddPhysicsInternalCalls()
{
    PutPhysicsManager();
    mono_add_internal_call("ZentroTests.PhysicsNative::FixedSteps", reinterpret_cast<const void*>(&FixedSteps));
    mono_add_internal_call("ZentroTests.PhysicsNative::ConvertCollision", reinterpret_cast<const void*>(&ConvertCollision));
}
ZENTRO_MANAGED_TEST_SETUP(AddPhysicsInternalCalls);
}
