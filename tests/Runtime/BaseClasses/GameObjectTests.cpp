/*
 * Exercises game objects and their components from creation to destruction: activation, lookups,
 * layers and tags, the active lists, the message mask, serialization, reference remapping and
 * repairs after loading. The usual pattern is to build objects with the fixture, do one thing to
 * them, and compare the fixture's journal of component callbacks, written as label.event, with an
 * exact ordered list. Setup can write to that journal too, so it is cleared right before the step
 * under test. Errors are caught by a ReportRecorder created before the call that should report
 * them. The active lists and the hierarchy map are reached through static functions, so a test
 * sees every object still linked there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
using Strings = std::vector<std::string>;
using GameObjects = GameObjectFixture;
using Zentro::kDeactivateByRequest;

// The game objects of an active list, in order, by name.
Strings NamesIn(IntrusiveList& list)
{
    Strings names;
    // The links are plain IntrusiveListNode objects, so the downcast holds only for a list whose
    // nodes are all ListNode<GameObject>. The walk reads m_Next after visiting a node, so nothing
    // in the body may unlink that node.
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
        names.push_back(static_cast<ListNode<GameObject>*>(node)->GetData()->GetName());
    return names;
}

// Both helpers walk the live list again on each call and return copies of the names. A result
// taken before a change therefore does not follow that change.
Strings Untagged() { return NamesIn(GameObject::GetActiveUntaggedGameObjects()); }
Strings Tagged() { return NamesIn(GameObject::GetActiveTaggedGameObjects()); }

// A game object class whose objects are prefab parents.
class PrefabParentGameObject : public GameObject
{
public:
    PrefabParentGameObject(MemoryLabel label, ObjectCreationMode mode) : GameObject(label, mode) {}
    bool IsPrefabParent() const override { return true; }

protected:
    // Being protected, the destructor rules out stack objects and a direct delete from the test.
    // The instance is made with Object::ProduceInstance and handed to m_Created instead.
    ~PrefabParentGameObject() override = default;
};

TEST_F(GameObjects, NewGameObjectsAreEmptyInactiveAndUnlisted)
{
    GameObject* gameObject = Make<GameObject>(GameObject::kClassID);
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_EQ(gameObject->GetTag(), 0);
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->IsDestroying());
    // A new object has the mask 0. This differs from -1, the value an inactive object holds after
    // UpdateSupportedMessages, which stands for a mask that has not been computed.
    EXPECT_EQ(gameObject->GetSupportedMessages(), 0);
    EXPECT_STREQ(gameObject->GetName(), "");
    EXPECT_TRUE(Untagged().empty());
    EXPECT_TRUE(Tagged().empty());
    EXPECT_STREQ(Object::ClassNameOfID(GameObject::kClassID), "GameObject");
    EXPECT_STREQ(Object::ClassNameOfID(Component::kClassID), "Component");
    EXPECT_EQ(Object::GetBaseClassID(GameObject::kClassID), EditorExtension::kClassID);
    EXPECT_EQ(Object::GetBaseClassID(Component::kClassID), EditorExtension::kClassID);
    EXPECT_TRUE(IsPlayModeActive());
}

// Who hears what, in which order, for each change of a game object [t, cam, box].
struct ActivationRow
{
    // This also becomes the name of the row's game object, and the active list is searched for it
    // afterwards. Two rows with the same name could therefore spoil each other's count.
    const char* name;
    bool startActive;
    // Receives the fixture as well, so that a row can make further components with labels of their
    // own.
    std::function<void(GameObjectFixture&, GameObject&)> action;
    // An empty list is a real expectation: asking for the state the object is already in must call
    // no component.
    Strings expected;
    bool activeAfter;
};

TEST_F(GameObjects, ComponentsHearActivationChangesInListOrder)
{
    // The numbers in the events tell the cases apart. A deactivation carries 0 when it was
    // requested and 3 when the object is being destroyed. A wake carries 8 when the object is
    // active or being activated, and 0 when a component joins an inactive one. Destroying an
    // active object deactivates all components first and only then sends willDestroy to each; an
    // inactive one goes straight to willDestroy.
    const ActivationRow rows[] = {
        {"activate", false, [](auto&, GameObject& g) { g.Activate(); },
         {"t.wake(8)", "cam.wake(8)", "box.wake(8)"}, true},
        {"activate an active game object", true, [](auto&, GameObject& g) { g.Activate(); }, {}, true},
        {"deactivate", true, [](auto&, GameObject& g) { g.MakeInactive(kDeactivateByRequest); },
         {"t.deactivate(0)", "cam.deactivate(0)", "box.deactivate(0)"}, false},
        {"deactivate an inactive game object", false,
         [](auto&, GameObject& g) { g.MakeInactive(kDeactivateByRequest); }, {}, false},
        {"destroy an active game object", true, [](auto&, GameObject& g) { g.WillDestroyGameObject(); },
         {"t.deactivate(3)", "cam.deactivate(3)", "box.deactivate(3)", "t.willDestroy", "cam.willDestroy",
          "box.willDestroy"},
         false},
        {"destroy an inactive game object", false, [](auto&, GameObject& g) { g.WillDestroyGameObject(); },
         {"t.willDestroy", "cam.willDestroy", "box.willDestroy"}, false},
        {"add to an active game object", true,
         [](GameObjectFixture& f, GameObject& g) { g.AddComponentInternal(f.Make(135, "new")); },
         {"new.wake(8)", "t.OnDidAddComponent@Transform(new)"}, true},
        {"add to an inactive game object", false,
         [](GameObjectFixture& f, GameObject& g) { g.AddComponentInternal(f.Make(135, "new")); },
         {"new.wake(0)", "t.OnDidAddComponent@Transform(new)"}, false},
        {"activate recursively without a hierarchy", false, [](auto&, GameObject& g) { g.SetActiveRecursively(true); },
         {"t.wake(8)", "cam.wake(8)", "box.wake(8)"}, true},
        {"deactivate recursively without a hierarchy", true,
         [](auto&, GameObject& g) { g.SetActiveRecursively(false); },
         {"t.deactivate(0)", "cam.deactivate(0)", "box.deactivate(0)"}, false},
        {"a component deactivates the game object while it wakes", false,
         [](auto&, GameObject& g) {
             // The middle component undoes the activation from inside its own wake call. The
             // nested deactivation reaches all three components at once, then the outer loop
             // resumes and still wakes the last one. So box hears deactivate(0) before wake(8),
             // and the object ends up inactive although a wake came last.
             static_cast<RecordingComponent*>(g.GetComponentAt(1))->reaction = [&g](RecordingComponent&,
                                                                                   const std::string& event) {
                 // The reaction also runs for the deactivate(0) that its own call causes. Without
                 // this check it would ask for deactivation again from there.
                 if (event == "wake(8)")
                     g.MakeInactive(kDeactivateByRequest);
             };
             g.Activate();
             // The reaction would otherwise stay on the component and answer its later events,
             // after this row is done.
             static_cast<RecordingComponent*>(g.GetComponentAt(1))->reaction = nullptr;
         },
         {"t.wake(8)", "cam.wake(8)", "t.deactivate(0)", "cam.deactivate(0)", "box.deactivate(0)", "box.wake(8)"},
         false},
    };
    for (const ActivationRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The order of this list is the order in which the expected events arrive. The class IDs
        // used throughout are 4 for Transform, 20 for Camera, 23 for MeshRenderer, 65 for
        // BoxCollider, 114 for MonoBehaviour and 135 for SphereCollider.
        GameObject* gameObject = MakeGameObject(row.name, {{4, "t"}, {20, "cam"}, {65, "box"}}, row.startActive);
        // A computed mask (active ones), so that adding a component tells nobody of a change.
        gameObject->UpdateSupportedMessages();
        Journal().clear();
        row.action(*this, *gameObject);
        EXPECT_EQ(Journal(), row.expected);
        EXPECT_EQ(gameObject->IsActive(), row.activeAfter);
        const Strings listed = Untagged();
        // Counting instead of searching also catches an object that was linked twice.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), row.name), row.activeAfter ? 1 : 0);
        // Every component knows its owner afterwards.
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            EXPECT_EQ(gameObject->GetComponentAt(i)->GetGameObject(), gameObject);
    }
}

// A transform hierarchy for SetActiveRecursively: parent -> children.
std::map<GameObject*, std::vector<GameObject*>>& Hierarchy()
{
    // The collector is handed over as a plain function with no context argument, so the tree has
    // to live where a free function can reach it. It holds raw pointers and outlives each test,
    // which is why the fixture below empties it.
    static std::map<GameObject*, std::vector<GameObject*>> hierarchy;
    return hierarchy;
}

// Appends in post-order, each object after all of its descendants. For root { c1 { g }, c2 } the
// output is g, c1, c2, root.
void CollectChildrenFirst(GameObject& root, dynamic_array<GameObject*>& out)
{
    // Looking up a leaf inserts an empty entry for it. This is harmless during the recursion,
    // because inserting into a std::map leaves references to other entries valid, so the vector
    // being iterated stays in place.
    for (GameObject* child : Hierarchy()[&root])
        CollectChildrenFirst(*child, out);
    out.push_back(&root);
}

// Provides a small inactive tree in which every object has one component carrying the object's own
// name as label, so a journal entry tells directly which object was reached.
class RecursiveActivation : public GameObjectFixture
{
protected:
    void SetUp() override
    {
        GameObjectFixture::SetUp();
        Hierarchy().clear();
        // SetActiveRecursively takes the objects to change, and their order, from this function.
        // The orders expected in the tests below follow from it.
        GameObject::SetHierarchyCollector(&CollectChildrenFirst);
        // root { c1 { g }, c2 }
        m_Root = MakeGameObject("root", {{4, "root"}}, false);
        m_C1 = MakeGameObject("c1", {{4, "c1"}}, false);
        m_C2 = MakeGameObject("c2", {{4, "c2"}}, false);
        m_G = MakeGameObject("g", {{4, "g"}}, false);
        Hierarchy()[m_Root] = {m_C1, m_C2};
        Hierarchy()[m_C1] = {m_G};
        Journal().clear();
    }
    void TearDown() override
    {
        // Emptied before the base class cleans up, so that no pointer to this test's objects stays
        // behind in the map.
        Hierarchy().clear();
        GameObjectFixture::TearDown();
    }

    GameObject* m_Root = nullptr;
    GameObject* m_C1 = nullptr;
    GameObject* m_C2 = nullptr;
    GameObject* m_G = nullptr;
};

TEST_F(RecursiveActivation, ChildrenHearBeforeTheirParentsAfterTheWholeTreeIsSet)
{
    // The grandchild already sees the root active: the flags are set for the whole tree first.
    ComponentAt(m_G, 0)->reaction = [this](RecordingComponent& self, const std::string& event) {
        // Record writes under the label of g, so the extra entry lands directly after g.wake(8).
        // It has to say that root is active even though root's own component is the last to wake.
        if (event == "wake(8)")
            self.Record(m_Root->IsActive() ? "root is active" : "root is not active");
    };
    m_Root->SetActiveRecursively(true);
    EXPECT_EQ(Journal(), (Strings{"g.wake(8)", "g.root is active", "c1.wake(8)", "c2.wake(8)", "root.wake(8)"}));
    EXPECT_EQ(Untagged(), (Strings{"g", "c1", "c2", "root"}));

    // Without this the old reaction would stay attached to g for the second half of the test.
    ComponentAt(m_G, 0)->reaction = nullptr;
    Journal().clear();
    // Starting from c1, the collector yields only g and c1. So c2 and root stay active and keep
    // their places in the list.
    m_C1->SetActiveRecursively(false);
    EXPECT_EQ(Journal(), (Strings{"g.deactivate(0)", "c1.deactivate(0)"}));
    EXPECT_EQ(Untagged(), (Strings{"c2", "root"}));
    EXPECT_TRUE(m_Root->IsActive());
    EXPECT_FALSE(m_G->IsActive());
}

// When c1 wakes, the pass has already collected g, c1, c2 and root, so c2 is destroyed while it
// still waits for its turn. No entry of c2 may appear, and root, which comes after the gap, must
// still wake.
TEST_F(RecursiveActivation, AGameObjectDestroyedDuringThePassIsSkipped)
{
    ComponentAt(m_C1, 0)->reaction = [this](RecordingComponent&, const std::string& event) {
        if (event != "wake(8)")
            return;
        // The tree drops c2 before it is destroyed, so the map never holds a pointer to a dead
        // object.
        Hierarchy()[m_Root] = {m_C1};
        Component* doomed = m_C2->GetComponentAt(0);
        // The component is detached first, so the game object no longer lists it when the two are
        // destroyed one after the other.
        m_C2->RemoveComponentAtIndex(0);
        Destroy(doomed);
        Destroy(m_C2);
        m_C2 = nullptr;
    };
    m_Root->SetActiveRecursively(true);
    EXPECT_EQ(Journal(), (Strings{"g.wake(8)", "c1.wake(8)", "root.wake(8)"}));
    EXPECT_EQ(Untagged(), (Strings{"g", "c1", "root"}));
}

TEST_F(GameObjects, PrefabParentsAndAssetsCannotBeMadeActive)
{
    ReportRecorder reports;
    // Produced by its C++ type, since the class shares the class ID of GameObject and could not be
    // asked for by ID. The steps after it, giving it an instance ID and adding it to m_Created,
    // therefore have to be done by hand.
    Object* prefab = Object::ProduceInstance<PrefabParentGameObject>(kMemBaseObject, kCreationModeNormal);
    Object::AllocateAndRegisterInstanceID(prefab);
    m_Created.push_back(prefab);
    GameObject* prefabObject = static_cast<GameObject*>(prefab);
    prefabObject->SetName("Template");
    prefabObject->Activate();
    prefabObject->SetActiveRecursively(true);

    GameObject* asset = MakeGameObject("Asset");
    // Persistence is what makes this object count as an asset. It is set only around the one call
    // that must be refused.
    Object::SetPersistent(asset, true);
    asset->Activate();
    Object::SetPersistent(asset, false);

    // Activate and SetActiveRecursively each report once for the prefab, so its message comes
    // twice before that of the asset. This is why indexes 0 and 2 are compared with the two
    // instance IDs below.
    EXPECT_EQ(reports.Messages(), (Strings{"Prefab GameObject's can not be made active! (Template)",
                                           "Prefab GameObject's can not be made active! (Template)",
                                           "GameObjects stored in assets can not be made active! (Asset)"}));
    EXPECT_EQ(reports.Get()[0].instanceID, prefab->GetInstanceID());
    EXPECT_EQ(reports.Get()[2].instanceID, asset->GetInstanceID());
    for (const Report& report : reports.Get())
        EXPECT_EQ(report.mode, kLogModeError);
    EXPECT_FALSE(prefabObject->IsActive());
    EXPECT_FALSE(asset->IsActive());
    EXPECT_TRUE(Untagged().empty());
}

TEST_F(GameObjects, QueriesGoByTheStoredClassesAndTheClassMatrix)
{
    GameObject* gameObject = MakeGameObject("Camera", {{4, "t"}, {20, "cam"}, {114, "script"}}, true);
    // Turns a missing component into the text "null", so that a row can state each result as a
    // string. The cast relies on every component of this object being a RecordingComponent.
    auto label = [](Component* component) {
        return component != nullptr ? static_cast<RecordingComponent*>(component)->label : std::string("null");
    };
    struct Row
    {
        int32_t classID;
        const char* exact;
        const char* ofClass;
        int32_t count;
    };
    // The exact lookup needs the very class, while the other two also accept derived ones and take
    // the first match in list order. Class 8 covers cam and script, so the exact lookup gives
    // null, the other gives cam, and the count is 2. Classes 2 and 0 cover all three components. A
    // class that is absent, negative or far too large, such as 65, -3 or 5000, gives null and 0.
    const Row rows[] = {
        {8, "null", "cam", 2},  {20, "cam", "cam", 1},  {114, "script", "script", 1}, {4, "t", "t", 1},
        {2, "null", "t", 3},    {65, "null", "null", 0}, {0, "null", "t", 3},          {-3, "null", "null", 0},
        {5000, "null", "null", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.classID);
        EXPECT_EQ(label(gameObject->FindComponentExactClass(row.classID)), row.exact);
        EXPECT_EQ(label(gameObject->FindComponentOfClass(row.classID)), row.ofClass);
        EXPECT_EQ(gameObject->CountComponentsOfClass(row.classID), row.count);
    }

    Component* script = gameObject->GetComponentAt(2);
    EXPECT_EQ(gameObject->GetComponentCount(), 3);
    EXPECT_EQ(gameObject->GetComponentIndex(script), 2);
    EXPECT_EQ(gameObject->GetComponentIndex(Make<Component>(65, "elsewhere")), -1);
    EXPECT_EQ(gameObject->GetComponentIndex(nullptr), -1);
    EXPECT_EQ(gameObject->GetComponentClassIDAt(1), 20);
    // Three components make 3 the first index past the end. It and the negative index must give -1
    // for the class and null for the component.
    EXPECT_EQ(gameObject->GetComponentClassIDAt(3), -1);
    EXPECT_EQ(gameObject->GetComponentClassIDAt(-1), -1);
    EXPECT_EQ(gameObject->GetComponentAt(3), nullptr);
    EXPECT_EQ(gameObject->GetComponentAt(-1), nullptr);
    EXPECT_EQ(script->GetGameObject(), gameObject);
    EXPECT_TRUE(script->IsGameObjectActive());
}

TEST_F(GameObjects, RemovingAComponentDetachesIt)
{
    GameObject* gameObject = MakeGameObject("Owner", {{4, "t"}, {65, "box"}, {135, "sphere"}}, true);
    Component* box = gameObject->GetComponentAt(1);
    // Later entries move up: sphere goes from index 2 to index 1, so indexes kept across a removal
    // no longer fit.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(gameObject->GetComponentClassIDAt(1), 135);
    EXPECT_EQ(box->GetGameObject(), nullptr);
    EXPECT_EQ(box->GetGameObjectInstanceID(), 0);
    EXPECT_FALSE(box->IsGameObjectActive());
    // A component has no name of its own. It shows its owner's name while attached, and its class
    // name otherwise.
    EXPECT_STREQ(box->GetName(), "BoxCollider");

    ReportRecorder reports;
    // Two components are left, so index 2 is now one past the end. Each bad index must give one
    // report and leave the list as it is.
    gameObject->RemoveComponentAtIndex(2);
    gameObject->RemoveComponentAtIndex(-1);
    EXPECT_EQ(reports.Get().size(), 2u);
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
}

TEST_F(GameObjects, LayersOutsideZeroToThirtyOneAreRefused)
{
    GameObject* gameObject = MakeGameObject("Layered", {{65, "box"}}, true);
    struct Row
    {
        uint32_t layer;
        bool accepted;
    };
    // The order of the rows matters, since each one starts from the layer the row before left. The
    // value 1000 follows 9, so a refusal is also checked against a layer other than 0. 0xFFFFFFFF
    // is what -1 becomes as an unsigned number. Every accepted row changes the layer, so setting
    // the current layer again is not covered here.
    const Row rows[] = {{31, true}, {0, true}, {32, false}, {0xFFFFFFFFu, false}, {9, true}, {1000, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.layer);
        const uint32_t before = gameObject->GetLayer();
        Journal().clear();
        // A fresh recorder for each row starts the count at zero, so one refusal must mean exactly
        // one report.
        ReportRecorder reports;
        gameObject->SetLayer(row.layer);
        if (row.accepted)
        {
            EXPECT_EQ(gameObject->GetLayer(), row.layer);
            EXPECT_TRUE(reports.Get().empty());
            EXPECT_EQ(Journal(), Strings{"box.OnLayersChanged@BoxCollider"});
        }
        else
        {
            EXPECT_EQ(gameObject->GetLayer(), before);
            ASSERT_EQ(reports.Get().size(), 1u);
            EXPECT_EQ(reports.Get()[0].message,
                      "A game object can only be in one layer. The layer needs to be in the range [0...31]");
            EXPECT_EQ(reports.Get()[0].mode, kLogModeError);
            EXPECT_EQ(reports.Get()[0].instanceID, gameObject->GetInstanceID());
            EXPECT_TRUE(Journal().empty());
        }
    }
}

TEST_F(GameObjects, TagChangesMoveActiveGameObjectsBetweenTheLists)
{
    GameObject* a = MakeGameObject("a", {{65, "a"}}, true);
    MakeGameObject("b", {}, true);
    GameObject* c = MakeGameObject("c");
    // Tagged while still inactive, c is not linked anywhere yet. Its activation must put it
    // straight into the tagged list.
    c->SetTag(5);
    c->Activate();
    GameObject* inactive = MakeGameObject("inactive");
    EXPECT_EQ(Untagged(), (Strings{"a", "b"}));
    EXPECT_EQ(Tagged(), (Strings{"c"}));

    Journal().clear();
    // A change of list appends at the end, so a comes after c although it was activated earlier.
    a->SetTag(6);
    EXPECT_EQ(a->GetTag(), 6);
    EXPECT_EQ(Untagged(), (Strings{"b"}));
    EXPECT_EQ(Tagged(), (Strings{"c", "a"}));
    // Tag changes reach the components through the same callback as layer changes.
    EXPECT_EQ(Journal(), Strings{"a.OnLayersChanged@BoxCollider"});

    // An inactive object only stores the tag. Linking it here would list an object that is not
    // active.
    inactive->SetTag(7);
    EXPECT_EQ(Tagged(), (Strings{"c", "a"}));

    // Tag 0 means untagged, so c returns to the other list, again at the end.
    c->SetTag(0);
    EXPECT_EQ(Untagged(), (Strings{"b", "c"}));
    // Reset takes an active game object back to the untagged list.
    a->Reset();
    EXPECT_EQ(a->GetTag(), 0);
    EXPECT_EQ(Untagged(), (Strings{"b", "c", "a"}));
    EXPECT_TRUE(Tagged().empty());
}

TEST_F(GameObjects, ActiveListsKeepTheOrderOfActivation)
{
    GameObject* second = MakeGameObject("second");
    GameObject* first = MakeGameObject("first");
    GameObject* third = MakeGameObject("third");
    second->Activate();
    first->Activate();
    third->Activate();
    EXPECT_EQ(Untagged(), (Strings{"second", "first", "third"}));
    // Deactivating unlinks the object and activating appends it, so it loses its old place:
    // second, first, third becomes second, third, first.
    first->MakeInactive(kDeactivateByRequest);
    first->Activate();
    EXPECT_EQ(Untagged(), (Strings{"second", "third", "first"}));
    Destroy(third);
    EXPECT_EQ(Untagged(), (Strings{"second", "first"}));

    // Loading relinks by the state and tag read.
    second->SetTag(7);
    // SetTag has already moved the object to the tagged list. Waking it again must leave it linked
    // there exactly once.
    second->OnLoadedOrCreated(kLoadedFromFile);
    EXPECT_EQ(Tagged(), (Strings{"second"}));
    EXPECT_EQ(Untagged(), (Strings{"first"}));
}

TEST_F(GameObjects, TheMaskIsTheUnionOfTheComponentsAndChangesAreTold)
{
    GameObject* gameObject = MakeGameObject("Masked", {{4, "t"}, {65, "box"}}, false);
    // The single masks follow from the totals below: 8 for t, 1 for box and 16 for renderer. The
    // union is 8 | 1 = 9 at first, 25 once renderer joins, and 24 after box has left.
    ComponentAt(gameObject, 0)->mask = Zentro::kSupportsTransformChanged;
    ComponentAt(gameObject, 1)->mask = Zentro::kSupportsCollisionStay;
    // Inactive: not computed until a caller asks, and asking tells nobody.
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(gameObject->GetSupportedMessages(), -1);
    Journal().clear();
    // Asking for the mask also stores it, so the plain getter gives 9 instead of -1 from here on.
    EXPECT_EQ(gameObject->ComputeSupportedMessages(), 9);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 9);
    EXPECT_TRUE(Journal().empty());

    gameObject->Activate();
    // The first call settles the mask of the now active object, whatever it has to tell. Only
    // after clearing the journal can the second call show that an unchanged mask stays silent.
    gameObject->UpdateSupportedMessages();
    Journal().clear();
    gameObject->UpdateSupportedMessages();
    EXPECT_TRUE(Journal().empty()) << "an unchanged mask tells nobody";

    RecordingComponent* renderer = Make(23, "renderer");
    renderer->mask = Zentro::kSupportsWillRenderObject;
    gameObject->AddComponentInternal(renderer);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 25);
    // The newcomer wakes first, then the existing component hears of the addition, and only then
    // is the new mask told to everyone, the newcomer included.
    EXPECT_EQ(Journal(), (Strings{"renderer.wake(8)", "t.OnDidAddComponent@Transform(renderer)", "t.maskChanged(25)",
                                  "box.maskChanged(25)", "renderer.maskChanged(25)"}));

    Journal().clear();
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(gameObject->GetSupportedMessages(), 24);
    // The removed component is no longer in the list when the new mask is told, so box hears
    // nothing.
    EXPECT_EQ(Journal(), (Strings{"t.maskChanged(24)", "renderer.maskChanged(24)"}));

    Journal().clear();
    gameObject->WillDestroyGameObject();
    gameObject->UpdateSupportedMessages();
    // Destruction leaves the object inactive, so updating resets the mask to -1 instead of
    // computing it.
    EXPECT_EQ(gameObject->GetSupportedMessages(), -1);
}

TEST_F(GameObjects, NamesHideFlagsAndCopiesReachTheComponents)
{
    GameObject* gameObject = MakeGameObject("Owner", {{4, "t"}, {65, "box"}}, false);
    Component* box = gameObject->GetComponentAt(1);
    EXPECT_STREQ(box->GetName(), "Owner");
    // The component passes the name on to its owner. Without an owner, as with loose below, the
    // new name is dropped.
    box->SetName("Renamed");
    EXPECT_STREQ(gameObject->GetName(), "Renamed");
    gameObject->SetName(nullptr);
    EXPECT_STREQ(gameObject->GetName(), "");

    RecordingComponent* loose = Make(65, "loose");
    loose->SetName("ignored");
    EXPECT_STREQ(loose->GetName(), "BoxCollider");

    gameObject->SetHideFlags(kDontSave);
    EXPECT_EQ(gameObject->GetHideFlags(), kDontSave);
    EXPECT_EQ(box->GetHideFlags(), kDontSave);
    // Joining hands over the hide flags of the game object, so components added later match those
    // present when the flags were set.
    gameObject->AddComponentInternal(loose);
    EXPECT_EQ(loose->GetHideFlags(), kDontSave);

    // Each side cuts only its own links here. The component forgets its owner and hide flags, then
    // the game object empties its list and clears its own flags.
    box->ResetAfterCopy();
    EXPECT_EQ(box->GetHideFlags(), 0);
    EXPECT_EQ(box->GetGameObject(), nullptr);
    gameObject->ResetAfterCopy();
    EXPECT_EQ(gameObject->GetHideFlags(), 0);
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
}

// --- Serialized form ---

struct Entry
{
    // The class as stored in the file. It can disagree with the class of the object that the
    // reference leads to, which the repair tests make use of.
    int32_t classID;
    // The two words of a reference. Without transfer options the first one holds the instance ID
    // and the second is 0; with kFileReferences the tests expect 0 in the first and the converted
    // ID in the second.
    int32_t fileID;
    int32_t pathID;
};

// Spells out the expected layout by hand, independently of the transfer code: the count, three
// words for each entry, then layer, name, tag and active flag. A null pointer leaves the component
// list out altogether, while an empty vector still writes a count of 0.
std::vector<uint8_t> GameObjectBytes(const std::vector<Entry>* entries, uint32_t layer, const std::string& name,
                                     uint16_t tag, bool active)
{
    ByteBuilder bytes;
    if (entries != nullptr)
    {
        bytes.Int32(static_cast<int32_t>(entries->size()));
        for (const Entry& entry : *entries)
            bytes.Int32(entry.classID).Int32(entry.fileID).Int32(entry.pathID);
    }
    bytes.Int32(static_cast<int32_t>(layer)).String(name).UInt16(tag).UInt8(active ? 1 : 0);
    return bytes.Get();
}

// Depth, name, type and (for the root) version of every node, depth first.
void Flatten(const TypeTree& node, int depth, Strings& out)
{
    std::string line = std::to_string(depth) + " " + node.m_Name + " " + node.m_Type;
    if (depth == 0)
        line += " v" + std::to_string(node.m_Version);
    out.push_back(line);
    for (const TypeTree& child : node.m_Children)
        Flatten(child, depth + 1, out);
}

Strings Flatten(Object& object, int32_t options)
{
    TypeTree tree;
    BuildObjectTypeTree(object, tree, options);
    Strings out;
    Flatten(tree, 0, out);
    return out;
}

class MappingFunctor : public GenerateIDFunctor
{
public:
    // Logs each reference with its flags in the order of the visits, then answers with an ID lower
    // by 1000. Whether that answer is stored is decided by the last argument of the
    // ReferenceRemapper.
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        return instanceID - 1000;
    }
    std::vector<std::pair<int32_t, int32_t>> seen;
};

TEST_F(GameObjects, GameObjectsRoundTripThroughTheirBytes)
{
    GameObject* source = MakeGameObject("Player", {{4, "t"}, {65, "box"}}, true);
    source->SetLayer(9);
    source->SetTag(6);
    const int32_t t = source->GetComponentAt(0)->GetInstanceID();
    const int32_t box = source->GetComponentAt(1)->GetInstanceID();

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
    const std::vector<Entry> entries = {{4, t, 0}, {65, box, 0}};
    EXPECT_EQ(ToBytes(buffer), GameObjectBytes(&entries, 9, "Player", 6, true));

    GameObject* copy = Make<GameObject>(GameObject::kClassID);
    ReadObjectFromBuffer(*copy, buffer, kNoTransferOptions);
    EXPECT_STREQ(copy->GetName(), "Player");
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 6);
    EXPECT_TRUE(copy->IsActive());
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentClassIDAt(0), 4);
    EXPECT_EQ(copy->GetComponentClassIDAt(1), 65);
    // The entries hold the references and resolve to the same components.
    EXPECT_EQ(copy->GetComponentAt(0), source->GetComponentAt(0));
    EXPECT_EQ(copy->GetComponentAt(1), source->GetComponentAt(1));
    // Arriving active links the copy only once it is woken.
    EXPECT_EQ(Tagged(), (Strings{"Player"}));
    copy->OnLoadedOrCreated(kLoadedFromFile);
    EXPECT_EQ(Tagged(), (Strings{"Player", "Player"}));
}

TEST_F(GameObjects, CopiesBetweenLiveObjectsLeaveTheComponentListOut)
{
    GameObject* source = MakeGameObject("Source", {{4, "t"}}, false);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*source, buffer, kCopyingLiveObjects);
    // The null argument stands for a list that is missing altogether, without even a count.
    EXPECT_EQ(ToBytes(buffer), GameObjectBytes(nullptr, 0, "Source", 0, false));

    GameObject* target = MakeGameObject("Target", {{65, "box"}}, false);
    ReadObjectFromBuffer(*target, buffer, kCopyingLiveObjects);
    EXPECT_STREQ(target->GetName(), "Source");
    // Reading took over the name of the source, yet target keeps its own component, because the
    // bytes say nothing about the list.
    EXPECT_EQ(target->GetComponentClassIDAt(0), 65);

    Component* component = source->GetComponentAt(0);
    WriteObjectToBuffer(*component, buffer, kCopyingLiveObjects);
    // The owner is the only field of a component, and this option leaves it out. The size of 0
    // also shows that writing replaces the earlier content of the buffer.
    EXPECT_EQ(buffer.size(), 0u);
}

TEST_F(GameObjects, FileReferencesAreConvertedBothWays)
{
    FakePersistentFiles files;
    // The hooks are given the address of a local object, so files has to outlive every transfer in
    // this test.
    SetPersistentObjectHooks(&files);
    GameObject* source = MakeGameObject("Referenced", {{4, "t"}}, false);
    Component* transform = source->GetComponentAt(0);
    const int32_t t = transform->GetInstanceID();

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*source, buffer, kFileReferences);
    // With the fake files the converted ID is half of the instance ID, so an object with ID 6002
    // would be written as 0 and 3001.
    const std::vector<Entry> entries = {{4, 0, t / 2}};
    EXPECT_EQ(ToBytes(buffer), GameObjectBytes(&entries, 0, "Referenced", 0, false));
    GameObject* copy = Make<GameObject>(GameObject::kClassID);
    ReadObjectFromBuffer(*copy, buffer, kFileReferences);
    EXPECT_EQ(copy->GetComponentAt(0), transform);

    WriteObjectToBuffer(*transform, buffer, kFileReferences);
    EXPECT_EQ(ToBytes(buffer), ByteBuilder().Int32(0).Int32(source->GetInstanceID() / 2).Get());
    RecordingComponent* other = Make(4, "other");
    // This gives other an owner that does not list it in return. CheckConsistency repairs this
    // one-sided state, as tested further down.
    ReadObjectFromBuffer(*other, buffer, kFileReferences);
    EXPECT_EQ(other->GetGameObject(), source);
}

TEST_F(GameObjects, TheReferencePassVisitsEveryOwnershipReference)
{
    GameObject* gameObject = MakeGameObject("Remapped", {{4, "t"}, {65, "box"}}, false);
    Component* box = gameObject->GetComponentAt(1);
    const int32_t t = gameObject->GetComponentAt(0)->GetInstanceID();
    const int32_t b = box->GetInstanceID();
    const int32_t owner = gameObject->GetInstanceID();
    // The same three bits are checked on the type tree nodes m_Component and m_GameObject in the
    // next test. Here the whole flag value has to match.
    constexpr int32_t kOwnershipFlags = 0x10041;

    MappingFunctor look;
    // With false the pass only looks: the functor's answers are ignored, so index 1 still gives
    // box afterwards. The game object contributes its two entries and the component its owner, in
    // this order.
    ReferenceRemapper reader(look, kNoTransferOptions, false);
    gameObject->RemapReferences(reader);
    box->RemapReferences(reader);
    EXPECT_EQ(look.seen, (std::vector<std::pair<int32_t, int32_t>>{
                             {t, kOwnershipFlags}, {b, kOwnershipFlags}, {owner, kOwnershipFlags}}));
    EXPECT_EQ(gameObject->GetComponentAt(1), box);

    MappingFunctor remap;
    // With true the answers are stored. From here on the references name IDs lower by 1000, so the
    // checks use the IDs saved above instead of following the references.
    ReferenceRemapper writer(remap, kNoTransferOptions, true);
    gameObject->RemapReferences(writer);
    box->RemapReferences(writer);
    EXPECT_EQ(box->GetGameObjectInstanceID(), owner - 1000);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*gameObject, buffer, kNoTransferOptions);
    const std::vector<Entry> entries = {{4, t - 1000, 0}, {65, b - 1000, 0}};
    EXPECT_EQ(ToBytes(buffer), GameObjectBytes(&entries, 0, "Remapped", 0, false));
}

TEST_F(GameObjects, TypeTreesFollowTheFieldOrder)
{
    GameObject* gameObject = MakeGameObject("Typed", {{4, "t"}}, false);
    // Leaving the container nodes aside, the nodes come in the same order as the values in
    // GameObjectBytes. A list is an Array node with a size and one data node describing a single
    // element. For components this is a pair of class ID and reference, and the reference again
    // holds two words.
    const Strings gameObjectTree = {
        "0 Base GameObject v3", "1 m_Component vector", "2 Array Array",  "3 size SInt32",    "3 data pair",
        "4 first SInt32",       "4 second PPtr<Component>", "5 m_FileID SInt32", "5 m_PathID SInt32", "1 m_Layer UInt32",
        "1 m_Name string",      "2 Array Array",  "3 size SInt32",    "3 data char",       "1 m_Tag UInt16",
        "1 m_IsActive UInt8",
    };
    EXPECT_EQ(Flatten(*gameObject, kNoTransferOptions), gameObjectTree);
    // The whole m_Component subtree is gone, while the other fields keep their order and the
    // version stays 3.
    EXPECT_EQ(Flatten(*gameObject, kCopyingLiveObjects),
              (Strings{"0 Base GameObject v3", "1 m_Layer UInt32", "1 m_Name string", "2 Array Array", "3 size SInt32",
                       "3 data char", "1 m_Tag UInt16", "1 m_IsActive UInt8"}));

    TypeTree tree;
    BuildObjectTypeTree(*gameObject, tree, kNoTransferOptions);
    // Masking leaves other flags on the node free to change, but all three of these bits must be
    // set.
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Component")->m_MetaFlag & 0x10041, 0x10041);
    EXPECT_NE(FindTypeTreeNodeByPath(tree, "m_Name")->m_MetaFlag & kAlignBytesFlag, 0);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Layer")->m_ByteSize, 4);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Tag")->m_ByteSize, 2);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_IsActive")->m_ByteSize, 1);

    Component* transform = gameObject->GetComponentAt(0);
    // The root takes its type name from the class ID, so a RecordingComponent made with ID 4 shows
    // up as Transform.
    EXPECT_EQ(Flatten(*transform, kNoTransferOptions),
              (Strings{"0 Base Transform v1", "1 m_GameObject PPtr<GameObject>", "2 m_FileID SInt32",
                       "2 m_PathID SInt32"}));
    Component* plain = Make<Component>(Component::kClassID);
    EXPECT_EQ(Flatten(*plain, kNoTransferOptions)[0], "0 Base Component v1");
    EXPECT_EQ(Flatten(*plain, kCopyingLiveObjects), Strings{"0 Base Component v1"});
    BuildObjectTypeTree(*plain, tree, kNoTransferOptions);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_GameObject")->m_MetaFlag & 0x10041, 0x10041);
}

// --- Load-time repairs ---

class Consistency : public GameObjectFixture
{
protected:
    // Gives a loose component the owner a file would give it.
    void SetOwnerAsRead(Component& component, int32_t ownerID)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // These are the two words of the owner reference, the only field a component reads. The
        // game object is not involved, so its list stays unaware of the component.
        FromBytes(ByteBuilder().Int32(ownerID).Int32(0).Get(), buffer);
        ReadObjectFromBuffer(component, buffer, kNoTransferOptions);
    }
    // Replaces the component list with the given entries and keeps the name, while tag and active
    // flag are read as 0 and false. Because the layer arrives as bytes, it does not pass through
    // SetLayer and may lie outside the range.
    void ReadGameObject(GameObject& gameObject, const std::vector<Entry>& entries, uint32_t layer)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        FromBytes(GameObjectBytes(&entries, layer, gameObject.GetName(), 0, false), buffer);
        ReadObjectFromBuffer(gameObject, buffer, kNoTransferOptions);
    }
};

// Stands in as the function that CheckConsistency calls to add the missing transform. The cast to
// RecordingComponent holds only for class IDs that the fixture's classes cover. The new component
// is not made through the fixture, so the test has to put it into m_Created itself.
Component* AddTransformForRepair(GameObject& gameObject, int32_t classID)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal);
    Component* component = static_cast<Component*>(object);
    static_cast<RecordingComponent*>(component)->label = "added";
    gameObject.AddComponentInternal(component);
    return component;
}

TEST_F(Consistency, AComponentItsGameObjectDoesNotListIsAdded)
{
    GameObject* gameObject = MakeGameObject("Owner");
    RecordingComponent* box = Make(65, "box");
    SetOwnerAsRead(*box, gameObject->GetInstanceID());
    EXPECT_EQ(box->GetGameObject(), gameObject);

    ReportRecorder reports;
    box->CheckConsistency();
    // The first call has put the component into the list, so the second one finds nothing to do
    // and the single report stands.
    box->CheckConsistency();
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message, "CheckConsistency: GameObject does not reference component BoxCollider. Fixing.");
    EXPECT_EQ(reports.Get()[0].instanceID, gameObject->GetInstanceID());
    EXPECT_EQ(gameObject->GetComponentIndex(box), 0);

    // Unattached components have nothing to repair.
    RecordingComponent* loose = Make(65, "loose");
    loose->CheckConsistency();
    EXPECT_EQ(reports.Get().size(), 1u);
}

TEST_F(Consistency, LoadedGameObjectsDropForeignAndMissingEntriesAndGainATransform)
{
    FakePersistentFiles files;
    // Only 6002 is known to the files, yet no object comes of loading it. This separates it from
    // 6000, which is unknown and for which no load may even be requested.
    files.available = {6002};
    SetPersistentObjectHooks(&files);
    GameObject::SetAddComponentFunction(&AddTransformForRepair);

    GameObject* gameObject = MakeGameObject("Repaired");
    GameObject* other = MakeGameObject("Other", {{65, "foreign"}}, false);
    RecordingComponent* foreign = ComponentAt(other, 0);
    RecordingComponent* ownerless = Make(135, "ownerless");
    RecordingComponent* script = Make(114, "script");
    RecordingComponent* camera = Make(20, "camera");
    SetOwnerAsRead(*script, gameObject->GetInstanceID());
    SetOwnerAsRead(*camera, gameObject->GetInstanceID());

    // Four of the seven entries are dropped: 6000, the foreign one, 6002 and the repeated script.
    // The ownerless component is adopted, the script stays, and the camera stays with its stored
    // class corrected from 4 to 20. That correction leaves no transform, so one is added at the
    // end and the classes become 135, 114, 20, 4.
    ReadGameObject(*gameObject,
                   {{20, 6000, 0},                          // neither live nor in a file
                    {65, foreign->GetInstanceID(), 0},      // owned by another game object
                    {23, 6002, 0},                          // in a file that fails to load it
                    {135, ownerless->GetInstanceID(), 0},   // no owner
                    {114, script->GetInstanceID(), 0},      // fine
                    {114, script->GetInstanceID(), 0},      // listed twice
                    {4, camera->GetInstanceID(), 0}},       // stored as a transform, but a camera
                   40);

    ReportRecorder reports;
    gameObject->CheckConsistency();
    // The reports follow the order of the entries, then come the layer and the transform. The
    // transform has to be last, because only the corrected classes show that none is there.
    EXPECT_EQ(reports.Messages(),
              (Strings{"Component Camera could not be loaded when loading game object. Cleaning up!",
                       "Failed to load component (BoxCollider)! Removing it!",
                       "Failed to load component (MeshRenderer)! Removing it!",
                       "Component (SphereCollider) has a broken GameObject reference. Fixing!",
                       "Component MonoBehaviour is listed twice on game object Repaired. Removing the second entry!",
                       "Component Camera is stored with class ID 4 on game object Repaired. Fixing.",
                       "GameObject Repaired has the layer 40, outside [0...31]. Using the default layer.",
                       "Transform component could not be found on game object. Adding one!"}));
    for (const Report& report : reports.Get())
    {
        EXPECT_EQ(report.mode, kLogModeError) << report.message;
        EXPECT_EQ(report.instanceID, gameObject->GetInstanceID()) << report.message;
    }
    EXPECT_EQ(files.loadRequests, (std::vector<int32_t>{6002}));

    ASSERT_EQ(gameObject->GetComponentCount(), 4);
    const int32_t expectedClasses[] = {135, 114, 20, 4};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(gameObject->GetComponentClassIDAt(i), expectedClasses[i]);
    // The added component did not come from Make, so it is registered here for the fixture to
    // clean up.
    m_Created.push_back(gameObject->GetComponentAt(3));
    EXPECT_EQ(ComponentAt(gameObject, 3)->label, "added");
    EXPECT_EQ(ownerless->GetGameObject(), gameObject);
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    // The foreign component stays with its owner, hidden.
    EXPECT_EQ(foreign->GetHideFlags(), 13);
    EXPECT_EQ(foreign->GetGameObject(), other);
    EXPECT_EQ(other->GetComponentIndex(foreign), 0);
    EXPECT_EQ(gameObject->FindComponentOfClass(4), gameObject->GetComponentAt(3));
    // The repairs leave the mask uncomputed, as it is for an inactive object, so no total from
    // before the changes can survive.
    EXPECT_EQ(gameObject->GetSupportedMessages(), -1);

    // A second check finds nothing to repair.
    ReportRecorder again;
    gameObject->CheckConsistency();
    EXPECT_TRUE(again.Get().empty());
}

TEST_F(Consistency, QueriesNeverHandOutAComponentOfAnotherClassThanStored)
{
    GameObject* gameObject = MakeGameObject("Damaged");
    RecordingComponent* camera = Make(20, "camera");
    SetOwnerAsRead(*camera, gameObject->GetInstanceID());
    ReadGameObject(*gameObject, {{4, camera->GetInstanceID(), 0}}, 0);
    // Both lookups refuse the entry, because a caller asking for class 4 would cast the camera to
    // the wrong type. Counting goes by the stored class alone and still gives 1, and access by
    // index makes no promise about the class.
    EXPECT_EQ(gameObject->FindComponentExactClass(4), nullptr);
    EXPECT_EQ(gameObject->FindComponentOfClass(4), nullptr);
    EXPECT_EQ(gameObject->CountComponentsOfClass(4), 1);
    EXPECT_EQ(gameObject->GetComponentAt(0), camera);
}

TEST_F(Consistency, AnOwnerOfAnotherClassNeverReadsAsAGameObject)
{
    // The owner word of a damaged file names a component; once resolved it holds that component's
    // address, which must still not pass for a game object, however often it is asked.
    GameObject* owner = MakeGameObject("Owner", {{65, "box"}}, true);
    RecordingComponent* stray = Make(20, "stray");
    RecordingComponent* component = Make(135, "sphere");
    SetOwnerAsRead(*component, stray->GetInstanceID());
    for (int ask = 0; ask < 2; ++ask)
    {
        EXPECT_EQ(component->GetGameObject(), nullptr);
        EXPECT_FALSE(component->IsGameObjectActive());
    }
    // Every later change of the owner is seen: a game object, another one, none.
    SetOwnerAsRead(*component, owner->GetInstanceID());
    EXPECT_EQ(component->GetGameObject(), owner);
    EXPECT_TRUE(component->IsGameObjectActive());
    GameObject* second = MakeGameObject("Second");
    // Adding replaces the owner that was merely read before. The new owner is inactive, so the
    // component's answer about activity changes with it.
    second->AddComponentInternal(component);
    EXPECT_EQ(component->GetGameObject(), second);
    EXPECT_FALSE(component->IsGameObjectActive());
    second->RemoveComponentAtIndex(second->GetComponentIndex(component));
    EXPECT_EQ(component->GetGameObject(), nullptr);
    // The wrong owner is read once more after valid ones, so a result remembered from an earlier
    // answer would show up here.
    SetOwnerAsRead(*component, stray->GetInstanceID());
    EXPECT_EQ(component->GetGameObject(), nullptr);
}

TEST_F(Consistency, AMissingTransformIsReportedEvenWithoutTheAddingHook)
{
    GameObject* gameObject = MakeGameObject("Bare", {{65, "box"}}, false);
    ReportRecorder reports;
    gameObject->CheckConsistency();
    EXPECT_EQ(reports.Messages(), Strings{"Transform component could not be found on game object. Adding one!"});
    // This test sets no function for adding components, so the message appears but the list still
    // holds only box.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
}
}
