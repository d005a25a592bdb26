#pragma once
// The update managers: lists of the behaviours that want a per-frame call, called in a stable
// order (ascending key, then joining order) by the player loop. A behaviour joins by inserting one
// of its own list nodes and leaves by unlinking it; both are constant time. A pass is safe against
// behaviours that join or leave under it: a node unlinked during the pass is not called afterwards,
// a node inserted during the pass waits in its key's pending list until the next pass. Main thread
// only.

#include <cstdint>

#include "Runtime/Utilities/IntrusiveList.h"

class Behaviour;

// One behaviour's link into one manager. A behaviour that wants several calls owns one node per
// manager; a node dying unlinks itself. Leaving goes through this class's Unlink (never the plain
// list node's), which moves a running pass that was to visit the node next on to the node after it.
// Its behaviour stays the same while it is linked (passes remember it).
class BehaviourListNode : public ListNode<Behaviour>
{
public:
    explicit BehaviourListNode(Behaviour* behaviour = nullptr) : ListNode<Behaviour>(behaviour) {}
    ~BehaviourListNode() { Unlink(); }

    // Removes the node from its list; nothing when it is not linked.
    void Unlink();
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager();
    // Unlinks every node of every list and frees the lists; the nodes stay with their behaviours.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass: each derived manager calls its own operation of every joined behaviour.
    virtual void Update() = 0;

    // Appends the node to the pending list of the key (its execution order), unlinking it first from
    // wherever it is. The key's lists are created on its first use.
    void Insert(BehaviourListNode& node, int32_t key);

protected:
    // The pass: pending nodes join the end of their key's active list, then each key in ascending
    // order calls Call on every active behaviour (see BehaviourManager.cpp).
    template <void (Behaviour::*Call)()>
    void CommonUpdate();

private:
    struct KeyedLists;
    KeyedLists* m_Lists;
};

// Update of script behaviours that have an Update method.
class BehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
    static BehaviourManager& Instance();
};

// FixedUpdate, once per fixed step: script behaviours with a FixedUpdate method, constant forces
// (key -1).
class FixedBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
    static FixedBehaviourManager& Instance();
};

// LateUpdate of script behaviours that have a LateUpdate method.
class LateBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
    static LateBehaviourManager& Instance();
};

// Update; no component class joins it, the player loop still ticks it.
class UpdateManager final : public BaseBehaviourManager
{
public:
    void Update() override;
    static UpdateManager& Instance();
};

// Create the four process-wide managers in the order BehaviourManager, FixedBehaviourManager,
// LateBehaviourManager, UpdateManager, and delete them in the same order (Behaviour's class set-up
// and clean-up). An Instance asked for outside that span creates its manager on the spot, so a
// behaviour joining early is kept rather than lost.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
