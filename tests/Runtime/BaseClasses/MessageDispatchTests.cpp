/*
 * Checks how messages are numbered, registered and delivered to the components of a game object.
 * Start-up gathers the identifiers from a process-wide list, gives them IDs by name order and
 * builds tables of handlers per class; a send then walks the component list and calls the handlers
 * those tables hold. Test components write what they receive to a shared journal as
 * name.message@class(value), which the tests clear after building their objects and compare after
 * the send. StartMessages repeats start-up, with an optional callback for extra registrations,
 * because the tables take none once they are built.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameObjectTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "support/ConsoleCapture.h"

namespace
{
using Messages = GameObjectFixture;
using Strings = std::vector<std::string>;

// Expected state of one message identifier after start-up. A parameter is 0 for none, a class ID
// such as 1 for a game object, or a code from 100000 up: int, bool, float, managed object and
// collision, in that order.
struct MessageRow
{
    MessageIdentifier* message;
    const char* name;
    // -1 marks a notification, which is posted instead of sent and has no place in the dispatch
    // tables.
    int32_t id;
    int32_t options;
    int32_t parameter;
    const char* scriptParameter;
};

// Dispatch IDs follow the byte-wise order of the names, not the order of construction.
const MessageRow kEngineMessages[] = {
    {&kOnTriggerEnter, "OnTriggerEnter", 33, 1, 56, nullptr},
    {&kOnTriggerExit, "OnTriggerExit", 34, 1, 56, nullptr},
    {&kOnTriggerStay, "OnTriggerStay", 35, 1, 56, nullptr},
    {&kOnCollisionEnter, "OnCollisionEnter", 6, 1, 100004, nullptr},
    {&kOnCollisionExit, "OnCollisionExit", 7, 1, 100004, nullptr},
    {&kOnCollisionStay, "OnCollisionStay", 8, 1, 100004, nullptr},
    {&kOnJointBreak, "OnJointBreak", 20, 1, 100002, nullptr},
    {&kOnTransformChanged, "OnTransformChanged", 32, 0, 100000, nullptr},
    {&kOnParticleCollision, "OnParticleCollision", 24, 1, 1, nullptr},
    {&kOnDidModifyMeshValidity, "OnDidModifyMeshValidity", 15, 0, 0, nullptr},
    {&kOnDidModifyMeshDelete, "OnDidModifyMeshDelete", 14, 0, 0, nullptr},
    {&kOnDidModifyMeshBounds, "OnDidModifyMeshBounds", 13, 0, 0, nullptr},
    {&kOnDidModifyMesh, "OnDidModifyMesh", 12, 0, 0, nullptr},
    {&kOnLayersChanged, "OnLayersChanged", 21, 0, 0, nullptr},
    {&kOnDestroyedComponent, "OnDestroyedComponent", -1, 2, 0, nullptr},
    {&kOnDidAddComponent, "OnDidAddComponent", 11, 0, 2, nullptr},
    {&kOnBecameVisible, "OnBecameVisible", 5, 1, 0, nullptr},
    {&kOnBecameInvisible, "OnBecameInvisible", 4, 1, 0, nullptr},
    {&kOnWillRenderObject, "OnWillRenderObject", 36, 5, 0, nullptr},
    {&kOnPreCull, "OnPreCull", 28, 5, 0, nullptr},
    {&kOnPostRender, "OnPostRender", 27, 5, 0, nullptr},
    {&kOnPreRender, "OnPreRender", 29, 5, 0, nullptr},
    {&kOnControllerColliderHit, "OnControllerColliderHit", 10, 1, 100003, nullptr},
    {&kForceRecreateCollider, "ForceRecreateCollider", 0, 0, 0, nullptr},
    {&kShiftLightmapIndex, "ShiftLightmapIndex", 38, 1, 100000, nullptr},
    {&kOnServerInitialized, "OnServerInitialized", 30, 1, 100000, "NetworkPlayer"},
    {&kOnPlayerConnected, "OnPlayerConnected", 25, 1, 100000, "NetworkPlayer"},
    {&kOnConnectedToServer, "OnConnectedToServer", 9, 1, 0, nullptr},
    {&kOnPlayerDisconnected, "OnPlayerDisconnected", 26, 1, 100000, "NetworkPlayer"},
    {&kOnDisconnectedFromServer, "OnDisconnectedFromServer", 17, 1, 100000, "NetworkDisconnection"},
    {&kOnFailedToConnect, "OnFailedToConnect", 18, 1, 100000, "NetworkConnectionError"},
    {&kOnFailedToConnectToMasterServer, "OnFailedToConnectToMasterServer", 19, 1, 100000, "NetworkConnectionError"},
    {&kOnDisconnectedFromMasterServer, "OnDisconnectedFromMasterServer", 16, 1, 100000, "NetworkDisconnection"},
    {&kOnMasterServerEvent, "OnMasterServerEvent", 23, 1, 100000, "MasterServerEvent"},
    {&kOnLevelWasLoaded, "OnLevelWasLoaded", 22, 1, 100000, nullptr},
    {&kOnApplicationPause, "OnApplicationPause", 2, 1, 100001, nullptr},
    {&kOnApplicationFocus, "OnApplicationFocus", 1, 1, 100001, nullptr},
    {&kOnApplicationQuit, "OnApplicationQuit", 3, 1, 0, nullptr},
    {&kOnTerrainChanged, "OnTerrainChanged", 31, 1, 100000, "TerrainChangedFlags"},
    {&kSetLightmapIndex, "SetLightmapIndex", 37, 1, 100000, nullptr},
};

// A std::string must not be built from a null pointer, so an absent name gets a text of its own
// and can be compared like the others.
std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// Follows each row through the three ways to reach a message: the registration list, the lookup by
// name and the lookup by ID.
TEST_F(Messages, StartUpGivesEveryMessageItsIDAndNotificationsNone)
{
    const MessageHandler& handler = MessageHandler::Instance();
    // The table has 40 rows, but OnDestroyedComponent takes no ID, so 39 messages are numbered 0
    // to 38.
    EXPECT_EQ(handler.GetMessageCount(), 39);

    // The process-wide list holds the engine's messages in construction order.
    std::vector<const MessageIdentifier*> constructed;
    for (const MessageIdentifier* m = MessageIdentifier::GetFirstRegistered(); m != nullptr; m = m->GetNextRegistered())
        constructed.push_back(m);
    ASSERT_EQ(constructed.size(), std::size(kEngineMessages));

    for (size_t i = 0; i < std::size(kEngineMessages); ++i)
    {
        const MessageRow& row = kEngineMessages[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(constructed[i], row.message);
        EXPECT_STREQ(row.message->messageName, row.name);
        EXPECT_EQ(row.message->messageID, row.id);
        EXPECT_EQ(row.message->options, row.options);
        EXPECT_EQ(row.message->parameterClassID, row.parameter);
        EXPECT_EQ(Text(row.message->scriptParameterName), Text(row.scriptParameter));
        EXPECT_EQ(handler.GetMessageIDByName(row.name), row.id);
        if (row.id >= 0)
        {
            const MessageIdentifier* copy = handler.GetMessageByID(row.id);
            ASSERT_NE(copy, nullptr);
            // The handler answers with an entry of its own, not with the address of the global
            // identifier.
            EXPECT_NE(copy, row.message);
            EXPECT_STREQ(copy->messageName, row.name);
            EXPECT_EQ(copy->messageID, row.id);
        }
    }
    EXPECT_EQ(handler.GetMessageByID(39), nullptr);
    EXPECT_EQ(handler.GetMessageByID(-1), nullptr);
    EXPECT_EQ(handler.GetMessageIDByName("OnNothing"), -1);
}

// Identifiers join the list when constructed and leave it when destroyed, so block-local ones are
// enough to stage a clash. Duplicates share one ID whether or not they agree; only a disagreement
// is reported.
TEST_F(Messages, ConflictingDefinitionsAreReportedAndTheFirstWins)
{
    ReportRecorder reports;
    {
        // Defined after the engine's, as another subsystem would define them.
        MessageIdentifier otherParameter("OnLayersChanged", MessageIdentifier::kNoOptions, kMessageParameterInt);
        // Options and parameter kind equal the engine's. The script parameter name alone differs
        // from NetworkPlayer, and that is enough for a conflicting definition.
        MessageIdentifier otherScriptName("OnPlayerConnected", MessageIdentifier::kSendToScripts,
                                          kMessageParameterInt, "NetworkViewID");
        MessageIdentifier otherOptions("OnBecameVisible", MessageIdentifier::kNoOptions);
        // Matches the engine's definition in full and so must stay silent.
        MessageIdentifier sameDefinition("OnApplicationQuit", MessageIdentifier::kSendToScripts);
        // A new name sorting before every other one moves all IDs up by one.
        MessageIdentifier first("AAFirstMessage");
        StartMessages();

        // In the order the duplicates were constructed.
        EXPECT_EQ(reports.Messages(), (Strings{"There are conflicting definitions of the message: OnLayersChanged",
                                               "There are conflicting definitions of the message: OnPlayerConnected",
                                               "There are conflicting options of the message: OnBecameVisible"}));
        for (const Report& report : reports.Get())
            EXPECT_EQ(report.mode, kLogModeError);

        EXPECT_EQ(first.messageID, 0);
        EXPECT_EQ(kForceRecreateCollider.messageID, 1);
        EXPECT_EQ(otherParameter.messageID, kOnLayersChanged.messageID);
        EXPECT_EQ(sameDefinition.messageID, kOnApplicationQuit.messageID);
        const MessageIdentifier* kept = MessageHandler::Instance().GetMessageByID(kOnLayersChanged.messageID);
        EXPECT_EQ(kept->parameterClassID, kMessageNoParameter);
        EXPECT_EQ(MessageHandler::Instance().GetMessageCount(), 40);
    }
    // The identifiers left the list with their scope.
    StartMessages();
    EXPECT_EQ(kForceRecreateCollider.messageID, 0);
    EXPECT_EQ(MessageHandler::Instance().GetMessageCount(), 39);
}

// A mismatched registration is dropped, not converted: the rigidbody ends up with no handler for
// the message, while the transform's matching one still works.
TEST_F(Messages, HandlerWithAnotherParameterKindIsReportedAndNotCalled)
{
    ReportRecorder reports;
    StartMessages([] {
        MessageHandler::Instance().AddClassHandler(TestRigidbody::kClassID, kOnTransformChanged,
                                                   &RecordMessage<kRigidbody>, kMessageParameterBool);
    });
    EXPECT_EQ(reports.Messages(),
              (Strings{"The message: OnTransformChanged in the class with classID: 54 uses a parameter type that is "
                       "different from the message's parameter type: 100001 != 100000."}));
    EXPECT_FALSE(MessageHandler::Instance().HasHandler(TestRigidbody::kClassID, kOnTransformChanged.messageID));

    GameObject* gameObject = MakeGameObject("Body", {{54, "body"}, {4, "transform"}}, true);
    Journal().clear();
    MessageData data = MessageData::FromInt(11);
    gameObject->SendMessageAny(kOnTransformChanged, data);
    EXPECT_EQ(Journal(), (Strings{"transform.OnTransformChanged@Transform(11)"}));
}

// A class without a handler of its own gets its base's. The box registers one and the sphere does
// not, so their pointers differ and the journal names the class whose handler ran.
TEST_F(Messages, OwnHandlersWinOverTheBaseAndOthersInheritIt)
{
    const MessageHandler& handler = MessageHandler::Instance();
    EXPECT_TRUE(handler.HasHandler(TestBoxCollider::kClassID, kOnLayersChanged.messageID));
    EXPECT_TRUE(handler.HasHandler(TestSphereCollider::kClassID, kOnLayersChanged.messageID));
    EXPECT_NE(handler.GetNativeHandler(TestBoxCollider::kClassID, kOnLayersChanged.messageID),
              handler.GetNativeHandler(TestSphereCollider::kClassID, kOnLayersChanged.messageID));
    // The script class takes script messages through its generic handler only.
    EXPECT_TRUE(handler.HasHandler(TestScript::kClassID, kOnBecameVisible.messageID));
    // OnLayersChanged has no options set, so it is not sent to scripts and the generic handler
    // does not take it.
    EXPECT_FALSE(handler.HasHandler(TestScript::kClassID, kOnLayersChanged.messageID));
    // HasHandler counts the generic handler while GetNativeHandler does not, so null here does not
    // mean that the message is ignored.
    EXPECT_EQ(handler.GetNativeHandler(TestScript::kClassID, kOnBecameVisible.messageID), nullptr);

    // IDs from anywhere (files, scripts) never reach past the tables.
    for (auto [classID, messageID] : {std::pair{-1, 0}, {0, -1}, {100000, 0}, {65, 1000}, {65, 39}})
    {
        // With 39 messages, the pair 65 and 39 is the tightest case: one past the last valid
        // message ID.
        EXPECT_FALSE(handler.HasHandler(classID, messageID)) << classID << " " << messageID;
        EXPECT_EQ(handler.GetNativeHandler(classID, messageID), nullptr);
    }
    EXPECT_EQ(handler.GetGenericHandler(-5), nullptr);

    GameObject* gameObject = MakeGameObject("Colliders", {{65, "box"}, {135, "sphere"}, {4, "transform"}}, true);
    Journal().clear();
    MessageData none;
    gameObject->SendMessageAny(kOnLayersChanged, none);
    EXPECT_EQ(Journal(), (Strings{"box.OnLayersChanged@BoxCollider", "sphere.OnLayersChanged@Collider"}));
}

// The tables are fixed at start-up: a late call neither adds a native handler nor installs the
// script pair.
TEST_F(Messages, HandlersRegisteredAfterTheTablesAreBuiltHaveNoEffect)
{
    MessageHandler& handler = MessageHandler::Instance();
    handler.AddClassHandler(TestRigidbody::kClassID, kOnLayersChanged, &RecordMessage<kRigidbody>, 0);
    handler.SetScriptHandlers(TestRigidbody::kClassID, &ScriptMessage, &ScriptHasMethod);
    EXPECT_FALSE(handler.HasHandler(TestRigidbody::kClassID, kOnLayersChanged.messageID));
    EXPECT_EQ(handler.GetGenericHandler(TestRigidbody::kClassID), nullptr);
}

// A notification's ID is -1, which cannot index a table, so the attempt brings exactly one report,
// and it names the message.
TEST_F(Messages, RegisteringForAMessageWithoutDispatchIDIsReported)
{
    ReportRecorder reports;
    StartMessages([] {
        MessageHandler::Instance().AddClassHandler(TestRigidbody::kClassID, kOnDestroyedComponent,
                                                   &RecordMessage<kRigidbody>, 0);
    });
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_NE(reports.Get()[0].message.find("OnDestroyedComponent"), std::string::npos);
}

// Each parameter kind reaches the handler with its value.
TEST_F(Messages, EveryParameterKindArrivesWithItsValue)
{
    GameObject* gameObject = MakeGameObject("Target", {{20, "cam"}}, true);
    // Serves as a payload only: it is not attached to the game object, so it receives nothing
    // itself.
    RecordingComponent* trigger = Make(65, "trigger");
    // These payloads travel by address and the journal shows the text found there, which proves
    // that the pointer arrived intact.
    static const char kCollision[] = "collision record";
    static const char kManaged[] = "managed hit";

    // The kind or class ID given to FromPointer is the one in the message's definition: 56 for
    // OnTriggerEnter, although the object sent was made as a 65.
    struct Row
    {
        MessageIdentifier* message;
        MessageData data;
        std::string expected;
    };
    const Row rows[] = {
        {&kOnLevelWasLoaded, MessageData::FromInt(-7), "cam.OnLevelWasLoaded@Camera(-7)"},
        {&kOnApplicationPause, MessageData::FromBool(true), "cam.OnApplicationPause@Camera(true)"},
        {&kOnApplicationPause, MessageData::FromBool(false), "cam.OnApplicationPause@Camera(false)"},
        {&kOnJointBreak, MessageData::FromFloat(1.5f), "cam.OnJointBreak@Camera(1.5)"},
        {&kOnCollisionEnter, MessageData::FromPointer(kCollision, kMessageParameterCollision),
         "cam.OnCollisionEnter@Camera(collision record)"},
        {&kOnControllerColliderHit, MessageData::FromPointer(kManaged, kMessageParameterManagedObject),
         "cam.OnControllerColliderHit@Camera(managed hit)"},
        {&kOnParticleCollision, MessageData::FromPointer(gameObject, GameObject::kClassID),
         "cam.OnParticleCollision@Camera(Target)"},
        {&kOnTriggerEnter, MessageData::FromPointer(trigger, 56), "cam.OnTriggerEnter@Camera(trigger)"},
    };
    for (const Row& row : rows)
    {
        Journal().clear();
        MessageData data = row.data;
        gameObject->SendMessageAny(*row.message, data);
        EXPECT_EQ(Journal(), Strings{row.expected}) << row.message->messageName;
    }

    // The data word is pointer-sized: addresses above 4 GiB arrive whole.
    const MessageData far = MessageData::FromPointer(reinterpret_cast<void*>(uintptr_t(0x123456789ab0)), 100003);
    EXPECT_EQ(far.GetPointer(), reinterpret_cast<void*>(uintptr_t(0x123456789ab0)));
    // The most negative int must keep its sign through the pointer-sized word.
    EXPECT_EQ(MessageData::FromInt(INT32_MIN).GetInt(), INT32_MIN);
    // Negative zero has just its sign bit set, so this value shows that the float is stored bit
    // for bit with the rest of the word zero; a numeric conversion would give 0.
    EXPECT_EQ(MessageData::FromFloat(-0.0f).data, 0x80000000u);
}

// A component entry tells enough to decide whether a message concerns it. The object behind it is
// fetched only when its class has a handler, so a broadcast does not load components that would
// ignore it.
TEST_F(Messages, SendingToComponentsThatTakeNothingResolvesNone)
{
    FakePersistentFiles files;
    // The fake files record the load requests, which is how an unwanted resolve would show.
    files.available = {5000, 5002};
    SetPersistentObjectHooks(&files);

    // The entries name objects of a file that are not loaded: resolving one would load it.
    GameObject* source = MakeGameObject("Lazy");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // Builds the serialized form with real components, then removes and destroys them, so the
        // bytes name 5000 and 5002 while no such object is left in memory.
        RecordingComponent* transform = Make(4, "t", 5000);
        RecordingComponent* box = Make(65, "b", 5002);
        source->AddComponentInternal(transform);
        source->AddComponentInternal(box);
        WriteObjectToBuffer(*source, bytes, kNoTransferOptions);
        source->RemoveComponentAtIndex(1);
        source->RemoveComponentAtIndex(0);
        Destroy(transform);
        Destroy(box);
    }
    GameObject* gameObject = MakeGameObject("Lazy");
    ReadObjectFromBuffer(*gameObject, bytes, kNoTransferOptions);
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    // Reading an instance ID does not resolve the entry, and an index past the end gives 0.
    EXPECT_EQ(gameObject->GetComponentInstanceIDAt(1), 5002);
    EXPECT_EQ(gameObject->GetComponentInstanceIDAt(2), 0);

    MessageData none;
    gameObject->SendMessageAny(kOnBecameVisible, none);
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnBecameVisible));
    EXPECT_TRUE(files.loadRequests.empty());

    // Only the entry whose class takes the message is resolved.
    gameObject->SendMessageAny(kOnLayersChanged, none);
    EXPECT_EQ(files.loadRequests, (std::vector<int32_t>{5002}));
}

// Two conditions apply to a script: the message must be one that is sent to scripts, and the
// script must have a method of that name.
TEST_F(Messages, ScriptComponentsHearScriptMessagesTheirScriptHasAMethodFor)
{
    GameObject* gameObject = MakeGameObject("Scripted", {{4, "transform"}, {114, "script"}}, true);
    RecordingComponent* script = ComponentAt(gameObject, 1);
    // OnBecameInvisible is also sent to scripts, so the missing method is the one thing that can
    // stop it.
    script->methods = {"OnBecameVisible"};
    Journal().clear();

    MessageData none;
    gameObject->SendMessageAny(kOnBecameVisible, none);
    gameObject->SendMessageAny(kOnBecameInvisible, none);
    EXPECT_EQ(Journal(), (Strings{"script.OnBecameVisible@Script"}));

    EXPECT_TRUE(gameObject->WillHandleMessage(kOnBecameVisible));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnBecameInvisible));
    // A native handler answers without asking the component.
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnTransformChanged));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnLayersChanged));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnDestroyedComponent));
}

// SendMessage goes through the game object the component sits on, while DeliverMessage calls the
// component's own handler directly and needs no owner.
TEST_F(Messages, ComponentSendMessageReachesItsGameObjectAndNothingWhenUnattached)
{
    GameObject* gameObject = MakeGameObject("Owner", {{65, "box"}, {135, "sphere"}}, true);
    RecordingComponent* loose = Make(65, "loose");
    Journal().clear();
    MessageData none;
    // Sent from the sphere at index 1, yet the box at index 0 hears it first: the sender gets no
    // special place in the order.
    ComponentAt(gameObject, 1)->SendMessage(kOnLayersChanged, none);
    loose->SendMessage(kOnLayersChanged, none);
    // Delivering goes by the receiver's class and ignores those that do not take the message.
    loose->DeliverMessage(kOnLayersChanged, none);
    loose->DeliverMessage(kOnTransformChanged, none);
    EXPECT_EQ(Journal(), (Strings{"box.OnLayersChanged@BoxCollider", "sphere.OnLayersChanged@Collider",
                                  "loose.OnLayersChanged@BoxCollider"}));
    // Notifications have no dispatch ID and are never sent.
    gameObject->SendMessageAny(kOnDestroyedComponent, none);
    EXPECT_EQ(Journal().size(), 3u);
}

// The two exclusions combine: a component is passed over if its class is or derives from the
// excluded one, or if it is the excluded component itself. The result is false when nobody is left
// to hear.
TEST_F(Messages, SendingExceptPassesOverTheExcludedClassesAndComponentAndTellsWhetherAnyoneHeard)
{
    GameObject* gameObject = MakeGameObject("Colliders", {{65, "box"}, {135, "sphere"}, {65, "box2"}}, true);
    const Component* box = ComponentAt(gameObject, 0);
    const Component* box2 = ComponentAt(gameObject, 2);
    using Zentro::MessageExclusion;
    const int32_t none = MessageExclusion::kNoClassID;
    // In the last row the sphere drops out by class and box2 by identity, which leaves box alone.
    const struct
    {
        MessageExclusion excluded;
        Strings heard;
    } rows[] = {
        {{none, nullptr},
         {"box.OnLayersChanged@BoxCollider", "sphere.OnLayersChanged@Collider", "box2.OnLayersChanged@BoxCollider"}},
        // A base class excludes every class derived from it.
        {{TestCollider::kClassID, nullptr}, {}},
        {{TestBoxCollider::kClassID, nullptr}, {"sphere.OnLayersChanged@Collider"}},
        // The named component alone, not the others of its class.
        {{none, box}, {"sphere.OnLayersChanged@Collider", "box2.OnLayersChanged@BoxCollider"}},
        {{TestSphereCollider::kClassID, box2}, {"box.OnLayersChanged@BoxCollider"}},
    };
    for (const auto& row : rows)
    {
        Journal().clear();
        MessageData data;
        const bool heard = gameObject->SendMessageExcept(kOnLayersChanged, data, row.excluded);
        EXPECT_EQ(Journal(), row.heard) << row.excluded.baseClassID;
        EXPECT_EQ(heard, !row.heard.empty()) << row.excluded.baseClassID;
    }
}

// Handlers that change the component list while a message is being sent.
struct ReentrancyRow
{
    const char* name;
    // The component (index) that reacts to the message, and what it does.
    int32_t reacting;
    std::function<void(GameObjectFixture&, GameObject&, RecordingComponent&)> react;
    Strings expected;
};

// Holds the scene the rows share: three box colliders, one of which changes the game object from
// inside its own handler while the send is still walking the component list.
class MessageReentrancy : public GameObjectFixture
{
protected:
    void Run(const ReentrancyRow& row)
    {
        SCOPED_TRACE(row.name);
        GameObject* gameObject = MakeGameObject("Busy", {{65, "a"}, {65, "b"}, {65, "c"}}, true);
        // Read now, because the reaction may destroy the game object, and the pointer could not be
        // followed afterwards.
        const int32_t instanceID = gameObject->GetInstanceID();
        // A computed mask, so that the removals below tell nobody of a change.
        gameObject->UpdateSupportedMessages();
        // Lets the reaction act once. The hook also gets other events, such as the deactivation
        // that its own action causes.
        bool reacted = false;
        ComponentAt(gameObject, row.reacting)->reaction = [&, gameObject](RecordingComponent& self,
                                                                         const std::string& event) {
            if (reacted || event.rfind("OnLayersChanged", 0) != 0)
                return;
            // Set before acting, so that events raised by the action cannot start it again.
            reacted = true;
            row.react(*this, *gameObject, self);
        };
        Journal().clear();
        MessageData none;
        gameObject->SendMessageAny(kOnLayersChanged, none);
        EXPECT_EQ(Journal(), row.expected);

        // The reactions hold this frame's locals.
        if (InstanceIDToObject(instanceID) == gameObject)
            for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
                ComponentAt(gameObject, i)->reaction = nullptr;
        // Components taken off the game object are no longer found through it, so they are cleared
        // by way of the fixture's list. The class test keeps the cast away from the game objects
        // in that list.
        for (Object* object : m_Created)
            if (Object::InheritsFromClass(object, Component::kClassID))
                static_cast<RecordingComponent*>(object)->reaction = nullptr;
    }
};

// A send must cope with the list changing under it: no survivor is skipped or told twice, a
// component removed before its turn is not told, and an appended one is reached in the same pass.
TEST_F(MessageReentrancy, HandlersMayAddRemoveAndDestroyComponentsDuringASend)
{
    const Strings all = {"a.OnLayersChanged@BoxCollider", "b.OnLayersChanged@BoxCollider",
                         "c.OnLayersChanged@BoxCollider"};
    // When b removes a, c moves from index 2 to 1, and a plain step from index 1 to 2 would pass
    // it over. Deactivation does not end the send: c is still told after its deactivate entry.
    const ReentrancyRow rows[] = {
        {"a removes itself", 0, [](auto&, GameObject& g, RecordingComponent&) { g.RemoveComponentAtIndex(0); }, all},
        {"b removes a, which was told already", 1,
         [](auto&, GameObject& g, RecordingComponent&) { g.RemoveComponentAtIndex(0); }, all},
        {"a removes c, which is not told", 0,
         [](auto&, GameObject& g, RecordingComponent&) { g.RemoveComponentAtIndex(2); },
         {"a.OnLayersChanged@BoxCollider", "b.OnLayersChanged@BoxCollider"}},
        {"b removes every component", 1,
         [](auto&, GameObject& g, RecordingComponent&) {
             while (g.GetComponentCount() > 0)
                 g.RemoveComponentAtIndex(0);
         },
         {"a.OnLayersChanged@BoxCollider", "b.OnLayersChanged@BoxCollider"}},
        {"b adds a collider, which is told in the same pass", 1,
         [](GameObjectFixture& f, GameObject& g, RecordingComponent&) { g.AddComponentInternal(f.Make(65, "d")); },
         {"a.OnLayersChanged@BoxCollider", "b.OnLayersChanged@BoxCollider", "d.wake(8)",
          "c.OnLayersChanged@BoxCollider", "d.OnLayersChanged@BoxCollider"}},
        {"a removes and destroys itself", 0,
         [](GameObjectFixture& f, GameObject& g, RecordingComponent& self) {
             // Taken off first, so the list no longer refers to it when it is destroyed. Its
             // handler is still on the call stack, so the send must not touch it once the call
             // returns.
             g.RemoveComponentAtIndex(g.GetComponentIndex(&self));
             f.Destroy(&self);
         },
         all},
        {"b deactivates the game object", 1,
         [](GameObjectFixture&, GameObject& g, RecordingComponent&) { g.MakeInactive(Zentro::kDeactivateByRequest); },
         {"a.OnLayersChanged@BoxCollider", "b.OnLayersChanged@BoxCollider", "a.deactivate(0)", "b.deactivate(0)",
          "c.deactivate(0)", "c.OnLayersChanged@BoxCollider"}},
        {"a destroys the whole game object", 0,
         [](GameObjectFixture& f, GameObject& g, RecordingComponent&) {
             // Comes first, while all the components are attached: it deactivates them with reason
             // 3 and then announces the destruction to each, as the expected journal shows.
             g.WillDestroyGameObject();
             while (g.GetComponentCount() > 0)
             {
                 Component* component = g.GetComponentAt(0);
                 g.RemoveComponentAtIndex(0);
                 f.Destroy(component);
             }
             // The send began on this object, so it has to notice on return that the object is
             // gone; b and c hear no OnLayersChanged.
             f.Destroy(&g);
         },
         {"a.OnLayersChanged@BoxCollider", "a.deactivate(3)", "b.deactivate(3)", "c.deactivate(3)", "a.willDestroy",
          "b.willDestroy", "c.willDestroy"}},
    };
    for (const ReentrancyRow& row : rows)
        Run(row);
}

// Destroying a component posts kOnDestroyedComponent through a replaceable function, while
// destroying a game object posts nothing.
TEST_F(Messages, DestroyedComponentsPostTheirNotification)
{
    // Static, so the lambda below can reach it without a capture, and cleared because it outlives
    // a single run of the test.
    static std::vector<std::pair<const MessageIdentifier*, int32_t>> posted;
    posted.clear();
    SetNotificationPoster([](const MessageIdentifier& message, Object* sender) {
        posted.emplace_back(&message, sender->GetInstanceID());
    });
    RecordingComponent* component = Make(65, "gone");
    // Kept now, since the component is gone by the time the posted ID is compared.
    const int32_t instanceID = component->GetInstanceID();
    Destroy(component);
    GameObject* gameObject = MakeGameObject("NotAComponent");
    Destroy(gameObject);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, &kOnDestroyedComponent);
    EXPECT_EQ(posted[0].second, instanceID);

    // With no notification manager, posting does nothing.
    SetNotificationPoster(nullptr);
    Destroy(Make(65, "quiet"));
    EXPECT_EQ(posted.size(), 1u);
}
}
