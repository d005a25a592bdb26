/*
 * Drives particle systems through play, prewarm and the steps of a frame that surround the
 * simulation jobs. A frame copies the active list, sizes one shared block of sub-emitter events,
 * prepares each system on the calling thread, runs the jobs, waits, replays the events and then
 * hands bounds to the renderers. Prewarm takes the same path with a list of one system and a
 * longer delta. The steps must keep this order, because jobs work from values that the preparation
 * stored in the system's runtime, and the replay needs the events of finished jobs. The renderer
 * is reached through a table of hooks, each of which may be null.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
ParticleSystemRendererHooks gRendererHooks;
// The fixed step of the frame being simulated, taken on the main thread before the jobs start.
float gFrameFixedDeltaTime = 0.02f;

// Falls back to 0.02 s when there is no time manager, so callers can divide by the result or step
// with it.
float FixedDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// Null means either that the object has no renderer or that no hook is installed; a caller that
// must tell the two apart has to test the hook itself, as AddRequiredRenderer does.
Component* FindRenderer(GameObject& gameObject)
{
    return gRendererHooks.findRenderer != nullptr ? gRendererHooks.findRenderer(gameObject) : nullptr;
}

// Copies the list into a vector because an update can unlink systems (PostUpdate does so when an
// effect ends), which would break a walk over the live nodes.
std::vector<ParticleSystem*> Snapshot(IntrusiveList& list)
{
    std::vector<ParticleSystem*> systems;
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
        systems.push_back(static_cast<ListNode<ParticleSystem>*>(node)->GetData());
    return systems;
}
}

void SetParticleSystemRendererHooks(const ParticleSystemRendererHooks& hooks) { gRendererHooks = hooks; }

// Without a fixed step, a delta above 0.03 s is cut into the fewest equal parts that are no longer
// than 0.03 s: 0.1 / 0.03 is 3.33, rounded up to 4, so the step is 0.025 s. A shorter delta is
// taken in one step.
float ParticleSubStepSize(float x, bool fixedStep, float fixedDeltaTime)
{
    if (fixedStep)
        return fixedDeltaTime;
    if (x <= 0.03f)
        return x;
    return x / std::ceil(x / 0.03f);
}

IntrusiveList& ParticleSystem::GetActiveSystems()
{
    // Allocated once and not deleted, so a system destroyed late in shutdown can still unlink its
    // node from a living list.
    static IntrusiveList* systems = new IntrusiveList;
    return *systems;
}

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Config(std::make_unique<ParticleSystemConfig>()),
      m_Runtime(std::make_unique<ParticleSystemRuntime>()), m_Size(std::make_unique<SizeModule>()),
      m_Rotation(std::make_unique<RotationModule>()), m_Color(std::make_unique<ColorModule>()),
      m_UV(std::make_unique<UVModule>()), m_Velocity(std::make_unique<VelocityModule>()),
      m_Force(std::make_unique<ForceModule>()), m_ClampVelocity(std::make_unique<ClampVelocityModule>()),
      m_SizeBySpeed(std::make_unique<SizeBySpeedModule>()), m_RotationBySpeed(std::make_unique<RotationBySpeedModule>()),
      m_ColorBySpeed(std::make_unique<ColorBySpeedModule>()), m_Collision(std::make_unique<CollisionModule>()),
      m_Sub(std::make_unique<SubModule>()), m_ActiveNode(this)
{
}

// The node is a member, so it must leave the list before its memory goes; otherwise the neighbours
// would point at freed memory.
ParticleSystem::~ParticleSystem() { m_ActiveNode.Unlink(); }

void ParticleSystem::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Component::kClassID, "ParticleSystem", static_cast<int32_t>(sizeof(ParticleSystem)),
                         &Object::ProduceInstance<ParticleSystem>, false);
}

void ParticleSystem::InitializeClass()
{
    // A system added at run time makes sure its game object has a renderer (the loader adds
    // components without this message).
    MessageHandler::Instance().AddClassHandler(
        kClassID, kOnDidAddComponent,
        [](Object* receiver, int32_t, MessageData* data) {
            // The message also names the component that was added; the comparison keeps a system
            // from reacting when some other component joins its game object.
            if (data != nullptr && data->GetObject() == receiver)
                static_cast<ParticleSystem*>(receiver)->AddRequiredRenderer();
        },
        2);
}

void ParticleSystem::CleanupClass() { GetActiveSystems().Clear(); }

template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    ParticleSystemConfig& config = *m_Config;
    transfer.Transfer(config.lengthInSec, "lengthInSec");
    transfer.Transfer(config.startDelay, "startDelay");
    transfer.Transfer(config.speed, "speed");
    transfer.TransferWithTypeString(config.randomSeed, "randomSeed", "UInt32");
    transfer.Transfer(config.looping, "looping");
    transfer.Transfer(config.prewarm, "prewarm");
    transfer.Transfer(config.playOnAwake, "playOnAwake");
    transfer.Transfer(config.moveWithTransform, "moveWithTransform");
    transfer.Align();
    // These limits are written as negated comparisons so that NaN, which fails every comparison,
    // is replaced too. The length must stay above zero because it is the divisor of the fmod calls
    // that wrap the cycle time, and the prewarm adds it repeatedly to reach a positive time.
    if (!(config.lengthInSec >= 0.1f))
        config.lengthInSec = 0.1f;
    if (!(config.startDelay >= 0.0f))
        config.startDelay = 0.0f;
    if (!(config.speed >= 0.0f))
        config.speed = 0.0f;

    // Each module is stored under its own name and brought into range straight after, so later
    // code meets checked settings. The sequence of calls below is also the sequence of the fields
    // in the data.
    auto module = [&transfer](auto& m) {
        transfer.Transfer(m, m.GetName());
        m.CheckConsistency();
    };
    module(m_Initial);
    RefuseNonFiniteStartValues();
    module(m_Shape);
    module(m_Emission);
    module(*m_Size);
    module(*m_Rotation);
    module(*m_Color);
    module(*m_UV);
    module(*m_Velocity);
    module(*m_Force);
    module(*m_ClampVelocity);
    module(*m_SizeBySpeed);
    module(*m_RotationBySpeed);
    module(*m_ColorBySpeed);
    module(*m_Collision);
    module(*m_Sub);
}
ZENTRO_IMPLEMENT_TRANSFER(ParticleSystem)

Transform* ParticleSystem::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID))
                                 : nullptr;
}

void ParticleSystem::OnLoadedOrCreated(int32_t mode)
{
    Component::OnLoadedOrCreated(mode);
    // Seeding and mesh preparation come before the activity test, so they are also done for a
    // system on an inactive object.
    m_Initial.Seed(m_Config->randomSeed);
    m_Shape.Seed(m_Config->randomSeed);
    m_Shape.PrepareMesh();
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Starts the position history at the current place; otherwise the first frame's emitter
    // velocity would include the jump from the stored default position.
    if (Transform* transform = GetTransformPtr())
        m_Runtime->previousPosition = transform->GetPosition();
    if (IsPlayModeActive() && m_Config->playOnAwake)
        Play(true);
    // The system joins the list even when it does not play on awake, so it still gets the
    // per-frame preparation and bounds.
    GetActiveSystems().PushBack(m_ActiveNode);
}

// Takes the system out of the frame updates; the particles and play state are not touched here.
void ParticleSystem::Deactivate(int32_t mode)
{
    Component::Deactivate(mode);
    m_ActiveNode.Unlink();
}

void ParticleSystem::AddRequiredRenderer()
{
    // Both hooks are needed: without the finder, an existing renderer would look absent and a
    // second one would be added.
    if (gRendererHooks.findRenderer == nullptr || gRendererHooks.addRenderer == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || FindRenderer(*gameObject) != nullptr)
        return;
    gRendererHooks.addRenderer(*gameObject);
}

// Resumes or restarts. With no restart pending, it only clears the stop flag and sets the playing
// flag, so cycle time, delay and particles carry on where they were. A restart applies the start
// delay or, for a looping system with prewarm, simulates ahead first, and then resets the clocks
// and the emission carry. A system with prewarm set does not take the start delay.
void ParticleSystem::Play(bool allowPrewarm)
{
    ParticleSystemRuntime& rt = *m_Runtime;
    // A system that serves as a sub-emitter gets its particles from its parent's events, so it
    // does not start on its own; EstimateSubEmitterCapacity sets this flag.
    if (rt.drivenByParent)
        return;
    rt.emissionStopped = false;
    rt.isPlaying = true;
    if (!rt.restartPending)
        return;
    if (!m_Config->prewarm)
        rt.delayRemaining = m_Config->startDelay;
    else if (allowPrewarm && m_Config->looping)
        FastForward(0.0f);
    // Set again because FastForward leaves the system paused.
    rt.isPlaying = true;
    rt.cycleTime = 0.0f;
    rt.accumulatedTime = 0.0f;
    rt.emission = EmissionPair();
    GetActiveSystems().PushBack(m_ActiveNode);
}

// Finds the shortest stretch of simulation that still yields the particles alive at the requested
// time: older ones would have died, so it starts one longest lifetime earlier. It also sets the
// cycle time and emission carry for that starting point.
bool ParticleSystem::ComputePrewarmWindow(float requested, float& simulationTime)
{
    const ParticleSystemConfig& config = *m_Config;
    ParticleSystemRuntime& rt = *m_Runtime;
    const float lifetime = m_Initial.startLifetime.scalar;
    // A one-shot system is empty once its last particle has died: with length 5 and lifetime 3, a
    // request for 9 s has nothing to show, since 3 + 5 < 9.
    if (!config.looping && lifetime + config.lengthInSec < requested)
        return false;
    // The longest chain of lifetimes through the sub-emitters; each system is visited once, so a
    // system that names itself or a cycle of systems ends the search instead of the stack.
    float longest = lifetime;
    if (m_Sub->enabled)
    {
        std::unordered_set<const ParticleSystem*> visited{this};
        struct Step
        {
            const ParticleSystem* system;
            float chain;
        };
        std::vector<Step> pending{{this, lifetime}};
        while (!pending.empty())
        {
            const Step step = pending.back();
            pending.pop_back();
            ParticleSystem* subs[kSubEmitterSlotCount];
            step.system->m_Sub->GetSubEmitters(subs);
            for (ParticleSystem* sub : subs)
            {
                if (sub == nullptr || !visited.insert(sub).second)
                    continue;
                // Lifetimes add up along a chain because a sub-emitter's particle can be born as
                // late as its parent's death: 5 s, then 2 s, then 1 s needs 8 s.
                const float chain = step.chain + sub->m_Initial.startLifetime.scalar;
                longest = std::max(longest, chain);
                pending.push_back({sub, chain});
            }
        }
    }
    // A prewarm longer than a frame may simulate shows no more than that much of the system's life.
    longest = std::min(longest, kMaxSimulatedSeconds);
    const float fixedStep = FixedDeltaTime();
    // The part of the request that is no whole fixed step goes into the simulated span, so start
    // and span add up to the request: for 10.01 s, a step of 0.02 and a longest life of 3, the
    // start is 7 and the span 3.01.
    float s = longest + std::fmod(requested, fixedStep);
    float s0 = requested - longest - std::fmod(requested, fixedStep);
    if (!config.prewarm)
    {
        // Without prewarm there is no life before time zero: a request of 2 s with a longest life
        // of 3 would start at -1, and becomes a start of 0 and a span of 2.
        s0 = std::max(s0, 0.0f);
        s = std::min(s, requested);
    }
    const float unwrapped = s0;
    float wrapped = s0;
    // A start before zero is moved into the cycle: -3 with a length of 5 becomes 2, so 3 s of
    // simulation end exactly at the loop point.
    while (wrapped < 0.0f)
        wrapped += config.lengthInSec;
    rt.cycleTime = std::fmod(wrapped, config.lengthInSec);

    EmissionPair scratch;
    // Replays emission over the skipped span just to learn its fractional carry; no particles are
    // made. The 0.0001 tolerance keeps rounding from adding a step, and the zero velocity means
    // that emitter movement contributes nothing.
    for (float cursor = wrapped; cursor + 0.0001f < std::fabs(unwrapped) + wrapped; cursor += fixedStep)
        m_Emission.CalculateEmissionCount(scratch, Vector3f::zero, std::fmod(cursor, config.lengthInSec),
                                          std::fmod(cursor + fixedStep, config.lengthInSec), fixedStep,
                                          config.lengthInSec);
    // For a start before zero, the complement is used so that the carry comes out whole at time
    // zero: if the span emits 7.3 particles, starting with 0.7 makes 8. The small addition keeps
    // rounding from falling just short of a particle.
    rt.emission.fraction = (unwrapped >= 0.0f ? scratch.fraction : 1.0f - scratch.fraction) + 0.0001f;
    simulationTime = s;
    return true;
}

// Simulates this system ahead by the given time in fixed steps and leaves it paused. When the
// window is empty it returns early and the play state stays as it was.
void ParticleSystem::FastForward(float time)
{
    ParticleSystemRuntime& rt = *m_Runtime;
    // Passing false keeps Play from starting a prewarm, which would call back into this method.
    if (!rt.isPlaying)
        Play(false);
    if (rt.delayRemaining > 0.0f)
    {
        // The delay uses up the time first: a delay of 2 and a time of 5 leave 3 to simulate,
        // while a time of 1 leaves 0 to simulate and a delay of 1.
        rt.delayRemaining -= time;
        time = std::max(0.0f, -rt.delayRemaining);
        rt.delayRemaining = std::max(0.0f, rt.delayRemaining);
    }
    float simulationTime;
    if (!ComputePrewarmWindow(time, simulationTime))
        return;
    std::vector<ParticleSystem*> only{this};
    UpdateSystems(only, simulationTime, true);
    rt.isPlaying = false;
    rt.restartPending = false;
}

// Switching off just clears the flag; the system stays in the list, so its living particles are
// still updated.
void ParticleSystem::SetEmissionEnabled(bool enabled)
{
    m_Emission.enabled = enabled;
    if (enabled && m_Runtime->isPlaying && !m_ActiveNode.IsLinked() && IsGameObjectActive())
        GetActiveSystems().PushBack(m_ActiveNode);
}

void ParticleSystem::Clear()
{
    m_Particles.Resize(0);
    // Settled before PostUpdate runs. If emission was not stopped, the system still counts as
    // playing although it leaves the active list.
    if (m_Runtime->emissionStopped)
        m_Runtime->isPlaying = false;
    m_ActiveNode.Unlink();
    // The bounds are recomputed before PostUpdate, which passes them on to the renderer.
    UpdateBounds();
    PostUpdate();
}

void ParticleSystem::UpdateParticleSystems()
{
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    const float dt = time->GetDeltaTime();
    if (dt < 0.0001f)
        return;
    UpdateActiveSystems(GetActiveSystems(), dt, false);
}

void ParticleSystem::UpdateActiveSystems(IntrusiveList& list, float dt, bool fixedStep)
{
    std::vector<ParticleSystem*> systems = Snapshot(list);
    UpdateSystems(systems, dt, fixedStep);
}

// Runs the whole frame for the given systems. The vector must not change meanwhile, and the
// systems must outlive the call, since jobs hold plain pointers to them.
void ParticleSystem::UpdateSystems(const std::vector<ParticleSystem*>& systems, float dt, bool fixedStep)
{
    // Too short to simulate, but matrices, collision planes and renderer bounds are still
    // refreshed.
    if (dt < 0.0001f)
    {
        for (ParticleSystem* system : systems)
            if (system->PreUpdate(dt))
                system->PostUpdate();
        return;
    }
    gFrameFixedDeltaTime = FixedDeltaTime();

    // Capacities are estimated for every system before any job starts, because the estimate reads
    // sub-emitters and sets flags in their runtime, and those may be systems of this same list.
    size_t total = 0;
    for (ParticleSystem* system : systems)
    {
        const int32_t capacity = std::min(system->EstimateSubEmitterCapacity(dt, fixedStep), kMaxSubEmitterEvents);
        system->m_Runtime->subEmitCapacity = capacity;
        total += static_cast<size_t>(capacity);
    }
    // One block serves all systems and gets its full size before slices are handed out, since a
    // later resize could move it. Capacities of 12, 0 and 40 give 52 records, with slices at 0 and
    // 12.
    dynamic_array<SubEmitterEvent> block(kMemTempAlloc);
    // If the memory cannot be had, the frame goes on with zero capacity everywhere: particles are
    // simulated, but no sub-emitter events are recorded.
    if (total > 0 && !block.resize(total))
        total = 0;

    JobScheduler* scheduler = JobScheduler::Instance();
    const JobScheduler::JobGroupID group = scheduler != nullptr ? scheduler->BeginJobGroup(0) : -1;
    size_t cursor = 0;
    for (ParticleSystem* system : systems)
    {
        ParticleSystemRuntime& rt = *system->m_Runtime;
        const int32_t capacity = total > 0 ? rt.subEmitCapacity : 0;
        // Cleared before PreUpdate, so a system that is skipped below is left with no buffer and
        // no events to replay.
        rt.subEmitBuffer = nullptr;
        rt.subEmitCount = 0;
        rt.subEmitCapacity = 0;
        if (!system->PreUpdate(dt))
            continue;
        if (capacity > 0)
        {
            rt.subEmitBuffer = block.data() + cursor;
            rt.subEmitCapacity = capacity;
            cursor += static_cast<size_t>(capacity);
        }
        // The job receives just the system pointer, so its arguments travel in these members.
        system->m_JobDeltaTime = dt;
        system->m_JobFixedStep = fixedStep;
        // Without a scheduler, or when the job is refused, the simulation runs here at once; the
        // outcome for the later steps is the same.
        if (group < 0 || !scheduler->SubmitJob(group, &SimulationJob, system, nullptr))
            SimulationJob(system);
    }
    // Nothing below may run earlier: the replay reads what the jobs wrote, and the event block is
    // released when this function returns.
    if (group >= 0)
        scheduler->WaitForJobGroup(group);

    for (ParticleSystem* system : systems)
    {
        ParticleSystemRuntime& rt = *system->m_Runtime;
        // Replayed one system after another once the jobs are done, because the events of one
        // system create particles in others.
        if (rt.subEmitCount > 0)
            system->SpawnSubEmitterParticles(fixedStep);
        // The pointer would dangle after the return. The sub-emitter flags are reset as well,
        // since the estimate sets them but does not clear them.
        rt.subEmitBuffer = nullptr;
        rt.subEmitCount = 0;
        rt.subEmitCapacity = 0;
        rt.birthSubDelay = rt.birthSubDuration = rt.birthSubLifetime = 0.0f;
        std::fill(std::begin(rt.hasSubEmitter), std::end(rt.hasSubEmitter), false);
    }
    // Comes after all replays, so a sub-emitter that has just received particles is not taken for
    // a finished, empty effect.
    for (ParticleSystem* system : systems)
        system->PostUpdate();
}

namespace
{
// Sub-emitters without a renderer of their own draw with their parent: they need the axis array
// in mesh mode too. Each system is visited once.
void EnableRotationAxisBelow(ParticleSystem& system, std::unordered_set<ParticleSystem*>& visited)
{
    if (!visited.insert(&system).second)
        return;
    system.GetParticles().EnableRotationAxis();
    ParticleSystem* subs[kSubEmitterSlotCount];
    system.GetSubModule().GetSubEmitters(subs);
    RemoveDuplicateSubEmitters(subs);
    for (ParticleSystem* sub : subs)
    {
        if (sub == nullptr)
            continue;
        GameObject* gameObject = sub->GetGameObject();
        // A sub-emitter with its own renderer is left out, and the walk does not go on through it;
        // its own PreUpdate looks at its own render mode.
        if (gameObject != nullptr && FindRenderer(*gameObject) != nullptr)
            continue;
        EnableRotationAxisBelow(*sub, visited);
    }
}
}

void ParticleSystem::RefuseNonFiniteStartValues()
{
    if (const char* field = m_Initial.RefuseNonFiniteStartValues())
    {
        // The game object can be missing, for example while the data is still being read, so the
        // name falls back to an empty string.
        const GameObject* gameObject = GetGameObject();
        ZENTRO_REPORT(FormatString("Particle system '%s': its %s holds a value that is not a finite number; the value "
                                   "is reset to its default",
                                   gameObject != nullptr ? gameObject->GetName() : "", field),
                      kLogModeError, GetInstanceID());
    }
}

// Gathers on the calling thread what the job needs from the transform, renderer and physics. False
// means that the system is not simulated this frame: its object is missing or inactive, or has no
// transform.
bool ParticleSystem::PreUpdate(float dt)
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = GetTransformPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || transform == nullptr)
        return false;
    // Start values changed at run time are checked before the frame's new particles take them.
    RefuseNonFiniteStartValues();
    ParticleSystemRuntime& rt = *m_Runtime;
    rt.distanceEmission = m_Emission.m_Type == EmissionModule::kEmissionDistance;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    // Built from position and rotation alone, so the transform's scale is not part of the emitter
    // matrix.
    rt.emitterMatrix.SetTR(position, rotation);
    if (rt.isPlaying && dt > 0.0001f)
    {
        // Particles that move with the transform need no emitter velocity. Otherwise it is
        // distance over time: 0.5 units in 0.02 s give 25 units per second. The test above also
        // keeps a tiny delta out of the division.
        rt.sourceVelocity = m_Config->moveWithTransform ? Vector3f::zero : (position - rt.previousPosition) / dt;
        rt.previousPosition = position;
    }
    if (m_Shape.enabled && m_Shape.type == ShapeModule::kMesh)
        m_Shape.RefreshMesh();
    if (m_Collision->enabled)
        m_Collision->UpdatePlanes(*m_Config, rt);
    if (Component* renderer = FindRenderer(*gameObject))
    {
        rt.drawSortMode = gRendererHooks.getSortMode != nullptr ? gRendererHooks.getSortMode(*renderer) : 0;
        if (gRendererHooks.getRenderMode != nullptr && gRendererHooks.getRenderMode(*renderer) == 4)
        {
            std::unordered_set<ParticleSystem*> visited;
            EnableRotationAxisBelow(*this, visited);
        }
    }
    // The extra per-particle array must exist before the job runs, and is switched on just for
    // systems with a birth sub-emitter.
    if (m_Sub->enabled && m_Sub->HasSubEmitter(kSubEmitterBirth))
        m_Particles.EnableBirthEmitFraction();
    PhysicsManager* physics = GetPhysicsManager();
    rt.gravity = physics != nullptr ? physics->GetGravity() : Vector3f::zero;
    return true;
}

void ParticleSystem::PostUpdate()
{
    ParticleSystemRuntime& rt = *m_Runtime;
    // An effect ends when emission has stopped and the last particle is gone; a playing system
    // that is merely empty for a moment stays in the list.
    if (m_Particles.GetParticleCount() == 0 && rt.isPlaying && rt.emissionStopped)
    {
        rt.isPlaying = false;
        m_ActiveNode.Unlink();
    }
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || gRendererHooks.setParticleBounds == nullptr)
        return;
    Component* renderer = FindRenderer(*gameObject);
    if (renderer == nullptr)
        return;
    Vector3f minimum = rt.boundsMin;
    Vector3f maximum = rt.boundsMax;
    if (m_Config->moveWithTransform)
    {
        // The eight corners of the local box through the emitter's position and rotation.
        Vector3f worldMin(FLT_MAX, FLT_MAX, FLT_MAX);
        // Minimum and maximum start at the opposite extremes, so the first corner replaces both.
        Vector3f worldMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int corner = 0; corner < 8; ++corner)
        {
            // Each bit of the counter picks one axis: corner 5, binary 101, takes maximum x,
            // minimum y and maximum z.
            const Vector3f local((corner & 1) ? maximum.x : minimum.x, (corner & 2) ? maximum.y : minimum.y,
                                 (corner & 4) ? maximum.z : minimum.z);
            const Vector3f world = rt.emitterMatrix.MultiplyPoint3(local);
            worldMin = Min(worldMin, world);
            worldMax = Max(worldMax, world);
        }
        minimum = worldMin;
        maximum = worldMax;
    }
    gRendererHooks.setParticleBounds(*renderer, minimum, maximum);
}

// Guesses how many event records the frame may need, and on the way marks the sub-emitters as
// driven by this parent. It runs before PreUpdate, so the velocity it uses is the one stored by an
// earlier frame.
int32_t ParticleSystem::EstimateSubEmitterCapacity(float dt, bool fixedStep)
{
    if (!m_Sub->enabled)
        return 0;
    ParticleSystemRuntime& rt = *m_Runtime;
    ParticleSystem* subs[kSubEmitterSlotCount];
    m_Sub->GetSubEmitters(subs);
    RemoveDuplicateSubEmitters(subs);
    int32_t k = 0;
    for (int i = 0; i < kSubEmitterSlotCount; ++i)
    {
        if (subs[i] == nullptr)
            continue;
        rt.hasSubEmitter[i] = true;
        // The parent keeps a copy of the sub-emitter's emission module in its own runtime for the
        // frame.
        rt.subEmission[i] = subs[i]->m_Emission;
        subs[i]->m_Runtime->emissionStopped = true;
        subs[i]->m_Runtime->drivenByParent = true;
        ++k;
    }
    if (ParticleSystem* birth = subs[kSubEmitterBirth])
    {
        rt.birthSubDelay = birth->m_Config->startDelay;
        // A looping birth sub-emitter has no end, which is expressed as the largest float.
        rt.birthSubDuration = birth->m_Config->looping ? FLT_MAX : birth->m_Config->lengthInSec;
        rt.birthSubLifetime = birth->m_Initial.startLifetime.scalar;
    }
    if (k == 0)
        return 0;
    // A dry run of this frame's own emission, without touching the system's emission state.
    const ParticleSystemConfig& config = *m_Config;
    const float h = ParticleSubStepSize(dt, fixedStep, FixedDeltaTime());
    EmissionPair scratch;
    int64_t n = static_cast<int64_t>(m_Particles.GetParticleCount());
    int64_t sum = 0;
    float cursor = rt.cycleTime;
    float left = dt;
    // A step close to zero would hardly shrink the remaining time, so the loop is left out.
    if (h >= 0.00001f)
    {
        while (left >= h)
        {
            left -= h;
            float end = cursor + (dt - left);
            float delta = h;
            if (config.looping)
                end = std::fmod(end, config.lengthInSec);
            else
            {
                // A one-shot system stops emitting at its length: at 4.99 of 5 with a step of
                // 0.02, the end becomes 5 and the step 0.01.
                end = std::min(end, config.lengthInSec);
                delta = end - cursor;
            }
            n += m_Emission.CalculateEmissionCount(scratch, rt.sourceVelocity, cursor, end, delta, config.lengthInSec)
                     .totalCount;
            // Adds up the particles present in each sub-step, since each may cause events in each
            // one. Deaths are not subtracted, which keeps the estimate on the high side.
            sum += n;
            cursor = end;
            if (sum > kMaxSubEmitterEvents)
                break; // the capacity is capped at 1024 records anyway
        }
    }
    // With 2 sub-emitters, 10 particles, 3 births and a single sub-step, this is 2 * (13 + 13 + 5)
    // = 62 records. The sum is held in 64 bits and capped before it is narrowed.
    const int64_t estimate = static_cast<int64_t>(k) * (sum + n + 5);
    return static_cast<int32_t>(std::min<int64_t>(estimate, kMaxSubEmitterEvents));
}

float ParticleSystem::GetFrameFixedDeltaTime() { return gFrameFixedDeltaTime; }
