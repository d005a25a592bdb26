#include "Runtime/Mono/Coroutine.h"

#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
std::atomic<int32_t> s_LiveCoroutines{0};
// The wrapper's finalizer runs on the runtime's finalizer thread: the last release and the
// finalizer decide under this lock which of them frees the record. Recursive: a last release
// releases the waiter's reference in turn.
std::recursive_mutex s_RecordLock;

MonoClass* CommonClass(int32_t index)
{
    MonoManager* host = GetMonoManagerPtr();
    return host != nullptr ? host->GetCommonClasses().GetClass(index) : nullptr;
}

// Class tests count interfaces.
bool IsInstanceOf(MonoClass* klass, int32_t commonIndex)
{
    MonoClass* base = CommonClass(commonIndex);
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, true));
}

int32_t OwnerID(const Coroutine& coroutine)
{
    return coroutine.m_Behaviour != nullptr ? coroutine.m_Behaviour->GetInstanceID() : 0;
}

// The instance method of that name on the class or its parents.
MonoMethod* FindInstanceMethod(MonoClass* klass, const char* name)
{
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(c, &iterator))
            if ((mono_method_get_flags(method, nullptr) & MONO_METHOD_ATTR_STATIC) == 0 &&
                std::strcmp(mono_method_get_name(method), name) == 0 && mono_method_signature(method) != nullptr &&
                mono_signature_get_param_count(mono_method_signature(method)) == 0)
                return method;
    }
    return nullptr;
}

// The first instance method whose name ends with "get_Current" (enumerators compiled by the C#
// compiler implement it explicitly as "System.Collections.IEnumerator.get_Current").
MonoMethod* FindCurrentGetter(MonoClass* klass)
{
    static const char kSuffix[] = "get_Current";
    const size_t suffixLength = sizeof(kSuffix) - 1;
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(c, &iterator))
        {
            if ((mono_method_get_flags(method, nullptr) & MONO_METHOD_ATTR_STATIC) != 0)
                continue;
            const char* name = mono_method_get_name(method);
            const size_t length = std::strlen(name);
            if (length >= suffixLength && std::strcmp(name + length - suffixLength, kSuffix) == 0)
                return method;
        }
    }
    return nullptr;
}

void FreeCoroutine(Coroutine* coroutine)
{
    --s_LiveCoroutines;
    delete coroutine;
}

void Resume(Coroutine& coroutine, float delay, int32_t mode)
{
    ++coroutine.m_RefCount;
    CallDelayed(&ContinueCoroutine, PPtr<Object>(OwnerID(coroutine)), delay, &coroutine, 0.0f,
                &ReleaseCoroutineReference, mode);
}

void RunCoroutineStep(Coroutine& coroutine);
bool RunOneCoroutineStep(Coroutine& coroutine);

// Lets go of the operation the coroutine waits for, and of the operation's hold on the coroutine.
void DetachOperation(Coroutine& coroutine)
{
    AsyncOperation* operation = coroutine.m_AsyncOperation;
    if (operation == nullptr)
        return;
    coroutine.m_AsyncOperation = nullptr;
    operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    operation->Release();
}

// The operation's resumption: the operation has dropped its callback, so only its reference goes.
void ContinueCoroutineAfterOperation(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    ContinueCoroutine(object, coroutine);
}

// A download's resumption: a coroutine stopped while it waited has nothing left to run.
void ContinueCoroutineAfterDownload(Object* object, void* userData)
{
    if (static_cast<Coroutine*>(userData)->m_Behaviour != nullptr)
        ContinueCoroutine(object, userData);
}

// The yielded value decides how the coroutine goes on; a refused yield ends it. True when it goes on
// in this very step (it yielded a coroutine that is already over).
bool ProcessYield(Coroutine& coroutine, MonoObject* current)
{
    if (current == nullptr)
    {
        Resume(coroutine, 0.0f, kCoroutineWaitMode);
        return false;
    }
    MonoClass* klass = mono_object_get_class(current);
    if (IsInstanceOf(klass, kCommonWaitForSeconds))
    {
        float seconds = 0.0f;
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(current), "m_Seconds");
        if (field != nullptr)
            mono_field_get_value(current, field, &seconds);
        Resume(coroutine, seconds, kCoroutineWaitMode);
        return false;
    }
    if (IsInstanceOf(klass, kCommonWaitForFixedUpdate))
    {
        Resume(coroutine, 0.0f, kRunAfterFixedStep);
        return false;
    }
    if (IsInstanceOf(klass, kCommonWaitForEndOfFrame))
    {
        Resume(coroutine, 0.0f, kRunAtFrameEnd);
        return false;
    }
    if (IsInstanceOf(klass, kCommonCoroutine))
    {
        Coroutine* awaited = GetPlainHandle<Coroutine>(current);
        // The awaited one is over: go on in this very step.
        if (awaited == nullptr || awaited->m_DoneRunning)
            return true;
        if (awaited->m_ContinueWhenFinished != nullptr)
        {
            ZENTRO_REPORT("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                          "can wait for another coroutine!",
                          kLogModeLog, OwnerID(coroutine));
            return false;
        }
        ++coroutine.m_RefCount;
        awaited->m_ContinueWhenFinished = &coroutine;
        coroutine.m_WaitingFor = awaited;
        return false;
    }
    if (IsInstanceOf(klass, kCommonWWW))
    {
        WWW* download = GetPlainHandle<WWW>(current);
        // A disposed download ends the coroutine.
        if (download == nullptr)
            return false;
        ++coroutine.m_RefCount;
        WaitForWWWCompletion(download, &ContinueCoroutineAfterDownload, coroutine.m_Behaviour, &coroutine,
                             &ReleaseCoroutineReference);
        return false;
    }
    if (IsInstanceOf(klass, kCommonAsyncOperation))
    {
        AsyncOperation* operation = GetPlainHandle<AsyncOperation>(current);
        if (operation != nullptr && !operation->IsDone())
        {
            if (operation->HasCoroutineCallback())
                ErrorString("This asynchronous operation is already being yielded from another coroutine. An "
                            "asynchronous operation can only be yielded once.");
            else
            {
                ++coroutine.m_RefCount;
                operation->SetCoroutineCallback(&ContinueCoroutineAfterOperation, coroutine.m_Behaviour, &coroutine,
                                                &ReleaseCoroutineReference);
                operation->Retain();
                coroutine.m_AsyncOperation = operation;
                return false;
            }
        }
    }
    // Anything else (a finished or empty operation) resumes on the next frame.
    Resume(coroutine, 0.0f, kCoroutineWaitMode);
    return false;
}

void RunCoroutineStep(Coroutine& coroutine)
{
    // A yield of a coroutine that is already over goes on at once: by looping here rather than by a
    // nested step, so a script that yields finished coroutines any number of times keeps the stack flat.
    while (RunOneCoroutineStep(coroutine))
        if (coroutine.m_Behaviour == nullptr)
        {
            ErrorString("Coroutine continue failure");
            return;
        }
}

// One MoveNext of the coroutine and what its yield asks for; true when the next step is due at once.
bool RunOneCoroutineStep(Coroutine& coroutine)
{
    ++coroutine.m_RefCount;
    MonoObject* exception = nullptr;
    const bool stepped = InvokeWithEntryReturnsTrue(coroutine.m_MoveNext, coroutine.m_MoveNextEntry,
                                                    coroutine.m_CoroutineEnumerator, &exception);
    const bool lastReference = coroutine.m_RefCount == 1;
    // A stopped coroutine whose step was the last reference goes away here, quietly.
    ReleaseCoroutineReference(&coroutine);
    if (lastReference)
        return false;

    if (exception != nullptr)
    {
        LogScriptingException(exception, OwnerID(coroutine), "");
        return false;
    }
    if (!stepped)
    {
        // Finished: a coroutine yielding this one from now on goes on at once, also while the
        // record is still held (by the resumption that ran this step, or a waiter's step below).
        coroutine.m_DoneRunning = true;
        if (Coroutine* waiter = coroutine.m_ContinueWhenFinished)
        {
            waiter->m_WaitingFor = nullptr;
            coroutine.m_ContinueWhenFinished = nullptr;
            if (waiter->m_Behaviour != nullptr)
                RunCoroutineStep(*waiter);
            ReleaseCoroutineReference(waiter);
        }
        return false;
    }
    if (coroutine.m_Behaviour == nullptr)
        return false;

    MonoObject* current = InvokeWithEntry(coroutine.m_Current, coroutine.m_CurrentEntry,
                                          coroutine.m_CoroutineEnumerator, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, OwnerID(coroutine), "");
        return false;
    }
    return ProcessYield(coroutine, current);
}

}

Coroutine* StartCoroutine(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* creatingMethod)
{
    if (enumerator == nullptr)
        return nullptr;
    MonoClass* klass = mono_object_get_class(enumerator);
    MonoMethod* moveNext = FindInstanceMethod(klass, "MoveNext");
    MonoMethod* current = FindCurrentGetter(klass);
    if (moveNext == nullptr || current == nullptr)
    {
        if (creatingMethod != nullptr)
            ZENTRO_REPORT(FormatString("Coroutine '%s' couldn't be started!", mono_method_get_name(creatingMethod)),
                          kLogModeLog, behaviour.GetInstanceID());
        else
            ZENTRO_REPORT("Coroutine couldn't be started!", kLogModeLog, behaviour.GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = new Coroutine();
    ++s_LiveCoroutines;
    coroutine->m_CoroutineEnumerator = enumerator;
    coroutine->m_CoroutineEnumeratorGCHandle = mono_gchandle_new(enumerator, 1);
    coroutine->m_CoroutineMethod = creatingMethod;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_MoveNextEntry = GetMethodEntry(moveNext);
    coroutine->m_CurrentEntry = GetMethodEntry(current);
    coroutine->m_Behaviour = &behaviour;
    behaviour.GetActiveCoroutines().PushBack(coroutine->m_Node);

    RunCoroutineStep(*coroutine);
    if (coroutine->m_RefCount > 1)
    {
        ReleaseCoroutineReference(coroutine);
        return coroutine;
    }
    ReleaseCoroutineReference(coroutine);
    return nullptr;
}

Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* result)
{
    if (method == nullptr || result == nullptr)
        return nullptr;
    MonoClass* enumeratorClass = CommonClass(kCommonIEnumerator);
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    if (enumeratorClass == nullptr || returnType == nullptr || mono_class_from_mono_type(returnType) != enumeratorClass)
        return nullptr;
    return StartCoroutine(behaviour, result, method);
}

MonoObject* StartCoroutineManaged(MonoBehaviour& behaviour, MonoObject* enumerator)
{
    if (!behaviour.IsGameObjectActive())
    {
        ZENTRO_REPORT(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                                   behaviour.GetName()),
                      kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = StartCoroutine(behaviour, enumerator, nullptr);
    if (coroutine == nullptr)
        return nullptr;
    MonoClass* wrapperClass = CommonClass(kCommonCoroutine);
    MonoClassField* field = wrapperClass != nullptr ? mono_class_get_field_from_name(wrapperClass, "m_Ptr") : nullptr;
    if (field == nullptr)
        return nullptr;
    MonoObject* wrapper = mono_object_new(mono_domain_get(), wrapperClass);
    if (wrapper == nullptr)
        return nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(s_RecordLock);
        coroutine->m_IsReferencedByMono = true;
    }
    mono_field_set_value(wrapper, field, &coroutine);
    return wrapper;
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    IntrusiveList& coroutines = behaviour.GetActiveCoroutines();
    if (coroutines.IsEmpty())
        return;
    // Each cancelled resumption and download wait releases its reference.
    if (DelayedCallManager* calls = DelayedCallManager::Instance())
        calls->CancelCallDelayed(PPtr<Object>(behaviour.GetInstanceID()), &ContinueCoroutine, nullptr, nullptr);
    CancelWWWWaits(behaviour.GetInstanceID());
    while (!coroutines.IsEmpty())
    {
        auto* node = static_cast<ListNode<Coroutine>*>(coroutines.Front());
        Coroutine* coroutine = node->GetData();
        node->Unlink();
        coroutine->m_Behaviour = nullptr;
        if (Coroutine* awaited = coroutine->m_WaitingFor)
        {
            awaited->m_ContinueWhenFinished = nullptr;
            coroutine->m_WaitingFor = nullptr;
            ReleaseCoroutineReference(coroutine);
        }
        else if (coroutine->m_AsyncOperation != nullptr)
        {
            // The operation's callback goes too: it must not release this reference a second time.
            DetachOperation(*coroutine);
            ReleaseCoroutineReference(coroutine);
        }
    }
}

void ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine->m_Behaviour == nullptr || object != coroutine->m_Behaviour)
    {
        ErrorString("Coroutine continue failure");
        return;
    }
    RunCoroutineStep(*coroutine);
}

void ReleaseCoroutineReference(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    std::lock_guard<std::recursive_mutex> lock(s_RecordLock);
    ZENTRO_ASSERT(coroutine->m_RefCount > 0);
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        ReleaseCoroutineReference(waiter);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.Unlink();
    DetachOperation(*coroutine);
    if (coroutine->m_CoroutineEnumeratorGCHandle != 0)
        mono_gchandle_free(coroutine->m_CoroutineEnumeratorGCHandle);
    coroutine->m_CoroutineEnumeratorGCHandle = 0;
    coroutine->m_CoroutineEnumerator = nullptr;
    if (!coroutine->m_IsReferencedByMono)
        FreeCoroutine(coroutine);
}

void CleanupCoroutineWrapper(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(s_RecordLock);
    if (!coroutine->m_IsReferencedByMono)
        return;
    if (coroutine->m_RefCount == 0)
    {
        if (coroutine->m_Node.IsLinked())
        {
            ErrorString("coroutine->m_Node.is_attached()");
            coroutine->m_Node.Unlink();
        }
        FreeCoroutine(coroutine);
        return;
    }
    coroutine->m_IsReferencedByMono = false;
}

int32_t GetLiveCoroutineCount()
{
    return s_LiveCoroutines;
}
