#pragma once
// The fixture of the particle tests: the transform fixture with the particle system class added,
// systems on game objects of their own, frames of the active list, and the oracle script.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/TransformTestSupport.h"

class ParticleFixture : public TransformFixture
{
protected:
    // The transform fixture's set-up with the particle system among the natives: its class-table
    // row would otherwise enter it without a factory.
    void SetUp() override
    {
        Journal().clear();
        Reaction() = nullptr;
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        std::vector<NativeClassRegistration> all(natives, natives + count);
        all.push_back({Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr});
        all.push_back({ChangeRecorder::kClassID, &ChangeRecorder::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass,
                       &Renderer::CleanupClass});
        all.push_back({ParticleSystem::kClassID, &ParticleSystem::RegisterClassInfo, &ParticleSystem::InitializeClass,
                       &ParticleSystem::CleanupClass});
        all.push_back({ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClassInfo,
                       &ParticleSystemRenderer::InitializeClass, &ParticleSystemRenderer::CleanupClass});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.BuildDispatchTables();
        ParticleSystem::GetActiveSystems().Clear();
    }
    void TearDown() override
    {
        TransformFixture::TearDown();
        ParticleSystem::GetActiveSystems().Clear();
    }

    // A system on a new active game object at position, set up by the caller's edit before it
    // wakes (adding it to the active game object wakes it with OnLoadedOrCreated). Seeded with 1 unless
    // told otherwise; emission is off unless the edit turns it on, so a test sees only what it asks.
    template <class Edit>
    ParticleSystem* MakeSystem(Edit edit, const Vector3f& position = Vector3f::zero, uint32_t seed = 1)
    {
        Transform* transform = MakeObject("particles", nullptr, false);
        transform->SetPosition(position);
        ParticleSystem* system = Make<ParticleSystem>(ParticleSystem::kClassID);
        system->GetConfig().randomSeed = seed;
        system->GetEmissionModule().rate.SetScalar(0.0f);
        edit(*system);
        transform->GetGameObject()->AddComponentInternal(system);
        return system;
    }
    ParticleSystem* MakeSystem() { return MakeSystem([](ParticleSystem&) {}); }

    static Transform* TransformOf(ParticleSystem& system)
    {
        return static_cast<Transform*>(system.GetGameObject()->FindComponentOfClass(Transform::kClassID));
    }

    static void Frames(int count, float dt)
    {
        for (int i = 0; i < count; ++i)
            ParticleSystem::UpdateActiveSystems(ParticleSystem::GetActiveSystems(), dt, false);
    }
};

// The oracle's output (particle_oracle.py with the arguments), one vector of numbers per line;
// fails the test when the script fails.
std::vector<std::vector<double>> RunParticleOracle(const std::string& arguments);
