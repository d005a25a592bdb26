#pragma once
// The component that lets a game object walk the navigation mesh: it owns one agent of the
// runtime's crowd, turns destinations into move requests, decides each frame whether the agent has
// arrived, must stop or plan again, and writes the agent's position and heading into the Transform.
// The class is not registered with the player (no scene of this game holds one).

#include <cstdint>
#include <limits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/NavMesh/NavigationRuntime.h"

class Transform;

class NavMeshAgent : public Zentro::Component, public NavMeshAgentOwner
{
public:
    static constexpr int32_t kClassID = ClassID::kNavMeshAgent;
    enum Flags : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2,
        kStoppedAtDestination = 4,
        kStoppedOnRequest = 8,
    };

    NavMeshAgent(MemoryLabel label, ObjectCreationMode mode);
    int32_t GetClassID() const override { return kClassID; }

    // Places the agent on the runtime's crowd at the Transform's position, with the crowd parameters
    // given (the owner is this component); false when there is no crowd or it refused the agent.
    bool AddToCrowd(const dtWalkerParams& params);
    void RemoveFromCrowd();

    bool SetDestination(const Vector3f& target);
    void ResetPath();
    float GetRemainingDistance();
    void Update(float deltaTime);

    // NavMeshAgentOwner: the runtime's per-frame step and its notice that the crowd agent is gone.
    void UpdateFromCrowd(float deltaTime) override { Update(deltaTime); }
    void OnCrowdAgentDetached() override;

    int32_t GetCrowdAgentIndex() const { return m_AgentIndex; }
    const Vector3f& GetDestination() const { return m_Destination; }
    float GetHeading() const { return m_Heading; }
    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags) { m_Flags = flags; }
    void SetBaseOffset(float offset) { m_BaseOffset = offset; }
    void SetAngularSpeed(float degreesPerSecond) { m_AngularSpeed = degreesPerSecond; }
    void SetStoppingDistance(float distance) { m_StoppingDistance = distance; }
    void SetAutoRepath(bool repath) { m_AutoRepath = repath; }

    bool HasPath() const;
    bool IsPathValid() const;
    bool IsPathPartial() const;
    bool IsPathStale() const;

protected:
    ~NavMeshAgent() override;

private:
    static constexpr dtPolyRef kNoRequest = 0xffffffffu;

    dtWalkerCrowd* GetCrowd() const;
    const dtWalker* GetAgent() const;
    Transform* GetTransformPtr() const;
    void UpdateHeading(float deltaTime);

    Vector3f m_Destination = Vector3f(0, 0, 0);
    float m_BaseOffset = 0.0f;
    float m_AngularSpeed = 120.0f;
    float m_Heading = std::numeric_limits<float>::infinity();
    float m_StoppingDistance = 0.0f;
    int32_t m_AgentIndex = -1;
    dtPolyRef m_RequestPolygon = kNoRequest;
    bool m_AutoRepath = true;
    uint8_t m_Flags = kUpdatePosition | kUpdateRotation;
};
