#pragma once
// Lets one engine object be told when another goes away, without the watched object knowing its
// watchers. A subscriber registers a callback and its user data for one notification message and
// one target; when the target posts the message, every subscription of that target is called.
// Components post "OnDestroyedComponent" for themselves from their destructors. The global manager
// of slot 12. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class MessageIdentifier;

class NotificationManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kNotificationManager;

    // Called with the posting object and the subscription's user data.
    using NotificationCallback = void (*)(Object* sender, void* userData);

    // Gives every notification message its index (their position in byte-wise name order) and makes
    // one empty table per message; installs itself as the notification poster.
    NotificationManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    // Subscribes to the message as posted by target (null: posted with no sender). A new
    // subscription comes after the earlier ones of the same target.
    void AddNotification(const MessageIdentifier& message, NotificationCallback callback, void* userData,
                         Object* target);
    // Removes every subscription of the message with this user data; true when one was removed.
    bool RemoveNotificationsByUserData(const MessageIdentifier& message, void* userData);
    // Calls the subscriptions of the message whose target is the sender, in subscription order. A
    // subscription removed by an earlier callback is not called; one added meanwhile waits for the
    // next post.
    void PostNotification(const MessageIdentifier& message, Object* sender);

    // The number of notification messages (one table each).
    int32_t GetNotificationMessageCount() const;

    // The manager of slot 12, or null.
    static NotificationManager* Instance();
    static void RegisterClassInfo();

protected:
    // Frees every table; subscribers are not told.
    ~NotificationManager() override;

private:
    struct Table;
    struct Tables;
    // The table of the message, or null (reported) when it is no notification message.
    Table* FindTable(const MessageIdentifier& message, const char* operation);

    Tables* m_Tables;
};
