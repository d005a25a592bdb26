/*
 * Implements game objects, the components they hold and the messages that pass between them. Each
 * side names the other by a word that holds either an address or an instance ID: reading a file
 * leaves IDs, and ResolveEntry and ResolveOwner turn them into addresses on use. Activation,
 * destruction and message delivery walk the component list with cursors stacked on the game
 * object, because a callee may change the list or destroy its owner. CheckConsistency repairs
 * mismatches between the two sides, and the supported-message mask is recomputed after the list
 * changes.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace Zentro
{
namespace
{
// Hide flags given to a loaded component that another game object owns.
constexpr int32_t kHideFlagsOfForeignComponent = 13;
// Meta flags of the references between a game object and its components (0x10000 is carried for
// the editor that made the data).
constexpr int32_t kOwnershipReferenceFlags = 0x10000 | kCollectReferenceFlag | kEditorFieldFlag;

// While this is null, CheckConsistency reports a missing transform but adds none.
GameObject::AddComponentFunction s_AddComponentFunction = nullptr;
// While this is null, SetActiveRecursively treats the game object as a subtree of one.
GameObject::HierarchyCollector s_HierarchyCollector = nullptr;

// The null ID gives a default-built pointer instead of one made from an ID, so an empty reference
// has a single form.
TaggedObjectPointer ReferenceFromInstanceID(int32_t instanceID)
{
    return instanceID != kNullInstanceID ? TaggedObjectPointer::FromInstanceID(instanceID) : TaggedObjectPointer();
}

// A reference read from a file can name an object of any class, so the class is checked before the
// cast; a mismatch gives null.
Component* AsComponent(Object* object)
{
    return Object::InheritsFromClass(object, Component::kClassID) ? static_cast<Component*>(object) : nullptr;
}

// A transform change reaches a game object whose mask is -1 (computed on the way) or has the bit.
bool ReceivesTransformChanges(int32_t mask) { return mask == -1 || (mask & kSupportsTransformChanged) != 0; }

// True only for the step from not receiving to receiving. Going from 0 to a mask with the bit
// counts; going from -1 to that mask does not, because -1 already receives.
bool BecomesTransformChangeReceiver(int32_t oldMask, int32_t newMask)
{
    return !ReceivesTransformChanges(oldMask) && ReceivesTransformChanges(newMask);
}

GameObject* AsGameObject(Object* object)
{
    return Object::InheritsFromClass(object, GameObject::kClassID) ? static_cast<GameObject*>(object) : nullptr;
}

// One (class ID, component) entry as files hold it.
struct ComponentReference
{
    ZENTRO_DECLARE_TRANSFER_STRUCT(pair)

    int32_t classID = 0;
    PPtr<Component> component;
};

template <class TransferFunction>
void ComponentReference::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(classID, "first", "SInt32");
    transfer.Transfer(component, "second");
}
}

// A walk over a game object's component list in progress. Walks nest (a callee may walk the same
// list), so the cursors form a stack on the game object. Erasing an entry before a cursor's next
// position moves the cursor back, so no entry is skipped or visited twice; the game object's
// destructor clears gameObject, so a walk whose game object died stops without touching it.
struct GameObject::ComponentCursor
{
    // The game object holds the cursor's address only while the cursor lives: the destructor takes
    // it off the stack again (the compiler cannot see that through the walks).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    // Puts the cursor at the head of the stack, so the innermost walk comes first and outer leads
    // to the walks around it.
    explicit ComponentCursor(GameObject& owner) : gameObject(&owner), outer(owner.m_Cursors) { owner.m_Cursors = this; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ~ComponentCursor()
    {
        // The game object died during the walk, so there is no stack left to leave.
        if (gameObject == nullptr)
            return;
        for (ComponentCursor** link = &gameObject->m_Cursors; *link != nullptr; link = &(*link)->outer)
            if (*link == this)
            {
                *link = outer;
                break;
            }
    }
    // A copy would not be on the game object's stack, so it would miss both erasures and the game
    // object's death.
    ComponentCursor(const ComponentCursor&) = delete;
    ComponentCursor& operator=(const ComponentCursor&) = delete;

    bool IsAlive() const { return gameObject != nullptr; }

    // Null once the game object has been destroyed; the walk must then touch none of its members.
    GameObject* gameObject;
    ComponentCursor* outer;
    // The index to visit next, one past the entry being visited. EraseEntry relies on this when it
    // decides which cursors to move back.
    size_t next = 0;
};

// --- Component ---

Component::~Component() { PostNotification(kOnDestroyedComponent, this); }

// Although const, this rewrites the cached owner word. m_OwnerChecked becomes true only when the
// word is the address of an object whose class was verified, so a missing or foreign owner is
// looked up again.
GameObject* Component::ResolveOwner() const
{
    Object* resolved = m_GameObject.Resolve();
    GameObject* owner = AsGameObject(resolved);
    // Only a game object's address is kept: an object of another class could be deleted while
    // this component still names it. The word names it by its ID again.
    if (resolved != nullptr && owner == nullptr)
        m_GameObject = TaggedObjectPointer::FromInstanceID(resolved->GetInstanceID());
    // Resolving left the word holding the owner's address (or null).
    m_OwnerChecked = owner != nullptr && m_GameObject.GetWord() == reinterpret_cast<uintptr_t>(owner);
    return owner;
}

void Component::SetOwnerWord(TaggedObjectPointer owner)
{
    // The receiver generation advances whenever the word differs, so senders that remember
    // receivers look again. An ID and an address naming the same game object also differ, so
    // replacing one by the other advances it too.
    if (owner.GetWord() != m_GameObject.GetWord())
        GameObject::AdvanceReceiverGeneration();
    m_GameObject = owner;
    // The new word may name anything until ResolveOwner has checked its class.
    m_OwnerChecked = false;
}

const char* Component::GetName() const
{
    // A component has no name of its own. It shows its game object's name, or its class name while
    // it has no owner, and SetName without an owner does nothing.
    if (const GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return Object::ClassNameOfInstance(this);
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
}

void Component::ResetAfterCopy()
{
    EditorExtension::ResetAfterCopy();
    // The copy starts without an owner; AppendComponent sets the word when the copy is added to a
    // game object.
    SetOwnerWord(TaggedObjectPointer());
}

void Component::CheckConsistency()
{
    // A null owner with an instance ID left in the word has two possible causes: no live object
    // has that ID, which is left as it is, or the ID names an object that is not a game object.
    // The lookup below tells them apart.
    GameObject* gameObject = GetGameObject();
    const Object* named = gameObject == nullptr && m_GameObject.HoldsInstanceID()
                              ? InstanceIDToObject(m_GameObject.GetInstanceID())
                              : nullptr;
    if (named != nullptr)
    {
        // The reference names an object of another class (level and asset files swapped or
        // damaged): nothing may take that object for the owner, so the component is detached.
        ErrorStringObject(FormatString("CheckConsistency: the game object of component %s is %s (instance ID %d), "
                                       "which is no GameObject. Detaching the component.",
                                       Object::ClassNameOfInstance(this), Object::ClassNameOfInstance(named),
                                       named->GetInstanceID()),
                          static_cast<const Object*>(this));
        SetOwnerWord(TaggedObjectPointer());
        return;
    }
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) != -1)
        return;
    ErrorStringObject(FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.",
                                   Object::ClassNameOfInstance(this)),
                      gameObject);
    // The component was loaded, not newly added, so it is only listed: it gets no wake-up call and
    // no kOnDidAddComponent message.
    gameObject->AddLoadedComponent(this);
}

void Component::DeliverMessage(const MessageIdentifier& message, MessageData& data)
{
    // The receiver's own class decides, not the class ID its game object stored for it.
    const MessageHandler& handler = MessageHandler::Instance();
    const int32_t classID = GetClassID();
    // DeliverToComponents has already filtered by the stored class ID, which can differ from the
    // real one in damaged data, so the check is repeated with the real class.
    if (!handler.HasHandler(classID, message.messageID))
        return;
    // A native handler belongs to one class and one message and goes first. The generic handler
    // belongs to the class alone and takes the messages that have no native handler.
    if (MessageHandlerFunction native = handler.GetNativeHandler(classID, message.messageID))
        native(this, message.messageID, &data);
    else if (MessageHandlerFunction generic = handler.GetGenericHandler(classID))
        generic(this, message.messageID, &data);
}

void Component::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    // The message goes to every component of the game object that handles it, including this one.
    // Without an owner it is dropped.
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessageAny(message, data);
}

template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    // A copy between live objects leaves out the ownership reference, just as GameObject::Transfer
    // leaves out the component list.
    if (transfer.GetFlags() & kCopyingLiveObjects)
        return;
    PPtr<GameObject> owner;
    if constexpr (!TransferFunction::IsReading())
        owner.SetInstanceID(m_GameObject.GetInstanceID());
    transfer.Transfer(owner, "m_GameObject", kOwnershipReferenceFlags);
    // Reading stores only the instance ID, because the owner may not be loaded yet; it is resolved
    // on first use.
    if constexpr (TransferFunction::IsReading())
        SetOwnerWord(ReferenceFromInstanceID(owner.GetInstanceID()));
    else if constexpr (TransferFunction::IsRemapping())
    {
        // An unchanged ID leaves the word alone. Writing it anyway would replace a resolved
        // address by an ID, clear m_OwnerChecked and advance the receiver generation for nothing.
        if (transfer.IsWritingBack() && owner.GetInstanceID() != m_GameObject.GetInstanceID())
            SetOwnerWord(ReferenceFromInstanceID(owner.GetInstanceID()));
    }
}

void Component::RegisterClassInfo()
{
    if (Object::FindClassInfo(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClassInfo();
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "Component", static_cast<int32_t>(sizeof(Component)),
                         &Object::ProduceInstance<Component>, false);
}

// --- GameObject ---

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(kMemBaseObject), activeListNode(this)
{
}

GameObject::~GameObject()
{
    activeListNode.Unlink();
    // Tells every walk in progress, from the innermost to the outermost, that its game object is
    // gone. Their loops and destructors test for this before they use any member.
    for (ComponentCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
        cursor->gameObject = nullptr;
    m_Cursors = nullptr;
}

IntrusiveList& GameObject::GetActiveTaggedGameObjects()
{
    // Never destroyed: game objects may still unlink themselves while the process exits.
    static IntrusiveList* list = new IntrusiveList;
    return *list;
}

IntrusiveList& GameObject::GetActiveUntaggedGameObjects()
{
    static IntrusiveList* list = new IntrusiveList;
    return *list;
}

void GameObject::SetAddComponentFunction(AddComponentFunction function) { s_AddComponentFunction = function; }
void GameObject::SetHierarchyCollector(HierarchyCollector collector) { s_HierarchyCollector = collector; }

void GameObject::LinkIntoActiveList()
{
    // A game object of an asset (a prefab kept in a file keeps its saved active flag) is not in the
    // scene: finding game objects by tag or by path never returns it, only its copies.
    if (IsPersistent())
    {
        activeListNode.Unlink();
        return;
    }
    // Reset and SetTag call this for a node that is already linked and rely on PushBack to move
    // it: changing the tag from 0 to 5 takes it from the untagged to the tagged list.
    IntrusiveList& list = m_Tag != 0 ? GetActiveTaggedGameObjects() : GetActiveUntaggedGameObjects();
    list.PushBack(activeListNode);
}

// Gives the component of one entry, loading it when the entry still holds an instance ID. The
// result is null when the index is past the end, the component cannot be loaded or the object is
// no component, so callers have to check it.
Component* GameObject::ResolveEntry(size_t index)
{
    if (index >= m_Component.size())
        return nullptr;
    // An entry that holds an address needs no loading, so the list cannot change here and the
    // entry is used in place.
    if (!m_Component[index].component.HoldsInstanceID())
        return AsComponent(m_Component[index].component.Resolve());
    // Loading the component may change this list (its repair can append to it, which moves the
    // array): a copy is resolved and stored back only where the entry still holds the same word.
    TaggedObjectPointer word = m_Component[index].component;
    const uintptr_t before = word.GetWord();
    Object* object = word.Resolve();
    if (index < m_Component.size() && m_Component[index].component.GetWord() == before)
        m_Component[index].component = word;
    return AsComponent(object);
}

// Calls visit for each component that resolves. The size is read again at every step, so
// components appended during the walk are visited too. Returns false when the game object died on
// the way, and the caller must then leave its members alone.
template <class Visit>
bool GameObject::VisitComponents(Visit&& visit)
{
    ComponentCursor cursor(*this);
    while (cursor.next < m_Component.size())
    {
        // The position advances before the visit. If the component at index 1 removes itself, next
        // goes from 2 back to 1, where the following entry now lies.
        Component* component = ResolveEntry(cursor.next++);
        if (component == nullptr)
            continue;
        visit(*component);
        if (!cursor.IsAlive())
            return false;
    }
    return true;
}

void GameObject::EraseEntry(size_t index)
{
    const size_t count = m_Component.size();
    if (index >= count)
        return;
    ComponentEntry* entries = m_Component.data();
    // Closes the gap by moving the entries behind it as raw memory: erasing index 1 of 5 moves 3
    // entries. This requires that ComponentEntry stays free of members that cannot be moved
    // bytewise.
    memmove(static_cast<void*>(entries + index), entries + index + 1, (count - index - 1) * sizeof(ComponentEntry));
    m_Component.resize(count - 1);
    // Outer walks are corrected as well. With index 1 erased, a cursor at 2 moves to 1, while a
    // cursor at 1 stays, because the entry it has yet to visit slid into that place.
    for (ComponentCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
        if (index < cursor->next)
            --cursor->next;
}

void GameObject::DetachAllComponents()
{
    // A component may name this game object by address or by instance ID, so both words are
    // prepared. A listed component that names another owner matches neither and keeps its word.
    const uintptr_t self = reinterpret_cast<uintptr_t>(static_cast<Object*>(this));
    const uintptr_t selfByID = TaggedObjectPointer::FromInstanceID(GetInstanceID()).GetWord();
    for (const ComponentEntry& entry : m_Component)
    {
        // Only loaded components are detached: nothing is loaded for this.
        Object* object = entry.component.HoldsInstanceID() ? InstanceIDToObject(entry.component.GetInstanceID())
                                                           : reinterpret_cast<Object*>(entry.component.GetWord());
        if (!Object::InheritsFromClass(object, Component::kClassID))
            continue;
        Component* component = static_cast<Component*>(object);
        const uintptr_t owner = component->m_GameObject.GetWord();
        if (owner == self || owner == selfByID)
            component->SetOwnerWord(TaggedObjectPointer());
    }
    // Walks in progress find an empty list and end. If components are added before they continue,
    // they start with the first of them.
    for (ComponentCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
        cursor->next = 0;
    m_Component.clear();
    // With no components left, the mask becomes 0.
    ComputeSupportedMessages();
}

void GameObject::SetName(const char* name)
{
    // Null is taken as the empty name, since strcmp needs a valid string.
    if (name == nullptr)
        name = "";
    if (strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}

void GameObject::Reset()
{
    EditorExtension::Reset();
    m_Layer = GetDefaultLayer();
    m_Tag = 0;
    // An active game object stays in the list that matches its tag.
    if (activeListNode.IsLinked())
        LinkIntoActiveList();
}

void GameObject::ResetAfterCopy()
{
    EditorExtension::ResetAfterCopy();
    // Only this list is emptied. Unlike DetachAllComponents, this touches no component's owner
    // word.
    m_Component.clear();
}

void GameObject::SetHideFlags(int32_t flags)
{
    EditorExtension::SetHideFlags(flags);
    // Components carry the same hide flags as their game object; AppendComponent gives them to
    // components that arrive later. Entries not yet loaded are loaded by this walk.
    VisitComponents([flags](Component& component) { component.SetHideFlags(flags); });
}

void GameObject::OnLoadedOrCreated(int32_t /*mode*/)
{
    UpdateSupportedMessages();
    // Unlinking first makes the result depend on the active flag alone: an inactive game object
    // ends up in neither list, whatever held it before.
    activeListNode.Unlink();
    if (m_IsActive)
        LinkIntoActiveList();
}

Component* GameObject::FindComponentExactClass(int32_t classID)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // The stored class ID is tested first, so components of other classes are not loaded just
        // to be rejected. The first match in list order wins.
        if (m_Component[i].classID != classID)
            continue;
        // A stored class ID that does not match the object (a damaged file) is not taken for it.
        Component* component = ResolveEntry(i);
        if (component != nullptr && component->GetClassID() == classID)
            return component;
    }
    return nullptr;
}

Component* GameObject::FindComponentOfClass(int32_t classID)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // The same two steps with inheritance: a stored class derived from the wanted one
        // qualifies the entry, then the loaded object must confirm it.
        if (!Object::IsClassDerivedFrom(m_Component[i].classID, classID))
            continue;
        Component* component = ResolveEntry(i);
        if (component != nullptr && Object::InheritsFromClass(component, classID))
            return component;
    }
    return nullptr;
}

int32_t GameObject::CountComponentsOfClass(int32_t classID) const
{
    int32_t count = 0;
    // Counts by stored class ID and loads nothing, so an entry whose component cannot be loaded
    // still counts, although FindComponentOfClass would pass over it.
    for (const ComponentEntry& entry : m_Component)
        if (Object::IsClassDerivedFrom(entry.classID, classID))
            ++count;
    return count;
}

// Finds the first entry for the component without loading anything: entries holding an ID are
// compared by ID, the others by address. CheckConsistency uses the first-match rule to detect
// duplicates.
int32_t GameObject::GetComponentIndex(const Component* component) const
{
    if (component == nullptr)
        return -1;
    const int32_t instanceID = component->GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const TaggedObjectPointer& entry = m_Component[i].component;
        const bool same = entry.HoldsInstanceID()
                              ? instanceID != kNullInstanceID && entry.GetInstanceID() == instanceID
                              : entry.GetWord() == reinterpret_cast<uintptr_t>(static_cast<const Object*>(component));
        if (same)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t GameObject::GetComponentClassIDAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
        return -1;
    return m_Component[static_cast<size_t>(index)].classID;
}

Component* GameObject::GetComponentAt(int32_t index)
{
    if (index < 0)
        return nullptr;
    return ResolveEntry(static_cast<size_t>(index));
}

int32_t GameObject::GetComponentInstanceIDAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
        return kNullInstanceID;
    // The ID can be read from either form of the reference, so the component is not loaded.
    return m_Component[static_cast<size_t>(index)].component.GetInstanceID();
}

bool GameObject::AppendComponent(Component* component)
{
    // The entry comes first: if the array cannot grow, the component keeps its hide flags and
    // owner, and the callers stop there. Whether the component is already listed is not checked
    // here.
    if (!m_Component.push_back({component->GetClassID(), TaggedObjectPointer::FromObject(component)}))
    {
        ZENTRO_REPORT(FormatString("Cannot add component %s to game object %s: out of memory",
                                   Object::ClassNameOfInstance(component), GetName()),
                      kLogModeError, GetInstanceID());
        return false;
    }
    component->SetHideFlags(GetHideFlags());
    component->SetOwnerWord(TaggedObjectPointer::FromObject(this));
    return true;
}

void GameObject::AddComponentInternal(Component* component)
{
    if (component == nullptr)
    {
        ZENTRO_ASSERT(component != nullptr);
        return;
    }
    if (!AppendComponent(component))
        return;

    // The wake-up and the message may run scripts that destroy this game object.
    ComponentCursor alive(*this);
    // Under an inactive game object the component still gets this call, but with the mode that
    // does not announce an activation.
    component->OnLoadedOrCreated(m_IsActive ? kGameObjectActivated : kCreatedByEngineAtStartup);
    if (!alive.IsAlive())
        return;
    MessageData data = MessageData::FromPointer(component, Component::kClassID);
    SendMessageAny(kOnDidAddComponent, data);
    if (!alive.IsAlive())
        return;
    // The mask follows the wake-up and the message, so components hear of a changed mask only
    // after kOnDidAddComponent.
    UpdateSupportedMessages();
}

void GameObject::AddLoadedComponent(Component* component)
{
    if (component == nullptr)
        return;
    if (!AppendComponent(component))
        return;
    UpdateSupportedMessages();
}

void GameObject::RemoveComponentAtIndex(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
    {
        ZENTRO_REPORT(FormatString("Cannot remove component %d of game object %s: it has %d components", index,
                                   GetName(), GetComponentCount()),
                      kLogModeError, GetInstanceID());
        return;
    }
    // Resolved before the entry goes, because the owner word can only be cleared on a loaded
    // component. The component is neither deactivated nor destroyed here.
    Component* removed = ResolveEntry(static_cast<size_t>(index));
    EraseEntry(static_cast<size_t>(index));
    if (removed != nullptr)
        removed->SetOwnerWord(TaggedObjectPointer());
    UpdateSupportedMessages();
}

void GameObject::SetLayer(uint32_t layer)
{
    // The comparison is unsigned, so a negative number passed by a caller is refused too: -1
    // arrives as 4294967295.
    if (layer >= static_cast<uint32_t>(kLayerCount))
    {
        ZENTRO_REPORT("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                      kLogModeError, GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // An inactive game object is in neither list; it is linked by its current tag when it becomes
    // active.
    if (m_IsActive)
        LinkIntoActiveList();
    MessageData data;
    // A tag change is announced with the same message as a layer change.
    SendMessageAny(kOnLayersChanged, data);
}

void GameObject::Activate()
{
    if (m_IsActive)
        return;
    if (IsPrefabParent())
    {
        ZENTRO_REPORT(FormatString("Prefab GameObject's can not be made active! (%s)", GetName()), kLogModeError,
                      GetInstanceID());
        return;
    }
    if (IsPersistent())
    {
        ZENTRO_REPORT(FormatString("GameObjects stored in assets can not be made active! (%s)", GetName()),
                      kLogModeError, GetInstanceID());
        return;
    }
    // Set before the components wake, so that they see an active game object and a mask update
    // during the walk computes a real mask instead of leaving -1.
    m_IsActive = true;
    const bool alive = VisitComponents([this](Component& component) {
        component.SetOwnerWord(TaggedObjectPointer::FromObject(this));
        component.OnLoadedOrCreated(kGameObjectActivated);
    });
    // A component may have deactivated the game object again while it woke.
    if (alive && m_IsActive)
        LinkIntoActiveList();
}

void GameObject::MakeInactive(int32_t mode)
{
    if (!m_IsActive)
        return;
    m_IsActive = false;
    const bool alive = VisitComponents([mode](Component& component) { component.Deactivate(mode); });
    // A component may have activated the game object again during the walk, in which case it stays
    // in its list.
    if (alive && !m_IsActive)
        activeListNode.Unlink();
}

void GameObject::SetActiveRecursively(bool active)
{
    if (IsPrefabParent())
    {
        ZENTRO_REPORT(FormatString("Prefab GameObject's can not be made active! (%s)", GetName()), kLogModeError,
                      GetInstanceID());
        return;
    }
    dynamic_array<GameObject*> subtree(kMemTempAlloc);
    if (s_HierarchyCollector != nullptr)
        s_HierarchyCollector(*this, subtree);
    if (subtree.empty())
        subtree.push_back(this);

    // Components may destroy game objects of the subtree while they hear of the change, so the
    // second pass finds each game object again by its instance ID.
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    // All flags are set before any component hears of the change, so a component woken early
    // already sees the new state of the whole subtree.
    for (GameObject* gameObject : subtree)
    {
        if (gameObject == nullptr)
            continue;
        gameObject->m_IsActive = active;
        instanceIDs.push_back(gameObject->GetInstanceID());
    }
    for (int32_t instanceID : instanceIDs)
    {
        // A game object destroyed by an earlier component is no longer found under its ID and is
        // skipped.
        GameObject* gameObject = AsGameObject(InstanceIDToObject(instanceID));
        if (gameObject == nullptr)
            continue;
        // There is no test for an unchanged flag as in Activate, so components of a game object
        // that was already active get the activation call again.
        const bool alive = gameObject->VisitComponents([active, gameObject](Component& component) {
            if (active)
            {
                component.SetOwnerWord(TaggedObjectPointer::FromObject(gameObject));
                component.OnLoadedOrCreated(kGameObjectActivated);
            }
            else
                component.Deactivate(kDeactivateByRequest);
        });
        if (!alive)
            continue;
        // The flag is read again because a component may have reversed it during the walk. The
        // list is changed only when the flag still has the requested value.
        if (active && gameObject->m_IsActive)
            gameObject->LinkIntoActiveList();
        else if (!active && !gameObject->m_IsActive)
            gameObject->activeListNode.Unlink();
    }
}

void GameObject::WillDestroyGameObject()
{
    // From here on UpdateSupportedMessages leaves the mask at -1 instead of asking components that
    // are about to go.
    isDestroying = true;
    // Deactivation can run code that destroys this game object, so a cursor watches it across the
    // call.
    ComponentCursor alive(*this);
    MakeInactive(kDeactivateForGameObjectDestruction);
    if (!alive.IsAlive())
        return;
    // A second walk, so that every component has been deactivated before the first one hears of
    // the destruction.
    VisitComponents([](Component& component) { component.WillDestroyComponent(); });
}

int32_t GameObject::ComputeSupportedMessages()
{
    int32_t mask = 0;
    // Joins the bits of all components: masks 1 and 4 give 5, and a component that reports 0 adds
    // nothing.
    VisitComponents([&mask](Component& component) { mask |= component.GetSupportedMessages(); });
    // When UpdateSupportedMessages calls this, the mask has just been set to -1, which already
    // counts as receiving. The test is then false, and the caller compares with the real old mask
    // itself.
    if (BecomesTransformChangeReceiver(supportedMessages, mask))
        AdvanceReceiverGeneration();
    supportedMessages = mask;
    return mask;
}

void GameObject::UpdateSupportedMessages()
{
    const int32_t oldMask = supportedMessages;
    supportedMessages = -1;
    // An inactive or dying game object keeps -1, so transform changes still reach it. If its old
    // mask lacked the bit, senders have to look again.
    if (isDestroying || !m_IsActive)
    {
        if (BecomesTransformChangeReceiver(oldMask, -1))
            AdvanceReceiverGeneration();
        return;
    }
    ComponentCursor alive(*this);
    // The -1 in between is not seen by anybody: only the old and the new mask count.
    const int32_t mask = ComputeSupportedMessages();
    // Works on local values only, so it may come before the check whether the game object is still
    // alive.
    if (BecomesTransformChangeReceiver(oldMask, mask))
        AdvanceReceiverGeneration();
    if (!alive.IsAlive() || mask == oldMask)
        return;
    // Reached only when the mask really changed, so components are not called after updates
    // without effect.
    VisitComponents([mask](Component& component) { component.SupportedMessagesDidChange(mask); });
}

// Delivers to each entry that has a handler and is not skipped, in list order. Returns whether the
// message was passed to at least one component, even if the game object died while handling it.
template <class Skip>
bool GameObject::DeliverToComponents(const MessageIdentifier& message, MessageData& data, Skip&& skip)
{
    const int32_t messageID = message.messageID;
    if (messageID < 0)
        return false;
    const MessageHandler& handler = MessageHandler::Instance();
    bool delivered = false;
    // The length is read again before every step: a handler may add or remove components, or
    // destroy the game object.
    ComponentCursor cursor(*this);
    while (cursor.next < m_Component.size())
    {
        const size_t index = cursor.next++;
        // Both tests use the entry alone, so a component still on disk is loaded only when the
        // message is meant for it.
        if (!handler.HasHandler(m_Component[index].classID, messageID) || skip(m_Component[index]))
            continue;
        Component* component = ResolveEntry(index);
        if (component == nullptr)
            continue;
        delivered = true;
        component->DeliverMessage(message, data);
        if (!cursor.IsAlive())
            return true;
    }
    return delivered;
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    DeliverToComponents(message, data, [](const ComponentEntry&) { return false; });
}

bool GameObject::SendMessageExcept(const MessageIdentifier& message, MessageData& data, const MessageExclusion& excluded)
{
    return DeliverToComponents(message, data, [&excluded](const ComponentEntry& entry) {
        // The stored class ID is the component's own (CheckConsistency repairs it). An entry still
        // holding an instance ID is not compared with the excluded component: it is delivered to.
        const uintptr_t address = reinterpret_cast<uintptr_t>(static_cast<const Object*>(excluded.component));
        return (excluded.component != nullptr && entry.component.GetWord() == address) ||
               (excluded.baseClassID != MessageExclusion::kNoClassID &&
                Object::IsClassDerivedFrom(entry.classID, excluded.baseClassID));
    });
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const int32_t messageID = message.messageID;
    if (messageID < 0)
        return false;
    const MessageHandler& handler = MessageHandler::Instance();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t classID = m_Component[i].classID;
        if (!handler.HasHandler(classID, messageID))
            continue;
        // A native handler settles the answer without loading the component.
        if (handler.GetNativeHandler(classID, messageID) != nullptr)
            return true;
        // Taken through the generic handler: the component itself is asked.
        CanHandleMessageFunction canHandle = handler.GetCanHandleFunction(classID);
        Component* component = ResolveEntry(i);
        MessageData noData;
        // A class without a can-handle function counts as not handling the message, and the search
        // goes on with the next entry.
        if (canHandle != nullptr && component != nullptr && canHandle(component, messageID, &noData))
            return true;
    }
    return false;
}

void GameObject::CheckConsistency()
{
    // 1. Entries whose component is neither live nor loadable.
    for (size_t i = 0; i < m_Component.size();)
    {
        const TaggedObjectPointer& reference = m_Component[i].component;
        // An entry with an instance ID is only asked whether its object is available; an entry
        // without one has to hold an address.
        const bool available = reference.HoldsInstanceID() ? Object::IsInstanceIDAvailable(reference.GetInstanceID())
                                                           : reference.GetWord() != 0;
        if (available)
        {
            ++i;
            continue;
        }
        ZENTRO_REPORT(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                   Object::ClassNameOfID(m_Component[i].classID)),
                      kLogModeError, GetInstanceID());
        // The index is not advanced after an erasure, because the next entry has moved into this
        // place.
        EraseEntry(i);
    }

    // 2. Load the rest.
    for (size_t i = 0; i < m_Component.size(); ++i)
        ResolveEntry(i);

    // 3. Keep the components that name this game object; re-attach those without an owner.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = ResolveEntry(i);
        if (component == nullptr)
        {
            ZENTRO_REPORT(std::string("Failed to load component (") + Object::ClassNameOfID(m_Component[i].classID) +
                              ")! Removing it!",
                          kLogModeError, GetInstanceID());
            EraseEntry(i);
            continue;
        }
        const char* className = Object::ClassNameOfInstance(component);
        const int32_t owner = component->GetGameObjectInstanceID();
        // The component names another owner, so only the entry here is dropped; the component
        // itself is kept, with changed hide flags. A component that names no owner is adopted
        // further down.
        if (owner != kNullInstanceID && owner != GetInstanceID())
        {
            ZENTRO_REPORT(std::string("Failed to load component (") + className + ")! Removing it!", kLogModeError,
                          GetInstanceID());
            component->SetHideFlags(kHideFlagsOfForeignComponent);
            EraseEntry(i);
            continue;
        }
        // The same component listed twice would be woken and destroyed twice.
        if (GetComponentIndex(component) != static_cast<int32_t>(i))
        {
            // GetComponentIndex gives the first entry: for a component listed at 1 and 3, index 3
            // gets the answer 1 and is erased, while index 1 stays.
            ZENTRO_REPORT(FormatString("Component %s is listed twice on game object %s. Removing the second entry!",
                                       className, GetName()),
                          kLogModeError, GetInstanceID());
            EraseEntry(i);
            continue;
        }
        if (owner == kNullInstanceID)
        {
            component->SetOwnerWord(TaggedObjectPointer::FromObject(this));
            ZENTRO_REPORT(std::string("Component (") + className + ") has a broken GameObject reference. Fixing!",
                          kLogModeError, GetInstanceID());
        }
        // Queries go by the stored class ID, so it must be the component's own.
        if (m_Component[i].classID != component->GetClassID())
        {
            ZENTRO_REPORT(FormatString("Component %s is stored with class ID %d on game object %s. Fixing.", className,
                                       m_Component[i].classID, GetName()),
                          kLogModeError, GetInstanceID());
            m_Component[i].classID = component->GetClassID();
            // Senders that remember which classes receive here (by the receiver generation) look again.
            AdvanceReceiverGeneration();
        }
        ++i;
    }

    // A layer outside 0-31 would index past every 32-bit layer mask.
    if (m_Layer >= static_cast<uint32_t>(kLayerCount))
    {
        ZENTRO_REPORT(FormatString("GameObject %s has the layer %u, outside [0...31]. Using the default layer.",
                                   GetName(), m_Layer),
                      kLogModeError, GetInstanceID());
        m_Layer = GetDefaultLayer();
    }

    // 4. Every game object has a transform.
    bool hasTransform = false;
    // The stored class IDs can be used here, since the pass above has made them match the loaded
    // components.
    for (const ComponentEntry& entry : m_Component)
        hasTransform = hasTransform || entry.classID == ClassID::kTransform;
    if (!hasTransform)
    {
        ZENTRO_REPORT("Transform component could not be found on game object. Adding one!", kLogModeError,
                      GetInstanceID());
        if (s_AddComponentFunction != nullptr)
        {
            // Adding a component can wake it and send messages, so the game object may be gone
            // afterwards.
            ComponentCursor alive(*this);
            s_AddComponentFunction(*this, ClassID::kTransform);
            if (!alive.IsAlive())
                return;
        }
    }

    // 5.
    UpdateSupportedMessages();
}

template <class TransferFunction>
void GameObject::TransferComponents(TransferFunction& transfer)
{
    std::vector<ComponentReference, STLAllocator<ComponentReference, kMemTempAlloc>> references;
    // Writing and remapping start from the current IDs, which are read without loading any
    // component; reading starts from an empty list.
    if constexpr (!TransferFunction::IsReading())
    {
        references.resize(m_Component.size());
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            references[i].classID = m_Component[i].classID;
            references[i].component.SetInstanceID(m_Component[i].component.GetInstanceID());
        }
    }
    transfer.Transfer(references, "m_Component", kOwnershipReferenceFlags);
    if constexpr (TransferFunction::IsReading())
    {
        m_Component.resize(0);
        // Reserving the whole size first means that the appends below need no check of their own.
        // On failure the list stays empty instead of being cut off partway.
        if (!m_Component.reserve(references.size()))
        {
            ZENTRO_REPORT(FormatString("Cannot read the %d components of game object %s: out of memory",
                                       static_cast<int32_t>(references.size()), GetName()),
                          kLogModeError, GetInstanceID());
            return;
        }
        for (const ComponentReference& reference : references)
            m_Component.push_back({reference.classID, ReferenceFromInstanceID(reference.component.GetInstanceID())});
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        // A pass that only looks at the references must leave the list as it is.
        if (!transfer.IsWritingBack())
            return;
        // Only entries whose ID changed are rewritten, so the others keep their resolved address.
        for (size_t i = 0; i < m_Component.size() && i < references.size(); ++i)
            if (references[i].component.GetInstanceID() != m_Component[i].component.GetInstanceID())
                m_Component[i].component = ReferenceFromInstanceID(references[i].component.GetInstanceID());
    }
}

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    transfer.SetVersion(3);
    // A copy between live objects carries the layer, name, tag and active flag, but not the
    // components, which would otherwise be listed by two game objects.
    if (!(transfer.GetFlags() & kCopyingLiveObjects))
        TransferComponents(transfer);
    transfer.TransferWithTypeString(m_Layer, "m_Layer", "UInt32");
    transfer.Transfer(m_Name, "m_Name");
    // The name can have any length, so alignment is restored before the tag.
    transfer.Align();
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.TransferWithTypeString(m_IsActive, "m_IsActive", "UInt8");
}

void GameObject::RegisterClassInfo()
{
    // EditorExtension's register-info enters Object in turn, so the whole base chain exists before
    // this class is added.
    if (Object::FindClassInfo(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClassInfo();
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "GameObject", static_cast<int32_t>(sizeof(GameObject)),
                         &Object::ProduceInstance<GameObject>, false);
}
}

ZENTRO_IMPLEMENT_TRANSFER(Zentro::Component)
ZENTRO_IMPLEMENT_TRANSFER(Zentro::GameObject)
