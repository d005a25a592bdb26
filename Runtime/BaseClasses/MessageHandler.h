#pragma once
// Message dispatch tables. At start-up every engine message gets a dispatch ID (AssignMessageIDs),
// component classes register native handlers from their initialize callbacks (AddClassHandler),
// the script component class registers one generic handler (SetScriptHandlers), and
// BuildDispatchTables then settles inheritance and fills a (class × message) bit matrix, so that
// sending costs one bit test per component. Main thread only; read-only after start-up.

#include <cstdint>

#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

class Object;

// A handler receives the component, the message's dispatch ID and the data sent with it.
using MessageHandlerFunction = void (*)(Object* receiver, int32_t messageID, MessageData* data);
// A generic handler's question: does this component take the message (a script: does its script
// have a method of the message's name)?
using CanHandleMessageFunction = bool (*)(Object* receiver, int32_t messageID, MessageData* data);

class MessageHandler
{
public:
    static MessageHandler& Instance();

    // Gives every identifier of the process-wide list that is not a notification a dispatch ID, in
    // byte-wise order of the names; conflicting definitions of one name are reported and the first
    // wins. Starts a fresh registration: the tables of an earlier start-up are dropped.
    void AssignMessageIDs();
    // From a class's initialize callback: its native handler for the message, registered with the
    // parameter kind it expects (0 for any). No effect once the tables are built.
    void AddClassHandler(int32_t classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                         int32_t parameterKind);
    // The generic handler of a class, used for every script message it has no native handler for.
    void SetScriptHandlers(int32_t classID, MessageHandlerFunction handler, CanHandleMessageFunction canHandle);
    // After every class initialize callback has run: inherits handlers from bases, checks parameter
    // kinds and builds the bit matrix.
    void BuildDispatchTables();

    // Whether objects of the class take the message. Any int is accepted: IDs outside the tables
    // give false.
    bool HasHandler(int32_t classID, int32_t messageID) const
    {
        if (classID < 0 || classID >= m_ClassCount || messageID < 0 || messageID >= m_MessageCount)
            return false;
        return m_HandlesMessage.Test(static_cast<size_t>(classID) +
                                     static_cast<size_t>(messageID) * static_cast<size_t>(m_ClassCount));
    }
    // The native handler the class takes the message with, or null (then the generic one serves).
    MessageHandlerFunction GetNativeHandler(int32_t classID, int32_t messageID) const;
    MessageHandlerFunction GetGenericHandler(int32_t classID) const;
    CanHandleMessageFunction GetCanHandleFunction(int32_t classID) const;

    int32_t GetMessageCount() const { return m_MessageCount; }
    int32_t GetClassCount() const { return m_ClassCount; }
    // The table's copy of the message with this dispatch ID, or null.
    const MessageIdentifier* GetMessageByID(int32_t messageID) const;
    // The dispatch ID of the named message, or -1.
    int32_t GetMessageIDByName(const char* name) const;

private:
    MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // The message table, the name map and the per-class handler tables.
    struct Tables;
    Tables* m_Tables;
    int32_t m_MessageCount = 0;
    int32_t m_ClassCount = 0;
    // Bit (class ID + message ID * class count): the class takes the message.
    DynamicBitset m_HandlesMessage;
    bool m_TablesBuilt = false;
};

// The notification manager delivers notification messages (kUseNotificationManager); it installs
// its poster here when it is created. With none installed, posting does nothing.
using NotificationPoster = void (*)(const MessageIdentifier& message, Object* sender);
void SetNotificationPoster(NotificationPoster poster);
void PostNotification(const MessageIdentifier& message, Object* sender);
