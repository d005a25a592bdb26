#pragma once
// Coroutines: a managed enumerator that a script component runs step by step. Each step runs the
// enumerator to its next yield; the yielded value decides when the next step runs (a delayed call
// of the right mode, or the end of another coroutine). One native record per coroutine, owned by
// its component's coroutine list and reference counted: the starter during the first step, every
// pending resumption, every running step and a waiting coroutine each hold one. Main thread only.

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Utilities/IntrusiveList.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    MonoObject* m_CoroutineEnumerator = nullptr;
    // Pinned strong handle on the enumerator while the record has references.
    uint32_t m_CoroutineEnumeratorGCHandle = 0;
    MonoMethod* m_CoroutineMethod = nullptr;
    MonoMethod* m_MoveNext = nullptr;
    MonoMethod* m_Current = nullptr;
    ScriptingMethodEntry m_MoveNextEntry = nullptr;
    ScriptingMethodEntry m_CurrentEntry = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    // Changed on the main thread only; read by the managed wrapper's finalizer on the runtime's
    // finalizer thread, under the record lock of Coroutine.cpp.
    std::atomic<int32_t> m_RefCount{1};
    bool m_IsReferencedByMono = false;
    bool m_DoneRunning = false;
    Coroutine* m_WaitingFor = nullptr;
    Coroutine* m_ContinueWhenFinished = nullptr;
    // The operation this coroutine waits for (one reference retained), or null.
    AsyncOperation* m_AsyncOperation = nullptr;
    ListNode<Coroutine> m_Node;

    Coroutine() : m_Node(this) {}
};

// Starts the enumerator as a coroutine of the component and runs its first step. The record when
// it is still running afterwards, null when it finished (or could not start).
Coroutine* StartCoroutine(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* creatingMethod);
// When the method is declared to return IEnumerator, starts the result as a coroutine.
Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* result);
// The managed side's start: a new managed Coroutine for a coroutine still running, else null.
MonoObject* StartCoroutineManaged(MonoBehaviour& behaviour, MonoObject* enumerator);
void StopAllCoroutines(MonoBehaviour& behaviour);

// The resumption callback of the delayed calls: runs the next step when the object is the owner.
void ContinueCoroutine(Object* object, void* coroutine);
void ReleaseCoroutineReference(void* coroutine);
// The managed Coroutine wrapper was finalized (on the runtime's finalizer thread): the record is
// freed now when nothing else holds it, else at its last release.
void CleanupCoroutineWrapper(Coroutine* coroutine);

// For tests: records alive (not yet freed).
int32_t GetLiveCoroutineCount();
