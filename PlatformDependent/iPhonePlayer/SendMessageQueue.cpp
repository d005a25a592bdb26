/*
 * Carries script calls from native code to the main thread. Append stores a native copy of the
 * names and the argument under the mutex; once per frame DeliverQueuedScriptMessages runs
 * DeliverAll, which looks up each target, converts the argument to a managed object and makes the
 * call. Conversion waits until delivery, so appending threads need no managed runtime and the
 * queue holds no managed references. The mutex is held for the whole pass, so an append from
 * another thread waits until the pass has emptied the queue.
 */
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The outermost value converts at depth 1 and the elements of an array one deeper, so a value at
// depth 11 is the first to be refused.
constexpr int32_t kMaxMessageNesting = 10;
// The depth of the conversion in progress; conversions run on the main thread only.
int32_t gMessageNesting = 0;
}

// The kind tells the conversion which field to read; the other fields keep their defaults.
ScriptMessageValue ScriptMessageValue::Integer(int32_t value)
{
    ScriptMessageValue result;
    result.kind = kInteger;
    result.intValue = value;
    return result;
}

ScriptMessageValue ScriptMessageValue::Float(float value)
{
    ScriptMessageValue result;
    result.kind = kFloat;
    result.floatValue = value;
    return result;
}

ScriptMessageValue ScriptMessageValue::Text(std::string value)
{
    ScriptMessageValue result;
    result.kind = kText;
    result.text = std::move(value);
    return result;
}

ScriptMessageValue ScriptMessageValue::Array(std::vector<ScriptMessageValue> values)
{
    ScriptMessageValue result;
    result.kind = kArray;
    result.elements = std::move(values);
    return result;
}

MonoObject* MessageValueToManaged(const ScriptMessageValue& value)
{
    // The destructor lowers the count on each return path, the refusal below included, so one
    // value that is too deep does not use up depth for its siblings or for later messages.
    struct Depth
    {
        Depth() { ++gMessageNesting; }
        ~Depth() { --gMessageNesting; }
    } depth;
    if (gMessageNesting > kMaxMessageNesting)
        return nullptr;

    MonoDomain* domain = mono_domain_get();
    switch (value.kind)
    {
        case ScriptMessageValue::kInteger:
        {
            // Boxing copies the number out of this local into a new managed object, so the local's
            // address is needed only for the call.
            int32_t boxed = value.intValue;
            return mono_value_box(domain, mono_get_int32_class(), &boxed);
        }
        case ScriptMessageValue::kFloat:
        {
            float boxed = value.floatValue;
            return mono_value_box(domain, mono_get_single_class(), &boxed);
        }
        case ScriptMessageValue::kText: return reinterpret_cast<MonoObject*>(ScriptingStringNew(value.text.c_str()));
        case ScriptMessageValue::kArray:
        {
            // The array lives on this stack while its elements are made; the collector scans the
            // stack, so it stays alive.
            MonoArray* array = mono_array_new(domain, mono_get_object_class(), value.elements.size());
            // An element that converts to null still takes its slot, so the managed array keeps
            // the length and positions of the native one.
            for (size_t i = 0; i < value.elements.size(); ++i)
                mono_array_setref(array, i, MessageValueToManaged(value.elements[i]));
            return reinterpret_cast<MonoObject*>(array);
        }
        default: return nullptr;
    }
}

void SendMessageQueue::Append(const char* objectName, const char* methodName, const ScriptMessageValue& argument)
{
    QueuedScriptMessage message;
    // Building a std::string from a null pointer is undefined, so null names become empty ones.
    message.objectName = objectName != nullptr ? objectName : "";
    message.methodName = methodName != nullptr ? methodName : "";
    message.argument = argument;
    // The copies are made before the lock is taken, which keeps the time under it down to the
    // append.
    MutexLock lock(m_Mutex);
    m_Messages.push_back(std::move(message));
}

void SendMessageQueue::DeliverAll()
{
    MutexLock lock(m_Mutex);
    // The length is read again before each message: a script may append during the pass, and the
    // vector may move its storage then, so each message is copied out before its call.
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        const QueuedScriptMessage message = m_Messages[i];
        Transform* target = FindTransformByAbsolutePath(message.objectName.c_str());
        if (target == nullptr || target->GetGameObject() == nullptr)
        {
            console_printf("SendMessage: object %s not found!\n", message.objectName.c_str());
            // A missing target costs only its own message; the pass goes on with the next.
            continue;
        }
        MonoObject* argument = MessageValueToManaged(message.argument);
        if (!SendScriptMessage(*target->GetGameObject(), message.methodName.c_str(), argument))
            console_printf("SendMessage: object %s does not have receiver for function %s!\n",
                           message.objectName.c_str(), message.methodName.c_str());
    }
    // Clearing waits for the end of the loop because the index counts from the start of the
    // vector. A script that calls GetCount during the pass therefore still sees the delivered
    // messages counted.
    m_Messages.clear();
}

size_t SendMessageQueue::GetCount()
{
    MutexLock lock(m_Mutex);
    return m_Messages.size();
}

SendMessageQueue& GetSendMessageQueue()
{
    // Leaving the queue allocated means a thread that still runs while static objects are
    // destroyed can append to it.
    static SendMessageQueue* queue = new SendMessageQueue();
    return *queue;
}

void DeliverQueuedScriptMessages()
{
    GetSendMessageQueue().DeliverAll();
}
