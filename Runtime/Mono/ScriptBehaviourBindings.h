#pragma once
// Native bodies of the internal calls of the script component, the handles that coroutines yield
// (coroutine, asynchronous operation) and the scriptable object.

#include "Runtime/Mono/MonoTypes.h"

void MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor(MonoObject* self);
MonoObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto(MonoObject* self, MonoObject* routine);
void MonoBehaviour_CUSTOM_StopAllCoroutines(MonoObject* self);
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self);
void AsyncOperation_CUSTOM_InternalDestroy(MonoObject* self);
void ScriptableObject_CUSTOM_INTERNAL_CALL_ctor(MonoObject* self);
