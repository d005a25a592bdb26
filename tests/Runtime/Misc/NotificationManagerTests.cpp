/*
 * Checks who hears a post about a destroyed component, in which order, and what happens when
 * subscribers come and go meanwhile. A watcher registers a static callback with its own address as
 * user data, and each call it receives is added to a list that the test compares with the expected
 * one. Posts are made directly on the manager, through the engine's free function, or by
 * destroying a component. The address also serves as the key for removal, so a watcher has to be
 * unsubscribed before it dies. The last test covers serialisation, where the manager has nothing
 * to store.
 */
#include <gtest/gtest.h>

#include "ComponentTestSupport.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace componenttest
{
namespace
{
using Notifications = ComponentFixture;

// A subscriber that records the posts it hears as "name<-sender" and can react to them.
struct Watcher
{
    // Tests fill the fields by position, as in {"first", {}, &heard}; the empty braces mean no
    // reaction. Several watchers share one list, which is how their relative order becomes
    // visible.
    std::string name;
    std::function<void(Object* sender)> reaction;
    Strings* heard;

    static void Heard(Object* sender, void* userData)
    {
        // The user data of a ScopedWatcher is read back as a Watcher. This needs both to start at
        // the same address, so Watcher must stay the first base and ScopedWatcher must gain no
        // virtual functions.
        Watcher& watcher = *static_cast<Watcher*>(userData);
        // Recorded before the reaction runs, so a post nested inside the reaction appears after
        // this entry.
        watcher.heard->push_back(watcher.name + "<-" + (sender != nullptr ? std::to_string(sender->GetInstanceID()) : "null"));
        // Calls a copy, because the reaction may destroy the watcher and with it the stored
        // function. For the same reason nothing touches the watcher after the call.
        if (auto react = watcher.reaction)
            react(sender);
    }
};

// A watcher that subscribes on creation and removes its subscriptions when it dies, as the engine's
// subscribers do.
struct ScopedWatcher : Watcher
{
    ScopedWatcher(NotificationManager& manager, const std::string& watcherName, Object* target, Strings& journal)
        : m_Manager(manager)
    {
        name = watcherName;
        heard = &journal;
        // Registers the object's own address, which is the key the destructor uses to remove the
        // subscription.
        manager.AddNotification(kOnDestroyedComponent, &Watcher::Heard, this, target);
    }
    // Uses the manager, which therefore has to outlive the watcher.
    ~ScopedWatcher() { m_Manager.RemoveNotificationsByUserData(kOnDestroyedComponent, this); }
    // A copy would not be subscribed under its own address, so copying is ruled out.
    ScopedWatcher(const ScopedWatcher&) = delete;
    ScopedWatcher& operator=(const ScopedWatcher&) = delete;

private:
    NotificationManager& m_Manager;
};

// Reads from the object, so tests that destroy it must take the text beforehand.
std::string Sender(const Object* object) { return std::to_string(object->GetInstanceID()); }

TEST_F(Notifications, TheOnlyNotificationMessageHasIndexZeroAndOneTable)
{
    EXPECT_EQ(NotificationManager::Instance(), notifications);
    EXPECT_EQ(notifications->GetNotificationMessageCount(), 1);
    EXPECT_EQ(kOnDestroyedComponent.notificationIndex, 0);
    // The two numberings exclude each other: a notification has an index and the message ID -1,
    // while an ordinary message such as the one on the next line has the notification index -1.
    EXPECT_EQ(kOnDestroyedComponent.messageID, -1);
    EXPECT_EQ(kOnTransformChanged.notificationIndex, -1);
    EXPECT_STREQ(Object::ClassNameOfID(NotificationManager::kClassID), "NotificationManager");
    EXPECT_EQ(Object::GetBaseClassID(NotificationManager::kClassID), GlobalGameManager::kClassID);
    EXPECT_STREQ(notifications->GetName(), "NotificationManager");
}

TEST_F(Notifications, APostCallsTheSubscriptionsOfTheSenderInOrder)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Rigidbody", "Camera"});
    Component* rigidbody = gameObject->GetComponentAt(1);
    Component* camera = gameObject->GetComponentAt(2);
    Strings heard;
    Watcher first{"first", {}, &heard};
    Watcher second{"second", {}, &heard};
    Watcher other{"other", {}, &heard};
    Watcher nobody{"nobody", {}, &heard};
    // The camera's subscription is placed between the two for the rigidbody, so the expected order
    // also shows that other targets are skipped.
    notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, &first, rigidbody);
    notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, &other, camera);
    notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, &second, rigidbody);
    notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, &nobody, nullptr);

    notifications->PostNotification(kOnDestroyedComponent, rigidbody);
    EXPECT_EQ(heard, (Strings{"first<-" + Sender(rigidbody), "second<-" + Sender(rigidbody)}));
    heard.clear();
    // The game object owns the rigidbody but has no subscription itself. The one with a null
    // target stays silent too: null is not a wildcard and matches only a post without a sender.
    notifications->PostNotification(kOnDestroyedComponent, gameObject);
    EXPECT_TRUE(heard.empty());
    notifications->PostNotification(kOnDestroyedComponent, nullptr);
    EXPECT_EQ(heard, (Strings{"nobody<-null"}));
    heard.clear();

    // Subscriptions stay after a post until their subscriber removes them.
    EXPECT_TRUE(notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, &first));
    // The result tells whether something was removed, so the same call gives false the second
    // time, as does an address that was not registered.
    EXPECT_FALSE(notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, &first));
    int unknown = 0;
    EXPECT_FALSE(notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, &unknown));
    notifications->PostNotification(kOnDestroyedComponent, rigidbody);
    EXPECT_EQ(heard, (Strings{"second<-" + Sender(rigidbody)}));
    // The watchers are locals of this test, so their addresses must not stay behind in the
    // manager.
    for (Watcher* watcher : {&second, &other, &nobody})
        notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, watcher);
}

TEST_F(Notifications, DestroyedComponentsPostFromTheirDestructor)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Rigidbody", "HingeJoint"});
    Component* joint = gameObject->GetComponentAt(2);
    Strings heard;
    ScopedWatcher watcher(*notifications, "animation", joint, heard);
    // Taken before the destruction, after which the joint can no longer be asked for its ID.
    const std::string jointID = Sender(joint);
    DestroyObjectImmediately(joint);
    EXPECT_EQ(heard, (Strings{"animation<-" + jointID}));
    heard.clear();
    // The whole game object goes: only the watched component was posted for.
    DestroyObjectImmediately(gameObject);
    // The watcher is still alive here, but its target is already gone, and the other components
    // were not watched by anyone.
    EXPECT_TRUE(heard.empty());
}

TEST_F(Notifications, SubscriptionsRemovedOrAddedDuringAPostAreHonoured)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Rigidbody"});
    Component* rigidbody = gameObject->GetComponentAt(1);
    Strings heard;
    Watcher first{"first", {}, &heard};
    Watcher second{"second", {}, &heard};
    Watcher third{"third", {}, &heard};
    Watcher late{"late", {}, &heard};
    // The first removes its own subscription and the second's, and subscribes a latecomer.
    first.reaction = [&](Object* sender) {
        // The first watcher is removed while its own callback runs, and the second while it still
        // waits its turn in the same post.
        notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, &first);
        notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, &second);
        // Subscribes to the very sender whose post is in progress, the case in which a growing
        // list could be walked too far.
        notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, &late, sender);
    };
    for (Watcher* watcher : {&first, &second, &third})
        notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, watcher, rigidbody);

    notifications->PostNotification(kOnDestroyedComponent, rigidbody);
    // The removed second is skipped and the third is still reached. The newcomer does not hear the
    // post during which it was added.
    EXPECT_EQ(heard, (Strings{"first<-" + Sender(rigidbody), "third<-" + Sender(rigidbody)}));
    heard.clear();
    notifications->PostNotification(kOnDestroyedComponent, rigidbody);
    // Now the newcomer is heard, after the third, since it was added at the end.
    EXPECT_EQ(heard, (Strings{"third<-" + Sender(rigidbody), "late<-" + Sender(rigidbody)}));
    for (Watcher* watcher : {&third, &late})
        notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, watcher);
}

TEST_F(Notifications, ObjectsDestroyedWhileRegisteredLeaveNothingDangling)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Rigidbody", "Camera", "HingeJoint"});
    Component* rigidbody = gameObject->GetComponentAt(1);
    Component* camera = gameObject->GetComponentAt(2);
    Component* joint = gameObject->GetComponentAt(3);
    // Both IDs are read now because both components are destroyed before the comparisons that need
    // them.
    const std::string rigidbodyID = Sender(rigidbody);
    const std::string cameraID = Sender(camera);
    Strings heard;

    // A subscriber that dies before its target removes its subscription on the way.
    {
        ScopedWatcher gone(*notifications, "gone", camera, heard);
    }
    // A subscriber whose callback destroys another watched component: the nested post is delivered
    // and the outer post goes on.
    auto cascade = std::make_unique<ScopedWatcher>(*notifications, "cascade", joint, heard);
    ScopedWatcher cameraWatcher(*notifications, "camera", camera, heard);
    cascade->reaction = [&](Object*) { DestroyObjectImmediately(camera, true); };
    // A subscriber that unsubscribes (as it dies) from inside its own callback.
    auto selfRemoving = std::make_unique<ScopedWatcher>(*notifications, "self", rigidbody, heard);
    // Resetting the pointer deletes the watcher whose callback is running, and its destructor
    // removes the subscription in the middle of the post.
    selfRemoving->reaction = [&](Object*) { selfRemoving.reset(); };

    const std::string jointID = Sender(joint);
    DestroyObjectImmediately(joint);
    // One destruction gives both entries: the joint's post reaches the cascade, whose reaction
    // destroys the camera, and that post is delivered before the outer one returns.
    EXPECT_EQ(heard, (Strings{"cascade<-" + jointID, "camera<-" + cameraID}));
    heard.clear();
    DestroyObjectImmediately(rigidbody, true);
    EXPECT_EQ(heard, (Strings{"self<-" + rigidbodyID}));
    // Confirms that the reaction ran to its effect and the watcher really is gone.
    EXPECT_EQ(selfRemoving, nullptr);
    cascade.reset();
}

TEST_F(Notifications, PostsGoThroughTheManagerInItsSlotOnly)
{
    GameObject* gameObject = MakeGameObject("G", {"Transform", "Rigidbody"});
    Component* rigidbody = gameObject->GetComponentAt(1);
    Strings heard;
    Watcher watcher{"w", {}, &heard};
    notifications->AddNotification(kOnDestroyedComponent, &Watcher::Heard, &watcher, rigidbody);
    // The engine's post (a component's destructor) reaches the manager in slot 12; with the slot
    // empty it reaches nobody.
    SetManagerSlot(kNotificationManagerSlot, nullptr);
    PostNotification(kOnDestroyedComponent, rigidbody);
    EXPECT_TRUE(heard.empty());
    // Put back for the second half of the test, which shows that the subscription survived the
    // time outside the slot.
    SetManagerSlot(kNotificationManagerSlot, notifications);
    PostNotification(kOnDestroyedComponent, rigidbody);
    EXPECT_EQ(heard, (Strings{"w<-" + Sender(rigidbody)}));
    notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, &watcher);
}

TEST_F(Notifications, MessagesThatAreNoNotificationsAreRefused)
{
    // Has to exist before the refused calls, so that it catches their reports.
    ReportRecorder reports;
    Strings heard;
    Watcher watcher{"w", {}, &heard};
    notifications->AddNotification(kOnTransformChanged, &Watcher::Heard, &watcher, nullptr);
    notifications->PostNotification(kOnTransformChanged, nullptr);
    EXPECT_FALSE(notifications->RemoveNotificationsByUserData(kOnTransformChanged, &watcher));
    EXPECT_TRUE(heard.empty());
    // One report for each call, in the order of the calls and opening with the name of the refused
    // function.
    EXPECT_EQ(reports.Messages(), (Strings{"AddNotification: \"OnTransformChanged\" is not a notification message",
                                           "PostNotification: \"OnTransformChanged\" is not a notification message",
                                           "RemoveNotificationsByUserData: \"OnTransformChanged\" is not a "
                                           "notification message"}));
}

// The manager has no fields of its own: every pass goes through and the buffer stays empty.
TEST_F(Notifications, TheFourTransferPassesCarryNoFields)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*notifications, buffer, kNoTransferOptions);
    EXPECT_EQ(buffer.size(), 0u);
    // A second manager, so that reading into it cannot alter the one the fixture uses.
    auto* copy = static_cast<NotificationManager*>(
        Object::Produce(NotificationManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    ReadObjectFromBuffer(*copy, buffer, kNoTransferOptions);
    // The buffer was empty, so the count of 1 comes from creating the copy and not from reading.
    EXPECT_EQ(copy->GetNotificationMessageCount(), 1);

    struct CountingFunctor : GenerateIDFunctor
    {
        int32_t MapInstanceID(int32_t instanceID, int32_t) override
        {
            ++visited;
            // Hands back the same ID, so a reference would be counted without being changed.
            return instanceID;
        }
        int visited = 0;
    } functor;
    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    copy->RemapReferences(remapper);
    EXPECT_EQ(functor.visited, 0);

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, kNoTransferOptions);
    // The root node is there even without fields; it is the absence of children that shows nothing
    // is stored.
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "NotificationManager");
    EXPECT_TRUE(tree.m_Children.empty());
    Object::DestroyObject(copy);
    // The copy never stood in the slot: the slot's manager stays.
    EXPECT_EQ(NotificationManager::Instance(), notifications);
}
}
}
