#pragma once
// The project-wide manager (slot 8) that drives every active animation component once per frame,
// or once per fixed step for components that animate physics. It keeps two lists of the nodes
// embedded in the components and walks one of them each time the player loop calls it.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

// What the manager drives: a component with a node of its own and one update operation.
class AnimationManagerClient
{
public:
    virtual void UpdateAnimation(double time) = 0;

    ListNode<AnimationManagerClient> m_AnimationManagerNode{this};

protected:
    ~AnimationManagerClient() = default;
};

class AnimationManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kAnimationManager;

    AnimationManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    // Walks the fixed-step list inside a fixed step (as the time manager says), else the per-frame list.
    void Update();

    // A component is in at most one list; adding it again moves it.
    void AddToManager(AnimationManagerClient& client, bool animatePhysics);
    static void RemoveFromManager(AnimationManagerClient& client);

    static void RegisterClassInfo();

    IntrusiveList m_UpdateList;
    IntrusiveList m_FixedUpdateList;

protected:
    ~AnimationManager() override;
};

// The manager in slot 8, or null.
AnimationManager* GetAnimationManager();
// The player loop's animation hook: runs the manager's update when there is one.
void UpdateAnimationManager(bool insideFixedStep);
