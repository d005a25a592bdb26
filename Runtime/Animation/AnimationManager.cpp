/*
 * Runs the animation update for the components linked into two intrusive lists, one walked inside
 * a fixed step and one outside it. UpdateAnimationManager finds the manager and calls Update,
 * which reads the time once and passes the same value to each component it visits. Components are
 * linked through a node of their own, so joining, moving and leaving need no search.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"

AnimationManager::AnimationManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

AnimationManager::~AnimationManager()
{
    m_UpdateList.Clear();
    m_FixedUpdateList.Clear();
}

template <class TransferFunction>
void AnimationManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(AnimationManager)

void AnimationManager::Update()
{
    TimeManager* timeManager = GetTimeManager();
    if (timeManager == nullptr)
        return;
    const double time = timeManager->GetCurTime();
    IntrusiveList& list = timeManager->IsInsideFixedStep() ? m_FixedUpdateList : m_UpdateList;
    // Each component goes back to the real list before its update, so one that unlinks itself (or
    // another) during the walk is simply not visited, and one linked meanwhile waits for the next walk.
    IntrusiveList pending;
    pending.SpliceAll(list);
    while (!pending.IsEmpty())
    {
        IntrusiveListNode* node = pending.Front();
        // PushBack takes the node out of pending, so the walk shrinks by one each round and ends
        // even if a component adds itself again.
        list.PushBack(*node);
        static_cast<ListNode<AnimationManagerClient>*>(node)->GetData()->UpdateAnimation(time);
    }
    pending.Clear();
}

void AnimationManager::AddToManager(AnimationManagerClient& client, bool animatePhysics)
{
    (animatePhysics ? m_FixedUpdateList : m_UpdateList).PushBack(client.m_AnimationManagerNode);
}

void AnimationManager::RemoveFromManager(AnimationManagerClient& client)
{
    // The node knows its own neighbours, so this also works while the component waits in the
    // pending list of a running walk.
    client.m_AnimationManagerNode.Unlink();
}

void AnimationManager::RegisterClassInfo()
{
    // The base class is registered just when it is not there yet, so it is not added twice.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "AnimationManager",
                         static_cast<int32_t>(sizeof(AnimationManager)), &Object::ProduceInstance<AnimationManager>,
                         false);
}

AnimationManager* GetAnimationManager()
{
    GameManager* manager = GetManagerSlot(kAnimationManagerSlot);
    if (manager == nullptr || !Object::InheritsFromClass(manager, AnimationManager::kClassID))
        return nullptr;
    return static_cast<AnimationManager*>(manager);
}

void UpdateAnimationManager(bool /*insideFixedStep*/)
{
    if (AnimationManager* manager = GetAnimationManager())
        manager->Update();
}
