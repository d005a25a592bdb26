#pragma once
// Messages from native code (platform callbacks, plug-ins, other threads) to the scripts of a named
// game object: a method name and one argument made of plain native data. The player loop delivers
// every queued message once per frame, on the main thread. Appending is allowed from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Threads/Mutex.h"

// One argument value. Kinds other than the four listed stand for no value (null).
struct ScriptMessageValue
{
    enum Kind : int32_t
    {
        kNone = 0,
        kInteger = 2,
        kFloat = 3,
        kText = 4,
        kArray = 5,
    };

    int32_t kind = kNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string text;
    std::vector<ScriptMessageValue> elements;

    static ScriptMessageValue Integer(int32_t value);
    static ScriptMessageValue Float(float value);
    static ScriptMessageValue Text(std::string value);
    static ScriptMessageValue Array(std::vector<ScriptMessageValue> values);
};

struct QueuedScriptMessage
{
    // A game object name or a "/"-separated path; a leading "/" anchors it at a root object.
    std::string objectName;
    std::string methodName;
    ScriptMessageValue argument;
};

class SendMessageQueue
{
public:
    // Copies the message to the end of the queue. From any thread; an append made on the main
    // thread while a delivery runs (from a script) joins that delivery.
    void Append(const char* objectName, const char* methodName, const ScriptMessageValue& argument);
    // Calls each queued message's method on the scripts of its target, in arrival order, then
    // empties the queue. A missing target or one without a receiver prints a console line and the
    // message is dropped. Main thread only.
    void DeliverAll();
    size_t GetCount();

private:
    // Recursive: a script called by the delivery may append on the same thread.
    Mutex m_Mutex;
    std::vector<QueuedScriptMessage> m_Messages;
};

// The one queue, made on the first call and never destroyed.
SendMessageQueue& GetSendMessageQueue();
// The player loop's script-message step.
void DeliverQueuedScriptMessages();

// The value as a managed object: a boxed System.Int32 or System.Single, a string, an object[]
// (elements converted in turn) or null. Values nested deeper than ten levels, counted from the
// outermost, come out as null. Main thread only.
MonoObject* MessageValueToManaged(const ScriptMessageValue& value);
