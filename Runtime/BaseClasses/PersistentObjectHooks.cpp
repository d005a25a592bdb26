/*
 * Holds the process-wide hooks pointer, which is null until something installs hooks; setting
 * transfers no ownership.
 */
#include "Runtime/BaseClasses/PersistentObjectHooks.h"

namespace
{
PersistentObjectHooks* s_PersistentObjectHooks = nullptr;
}

void SetPersistentObjectHooks(PersistentObjectHooks* hooks) { s_PersistentObjectHooks = hooks; }
PersistentObjectHooks* GetPersistentObjectHooks() { return s_PersistentObjectHooks; }
