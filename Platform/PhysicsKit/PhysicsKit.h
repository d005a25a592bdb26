#pragma once
// The physics kit: one process-wide SDK, scenes of actors carrying box and sphere shapes, ray casts,
// synchronous stepping and the trigger and contact reports the engine builds its messages from.
// The engine talks to the kit only through this header; the rigid-body library behind it stays in
// PhysicsKit.cpp. Main thread only: callbacks run inside PhysicsKitScene::Simulate.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PhysicsKitVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct PhysicsKitQuat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct PhysicsKitPose
{
    PhysicsKitQuat rotation;
    PhysicsKitVec3 position;
};

// SDK parameters the engine reads and writes (the numbers are the stored settings' own).
enum PhysicsKitParameter : int32_t
{
    kPhysicsKitSkinWidth = 1,
    kPhysicsKitSleepLinearVelocitySquared = 2,
    kPhysicsKitSleepAngularVelocitySquared = 3,
    kPhysicsKitBounceThreshold = 4,
    kPhysicsKitMaxAngularVelocity = 7,
    kPhysicsKitContinuousCollision = 8,
    kPhysicsKitContinuousCollisionEpsilon = 73,
    kPhysicsKitImprovedSpringSolver = 98,
    kPhysicsKitParameterCount = 128,
};

// Shape flags.
enum PhysicsKitShapeFlag : uint32_t
{
    kPhysicsKitTriggerOnEnter = 1,
    kPhysicsKitTriggerOnLeave = 2,
    kPhysicsKitTriggerOnStay = 4,
    kPhysicsKitTriggerFlags = 7,
    kPhysicsKitRaycastInvisible = 64,
    kPhysicsKitDynamicContinuousCollision = 0x2000,
};

// Body flags; the frozen axes use the same bits as the Rigidbody's constraints.
enum PhysicsKitBodyFlag : uint32_t
{
    kPhysicsKitGravityOff = 1,
    kPhysicsKitFreezePositionX = 2,
    kPhysicsKitFreezePositionY = 4,
    kPhysicsKitFreezePositionZ = 8,
    kPhysicsKitFreezeRotationX = 16,
    kPhysicsKitFreezeRotationY = 32,
    kPhysicsKitFreezeRotationZ = 64,
    kPhysicsKitFreezeFlags = 126,
    kPhysicsKitKinematic = 128,
};

// Contact events of an actor pair, and trigger statuses.
enum PhysicsKitContactEvent : uint32_t
{
    kPhysicsKitStartTouch = 2,
    kPhysicsKitEndTouch = 4,
    kPhysicsKitTouch = 8,
};
enum PhysicsKitTriggerStatus : int32_t
{
    kPhysicsKitTriggerEnter = 1,
    kPhysicsKitTriggerLeave = 2,
    kPhysicsKitTriggerStay = 4,
};

// Force modes: 0 force, 1 impulse, 2 velocity change, 3 smooth impulse, 4 smooth velocity change,
// 5 acceleration. The smooth kinds spread their amount over the next step.
enum PhysicsKitForceMode : int32_t
{
    kPhysicsKitForce = 0,
    kPhysicsKitImpulse = 1,
    kPhysicsKitVelocityChange = 2,
    kPhysicsKitSmoothImpulse = 3,
    kPhysicsKitSmoothVelocityChange = 4,
    kPhysicsKitAcceleration = 5,
};

enum PhysicsKitShapeType : int32_t
{
    kPhysicsKitSphereShape = 1,
    kPhysicsKitBoxShape = 2,
};

class PhysicsKitActor;
class PhysicsKitScene;

struct PhysicsKitShapeDesc
{
    PhysicsKitShapeType type = kPhysicsKitBoxShape;
    PhysicsKitVec3 halfExtents{0.5f, 0.5f, 0.5f}; // box
    float radius = 0.5f;                          // sphere
    PhysicsKitPose localPose;
    uint32_t flags = 0;
    uint16_t group = 0; // the layer, 0-31
    uint16_t materialIndex = 0;
    // Swept-sphere continuous collision for the body the shape joins.
    bool continuousCollision = false;
    void* userData = nullptr;
};

// Negative or non-finite dimensions and non-finite poses are refused.
bool PhysicsKitIsValid(const PhysicsKitShapeDesc& desc);

class PhysicsKitShape
{
public:
    PhysicsKitShapeType GetType() const { return m_Desc.type; }
    PhysicsKitActor& GetActor() const { return *m_Actor; }
    void* GetUserData() const { return m_Desc.userData; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    bool IsTrigger() const { return (m_Desc.flags & kPhysicsKitTriggerFlags) != 0; }
    uint16_t GetGroup() const { return m_Desc.group; }
    const PhysicsKitPose& GetLocalPose() const { return m_Desc.localPose; }
    PhysicsKitVec3 GetDimensions() const { return m_Desc.halfExtents; }
    float GetRadius() const { return m_Desc.radius; }
    uint16_t GetMaterialIndex() const { return m_Desc.materialIndex; }

    void SetFlag(uint32_t flag, bool on);
    void SetGroup(uint16_t group);
    void SetMaterialIndex(uint16_t index);
    void SetDimensions(const PhysicsKitVec3& halfExtents);
    void SetRadius(float radius);
    void SetLocalPose(const PhysicsKitPose& pose);
    // For shapes of static actors: moves the actor so the shape has this world pose.
    void SetGlobalPose(const PhysicsKitPose& pose);
    PhysicsKitPose GetGlobalPose() const;
    // World-space bounds.
    void GetWorldBounds(PhysicsKitVec3& min, PhysicsKitVec3& max) const;

private:
    friend class PhysicsKitActor;
    friend class PhysicsKitScene;
    friend struct PhysicsKitWorld;
    PhysicsKitShape() = default;
    ~PhysicsKitShape();

    PhysicsKitActor* m_Actor = nullptr;
    PhysicsKitShapeDesc m_Desc;

public:
    // The library's side of the shape; only PhysicsKit.cpp knows it.
    struct Impl;
    Impl* m_Impl = nullptr;
};

struct PhysicsKitBodyDesc
{
    float mass = 1.0f;
    PhysicsKitVec3 massSpaceInertia{1.0f, 1.0f, 1.0f};
    PhysicsKitVec3 linearVelocity;
    PhysicsKitVec3 angularVelocity;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    uint32_t flags = 0;
    int32_t solverIterationCount = 4;
    float sleepLinearVelocity = -1.0f; // < 0: the SDK's default
    float sleepAngularVelocity = -1.0f;
    bool sleeping = false;
};

struct PhysicsKitActorDesc
{
    PhysicsKitPose globalPose;
    std::vector<PhysicsKitShapeDesc> shapes;
    const PhysicsKitBodyDesc* body = nullptr; // null: a static actor
    void* userData = nullptr;
    uint16_t group = 0; // actor group 0-2: which contact events are reported
};

class PhysicsKitActor
{
public:
    bool IsDynamic() const { return m_Dynamic; }
    PhysicsKitScene& GetScene() const { return *m_Scene; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    uint16_t GetGroup() const { return m_Group; }
    void SetGroup(uint16_t group) { m_Group = group; }
    const std::vector<PhysicsKitShape*>& GetShapes() const { return m_Shapes; }

    // Null when the descriptor is invalid.
    PhysicsKitShape* CreateShape(const PhysicsKitShapeDesc& desc);
    void ReleaseShape(PhysicsKitShape& shape);

    PhysicsKitPose GetGlobalPose() const;
    void SetGlobalPose(const PhysicsKitPose& pose);
    void SetGlobalPosition(const PhysicsKitVec3& position);
    void SetGlobalOrientation(const PhysicsKitQuat& rotation);
    // Kinematic bodies: where the next step carries the body (its velocity follows from the move).
    void MoveGlobalPose(const PhysicsKitPose& pose);

    // Dynamic actors only; static ones answer zero and ignore the setters.
    PhysicsKitVec3 GetLinearVelocity() const;
    PhysicsKitVec3 GetAngularVelocity() const;
    void SetLinearVelocity(const PhysicsKitVec3& velocity);
    void SetAngularVelocity(const PhysicsKitVec3& velocity);
    void AddForce(const PhysicsKitVec3& force, int32_t mode, bool wakeUp);
    void AddLocalForce(const PhysicsKitVec3& force, int32_t mode, bool wakeUp);
    void AddTorque(const PhysicsKitVec3& torque, int32_t mode, bool wakeUp);
    void AddLocalTorque(const PhysicsKitVec3& torque, int32_t mode, bool wakeUp);
    float GetMass() const;
    void SetMass(float mass);
    PhysicsKitVec3 GetMassSpaceInertia() const;
    void SetMassSpaceInertia(const PhysicsKitVec3& inertia);
    // Centre of mass in the actor's frame.
    PhysicsKitVec3 GetCenterOfMassLocal() const;
    void SetCenterOfMassOffsetLocal(const PhysicsKitVec3& offset);
    // Mass, centre of mass and inertia from the non-trigger shapes, by volume, for this total.
    void UpdateMassFromShapes(float totalMass);
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    float GetLinearDamping() const;
    float GetAngularDamping() const;
    uint32_t GetBodyFlags() const { return m_BodyFlags; }
    void SetBodyFlag(uint32_t flag, bool on);
    int32_t GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int32_t count) { m_SolverIterationCount = count; }
    bool IsSleeping() const;
    void WakeUp(float wakeCounter);
    void PutToSleep();
    // Everything CreateActor needs to rebuild this body elsewhere.
    void SaveBodyToDesc(PhysicsKitBodyDesc& desc) const;

private:
    friend class PhysicsKitScene;
    friend class PhysicsKitShape;
    friend struct PhysicsKitWorld;
    PhysicsKitActor() = default;
    ~PhysicsKitActor();
    void RebuildMassFrame();
    void SyncShapeObjects();

    PhysicsKitScene* m_Scene = nullptr;
    bool m_Dynamic = false;
    void* m_UserData = nullptr;
    uint16_t m_Group = 0;
    uint32_t m_BodyFlags = 0;
    int32_t m_SolverIterationCount = 4;
    std::vector<PhysicsKitShape*> m_Shapes;
    // Static actors keep their pose here; dynamic ones in the body (at the centre of mass).
    PhysicsKitPose m_StaticPose;

public:
    // The library's side of the actor; only PhysicsKit.cpp knows it.
    struct Impl;
    Impl* m_Impl = nullptr;
};

// One point of a touching pair.
struct PhysicsKitContactPoint
{
    PhysicsKitShape* shapeA = nullptr; // null once the shape was released
    PhysicsKitShape* shapeB = nullptr;
    PhysicsKitVec3 point;
    PhysicsKitVec3 normal; // from B towards A
};

struct PhysicsKitContactPair
{
    PhysicsKitActor* actorA = nullptr; // null once the actor was released
    PhysicsKitActor* actorB = nullptr;
    void* actorUserDataA = nullptr;
    void* actorUserDataB = nullptr;
    PhysicsKitShape* firstShapeA = nullptr; // the first shape of each actor at report time
    PhysicsKitShape* firstShapeB = nullptr;
    PhysicsKitVec3 sumNormalForce;
    PhysicsKitVec3 sumFrictionForce;
    std::vector<PhysicsKitContactPoint> points;
};

class PhysicsKitTriggerReport
{
public:
    virtual ~PhysicsKitTriggerReport() = default;
    // The shapes are null once released (a leave after a release).
    virtual void OnTrigger(PhysicsKitShape* triggerShape, PhysicsKitShape* otherShape, int32_t status) = 0;
};

class PhysicsKitContactReport
{
public:
    virtual ~PhysicsKitContactReport() = default;
    virtual void OnContactNotify(const PhysicsKitContactPair& pair, uint32_t events) = 0;
};

struct PhysicsKitRaycastHit
{
    PhysicsKitShape* shape = nullptr;
    PhysicsKitVec3 worldImpact;
    PhysicsKitVec3 worldNormal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
};

struct PhysicsKitMaterial
{
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float restitution = 0.0f;
};

class PhysicsKitScene
{
public:
    void SetGravity(const PhysicsKitVec3& gravity);
    PhysicsKitVec3 GetGravity() const;

    PhysicsKitActor* CreateActor(const PhysicsKitActorDesc& desc);
    void ReleaseActor(PhysicsKitActor& actor);
    size_t GetActorCount() const { return m_Actors.size(); }
    size_t GetStaticShapeCount() const;

    // Shape groups (layers): pairs whose flag is false pass through each other.
    void SetGroupCollisionFlag(uint16_t group1, uint16_t group2, bool collide);
    bool GetGroupCollisionFlag(uint16_t group1, uint16_t group2) const;
    // Actor groups 0-2: the contact events reported for a pair of actor groups.
    void SetActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags);
    uint32_t GetActorGroupPairFlags(uint16_t group1, uint16_t group2) const;

    void SetMaterial(uint16_t index, const PhysicsKitMaterial& material);
    PhysicsKitMaterial GetMaterial(uint16_t index) const;
    // Further materials; the engine keeps no handle to them. Returns the new index.
    uint16_t CreateMaterial(const PhysicsKitMaterial& material);

    void SetTriggerReport(PhysicsKitTriggerReport* report) { m_TriggerReport = report; }
    void SetContactReport(PhysicsKitContactReport* report) { m_ContactReport = report; }
    PhysicsKitTriggerReport* GetTriggerReport() const { return m_TriggerReport; }
    PhysicsKitContactReport* GetContactReport() const { return m_ContactReport; }

    // One step of exactly dt, then the reports. dt 0 only refreshes bounds and pairs so that ray
    // casts see moved shapes; nothing is reported.
    void Simulate(float dt);

    // Closest or any shape along origin + t * direction, 0 < t <= distance (direction unit length),
    // whose group is in the mask; invisible shapes are skipped.
    bool RaycastClosestShape(const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
                             uint32_t groupMask, PhysicsKitRaycastHit& hit) const;
    bool RaycastAnyShape(const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
                         uint32_t groupMask) const;

private:
    friend class PhysicsKitSDK;
    friend class PhysicsKitActor;
    friend class PhysicsKitShape;
    friend struct PhysicsKitWorld;
    PhysicsKitScene();
    ~PhysicsKitScene();

    std::vector<PhysicsKitActor*> m_Actors;
    PhysicsKitTriggerReport* m_TriggerReport = nullptr;
    PhysicsKitContactReport* m_ContactReport = nullptr;
    uint32_t m_GroupCollision[32];
    uint32_t m_ActorGroupPairFlags[3][3] = {};
    std::vector<PhysicsKitMaterial> m_Materials;
    struct PhysicsKitWorld* m_World = nullptr;
};

// What the kit needs from its host: memory and a place for its messages.
struct PhysicsKitHooks
{
    // Blocks of at least 16-byte alignment.
    void* (*allocate)(size_t size, size_t alignment) = nullptr;
    void (*deallocate)(void* block) = nullptr;
    void (*reportError)(const char* message, const char* file, int line) = nullptr;
    void (*print)(const char* message) = nullptr;
};

class PhysicsKitSDK
{
public:
    // Null when the kit cannot start (or a test made it fail).
    static PhysicsKitSDK* Create(const PhysicsKitHooks& hooks);
    static void Release(PhysicsKitSDK* sdk);
    // Tests: the next Create fails.
    static void SetCreateFailsForTests(bool fail);

    float GetParameter(int32_t parameter) const;
    void SetParameter(int32_t parameter, float value);

    PhysicsKitScene* CreateScene();
    void ReleaseScene(PhysicsKitScene* scene);

    // The kit's own reports (bad arguments of callers).
    void ReportError(const char* message, const char* file, int line) const;

private:
    PhysicsKitSDK();
    ~PhysicsKitSDK();
    PhysicsKitHooks m_Hooks;
    float m_Parameters[kPhysicsKitParameterCount] = {};
    std::vector<PhysicsKitScene*> m_Scenes;
};

// The running SDK, or null.
PhysicsKitSDK* GetPhysicsKitSDK();
