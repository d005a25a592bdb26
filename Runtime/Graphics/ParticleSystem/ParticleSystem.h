#pragma once
// The component that holds one particle effect: its settings, fifteen modules, its live particles
// and its play state. Every playing or awake system is in one list of active systems; once per
// frame UpdateActiveSystems prepares them on the main thread, simulates each as one job on the
// job scheduler, waits for all of them, then replays the sub-emitter events they recorded.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ParticleSystem/BySpeedModules.h"
#include "Runtime/Graphics/ParticleSystem/CollisionModule.h"
#include "Runtime/Graphics/ParticleSystem/EmissionModule.h"
#include "Runtime/Graphics/ParticleSystem/InitialModule.h"
#include "Runtime/Graphics/ParticleSystem/OverLifetimeModules.h"
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Graphics/ParticleSystem/ShapeModule.h"
#include "Runtime/Graphics/ParticleSystem/SubModule.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Transform;

// What the particle system asks of the renderer on its game object (class 199), installed by the
// renderer so that the system does not depend on the drawing code.
struct ParticleSystemRendererHooks
{
    // The renderer of the game object, or null.
    Zentro::Component* (*findRenderer)(Zentro::GameObject& gameObject) = nullptr;
    int32_t (*getSortMode)(Zentro::Component& renderer) = nullptr;
    int32_t (*getRenderMode)(Zentro::Component& renderer) = nullptr;
    // The world-space box around the particles, every frame.
    void (*setParticleBounds)(Zentro::Component& renderer, const Vector3f& min, const Vector3f& max) = nullptr;
    // Adds a renderer with the default particle material to a game object that has none.
    void (*addRenderer)(Zentro::GameObject& gameObject) = nullptr;
};
void SetParticleSystemRendererHooks(const ParticleSystemRendererHooks& hooks);

// Reorders the particles: 1 by view depth (farthest first, the camera looking down -z), 2 most
// remaining lifetime first, 3 least first; other modes leave the order. Equal keys keep no order.
void SortParticleArrays(ParticleArrays& particles, const Matrix4x4f& view, int32_t mode);

class ParticleSystem : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kParticleSystem;
    // Event records per system and frame.
    static constexpr int32_t kMaxSubEmitterEvents = 1024;
    // The most of its own time a system simulates in one frame, and the longest prewarm: a huge
    // "speed", a long frame or a long lifetime would otherwise ask for millions of sub-steps in one
    // call (and past 2^19 s a float time no longer shrinks by a sub-step at all).
    static constexpr float kMaxSimulatedSeconds = 10.0f;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void OnLoadedOrCreated(int32_t mode) override;
    void Deactivate(int32_t mode) override;

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

    void AddRequiredRenderer();
    void Play(bool allowPrewarm = true);
    void FastForward(float time);
    void Clear();
    // Switching emission on again also brings back to the frame updates a system that still plays
    // but left them (a Clear on a playing system, as a script's restart of an effect does).
    void SetEmissionEnabled(bool enabled);
    // Resets non-finite start values of the Initial module, with a report naming the system (at
    // load and before each frame's update).
    void RefuseNonFiniteStartValues();
    bool GetEmissionEnabled() const { return m_Emission.enabled; }

    // The player loop's entry: nothing at all for a frame delta below 0.0001 s.
    static void UpdateParticleSystems();
    // Every system of the list with the delta and fixed-step flag.
    static void UpdateActiveSystems(IntrusiveList& systems, float dt, bool fixedStep);
    static IntrusiveList& GetActiveSystems();

    // --- The simulation of one system (one job) and its parts ---
    static int32_t SimulationJob(void* system);
    void AdvanceTime(float h);
    void UpdateParticles(size_t firstIndex, float dt);
    void EmitParticles(float tPrev, float tNew, float dt, bool emitOverTime);
    void InitializeNewParticles(EmissionPair& pair, const Vector3f& emitterVelocity, const Matrix4x4f& emissionMatrix,
                                size_t firstIndex, float dt, float tNew, int32_t continuousCount);
    // Moves the last particle (of the logical count) into index and lowers count; the caller
    // resizes the arrays once its pass is over.
    void KillParticle(size_t index, size_t& count);
    void RecordSubEmitterEvent(EmissionPair& pair, int32_t subEmitterIndex, size_t particle, float time, float dt,
                               float length);
    void SpawnSubEmitterParticles(bool fixedStep);
    // The fixed step of the frame being simulated (taken on the main thread before the jobs).
    static float GetFrameFixedDeltaTime();
    size_t ReserveParticles(int32_t count);
    void UpdateBounds();
    void SortParticles(const Matrix4x4f& view, int32_t mode);

    ParticleArrays& GetParticles() { return m_Particles; }
    const ParticleArrays& GetParticles() const { return m_Particles; }
    size_t GetParticleCount() const { return m_Particles.GetParticleCount(); }
    ParticleSystemConfig& GetConfig() { return *m_Config; }
    const ParticleSystemConfig& GetConfig() const { return *m_Config; }
    ParticleSystemRuntime& GetRuntime() { return *m_Runtime; }
    const ParticleSystemRuntime& GetRuntime() const { return *m_Runtime; }
    bool IsInActiveList() const { return m_ActiveNode.IsLinked(); }
    bool IsPlaying() const { return m_Runtime->isPlaying; }

    InitialModule& GetInitialModule() { return m_Initial; }
    ShapeModule& GetShapeModule() { return m_Shape; }
    EmissionModule& GetEmissionModule() { return m_Emission; }
    SizeModule& GetSizeModule() { return *m_Size; }
    RotationModule& GetRotationModule() { return *m_Rotation; }
    ColorModule& GetColorModule() { return *m_Color; }
    UVModule& GetUVModule() { return *m_UV; }
    VelocityModule& GetVelocityModule() { return *m_Velocity; }
    ForceModule& GetForceModule() { return *m_Force; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocity; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeed; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeed; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeed; }
    CollisionModule& GetCollisionModule() { return *m_Collision; }
    SubModule& GetSubModule() { return *m_Sub; }

protected:
    ~ParticleSystem() override;

private:
    static void UpdateSystems(const std::vector<ParticleSystem*>& systems, float dt, bool fixedStep);
    bool PreUpdate(float dt);
    void PostUpdate();
    int32_t EstimateSubEmitterCapacity(float dt, bool fixedStep);
    // The prewarm window for a requested time; false when there is nothing to simulate.
    bool ComputePrewarmWindow(float requested, float& simulationTime);
    Transform* GetTransformPtr() const;
    void SubStepLoop(float h);

    ParticleArrays m_Particles;
    std::unique_ptr<ParticleSystemConfig> m_Config;
    std::unique_ptr<ParticleSystemRuntime> m_Runtime;
    InitialModule m_Initial;
    ShapeModule m_Shape;
    EmissionModule m_Emission;
    std::unique_ptr<SizeModule> m_Size;
    std::unique_ptr<RotationModule> m_Rotation;
    std::unique_ptr<ColorModule> m_Color;
    std::unique_ptr<UVModule> m_UV;
    std::unique_ptr<VelocityModule> m_Velocity;
    std::unique_ptr<ForceModule> m_Force;
    std::unique_ptr<ClampVelocityModule> m_ClampVelocity;
    std::unique_ptr<SizeBySpeedModule> m_SizeBySpeed;
    std::unique_ptr<RotationBySpeedModule> m_RotationBySpeed;
    std::unique_ptr<ColorBySpeedModule> m_ColorBySpeed;
    std::unique_ptr<CollisionModule> m_Collision;
    std::unique_ptr<SubModule> m_Sub;
    float m_JobDeltaTime = 1.0f;
    bool m_JobFixedStep = false;
    ListNode<ParticleSystem> m_ActiveNode;
};
