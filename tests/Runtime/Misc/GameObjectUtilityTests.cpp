/*
 * Adds components by class, name and script, and checks the requirements pulled in, the refusals
 * and their texts, then the functions built on top: creation of game objects and primitives,
 * searches by tag, the main camera and the broadcast. AddComponent first adds what a class or
 * script requires, then attaches, resets and wakes the component, and code run by those steps may
 * destroy it or its game object midway. Labelled components record the steps in a shared journal,
 * and logged messages are collected by a ReportRecorder. Most cases sit in tables whose rows build
 * their own game object, so that one row doesn't affect the next.
 */
#include <gtest/gtest.h>

#include "ComponentTestSupport.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

namespace componenttest
{
namespace
{
// Class IDs for which this file uses names of its own; those that occur in few places are written
// as numbers, next to the class name or message they belong to.
constexpr int32_t kTransform = 4;
constexpr int32_t kHingeJoint = 59;
constexpr int32_t kAudioSource = 82;

class GameObjectUtility : public ComponentFixture
{
protected:
    // The rigidbody test class hears "OnLevelWasLoaded".
    void RegisterHandlers() override
    {
        // The receiver writes the message with its integer into the journal, so the broadcast test
        // can see who got it and in what order.
        MessageHandler::Instance().AddClassHandler(
            kRigidbody, kOnLevelWasLoaded,
            [](Object* receiver, int32_t, MessageData* data) {
                RecorderOf(receiver)->Record(*static_cast<Component*>(receiver),
                                             FormatString("OnLevelWasLoaded(%d)", data->GetInt()));
            },
            kMessageParameterInt);
    }

    // Makes a script asset and registers it with the host. State 0 with a plain class can be
    // added; the other states used below lead to refusals.
    TestScriptAsset* MakeScript(const char* name, FakeClass* klass, int32_t state = 0)
    {
        auto* script = static_cast<TestScriptAsset*>(
            Object::Produce(TestScriptAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        script->SetName(name);
        script->klass = klass;
        script->state = state;
        // The host's list is what lets a script be found by name, as in AddingByName.
        host.scripts.push_back(script);
        return script;
    }

    // Filled by MakeScript, but used by the engine only after a test passes it to
    // SetScriptBehaviourHooks.
    FakeScriptHost host;
};

TEST_F(GameObjectUtility, RequirementTableFollowsTheRegisteredClassesAndTheirDerivedClasses)
{
    struct Row
    {
        const char* className;
        std::vector<int32_t> required;
    };
    // Direct requirements only: HingeJoint lists the rigidbody but not the transform that the
    // rigidbody requires in turn. A class without a row of its own takes that of its base class.
    const Row rows[] = {
        {"HingeJoint", {kRigidbody}},        // Joint's row, inherited
        {"Rigidbody", {kTransform}},
        {"MeshRenderer", {kTransform}},      // Renderer's row
        {"SkinnedMeshRenderer", {kTransform}},
        {"AudioLowPassFilter", {180}},       // AudioBehaviour, abstract
        {"GUILayer", {kCamera}},
        {"ConstantForce", {kRigidbody}},
        {"BoxCollider", {kTransform}},
        {"Transform", {}},
        {"MonoBehaviour", {}},
    };
    for (const Row& row : rows)
    {
        // -1 means that no class of that name is registered, so a misspelt row stops here and not
        // in a confusing comparison.
        const int32_t classID = Object::ClassIDFromName(row.className);
        ASSERT_NE(classID, -1) << row.className;
        EXPECT_EQ(GetRequiredComponents(classID), row.required) << row.className;
    }
    // Names this build does not register contribute nothing; unknown IDs have no requirements.
    EXPECT_EQ(Object::ClassIDFromName("TextMesh"), -1);
    // IDs outside the registered range give an empty list, on the negative side as well as far
    // above it.
    EXPECT_TRUE(GetRequiredComponents(-1).empty());
    EXPECT_TRUE(GetRequiredComponents(100000).empty());

    // NetworkView and MonoBehaviour may be repeated like joints and audio sources; the classes in
    // the second loop may occur once on a game object.
    for (const char* name : {"HingeJoint", "AudioSource", "MonoBehaviour", "NetworkView"})
        EXPECT_TRUE(IsAllowedMultipleTimes(Object::ClassIDFromName(name))) << name;
    for (const char* name : {"Rigidbody", "Transform", "Camera", "BoxCollider"})
        EXPECT_FALSE(IsAllowedMultipleTimes(Object::ClassIDFromName(name))) << name;
}

TEST_F(GameObjectUtility, AddingAComponentAddsWhatItRequiresFirst)
{
    GameObject* gameObject = MakeGameObject("Door", {});
    ASSERT_NE(gameObject, nullptr);
    std::string error;
    // The component list starts empty. The joint requires a rigidbody and the rigidbody a
    // transform, so the requirements are followed two levels deep and the deepest is attached
    // first.
    Component* joint = AddComponent(*gameObject, kHingeJoint, nullptr, &error);
    ASSERT_NE(joint, nullptr) << error;
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody", "HingeJoint"}));
    EXPECT_EQ(joint->GetGameObject(), gameObject);
    EXPECT_TRUE(error.empty());

    // A second hinge is allowed; a second rigidbody or transform is refused.
    EXPECT_NE(AddComponent(*gameObject, kHingeJoint, nullptr, nullptr), nullptr);
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody", "HingeJoint", "HingeJoint"}));
}

TEST_F(GameObjectUtility, AnAddedComponentIsResetAttachedAndWokenAsCreatedByCode)
{
    ReportRecorder reports;
    GameObject* active = MakeGameObject("Active");
    GameObject* inactive = MakeGameObject("Inactive");
    inactive->MakeInactive(Zentro::kDeactivateByRequest);
    // The default label applies to components made from here on, so the events heard while the
    // component is added are already recorded.
    DefaultLabel() = "rb";
    ASSERT_NE(AddComponent(*active, kRigidbody, nullptr, nullptr), nullptr);
    // Attached to an inactive game object, it is woken with 0 instead of the activation's 8.
    DefaultLabel() = "idle";
    ASSERT_NE(AddComponent(*inactive, kRigidbody, nullptr, nullptr), nullptr);
    // A component is reset and woken twice: once when it is attached, with 8 on an active game
    // object or 0 on an inactive one, and once when the add finishes, with 4 in both cases.
    EXPECT_EQ(Journal(), (Strings{"rb.reset", "rb.wake(8)", "rb.reset", "rb.wake(4)", "idle.reset", "idle.wake(0)",
                                  "idle.reset", "idle.wake(4)"}));
    // An ordinary add, on an active or an inactive game object, logs nothing.
    EXPECT_TRUE(reports.Get().empty());
}

TEST_F(GameObjectUtility, AComponentDestroyedWhileItIsAddedIsNotReturned)
{
    struct Row
    {
        const char* event;
        bool destroyGameObject;
        std::string error;
    };
    // The destruction strikes at the first wake, during attaching, or at the second, at the end of
    // the add. The third row takes the game object along, and the message must still be able to
    // name it.
    const Row rows[] = {
        {"wake(8)", false, "Can't add component 'Rigidbody' to G because it was destroyed while it was added."},
        {"wake(4)", false, "Can't add component 'Rigidbody' to G because it was destroyed while it was added."},
        {"wake(8)", true, "Can't add component 'Rigidbody' to G because it was destroyed while it was added."},
    };
    for (const Row& row : rows)
    {
        GameObject* gameObject = MakeGameObject("G");
        const int32_t gameObjectID = gameObject->GetInstanceID();
        // Set after the game object was made, so that the reaction concerns just the rigidbody
        // added below.
        DefaultLabel() = "doomed";
        DefaultReaction() = [&row](Component& self, const std::string& event) {
            if (event == row.event)
                DestroyObjectImmediately(row.destroyGameObject ? static_cast<Object*>(self.GetGameObject()) : &self);
        };
        std::string error;
        // The caller must get null, as a pointer to the destroyed component could not be used.
        EXPECT_EQ(AddComponent(*gameObject, kRigidbody, nullptr, &error), nullptr) << row.event;
        // The reaction refers to this row, so it is removed before the loop goes on to the next.
        DefaultReaction() = nullptr;
        DefaultLabel().clear();
        EXPECT_EQ(error, row.error) << row.event;
        EXPECT_EQ(IsAlive(gameObjectID), !row.destroyGameObject);
        // The component list can be read only while the game object exists.
        if (!row.destroyGameObject)
        {
            EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform"}));
        }
    }
}

TEST_F(GameObjectUtility, AGameObjectDestroyedWhileARequirementIsAddedStopsTheAdd)
{
    GameObject* gameObject = MakeGameObject("G", {});
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // The rigidbody, added for the joint, destroys the game object when it wakes.
    DefaultLabel() = "rb";
    // wake(4) is the last step in adding the rigidbody, so the requirement is complete when the
    // game object vanishes and AddComponent has to look again before it attaches the joint.
    DefaultReaction() = [](Component& self, const std::string& event) {
        if (event == "wake(4)")
            DestroyObjectImmediately(self.GetGameObject());
    };
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, kHingeJoint, nullptr, &error), nullptr);
    DefaultReaction() = nullptr;
    // The joint must not be attached to a game object that has gone; the add ends with its own
    // message, different from the one for a component destroyed while it is added.
    EXPECT_FALSE(IsAlive(gameObjectID));
    EXPECT_EQ(error, "Can't add component 'HingeJoint' because the game object was destroyed while its required "
                     "components were added.");
}

TEST_F(GameObjectUtility, RefusalsAreReturnedAsText)
{
    struct Row
    {
        const char* name;
        std::vector<const char*> components;
        // Written as a number where the file has no constant for the class; the expected text
        // gives its name.
        int32_t classID;
        std::string expected;
        Strings componentsAfter;
    };
    // A refusal can come after the requirements were added: Collider needs a transform, so the row
    // that starts with no components ends with one although the abstract class itself is refused.
    // An abstract requirement can't be created either, and the message offers the concrete classes
    // derived from it.
    const Row rows[] = {
        {"not a component", {"Transform"}, 21, "Can't add component because 'Material' is not derived from Component.",
         {"Transform"}},
        {"game object class", {"Transform"}, 1,
         "Can't add component because 'GameObject' is not derived from Component.", {"Transform"}},
        {"second rigidbody", {"Transform", "Rigidbody"}, kRigidbody,
         "Can't add component 'Rigidbody' to G because such a component is already added to the game object!",
         {"Transform", "Rigidbody"}},
        {"one transform only", {"Transform"}, kTransform,
         "Can't add component 'Transform' to G because such a component is already added to the game object!",
         {"Transform"}},
        {"abstract requirement", {"Transform"}, 169,
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game "
         "object 'G' first.",
         {"Transform"}},
        {"abstract class, after its requirement", {}, 56,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from "
         "'Collider' instead.",
         {"Transform"}},
        {"class without an implementation", {"Transform"}, 108,
         "Can't add component because the component 'Light' can't be produced.", {"Transform"}},
        {"script behaviour without a script", {"Transform"}, kScript,
         "Can't add script behaviour because the script couldn't be found.", {"Transform"}},
    };
    for (const Row& row : rows)
    {
        GameObject* gameObject = MakeGameObject("G", row.components);
        ASSERT_NE(gameObject, nullptr);
        std::string error;
        // Each class is tried twice on the same game object; the first call also shows that the
        // text is handed back.
        EXPECT_EQ(AddComponent(*gameObject, row.classID, nullptr, &error), nullptr) << row.name;
        EXPECT_EQ(error, row.expected) << row.name;
        // A refused add leaves the components as they were, apart from requirements added before
        // the refusal.
        EXPECT_EQ(ComponentNames(*gameObject), row.componentsAfter) << row.name;
        // Without an error text the refusal is only returned.
        EXPECT_EQ(AddComponent(*gameObject, row.classID, nullptr, nullptr), nullptr) << row.name;
        // The rows share the scene, so the game object is removed before the next one is built.
        DestroyObjectImmediately(gameObject);
    }
}

TEST_F(GameObjectUtility, AFailedRequirementIsLoggedAndAbortsTheAdd)
{
    ReportRecorder reports;
    GameObject* gameObject = MakeGameObject("G", {"Transform"});
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, 169, nullptr, &error), nullptr);
    // The failed requirement is logged once and the same text is returned; the outer add doesn't
    // log a second message.
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].message, error);
    EXPECT_EQ(reports.Get()[0].file, "Runtime/Misc/GameObjectUtility");
    // The report points at the game object, since there is no component it could refer to.
    EXPECT_EQ(reports.Get()[0].instanceID, gameObject->GetInstanceID());

    // With an audio source present, the filter can go on.
    ASSERT_NE(AddComponent(*gameObject, kAudioSource, nullptr, nullptr), nullptr);
    // An AudioSource derives from the required abstract class, so the filter finds its requirement
    // met and is added.
    EXPECT_NE(AddComponent(*gameObject, 169, nullptr, nullptr), nullptr);
    EXPECT_NE(AddComponent(*gameObject, kAudioSource, nullptr, nullptr), nullptr);
    // The filter can be added once a source is there, and a second source is allowed beside the
    // first.
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "AudioSource", "AudioLowPassFilter", "AudioSource"}));
}

TEST_F(GameObjectUtility, AGeneratedPrefabCannotBeEdited)
{
    GameObject* gameObject = MakeGameObject("Prefab", {"Transform"});
    Object::SetPersistent(gameObject, true);
    // Together with the persistent mark this is the state in which the rigidbody is refused,
    // although the class itself could be added.
    gameObject->SetHideFlags(8);
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, kRigidbody, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'Rigidbody' to Prefab because the game object is a generated prefab and can "
                     "only be modified through an AssetPostprocessor.");
    // Takes back the persistent mark, so that the game object is an ordinary scene object again
    // when the test ends.
    Object::SetPersistent(gameObject, false);
}

TEST_F(GameObjectUtility, AddingByName)
{
    // Without the host the name EnemyAI could not be resolved to a script.
    SetScriptBehaviourHooks(&host);
    FakeClass enemy("EnemyAI");
    TestScriptAsset* script = MakeScript("EnemyAI", &enemy);
    struct Row
    {
        const char* name;
        std::string error;
        Strings componentsAfter;
    };
    // The "ZentroEngine." prefix is optional and is cut off before the search: the failing name is
    // reported as 'NoSuchThing'. A name may lead to a native class or to a script; a native class
    // that isn't a component, such as Material, is found but refused.
    const Row rows[] = {
        {"ZentroEngine.Rigidbody", "", {"Transform", "Rigidbody"}},
        {"Rigidbody", "", {"Transform", "Rigidbody"}},
        {"EnemyAI", "", {"Transform", "MonoBehaviour"}},
        {"ZentroEngine.NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!", {"Transform"}},
        {"Material", "Can't add component because 'Material' is not derived from Component.", {"Transform"}},
        {"CapsuleCollider", "Can't add component because class 'CapsuleCollider' doesn't exist!", {"Transform"}},
    };
    for (const Row& row : rows)
    {
        GameObject* gameObject = MakeGameObject("G");
        std::string error;
        Component* added = AddComponentByName(*gameObject, row.name, &error);
        // A component comes back exactly when the error text is empty.
        EXPECT_EQ(added != nullptr, row.error.empty()) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_EQ(ComponentNames(*gameObject), row.componentsAfter) << row.name;
        if (added != nullptr && added->GetClassID() == kScript)
        {
            // The behaviour must carry the script registered with the host, not just have the
            // right class.
            EXPECT_EQ(static_cast<TestScriptBehaviour*>(added)->script, script);
        }
        DestroyObjectImmediately(gameObject);
    }
}

TEST_F(GameObjectUtility, ScriptsAreExaminedBeforeTheyAreAdded)
{
    SetScriptBehaviourHooks(&host);
    FakeClass ready("Ready");
    FakeClass generic("Generic");
    generic.generic = true;
    FakeClass anInterface("Interface");
    // An interface is told apart from an abstract class, though both come with state 5 in the
    // table.
    anInterface.isInterface = true;
    struct Row
    {
        const char* name;
        int32_t state;
        bool editor;
        FakeClass* klass;
        std::string error;
    };
    // The state and the editor mark are looked at as well as the class: state 2 gives the editor
    // message when the script is marked as one and the MonoBehaviour message otherwise, and state
    // 5 depends on whether the class is an interface. With state 0 the class itself can still be
    // the obstacle, by being absent or generic.
    const Row rows[] = {
        {"Ready", 0, false, &ready, ""},
        {"Renamed", 4, false, &ready,
         "Can't add script behaviour Renamed. The scripts file name does not match the name of the class defined in "
         "the script!"},
        {"EditorTool", 2, true, &ready,
         "Can't add script behaviour EditorTool because it is an editor script. To attach a script it needs to be "
         "outside the 'Editor' folder."},
        {"Compiling", -1, false, &ready,
         "Script Compiling has not finished compilation yet. Please wait until compilation of the script has finished "
         "and try again."},
        {"Shape", 5, false, &anInterface, "Can't add script behaviour Shape. The script can't be an interface!"},
        {"Base", 5, false, &ready, "Can't add script behaviour Base. The script class can't be abstract!"},
        {"Helper", 2, false, &ready, "Can't add script behaviour Helper. The script needs to derive from MonoBehaviour!"},
        {"Classless", 0, false, nullptr,
         "Can't add script behaviour 'Classless'. The script needs to derive from MonoBehaviour!"},
        {"Pool", 0, false, &generic, "Can't add script behaviour 'Pool'. Generic MonoBehaviours are not supported."},
    };
    for (const Row& row : rows)
    {
        TestScriptAsset* script = MakeScript(row.name, row.klass, row.state);
        // Set separately, because MakeScript takes only the name, the class and the state.
        script->editorScript = row.editor;
        GameObject* gameObject = MakeGameObject("G");
        std::string error;
        // The script is passed in directly, so nothing is looked up by name and the refusal comes
        // from examining the script itself.
        Component* added = AddComponent(*gameObject, kScript, script, &error);
        EXPECT_EQ(added != nullptr, row.error.empty()) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        DestroyObjectImmediately(gameObject);
    }
}

TEST_F(GameObjectUtility, AScriptsRequiredTypesAreAddedAndTheirFailuresOnlyLogged)
{
    SetScriptBehaviourHooks(&host);
    FakeClass rigidbodyClass("Rigidbody");
    FakeClass colliderClass("Collider");
    FakeClass follower("Follower");
    FakeClass leader("Leader");
    // Ties the native rigidbody to its managed class, so that a script's requirement can be
    // matched to a native component.
    host.engineClasses[kRigidbody] = &rigidbodyClass;
    TestScriptAsset* followerScript = MakeScript("Follower", &follower);
    TestScriptAsset* leaderScript = MakeScript("Leader", &leader);
    // Leader needs a rigidbody, an abstract collider (refused, logged) and a Follower; the Follower
    // needs a Leader back, which is already being added.
    leader.required = {Requires("ZentroEngine", "Rigidbody", rigidbodyClass),
                       Requires("zentroengine", "Collider", colliderClass),
                       Requires("Game", "Follower", follower, followerScript)};
    // Closes the circle Leader, Follower, Leader. If the add under way were not recognised, each
    // would go on adding the other without end.
    follower.required = {Requires("Game", "Leader", leader, leaderScript)};

    ReportRecorder reports;
    GameObject* gameObject = MakeGameObject("Squad");
    std::string error;
    Component* added = AddComponent(*gameObject, kScript, leaderScript, &error);
    ASSERT_NE(added, nullptr) << error;
    // Requirements come before the script that asked for them: the rigidbody, then the Follower at
    // index 2 and last the Leader at index 3. The refused collider leaves no trace here.
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"}));
    EXPECT_EQ(static_cast<TestScriptBehaviour*>(gameObject->GetComponentAt(2))->script, followerScript);
    EXPECT_EQ(static_cast<TestScriptBehaviour*>(gameObject->GetComponentAt(3))->script, leaderScript);
    // The assembly name was written in lower case and still matched, since the collider was
    // examined and refused. Unlike a native requirement, a failed one of a script doesn't stop the
    // script from being added.
    EXPECT_EQ(reports.Messages(),
              (Strings{"Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
                       "'SphereCollider' or 'CharacterController' to the game object 'Squad' first."}));

    // A type the game object already has is not added again.
    EXPECT_NE(AddComponent(*gameObject, kScript, leaderScript, nullptr), nullptr);
    EXPECT_EQ(gameObject->CountComponentsOfClass(kRigidbody), 1);
    // One Follower and two Leaders: the second add brought no new Follower and no new rigidbody.
    EXPECT_EQ(gameObject->CountComponentsOfClass(kScript), 3);
}

TEST_F(GameObjectUtility, ComponentsAreLookedUpByClassOrScriptAndDescribed)
{
    SetScriptBehaviourHooks(&host);
    FakeClass monoBehaviourClass("MonoBehaviour");
    // The second argument is the base class, so the chain runs from Boss through EnemyAI to
    // MonoBehaviour.
    FakeClass enemy("EnemyAI", &monoBehaviourClass);
    FakeClass boss("Boss", &enemy);
    FakeClass rigidbodyClass("Rigidbody");
    host.engineClasses[kRigidbody] = &rigidbodyClass;
    TestScriptAsset* enemyScript = MakeScript("EnemyAI", &enemy);
    // Script and class have different names on purpose, to show which of the two a description
    // uses.
    TestScriptAsset* bossScript = MakeScript("BossScript", &boss);

    GameObject* gameObject = MakeGameObject("Player", {"Transform", "Rigidbody"});
    Component* rigidbody = gameObject->GetComponentAt(1);
    Component* bossBehaviour = AddComponent(*gameObject, kScript, bossScript, nullptr);
    ASSERT_NE(bossBehaviour, nullptr);

    EXPECT_EQ(GetComponentOfClassOrScript(*gameObject, kRigidbody, nullptr), rigidbody);
    // Every component matches the base class Component, so the first one, the transform, is
    // returned.
    EXPECT_EQ(GetComponentOfClassOrScript(*gameObject, Component::kClassID, nullptr), gameObject->GetComponentAt(0));
    // A Boss is an EnemyAI; an EnemyAI is not a Boss.
    EXPECT_EQ(GetComponentOfClassOrScript(*gameObject, kScript, enemyScript), bossBehaviour);
    EXPECT_EQ(GetComponentOfClassOrScript(*gameObject, kScript, bossScript), bossBehaviour);
    // For the script class without a script nothing is returned, although a script behaviour is
    // present.
    EXPECT_EQ(GetComponentOfClassOrScript(*gameObject, kScript, nullptr), nullptr);
    EXPECT_TRUE(IsComponentOfManagedType(*bossBehaviour, AsScriptingClass(&enemy)));
    EXPECT_TRUE(IsComponentOfManagedType(*rigidbody, AsScriptingClass(&rigidbodyClass)));
    EXPECT_FALSE(IsComponentOfManagedType(*rigidbody, AsScriptingClass(&enemy)));

    EXPECT_EQ(GetObjectDescription(rigidbody), "Player (ZentroEngine.Rigidbody)");
    EXPECT_EQ(GetObjectDescription(gameObject), "Player (ZentroEngine.GameObject)");
    // The description shows the managed class, Boss; the type name below shows the script asset,
    // BossScript.
    EXPECT_EQ(GetObjectDescription(bossBehaviour), "Player (Boss)");
    // A null object is described as text, so the function can be used in messages without a check
    // beforehand.
    EXPECT_EQ(GetObjectDescription(nullptr), "null");
    EXPECT_EQ(GetComponentTypeName(*rigidbody), "Rigidbody");
    EXPECT_EQ(GetComponentTypeName(*bossBehaviour), "BossScript (Script)");

    // Without a script host nothing is of a managed type and scripts are not found.
    SetScriptBehaviourHooks(nullptr);
    EXPECT_FALSE(IsComponentOfManagedType(*rigidbody, AsScriptingClass(&rigidbodyClass)));
    EXPECT_EQ(GetComponentOfClassOrScript(*gameObject, kScript, enemyScript), nullptr);
    // With no host to ask, the name falls back to the native class.
    EXPECT_EQ(GetComponentTypeName(*bossBehaviour), "MonoBehaviour");
}

TEST_F(GameObjectUtility, CreatedGameObjectsAreActiveNamedAndEquipped)
{
    ReportRecorder reports;
    // The list ends with a null pointer. An unknown name in the middle shows that it is logged and
    // skipped while the names after it are still added.
    const char* components[] = {"Rigidbody", "NoSuchThing", "Camera", nullptr};
    GameObject* gameObject = CreateGameObject("Player", components);
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "Player");
    EXPECT_TRUE(gameObject->IsActive());
    // Objects created at run time get negative instance IDs.
    EXPECT_LT(gameObject->GetInstanceID(), 0);
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody", "Camera"}));
    EXPECT_EQ(reports.Messages(), (Strings{"Can't add component because class 'NoSuchThing' doesn't exist!"}));
    // Added to an active game object, the camera joined its managers.
    EXPECT_TRUE(static_cast<Behaviour*>(gameObject->GetComponentAt(2))->IsAddedToManager());
}

TEST_F(GameObjectUtility, ALoadedGameObjectWithoutTransformGetsOneThroughTheInstalledFunction)
{
    GameObject* gameObject = MakeGameObject("Loaded", {"Rigidbody"});
    ASSERT_EQ(ComponentNames(*gameObject), (Strings{"Transform", "Rigidbody"}));
    // Removes the transform directly from the list, without the refusal that destroying it would
    // meet.
    gameObject->RemoveComponentAtIndex(0);
    ReportRecorder reports;
    gameObject->CheckConsistency();
    // The new transform is appended at the end, so after such a repair it is not at index 0.
    EXPECT_EQ(ComponentNames(*gameObject), (Strings{"Rigidbody", "Transform"}));
    EXPECT_EQ(reports.Messages(), (Strings{"Transform component could not be found on game object. Adding one!"}));
}

// Primitives: the resource functions record what they were given and the order of the steps.
Strings& PrimitiveSteps()
{
    // A function-local static is shared by the recording functions and the test and lasts beyond
    // one primitive, so the loop clears it before each.
    static Strings steps;
    return steps;
}

TEST_F(GameObjectUtility, PrimitivesAreBuiltAsFarAsTheirClassesExist)
{
    // Stands in for the resource system: the functions note which component and which resource
    // name they received and assign nothing.
    PrimitiveResourceFunctions functions;
    functions.setBuiltinMesh = [](Component& filter, const char* mesh) {
        PrimitiveSteps().push_back(std::string(Object::ClassNameOfInstance(&filter)) + " mesh " + mesh);
    };
    functions.setBuiltinMaterial = [](Component& renderer, const char* material) {
        PrimitiveSteps().push_back(std::string(Object::ClassNameOfInstance(&renderer)) + " material " + material);
    };
    SetPrimitiveResourceFunctions(functions);

    struct Row
    {
        int32_t type;
        const char* name;
        Strings components;
        const char* mesh;
        Strings reports;
    };
    // The collider sits between the mesh filter and the renderer. For Capsule and Cylinder its
    // class doesn't exist: the primitive is made without it and two messages are logged, one from
    // the add and one from the primitive's creation.
    const Row rows[] = {
        {0, "Sphere", {"Transform", "MeshFilter", "SphereCollider", "MeshRenderer"}, "New-Sphere.fbx", {}},
        {1, "Capsule", {"Transform", "MeshFilter", "MeshRenderer"}, "New-Capsule.fbx",
         {"Can't add component because class 'CapsuleCollider' doesn't exist!",
          "CapsuleCollider is not available in this build: the primitive Capsule is made without it."}},
        {2, "Cylinder", {"Transform", "MeshFilter", "MeshRenderer"}, "New-Cylinder.fbx",
         {"Can't add component because class 'CapsuleCollider' doesn't exist!",
          "CapsuleCollider is not available in this build: the primitive Cylinder is made without it."}},
        {3, "Cube", {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}, "Cube.fbx", {}},
        {4, "Plane", {"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}, "New-Plane.fbx", {}},
    };
    for (const Row& row : rows)
    {
        // Steps of the row before would otherwise stand in front of this row's two.
        PrimitiveSteps().clear();
        ReportRecorder reports;
        GameObject* primitive = CreatePrimitive(row.type);
        ASSERT_NE(primitive, nullptr) << row.name;
        EXPECT_STREQ(primitive->GetName(), row.name);
        EXPECT_TRUE(primitive->IsActive());
        EXPECT_EQ(ComponentNames(*primitive), row.components) << row.name;
        // The mesh goes to the filter first and the material to the renderer second, once each.
        EXPECT_EQ(PrimitiveSteps(), (Strings{std::string("MeshFilter mesh ") + row.mesh,
                                             "MeshRenderer material Default-Diffuse.mat"}))
            << row.name;
        EXPECT_EQ(reports.Messages(), row.reports) << row.name;
        DestroyObjectImmediately(primitive);
    }
    // Types outside the table give null, on both sides of the range.
    EXPECT_EQ(CreatePrimitive(7), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
}

TEST_F(GameObjectUtility, APrimitivesColliderIsResetAndWokenAfterTheMeshIsSet)
{
    PrimitiveResourceFunctions functions;
    functions.setBuiltinMesh = [](Component& filter, const char* mesh) {
        // The collider that sizes itself from this mesh is labelled now, so its events follow.
        GameObject* gameObject = filter.GetGameObject();
        // The base class ID 56 finds the box collider through inheritance. The label is set only
        // now, so the events from adding the collider don't appear in the journal.
        RecorderOf(gameObject->FindComponentOfClass(56))->label = "collider";
        Journal().push_back(std::string("mesh ") + mesh);
    };
    functions.setBuiltinMaterial = [](Component&, const char* material) {
        Journal().push_back(std::string("material ") + material);
    };
    SetPrimitiveResourceFunctions(functions);
    ASSERT_NE(CreatePrimitive(kPrimitiveCube), nullptr);
    // The collider is reset and woken again after the mesh is in place; done earlier, it would
    // have no mesh to take its size from. The material follows last.
    EXPECT_EQ(Journal(), (Strings{"mesh Cube.fbx", "collider.reset", "collider.wake(0)", "material Default-Diffuse.mat"}));
}

TEST_F(GameObjectUtility, WithoutMeshesAndMaterialsAPrimitiveIsMadeAndTheGapsReported)
{
    ReportRecorder reports;
    // No resource functions are installed here, so the mesh and the material are reported as gaps
    // in addition to the collider.
    GameObject* capsule = CreatePrimitive(kPrimitiveCapsule);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(ComponentNames(*capsule), (Strings{"Transform", "MeshFilter", "MeshRenderer"}));
    // The order shows the steps: the components are added first, then the mesh is set, then the
    // collider is dealt with, and the material comes last.
    EXPECT_EQ(reports.Messages(),
              (Strings{"Can't add component because class 'CapsuleCollider' doesn't exist!",
                       "The built-in mesh New-Capsule.fbx is not available in this build: the primitive Capsule is "
                       "made without it.",
                       "CapsuleCollider is not available in this build: the primitive Capsule is made without it.",
                       "The built-in material Default-Diffuse.mat is not available in this build: the primitive "
                       "Capsule is made without it."}));
}

TEST_F(GameObjectUtility, TagSearchesWalkTheActiveTaggedGameObjects)
{
    GameObject* untagged = MakeGameObject("Untagged");
    GameObject* first = MakeGameObject("First");
    GameObject* inactive = MakeGameObject("Inactive");
    GameObject* second = MakeGameObject("Second");
    // Three game objects share the tag, and one of them is made inactive afterwards to show that
    // searches pass it over.
    for (GameObject* gameObject : {first, inactive, second})
        gameObject->SetTag(7);
    inactive->MakeInactive(Zentro::kDeactivateByRequest);

    EXPECT_EQ(FindGameObjectWithTag(7), first);
    std::vector<GameObject*> found;
    // Active matches are listed in the order they were made: First, then Second.
    FindGameObjectsWithTag(7, found);
    EXPECT_EQ(found, (std::vector<GameObject*>{first, second}));
    // Tag 0 finds nothing, even though one game object was never given a tag.
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    EXPECT_EQ(FindGameObjectWithTag(9), nullptr);
    (void)untagged;
}

TEST_F(GameObjectUtility, TheMainCameraIsTheFirstEnabledCameraTaggedAsMain)
{
    // With no camera in the scene the answer is null and not an error.
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject* disabled = MakeGameObject("Disabled", {"Camera"});
    GameObject* enabled = MakeGameObject("Enabled", {"Camera"});
    GameObject* untagged = MakeGameObject("Untagged", {"Camera"});
    // 5 is the tag that FindMainCamera looks for.
    disabled->SetTag(5);
    enabled->SetTag(5);
    static_cast<Behaviour*>(disabled->GetComponentAt(1))->SetEnabled(false);
    // The first tagged camera is disabled and is passed over for the next one that is enabled.
    EXPECT_EQ(FindMainCamera(), enabled->GetComponentAt(1));
    static_cast<Behaviour*>(enabled->GetComponentAt(1))->SetEnabled(false);
    // The third camera is still enabled but not tagged, so it doesn't step in.
    EXPECT_EQ(FindMainCamera(), nullptr);
    (void)untagged;
}

TEST_F(GameObjectUtility, BroadcastSkipsGameObjectsThatAnEarlierReceiverDestroyedOrMade)
{
    GameObject* first = MakeGameObject("First", {"Rigidbody"});
    GameObject* second = MakeGameObject("Second", {"Rigidbody"});
    GameObject* third = MakeGameObject("Third", {"Rigidbody"});
    // Differs from the others only in being inactive, and must receive nothing.
    GameObject* inactive = MakeGameObject("Inactive", {"Rigidbody"});
    inactive->MakeInactive(Zentro::kDeactivateByRequest);
    Label(*first, kRigidbody, "first");
    Label(*second, kRigidbody, "second");
    Label(*inactive, kRigidbody, "inactive");
    // Instance IDs descend: the game object made last is visited first.
    Label(*third, kRigidbody, "third");
    // Taken now, because second is destroyed in the middle of the broadcast.
    const int32_t secondID = second->GetInstanceID();
    // third is visited first, so at this point second and first are still waiting for the message.
    RecorderOf(third->GetComponentAt(1))->reaction = [this, second](Component&, const std::string& event) {
        if (event != "OnLevelWasLoaded(3)")
            return;
        DestroyObjectImmediately(second);
        // Gives the new rigidbody a label from its creation on, so that a message reaching it
        // would show in the journal.
        DefaultLabel() = "late";
        MakeGameObject("Late", {"Rigidbody"});
        DefaultLabel().clear();
    };
    Journal().clear();
    // The value 3 appears again in the recorded events, which shows that the data arrives with the
    // message.
    MessageData data = MessageData::FromInt(3);
    SendMessageToAllGameObjects(kOnLevelWasLoaded, data);
    EXPECT_FALSE(IsAlive(secondID));
    // second has its destruction events but no message, and late has the events of its creation
    // but no message. first, visited after both changes, still gets its own, so the walk goes on
    // correctly from a scene that changed under it.
    EXPECT_EQ(Journal(), (Strings{"third.OnLevelWasLoaded(3)", "second.deactivate(3)", "second.willDestroy",
                                  "second.destroyed", "late.reset", "late.wake(8)", "late.reset", "late.wake(4)",
                                  "first.OnLevelWasLoaded(3)"}));
}
}
}
