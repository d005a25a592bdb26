/*
 * Turns handler registrations made per class into flat tables that are indexed by class ID and
 * message ID. AssignMessageIDs must run first, because AddClassHandler files handlers under the
 * IDs it hands out; BuildDispatchTables then merges each class with its bases and closes
 * registration through m_TablesBuilt. The getters read the merged tables and answer null or -1 for
 * anything out of range. Notifications bypass all of this and go straight to one installed
 * function pointer.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The two vectors are kept at the same length, so one message ID indexes both. The same type holds
// a class's own registrations and, later, its merged result.
struct ClassHandlers
{
    std::vector<MessageHandlerFunction> handlers; // by message ID; null where none
    std::vector<int32_t> parameterKinds;          // the kind each handler was registered with
    MessageHandlerFunction generic = nullptr;
    CanHandleMessageFunction canHandle = nullptr;
};

// Compares the text rather than the addresses, so that identifiers defined in different files
// under the same name meet in one map entry.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

// A null name equals only another null; strcmp must not be given one.
bool SameScriptParameter(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

// Yields -1 when no class is collected, so a caller that adds one to size a table gets 0.
int32_t HighestClassIDDerivedFrom(int32_t baseClassID, bool onlyNonAbstract)
{
    std::vector<int32_t> classIDs;
    Object::CollectDerivedClassIDs(baseClassID, classIDs, onlyNonAbstract);
    int32_t highest = -1;
    for (int32_t classID : classIDs)
        if (classID > highest)
            highest = classID;
    return highest;
}

NotificationPoster s_NotificationPoster = nullptr;
}

// A message's position in messages equals its messageID and the value stored for its name in
// messageIDs; AssignMessageIDs fills both in the same loop to keep them in step.
struct MessageHandler::Tables
{
    // Indexed by dispatch ID.
    std::vector<MessageIdentifier> messages;
    std::map<std::string, int32_t> messageIDs;
    // Filled while the classes initialize, freed when the dispatch tables are built.
    std::vector<ClassHandlers> registration;
    std::vector<ClassHandlers> dispatch;
};

MessageHandler::MessageHandler() : m_Tables(new Tables) {}

MessageHandler& MessageHandler::Instance()
{
    // Never destroyed: components may still send while the process exits.
    static MessageHandler* instance = new MessageHandler;
    return *instance;
}

// Works in two passes: the first gathers one definition per name, and the second writes the
// resulting IDs back into all registered identifiers. Duplicates of a name therefore end up
// sharing one ID.
void MessageHandler::AssignMessageIDs()
{
    std::map<const char*, const MessageIdentifier*, NameLess> byName;
    for (const MessageIdentifier* identifier = MessageIdentifier::GetFirstRegistered(); identifier != nullptr;
         identifier = identifier->GetNextRegistered())
    {
        if (identifier->options & MessageIdentifier::kUseNotificationManager)
            continue;
        // emplace leaves an existing entry alone, so the identifier registered earliest supplies
        // the table's definition. Later ones are only compared with it, and a conflict is reported
        // without stopping the start-up.
        auto [found, inserted] = byName.emplace(identifier->messageName, identifier);
        if (inserted)
            continue;
        const MessageIdentifier& first = *found->second;
        if (first.parameterClassID != identifier->parameterClassID)
            ErrorString(std::string("There are conflicting definitions of the message: ") + identifier->messageName);
        if (!SameScriptParameter(first.scriptParameterName, identifier->scriptParameterName))
            ErrorString(std::string("There are conflicting definitions of the message: ") + identifier->messageName);
        if (first.options != identifier->options)
            ErrorString(std::string("There are conflicting options of the message: ") + identifier->messageName);
    }

    Tables& tables = *m_Tables;
    tables.messages.clear();
    tables.messageIDs.clear();
    tables.registration.clear();
    tables.dispatch.clear();
    // With both counts at zero, HasHandler answers false for every pair until BuildDispatchTables
    // sets them again.
    m_MessageCount = 0;
    m_ClassCount = 0;
    m_HandlesMessage.Clear();
    m_TablesBuilt = false;

    int32_t nextID = 0;
    for (const auto& [name, identifier] : byName)
    {
        // The table holds copies, which do not join the registered list, so filling the vector
        // does not disturb the walk below.
        tables.messages.push_back(*identifier);
        tables.messages.back().messageID = nextID;
        tables.messageIDs.emplace(name, nextID);
        ++nextID;
    }

    // Identifiers are updated in place because AddClassHandler reads messageID from the identifier
    // it is given, not from the table.
    for (MessageIdentifier* identifier = MessageIdentifier::GetFirstRegistered(); identifier != nullptr;
         identifier = identifier->GetNextRegistered())
    {
        if (identifier->options & MessageIdentifier::kUseNotificationManager)
        {
            // The value -1 makes AddClassHandler refuse the message and HasHandler answer false
            // for it.
            identifier->messageID = -1;
            continue;
        }
        auto found = tables.messageIDs.find(identifier->messageName);
        identifier->messageID = found != tables.messageIDs.end() ? found->second : -1;
    }
}

namespace
{
// The registration entry of a class, growing the table to cover every component class.
ClassHandlers& RegistrationEntry(std::vector<ClassHandlers>& registration, int32_t classID)
{
    const int32_t highestComponent = HighestClassIDDerivedFrom(2, false);
    // Sizing for the highest component class at once avoids growing step by step: if that class is
    // 120, registering class 54 makes 121 entries. A higher class ID still extends the table.
    // Growing can move the entries, so the returned reference holds only until the next call.
    const size_t needed = static_cast<size_t>(classID > highestComponent ? classID : highestComponent) + 1;
    if (registration.size() < needed)
        registration.resize(needed);
    return registration[static_cast<size_t>(classID)];
}
}

void MessageHandler::AddClassHandler(int32_t classID, const MessageIdentifier& message, MessageHandlerFunction handler,
                                     int32_t parameterKind)
{
    if (m_TablesBuilt)
        return;
    Tables& tables = *m_Tables;
    // A message ID of -1 means either that AssignMessageIDs has not run yet or that the message is
    // a notification.
    if (classID < 0 || message.messageID < 0 || static_cast<size_t>(message.messageID) >= tables.messages.size())
    {
        ErrorString(FormatString("Cannot register a handler of the message %s for class ID %d: the message has no "
                                 "dispatch ID (message IDs are assigned before the classes initialize)",
                                 message.messageName, classID));
        return;
    }
    ClassHandlers& entry = RegistrationEntry(tables.registration, classID);
    const size_t messageID = static_cast<size_t>(message.messageID);
    // The vectors reach only as far as the highest message registered for this class: message 7 as
    // the first one makes 8 slots, 7 of them null. Registering the same message again for the
    // class replaces the earlier handler.
    if (entry.handlers.size() < messageID + 1)
    {
        entry.handlers.resize(messageID + 1, nullptr);
        entry.parameterKinds.resize(messageID + 1, 0);
    }
    entry.handlers[messageID] = handler;
    entry.parameterKinds[messageID] = parameterKind;
}

// Sets both functions together, and BuildDispatchTables inherits them together, so a class does
// not mix its own handler with a base's question.
void MessageHandler::SetScriptHandlers(int32_t classID, MessageHandlerFunction handler,
                                       CanHandleMessageFunction canHandle)
{
    if (m_TablesBuilt || classID < 0)
        return;
    ClassHandlers& entry = RegistrationEntry(m_Tables->registration, classID);
    entry.generic = handler;
    entry.canHandle = canHandle;
}

void MessageHandler::BuildDispatchTables()
{
    if (m_TablesBuilt)
        return;
    Tables& tables = *m_Tables;
    // Class IDs are used directly as indices, so the table runs up to the highest non-abstract
    // class and may contain gaps.
    const int32_t classCount = HighestClassIDDerivedFrom(Object::kClassID, true) + 1;
    const int32_t messageCount = static_cast<int32_t>(tables.messages.size());
    const std::vector<ClassHandlers>& registration = tables.registration;
    // Registration may be shorter than the class range; a class beyond its end counts as having
    // registered nothing.
    auto registered = [&](int32_t classID) -> const ClassHandlers* {
        return classID >= 0 && static_cast<size_t>(classID) < registration.size() ? &registration[classID] : nullptr;
    };

    tables.dispatch.assign(static_cast<size_t>(classCount), ClassHandlers());
    for (int32_t classID = 0; classID < classCount; ++classID)
    {
        const ClassInfo* info = Object::FindClassInfo(classID);
        // An unused class ID keeps empty vectors, which the matrix loop below recognises and
        // skips.
        if (info == nullptr)
            continue;
        ClassHandlers& entry = tables.dispatch[static_cast<size_t>(classID)];
        entry.handlers.assign(static_cast<size_t>(messageCount), nullptr);
        entry.parameterKinds.assign(static_cast<size_t>(messageCount), 0);
        // The class's own handlers first, then each base from the nearest up (Object excluded) fills
        // what is still missing, so nearer classes win.
        for (const ClassInfo* cls = info; cls != nullptr && cls->classID != Object::kClassID; cls = cls->base)
        {
            const ClassHandlers* own = registered(cls->classID);
            if (own == nullptr)
                continue;
            for (size_t message = 0; message < own->handlers.size() && message < entry.handlers.size(); ++message)
            {
                // If a class handles only OnTriggerEnter and its base handles both OnTriggerEnter
                // and OnTriggerExit, the class keeps its own first handler and takes the base's
                // second.
                if (entry.handlers[message] != nullptr || own->handlers[message] == nullptr)
                    continue;
                entry.handlers[message] = own->handlers[message];
                // The kind travels with its handler, because the check below must judge the
                // handler by what it was registered with.
                entry.parameterKinds[message] = own->parameterKinds[message];
            }
            if (entry.generic == nullptr && own->generic != nullptr)
            {
                entry.generic = own->generic;
                entry.canHandle = own->canHandle;
            }
        }
    }

    m_ClassCount = classCount;
    m_MessageCount = messageCount;
    // One bit per pair of class and message. Setting and testing must use the same formula: with
    // 200 classes, class 54 and message 3 share bit 54 + 3 * 200 = 654.
    m_HandlesMessage.Resize(static_cast<size_t>(classCount) * static_cast<size_t>(messageCount));
    for (int32_t classID = 0; classID < classCount; ++classID)
    {
        ClassHandlers& entry = tables.dispatch[static_cast<size_t>(classID)];
        if (entry.handlers.empty())
            continue;
        for (int32_t messageID = 0; messageID < messageCount; ++messageID)
        {
            const MessageIdentifier& message = tables.messages[static_cast<size_t>(messageID)];
            bool handles = false;
            if (entry.handlers[messageID] != nullptr)
            {
                const int32_t kind = entry.parameterKinds[messageID];
                // A handler registered with kind 1 for a message whose parameter is 56 is rejected
                // here, while kMessageNoParameter fits every message. An inherited handler is
                // checked again for each class that takes it, so one wrong registration can be
                // reported several times.
                if (kind != kMessageNoParameter && kind != message.parameterClassID)
                {
                    ErrorString(FormatString("The message: %s in the class with classID: %d uses a parameter type "
                                             "that is different from the message's parameter type: %d != %d.",
                                             message.messageName, classID, kind, message.parameterClassID));
                    // The class does not take the message at all, not even through a generic handler.
                    entry.handlers[messageID] = nullptr;
                    continue;
                }
                handles = true;
            }
            else if (entry.generic != nullptr && (message.options & MessageIdentifier::kSendToScripts))
                handles = true;
            if (handles)
                m_HandlesMessage.Set(static_cast<size_t>(classID) +
                                     static_cast<size_t>(messageID) * static_cast<size_t>(classCount));
        }
    }

    // Swapping with an empty temporary releases the memory, which clear() need not do. From here
    // on, late registrations are ignored.
    std::vector<ClassHandlers>().swap(tables.registration);
    m_TablesBuilt = true;
}

MessageHandlerFunction MessageHandler::GetNativeHandler(int32_t classID, int32_t messageID) const
{
    // The bit is set only for classes whose handler vector spans all messages, so passing this
    // test also makes both indices valid. Null can still follow for a class served by its generic
    // handler.
    if (!HasHandler(classID, messageID))
        return nullptr;
    return m_Tables->dispatch[static_cast<size_t>(classID)].handlers[static_cast<size_t>(messageID)];
}

MessageHandlerFunction MessageHandler::GetGenericHandler(int32_t classID) const
{
    if (classID < 0 || classID >= m_ClassCount)
        return nullptr;
    return m_Tables->dispatch[static_cast<size_t>(classID)].generic;
}

CanHandleMessageFunction MessageHandler::GetCanHandleFunction(int32_t classID) const
{
    if (classID < 0 || classID >= m_ClassCount)
        return nullptr;
    return m_Tables->dispatch[static_cast<size_t>(classID)].canHandle;
}

const MessageIdentifier* MessageHandler::GetMessageByID(int32_t messageID) const
{
    const std::vector<MessageIdentifier>& messages = m_Tables->messages;
    // Checks the message table itself rather than m_MessageCount, so lookups work as soon as IDs
    // are assigned. The returned pointer lasts until the next AssignMessageIDs.
    if (messageID < 0 || static_cast<size_t>(messageID) >= messages.size())
        return nullptr;
    return &messages[static_cast<size_t>(messageID)];
}

int32_t MessageHandler::GetMessageIDByName(const char* name) const
{
    // The lookup builds a std::string from the name, which must not be done from null.
    if (name == nullptr)
        return -1;
    auto found = m_Tables->messageIDs.find(name);
    return found != m_Tables->messageIDs.end() ? found->second : -1;
}

// There is one slot: a new poster replaces the old one, and null turns posting off.
void SetNotificationPoster(NotificationPoster poster) { s_NotificationPoster = poster; }

void PostNotification(const MessageIdentifier& message, Object* sender)
{
    if (s_NotificationPoster != nullptr)
        s_NotificationPoster(message, sender);
}
