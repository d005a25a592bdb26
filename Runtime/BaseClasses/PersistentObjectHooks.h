#pragma once
// What the object layer asks of the persistent manager, which lives in a higher layer and installs
// itself here at start-up. With nothing installed, objects that are not live cannot be loaded and
// every file reference is null.

#include <cstdint>

class Object;

class PersistentObjectHooks
{
public:
    virtual ~PersistentObjectHooks() = default;

    // Main thread: reads the object with this (positive) instance ID from its file, or null.
    virtual Object* LoadObject(int32_t instanceID) = 0;
    // Any other thread: the thread-safe read of the same. Called without the registry lock held.
    virtual Object* ReadObjectThreaded(int32_t instanceID) = 0;
    // Whether the object can be loaded from its file.
    virtual bool IsObjectAvailable(int32_t instanceID) = 0;
    // Drops the object's file mapping; destruction passes mode 1.
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) = 0;
    // References of the file being read or written.
    virtual int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID) = 0;
    virtual void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) = 0;
};

// Installs the persistent manager's hooks (null removes them). Call on the main thread before other
// engine threads start, and remove them only after those threads have stopped.
void SetPersistentObjectHooks(PersistentObjectHooks* hooks);
PersistentObjectHooks* GetPersistentObjectHooks();
