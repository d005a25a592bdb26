#pragma once
// Game objects and components. A game object is a named container of components with a layer, a
// tag and an active switch; each component belongs to at most one game object. Active game
// objects are linked into one of two process-wide lists (tagged and untagged). Main thread only.
//
// Components are attached with GameObject::AddComponentInternal and detached with
// GameObject::RemoveComponentAtIndex; the rules around them (requirements, refusals, destruction)
// belong to the callers. Every walk over the component list that calls out (activation,
// deactivation, messages, mask changes) tolerates the list changing under it and the game object
// being destroyed by a callee.

#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TaggedObjectPointer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class MessageIdentifier;
struct MessageData;

namespace Zentro
{
class GameObject;
class Component;

// Bits of the supported-message masks: which frequent messages some component wants.
enum SupportedMessageBits : int32_t
{
    kSupportsCollisionStay = 1,
    kSupportsCollisionEnterOrExit = 2,
    kSupportsTransformChanged = 8,
    kSupportsWillRenderObject = 16,
};

// The components of one game object that a delivery passes over, decided from the game object's
// own list without touching them: those whose stored class derives from baseClassID (none for
// kNoClassID) and the one component named (none for null). For a sender that knows those
// receivers' handlers would ignore the message (the physics manager's pose write-back).
struct MessageExclusion
{
    static constexpr int32_t kNoClassID = -1;
    int32_t baseClassID = kNoClassID;
    const Component* component = nullptr;
};

// The modes Component::Deactivate and GameObject::MakeInactive are called with.
enum DeactivateMode : int32_t
{
    kDeactivateByRequest = 0,
    // The level loader's, for kept game objects while the level they were in is replaced: what a
    // component runs (coroutines, playback) is to go on once the object is active again.
    kDeactivateForLevelChange = 1,
    kDeactivateForComponentDestruction = 2,
    kDeactivateForGameObjectDestruction = 3,
};

class Component : public EditorExtension
{
public:
    static constexpr int32_t kClassID = ClassID::kComponent;

    Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    // The game object's name; the class name while unattached.
    const char* GetName() const override;
    // Names the game object; nothing while unattached.
    void SetName(const char* name) override;
    void ResetAfterCopy() override;
    void OnLoadedOrCreated(int32_t /*mode*/) override {}
    // After loading: a component whose game object does not list it is added to that list.
    void CheckConsistency() override;
    ZENTRO_DECLARE_TRANSFER()

    // --- Virtual operations, in slot order ---
    // Bits of SupportedMessageBits this component wants.
    virtual int32_t GetSupportedMessages() { return 0; }
    // The game object's combined mask changed.
    virtual void SupportedMessagesDidChange(int32_t /*mask*/) {}
    // Once, when the game object's destruction begins (after its deactivation).
    virtual void WillDestroyComponent() {}
    // The game object becomes inactive (a DeactivateMode).
    virtual void Deactivate(int32_t /*mode*/) {}

    // The owner, resolved (loaded when needed); null when unattached.
    GameObject* GetGameObject() const;
    // The owner's instance ID without resolving it; 0 when unattached.
    int32_t GetGameObjectInstanceID() const { return m_GameObject.GetInstanceID(); }
    inline bool IsGameObjectActive() const;

    // Calls this component's handler of the message: its class's native handler, else its generic
    // one; nothing when its class does not take the message.
    void DeliverMessage(const MessageIdentifier& message, MessageData& data);
    // Sends the message to the owner's components; nothing while unattached.
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    static void RegisterClassInfo();

protected:
    // Posts the "OnDestroyedComponent" notification for this component first.
    ~Component() override;

private:
    friend class GameObject;

    // Every change of m_GameObject goes through here (see GameObject::GetReceiverGeneration).
    void SetOwnerWord(TaggedObjectPointer owner);
    GameObject* ResolveOwner() const;

    // Resolved and overwritten with the game object's address on first use, hence mutable; an
    // object of another class stays named by its ID.
    mutable TaggedObjectPointer m_GameObject;
    // m_GameObject holds the address of an object already found to be a game object: it is used
    // without the class check. Cleared by every change of the word; an ID word never has it.
    mutable bool m_OwnerChecked = false;
};

class GameObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = ClassID::kGameObject;

    // Attaches missing components during the load-time repair (the component utilities install
    // their class-ID form of adding a component at start-up). Returns the component or null.
    using AddComponentFunction = Component* (*)(GameObject& gameObject, int32_t classID);
    // Collects the game objects of the transform hierarchy below and including root, each child
    // before its parent (the transform hierarchy installs it at start-up).
    using HierarchyCollector = void (*)(GameObject& root, dynamic_array<GameObject*>& childrenFirst);

    GameObject(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void Reset() override;
    void ResetAfterCopy() override;
    void SetHideFlags(int32_t flags) override;
    // Recomputes the mask, then links the game object at the end of its active list when active
    // and not an asset's.
    void OnLoadedOrCreated(int32_t mode) override;
    // After loading: drops entries that cannot be loaded or belong elsewhere, re-attaches
    // components with a missing owner and adds a missing transform.
    void CheckConsistency() override;
    ZENTRO_DECLARE_TRANSFER()

    // --- Queries; they read the stored class IDs and resolve only the component they return ---
    Component* FindComponentExactClass(int32_t classID);
    Component* FindComponentOfClass(int32_t classID);
    int32_t CountComponentsOfClass(int32_t classID) const;
    // The component's position in the list, or -1 (compared without resolving the entries).
    int32_t GetComponentIndex(const Component* component) const;
    int32_t GetComponentCount() const { return static_cast<int32_t>(m_Component.size()); }
    // The stored class ID of an entry; -1 for an index outside the list.
    int32_t GetComponentClassIDAt(int32_t index) const;
    // The entry's component, resolved; null for an index outside the list or one that does not
    // resolve to a component.
    Component* GetComponentAt(int32_t index);
    // The entry's instance ID without resolving (or loading) it; 0 for an index outside the list.
    int32_t GetComponentInstanceIDAt(int32_t index) const;

    // --- Changes ---
    // Appends the component, gives it this game object's hide flags and this owner, wakes it (8
    // when active, else 0), sends "OnDidAddComponent" and recomputes the mask.
    void AddComponentInternal(Component* component);
    // The load-time repair of a component whose game object does not list it: appends it as
    // AddComponentInternal does, but neither wakes it nor sends "OnDidAddComponent". The loader
    // wakes it once its repairs are done; waking it here would run it before the repairs of the
    // objects it reaches (a child loop not yet broken) and wake it twice.
    void AddLoadedComponent(Component* component);
    // Erases the entry, clears the removed component's owner and recomputes the mask.
    void RemoveComponentAtIndex(int32_t index);

    uint32_t GetLayer() const { return m_Layer; }
    // Layers 32 and above are refused with an error; otherwise "OnLayersChanged" is sent.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    // Moves an active game object to the end of the list of the new tag; sends "OnLayersChanged".
    void SetTag(uint16_t tag);

    bool IsActive() const { return m_IsActive; }
    void Activate();
    void MakeInactive(int32_t mode);
    // The whole transform hierarchy below and including this game object.
    void SetActiveRecursively(bool active);

    bool IsDestroying() const { return isDestroying; }
    // Marks the game object as being destroyed, deactivates it (mode 3) and tells every component.
    void WillDestroyGameObject();

    // -1 while not computed.
    int32_t GetSupportedMessages() const { return supportedMessages; }
    // Recomputes the mask (left at -1 while inactive or being destroyed) and tells every component
    // when it changed.
    void UpdateSupportedMessages();
    // Every loaded component that names this game object stops naming it and the list is emptied,
    // without loading, waking or telling anything: after it the game object and its components
    // may be deleted in any order (objects deleted one by one at shut-down).
    void DetachAllComponents();
    // Computes and stores the mask without telling anybody.
    int32_t ComputeSupportedMessages();

    // A process-wide count that moves on whenever some game object may have become a receiver of
    // "OnTransformChanged" (its mask became -1 or gained kSupportsTransformChanged), a component
    // changed its game object, or (through AdvanceReceiverGeneration) the transform hierarchy
    // gained a child. The transform hierarchy skips a subtree it found without receivers only
    // while the count has not moved since. Never 0. The loading thread moves it too (it reads
    // objects); walks run on the main thread.
    static uint64_t GetReceiverGeneration() { return s_ReceiverGeneration.load(std::memory_order_relaxed); }
    static void AdvanceReceiverGeneration() { s_ReceiverGeneration.fetch_add(1, std::memory_order_relaxed); }

    // Delivers the message to every component whose class takes it, in list order; components
    // added meanwhile are visited too.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    // As SendMessageAny, passing over the excluded components (they are not even resolved). False
    // when no component received the message (then nothing ran and the game object still lives).
    bool SendMessageExcept(const MessageIdentifier& message, MessageData& data, const MessageExclusion& excluded);
    bool WillHandleMessage(const MessageIdentifier& message);

    // The two lists of active game objects; their nodes are ListNode<GameObject>.
    static IntrusiveList& GetActiveTaggedGameObjects();
    static IntrusiveList& GetActiveUntaggedGameObjects();

    static void SetAddComponentFunction(AddComponentFunction function);
    static void SetHierarchyCollector(HierarchyCollector collector);

    static void RegisterClassInfo();

protected:
    // Unlinks the game object; does not destroy its components.
    ~GameObject() override;

private:
    struct ComponentEntry
    {
        int32_t classID;
        TaggedObjectPointer component;
    };
    // A walk over the component list in progress (see GameObject.cpp).
    struct ComponentCursor;
    friend struct ComponentCursor;

    Component* ResolveEntry(size_t index);
    // Calls visit (Component&) for every entry that resolves, in list order, tolerating changes of
    // the list; false when the game object was destroyed during the walk (then stop touching it).
    template <class Visit>
    bool VisitComponents(Visit&& visit);
    // The delivery both senders share; skip (const ComponentEntry&) leaves an entry out. False when
    // nothing received the message.
    template <class Skip>
    bool DeliverToComponents(const MessageIdentifier& message, MessageData& data, Skip&& skip);
    void EraseEntry(size_t index);
    // The attach steps both ways of adding a component share: appends the entry (reports and
    // returns false when out of memory), then gives the component this game object's hide flags
    // and this owner. Neither wakes it nor sends a message.
    bool AppendComponent(Component* component);
    // At the end of the active list of its tag; a persistent game object (an asset's) is in none.
    void LinkIntoActiveList();
    template <class TransferFunction>
    void TransferComponents(TransferFunction& transfer);

    static inline std::atomic<uint64_t> s_ReceiverGeneration{1};

    dynamic_array<ComponentEntry> m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    bool isDestroying = false;
    int32_t supportedMessages = 0;
    std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemSTL>> m_Name;
    ListNode<GameObject> activeListNode;
    ComponentCursor* m_Cursors = nullptr;
};

inline GameObject* Component::GetGameObject() const
{
    if (m_OwnerChecked)
        return static_cast<GameObject*>(reinterpret_cast<Object*>(m_GameObject.GetWord()));
    return ResolveOwner();
}

inline bool Component::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}
}

// The world counts as playing at all times.
inline bool IsPlayModeActive() { return true; }
