#include "Runtime/GameCode/BehaviourManager.h"

#include <map>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/Prefetch.h"

namespace
{
// Moves on whenever a behaviour node joins or leaves any list (every node, every manager).
uint64_t s_MembershipGeneration = 1;

// One node of an active list as a pass found it, with its behaviour.
struct DispatchEntry
{
    IntrusiveListNode* node;
    Behaviour* behaviour;
};

// How many behaviours ahead of the one being called a pass over a dispatch array fetches. A short
// call (a native Update of a few instructions) takes a few nanoseconds, far less than a fetch from
// the outer caches, so the fetch has to start many calls ahead for the behaviour to be there in
// time; a call into a script is long enough that the fetched lines wait in the nearer caches.
constexpr size_t kPrefetchDistance = 16;

struct ListPair
{
    IntrusiveList active;
    IntrusiveList pending;
    // The active list's nodes in order, made by a pass that walked the list while no node joined or
    // left anywhere; valid while the membership generation is still dispatchGeneration. A pass then
    // reads the nodes from here: following the links is a chain of dependent loads, which costs far
    // more than the calls themselves once the behaviours are out of the nearest caches.
    // kPrefetchDistance entries that are never called follow the nodes: each names the list's end
    // and the last behaviour, so that the pass reads the node after each one and the behaviour to
    // fetch ahead without testing for the end of the array.
    dynamic_array<DispatchEntry> dispatch{kMemBaseObject};
    uint64_t dispatchGeneration = 0;
};

// A pass in progress over one active list: the node it calls next. Passes nest when a call runs
// another manager's pass; the innermost is first.
struct PassCursor
{
    IntrusiveListNode* next;
    PassCursor* outer;
};

PassCursor* s_Passes = nullptr;

// A pass over a dispatch array asks for a behaviour kPrefetchDistance calls ahead while the current
// one's call runs: the behaviours lie apart in memory, and the first thing a call does is read its
// behaviour's state (the class's pointer and the flags it checks, all in its Behaviour part), which
// otherwise waits for the cache once per behaviour.
inline void PrefetchBehaviour(const Behaviour* behaviour)
{
    PrefetchObject(behaviour);
}

// Registers a pass's cursor for as long as the pass walks one list.
class ScopedPassCursor
{
public:
    explicit ScopedPassCursor(IntrusiveListNode* first) : m_Cursor{first, s_Passes} { s_Passes = &m_Cursor; }
    ~ScopedPassCursor() { s_Passes = m_Cursor.outer; }
    ScopedPassCursor(const ScopedPassCursor&) = delete;
    ScopedPassCursor& operator=(const ScopedPassCursor&) = delete;

    PassCursor& Get() { return m_Cursor; }

private:
    PassCursor m_Cursor;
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
    // Passes of this manager running (a call may run the same manager's pass again).
    int passDepth = 0;
};

BaseBehaviourManager::BaseBehaviourManager() : m_Lists(new KeyedLists) {}

// The lists' destructors set every node they still hold unlinked.
BaseBehaviourManager::~BaseBehaviourManager() { delete m_Lists; }

void BehaviourListNode::Unlink()
{
    if (!IsLinked())
        return;
    ++s_MembershipGeneration;
    for (PassCursor* pass = s_Passes; pass != nullptr; pass = pass->outer)
        if (pass->next == this)
            pass->next = m_Next;
    IntrusiveListNode::Unlink();
}

void BaseBehaviourManager::Insert(BehaviourListNode& node, int32_t key)
{
    // Leaving first tells a running pass; the list's own unlinking would not.
    node.Unlink();
    ++s_MembershipGeneration;
    (*m_Lists)[key].pending.PushBack(node);
}

template <void (Behaviour::*Call)()>
void BaseBehaviourManager::CommonUpdate()
{
    // Keys added by a call during the pass insert map nodes, which leaves the iteration valid;
    // their lists are empty until the next integration.
    for (auto& [key, lists] : *m_Lists)
        if (!lists.pending.IsEmpty())
        {
            lists.active.SpliceAll(lists.pending);
            lists.dispatchGeneration = 0;
        }

    // A pass run from inside a call of this manager's pass neither uses nor makes dispatch arrays:
    // the outer pass may be reading or filling them.
    const bool outermost = m_Lists->passDepth++ == 0;
    for (auto& [key, lists] : *m_Lists)
    {
        // The active list keeps its order. The cursor names the node after the one being called; a
        // behaviour that leaves during the pass unlinks its node (a destroyed behaviour's node
        // unlinks itself), which moves the cursor past it, so it is not reached any more. Joining
        // goes to the pending list, never to the active one.
        IntrusiveList& active = lists.active;
        ScopedPassCursor scoped(active.Front());
        PassCursor& cursor = scoped.Get();
        const uint64_t generation = s_MembershipGeneration;
        bool filling = false;
        if (outermost && lists.dispatchGeneration == generation)
        {
            // Nothing joined or left since the array was made: it holds exactly the list. Once a
            // call changes any membership, the walk goes on by the links from the cursor.
            // The node after each one is the next entry's, so the nodes themselves are not read.
            const DispatchEntry* entry = lists.dispatch.data();
            const DispatchEntry* const end = entry + (lists.dispatch.size() - kPrefetchDistance);
            while (entry != end && s_MembershipGeneration == generation)
            {
                Behaviour* behaviour = entry->behaviour;
                PrefetchBehaviour(entry[kPrefetchDistance].behaviour);
                ++entry;
                cursor.next = entry->node;
                (behaviour->*Call)();
            }
            if (s_MembershipGeneration == generation)
                continue;
        }
        else if (outermost)
        {
            lists.dispatchGeneration = 0;
            lists.dispatch.resize(0);
            filling = true;
        }
        while (cursor.next != active.End())
        {
            BehaviourListNode& node = static_cast<BehaviourListNode&>(*cursor.next);
            cursor.next = node.m_Next;
            if (filling)
                filling = lists.dispatch.push_back({&node, node.GetData()});
            (node.GetData()->*Call)();
        }
        // The array is the list only when the whole walk ran with nobody joining or leaving.
        if (filling && s_MembershipGeneration == generation && !lists.dispatch.empty())
        {
            const DispatchEntry last = {active.End(), lists.dispatch.back().behaviour};
            for (size_t i = 0; i < kPrefetchDistance && filling; ++i)
                filling = lists.dispatch.push_back(last);
            if (filling)
                lists.dispatchGeneration = generation;
        }
    }
    --m_Lists->passDepth;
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
