// The script component on real Mono: lifecycle order as traced by fixture scripts, execution-order
// keys, enabling and disabling, destruction inside a message, scriptable objects, and messages sent
// by name with their conversions.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "BehaviourTestSupport.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "support/ConsoleCapture.h"

using Zentro::GameObject;

namespace
{
// Engine messages that script components take by method name; the first one skips disabled ones.
MessageIdentifier kTestMessage("OnTestMessage", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled,
                               kMessageParameterInt);
// Without the flag that spares disabled components and without a parameter type, this message
// reaches disabled scripts too and carries no argument.
MessageIdentifier kTestRoutineMessage("OnTestRoutine", MessageIdentifier::kSendToScripts);

class MonoBehaviourLifecycle : public BehaviourFixture
{
};

// One row of the lifecycle table: the steps to run on the fixture and the complete trace they must
// leave. The trace is compared as one string, so a missing, extra or misplaced call fails the
// scenario.
struct LifecycleScenario
{
    const char* name;
    std::function<void(MonoBehaviourLifecycle&)> run;
    const char* expected;
};

TEST_F(MonoBehaviourLifecycle, TracesMatchTheExpectedOrder)
{
    const LifecycleScenario scenarios[] = {
        {"added to an active game object, two frames",
         [](MonoBehaviourLifecycle& t) {
             // Adding the component already runs Awake and OnEnable. Start comes once ahead of the
             // first frame's updates, and the second frame only repeats the three update calls.
             t.AddBehaviour(t.MakeGameObject("a"), "Lifecycle");
             t.RunFrames(2);
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate Lifecycle.Update "
         "Lifecycle.LateUpdate Lifecycle.FixedUpdate Lifecycle.Update Lifecycle.LateUpdate"},
        {"added to an inactive game object: nothing until activated",
         [](MonoBehaviourLifecycle& t) {
             // Two frames run but one set of updates is expected, so the frame before the
             // activation must pass the component by.
             GameObject* gameObject = t.MakeGameObject("a", false);
             t.AddBehaviour(gameObject, "Lifecycle");
             t.RunFrame();
             gameObject->Activate();
             t.RunFrame();
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate Lifecycle.Update "
         "Lifecycle.LateUpdate"},
        {"disabled before the first frame: Start waits for the next enable",
         [](MonoBehaviourLifecycle& t) {
             MonoBehaviour* behaviour = t.AddBehaviour(t.MakeGameObject("a"), "Lifecycle");
             // Start is still pending at this point. The frame that follows must not run it, and
             // the second OnEnable has to bring it back.
             behaviour->SetEnabled(false);
             t.RunFrame();
             behaviour->SetEnabled(true);
             t.RunFrame();
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.OnDisable Lifecycle.OnEnable Lifecycle.Start "
         "Lifecycle.FixedUpdate Lifecycle.Update Lifecycle.LateUpdate"},
        {"enabled and disabled repeatedly: Start once, Awake once",
         [](MonoBehaviourLifecycle& t) {
             MonoBehaviour* behaviour = t.AddBehaviour(t.MakeGameObject("a"), "Lifecycle");
             t.RunFrame();
             behaviour->SetEnabled(false);
             behaviour->SetEnabled(true);
             // The toggling ends on disabled, so the next frame adds nothing. Each switch is
             // traced in order, and the final enable leads straight to the updates without a
             // second Start.
             behaviour->SetEnabled(false);
             t.RunFrame();
             behaviour->SetEnabled(true);
             t.RunFrame();
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate Lifecycle.Update "
         "Lifecycle.LateUpdate Lifecycle.OnDisable Lifecycle.OnEnable Lifecycle.OnDisable Lifecycle.OnEnable "
         "Lifecycle.FixedUpdate Lifecycle.Update Lifecycle.LateUpdate"},
        {"disabled inside Awake: no OnEnable, no Start until enabled",
         [](MonoBehaviourLifecycle& t) {
             // The script is already disabled when Awake returns, so the first frame leaves no
             // entry; OnEnable and Start both wait for the explicit enable.
             MonoBehaviour* behaviour = t.AddBehaviour(t.MakeGameObject("a"), "DisablesInAwake");
             t.RunFrame();
             behaviour->SetEnabled(true);
             t.RunFrame();
         },
         "DisablesInAwake.Awake DisablesInAwake.OnEnable DisablesInAwake.Start"},
        {"game object deactivated and destroyed",
         [](MonoBehaviourLifecycle& t) {
             GameObject* gameObject = t.MakeGameObject("a");
             MonoBehaviour* behaviour = t.AddBehaviour(gameObject, "Lifecycle");
             t.RunFrame();
             // Deactivating the game object already delivers OnDisable, so the destruction two
             // steps later adds OnDestroy alone. In the next scenario the component is still
             // enabled and destroying it yields both.
             gameObject->MakeInactive(Zentro::kDeactivateByRequest);
             t.RunFrame();
             t.DestroyBehaviour(behaviour);
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate Lifecycle.Update "
         "Lifecycle.LateUpdate Lifecycle.OnDisable Lifecycle.OnDestroy"},
        {"destroyed while active: OnDisable then OnDestroy, then no calls",
         [](MonoBehaviourLifecycle& t) {
             MonoBehaviour* behaviour = t.AddBehaviour(t.MakeGameObject("a"), "Lifecycle");
             t.RunFrame();
             t.DestroyBehaviour(behaviour);
             // The extra frame shows that the destroyed component is no longer called by the
             // update passes.
             t.RunFrame();
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate Lifecycle.Update "
         "Lifecycle.LateUpdate Lifecycle.OnDisable Lifecycle.OnDestroy"},
        {"destroyed inside a message sent by name",
         [](MonoBehaviourLifecycle& t) {
             GameObject* gameObject = t.MakeGameObject("a");
             t.AddBehaviour(gameObject, "SelfDestroyer");
             t.RunFrame();
             // The trace has Kill, then OnDisable and OnDestroy, then AfterKill: the component is
             // destroyed while its managed method is still on the stack, and that method goes on
             // to its end. The sender must cope with a receiver that is gone when the call
             // returns.
             EXPECT_TRUE(SendScriptMessage(*gameObject, "Kill", nullptr));
             t.RunFrame();
         },
         "SelfDestroyer.Awake SelfDestroyer.OnEnable SelfDestroyer.Start SelfDestroyer.FixedUpdate "
         "SelfDestroyer.Update SelfDestroyer.LateUpdate SelfDestroyer.Kill SelfDestroyer.OnDisable "
         "SelfDestroyer.OnDestroy SelfDestroyer.AfterKill"},
        {"execution order keys: ascending, then joining order",
         [](MonoBehaviourLifecycle& t) {
             // The keys arrive as 10, 0, -5, 0, and Update runs as -5, 0, 0, 10. The two equal
             // keys keep the order in which they joined, so OrderZero comes before
             // Lifecycle.Update. Each pass finishes for all scripts before the next:
             // Lifecycle.LateUpdate follows OrderLate although that script has the highest key.
             t.AddBehaviour(t.MakeGameObject("late"), "OrderLate", 10);
             t.AddBehaviour(t.MakeGameObject("zero1"), "OrderZero", 0);
             t.AddBehaviour(t.MakeGameObject("early"), "OrderEarly", -5);
             t.AddBehaviour(t.MakeGameObject("zero2"), "Lifecycle", 0);
             t.RunFrame();
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate OrderEarly OrderZero "
         "Lifecycle.Update OrderLate Lifecycle.LateUpdate"},
        // An update pass that comes before the frame's delayed calls runs Start itself.
        {"Start run by the first Update call, then that Update",
         [](MonoBehaviourLifecycle& t) {
             t.AddBehaviour(t.MakeGameObject("a"), "Lifecycle");
             // Calling the manager directly leaves out the fixed and late passes. The second call
             // shows that Start isn't repeated.
             BehaviourManager::Instance().Update();
             BehaviourManager::Instance().Update();
         },
         "Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.Update Lifecycle.Update"},
        {"destroyed inside Start run by an Update call: no Update",
         [](MonoBehaviourLifecycle& t) {
             t.AddBehaviour(t.MakeGameObject("a"), "DestroysInStart");
             // The pass has to notice, after running Start, that the component is gone before it
             // would call Update on it. The second pass checks that no stale entry was left
             // behind.
             BehaviourManager::Instance().Update();
             BehaviourManager::Instance().Update();
         },
         "DestroysInStart.Start DestroysInStart.OnDestroy"},
        // A prefab kept in an asset file arrives with its game object flagged active as saved; its
        // scripts are not in the scene (a match's soldier prefab ran Start and Update on the asset).
        {"scripts of an asset, switched on, woken as loaded and enabled again: nothing",
         [](MonoBehaviourLifecycle& t) {
             // Created inactive, so that adding the scripts doesn't wake them before they are
             // marked as part of an asset.
             GameObject* asset = t.MakeGameObject("asset", false);
             MonoBehaviour* full = t.AddBehaviour(asset, "Lifecycle");
             MonoBehaviour* awakeOnly = t.AddBehaviour(asset, "Quiet");
             // The marking must come before the activation; otherwise the game object would count
             // as one in the scene and its scripts would get Awake and OnEnable.
             for (Object* object : std::initializer_list<Object*>{asset, full, awakeOnly})
                 Object::SetPersistent(object, true);
             asset->SetActiveRecursively(true);
             // From here on each path that could wake a script is tried in turn: loading,
             // switching enabled off and on, and two frames.
             for (Object* object : std::initializer_list<Object*>{asset, full, awakeOnly})
                 object->OnLoadedOrCreated(kLoadedFromFile);
             full->SetEnabled(false);
             full->SetEnabled(true);
             t.RunFrames(2);
             // The game object really is active, so the empty trace comes from the objects being
             // persistent and not from inactivity.
             EXPECT_TRUE(asset->IsActive());
             EXPECT_FALSE(full->IsAddedToManager());
             // The mark is taken off again before the scenario ends, so the cleanup after it
             // handles ordinary objects.
             for (Object* object : std::initializer_list<Object*>{asset, full, awakeOnly})
                 Object::SetPersistent(object, false);
         },
         ""},
        {"a scriptable object without game object: OnEnable then Awake, no updates",
         [](MonoBehaviourLifecycle& t) {
             // Without a game object the order is the reverse of a component's: OnEnable comes
             // before Awake. Neither the two frames nor the direct request for Update adds an
             // entry.
             MonoBehaviour* behaviour = t.AddBehaviour(nullptr, "ScriptableFixture");
             EXPECT_EQ(behaviour->GetScriptType(), MonoScript::kScriptTypeScriptableObjectDerived);
             t.RunFrames(2);
             behaviour->CallMethod(MonoScript::kUpdate);
         },
         "ScriptableFixture.OnEnable ScriptableFixture.Awake"},
    };
    // The scenarios share one fixture, so each must leave neither live components nor trace
    // entries to the next.
    for (const LifecycleScenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        scenario.run(*this);
        EXPECT_EQ(TakeTrace(), scenario.expected);
        // The loop ends because DestroyBehaviour takes the component out of the list. Going from
        // the back destroys the newest first.
        while (!m_Behaviours.empty())
            DestroyBehaviour(m_Behaviours.back());
        // Destroying the leftovers can itself trace OnDisable and OnDestroy; dropping those
        // entries keeps them out of the next scenario's result.
        TakeTrace();
    }
}

TEST_F(MonoBehaviourLifecycle, JoinsOnlyTheListsOfItsMethods)
{
    MonoBehaviour* quiet = AddBehaviour(MakeGameObject("quiet"), "Quiet");
    MonoBehaviour* full = AddBehaviour(MakeGameObject("full"), "Lifecycle");
    EXPECT_TRUE(quiet->IsBound());
    EXPECT_TRUE(quiet->IsAwake());
    // Start is scheduled only for a class with Start.
    RunFrame();
    // For a class without Start this stays false however many frames run, so it can't be read as
    // "still waiting for its first frame".
    EXPECT_FALSE(quiet->IsStarted());
    EXPECT_TRUE(full->IsStarted());
    EXPECT_EQ(TakeTrace(), "Quiet.Awake Lifecycle.Awake Lifecycle.OnEnable Lifecycle.Start Lifecycle.FixedUpdate "
                           "Lifecycle.Update Lifecycle.LateUpdate");
}

TEST_F(MonoBehaviourLifecycle, SettingTheSameScriptAgainChangesNothing)
{
    MonoBehaviour* behaviour = AddBehaviour(MakeGameObject("a"), "Lifecycle");
    MonoObject* instance = behaviour->GetInstance();
    // Drops the Awake and OnEnable entries from adding the component, so that whatever is traced
    // afterwards comes from setting the script again.
    TakeTrace();
    EXPECT_TRUE(behaviour->CheckScriptReference(behaviour->GetScript(), nullptr));
    // The same managed object must remain: a new instance would lose the field values the script
    // had built up.
    EXPECT_EQ(behaviour->GetInstance(), instance);
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(MonoBehaviourLifecycle, MissingScriptLeavesTheComponentUnbound)
{
    // The component is produced by hand because its script is meant to fail to resolve. Putting it
    // in m_Behaviours hands it to the fixture's cleanup.
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    m_Behaviours.push_back(behaviour);
    MonoScript* missing = MakeScript("NoSuchClass", "Fixtures", "BehaviourFixtures.dll");
    // The capture has to exist before the call whose report it collects.
    ConsoleCapture capture;
    EXPECT_FALSE(behaviour->CheckScriptReference(missing, nullptr));
    EXPECT_NE(capture.Take().find("The class"), std::string::npos);
    EXPECT_FALSE(behaviour->IsBound());
    // Even on an active game object and through a whole frame, a component without a managed
    // instance must be passed over without a call.
    MakeGameObject("a")->AddComponentInternal(behaviour);
    RunFrame();
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(MonoBehaviourLifecycle, WillBeDestroyedTwiceReportsAndCallsOnDestroyOnce)
{
    MonoBehaviour* behaviour = AddBehaviour(MakeGameObject("a"), "Lifecycle");
    TakeTrace();
    ConsoleCapture capture;
    behaviour->WillDestroyComponent();
    // The repeated call must only report. OnDisable is missing from the trace because this step
    // alone doesn't disable the component, unlike the full destruction in the lifecycle scenarios.
    behaviour->WillDestroyComponent();
    EXPECT_EQ(CountOf(capture.Take(),
                      "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"),
              1u);
    EXPECT_EQ(TakeTrace(), "Lifecycle.OnDestroy");
}

TEST_F(MonoBehaviourLifecycle, AScriptableObjectMadeWithNewIsWarnedAboutAndGetsItsComponent)
{
    m_Manager->AddScript(MakeScript("ScriptableFixture", "Fixtures", "BehaviourFixtures.dll"));
    ConsoleCapture capture;
    // The object is created from managed code with new, and its native component comes into being
    // during this call. The script is therefore given to the manager beforehand.
    MonoObject* made = CallStaticMethodByName(FixtureClass("ScriptableFixture"), "MakeWithNew", nullptr);
    EXPECT_NE(capture.Take().find("Fixtures.ScriptableFixture must be instantiated using the "
                                  "ScriptableObject.CreateInstance method instead of new ScriptableFixture."),
              std::string::npos);
    ASSERT_NE(made, nullptr);
    auto* behaviour = static_cast<MonoBehaviour*>(ScriptingObjectToNative(made));
    ASSERT_NE(behaviour, nullptr);
    // Nothing else in the test destroys this component, so it joins the fixture's list.
    m_Behaviours.push_back(behaviour);
    EXPECT_EQ(behaviour->GetClassID(), MonoBehaviour::kClassID);
    // The link must hold both ways: the managed object led to the component above, and the
    // component leads back to the same object.
    EXPECT_EQ(behaviour->GetInstance(), made);
    EXPECT_EQ(TakeTrace(), "ScriptableFixture.OnEnable ScriptableFixture.Awake");
}

// Base of the tests that send messages by method name. Their result tells whether a receiver was
// found, while the trace tells which methods actually ran.
class ScriptMessages : public BehaviourFixture
{
};

TEST_F(ScriptMessages, SendMessageReachesEveryScriptOfAnActiveGameObject)
{
    GameObject* gameObject = MakeGameObject("a");
    AddBehaviour(gameObject, "Receiver");
    MonoBehaviour* disabled = AddBehaviour(gameObject, "OtherReceiver");
    AddBehaviour(gameObject, "Quiet");
    disabled->SetEnabled(false);
    TakeTrace();
    // A message sent by name reaches disabled components as well, so OtherReceiver answers. Quiet
    // has no such method and is passed over without spoiling the result.
    EXPECT_TRUE(SendScriptMessage(*gameObject, "Hello", nullptr));
    EXPECT_EQ(TakeTrace(), "Receiver.Hello OtherReceiver.Hello");
    EXPECT_FALSE(SendScriptMessage(*gameObject, "NoSuchMethod", nullptr));

    gameObject->MakeInactive(Zentro::kDeactivateByRequest);
    // An inactive game object takes no message at all, and the result is the same false as for an
    // unknown method.
    EXPECT_FALSE(SendScriptMessage(*gameObject, "Hello", nullptr));
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(ScriptMessages, EngineMessagesReachScriptMethodsOfTheirName)
{
    GameObject* gameObject = MakeGameObject("a");
    AddBehaviour(gameObject, "Receiver");
    MonoBehaviour* disabled = AddBehaviour(gameObject, "OtherReceiver");
    AddBehaviour(gameObject, "Quiet");
    disabled->SetEnabled(false);
    TakeTrace();
    MessageData data = MessageData::FromInt(42);
    gameObject->SendMessageAny(kTestMessage, data);
    // The disabled component skips a message that is not sent to disabled components.
    EXPECT_EQ(TakeTrace(), "Receiver.OnTestMessage(42)");
    MessageData none;
    // This message lacks the flag that spares disabled components, so both receivers trace it,
    // once each.
    gameObject->SendMessageAny(kTestRoutineMessage, none);
    EXPECT_EQ(TakeTrace(), "OnTestRoutine OnTestRoutine");
}

TEST_F(ScriptMessages, ArgumentsAreConvertedToTheParameter)
{
    GameObject* gameObject = MakeGameObject("a");
    AddBehaviour(gameObject, "Receiver");
    TakeTrace();
    int32_t seven = 7;
    float half = 2.75f;
    // Arguments travel as managed objects, so the plain values are boxed first; the same boxed 7
    // then serves both a float and an int parameter.
    MonoObject* boxedInt = mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven);
    MonoObject* boxedFloat = mono_value_box(mono_domain_get(), mono_get_single_class(), &half);
    EXPECT_TRUE(SendScriptMessage(*gameObject, "TakeFloat", boxedInt));
    EXPECT_TRUE(SendScriptMessage(*gameObject, "TakeInt", boxedInt));
    EXPECT_EQ(TakeTrace(), "TakeFloat(7) TakeInt(7)");
    // Narrowing a float into an int is refused by the conversion: reported, not called.
    ConsoleCapture capture;
    // The result is true although the method never runs: a receiver of that name exists, and only
    // the conversion of 2.75 failed.
    EXPECT_TRUE(SendScriptMessage(*gameObject, "TakeInt", boxedFloat));
    capture.Take();
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(ScriptMessages, AMessageMethodReturningAnEnumeratorStartsACoroutine)
{
    GameObject* gameObject = MakeGameObject("a");
    AddBehaviour(gameObject, "Receiver");
    TakeTrace();
    EXPECT_TRUE(SendScriptMessage(*gameObject, "Routine", nullptr));
    RunFrame();
    // RunFrame has already moved the counter on when it returns, so the frame just run is one
    // less: with m_Frame at 6, the second step is stamped 5.
    EXPECT_EQ(TakeTrace(), "Routine.1 Routine.2@afterUpdate/" + std::to_string(m_Frame - 1));
}

TEST_F(ScriptMessages, UpwardsAndBroadcastVisitTheHierarchyAndSkipInactiveGameObjects)
{
    GameObject* root = MakeGameObject("root");
    GameObject* middle = MakeGameObject("middle");
    GameObject* leaf = MakeGameObject("leaf");
    GameObject* sibling = MakeGameObject("sibling");
    // Builds root with the children middle and sibling, and leaf under middle. The two script
    // classes are placed so that the order of the trace tells the visits apart.
    Parent(middle, root);
    Parent(leaf, middle);
    Parent(sibling, root);
    AddBehaviour(root, "Receiver");
    AddBehaviour(middle, "OtherReceiver");
    AddBehaviour(leaf, "Receiver");
    AddBehaviour(sibling, "OtherReceiver");
    TakeTrace();

    EXPECT_TRUE(BroadcastScriptMessage(*root, "Hello", nullptr));
    // The walk goes depth first: root, middle, leaf, sibling. Going level by level would put both
    // OtherReceiver entries next to each other.
    EXPECT_EQ(TakeTrace(), "Receiver.Hello OtherReceiver.Hello Receiver.Hello OtherReceiver.Hello");
    EXPECT_TRUE(SendScriptMessageUpwards(*leaf, "Hello", nullptr));
    // Leaf, middle and root answer in that order; sibling isn't on the way up and stays silent.
    EXPECT_EQ(TakeTrace(), "Receiver.Hello OtherReceiver.Hello Receiver.Hello");

    // An inactive game object on the way receives nothing; the walk goes on past it.
    middle->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_TRUE(SendScriptMessageUpwards(*leaf, "Hello", nullptr));
    EXPECT_EQ(TakeTrace(), "Receiver.Hello Receiver.Hello");
    root->MakeInactive(Zentro::kDeactivateByRequest);
    // Root and middle are both inactive now, yet leaf and sibling still answer and the result is
    // true. Only a game object's own state decides whether it is skipped, and an inactive parent
    // doesn't cut off its children.
    EXPECT_TRUE(BroadcastScriptMessage(*root, "Hello", nullptr));
    EXPECT_EQ(TakeTrace(), "Receiver.Hello OtherReceiver.Hello");
}
}
