#pragma once
// The managed runtime's types as the engine's headers name them, without the runtime's headers
// (Runtime/Mono/MonoIncludes.h has those, for the host's own source files).

#include <mono/metadata/object-forward.h>
#include <mono/utils/mono-forward.h>

typedef struct _MonoString MONO_RT_MANAGED_ATTR MonoString;
typedef struct _MonoArray MONO_RT_MANAGED_ATTR MonoArray;
typedef struct _MonoReflectionType MONO_RT_MANAGED_ATTR MonoReflectionType;
typedef struct _MonoThread MONO_RT_MANAGED_ATTR MonoThread;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoType MonoType;
typedef struct MonoVTable MonoVTable;

struct ScriptingObject;

// The object layer names managed objects by an opaque pointer; here they are the runtime's objects.
inline MonoObject* ToMonoObject(ScriptingObject* object)
{
    return reinterpret_cast<MonoObject*>(object);
}
inline ScriptingObject* ToScriptingObject(MonoObject* object)
{
    return reinterpret_cast<ScriptingObject*>(object);
}
