#pragma once
// The legacy particles: an emitter that creates and owns its particles (the abstract
// ParticleEmitter and the EllipsoidParticleEmitter), and the ParticleAnimator on the same game
// object that ages, moves and colours them. Every emitter on an active game object is in one list;
// once per frame UpdateAllParticleEmitters runs each emitter, which emits, then runs its animator,
// the optional world collision pass and queues its renderer's update. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/XorShiftRandom.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Transform;

// One legacy particle, kept by value; removal moves the last particle into the freed index.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size = 0.0f;
    float rotation = 0.0f;         // radians
    float angularVelocity = 0.0f;  // radians per second
    float energy = 0.0f;           // seconds left
    float startEnergy = 0.0f;
    ColorRGBA32 color;
};
using ParticleArray = std::vector<Particle>;

// Removes particle i: the last particle moves into its place.
inline void KillLegacyParticle(ParticleArray& particles, size_t i)
{
    particles[i] = particles.back();
    particles.pop_back();
}

// What the emitter shares each frame with its animator, world collider and renderer.
struct EmitterState
{
    MinMaxAABB bounds;
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};

// The four generators of the legacy particles, seeded 2 (animator force), 3 (ellipsoid set-up),
// 4 (the world collider's slot; unused by the passes here) and 5 (the emitters' per-frame counts).
enum LegacyRandomSlot
{
    kLegacyAnimatorRandom = 0,
    kLegacyEllipsoidRandom = 1,
    kLegacyColliderRandom = 2,
    kLegacyEmitterRandom = 3,
};
XorShiftRandom& GetLegacyParticleRandom(LegacyRandomSlot slot);
// Seeds the four generators with 2, 3, 4 and 5 (at start-up and after each level change).
void ReseedLegacyParticleRandomGenerators();

// The settings of the world collision pass.
struct WorldParticleCollisionSettings
{
    // Particles slower than this after a hit die.
    float minimumSpeed = 0.0f;
    // Velocity factor before the reflection.
    float bounceScale = 0.0f;
    // Seconds of energy each hit costs.
    float hitEnergyLoss = 0.0f;
    uint32_t collisionLayers = 0xffffffffu;
    bool sendHitMessage = false;
};
// Casts each particle's path over the frame against the scene's colliders: a hit reflects the
// particle, lifts it off the surface, costs energy and may kill it, and with sendHitMessage sends
// "OnParticleCollision" to the collider's game object (argument: the object hit) and to the object
// hit (argument: the emitter's game object). collider is the component on the emitter's object.
void UpdateWorldParticleCollision(const WorldParticleCollisionSettings& settings, Zentro::Component& collider,
                                  ParticleArray& particles, EmitterState& state, float dt);

// The world collision pass, supplied by the component class that provides it (the player has
// none); found on the emitter's game object by class ID.
struct WorldParticleColliderHooks
{
    int32_t classID = 0;
    void (*update)(Zentro::Component& collider, ParticleArray& particles, EmitterState& state, float dt) = nullptr;
};
void SetWorldParticleColliderHooks(const WorldParticleColliderHooks& hooks);

// What the emitter asks of the legacy particle renderer on its game object (class 26): queue its
// per-frame update. Installed by the renderer.
void SetLegacyParticleRendererQueue(void (*queue)(Zentro::Component& renderer));

class ParticleAnimator;

class ParticleEmitter : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kParticleEmitter;
    // Live particles one emitter may hold.
    static constexpr int32_t kMaxParticles = 16250;

    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ZENTRO_DECLARE_TRANSFER()
    void Reset() override;
    void OnLoadedOrCreated(int32_t mode) override;
    void Deactivate(int32_t mode) override;

    static void RegisterClassInfo();
    static void CleanupClass();

    // The player loop's entry: every emitter with the frame's delta time, nothing below 0.0001 s.
    static void UpdateAllParticleEmitters();
    // Every emitter of the list with dt (tests drive frames through this).
    static void UpdateEmitters(float dt);
    static IntrusiveList& GetEmitters();

    void Update(float dt);
    void Emit(int32_t count, float inverseDt);
    // The script's Emit(count), set up with the time manager's frame delta: both remembered
    // positions become the current one first.
    void EmitFromScript(int32_t count);
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }
    void ClearParticles();

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    size_t GetReservedCount() const { return m_Reserved; }
    EmitterState& GetEmitterState() { return m_State; }
    const EmitterState& GetEmitterState() const { return m_State; }
    bool IsInList() const { return m_ListNode.IsLinked(); }

    // Settings (serialized).
    bool m_Enabled = true;
    bool m_Emit = true;
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3.0f, maxEnergy = 3.0f;
    float minEmission = 50.0f, maxEmission = 50.0f;
    Vector3f worldVelocity, localVelocity, rndVelocity;
    float emitterVelocityScale = 0.05f;
    Vector3f tangentVelocity;
    float angularVelocity = 0.0f, rndAngularVelocity = 0.0f;  // degrees per second
    bool rndRotation = false;
    bool useWorldSpace = true;
    bool m_OneShot = false;

protected:
    ~ParticleEmitter() override;
    // Fills particles fromIndex .. end; grows the bounds by each new position.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                size_t fromIndex) = 0;
    Transform* GetTransformPtr() const;
    void UpdateListMembership();
    void ResetEmitterPositions();
    void EmitForFrame(float dt);

    ParticleArray m_Particles;
    size_t m_Reserved = 0;
    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    float m_CarriedFraction = 0.0f;
    // The delta time of the frame the new particles are set up for.
    float m_SetupDeltaTime = 0.0f;
    bool m_FirstEmission = true;
    EmitterState m_State;
    ListNode<ParticleEmitter> m_ListNode;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    static constexpr int32_t kClassID = ClassID::kEllipsoidParticleEmitter;

    EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void Reset() override;
    static void RegisterClassInfo();

    Vector3f m_Ellipsoid = Vector3f::one;
    float m_MinEmitterRange = 0.0f;

protected:
    ~EllipsoidParticleEmitter() override = default;
    void SetupParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                        size_t fromIndex) override;
};

class ParticleAnimator : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kParticleAnimator;

    ParticleAnimator(MemoryLabel label, ObjectCreationMode mode);
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void Reset() override;
    static void RegisterClassInfo();

    void Update(ParticleArray& particles, EmitterState& state, float dt);
    bool ShouldAutodestruct(const EmitterState& state) const;
    // The script's setter: armed (1) for true, off (0) for false.
    void SetAutodestruct(bool on) { m_Autodestruct = on ? 1 : 0; }
    int32_t GetAutodestructState() const { return m_Autodestruct; }

    bool m_DoesAnimateColor = true;
    ColorRGBA32 m_ColorAnimation[5] = {{255, 255, 255, 10}, {255, 255, 255, 180}, {255, 255, 255, 255},
                                       {255, 255, 255, 180}, {255, 255, 255, 10}};
    Vector3f m_WorldRotationAxis, m_LocalRotationAxis;
    float m_SizeGrow = 0.0f;
    Vector3f m_RndForce, m_Force;
    float m_Damping = 1.0f;
    bool m_StopSimulation = false;

protected:
    ~ParticleAnimator() override = default;

private:
    // 0 off, 1 armed, 2 armed and particles have existed.
    int32_t m_Autodestruct = 0;
};
