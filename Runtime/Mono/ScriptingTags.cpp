#include "Runtime/Mono/ScriptingTags.h"

#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"

int32_t TagFromManagedString(MonoString* tag)
{
    // The raise unwinds without destructors: the text lives in a scope that has ended by then.
    char message[1024];
    int32_t number;
    {
        const std::string name = ScriptingStringToCpp(tag);
        number = TagFromName(name.c_str());
        if (number == -1)
            snprintf(message, sizeof(message), "Tag: %s is not defined!", name.c_str());
    }
    if (number == -1)
        RaiseZentroException("%s", message);
    return number;
}
