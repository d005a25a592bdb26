#include "Runtime/GameCode/BehaviourManager.h"

#include <map>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/GameCode/Behaviour.h"

namespace
{
struct ListPair
{
    IntrusiveList active;
    IntrusiveList pending;
};

BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;

template <class Manager>
Manager& InstanceOf(Manager*& instance)
{
    if (instance == nullptr)
        instance = new Manager;
    return *instance;
}

template <class Manager>
void DeleteManager(Manager*& instance)
{
    delete instance;
    instance = nullptr;
}
}

// Map nodes never move, so the lists inside them keep their addresses while keys are added.
struct BaseBehaviourManager::KeyedLists
    : std::map<int32_t, ListPair, std::less<int32_t>, STLAllocator<std::pair<const int32_t, ListPair>, kMemBaseObject>>
{
};

BaseBehaviourManager::BaseBehaviourManager() : m_Lists(new KeyedLists) {}

// The lists' destructors set every node they still hold unlinked.
BaseBehaviourManager::~BaseBehaviourManager() { delete m_Lists; }

void BaseBehaviourManager::Insert(BehaviourListNode& node, int32_t key)
{
    (*m_Lists)[key].pending.PushBack(node);
}

template <void (Behaviour::*Call)()>
void BaseBehaviourManager::CommonUpdate()
{
    // Keys added by a call during the pass insert map nodes, which leaves the iteration valid;
    // their lists are empty until the next integration.
    for (auto& [key, lists] : *m_Lists)
        lists.active.SpliceAll(lists.pending);

    for (auto& [key, lists] : *m_Lists)
    {
        // Each behaviour goes back to the end of the active list just before its call, so the order
        // survives the pass; whoever leaves during the pass is unlinked from the local or the active
        // list (a destroyed behaviour's node unlinks itself) and is not reached any more.
        IntrusiveList remaining;
        remaining.SpliceAll(lists.active);
        while (!remaining.IsEmpty())
        {
            BehaviourListNode& node = static_cast<BehaviourListNode&>(*remaining.Front());
            lists.active.PushBack(node);
            (node.GetData()->*Call)();
        }
    }
}

void BehaviourManager::Update() { CommonUpdate<&Behaviour::Update>(); }
void FixedBehaviourManager::Update() { CommonUpdate<&Behaviour::FixedUpdate>(); }
void LateBehaviourManager::Update() { CommonUpdate<&Behaviour::LateUpdate>(); }
void UpdateManager::Update() { CommonUpdate<&Behaviour::Update>(); }

BehaviourManager& BehaviourManager::Instance() { return InstanceOf(s_BehaviourManager); }
FixedBehaviourManager& FixedBehaviourManager::Instance() { return InstanceOf(s_FixedBehaviourManager); }
LateBehaviourManager& LateBehaviourManager::Instance() { return InstanceOf(s_LateBehaviourManager); }
UpdateManager& UpdateManager::Instance() { return InstanceOf(s_UpdateManager); }

void CreateBehaviourManagers()
{
    InstanceOf(s_BehaviourManager);
    InstanceOf(s_FixedBehaviourManager);
    InstanceOf(s_LateBehaviourManager);
    InstanceOf(s_UpdateManager);
}

void DestroyBehaviourManagers()
{
    DeleteManager(s_BehaviourManager);
    DeleteManager(s_FixedBehaviourManager);
    DeleteManager(s_LateBehaviourManager);
    DeleteManager(s_UpdateManager);
}
