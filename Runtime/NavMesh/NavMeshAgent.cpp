/*
 * Drives one crowd agent on behalf of a game object. AddToCrowd takes a slot in the crowd,
 * SetDestination snaps a point to the mesh and files a move request, and Update then reads the
 * agent back: it judges arrival, stops or resumes, plans again and writes the Transform. An
 * m_AgentIndex of -1 means no slot and an m_RequestPolygon of kNoRequest no request. The crowd
 * belongs to the runtime and can vanish, so it is fetched anew rather than kept.
 */
#include "Runtime/NavMesh/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;
}

NavMeshAgent::NavMeshAgent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

NavMeshAgent::~NavMeshAgent() { RemoveFromCrowd(); }

dtWalkerCrowd* NavMeshAgent::GetCrowd() const
{
    NavigationRuntime* runtime = NavigationRuntime::Get();
    return runtime != nullptr ? runtime->GetCrowd() : nullptr;
}

const dtWalker* NavMeshAgent::GetAgent() const
{
    dtWalkerCrowd* crowd = m_AgentIndex >= 0 ? GetCrowd() : nullptr;
    return crowd != nullptr ? crowd->getAgent(m_AgentIndex) : nullptr;
}

Transform* NavMeshAgent::GetTransformPtr() const
{
    Zentro::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID))
                                 : nullptr;
}

bool NavMeshAgent::AddToCrowd(const dtWalkerParams& params)
{
    // The old slot is given up first, so the component never holds two; a failure further down
    // leaves it with none.
    RemoveFromCrowd();
    dtWalkerCrowd* crowd = GetCrowd();
    Transform* transform = GetTransformPtr();
    if (crowd == nullptr || crowd->getWalkQuery() == nullptr || transform == nullptr)
        return false;
    dtWalkerParams own = params;
    own.owner = static_cast<NavMeshAgentOwner*>(this);
    const Vector3f position = transform->GetPosition();
    const float p[3] = {position.x, position.y, position.z};
    m_AgentIndex = crowd->addAgent(p, own);
    m_RequestPolygon = kNoRequest;
    return m_AgentIndex >= 0;
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (m_AgentIndex < 0)
        return;
    if (dtWalkerCrowd* crowd = GetCrowd())
        crowd->removeAgent(m_AgentIndex);
    // Runs even when the crowd is already gone, so the stale index is dropped either way.
    OnCrowdAgentDetached();
}

void NavMeshAgent::OnCrowdAgentDetached()
{
    m_AgentIndex = -1;
    m_RequestPolygon = kNoRequest;
}

// A request alone is not a path: the agent also needs a corner to steer to or a corridor of more
// than one polygon.
bool NavMeshAgent::HasPath() const
{
    const dtWalker* agent = GetAgent();
    return agent != nullptr && m_RequestPolygon != kNoRequest &&
           (agent->ncorners > 0 || agent->corridor.getPathCount() > 1);
}

bool NavMeshAgent::IsPathValid() const
{
    const dtWalker* agent = GetAgent();
    return agent != nullptr && (agent->corridor.getFlags() & DT_CORRIDOR_VALID) != 0;
}

bool NavMeshAgent::IsPathPartial() const
{
    const dtWalker* agent = GetAgent();
    return agent != nullptr && (agent->corridor.getFlags() & DT_CORRIDOR_PARTIAL) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const dtWalker* agent = GetAgent();
    return agent != nullptr && agent->corridor.isStale();
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (m_AgentIndex < 0)
    {
        ZENTRO_REPORT("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.",
                      kLogModeError, GetInstanceID());
        return false;
    }
    // A crowd freed under the agent (settings with no mesh do not tell it) has no query and no slot.
    dtWalkerCrowd* crowd = GetCrowd();
    if (crowd == nullptr || crowd->getWalkQuery() == nullptr || GetAgent() == nullptr)
        return false;
    const float t[3] = {target.x, target.y, target.z};
    dtPolyRef ref = 0;
    float nearest[3];
    const dtResultCode status = crowd->getWalkQuery()->nearestPolygonWithClearance(
        t, crowd->getQueryExtents(), crowd->getFilter(m_AgentIndex), &ref, nearest);
    // No polygon in reach leaves nothing to walk to.
    if (dtStatusFailed(status) || ref == 0)
        return false;
    // A target on another polygon needs a new request; one that moved within the requested polygon
    // only adjusts the current request.
    if (m_RequestPolygon == kNoRequest || ref != m_RequestPolygon)
    {
        if (!crowd->requestMoveTarget(m_AgentIndex, ref, nearest))
            return false;
        m_RequestPolygon = ref;
    }
    else if (!crowd->adjustMoveTarget(m_AgentIndex, m_RequestPolygon, nearest))
        return false;
    // The point on the mesh is kept, not the one asked for; Update plans to it again.
    m_Destination = Vector3f(nearest[0], nearest[1], nearest[2]);
    m_Flags &= static_cast<uint8_t>(~kStoppedOnRequest);
    return true;
}

void NavMeshAgent::ResetPath()
{
    if (m_AgentIndex < 0)
    {
        ZENTRO_REPORT("\"ResetPath\" can only be called on an active agent that has been placed on a NavMesh.",
                      kLogModeError, GetInstanceID());
        return;
    }
    if (dtWalkerCrowd* crowd = GetCrowd())
        crowd->resetMoveTarget(m_AgentIndex);
    m_Flags &= static_cast<uint8_t>(~(kStoppedAtDestination | kStoppedOnRequest));
    // With no request on record the next SetDestination files a new one instead of adjusting.
    // m_Destination stays, as Update needs it to plan again.
    m_RequestPolygon = kNoRequest;
}

// Infinity stands for a distance not known, which fails Update's arrival test. Otherwise the
// result is a straight line from the agent, given only when the last corner held ends the path or,
// without corners, when one polygon is left in the corridor.
float NavMeshAgent::GetRemainingDistance()
{
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_AgentIndex < 0)
    {
        ZENTRO_REPORT("\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.", kLogModeError, GetInstanceID());
        return infinity;
    }
    const dtWalker* agent = GetAgent();
    if (agent == nullptr)
        return infinity;
    if (agent->ncorners > 0)
    {
        const int last = agent->ncorners - 1;
        if (agent->cornerFlags[last] & DT_STRAIGHTPATH_END)
            return dtVdist(agent->npos, &agent->cornerVerts[last * 3]);
        return infinity;
    }
    if (agent->corridor.getPathCount() == 1)
        return dtVdist(agent->npos, agent->corridor.getTarget());
    return infinity;
}

void NavMeshAgent::Update(float deltaTime)
{
    dtWalkerCrowd* crowd = GetCrowd();
    if (crowd == nullptr || crowd->getWalkQuery() == nullptr || GetAgent() == nullptr)
        return;
    const float remaining = GetRemainingDistance();
    // The comparison is strict: with a stopping distance of 0 no distance counts as arrived.
    const bool arrived = remaining < m_StoppingDistance && HasPath();
    if (arrived)
        m_Flags |= kStoppedAtDestination;
    else
        m_Flags &= static_cast<uint8_t>(~kStoppedAtDestination);
    if ((m_Flags & kStoppedOnRequest) || arrived)
        crowd->stopAgent(m_AgentIndex);
    else
        crowd->resumeAgent(m_AgentIndex);

    if (m_AutoRepath)
    {
        const dtWalker* agent = crowd->getAgent(m_AgentIndex);
        const bool offMesh = agent->state == DT_WALKER_STATE_OFFMESH;
        // An invalid path is planned again at once. A partial one waits until it is stale and the
        // agent is within its own radius of the end, and not on an off-mesh link.
        if (!IsPathValid() ||
            (!offMesh && IsPathPartial() && IsPathStale() && remaining <= agent->params.radius))
        {
            const Vector3f destination = m_Destination;
            ResetPath();
            SetDestination(destination);
        }
    }
    // Planning again above clears the arrival flag through ResetPath, so a destination just set is
    // not thrown away here.
    if ((m_Flags & kStoppedAtDestination) && !crowd->getAgent(m_AgentIndex)->requestPending)
        ResetPath();

    // The class takes no "OnTransformChanged" (it is not registered), so writing its own Transform
    // through the ordinary setters announces the change to the other components only.
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const dtWalker* agent = crowd->getAgent(m_AgentIndex);
    if (m_Flags & kUpdatePosition)
    {
        Vector3f position(agent->npos[0], agent->npos[1], agent->npos[2]);
        // Both terms contain the Transform's present position, so it cancels and only the offset
        // remains: 0.5 without rotation or scale lifts the object by 0.5.
        if (m_BaseOffset != 0.0f)
            position += transform->TransformPoint(Vector3f(0, m_BaseOffset, 0)) - transform->GetPosition();
        transform->SetPosition(position);
    }
    if (m_Flags & kUpdateRotation)
    {
        UpdateHeading(deltaTime);
        transform->SetRotation(EulerToQuaternion(Vector3f(0, m_Heading, 0)));
    }
}

void NavMeshAgent::UpdateHeading(float deltaTime)
{
    // Infinity marks a heading not taken yet; the first call starts from the Transform's own
    // rotation.
    if (std::isinf(m_Heading))
    {
        Transform* transform = GetTransformPtr();
        m_Heading = transform != nullptr ? QuaternionToEuler(transform->GetRotation()).y : 0.0f;
    }
    const dtWalker* agent = GetAgent();
    if (agent == nullptr)
        return;
    const float* v = agent->vel;
    const float horizontal2 = v[0] * v[0] + v[2] * v[2];
    if (horizontal2 <= 0.001f)
        return;
    const float target = std::atan2(v[0], v[2]);
    float d = target - m_Heading;
    // Wrapped into (-pi, pi] to turn the short way: target 3.0 from heading -3.0 gives 6.0, then
    // about -0.283.
    while (d <= -kPi)
        d += 2.0f * kPi;
    while (d > kPi)
        d -= 2.0f * kPi;
    // Radians per second, growing with the turn left and the speed up to the angular speed. With
    // 0.5 left at speed 3 the rate is 0.5 * 4 = 2.0, under the 2.094 of 120 degrees; a step of
    // 0.02 seconds turns 0.04.
    const float rate = std::min(std::fabs(d) * (std::sqrt(horizontal2) + 1.0f), m_AngularSpeed * kPi / 180.0f);
    const float step = std::min(std::fabs(d), rate * deltaTime);
    m_Heading += d < 0.0f ? -step : step;
}
