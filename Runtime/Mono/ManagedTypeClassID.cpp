/*
 * Maps a managed class to an engine class ID by looking up the names along its parent chain.
 */
#include "Runtime/Mono/ManagedTypeClassID.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoIncludes.h"

int32_t ClassIDOfManagedType(MonoClass* klass)
{
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c))
    {
        if (strcmp(mono_class_get_namespace(c), "ZentroEngine") != 0)
            continue;
        const char* name = mono_class_get_name(c);
        if (strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const int32_t classID = Object::ClassIDFromName(name);
        // An engine-namespace class with an unregistered name does not end the walk: its parent is
        // tried next.
        if (classID != -1)
            return classID;
    }
    return -1;
}
