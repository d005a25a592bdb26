/*
 * Destroys objects in small scenes and checks what is refused, what is logged and in which order
 * the components hear of it. Labelled components write their events to a shared journal, while a
 * ReportRecorder collects the messages logged during its lifetime; most tests compare one or both
 * with an exact list. Reactions hooked to a component's recorder run inside the destruction and
 * start nested ones. Instance IDs are taken before an object goes, because its pointer can't be
 * used afterwards. Tests clear the journal after building a scene when setup events would
 * otherwise mix with those of the destruction.
 */
#include <gtest/gtest.h>

#include "ComponentTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace componenttest
{
namespace
{
// Logged when a destroy reaches a script behaviour or game object whose destruction is under way,
// or a component of such a game object.
const char* const kMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kTransformRefusal =
    "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game "
    "object instead. Destroying the transform component is not allowed.";

class Destruction : public ComponentFixture
{
public:
    // Has no effect until a test passes it to SetScriptBehaviourHooks; the tests that don't run
    // without a script host.
    FakeScriptHost host;
};

// Refusals: each row builds a scene, names the object to destroy and the message; nothing may be
// destroyed.
TEST_F(Destruction, RefusalsAreLoggedAndDestroyNothing)
{
    struct Row
    {
        const char* name;
        std::vector<const char*> components;
        // The object to destroy, given the game object.
        std::function<Object*(Destruction&, GameObject&)> target;
        std::string expected;
    };
    // The indices in the targets count components added as requirements too: {"Transform",
    // "HingeJoint"} becomes Transform, Rigidbody, HingeJoint, so index 1 is the rigidbody. The
    // dependency message lists the dependents in component order, with duplicates, as the two
    // hinges show.
    const Row rows[] = {
        {"the transform alone", {"Transform"}, [](auto&, GameObject& g) { return g.GetComponentAt(0); },
         kTransformRefusal},
        {"the transform beside others", {"Transform", "Rigidbody"},
         [](auto&, GameObject& g) { return g.GetComponentAt(0); }, kTransformRefusal},
        {"a rigidbody a joint requires", {"Transform", "HingeJoint"},
         [](auto&, GameObject& g) { return g.GetComponentAt(1); },
         "Can't remove Rigidbody because HingeJoint depends on it"},
        {"a rigidbody two joints require", {"Transform", "HingeJoint", "HingeJoint", "ConstantForce"},
         [](auto&, GameObject& g) { return g.GetComponentAt(1); },
         "Can't remove Rigidbody because HingeJoint, HingeJoint, ConstantForce depends on it"},
        {"a camera a layer requires", {"Camera", "GUILayer"},
         [](auto&, GameObject& g) { return g.GetComponentAt(1); },
         "Can't remove Camera because GUILayer depends on it"},
        {"during physics callbacks", {"Transform", "Rigidbody"},
         [](auto&, GameObject& g) {
             // Set here, after the game object was built, so that the flag covers just the
             // destruction that follows.
             SetDisallowDestruction(true);
             return g.GetComponentAt(1);
         },
         "Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use "
         "Destroy instead."},
        {"a game object during physics callbacks", {"Transform"},
         [](auto&, GameObject& g) {
             SetDisallowDestruction(true);
             return &g;
         },
         "Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use "
         "Destroy instead."},
        {"a script behaviour destroying itself", {"Transform"},
         [](Destruction& test, GameObject& g) {
             // Attached with AddComponentInternal, which takes the behaviour without the script
             // asset that AddComponent asks for.
             auto* script = static_cast<TestScriptBehaviour*>(Object::Produce(kScript, 0, kMemBaseObject, kCreationModeNormal));
             g.AddComponentInternal(script);
             SetScriptBehaviourHooks(&test.host);
             // Puts the behaviour into the state it has while its own destruction runs, without
             // starting one.
             script->beingDestroyed = true;
             return script;
         },
         kMultipleTimes},
        {"an asset bundle", {"Transform"},
         [](auto&, GameObject&) {
             return Object::Produce(142, 0, kMemBaseObject, kCreationModeNormal);
         },
         "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle."},
    };
    for (const Row& row : rows)
    {
        GameObject* gameObject = MakeGameObject("G", row.components);
        ASSERT_NE(gameObject, nullptr) << row.name;
        Object* target = row.target(*this, *gameObject);
        ASSERT_NE(target, nullptr) << row.name;
        const int32_t targetID = target->GetInstanceID();
        // Taken after target ran, because the script row adds a component there; an earlier
        // snapshot would differ from the list compared below.
        const Strings before = ComponentNames(*gameObject);
        // Created this late so that messages from building the scene are not counted.
        ReportRecorder reports;
        DestroyObjectImmediately(target);
        // The flag is global. It is cleared before the first assertion that could leave the test,
        // or later destructions would be refused as well.
        SetDisallowDestruction(false);
        ASSERT_EQ(reports.Get().size(), 1u) << row.name;
        EXPECT_EQ(reports.Get()[0].message, row.expected) << row.name;
        EXPECT_EQ(reports.Get()[0].instanceID, targetID) << row.name;
        EXPECT_EQ(reports.Get()[0].mode, kLogModeError) << row.name;
        EXPECT_EQ(reports.Get()[0].file, "Runtime/Misc/GameObjectUtility") << row.name;
        EXPECT_TRUE(IsAlive(targetID)) << row.name;
        EXPECT_EQ(ComponentNames(*gameObject), before) << row.name;
        // Undoes the hooks the script row installs, so the next row runs without a host again.
        SetScriptBehaviourHooks(nullptr);
    }
}

TEST_F(Destruction, ARemovalIsAllowedWhenAnotherComponentCanServe)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "HingeJoint"});
    // AddComponent refuses a second rigidbody; a loaded scene may still hold two.
    Component* second = static_cast<Component*>(Object::Produce(kRigidbody, 0, kMemBaseObject, kCreationModeNormal));
    // The list is now Transform, Rigidbody, HingeJoint, Rigidbody: index 1 came with the joint and
    // index 3 is the extra one.
    gameObject->AddComponentInternal(second);
    ASSERT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody", "HingeJoint", "Rigidbody"}));
    // Filled on purpose: an allowed removal must clear the text and not leave an old message
    // behind.
    std::string error = "stale";
    EXPECT_TRUE(CanRemoveComponent(*gameObject->GetComponentAt(1), &error));
    EXPECT_TRUE(error.empty());
    DestroyObjectImmediately(gameObject->GetComponentAt(1));
    // The remaining components keep their order, so the extra rigidbody moves from index 3 to 2.
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "HingeJoint", "Rigidbody"}));
    // The last one is needed.
    EXPECT_FALSE(CanRemoveComponent(*gameObject->GetComponentAt(2), &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    // With the checks skipped it goes anyway.
    DestroyObjectImmediately(gameObject->GetComponentAt(2), true);
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "HingeJoint"}));
}

TEST_F(Destruction, AScriptThatRequiresAComponentKeepsIt)
{
    SetScriptBehaviourHooks(&host);
    FakeClass rigidbodyClass("Rigidbody");
    FakeClass mover("Mover");
    mover.required = {Requires("ZentroEngine", "Rigidbody", rigidbodyClass)};
    // Links the native class ID to the managed class, so that the host can tell that a native
    // rigidbody meets the script's requirement.
    host.engineClasses[kRigidbody] = &rigidbodyClass;
    auto* script = static_cast<TestScriptAsset*>(
        Object::Produce(TestScriptAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    script->SetName("Mover");
    script->klass = &mover;

    GameObject* gameObject = MakeGameObject("G");
    // Adding the script brings in its rigidbody first, which is why the list below has it at index
    // 1.
    ASSERT_NE(AddComponent(*gameObject, kScript, script, nullptr), nullptr);
    ASSERT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody", "MonoBehaviour"}));
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*gameObject->GetComponentAt(1), &error));
    // A script is named by its asset with "(Script)" behind it, not by its native class
    // MonoBehaviour.
    EXPECT_EQ(error, "Can't remove Rigidbody because Mover (Script) depends on it");
    // A second behaviour of the same script can take the place of the first.
    EXPECT_TRUE(CanRemoveComponent(*gameObject->GetComponentAt(2), &error));
    // Nothing on the game object requires the Mover, so it may go, and the text of the refusal
    // above is cleared.
    EXPECT_TRUE(error.empty());
}

TEST_F(Destruction, AComponentIsDeactivatedToldAndRemovedBeforeItIsDestroyed)
{
    GameObject* active = MakeGameObject("Active", {"Transform", "Camera"});
    GameObject* inactive = MakeGameObject("Inactive", {"Transform", "Camera"});
    // The inactive twin shows which steps depend on activity: its camera is not deactivated again
    // on destruction.
    inactive->MakeInactive(Zentro::kDeactivateByRequest);
    Component* shown = Label(*active, kCamera, "shown");
    Component* hidden = Label(*inactive, kCamera, "hidden");
    // Drops whatever the setup recorded, including events from making the second game object
    // inactive.
    Journal().clear();
    DestroyObjectImmediately(shown);
    DestroyObjectImmediately(hidden);
    // The active camera leaves its manager and is deactivated before it is told; the inactive one
    // is just told and destroyed. The argument is 2 when a component is destroyed alone and 3 when
    // its game object goes, as the hierarchy test shows.
    EXPECT_EQ(Journal(), (Strings{"shown.leave", "shown.deactivate(2)", "shown.willDestroy", "shown.destroyed",
                                  "hidden.willDestroy", "hidden.destroyed"}));
    EXPECT_EQ(ComponentNames(*active), (Strings{"Transform"}));
    EXPECT_EQ(ComponentNames(*inactive), (Strings{"Transform"}));
}

TEST_F(Destruction, AComponentWithoutGameObjectIsToldAndDestroyed)
{
    // A component without a game object can't be found through Label, so the default label names
    // it as it is produced.
    DefaultLabel() = "loose";
    Object* loose = Object::Produce(kRigidbody, 0, kMemBaseObject, kCreationModeNormal);
    // Cleared at once so that components made later don't take the label.
    DefaultLabel().clear();
    const int32_t looseID = loose->GetInstanceID();
    DestroyObjectImmediately(loose);
    EXPECT_FALSE(IsAlive(looseID));
    EXPECT_EQ(Journal(), (Strings{"loose.willDestroy", "loose.destroyed"}));
}

// Scripts destroy or disable things from inside the calls destruction makes.
TEST_F(Destruction, ComponentsThatReactToTheirOwnDestruction)
{
    // A row pairs an event with what the component does on hearing it, then gives the full journal
    // of the outer and the nested destruction together.
    struct Row
    {
        const char* name;
        const char* event;
        // What the component does when it hears the event.
        std::function<void(Component& self)> reaction;
        Strings journal;
        Strings reports;
        bool gameObjectSurvives;
    };
    // In the first row the outer call reaches deactivate(2), the nested call repeats deactivate(2)
    // and runs through to destroyed, and the outer call must then stop. "leave" appears once,
    // because the camera has already left its manager. Disabling in the third row adds no event,
    // since the deactivation is under way. In the last row the repeated deactivation carries 3, as
    // the whole game object goes.
    const Row rows[] = {
        {"destroys itself while it is disabled", "deactivate(2)",
         [](Component& self) { DestroyObjectImmediately(&self); },
         {"c.leave", "c.deactivate(2)", "c.deactivate(2)", "c.willDestroy", "c.destroyed"}, {}, true},
        {"destroys itself while it is told", "willDestroy", [](Component& self) { DestroyObjectImmediately(&self); },
         {"c.leave", "c.deactivate(2)", "c.willDestroy", "c.deactivate(2)", "c.willDestroy", "c.destroyed"},
         {}, true},
        {"disables itself while it is disabled", "deactivate(2)",
         [](Component& self) { static_cast<Behaviour&>(self).SetEnabled(false); },
         {"c.leave", "c.deactivate(2)", "c.willDestroy", "c.destroyed"}, {}, true},
        {"destroys its game object while it is told", "willDestroy",
         [](Component& self) { DestroyObjectImmediately(self.GetGameObject()); },
         {"c.leave", "c.deactivate(2)", "c.willDestroy", "c.deactivate(3)", "c.willDestroy", "c.destroyed"}, {},
         false},
    };
    for (const Row& row : rows)
    {
        GameObject* gameObject = MakeGameObject("G", {"Transform", "Camera"});
        // Needed after the loop body has destroyed the objects, when IsAlive can work from the ID
        // but not from the pointer.
        const int32_t gameObjectID = gameObject->GetInstanceID();
        Component* camera = Label(*gameObject, kCamera, "c");
        const int32_t cameraID = camera->GetInstanceID();
        RecorderOf(camera)->reaction = [&row](Component& self, const std::string& event) {
            if (event == row.event)
            {
                // Once: the nested destruction passes the same points again.
                RecorderOf(&self)->reaction = nullptr;
                row.reaction(self);
            }
        };
        Journal().clear();
        ReportRecorder reports;
        DestroyObjectImmediately(camera);
        // Whatever the reaction did, the camera must be gone, and "destroyed" may stand in the
        // journal once.
        EXPECT_FALSE(IsAlive(cameraID)) << row.name;
        EXPECT_EQ(Journal(), row.journal) << row.name;
        EXPECT_EQ(reports.Messages(), row.reports) << row.name;
        EXPECT_EQ(IsAlive(gameObjectID), row.gameObjectSurvives) << row.name;
        // The pointer may be used only in the rows where the game object is still there.
        if (row.gameObjectSurvives)
        {
            EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform"})) << row.name;
            // Removes the survivor so that the next row starts without it.
            DestroyObjectImmediately(gameObject);
        }
    }
}

TEST_F(Destruction, AGameObjectDestroyedAgainFromItsOwnDestructionIsRefused)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Camera"});
    Component* camera = Label(*gameObject, kCamera, "c");
    RecorderOf(camera)->reaction = [](Component& self, const std::string& event) {
        // Unlike in the test above, this reaction stays installed. Both nested calls must be
        // refused, or the event would come again and the destruction would recurse.
        if (event == "willDestroy")
        {
            DestroyObjectImmediately(self.GetGameObject());
            DestroyObjectImmediately(&self);
        }
    };
    const int32_t gameObjectID = gameObject->GetInstanceID();
    ReportRecorder reports;
    DestroyObjectImmediately(gameObject);
    EXPECT_FALSE(IsAlive(gameObjectID));
    // One message for the game object and one for its camera: a component of a game object under
    // destruction is refused as well.
    EXPECT_EQ(reports.Messages(), (Strings{kMultipleTimes, kMultipleTimes}));
    EXPECT_EQ(Journal(), (Strings{"c.leave", "c.deactivate(3)", "c.willDestroy", "c.destroyed"}));
}

TEST_F(Destruction, AHierarchyIsMarkedTopDownThenDeletedBottomUp)
{
    // root - a - a1
    //      \ b
    GameObject* root = MakeGameObject("root", {"Transform", "Camera"});
    GameObject* a = MakeGameObject("a", {"Transform", "Camera"});
    GameObject* a1 = MakeGameObject("a1", {"Transform", "Camera"});
    GameObject* b = MakeGameObject("b", {"Transform", "Camera"});
    // Stands above root and is not destroyed; it shows that root is taken out of a surviving
    // parent.
    GameObject* outside = MakeGameObject("outside", {"Transform"});
    // Parent takes the child first and the new parent second.
    Parent(*root, *outside);
    Parent(*a, *root);
    Parent(*a1, *a);
    Parent(*b, *root);
    for (GameObject* gameObject : {root, a, a1, b})
        Label(*gameObject, kCamera, gameObject->GetName());
    // Each game object is marked when its turn comes; nothing is deleted before all are marked.
    std::vector<bool> markedAtFirstDeletion;
    // a1 is the deepest on the first branch and so the first to be deleted. Its "destroyed" event
    // is the moment to see whether the others, still alive then, are already marked.
    RecorderOf(a1->GetComponentAt(1))->reaction = [&](Component&, const std::string& event) {
        if (event == "destroyed")
            for (GameObject* gameObject : {root, a, b})
                markedAtFirstDeletion.push_back(gameObject->IsDestroying());
    };
    const int32_t ids[] = {root->GetInstanceID(), a->GetInstanceID(), a1->GetInstanceID(), b->GetInstanceID()};
    Journal().clear();
    DestroyObjectImmediately(root);
    // The announcement goes from parent to child: root, a, a1, b. The deletion takes children
    // before their parent: a1, a, b, root. Every willDestroy therefore comes while the whole
    // hierarchy still exists.
    EXPECT_EQ(Journal(), (Strings{"root.leave", "root.deactivate(3)", "root.willDestroy", "a.leave", "a.deactivate(3)",
                                  "a.willDestroy", "a1.leave", "a1.deactivate(3)", "a1.willDestroy", "b.leave",
                                  "b.deactivate(3)", "b.willDestroy", "a1.destroyed", "a.destroyed", "b.destroyed",
                                  "root.destroyed"}));
    EXPECT_EQ(markedAtFirstDeletion, (std::vector<bool>{true, true, true}));
    for (int32_t instanceID : ids)
        EXPECT_FALSE(IsAlive(instanceID));
    // The surviving parent must not keep a reference to the deleted root among its children.
    Transform* outsideTransform = static_cast<Transform*>(outside->GetComponentAt(0));
    EXPECT_EQ(outsideTransform->GetChildrenCount(), 0);
}

TEST_F(Destruction, AGameObjectDestroyedDuringTheAnnouncementIsPassedOver)
{
    // root - a, b: a's camera destroys b (not yet marked) when it hears of the destruction; b's
    // camera destroys root's camera (refused: root is being destroyed).
    GameObject* root = MakeGameObject("root", {"Transform", "Camera"});
    GameObject* a = MakeGameObject("a", {"Transform", "Camera"});
    GameObject* b = MakeGameObject("b", {"Transform", "Camera"});
    Parent(*a, *root);
    Parent(*b, *root);
    for (GameObject* gameObject : {root, a, b})
        Label(*gameObject, kCamera, gameObject->GetName());
    // Fetched now because b's reaction runs in the middle of the destruction and needs the
    // component itself.
    Component* rootCamera = root->GetComponentAt(1);
    // By now root and a are marked but b is not, so this nested destroy is accepted and b is
    // deleted before the walk gets to it.
    RecorderOf(a->GetComponentAt(1))->reaction = [b](Component&, const std::string& event) {
        if (event == "willDestroy")
            DestroyObjectImmediately(b);
    };
    RecorderOf(b->GetComponentAt(1))->reaction = [rootCamera](Component&, const std::string& event) {
        if (event == "willDestroy")
            DestroyObjectImmediately(rootCamera);
    };
    ReportRecorder reports;
    Journal().clear();
    DestroyObjectImmediately(root);
    // b runs through its full sequence inside a.willDestroy, up to b.destroyed. The outer walk
    // must then skip it: a second b.willDestroy would mean that a deleted object was visited.
    EXPECT_EQ(Journal(), (Strings{"root.leave", "root.deactivate(3)", "root.willDestroy", "a.leave", "a.deactivate(3)",
                                  "a.willDestroy", "b.leave", "b.deactivate(3)", "b.willDestroy", "b.destroyed",
                                  "a.destroyed", "root.destroyed"}));
    // The single refusal comes from b's camera; destroying b itself logs nothing.
    EXPECT_EQ(reports.Messages(), (Strings{kMultipleTimes}));
}

// While the engine uses an object (a camera while it renders), a destroy of it, of its game object
// or of a game object above it waits until the last use ends, and then runs; other objects go at
// once.
TEST_F(Destruction, ADestroyOfAnObjectInUseWaitsUntilTheLastUseEnds)
{
    // The three levels at which a destroy can hit the camera in use: the camera, its owner and an
    // ancestor of the owner.
    enum Target { kTheCamera, kItsGameObject, kTheRootAboveIt };
    for (Target target : {kTheCamera, kItsGameObject, kTheRootAboveIt})
    {
        // Adds the target's number to each failure message in this pass, as the assertions are the
        // same for the three targets.
        SCOPED_TRACE(target);
        // root - a (its camera in use); other
        GameObject* root = MakeGameObject("root", {"Transform"});
        GameObject* a = MakeGameObject("a", {"Transform", "Camera"});
        GameObject* other = MakeGameObject("other", {"Transform", "Camera"});
        Parent(*a, *root);
        Component* camera = a->GetComponentAt(1);
        // The casts give the branches the common type Object*, which the conditional operator
        // needs.
        Object* destroyed = target == kTheCamera      ? static_cast<Object*>(camera)
                            : target == kItsGameObject ? static_cast<Object*>(a)
                                                       : static_cast<Object*>(root);
        const int32_t cameraID = camera->GetInstanceID();
        const int32_t destroyedID = destroyed->GetInstanceID();
        const int32_t rootID = root->GetInstanceID();
        const int32_t otherID = other->GetInstanceID();
        {
            // The camera is put in use twice, so the end of the inner scope must leave one use
            // standing.
            const ObjectInUseScope outer(*camera);
            {
                const ObjectInUseScope inner(*camera);
                // The call returns without deleting and without undoing the request, which is
                // carried out when the outer scope closes.
                DestroyObjectImmediately(destroyed);
                EXPECT_TRUE(IsAlive(destroyedID));
                DestroyObjectImmediately(other);
                EXPECT_FALSE(IsAlive(otherID)) << "an object not in use goes at once";
            }
            EXPECT_TRUE(IsAlive(destroyedID)) << "the outer use goes on";
            EXPECT_TRUE(IsAlive(cameraID));
        }
        // Nothing calls destroy again here; closing the outer scope ran the request that had been
        // waiting.
        EXPECT_FALSE(IsAlive(destroyedID)) << "gone once the last use ended";
        EXPECT_FALSE(IsAlive(cameraID));
        // For the first two targets root outlives the pass and is removed here. In the third it is
        // gone already, so the ID is asked before the pointer is used.
        if (IsAlive(rootID))
            DestroyObjectImmediately(root);
    }
}

TEST_F(Destruction, DelayedDestructionIsAcceptedDuringPhysicsCallbacks)
{
    auto* delayed = static_cast<DelayedCallManager*>(
        Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    // Installed as the manager so that ScheduleDestroy queues its calls on the object this test
    // updates by hand.
    SetManagerSlot(kDelayedCallManagerSlot, delayed);
    GameObject* gameObject = MakeGameObject("G", {"Transform", "HingeJoint"});
    Component* rigidbody = gameObject->GetComponentAt(1);
    Component* joint = gameObject->GetComponentAt(2);
    const int32_t gameObjectID = gameObject->GetInstanceID();

    ReportRecorder reports;
    SetDisallowDestruction(true);
    // The immediate call is refused and accounts for the single report below; the two scheduled
    // ones are accepted without a message.
    DestroyObjectImmediately(gameObject);
    // Queued before the game object, so that its check runs while the joint is still attached.
    ScheduleDestroy(rigidbody, 0.0f);
    ScheduleDestroy(gameObject, 0.0f);
    SetDisallowDestruction(false);
    EXPECT_TRUE(IsAlive(gameObjectID));
    ASSERT_EQ(reports.Get().size(), 1u);
    // Drops the refusal of the immediate call, so that the last check sees just what the delayed
    // ones log.
    reports.Clear();

    // The rigidbody's delayed destruction keeps the checks: the joint still needs it.
    delayed->Update(kRunAtFrameStart);
    EXPECT_TRUE(IsAlive(gameObjectID));
    // The game object survives the update at frame start and is gone after this one, although both
    // delays were zero.
    delayed->Update(kRunAfterFixedStep);
    EXPECT_FALSE(IsAlive(gameObjectID));
    EXPECT_EQ(reports.Messages(), (Strings{"Can't remove Rigidbody because HingeJoint depends on it"}));
    (void)joint;
}

TEST_F(Destruction, AComponentItsGameObjectDoesNotListIsAnInternalFailure)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Rigidbody"});
    // A copy of the rigidbody with its owner reference, which the owner does not list.
    Object* stray = Object::Produce(kRigidbody, 0, kMemBaseObject, kCreationModeNormal);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Writing one rigidbody and reading it into another copies the owner reference along with the
    // other data, and the owner's list doesn't change.
    WriteObjectToBuffer(*gameObject->GetComponentAt(1), buffer, kNoTransferOptions);
    ReadObjectFromBuffer(*stray, buffer, kNoTransferOptions);
    ASSERT_EQ(static_cast<Component*>(stray)->GetGameObject(), gameObject);
    std::string error;
    // The removal is denied with an empty text, since no component depends on the stray; the cause
    // is logged by the destroy call instead.
    EXPECT_FALSE(CanRemoveComponent(*static_cast<Component*>(stray), &error));
    EXPECT_TRUE(error.empty());

    ReportRecorder reports;
    const int32_t strayID = stray->GetInstanceID();
    // Both ways fail: with the checks the denied removal is logged, and with the checks skipped
    // the component can't be found in its owner's list.
    DestroyObjectImmediately(stray);
    DestroyObjectImmediately(stray, true);
    EXPECT_EQ(reports.Messages(), (Strings{"Can't remove Rigidbody because its game object does not list it",
                                           "Component Removing internal failure"}));
    EXPECT_TRUE(IsAlive(strayID));
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody"}));
    // DestroyObjectImmediately refuses the stray, so it is deleted directly to keep it from
    // outliving the test.
    Object::DestroyObject(stray);
}

TEST_F(Destruction, RawDeletionDeletesTheLoadedComponentsWithoutMessages)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Camera", "Rigidbody"});
    Label(*gameObject, kCamera, "cam");
    Label(*gameObject, kRigidbody, "rb");
    // The components' IDs are read through the game object, which is itself deleted below.
    const int32_t ids[] = {gameObject->GetInstanceID(), gameObject->GetComponentInstanceIDAt(0),
                           gameObject->GetComponentInstanceIDAt(1), gameObject->GetComponentInstanceIDAt(2)};
    Journal().clear();
    DeleteGameObjectAndComponents(*gameObject);
    // Only "destroyed" is heard: this way skips leaving the managers, the deactivation and
    // willDestroy.
    EXPECT_EQ(Journal(), (Strings{"cam.destroyed", "rb.destroyed"}));
    for (int32_t instanceID : ids)
        EXPECT_FALSE(IsAlive(instanceID));
}

TEST_F(Destruction, OtherObjectsAreDestroyedDirectly)
{
    // A script asset is neither a component nor a game object, so no owner and no dependents come
    // into play.
    Object* asset = Object::Produce(TestScriptAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    const int32_t assetID = asset->GetInstanceID();
    DestroyObjectImmediately(asset);
    EXPECT_FALSE(IsAlive(assetID));
    // A null object is accepted and nothing happens.
    DestroyObjectImmediately(nullptr);
}
}
}
