#pragma once
// Native bodies of the script component's, the coroutine handle's and the scriptable object's
// internal calls.

#include "Runtime/Mono/MonoTypes.h"

void MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor(MonoObject* self);
MonoObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto(MonoObject* self, MonoObject* routine);
void MonoBehaviour_CUSTOM_StopAllCoroutines(MonoObject* self);
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self);
void ScriptableObject_CUSTOM_INTERNAL_CALL_ctor(MonoObject* self);
