#pragma once
// One object read on the loading thread, waiting in the persistent manager's integration list
// until the main thread enters it into the instance-ID map and wakes it. Classes receive it in
// Object::OnLoadedThreaded, on the loading thread, before the main thread integrates them.

#include <cstdint>

class Object;

struct IntegrationEntry
{
    int32_t instanceID = 0;
    // Null when the read produced nothing.
    Object* object = nullptr;
    // Set once the loading thread has finished with the object; only then may it be integrated.
    uint8_t threadAwakeDone = 0;
};
