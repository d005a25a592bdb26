/*
 * Keeps, for each notification message, a table of callbacks keyed by the instance ID of the
 * object they watch, and calls the matching ones when that object posts the message. The
 * constructor numbers the messages and sizes the tables, so an identifier must be registered
 * before the manager is made to get its index there. Posts reach the manager through a free
 * function handed to the message layer. Adding, removing and posting find their table through one
 * shared index check.
 */
#include "Runtime/Misc/NotificationManager.h"

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kFactorySource = "Runtime/Misc/NotificationManager";

// The slot is looked up again at each post, so a post made while no manager is installed is
// dropped without a report.
void PostThroughManager(const MessageIdentifier& message, Object* sender)
{
    if (NotificationManager* manager = NotificationManager::Instance())
        manager->PostNotification(message, sender);
}

Object* ProduceNotificationManager(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = memory_allocate(sizeof(NotificationManager), alignof(NotificationManager), label,
                                   kAllocateOptionNone, kFactorySource, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // Constructs in the memory taken above under the label; a failed allocation has already
    // returned null, so no constructor runs on it.
    return ::new (memory) NotificationManager(label, mode);
}
}

// One subscription; the serial tells it apart from any later one with the same callback and data.
struct NotificationManager::Table
{
    struct Subscription
    {
        NotificationCallback callback;
        void* userData;
        uint64_t serial;
    };
    // By target instance ID; equal keys keep their insertion order.
    std::multimap<int32_t, Subscription> subscriptions;
};

struct NotificationManager::Tables
{
    // Indexed by the message's notificationIndex.
    std::vector<Table> byIndex;
    // One counter serves all tables and is not wound back on removal, so an equal subscription
    // added again gets a new serial.
    uint64_t nextSerial = 1;
};

NotificationManager::NotificationManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Tables(new Tables)
{
    // The notification messages in byte-wise order of their names; identifiers that share a name
    // share its index.
    std::map<std::string, int32_t> indices;
    // The first pass only collects names: positions are known once the sorted map is complete,
    // which is why the list is walked a second time.
    for (MessageIdentifier* identifier = MessageIdentifier::GetFirstRegistered(); identifier != nullptr;
         identifier = identifier->GetNextRegistered())
        if (identifier->options & MessageIdentifier::kUseNotificationManager)
            indices.emplace(identifier->messageName, 0);
    int32_t next = 0;
    // Identifiers named "B", "A", "B" in registration order leave two entries here: "A" becomes 0
    // and "B" 1, and both "B" identifiers then receive 1.
    for (auto& [name, index] : indices)
        index = next++;
    for (MessageIdentifier* identifier = MessageIdentifier::GetFirstRegistered(); identifier != nullptr;
         identifier = identifier->GetNextRegistered())
        if (identifier->options & MessageIdentifier::kUseNotificationManager)
            identifier->notificationIndex = indices[identifier->messageName];
    m_Tables->byIndex.resize(indices.size());
    SetNotificationPoster(&PostThroughManager);
}

NotificationManager::~NotificationManager()
{
    delete m_Tables;
    m_Tables = nullptr;
}

int32_t NotificationManager::GetNotificationMessageCount() const
{
    return m_Tables != nullptr ? static_cast<int32_t>(m_Tables->byIndex.size()) : 0;
}

NotificationManager::Table* NotificationManager::FindTable(const MessageIdentifier& message, const char* operation)
{
    const int32_t index = message.notificationIndex;
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (m_Tables != nullptr && index >= 0 && static_cast<size_t>(index) < m_Tables->byIndex.size())
        return &m_Tables->byIndex[static_cast<size_t>(index)];
    ZENTRO_REPORT(FormatString("%s: \"%s\" is not a notification message", operation, message.messageName),
                  kLogModeError, GetInstanceID());
    return nullptr;
}

void NotificationManager::AddNotification(const MessageIdentifier& message, NotificationCallback callback,
                                          void* userData, Object* target)
{
    Table* table = FindTable(message, "AddNotification");
    // A null callback is ignored silently, but the message has been checked by then, so a wrong
    // message is still reported.
    if (table == nullptr || callback == nullptr)
        return;
    // Stored as an ID, so the entry holds no pointer to its target. A null target gets the same
    // key that PostNotification uses for a null sender.
    const int32_t key = target != nullptr ? target->GetInstanceID() : kNullInstanceID;
    // Inserted after the subscriptions with the same key.
    table->subscriptions.emplace(key, Table::Subscription{callback, userData, m_Tables->nextSerial++});
}

// The table is keyed by target, so this walks all of it and removes matches whatever their target
// or callback.
bool NotificationManager::RemoveNotificationsByUserData(const MessageIdentifier& message, void* userData)
{
    Table* table = FindTable(message, "RemoveNotificationsByUserData");
    if (table == nullptr)
        return false;
    bool removed = false;
    for (auto it = table->subscriptions.begin(); it != table->subscriptions.end();)
    {
        if (it->second.userData == userData)
        {
            it = table->subscriptions.erase(it);
            removed = true;
        }
        else
            ++it;
    }
    return removed;
}

void NotificationManager::PostNotification(const MessageIdentifier& message, Object* sender)
{
    Table* table = FindTable(message, "PostNotification");
    if (table == nullptr)
        return;
    const int32_t key = sender != nullptr ? sender->GetInstanceID() : kNullInstanceID;
    const auto [first, last] = table->subscriptions.equal_range(key);
    if (first == last)
        return;

    // Callbacks may subscribe, unsubscribe, destroy other objects (which post in turn) or even this
    // manager: the matches are taken first and each is looked up again before its call.
    std::vector<uint64_t> serials;
    for (auto it = first; it != last; ++it)
        serials.push_back(it->second.serial);
    // Kept in a local because a callback may destroy this manager, after which its members must
    // not be read.
    const int32_t instanceID = GetInstanceID();
    for (uint64_t serial : serials)
    {
        // The pointer comparison comes first: m_Tables is read only if the ID still leads to this
        // object.
        if (InstanceIDToObject(instanceID) != this || m_Tables == nullptr)
            return;
        Table& current = m_Tables->byIndex[static_cast<size_t>(message.notificationIndex)];
        const auto [from, to] = current.subscriptions.equal_range(key);
        for (auto it = from; it != to; ++it)
        {
            if (it->second.serial != serial)
                continue;
            // Copied because the callback may erase its own entry. The iterators may be stale
            // afterwards too, hence the break straight after the call.
            const Table::Subscription subscription = it->second;
            subscription.callback(sender, subscription.userData);
            break;
        }
    }
}

// Only the base class data is transferred; subscriptions hold raw pointers and exist at run time
// only.
template <class TransferFunction>
void NotificationManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
}

ZENTRO_IMPLEMENT_TRANSFER(NotificationManager)

NotificationManager* NotificationManager::Instance()
{
    GameManager* manager = GetManagerSlot(kNotificationManagerSlot);
    return Object::InheritsFromClass(manager, kClassID) ? static_cast<NotificationManager*>(manager) : nullptr;
}

void NotificationManager::RegisterClassInfo()
{
    // The base class is registered first, since the entry below names it as its parent.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "NotificationManager",
                         static_cast<int32_t>(sizeof(NotificationManager)), &ProduceNotificationManager, false);
}
