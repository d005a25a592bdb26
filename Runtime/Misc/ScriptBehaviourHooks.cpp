/*
 * Holds the one installed hooks pointer, unowned and null until set.
 */
#include "Runtime/Misc/ScriptBehaviourHooks.h"

namespace
{
ScriptBehaviourHooks* s_Hooks = nullptr;
}

void SetScriptBehaviourHooks(ScriptBehaviourHooks* hooks) { s_Hooks = hooks; }
ScriptBehaviourHooks* GetScriptBehaviourHooks() { return s_Hooks; }
