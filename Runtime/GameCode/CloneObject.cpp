#include "Runtime/GameCode/CloneObject.h"

#include <algorithm>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
constexpr size_t kReservedRemapEntries = 64;

CloneScriptReferenceFunction s_CloneScriptReference = nullptr;

GameObject* AsGameObject(Object* object)
{
    return Object::InheritsFromClass(object, GameObject::kClassID) ? static_cast<GameObject*>(object) : nullptr;
}

Component* AsComponent(Object* object)
{
    return Object::InheritsFromClass(object, Component::kClassID) ? static_cast<Component*>(object) : nullptr;
}

// Also drops one reference: the father of the copied hierarchy's root, the only hierarchy link that
// leaves the copied set (the root of a clone has no father).
class DropFatherFunctor : public GenerateIDFunctor
{
public:
    DropFatherFunctor(GenerateIDFunctor& inner, int32_t father) : m_Inner(inner), m_Father(father) {}
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        if (instanceID == m_Father)
            return kNullInstanceID;
        return m_Inner.MapInstanceID(instanceID, metaFlags);
    }

private:
    GenerateIDFunctor& m_Inner;
    int32_t m_Father;
};

// One clone operation: what was produced, and how the copied set is shaped.
//
// The links inside a copied hierarchy (a game object's component list, a component's owner, a
// transform's children and father) are copied with the data: the write and read passes run without
// the live-copy option, so these fields come across naming the sources, and the remapping pass then
// redirects them to the clones like every other reference. Reading the links is plain data: nothing
// is woken or told while the clones are assembled. The collection checks that every link of the
// source hierarchy stays inside the set, so no clone can end up naming a source.
struct CloneOperation
{
    explicit CloneOperation(TempRemapTable& remapTable) : table(remapTable) {}

    TempRemapTable& table;
    dynamic_array<int32_t> produced{kMemSerializationTemp};
    bool copiesHierarchy = false;
    int32_t rootTransform = kNullInstanceID;
    int32_t rootFather = kNullInstanceID;
};

void ReportAgainst(const std::string& message, const Object& object)
{
    ZENTRO_REPORT(message, kLogModeError, object.GetInstanceID());
}

bool Refuse(const std::string& message, const Object& source)
{
    ReportAgainst(message, source);
    return false;
}

Object* ProduceClone(const Object& source, CloneOperation& operation)
{
    Object* clone = Object::Produce(source.GetClassID(), kNullInstanceID, kMemBaseObject, kCreationModeNormal);
    if (clone == nullptr)
    {
        ReportAgainst(FormatString("Cannot clone %s: an object of class %s cannot be produced", source.GetName(),
                                   Object::ClassNameOfInstance(&source)),
                      source);
        return nullptr;
    }
    operation.produced.push_back(clone->GetInstanceID());
    if (!operation.table.Insert(source.GetInstanceID(), clone->GetInstanceID()))
    {
        ReportAgainst(FormatString("Cannot clone %s: it is reached twice in the copied hierarchy", source.GetName()),
                      source);
        return nullptr;
    }
    return clone;
}

// Produces the clones of root's game objects (depth first, in child order) and of their components,
// and enters them into the table. False when the hierarchy cannot be copied as a closed set.
bool CollectHierarchy(GameObject& root, CloneOperation& operation)
{
    struct Pending
    {
        GameObject* gameObject;
        Transform* transform;
    };
    std::vector<Pending, STLAllocator<Pending, kMemSerializationTemp>> pending;
    Transform* rootTransform = static_cast<Transform*>(root.FindComponentOfClass(Transform::kClassID));
    pending.push_back({&root, rootTransform});
    operation.copiesHierarchy = true;
    if (rootTransform != nullptr)
    {
        operation.rootTransform = rootTransform->GetInstanceID();
        if (Transform* father = rootTransform->GetParent())
            operation.rootFather = father->GetInstanceID();
    }

    while (!pending.empty())
    {
        const Pending current = pending.back();
        pending.pop_back();
        GameObject& gameObject = *current.gameObject;
        if (ProduceClone(gameObject, operation) == nullptr)
            return false;

        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAt(i);
            if (component == nullptr || component->GetGameObject() != &gameObject)
                return Refuse(FormatString("Cannot clone %s: its component %d (%s) cannot be loaded or belongs to "
                                           "another game object",
                                           gameObject.GetName(), i,
                                           Object::ClassNameOfID(gameObject.GetComponentClassIDAt(i))),
                              gameObject);
            Object* clone = ProduceClone(*component, operation);
            if (clone == nullptr)
                return false;
            if (component->GetClassID() == ClassID::kMonoBehaviour && s_CloneScriptReference != nullptr)
                s_CloneScriptReference(*component, *static_cast<Component*>(clone));
        }

        Transform* transform = current.transform;
        if (transform == nullptr)
            continue;
        if (operation.table.Find(transform->GetInstanceID()) == kNullInstanceID)
            return Refuse(FormatString("Cannot clone %s: its transform is not among its components", gameObject.GetName()),
                          gameObject);
        // Pushed last to first, so that the children are taken in order.
        for (int32_t i = transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            Transform* child = transform->GetChild(i);
            GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
            if (childObject == nullptr || child->GetParent() != transform)
                return Refuse(FormatString("Cannot clone %s: the child %d of its transform cannot be loaded, has no "
                                           "game object or has another father",
                                           gameObject.GetName(), i),
                              gameObject);
            pending.push_back({childObject, child});
        }
    }
    return true;
}

bool Collect(Object& source, CloneOperation& operation)
{
    GameObject* gameObject = AsGameObject(&source);
    if (gameObject == nullptr)
        if (Component* component = AsComponent(&source))
            gameObject = component->GetGameObject();
    if (gameObject != nullptr)
        return CollectHierarchy(*gameObject, operation);
    return ProduceClone(source, operation) != nullptr;
}

// Writes source into the stream (from its start) and reads the stream into target.
bool CopyThroughStream(Object& source, Object& target, int32_t options, BlockMemoryCacheWriter& stream)
{
    BinaryWriter writer;
    writer.Init(stream, options);
    source.WriteFields(writer);
    size_t written = 0;
    if (!writer.Complete(written))
    {
        ReportAgainst(FormatString("Cannot clone %s: its data could not be written to the memory stream",
                                   source.GetName()),
                      source);
        return false;
    }
    MemoryCacherReadBlocks blocks(stream.GetBlocks(), stream.Length(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReader reader(options);
    reader.Init(blocks, 0, written);
    target.ReadFields(reader);
    reader.End();
    return true;
}

// A game object's clone is active whatever its source is. Its flag is a serialized field, so it is
// read in like the rest: an inactive source's data are read into the clone while the clone still
// has no components, the clone is activated (which with no components only sets the flag and links
// it into its active list), and its own data, now active, are read back over the source's.
bool CopyGameObject(GameObject& source, GameObject& clone, int32_t options, BlockMemoryCacheWriter& stream)
{
    if (source.IsActive())
        return CopyThroughStream(source, clone, options, stream);
    if (!CopyThroughStream(source, clone, kCopyingLiveObjects, stream))
        return false;
    clone.Activate();
    dynamic_array<uint8_t> active(kMemSerializationTemp);
    WriteObjectToBuffer(clone, active, kCopyingLiveObjects);
    if (!CopyThroughStream(source, clone, options, stream))
        return false;
    ReadObjectFromBuffer(clone, active, kCopyingLiveObjects);
    return true;
}

bool CopyAndRemap(CloneOperation& operation)
{
    const int32_t options = operation.copiesHierarchy ? kNoTransferOptions : kCopyingLiveObjects;
    BlockMemoryCacheWriter stream(kMemSerializationTemp);
    for (const TempRemapTable::Entry& entry : operation.table)
    {
        Object* source = PPtr<Object>::ResolveInstanceID(entry.first);
        Object* clone = InstanceIDToObject(entry.second);
        if (source == nullptr || clone == nullptr)
            continue;
        const bool copied = AsGameObject(clone) != nullptr
                                ? CopyGameObject(*static_cast<GameObject*>(source), *static_cast<GameObject*>(clone),
                                                 options, stream)
                                : CopyThroughStream(*source, *clone, options, stream);
        if (!copied)
            return false;
    }

    RemapFunctorTempRemapTable remap(operation.table);
    DropFatherFunctor remapRoot(remap, operation.rootFather);
    for (const TempRemapTable::Entry& entry : operation.table)
    {
        Object* clone = InstanceIDToObject(entry.second);
        if (clone == nullptr)
            continue;
        GenerateIDFunctor& functor =
            entry.first == operation.rootTransform && operation.rootFather != kNullInstanceID
                ? static_cast<GenerateIDFunctor&>(remapRoot)
                : static_cast<GenerateIDFunctor&>(remap);
        ReferenceRemapper remapper(functor, options, true);
        clone->RemapReferences(remapper);
    }
    return true;
}

// Destroys the clones of a failed operation. None of them was woken; the destruction order of a
// hierarchy (components before their game objects) keeps the links valid while they go.
void DestroyProduced(CloneOperation& operation)
{
    std::vector<Object*, STLAllocator<Object*, kMemSerializationTemp>> objects;
    for (int32_t instanceID : operation.produced)
        if (Object* object = InstanceIDToObject(instanceID))
            objects.push_back(object);
    std::stable_partition(objects.begin(), objects.end(),
                          [](Object* object) { return Object::InheritsFromClass(object, Component::kClassID); });
    for (Object* object : objects)
        Object::DestroyObject(object);
    operation.table.Clear();
}

void NameClone(Object& clone)
{
    const std::string name = std::string(clone.GetName()) + "(Clone)";
    clone.SetName(name.c_str());
}

// The order in which a clone is woken: plain objects, rigidbodies, game objects and other
// components, script behaviours.
int WakeBucket(const Object& clone)
{
    const int32_t classID = clone.GetClassID();
    if (classID == ClassID::kRigidbody)
        return 1;
    if (classID == ClassID::kMonoBehaviour)
        return 3;
    if (Object::InheritsFromClass(&clone, GameObject::kClassID) || Object::InheritsFromClass(&clone, Component::kClassID))
        return 2;
    return 0;
}
}

TempRemapTable::TempRemapTable() { m_Entries.reserve(kReservedRemapEntries); }

int32_t TempRemapTable::Find(int32_t sourceID) const
{
    const auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), sourceID,
                                        [](const Entry& entry, int32_t key) { return entry.first < key; });
    return found != m_Entries.end() && found->first == sourceID ? found->second : kNullInstanceID;
}

bool TempRemapTable::Insert(int32_t sourceID, int32_t cloneID)
{
    const auto position = std::lower_bound(m_Entries.begin(), m_Entries.end(), sourceID,
                                           [](const Entry& entry, int32_t key) { return entry.first < key; });
    if (position != m_Entries.end() && position->first == sourceID)
        return false;
    m_Entries.insert(position, Entry(sourceID, cloneID));
    return true;
}

int32_t RemapFunctorTempRemapTable::MapInstanceID(int32_t instanceID, int32_t /*metaFlags*/)
{
    const int32_t clone = m_Table.Find(instanceID);
    return clone != kNullInstanceID ? clone : instanceID;
}

void SetCloneScriptReferenceFunction(CloneScriptReferenceFunction function) { s_CloneScriptReference = function; }

Object* CloneObjectImpl(Object* source, TempRemapTable& table)
{
    if (source == nullptr)
        return nullptr;
    CloneOperation operation(table);
    if (!Collect(*source, operation) || !CopyAndRemap(operation))
    {
        DestroyProduced(operation);
        return nullptr;
    }
    return InstanceIDToObject(table.Find(source->GetInstanceID()));
}

void AwakeAndActivateClones(TempRemapTable& table)
{
    constexpr int kBucketCount = 4;
    dynamic_array<int32_t> buckets[kBucketCount] = {dynamic_array<int32_t>(kMemSerializationTemp),
                                                    dynamic_array<int32_t>(kMemSerializationTemp),
                                                    dynamic_array<int32_t>(kMemSerializationTemp),
                                                    dynamic_array<int32_t>(kMemSerializationTemp)};
    for (const TempRemapTable::Entry& entry : table)
    {
        Object* clone = InstanceIDToObject(entry.second);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(kHideFlagsNone);
        buckets[WakeBucket(*clone)].push_back(entry.second);
    }
    // Found again by ID: an earlier clone's wake-up may destroy a later one.
    for (const dynamic_array<int32_t>& bucket : buckets)
        for (int32_t instanceID : bucket)
            if (Object* clone = InstanceIDToObject(instanceID))
                clone->OnLoadedOrCreated(kCreatedAtRuntime);
}

Object* CloneObject(Object& source)
{
    TempRemapTable table;
    Object* clone = CloneObjectImpl(&source, table);
    if (clone == nullptr)
        return nullptr;
    const int32_t cloneID = clone->GetInstanceID();
    NameClone(*clone);
    AwakeAndActivateClones(table);
    // A clone's wake-up may have destroyed it.
    return InstanceIDToObject(cloneID);
}

Object* InstantiateWithRemapTable(Object& source, const Vector3f& position, const Quaternionf& rotation,
                                  TempRemapTable& table)
{
    Object* clone = CloneObjectImpl(&source, table);
    if (clone == nullptr)
        return nullptr;
    const int32_t cloneID = clone->GetInstanceID();
    GameObject* gameObject = AsGameObject(clone);
    if (gameObject == nullptr)
        if (Component* component = AsComponent(clone))
            gameObject = component->GetGameObject();
    NameClone(*clone);
    if (gameObject == nullptr)
        return clone;

    // The transform's receivers of the change may destroy clones: the transform is found again.
    const int32_t gameObjectID = gameObject->GetInstanceID();
    if (Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)))
    {
        const int32_t transformID = transform->GetInstanceID();
        transform->SetPosition(position);
        if (Object* alive = InstanceIDToObject(transformID); alive != nullptr && InstanceIDToObject(gameObjectID))
            static_cast<Transform*>(alive)->SetRotation(rotation);
    }
    return InstanceIDToObject(cloneID);
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    InstantiateWithRemapTable(source, position, rotation, table);
    // The other clones are woken even when a receiver of the placement destroyed the source's clone.
    const int32_t cloneID = table.Find(source.GetInstanceID());
    AwakeAndActivateClones(table);
    return InstanceIDToObject(cloneID);
}
