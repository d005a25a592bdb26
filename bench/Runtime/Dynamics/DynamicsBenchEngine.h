#pragma once
// The engine's classes for the physics benchmarks: the physics manager in its slot and the
// components they build scenes from, started once for the whole run.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3f.h"

// Registers the classes and puts a fresh physics manager in its slot; later calls do nothing.
void StartDynamicsEngine();

// A game object with a Transform and the named component (a second one when given), at the
// position and scale.
Zentro::GameObject* MakeGameObject(const char* name, const Vector3f& position, const Vector3f& scale,
                                   const char* component, const char* secondComponent = nullptr);
