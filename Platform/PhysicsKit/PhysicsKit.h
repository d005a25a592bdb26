#pragma once
// The physics kit: one process-wide SDK, scenes of actors carrying box, sphere, capsule, convex and
// triangle-mesh shapes, mesh cooking into streams, capsule character controllers, hinge joints, ray
// casts, synchronous stepping and the trigger, contact and joint-break reports the engine builds its
// messages from.
// The engine talks to the kit only through this header; the rigid-body library behind it stays in
// PhysicsKit.cpp. Main thread only: callbacks run inside PhysicsKitScene::Simulate.

#include <cstddef>
#include <cstdint>
#include <string>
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
    kPhysicsKitCapsuleShape = 3,
    kPhysicsKitConvexShape = 5,
    kPhysicsKitTriangleMeshShape = 6,
};

class PhysicsKitActor;
class PhysicsKitScene;

// The kit's byte stream: cooking stores into it, mesh creation reads from it. Every fixed-size read
// and store goes through ReadBuffer and StoreBuffer; values are in the machine's byte order.
class PhysicsKitStream
{
public:
    virtual ~PhysicsKitStream() = default;
    virtual uint8_t ReadByte();
    virtual uint16_t ReadWord();
    virtual uint32_t ReadDword();
    virtual float ReadFloat();
    virtual double ReadDouble();
    // Copies n bytes; false when fewer than n bytes are left, with dest zeroed and nothing consumed.
    virtual bool ReadBuffer(void* dest, size_t n) = 0;
    virtual void StoreByte(uint8_t value);
    virtual void StoreWord(uint16_t value);
    virtual void StoreDword(uint32_t value);
    virtual void StoreFloat(float value);
    virtual void StoreDouble(double value);
    virtual void StoreBuffer(const void* source, size_t n) = 0;
    // False once a read ran past the end.
    bool Good() const { return !m_ReadFailed; }

protected:
    bool m_ReadFailed = false;
};

// What cooking reads: 12-byte points and, for triangle meshes, 16-bit triangles.
struct PhysicsKitMeshDesc
{
    const float* points = nullptr; // 3 floats per point
    uint32_t pointCount = 0;
    const uint16_t* triangles = nullptr; // 3 indices per triangle
    uint32_t triangleCount = 0;
    bool flipNormals = false; // triangle meshes: swap two indices of every triangle
};

// The cooked form, written by the cook calls and read by the create calls:
//   "ZKCM", version (1), kind (1 convex, 2 triangles), point count, triangle count,
//   points (3 floats each), triangles (3 x uint16 each).
// A convex mesh holds its hull (computed at cook time), a triangle mesh the given triangles.
constexpr uint32_t kPhysicsKitCookedVersion = 1;
constexpr uint32_t kPhysicsKitCookedConvex = 1;
constexpr uint32_t kPhysicsKitCookedTriangles = 2;

// False with the reason when the points give no hull (non-finite, or fewer than four points off
// one plane) or the triangles have no triangle of non-zero area; the stream then holds nothing.
bool PhysicsKitCookConvexMesh(const PhysicsKitMeshDesc& desc, PhysicsKitStream& stream, std::string* error);
bool PhysicsKitCookTriangleMesh(const PhysicsKitMeshDesc& desc, PhysicsKitStream& stream, std::string* error);

// A cooked mesh made into the library's form; shapes use it, it outlives them.
class PhysicsKitConvexMesh
{
public:
    const std::vector<float>& GetPoints() const { return m_Points; }
    const std::vector<uint16_t>& GetTriangles() const { return m_Triangles; }
    // The hull's volume from its triangles.
    float GetVolume() const;

    struct Impl;
    Impl* m_Impl = nullptr;

private:
    friend class PhysicsKitSDK;
    PhysicsKitConvexMesh() = default;
    ~PhysicsKitConvexMesh();
    std::vector<float> m_Points;
    std::vector<uint16_t> m_Triangles;
};

class PhysicsKitTriangleMesh
{
public:
    const std::vector<float>& GetPoints() const { return m_Points; }
    const std::vector<uint16_t>& GetTriangles() const { return m_Triangles; }

    struct Impl;
    Impl* m_Impl = nullptr;

private:
    friend class PhysicsKitSDK;
    PhysicsKitTriangleMesh() = default;
    ~PhysicsKitTriangleMesh();
    std::vector<float> m_Points;
    std::vector<uint16_t> m_Triangles;
};

struct PhysicsKitShapeDesc
{
    PhysicsKitShapeType type = kPhysicsKitBoxShape;
    PhysicsKitVec3 halfExtents{0.5f, 0.5f, 0.5f}; // box
    float radius = 0.5f;                          // sphere, capsule
    float height = 1.0f;                          // capsule: the cylinder between the caps, along y
    PhysicsKitConvexMesh* convexMesh = nullptr;   // convex
    PhysicsKitTriangleMesh* triangleMesh = nullptr; // triangle mesh (static or kinematic actors only)
    uint32_t meshFlags = 0;                       // 1: smooth sphere collisions (stored)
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
    float GetHeight() const { return m_Desc.height; }
    PhysicsKitConvexMesh* GetConvexMesh() const { return m_Desc.convexMesh; }
    PhysicsKitTriangleMesh* GetTriangleMesh() const { return m_Desc.triangleMesh; }
    uint32_t GetMeshFlags() const { return m_Desc.meshFlags; }
    uint16_t GetMaterialIndex() const { return m_Desc.materialIndex; }
    // The controller this shape stands for, or null.
    class PhysicsKitController* GetController() const { return m_Controller; }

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
    friend class PhysicsKitController;
    friend struct PhysicsKitWorld;
    PhysicsKitShape() = default;
    ~PhysicsKitShape();

    PhysicsKitActor* m_Actor = nullptr;
    PhysicsKitShapeDesc m_Desc;
    class PhysicsKitController* m_Controller = nullptr;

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
    // Solver iterations of each step: bodies that touch or are joined share the largest count.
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
    // Also kept in each of the actor's collision objects, where the solver reads it.
    void SetSolverIterationCount(int32_t count);
    bool IsSleeping() const;
    void WakeUp(float wakeCounter);
    void PutToSleep();
    // Everything CreateActor needs to rebuild this body elsewhere.
    void SaveBodyToDesc(PhysicsKitBodyDesc& desc) const;

private:
    friend class PhysicsKitScene;
    friend class PhysicsKitShape;
    friend class PhysicsKitController;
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

// ---- Character controllers: a vertical capsule moved by displacements through the scene ----

class PhysicsKitController;

struct PhysicsKitControllerHit
{
    PhysicsKitController* controller = nullptr;
    PhysicsKitShape* shape = nullptr; // the touched shape
    double worldPosition[3] = {0, 0, 0};
    PhysicsKitVec3 worldNormal;
    PhysicsKitVec3 direction; // of the sweep that touched
    float length = 0.0f;      // how far that sweep went before touching
};

class PhysicsKitControllerHitReport
{
public:
    virtual ~PhysicsKitControllerHitReport() = default;
    // Called during Move, once per touched shape; the answer is the push action (0: none).
    virtual int32_t OnShapeHit(const PhysicsKitControllerHit& hit) = 0;
    // Another controller was touched.
    virtual int32_t OnControllerHit(PhysicsKitController& /*controller*/, PhysicsKitController& /*other*/) { return 0; }
};

// Collision flags of a move.
enum PhysicsKitControllerFlag : uint32_t
{
    kPhysicsKitCollisionSides = 1,
    kPhysicsKitCollisionUp = 2,
    kPhysicsKitCollisionDown = 4,
};

struct PhysicsKitControllerDesc
{
    double position[3] = {0, 0, 0}; // the capsule's centre
    float radius = 0.5f;
    float height = 1.0f;      // the cylinder between the caps
    float slopeLimit = 0.707f; // cosine of the steepest walkable slope; 0: every slope
    float skinWidth = 0.1f;   // the distance kept from what the capsule touches
    float stepOffset = 0.5f;
    uint32_t interactionFlag = 2; // 2: other controllers block by their groups
    PhysicsKitControllerHitReport* hitReport = nullptr;
    void* userData = nullptr;
};

class PhysicsKitController
{
    friend struct PhysicsKitWorld;

public:
    // Collide and slide by displacement through the shapes whose group is in activeGroups:
    // step up to the step offset, no climbing of slopes steeper than the slope limit, the skin
    // kept. Moves shorter than minDistance are not performed. Answers the collision flags.
    uint32_t Move(const PhysicsKitVec3& displacement, uint32_t activeGroups, float minDistance, float sharpness = 1.0f);
    void SetPosition(const double position[3]);
    // The capsule's centre after the last move or placement.
    void GetPosition(double position[3]) const;
    // The position as of the last UpdateControllers of the scene.
    void GetFilteredPosition(double position[3]) const;
    PhysicsKitActor& GetActor() const { return *m_Actor; }
    void* GetUserData() const { return m_Desc.userData; }
    void SetRadius(float radius);
    void SetHeight(float height);
    float GetRadius() const { return m_Desc.radius; }
    float GetHeight() const { return m_Desc.height; }
    float GetSlopeLimit() const { return m_Desc.slopeLimit; }
    float GetStepOffset() const { return m_Desc.stepOffset; }
    float GetSkinWidth() const { return m_Desc.skinWidth; }
    void SetCollision(bool enabled) { m_Collision = enabled; }
    bool GetCollision() const { return m_Collision; }
    void ReportSceneChanged() {}

private:
    friend class PhysicsKitScene;
    PhysicsKitController() = default;
    ~PhysicsKitController() = default;
    void SyncActor();

    PhysicsKitScene* m_Scene = nullptr;
    PhysicsKitActor* m_Actor = nullptr;
    PhysicsKitControllerDesc m_Desc;
    double m_Position[3] = {0, 0, 0};
    double m_Filtered[3] = {0, 0, 0};
    bool m_Collision = true;

public:
    // The descriptor's hit report (the kit calls it; the engine sets it through the descriptor).
    PhysicsKitControllerHitReport* m_HitReportForKit = nullptr;
};

// ---- Joints: a revolute joint between an actor and another or the world ----

struct PhysicsKitJointLimit
{
    float value = 0.0f;       // radians
    float restitution = 0.0f; // bounce, 0-1
    float hardness = 0.0f;
};

struct PhysicsKitJointLimitPair
{
    PhysicsKitJointLimit low;
    PhysicsKitJointLimit high;
};

struct PhysicsKitMotor
{
    float velTarget = 0.0f; // radians per second
    float maxForce = 0.0f;
    int32_t freeSpin = 0;   // 1: the motor does not brake a faster spin
};

struct PhysicsKitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f; // radians
};

enum PhysicsKitRevoluteFlag : uint32_t
{
    kPhysicsKitRevoluteLimitEnabled = 1,
    kPhysicsKitRevoluteMotorEnabled = 2,
    kPhysicsKitRevoluteSpringEnabled = 4,
};

enum PhysicsKitJointState : int32_t
{
    kPhysicsKitJointUnbound = 0,
    kPhysicsKitJointSimulating = 1,
    kPhysicsKitJointBroken = 2,
};

struct PhysicsKitRevoluteJointDesc
{
    PhysicsKitActor* actor[2] = {nullptr, nullptr}; // actor 1 null: the world
    // Anchors, axes and normals in each actor's frame (the world's for a null actor).
    PhysicsKitVec3 localAnchor[2];
    PhysicsKitVec3 localAxis[2] = {{0, 0, 1}, {0, 0, 1}};
    PhysicsKitVec3 localNormal[2] = {{1, 0, 0}, {1, 0, 0}};
    float maxForce = 3.4028235e38f;  // break above these; the largest float never breaks
    float maxTorque = 3.4028235e38f;
    PhysicsKitJointLimitPair limit;
    PhysicsKitMotor motor;
    PhysicsKitSpring spring;
    uint32_t flags = 0;
    void* userData = nullptr;
};

// Why the kit refuses a descriptor, "" when it is valid: the field and its value.
std::string PhysicsKitCheckJoint(const PhysicsKitRevoluteJointDesc& desc);

class PhysicsKitJoint
{
public:
    int32_t GetState() const { return m_State; }
    void* GetUserData() const { return m_Desc.userData; }
    // The joint's current settings, actors and frames.
    void SaveToDesc(PhysicsKitRevoluteJointDesc& desc) const { desc = m_Desc; }
    // Applies a valid descriptor in place (the actors included); false leaves the joint as it was.
    bool LoadFromDesc(const PhysicsKitRevoluteJointDesc& desc);
    // The current angle about the axis (radians) and the angular speed along it.
    float GetAngle() const;
    float GetVelocity() const;

    struct Impl;
    Impl* m_Impl = nullptr;

private:
    friend class PhysicsKitScene;
    friend struct PhysicsKitWorld;
    PhysicsKitJoint() = default;
    ~PhysicsKitJoint();
    friend class PhysicsKitActor;
    // The actor is going: the constraint goes with it and the joint is unbound.
    void Detach(const PhysicsKitActor& actor);

    PhysicsKitScene* m_Scene = nullptr;
    PhysicsKitRevoluteJointDesc m_Desc;
    int32_t m_State = kPhysicsKitJointSimulating;
};

class PhysicsKitJointBreakReport
{
public:
    virtual ~PhysicsKitJointBreakReport() = default;
    // After a step, for a joint whose force or torque passed its limit; the joint is disabled
    // and released by the kit when this returns. breakImpulse: the force or torque that broke it.
    virtual void OnJointBreak(float breakImpulse, PhysicsKitJoint& joint) = 0;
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

    // Character controllers: each has a kinematic actor with one capsule shape (user data and group
    // as the descriptor's) that triggers, contacts and ray casts see.
    PhysicsKitController* CreateController(const PhysicsKitControllerDesc& desc, uint16_t group);
    void ReleaseController(PhysicsKitController* controller);
    // Every controller's filtered position catches up with its position.
    void UpdateControllers();
    size_t GetControllerCount() const { return m_Controllers.size(); }

    // Null (with nothing made) when PhysicsKitCheckJoint refuses the descriptor.
    PhysicsKitJoint* CreateJoint(const PhysicsKitRevoluteJointDesc& desc);
    void ReleaseJoint(PhysicsKitJoint* joint);
    size_t GetJointCount() const { return m_Joints.size(); }
    void SetJointBreakReport(PhysicsKitJointBreakReport* report) { m_JointBreakReport = report; }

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
    friend class PhysicsKitController;
    friend class PhysicsKitJoint;
    friend struct PhysicsKitWorld;
    PhysicsKitScene();
    ~PhysicsKitScene();

    std::vector<PhysicsKitActor*> m_Actors;
    std::vector<PhysicsKitController*> m_Controllers;
    std::vector<PhysicsKitJoint*> m_Joints;
    PhysicsKitJointBreakReport* m_JointBreakReport = nullptr;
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

    // Meshes from cooked streams; null (with the reason) when the stream is truncated, corrupt or
    // of the other kind.
    PhysicsKitConvexMesh* CreateConvexMesh(PhysicsKitStream& stream, std::string* error = nullptr);
    PhysicsKitTriangleMesh* CreateTriangleMesh(PhysicsKitStream& stream, std::string* error = nullptr);
    void ReleaseConvexMesh(PhysicsKitConvexMesh* mesh);
    void ReleaseTriangleMesh(PhysicsKitTriangleMesh* mesh);
    void ReleaseAllMeshes();
    size_t GetMeshCount() const { return m_ConvexMeshes.size() + m_TriangleMeshes.size(); }

    // The kit's own reports (bad arguments of callers).
    void ReportError(const char* message, const char* file, int line) const;

private:
    PhysicsKitSDK();
    ~PhysicsKitSDK();
    PhysicsKitHooks m_Hooks;
    float m_Parameters[kPhysicsKitParameterCount] = {};
    std::vector<PhysicsKitScene*> m_Scenes;
    // Every mesh made and not yet released (released with the SDK); releasing another is ignored.
    std::vector<PhysicsKitConvexMesh*> m_ConvexMeshes;
    std::vector<PhysicsKitTriangleMesh*> m_TriangleMeshes;
};

// The running SDK, or null.
PhysicsKitSDK* GetPhysicsKitSDK();
