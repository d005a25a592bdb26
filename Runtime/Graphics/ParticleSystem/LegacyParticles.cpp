/*
 * Simulates the older component-based particles: an emitter creates them, an animator ages,
 * colours and moves them, and a collision step bounces them off the physics world. Once per frame
 * UpdateAllParticleEmitters walks the list of emitters on active objects, and each Update emits,
 * then runs the animator, the collider hook and the renderer queue in that order. These stages
 * share the emitter's particle array and its EmitterState, which carries the bounds, size limits
 * and emission flags. Collider and renderer are reached through hooks set from outside, and a hook
 * that is not set is skipped. Random numbers come from four process-wide generators with fixed
 * seeds.
 */
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kMaxEnergy = 1e20f;

// The emitter, ellipsoid and animator code each draw from their own slot, so extra draws in one do
// not shift the sequence of another.
XorShiftRandom gRandom[4] = {XorShiftRandom(2), XorShiftRandom(3), XorShiftRandom(4), XorShiftRandom(5)};
WorldParticleColliderHooks gColliderHooks;
void (*gQueueRenderer)(Component& renderer) = nullptr;

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float FrameDeltaTime()
{
    // Without a time manager the step is 0, which UpdateAllParticleEmitters treats as nothing to
    // do.
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Two draws: z uniform in [-1, 1), the angle about z uniform in (0, 2 pi].
Vector3f RandomUnitVector(XorShiftRandom& random)
{
    const float z = 1.0f - 2.0f * random.NextUnitFloat();
    const float theta = random.RangeFloat(0.0f, kTwoPi);
    const float planar = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(std::cos(theta) * planar, std::sin(theta) * planar, z);
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // Vectors too short to have a reliable direction give zero instead of a division by almost
    // nothing.
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f::zero;
}

// a + (b - a) * t / 256 per channel.
ColorRGBA32 BlendColor(const ColorRGBA32& a, const ColorRGBA32& b, int32_t t)
{
    // Works in int32_t because the difference may be negative. Since t stops at 255, the second
    // colour is approached but not quite reached: from 0 to 255 at t = 255 gives 65025 / 256 =
    // 254.
    auto channel = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(x + ((static_cast<int32_t>(y) - static_cast<int32_t>(x)) * t) / 256);
    };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}
}

XorShiftRandom& GetLegacyParticleRandom(LegacyRandomSlot slot) { return gRandom[slot]; }

void ReseedLegacyParticleRandomGenerators()
{
    // Returns the generators to seeds 2 to 5, the ones they are constructed with, so a run can be
    // repeated.
    for (uint32_t i = 0; i < 4; ++i)
        gRandom[i].Seed(i + 2);
}

void SetWorldParticleColliderHooks(const WorldParticleColliderHooks& hooks) { gColliderHooks = hooks; }
void SetLegacyParticleRendererQueue(void (*queue)(Component& renderer)) { gQueueRenderer = queue; }

// --- ParticleEmitter ---

IntrusiveList& ParticleEmitter::GetEmitters()
{
    // Allocated on first use and not deleted here, so no static destructor takes the list away
    // from emitters that unlink themselves late in shutdown.
    static IntrusiveList* emitters = new IntrusiveList;
    return *emitters;
}

ParticleEmitter::ParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_ListNode(this) {}

// The list holds plain links into its emitters, so an emitter has to leave it before its memory
// goes.
ParticleEmitter::~ParticleEmitter() { m_ListNode.Unlink(); }

void ParticleEmitter::RegisterClassInfo()
{
    // The null producer means this base class cannot be instantiated by the factory; the concrete
    // classes below pass a ProduceInstance function.
    Object::AddClassInfo(kClassID, Component::kClassID, "ParticleEmitter", static_cast<int32_t>(sizeof(ParticleEmitter)),
                         nullptr, true);
}

void ParticleEmitter::CleanupClass() { GetEmitters().Clear(); }

template <class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(minSize, "minSize");
    transfer.Transfer(maxSize, "maxSize");
    transfer.Transfer(minEnergy, "minEnergy");
    transfer.Transfer(maxEnergy, "maxEnergy");
    transfer.Transfer(minEmission, "minEmission");
    transfer.Transfer(maxEmission, "maxEmission");
    transfer.Transfer(worldVelocity, "worldVelocity");
    transfer.Transfer(localVelocity, "localVelocity");
    transfer.Transfer(rndVelocity, "rndVelocity");
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity");
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(rndRotation, "rndRotation");
    // The stored name differs from the member name, and existing data is matched by the stored
    // one, so keep the string as it is.
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(ParticleEmitter)

void ParticleEmitter::Reset()
{
    Component::Reset();
    m_Enabled = m_Emit = true;
    // These defaults give 50 particles a second living 3 seconds each, so EmitForFrame reserves
    // room for 150.
    minSize = maxSize = 0.1f;
    minEnergy = maxEnergy = 3.0f;
    minEmission = maxEmission = 50.0f;
    worldVelocity = localVelocity = rndVelocity = tangentVelocity = Vector3f::zero;
    emitterVelocityScale = 0.05f;
    angularVelocity = rndAngularVelocity = 0.0f;
    rndRotation = false;
    useWorldSpace = true;
    m_OneShot = false;
}

Transform* ParticleEmitter::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)) : nullptr;
}

void ParticleEmitter::UpdateListMembership()
{
    // Membership depends on the object being active, not on m_Emit: an emitter that has stopped
    // emitting must stay listed so that its live particles go on ageing. The IsLinked test keeps a
    // node from being inserted twice.
    if (IsGameObjectActive())
    {
        if (!m_ListNode.IsLinked())
            GetEmitters().PushBack(m_ListNode);
    }
    else
        m_ListNode.Unlink();
}

// Local-space emitters keep both positions at zero, so their motion adds nothing.
void ParticleEmitter::ResetEmitterPositions()
{
    Transform* transform = GetTransformPtr();
    // Making both positions equal removes the emitter's past motion, so a jump or a pause does not
    // smear new particles between the old place and the new one.
    const Vector3f position = useWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    m_EmitterPosition = m_PreviousEmitterPosition = position;
}

void ParticleEmitter::OnLoadedOrCreated(int32_t mode)
{
    Component::OnLoadedOrCreated(mode);
    if (IsGameObjectActive())
        ResetEmitterPositions();
    // A one-shot emitter fires only while its array is empty, so leftover particles would block
    // the shot.
    if (m_OneShot)
        m_Particles.clear();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(int32_t mode)
{
    Component::Deactivate(mode);
    // Forgets past emission, so an animator still in autodestruct state 1 waits until the emitter
    // has emitted again. The particles themselves are kept.
    m_State.hadEverEmitted = false;
    m_ListNode.Unlink();
}

void ParticleEmitter::SetEmit(bool emit)
{
    // Repeated calls with the same value must not reach the position reset below, which would
    // discard the motion of the current frame.
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    UpdateListMembership();
    // Positions are not tracked while emission is off, so the distance travelled meanwhile is
    // dropped here.
    if (emit)
        ResetEmitterPositions();
}

void ParticleEmitter::ClearParticles()
{
    // For a one-shot emitter that is still emitting, an empty array also lets the next update fire
    // again.
    m_Particles.clear();
    UpdateListMembership();
}

void ParticleEmitter::UpdateAllParticleEmitters()
{
    const float dt = FrameDeltaTime();
    // A paused or nearly zero step leaves the particles untouched and does not queue renderers
    // from here.
    if (dt < 1e-4f)
        return;
    UpdateEmitters(dt);
}

void ParticleEmitter::UpdateEmitters(float dt)
{
    IntrusiveList& list = GetEmitters();
    // The next link is read before each update: an emitter may leave the list (or its object may
    // be destroyed) during its own update.
    for (IntrusiveListNode* node = list.Front(); node != list.End();)
    {
        IntrusiveListNode* next = node->m_Next;
        // The cast relies on the list holding nothing but the m_ListNode members of emitters.
        static_cast<ListNode<ParticleEmitter>*>(node)->GetData()->Update(dt);
        node = next;
    }
}

void ParticleEmitter::Update(float dt)
{
    GameObject* gameObject = GetGameObject();
    // A disabled emitter freezes its particles as well: they neither age nor move, and its
    // renderer is not queued.
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    // Settings are copied into the state before the other stages read them. The animator later
    // derives maxParticleSize from maxEmitterParticleSize, so both start from maxSize in every
    // update.
    m_State.maxEmitterParticleSize = m_State.maxParticleSize = maxSize;
    m_State.maxEnergy = Clamp(maxEnergy, 0.0f, kMaxEnergy);
    m_State.useWorldSpace = useWorldSpace;
    m_State.isEmitting = m_Emit;
    if (m_Emit)
        m_State.hadEverEmitted = true;

    auto* animator = static_cast<ParticleAnimator*>(gameObject->FindComponentOfClass(ParticleAnimator::kClassID));
    // A one-shot emitter whose particles have all died would refill here before the animator sees
    // the empty array, and would never be destroyed. Emission is therefore skipped once the
    // animator is ready to destruct; on the first frame it is still in state 1 and the shot goes
    // ahead.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(m_State)))
        EmitForFrame(dt);
    // Runs after emission, so new particles are aged and moved in their first frame too;
    // SetupParticles adds dt to their energy to make up for it.
    if (animator != nullptr)
        animator->Update(m_Particles, m_State, dt);
    // Collision comes after the animator because it tests the move just made, looking back from
    // the new position by one step.
    if (gColliderHooks.update != nullptr && gColliderHooks.classID != 0)
        if (Component* collider = gameObject->FindComponentOfClass(gColliderHooks.classID))
            gColliderHooks.update(*collider, m_Particles, m_State, dt);
    if (gQueueRenderer != nullptr)
        if (Component* renderer = gameObject->FindComponentOfClass(ClassID::kParticleRenderer))
            gQueueRenderer(*renderer);
}

void ParticleEmitter::EmitForFrame(float dt)
{
    // The capacity: one shot's worth (rounded), or a rate's worth over the longest life rounded up.
    // The rounding up is a ceiling: adding 0.99999994 in float rounds 150 itself up to 151.
    const float capacity = m_OneShot ? std::min(maxEmission, static_cast<float>(kMaxParticles)) + 0.5f
                                     : std::ceil(std::min(maxEmission * maxEnergy, static_cast<float>(kMaxParticles)));
    // The test also turns a negative or NaN capacity into 0. A one-shot maximum of 50 gives 50.5
    // and so 50; a rate of 1.2 over 3 seconds gives 3.6, rounded up to 4.
    m_Reserved = capacity > 0.0f ? static_cast<size_t>(capacity) : 0;
    m_Particles.reserve(m_Reserved);

    // Limited to 0 .. capacity with tests that NaN fails (a file's rate may be NaN or infinite, and
    // std::min passes NaN on), so the counts below stay integers.
    float c = GetLegacyParticleRandom(kLegacyEmitterRandom).RangeFloat(minEmission, maxEmission);
    c = c > 0.0f ? std::min(c, static_cast<float>(m_Reserved)) : 0.0f;
    int32_t n = 0;
    if (!m_OneShot)
    {
        // The part of a particle left over is carried to the next frame: 50 a second at dt 0.25
        // gives 12.5, so 12 are emitted now and 13 in the next such frame.
        c = dt * c + m_CarriedFraction;
        n = static_cast<int32_t>(c);
        m_CarriedFraction = c - static_cast<float>(n);
    }
    else if (m_Particles.empty())
        n = static_cast<int32_t>(c + 0.5f);
    // Signed, because the array may already exceed a capacity that was lowered: 150 particles with
    // room for 100 gives -50, which the next line turns into 0. Particles that find no room are
    // dropped, not carried over.
    const int64_t room = static_cast<int64_t>(m_Reserved) - static_cast<int64_t>(m_Particles.size());
    n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, room)));

    if (useWorldSpace)
    {
        // Done even when nothing is emitted, so a later emission covers the motion of its own
        // frame and not of all frames since the last one.
        m_PreviousEmitterPosition = m_EmitterPosition;
        Transform* transform = GetTransformPtr();
        m_EmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    }
    else
        m_EmitterPosition = m_PreviousEmitterPosition = Vector3f::zero;

    // Hands the step to SetupParticles, which spreads the births over it; it must be set before
    // Emit.
    m_SetupDeltaTime = dt;
    if (n > 0)
        Emit(n, dt <= 1e-5f ? 1.0f : 1.0f / dt);
}

void ParticleEmitter::Emit(int32_t count, float inverseDt)
{
    if (count <= 0)
        return;
    // The stored positions may predate the emitter's real placement, so the first emission starts
    // without any motion.
    if (m_FirstEmission)
    {
        ResetEmitterPositions();
        m_FirstEmission = false;
    }
    const size_t oldCount = m_Particles.size();
    // Limits the total here as well, because EmitFromScript does not go through the capacity check
    // in EmitForFrame.
    const size_t total = std::min<size_t>(oldCount + static_cast<size_t>(count), kMaxParticles);
    if (total <= oldCount)
        return;
    Particle zero;
    zero.color = ColorRGBA32(0, 0, 0, 0);
    m_Particles.resize(total, zero);

    Transform* transform = GetTransformPtr();
    Matrix3x3f rotation;
    rotation.SetIdentity();
    Vector3f base;
    if (useWorldSpace)
    {
        if (transform != nullptr)
            QuaternionToMatrix(transform->GetRotation(), rotation);
        // The displacement times inverseDt is the emitter's velocity, of which a share is passed
        // on: 2 units in 0.5 seconds is 4 units a second, and a scale of 0.05 adds 0.2. The local
        // branch leaves rotation as identity, since its particles stay in the emitter's axes.
        base = rotation.MultiplyVector3(localVelocity) + worldVelocity +
               (m_EmitterPosition - m_PreviousEmitterPosition) * (emitterVelocityScale * inverseDt);
    }
    else
        base = localVelocity + (transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity);
    SetupParticles(m_Particles, base, rotation, oldCount);
}

void ParticleEmitter::EmitFromScript(int32_t count)
{
    // The reset makes the path zero and the inverse step of 0 drops the inherited velocity, so
    // scripted particles start around the current position.
    ResetEmitterPositions();
    m_SetupDeltaTime = FrameDeltaTime();
    Emit(count, 0.0f);
}

// --- EllipsoidParticleEmitter ---

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode)
{
}

void EllipsoidParticleEmitter::RegisterClassInfo()
{
    // The table registers by class ID, and the base (88) comes after this class (15).
    ParticleEmitter::RegisterClassInfo();
    Object::AddClassInfo(kClassID, ParticleEmitter::kClassID, "EllipsoidParticleEmitter",
                         static_cast<int32_t>(sizeof(EllipsoidParticleEmitter)),
                         &Object::ProduceInstance<EllipsoidParticleEmitter>, false);
}

template <class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(ParticleEmitter, transfer);
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
ZENTRO_IMPLEMENT_TRANSFER(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::Reset()
{
    ParticleEmitter::Reset();
    m_Ellipsoid = Vector3f::one;
    m_MinEmitterRange = 0.0f;
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& base, const Matrix3x3f& rotation,
                                              size_t fromIndex)
{
    // The order of the draws below fixes the sequence: adding, removing or moving one changes
    // every later particle of all ellipsoid emitters.
    XorShiftRandom& random = GetLegacyParticleRandom(kLegacyEllipsoidRandom);
    const float dt = m_SetupDeltaTime;
    const Vector3f path = m_EmitterPosition - m_PreviousEmitterPosition;
    for (size_t i = fromIndex; i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        p.startEnergy = Clamp(random.RangeFloat(minEnergy, maxEnergy), 0.0f, kMaxEnergy);
        // The animator's decrement in this frame leaves about startEnergy.
        p.energy = p.startEnergy + dt + 0.001f;

        // Spreads births over the frame, so that a fast emitter leaves a trail and not clumps.
        // Travel since birth and the place on the path are drawn separately: on a path of 2 units,
        // along = 0.25 starts 0.5 from the previous position.
        const float advance = random.RangeFloat(0.0f, dt);
        const float along = random.NextUnitFloat();
        p.position = m_PreviousEmitterPosition + base * advance + path * along;

        const Vector3f u = RandomUnitVector(random);
        // The cube root makes the density even over the volume: g below 0.125 lands within half
        // the radius, which holds an eighth of the volume. The range is thus a share of volume,
        // and 0.125 leaves the inner half of the radius empty.
        const float g = random.RangeFloat(m_MinEmitterRange, 1.0f);
        const Vector3f offset = Scale(m_Ellipsoid, u) * std::cbrt(g);
        p.position += rotation.MultiplyVector3(offset);

        const Vector3f ballDirection = RandomUnitVector(random);
        // A second direction with the same cube root gives an even spread inside a ball, which
        // rndVelocity then stretches per axis.
        const Vector3f ball = ballDirection * std::cbrt(random.NextUnitFloat());
        p.velocity = base + rotation.MultiplyVector3(Scale(rndVelocity, ball));

        p.rotation = rndRotation ? random.RangeFloat(0.0f, kTwoPi) : 0.0f;
        // Degrees to radians: 90 a second becomes about 1.571.
        p.angularVelocity =
            (angularVelocity + random.RangeFloat(-rndAngularVelocity, rndAngularVelocity)) / 360.0f * 2.0f * 3.1415927f;

        const Vector3f& o = offset;
        // This direction is at right angles to the offset, as o.x * o.z - o.z * o.x = 0, so the
        // particle circles the local y axis. On that axis itself it adds nothing.
        p.velocity += rotation.MultiplyVector3(NormalizeOrZero(Vector3f(o.z, 0.0f, -o.x)) * tangentVelocity.x);
        p.velocity += rotation.MultiplyVector3(NormalizeOrZero(Vector3f(o.x, 0.0f, -o.y)) * tangentVelocity.y);
        // Along the offset itself, so a positive z component pushes particles away from the
        // centre.
        p.velocity += rotation.MultiplyVector3(NormalizeOrZero(o) * tangentVelocity.z);

        p.color = ColorRGBA32(255, 255, 255, 255);
        p.size = random.RangeFloat(minSize, maxSize);
        // A running animator rebuilds the bounds in its update; without one, or with it stopped,
        // this is what keeps new particles inside them.
        m_State.bounds.Encapsulate(p.position);
    }
}

// --- ParticleAnimator ---

ParticleAnimator::ParticleAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void ParticleAnimator::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Component::kClassID, "ParticleAnimator", static_cast<int32_t>(sizeof(ParticleAnimator)),
                         &Object::ProduceInstance<ParticleAnimator>, false);
}

template <class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kColorNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                               "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i]);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    transfer.Transfer(m_RndForce, "rndForce");
    transfer.Transfer(m_Force, "force");
    transfer.Transfer(m_Damping, "damping");
    transfer.Transfer(m_StopSimulation, "stopSimulation");
    // Stored as a bool; reading true arms an off state and keeps an armed one.
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    // States 1 and 2 are both written as true, so a save loses the difference and a fresh object
    // that reads true starts at 1.
    if (!autodestruct)
        m_Autodestruct = 0;
    else if (m_Autodestruct == 0)
        m_Autodestruct = 1;
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(ParticleAnimator)

void ParticleAnimator::Reset()
{
    Component::Reset();
    m_DoesAnimateColor = true;
    // Entry 0 is the colour at birth and entry 4 the one at death: a particle fades in, is opaque
    // at half its life and fades out.
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
    m_WorldRotationAxis = m_LocalRotationAxis = m_RndForce = m_Force = Vector3f::zero;
    m_SizeGrow = 0.0f;
    m_Damping = 1.0f;
    m_StopSimulation = false;
    m_Autodestruct = 0;
}

bool ParticleAnimator::ShouldAutodestruct(const EmitterState& state) const
{
    // State 0 is off; outside play mode nothing is destroyed, so scene objects survive editing.
    if (m_Autodestruct == 0 || !IsPlayModeActive())
        return false;
    if (m_Autodestruct == 2)
        return true;
    // State 1 has not yet seen a live particle, so it waits until the emitter has been on and is
    // switched off again. State 2 has seen one, and an empty array is then enough.
    return state.hadEverEmitted && !state.isEmitting;
}

void ParticleAnimator::Update(ParticleArray& particles, EmitterState& state, float dt)
{
    if (particles.empty())
    {
        // Destroyed at the next processing of delayed destructions.
        if (ShouldAutodestruct(state))
            if (GameObject* gameObject = GetGameObject())
                ScheduleDestroy(gameObject, -100.0f);
        return;
    }
    // Placed before the stop test, so a stopped animator still notes that particles have existed.
    if (m_Autodestruct == 1)
        m_Autodestruct = 2;
    if (m_StopSimulation)
        return;

    // Rebuilt from the survivors, so the box can shrink again as particles die.
    state.bounds.Init();
    GameObject* gameObject = GetGameObject();
    Transform* transform =
        gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)) : nullptr;
    Vector3f axis;
    // Both axes are summed in the space the particles are simulated in, which means turning the
    // local one into the world or the world one into the emitter's space.
    if (state.useWorldSpace)
        axis = m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis);
    else
        axis = m_LocalRotationAxis +
               (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis);
    axis *= dt;
    const Vector3f force = m_Force * dt;
    // A power of dt makes damping a per-second factor at any frame rate: 0.25 over 0.5 seconds
    // gives 0.5, and two such steps give 0.25 again. The size growth below works the same way.
    const float damping = std::pow(m_Damping, dt);
    const Vector3f rndForce = m_RndForce * dt;
    const float grow = std::pow(1.0f + m_SizeGrow, dt);
    // Reversed, because the index below is computed from the energy left, which falls from birth
    // to death.
    const ColorRGBA32 keys[5] = {m_ColorAnimation[4], m_ColorAnimation[3], m_ColorAnimation[2], m_ColorAnimation[1],
                                 m_ColorAnimation[0]};
    XorShiftRandom& random = GetLegacyParticleRandom(kLegacyAnimatorRandom);

    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (p.energy <= 0.0f)
        {
            // The index is not advanced, so this slot is tested again against the reduced size; p
            // must not be used after the kill.
            KillLegacyParticle(particles, i);
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // A particle with no start energy shows its death colour.
            const float u = p.startEnergy > 0.0f ? std::min(p.energy * 4.0f / p.startEnergy, 4.0f - 1e-5f) : 0.0f;
            // With start energy 2 and 1.25 left, u is 2.5: k = 2 and t = 128 mix
            // m_ColorAnimation[2] and [1] half and half. The cap just under 4 keeps k + 1 within
            // the five keys, and is needed because a new particle has slightly more energy than
            // its start energy.
            const int32_t k = static_cast<int32_t>(u);
            const int32_t t = static_cast<int32_t>((u - static_cast<float>(k)) * 255.0f + 0.5f);
            p.color = BlendColor(keys[k], keys[k + 1], t);
        }
        // Damping applies to the old velocity alone, so this frame's force acts in full.
        p.velocity = force + p.velocity * damping;
        const float rx = random.RangeFloat(-rndForce.x, rndForce.x);
        const float ry = random.RangeFloat(-rndForce.y, rndForce.y);
        const float rz = random.RangeFloat(-rndForce.z, rndForce.z);
        p.velocity += Vector3f(rx, ry, rz);
        // A small turn about the axis, good for small angles: axis (0, 0, 0.1) takes velocity (1,
        // 0, 0) to (1, 0.1, 0).
        p.velocity += Cross(axis, p.velocity);
        p.position += p.velocity * dt;
        p.size *= grow;
        state.bounds.Encapsulate(p.position);
        p.rotation += dt * p.angularVelocity;
        ++i;
    }
    // An upper limit for any particle at the end of the longest life: size 1, growth 1 and 3
    // seconds give 8. Shrinking particles are largest at birth, so the emitter's limit stands.
    state.maxParticleSize = m_SizeGrow >= 0.0f ? state.maxEmitterParticleSize * std::pow(1.0f + m_SizeGrow, state.maxEnergy)
                                               : state.maxEmitterParticleSize;
}

// --- World collision ---

void UpdateWorldParticleCollision(const WorldParticleCollisionSettings& settings, Component& collider,
                                  ParticleArray& particles, EmitterState& state, float dt)
{
    PhysicsManager* physics = GetPhysicsManager();
    GameObject* self = collider.GetGameObject();
    if (physics == nullptr || self == nullptr)
        return;
    // Local-space particles are taken into the world by the emitter's position and rotation.
    Matrix4x4f toWorld = Matrix4x4f::identity;
    if (!state.useWorldSpace)
        if (auto* transform = static_cast<Transform*>(self->FindComponentOfClass(Transform::kClassID)))
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    // Squared once here, so that the speed test in the loop needs no square root.
    const float minimumSpeedSquared = settings.minimumSpeed * settings.minimumSpeed;
    for (size_t i = 0; i < particles.size();)
    {
        Particle& particle = particles[i];
        Vector3f p = particle.position, v = particle.velocity;
        if (!state.useWorldSpace)
        {
            p = toWorld.MultiplyPoint3(p);
            v = toWorld.MultiplyVector3(v);
        }
        const Vector3f d = v * dt;
        const float length = Magnitude(d);
        // Also protects the division by length below. Such a particle is not tested, loses no
        // energy and keeps its velocity.
        if (length < 1e-5f)
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        // Starts where the particle was before this step and reaches half its size beyond where it
        // is now, so its edge hits and not its centre: a move of 0.5 at size 0.2 casts 0.6.
        if (!physics->RaycastClosest(Ray(p - d, d / length), length + particle.size * 0.5f, hit, settings.collisionLayers))
        {
            ++i;
            continue;
        }
        const Vector3f w = v * settings.bounceScale;
        // Mirrors the scaled velocity about the surface: falling at (0, -4, 0) with scale 0.5 on a
        // floor with normal (0, 1, 0) gives (0, 2, 0).
        Vector3f velocity = w - hit.normal * (2.0f * Dot(hit.normal, w));
        // Slightly more than half the size, so the particle rests just clear of the surface it
        // hit.
        Vector3f position = hit.point + hit.normal * (particle.size * 0.51f);
        if (!state.useWorldSpace)
        {
            // Back by the transposed rotation (the matrix has no scale).
            const Vector3f offset = position - toWorld.GetPosition();
            auto back = [&toWorld](const Vector3f& x) {
                return Vector3f(toWorld.Get(0, 0) * x.x + toWorld.Get(1, 0) * x.y + toWorld.Get(2, 0) * x.z,
                                toWorld.Get(0, 1) * x.x + toWorld.Get(1, 1) * x.y + toWorld.Get(2, 1) * x.z,
                                toWorld.Get(0, 2) * x.x + toWorld.Get(1, 2) * x.y + toWorld.Get(2, 2) * x.z);
            };
            // The position had the emitter's origin subtracted first; the velocity is a direction
            // and needs the rotation alone.
            position = back(offset);
            velocity = back(velocity);
        }
        particle.position = position;
        particle.velocity = velocity;
        // Each side is told about the other: the particles' own object receives the object that
        // was hit, and the hit collider receives the particles' object.
        if (settings.sendHitMessage && hit.collider != nullptr)
            if (GameObject* other = hit.collider->GetGameObject())
            {
                MessageData toSelf = MessageData::FromPointer(other, GameObject::kClassID);
                collider.SendMessage(kOnParticleCollision, toSelf);
                MessageData toOther = MessageData::FromPointer(self, GameObject::kClassID);
                hit.collider->SendMessage(kOnParticleCollision, toOther);
            }
        particle.energy -= settings.hitEnergyLoss;
        // The speed is the one after the bounce: 4 with a scale of 0.5 becomes 2, so a minimum of
        // 3 kills the particle. Local or world space makes no difference, since the matrix has no
        // scale.
        if (particle.energy <= 0.0f || SqrMagnitude(velocity) < minimumSpeedSquared)
        {
            KillLegacyParticle(particles, i);
            continue;
        }
        // The animator added the position before the bounce; this adds the corrected one, in the
        // same space.
        state.bounds.Encapsulate(position);
        ++i;
    }
}
