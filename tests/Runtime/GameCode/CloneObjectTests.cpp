// Cloning: the copied set (a game object with its components and everything below its transform),
// references inside the set redirected to the clones and those outside kept, the hierarchy links,
// names, placement, the wake-up order and what a woken clone sees, failures that leave nothing
// behind, and the block memory stream the copies go through.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "support/EngineClasses.h"

namespace clonetest
{
namespace
{
using Zentro::Component;
using Zentro::GameObject;
using Strings = std::vector<std::string>;

// Holds one entry per recorded wake-up, in the order they happen. The list outlives a single test,
// so SetUp and TearDown clear it, and ClonedScene clears it once more after building its scene.
Strings& Journal()
{
    static Strings journal;
    return journal;
}

// Called at every wake-up of a test object, with the object.
std::function<void(Object&)>& OnWake()
{
    // A hook may hold references to a test body's locals, so TearDown resets it before it destroys
    // the objects.
    static std::function<void(Object&)> onWake;
    return onWake;
}

// Adds "name.class.wake(mode)" to the journal, for example "child.Camera.wake(4)". The entry is
// written before the hook runs, so it stands even when the hook destroys objects or changes names.
void RecordWake(Object& object, int32_t mode)
{
    Journal().push_back(std::string(object.GetName()) + "." + Object::ClassNameOfInstance(&object) +
                        FormatString(".wake(%d)", mode));
    // Takes a copy of the hook, so a hook that replaces or clears OnWake() while running does not
    // destroy the function being executed. An empty hook is skipped.
    if (auto onWake = OnWake())
        onWake(object);
}

// A component with a value and two references, which records its wake-ups.
template <int32_t ID, class Base>
class Cloneable : public Base
{
public:
    static constexpr int32_t kClassID = ID;

    Cloneable(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    int32_t GetClassID() const override { return ID; }
    // The base class wakes first, so the hook in RecordWake sees the object with the base's part
    // of the wake-up done, such as a behaviour having joined its manager.
    void OnLoadedOrCreated(int32_t mode) override
    {
        Base::OnLoadedOrCreated(mode);
        RecordWake(*this, mode);
    }

    // The writer, the reader and the remapper all go through this one list of fields. A field
    // added to the class but not here would be neither copied nor redirected. The order must stay
    // the same for writing and reading, and sharing the function guarantees it.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ZENTRO_TRANSFER_BASE(Base, transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Asset, "m_Asset");
    }
    void WriteFields(BinaryWriter& writer) override { Transfer(writer); }
    void ReadFields(BinaryReader& reader) override { Transfer(reader); }
    // Runs the same field list with the remapper, so m_Target and m_Asset are reached without a
    // second list of references to keep in step.
    void RemapReferences(ReferenceRemapper& remapper) override { Transfer(remapper); }
    void BuildTypeTree(TypeTreeBuilder& builder) override { BuildObjectTypeTreeRoot(*this, builder); }

    // Registers the class with the name and base class found in the class table. ID must have a
    // row there, because the row is used without a null check.
    static void RegisterClassInfo()
    {
        const ClassTableRow* row = FindClassTableRow(ID);
        // SetUp does not list Component, so the first class that needs it registers it here
        // through its callbacks. A base that is already known is left alone.
        if (Object::FindClassInfo(row->baseClassID) == nullptr)
            if (const ClassCallbacks* callbacks = Object::FindClassCallbacks(row->baseClassID))
                callbacks->registerClassInfo();
        // Registers this class's own Produce instead of Object::ProduceInstance, which is what
        // gives FailProduction() its effect.
        Object::AddClassInfo(ID, row->baseClassID, row->className, static_cast<int32_t>(sizeof(Cloneable)),
                             &Produce, false);
    }

    // While set, producing this class fails.
    static bool& FailProduction()
    {
        // Each instantiation of the template has its own flag, so failing MeshFilter leaves
        // Rigidbody working. Camera and Script register another producer and do not look at the
        // flag. TearDown resets the one for MeshFilter.
        static bool fail = false;
        return fail;
    }

    // The starting value 0 matters: a clone that still shows 0 has not received its source's data
    // yet, which the script reference test relies on.
    int32_t m_Value = 0;
    // The two references are typed as Object, so a test can aim them at a game object, a component
    // or an asset, inside or outside the copied set.
    PPtr<Object> m_Target;
    PPtr<Object> m_Asset;

protected:
    // Protected, so a test object can be neither a local variable nor deleted directly; the tests
    // end its life through Object::DestroyObject.
    ~Cloneable() override = default;

private:
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode)
    {
        // A null result stands for a failed production. Cloning has to report it and take back
        // what it made so far.
        return FailProduction() ? nullptr : Object::ProduceInstance<Cloneable>(label, mode);
    }
};

template <int32_t ID>
class CloneableBehaviour : public Cloneable<ID, Behaviour>
{
public:
    CloneableBehaviour(MemoryLabel label, ObjectCreationMode mode) : Cloneable<ID, Behaviour>(label, mode) {}
    // No real manager stands behind these classes, so joining and leaving do nothing here. Tests
    // ask IsAddedToManager() instead.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void RegisterClassInfo()
    {
        // Hides the version inherited from Cloneable, which would register the size and producer
        // of the base template. It does not register Behaviour itself, so SetUp lists that class
        // as well.
        Object::AddClassInfo(ID, Behaviour::kClassID, FindClassTableRow(ID)->className,
                             static_cast<int32_t>(sizeof(CloneableBehaviour)),
                             &Object::ProduceInstance<CloneableBehaviour>, false);
    }

protected:
    ~CloneableBehaviour() override = default;
};

using Rigidbody = Cloneable<54, Component>;
using MeshFilter = Cloneable<33, Component>;
using Camera = CloneableBehaviour<20>;
using Script = CloneableBehaviour<114>;

// An asset outside the copied set, also cloneable on its own.
class Material : public NamedObject
{
public:
    static constexpr int32_t kClassID = 21;
    Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    // Records the wake-up like the components do. A hook that calls GameObjectOf on a material
    // gets null, since a material belongs to no game object.
    void OnLoadedOrCreated(int32_t mode) override { RecordWake(*this, mode); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ZENTRO_TRANSFER_BASE(NamedObject, transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    void WriteFields(BinaryWriter& writer) override { Transfer(writer); }
    void ReadFields(BinaryReader& reader) override { Transfer(reader); }
    void RemapReferences(ReferenceRemapper& remapper) override { Transfer(remapper); }
    void BuildTypeTree(TypeTreeBuilder& builder) override { BuildObjectTypeTreeRoot(*this, builder); }

    static void RegisterClassInfo()
    {
        // SetUp does not list NamedObject, so it is registered here when it is not yet known.
        if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
            NamedObject::RegisterClassInfo();
        Object::AddClassInfo(kClassID, NamedObject::kClassID, "Material", static_cast<int32_t>(sizeof(Material)),
                             &Object::ProduceInstance<Material>, false);
    }

    int32_t m_Value = 0;

protected:
    ~Material() override = default;
};

// One logged message with the instance ID of the object it was logged for.
struct Report
{
    std::string message;
    int32_t instanceID;
};

std::vector<Report>& Reports()
{
    static std::vector<Report> reports;
    return reports;
}

// Collects log messages for as long as it lives. Use one at a time: the destructor sets the hook
// to null and does not restore an earlier one, so the end of an inner recorder would also silence
// an outer one.
class ReportRecorder
{
public:
    ReportRecorder()
    {
        Reports().clear();
        // The lambda captures nothing, which is why the messages go to the shared Reports() list
        // and not to a member. The constructor empties that list first, so an earlier test's
        // messages are not counted.
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t instanceID) { Reports().push_back({message, instanceID}); });
    }
    ~ReportRecorder() { SetLogMessageHook(nullptr); }
    // Not copyable, because the destructor of a copy would remove the hook while the first
    // recorder is still in use.
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;
};

// Callers mostly use the result without a check, so it is meant for game objects that have a
// transform; IsClosedHierarchy does test it for null.
Transform* TransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
}

// Gives a game object itself, the owner of a component, and null for anything else, such as a
// Material. Clone functions return the counterpart of whatever was passed in, so tests use this to
// get from a cloned component to its game object.
GameObject* GameObjectOf(Object* object)
{
    if (Object::InheritsFromClass(object, GameObject::kClassID))
        return static_cast<GameObject*>(object);
    return Object::InheritsFromClass(object, Component::kClassID) ? static_cast<Component*>(object)->GetGameObject()
                                                                  : nullptr;
}

// Passes no output list, as just the number is wanted. With Object::kClassID it serves as a before
// and after check that a failed clone left no objects.
int CountObjects(int32_t classID) { return Object::FindAllDerivedObjects(classID, nullptr, false); }

class Cloning : public testing::Test
{
protected:
    void SetUp() override
    {
        Journal().clear();
        RegisterClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, nullptr, nullptr},
            {Rigidbody::kClassID, &Rigidbody::RegisterClassInfo, nullptr, nullptr},
            {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, nullptr, nullptr},
            {Script::kClassID, &Script::RegisterClassInfo, nullptr, nullptr},
            {Material::kClassID, &Material::RegisterClassInfo, nullptr, nullptr},
        });
        MessageHandler::Instance().AssignMessageIDs();
        MessageHandler::Instance().BuildDispatchTables();
    }

    // Undoes the state that would leak into the next test: the wake hook, the production failure,
    // the script callback, the remaining objects and the class registrations. The hooks go first,
    // so that nothing run during destruction can call into a finished test.
    void TearDown() override
    {
        OnWake() = nullptr;
        MeshFilter::FailProduction() = false;
        SetCloneScriptReferenceFunction(nullptr);
        // Picks up whatever still exists, sources and clones alike, so a test need not destroy
        // what it made.
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(Object::kClassID, &objects, false);
        // Moves the components to the front, so they are destroyed while their game objects still
        // exist. The order within both groups is kept.
        std::stable_partition(objects.begin(), objects.end(),
                              [](Object* object) { return Object::InheritsFromClass(object, Component::kClassID); });
        // The list holds plain pointers, so this loop counts on one destruction not taking another
        // listed object with it.
        for (Object* object : objects)
            Object::DestroyObject(object);
        GameObject::SetHierarchyCollector(nullptr);
        // Comes after the loop because the objects must be gone before their classes are cleaned
        // up.
        Object::CleanupAllClasses();
        Journal().clear();
    }

    template <class T>
    T* Produce()
    {
        // The 0 asks for no particular instance ID. Tests read the ID that was given with
        // GetInstanceID() and do not assume a value.
        return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    }

    // A game object with a transform and components of the classes, active or not, under parent.
    GameObject* MakeGameObject(const char* name, std::vector<int32_t> classIDs, GameObject* parent = nullptr,
                               bool active = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        // The transform is put in front of the requested classes, so it becomes component 0. This
        // is why the expected component lists begin with "Transform".
        classIDs.insert(classIDs.begin(), Transform::kClassID);
        for (int32_t classID : classIDs)
        {
            auto* component = static_cast<Component*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal));
            component->Reset();
            gameObject->AddComponentInternal(component);
        }
        // Children are numbered in the order they are made here: in ClonedScene "child" becomes
        // child 0 of the root and "leaf" child 1.
        if (parent != nullptr)
            TransformOf(*gameObject)->SetParent(TransformOf(*parent), 0);
        // Activation comes last, when the components and the parent are in place. With active set
        // to false the game object is left switched off, as the asset test needs it before it
        // marks its objects persistent.
        if (active)
            gameObject->Activate();
        return gameObject;
    }

    template <class T>
    static T* Find(GameObject& gameObject)
    {
        // Looks for the exact class, so asking for Script does not return a Camera although both
        // derive from Behaviour.
        return static_cast<T*>(gameObject.FindComponentExactClass(T::kClassID));
    }

    static GameObject* Child(GameObject& gameObject, int32_t index)
    {
        Transform* child = TransformOf(gameObject)->GetChild(index);
        return child != nullptr ? child->GetGameObject() : nullptr;
    }

    static Strings ComponentNames(GameObject& gameObject)
    {
        Strings names;
        // Lists names in stored order, since copies must keep the order of components. The names
        // come from the registered classes, so a Script appears as "MonoBehaviour".
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(Object::ClassNameOfID(gameObject.GetComponentClassIDAt(i)));
        return names;
    }

    // Every link of the hierarchy below gameObject agrees in both directions and no object of it is
    // in the source set.
    static bool IsClosedHierarchy(GameObject& gameObject, const std::vector<int32_t>& sources, std::string& why)
    {
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAt(i);
            // The comma expression sets the reason and then yields false, so the first broken link
            // ends the check with a message naming it.
            if (component == nullptr || component->GetGameObject() != &gameObject)
                return (why = FormatString("component %d of %s is not linked", i, gameObject.GetName())), false;
            // Catches a clone whose component list still names a source component. Passing an
            // empty source list turns this off and leaves just the check of the links.
            if (std::find(sources.begin(), sources.end(), component->GetInstanceID()) != sources.end())
                return (why = "a source component is listed"), false;
        }
        Transform* transform = TransformOf(gameObject);
        // The null test in the loop condition makes a game object without a transform count as one
        // without children.
        for (int32_t i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            if (child == nullptr || child->GetParent() != transform || child->GetGameObject() == nullptr)
                return (why = FormatString("child %d of %s is not linked", i, gameObject.GetName())), false;
            if (!IsClosedHierarchy(*child->GetGameObject(), sources, why))
                return false;
        }
        return true;
    }

    // The instance IDs of a hierarchy's game objects and components.
    static void CollectIDs(GameObject& gameObject, std::vector<int32_t>& ids)
    {
        // Goes depth first: the game object, its components, then each child's subtree. Unlike
        // IsClosedHierarchy it needs a transform on every game object it meets. For the root of
        // ClonedScene it gives 12 IDs, from 4 game objects and 8 components.
        ids.push_back(gameObject.GetInstanceID());
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            ids.push_back(gameObject.GetComponentInstanceIDAt(i));
        Transform* transform = TransformOf(gameObject);
        for (int32_t i = 0; i < transform->GetChildrenCount(); ++i)
            CollectIDs(*transform->GetChild(i)->GetGameObject(), ids);
    }
};

// root [Rigidbody, Script] - child [Camera] - grandchild [Script]
//                          \ leaf
struct Scene
{
    // These pointers do not own anything; TearDown destroys the objects. "outside" and the
    // material are not below the root, so cloning the root must leave them uncopied.
    GameObject* outside;
    Material* material;
    GameObject* root;
    GameObject* child;
    GameObject* grandchild;
    GameObject* leaf;
};

class ClonedScene : public Cloning
{
protected:
    void SetUp() override
    {
        Cloning::SetUp();
        scene.outside = MakeGameObject("outside", {});
        scene.material = Produce<Material>();
        scene.material->SetName("Mat");
        scene.material->m_Value = 7;
        scene.root = MakeGameObject("root", {Rigidbody::kClassID, Script::kClassID});
        scene.child = MakeGameObject("child", {Camera::kClassID}, scene.root);
        scene.grandchild = MakeGameObject("grandchild", {Script::kClassID}, scene.child);
        scene.leaf = MakeGameObject("leaf", {}, scene.root);

        // The references cover the different directions: from the root script to objects outside
        // the set, from the grandchild up to the root's rigidbody and across to the leaf's
        // transform, from the camera to its own game object, and from the rigidbody down to the
        // grandchild.
        Script* rootScript = Find<Script>(*scene.root);
        rootScript->m_Value = 11;
        rootScript->m_Target = PPtr<Object>(scene.outside);
        rootScript->m_Asset = PPtr<Object>(scene.material);
        Script* deepScript = Find<Script>(*scene.grandchild);
        deepScript->m_Value = 12;
        deepScript->m_Target = PPtr<Object>(Find<Rigidbody>(*scene.root));
        deepScript->m_Asset = PPtr<Object>(TransformOf(*scene.leaf));
        Find<Camera>(*scene.child)->m_Target = PPtr<Object>(scene.child);
        Find<Rigidbody>(*scene.root)->m_Target = PPtr<Object>(scene.grandchild);
        // Drops whatever was recorded while the scene was built, so tests can compare the whole
        // journal with what cloning adds.
        Journal().clear();
    }

    Scene scene;
};

TEST_F(ClonedScene, CloningAComponentCopiesItsWholeGameObjectAndEverythingBelow)
{
    std::vector<int32_t> sources;
    CollectIDs(*scene.root, sources);
    // Cloning starts from a component here. The result must be the copy of that same component,
    // while its game object and everything below come along.
    Object* clone = CloneObject(*Find<Rigidbody>(*scene.root));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetClassID(), Rigidbody::kClassID);
    GameObject* root = GameObjectOf(clone);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, scene.root);
    EXPECT_EQ(Find<Rigidbody>(*root), clone);

    // Only the root is renamed.
    EXPECT_STREQ(root->GetName(), "root(Clone)");
    EXPECT_EQ(ComponentNames(*root), (Strings{"Transform", "Rigidbody", "MonoBehaviour"}));
    ASSERT_EQ(TransformOf(*root)->GetChildrenCount(), 2);
    GameObject* child = Child(*root, 0);
    GameObject* leaf = Child(*root, 1);
    ASSERT_TRUE(child != nullptr && leaf != nullptr);
    EXPECT_STREQ(child->GetName(), "child");
    EXPECT_STREQ(leaf->GetName(), "leaf");
    EXPECT_EQ(ComponentNames(*child), (Strings{"Transform", "Camera"}));
    GameObject* grandchild = Child(*child, 0);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(ComponentNames(*grandchild), (Strings{"Transform", "MonoBehaviour"}));
    EXPECT_EQ(TransformOf(*root)->GetParent(), nullptr);

    std::string why;
    EXPECT_TRUE(IsClosedHierarchy(*root, sources, why)) << why;
    // The source is untouched.
    EXPECT_TRUE(IsClosedHierarchy(*scene.root, {}, why)) << why;
    EXPECT_EQ(TransformOf(*scene.root)->GetChildrenCount(), 2);
    EXPECT_STREQ(scene.root->GetName(), "root");
    // One outside object, 4 sources and 4 clones make 9.
    EXPECT_EQ(CountObjects(GameObject::kClassID), 9);
}

TEST_F(ClonedScene, ReferencesInsideTheCopiedSetNameTheClonesAndOthersStay)
{
    GameObject* root = GameObjectOf(CloneObject(*scene.root));
    ASSERT_NE(root, nullptr);
    GameObject* child = Child(*root, 0);
    GameObject* grandchild = Child(*child, 0);
    GameObject* leaf = Child(*root, 1);

    Script* rootScript = Find<Script>(*root);
    EXPECT_EQ(rootScript->m_Value, 11);
    // The outside object and the material have no entry in the remap table, so the clone keeps
    // their IDs and shares them with its source.
    EXPECT_EQ(rootScript->m_Target.GetInstanceID(), scene.outside->GetInstanceID());
    EXPECT_EQ(rootScript->m_Asset.GetInstanceID(), scene.material->GetInstanceID());
    Script* deepScript = Find<Script>(*grandchild);
    EXPECT_EQ(deepScript->m_Value, 12);
    // Points at the cloned rigidbody, not the source's, although the script sits two levels below
    // it. Redirecting therefore has to cover the whole set and not one game object at a time.
    EXPECT_EQ(deepScript->m_Target.GetInstanceID(), Find<Rigidbody>(*root)->GetInstanceID());
    EXPECT_EQ(deepScript->m_Asset.GetInstanceID(), TransformOf(*leaf)->GetInstanceID());
    EXPECT_EQ(Find<Camera>(*child)->m_Target.GetInstanceID(), child->GetInstanceID());
    EXPECT_EQ(Find<Rigidbody>(*root)->m_Target.GetInstanceID(), grandchild->GetInstanceID());
    // The sources' references are untouched.
    EXPECT_EQ(Find<Script>(*scene.grandchild)->m_Target.GetInstanceID(), Find<Rigidbody>(*scene.root)->GetInstanceID());
}

TEST_F(ClonedScene, AnInactiveHierarchyGivesAnActiveClone)
{
    // Both the root and a game object below it are switched off, so the test shows that activation
    // reaches further than the clone's root.
    scene.child->MakeInactive(Zentro::kDeactivateByRequest);
    scene.root->MakeInactive(Zentro::kDeactivateByRequest);
    std::vector<bool> activeAtWake;
    OnWake() = [&](Object& object) {
        if (GameObject* gameObject = GameObjectOf(&object))
            activeAtWake.push_back(gameObject->IsActive());
    };
    GameObject* root = GameObjectOf(CloneObject(*scene.root));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsActive());
    EXPECT_TRUE(Child(*root, 0)->IsActive());
    EXPECT_TRUE(Child(*Child(*root, 0), 0)->IsActive());
    EXPECT_FALSE(scene.root->IsActive());
    EXPECT_FALSE(scene.child->IsActive());
    // Active when woken, so the behaviours joined their managers.
    EXPECT_EQ(activeAtWake, std::vector<bool>(4, true));
    // Four entries are expected above because the rigidbody, the camera and the two scripts record
    // their wake-ups, while the transforms do not.
    EXPECT_TRUE(Find<Script>(*root)->IsAddedToManager());
    EXPECT_TRUE(Find<Camera>(*Child(*root, 0))->IsAddedToManager());
    // The clone's game objects are in the active list.
    int listed = 0;
    // Counts how often the root's clone occurs in the list, so being left out (0) and being
    // entered twice (2) both fail.
    IntrusiveList& list = GameObject::GetActiveUntaggedGameObjects();
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
        listed += static_cast<ListNode<GameObject>*>(node)->GetData() == root ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

TEST_F(ClonedScene, ClonesAreWokenOnceInClassOrderWithEverythingLinked)
{
    std::vector<int32_t> sources;
    CollectIDs(*scene.root, sources);
    std::string notLinked;
    // Climbs to the top of the clone and checks the whole hierarchy at each wake-up. The first
    // component woken must already find every link in place, which means that linking has to be
    // finished before any waking starts.
    OnWake() = [&](Object& object) {
        GameObject* gameObject = GameObjectOf(&object);
        Transform* top = TransformOf(*gameObject)->GetRoot();
        std::string why;
        if (!IsClosedHierarchy(*top->GetGameObject(), sources, why))
            notLinked += why + "; ";
    };
    ASSERT_NE(CloneObject(*scene.root), nullptr);
    EXPECT_TRUE(notLinked.empty()) << notLinked;
    // Rigidbodies, then the other components (in ascending order of their sources' IDs, which are
    // handed out downwards), then the script behaviours; each once, as created at run time.
    EXPECT_EQ(Journal(), (Strings{"root(Clone).Rigidbody.wake(4)", "child.Camera.wake(4)",
                                  "grandchild.MonoBehaviour.wake(4)", "root(Clone).MonoBehaviour.wake(4)"}));
}

TEST_F(ClonedScene, ACloneWokenEarlierMayDestroyALaterOne)
{
    // The rigidbody's clone takes the script off its game object and destroys it when it wakes.
    OnWake() = [](Object& object) {
        // The rigidbody is the right one to act, since it is woken first and the root's script
        // last, so the script is still waiting when it is destroyed.
        if (object.GetClassID() != Rigidbody::kClassID)
            return;
        GameObject* gameObject = GameObjectOf(&object);
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (gameObject->GetComponentClassIDAt(i) == Script::kClassID)
            {
                Component* script = gameObject->GetComponentAt(i);
                // Taken off the game object before it is destroyed, so the component list keeps no
                // link to a dead object. The return that follows matters too, because the removal
                // has shifted the indices.
                gameObject->RemoveComponentAtIndex(i);
                Object::DestroyObject(script);
                return;
            }
    };
    GameObject* root = GameObjectOf(CloneObject(*scene.root));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ComponentNames(*root), (Strings{"Transform", "Rigidbody"}));
    // The root's script is missing from the journal: waking has to pass over a clone that no
    // longer exists and still go on to the others.
    EXPECT_EQ(Journal(), (Strings{"root(Clone).Rigidbody.wake(4)", "child.Camera.wake(4)",
                                  "grandchild.MonoBehaviour.wake(4)"}));
}

TEST_F(ClonedScene, ClonesAreNamedByAppendingToTheirName)
{
    Object* clone = CloneObject(*scene.child);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "child(Clone)");
    // The suffix is added again to a name that already has it; it is neither replaced nor counted.
    Object* cloneOfClone = CloneObject(*clone);
    ASSERT_NE(cloneOfClone, nullptr);
    EXPECT_STREQ(cloneOfClone->GetName(), "child(Clone)(Clone)");
    // A component's clone names its game object.
    Object* camera = CloneObject(*Find<Camera>(*scene.child));
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(GameObjectOf(camera)->GetName(), "child(Clone)");
    // A component answers GetName() with the name of its game object, which is also why journal
    // entries for components begin with that name.
    EXPECT_STREQ(camera->GetName(), "child(Clone)");
}

TEST_F(ClonedScene, InstantiatePlacesTheParentlessRootAtTheGivenPose)
{
    Transform* root = TransformOf(*scene.root);
    // The source's father is moved and turned 90 degrees about y, so a pose wrongly taken as local
    // to that father would end up somewhere else.
    root->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    root->SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    const Vector3f position(1.0f, 2.0f, 3.0f);
    // A turn of 45 degrees about z: sin(22.5 degrees) is 0.3827 and cos(22.5 degrees) is 0.9239.
    const Quaternionf rotation(0.0f, 0.0f, 0.38268343f, 0.92387953f);
    Object* clone = InstantiateObject(*scene.child, position, rotation);
    ASSERT_NE(clone, nullptr);
    GameObject* gameObject = GameObjectOf(clone);
    EXPECT_STREQ(gameObject->GetName(), "child(Clone)");
    Transform* transform = TransformOf(*gameObject);
    EXPECT_EQ(transform->GetParent(), nullptr);
    const Vector3f placed = transform->GetPosition();
    EXPECT_NEAR(placed.x, 1.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 2.0f, 1e-5f);
    EXPECT_NEAR(placed.z, 3.0f, 1e-5f);
    const Quaternionf turned = transform->GetRotation();
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1 instead of the four components.
    EXPECT_NEAR(std::fabs(turned.x * rotation.x + turned.y * rotation.y + turned.z * rotation.z + turned.w * rotation.w),
                1.0f, 1e-5f);
    // The source's father keeps exactly its own children.
    EXPECT_EQ(root->GetChildrenCount(), 2);
    EXPECT_EQ(TransformOf(*scene.child)->GetParent(), root);
    // The clone's child follows it.
    EXPECT_EQ(TransformOf(*Child(*gameObject, 0))->GetParent(), transform);
}

TEST_F(ClonedScene, TheTwoHalvesOfInstantiateKeepTheTableBetweenThem)
{
    // Maps the ID of each source to the ID of its clone. The first half fills it and the second
    // half needs it to know which objects to wake.
    TempRemapTable table;
    Object* clone = InstantiateWithRemapTable(*scene.child, Vector3f(0.0f, 1.0f, 0.0f), Quaternionf::identity, table);
    ASSERT_NE(clone, nullptr);
    // child, its transform and camera, grandchild, its transform and script.
    EXPECT_EQ(table.size(), 6u);
    EXPECT_EQ(table.Find(scene.child->GetInstanceID()), clone->GetInstanceID());
    EXPECT_EQ(table.Find(Find<Camera>(*scene.child)->GetInstanceID()),
              Find<Camera>(*GameObjectOf(clone))->GetInstanceID());
    // The root lies above the cloned child and is not copied, so it has no entry, and Find answers
    // 0 for that.
    EXPECT_EQ(table.Find(scene.root->GetInstanceID()), 0);
    // The first half copies and places but does not wake. A caller can work on the clones here
    // before AwakeAndActivateClones runs.
    EXPECT_TRUE(Journal().empty());
    AwakeAndActivateClones(table);
    EXPECT_EQ(Journal(), (Strings{"child(Clone).Camera.wake(4)", "grandchild.MonoBehaviour.wake(4)"}));
}

TEST_F(ClonedScene, AScriptBehaviourGetsItsScriptBeforeItsDataArrive)
{
    // Static, so the lambda can use it without capturing anything. It is cleared because it would
    // keep its values if the test ran again in the same process.
    static std::vector<int32_t> valuesWhenGiven;
    valuesWhenGiven.clear();
    SetCloneScriptReferenceFunction([](Component& source, Component& clone) {
        EXPECT_EQ(source.GetClassID(), Script::kClassID);
        // Reads the clone's value at the moment of the call. The sources hold 11 and 12, so a 0
        // shows that their data have not been copied in yet.
        valuesWhenGiven.push_back(static_cast<Script&>(clone).m_Value);
    });
    ASSERT_NE(CloneObject(*scene.root), nullptr);
    // Two entries for the two scripts. The rigidbody and the camera are copied without this call.
    EXPECT_EQ(valuesWhenGiven, (std::vector<int32_t>{0, 0}));
}

// The game objects of the active list of a tag, which finding by tag and by path walk.
std::vector<GameObject*> ListedWithTag(uint16_t tag)
{
    std::vector<GameObject*> listed;
    // Tag 0 means untagged and has a list of its own. The other tags share one list, which is why
    // the loop still compares the tag of each game object.
    IntrusiveList& list = tag != 0 ? GameObject::GetActiveTaggedGameObjects() : GameObject::GetActiveUntaggedGameObjects();
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
        if (GameObject* gameObject = static_cast<ListNode<GameObject>*>(node)->GetData(); gameObject->GetTag() == tag)
            listed.push_back(gameObject);
    return listed;
}

// A prefab kept in an asset file arrives with its game objects flagged active as saved. Its
// behaviours never join (a match's soldier prefab ran its scripts on the asset every frame) and its
// game objects are never found as scene objects, however the asset is woken or switched on; its
// copy joins and is found.
TEST_F(Cloning, AnAssetsBehavioursNeverJoinAndItsGameObjectsAreNotInTheSceneButItsCopysAre)
{
    constexpr uint16_t kTag = 7;
    // Built without activation, so no behaviour has joined and nothing is listed before the
    // objects are marked persistent.
    GameObject* root = MakeGameObject("prefab", {Script::kClassID}, nullptr, false);
    GameObject* child = MakeGameObject("gun", {Camera::kClassID}, root, false);
    root->SetTag(kTag);
    std::vector<int32_t> assetIDs;
    CollectIDs(*root, assetIDs);
    for (int32_t id : assetIDs)
        Object::SetPersistent(InstanceIDToObject(id), true);
    Script* script = Find<Script>(*root);
    Camera* camera = Find<Camera>(*child);
    // Looks through both lists, because the root carries kTag while its child has no tag. The
    // trace text tells which step a failure belongs to.
    const auto expectAsset = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(script->IsAddedToManager());
        EXPECT_FALSE(camera->IsAddedToManager());
        for (uint16_t tag : {kTag, uint16_t(0)})
            for (GameObject* listed : ListedWithTag(tag))
                EXPECT_TRUE(listed != root && listed != child) << listed->GetName() << " is listed";
    };

    // Switched on as a script may do it: the flags are set as the file holds them.
    root->SetActiveRecursively(true);
    child->SetActiveRecursively(true);
    // Makes sure the active flags really are set, so that the asset stays out because it is
    // persistent and not because it is switched off.
    ASSERT_TRUE(root->IsActive() && child->IsActive());
    expectAsset("switched on");
    // Woken as the loader wakes what it read, game objects first.
    for (GameObject* gameObject : {root, child})
        gameObject->OnLoadedOrCreated(kLoadedFromFile);
    script->OnLoadedOrCreated(kLoadedFromFile);
    camera->OnLoadedOrCreated(kLoadedFromFile);
    expectAsset("woken as loaded");
    // Enabling a behaviour and tagging a game object are further ways into a manager or a list, so
    // both are tried on the asset as well.
    script->SetEnabled(false);
    script->SetEnabled(true);
    root->SetTag(kTag);
    expectAsset("enabled again and retagged");

    GameObject* copy = GameObjectOf(InstantiateObject(*root, Vector3f(1, 0, 0), Quaternionf::identity));
    ASSERT_NE(copy, nullptr);
    // Being persistent must not be copied along; the copy could not join its managers or the lists
    // otherwise.
    EXPECT_FALSE(copy->IsPersistent());
    EXPECT_TRUE(Find<Script>(*copy)->IsAddedToManager());
    EXPECT_TRUE(Find<Camera>(*Child(*copy, 0))->IsAddedToManager());
    // Compares the whole list, so the copy must be in it exactly once and the asset with the same
    // tag must not be there.
    EXPECT_EQ(ListedWithTag(kTag), (std::vector<GameObject*>{copy}));
    EXPECT_EQ(ListedWithTag(0), (std::vector<GameObject*>{Child(*copy, 0)}));
    expectAsset("after copying");
}

TEST_F(Cloning, AnObjectOutsideAnyGameObjectIsClonedAlone)
{
    Material* material = Produce<Material>();
    material->SetName("Mat");
    material->m_Value = 42;
    Object* clone = CloneObject(*material);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetClassID(), Material::kClassID);
    EXPECT_NE(clone, material);
    EXPECT_EQ(static_cast<Material*>(clone)->m_Value, 42);
    EXPECT_STREQ(clone->GetName(), "Mat(Clone)");
    // The one entry is the whole journal: the clone was woken once, after it had been renamed, and
    // nothing else was woken with it.
    EXPECT_EQ(Journal(), (Strings{"Mat(Clone).Material.wake(4)"}));
}

TEST_F(Cloning, ACopyThatCannotBeMadeLeavesNothingBehind)
{
    // The component that fails sits on the child, so the failure concerns an object below the one
    // being cloned, and the clean-up has to cover the whole set.
    GameObject* root = MakeGameObject("root", {Rigidbody::kClassID});
    MakeGameObject("child", {MeshFilter::kClassID}, root);
    const int before = CountObjects(Object::kClassID);
    Journal().clear();
    // Set after the source is complete; earlier it would keep the source's own MeshFilter from
    // being made.
    MeshFilter::FailProduction() = true;
    ReportRecorder reports;
    TempRemapTable table;
    EXPECT_EQ(CloneObjectImpl(root, table), nullptr);
    // The table must not keep IDs of clones that were taken back, since a caller could otherwise
    // try to wake them.
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(CloneObject(*root), nullptr);
    EXPECT_EQ(CountObjects(Object::kClassID), before);
    // One report for each of the two attempts. The message names "child", the game object whose
    // component failed, and not the root that was passed in.
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0].message, "Cannot clone child: an object of class MeshFilter cannot be produced");
    EXPECT_TRUE(Journal().empty());
}

TEST_F(Cloning, ADamagedHierarchyIsRefused)
{
    GameObject* root = MakeGameObject("root", {});
    // A transform without a game object below the root.
    Transform* orphan = Produce<Transform>();
    orphan->Reset();
    // Links the transform into the hierarchy without giving it a game object, so child 0 of the
    // root leads nowhere.
    ASSERT_TRUE(orphan->SetParent(TransformOf(*root), 0));
    // Counted after the orphan was made, so the number covers it and a difference can come only
    // from the clone attempt.
    const int before = CountObjects(Object::kClassID);
    ReportRecorder reports;
    EXPECT_EQ(CloneObject(*root), nullptr);
    EXPECT_EQ(CountObjects(Object::kClassID), before);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, "Cannot clone root: the child 0 of its transform cannot be loaded, has no game "
                                    "object or has another father");
    // The report is tied to the game object whose transform has the bad child, not to the orphan.
    EXPECT_EQ(Reports()[0].instanceID, root->GetInstanceID());
    // Takes the orphan out again, so the hierarchy is whole before TearDown destroys it.
    orphan->SetParent(nullptr, 0);
}

TEST(TempRemapTable, KeepsSourcesSortedAndEntersEachOnce)
{
    TempRemapTable table;
    EXPECT_TRUE(table.Insert(-20, -100));
    EXPECT_TRUE(table.Insert(40, -102));
    EXPECT_TRUE(table.Insert(-30, -104));
    // A second entry for source 40 is refused and the first stays: Find(40) below gives -102, not
    // -106.
    EXPECT_FALSE(table.Insert(40, -106));
    std::vector<std::pair<int32_t, int32_t>> entries(table.begin(), table.end());
    // Sources are sorted as signed numbers, so -30 comes before -20 and both before 40, whatever
    // the order of insertion.
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, int32_t>>{{-30, -104}, {-20, -100}, {40, -102}}));
    EXPECT_EQ(table.Find(40), -102);
    EXPECT_EQ(table.Find(42), 0);

    RemapFunctorTempRemapTable functor(table);
    // Unlike Find, which answers 0 for an unknown ID, the functor returns the ID itself: 12 stays
    // 12. That is how references leaving the copied set survive the remapping.
    EXPECT_EQ(functor.MapInstanceID(-30, 0), -104);
    EXPECT_EQ(functor.MapInstanceID(12, 0), 12);
}

// Writes the bytes with the write pass and reads them back through the block reader.
std::vector<uint8_t> RoundTrip(BlockMemoryCacheWriter& stream, const std::vector<uint8_t>& bytes)
{
    BinaryWriter writer;
    // The checks in this function are EXPECT ones because it returns a value, and googletest's
    // ASSERT macros can be used only in functions returning void.
    writer.Init(stream, 0);
    writer.Write(bytes.data(), bytes.size());
    size_t written = 0;
    // Complete reports the number of bytes written, and that number then limits the range the
    // reader is given.
    EXPECT_TRUE(writer.Complete(written));
    EXPECT_EQ(written, bytes.size());
    MemoryCacherReadBlocks blocks(stream.GetBlocks(), stream.Length(), stream.BlockSize());
    BinaryReader reader(0);
    reader.Init(blocks, 0, written);
    std::vector<uint8_t> read(bytes.size());
    reader.ReadDirect(read.data(), read.size());
    // End gives the position the reader reached, so this shows that the whole input was consumed.
    // The bytes themselves are compared by the caller.
    EXPECT_EQ(reader.End(), bytes.size());
    return read;
}

TEST(BlockMemoryCacheWriter, HoldsAStreamIn256ByteBlocksAndServesShorterOnesAfterLongerOnes)
{
    BlockMemoryCacheWriter stream(kMemSerializationTemp);
    EXPECT_EQ(stream.BlockSize(), 256u);
    EXPECT_EQ(stream.SourceName(), "MemoryStream");
    struct Row
    {
        size_t length;
        size_t blocks;
    };
    // The block count is length / 256 + 1: 700 gives 3, 10 gives 1 and 513 gives 3. An exact
    // multiple holds one more block than its bytes fill, so 256 gives 2, and an empty stream still
    // has 1. The lengths go up and down because the same stream is used again for each row.
    const Row rows[] = {{700, 3}, {10, 1}, {256, 2}, {0, 1}, {513, 3}};
    for (const Row& row : rows)
    {
        // The pattern starts at the row's length, cut to a byte: the 700-byte row begins with 188
        // and the 10-byte row with 10. Bytes left over from the longer row would therefore show
        // up.
        std::vector<uint8_t> bytes(row.length);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + row.length);
        EXPECT_EQ(RoundTrip(stream, bytes), bytes) << row.length;
        EXPECT_EQ(stream.Length(), row.length);
        EXPECT_EQ(stream.GetBlockCount(), row.blocks) << row.length;
        // Every block that was locked during writing and reading must have been released again.
        EXPECT_EQ(stream.GetLockCount(), 0) << row.length;
    }
    ReportRecorder reports;
    // The content is spread over separate blocks, so there is no single address to give. The call
    // answers null and logs one message, which the recorder made just before catches.
    EXPECT_EQ(stream.GetAddressOfMemory(), nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, "GetAddressOfMemory called on CacheWriterBase which does not support it");
}
}
}
