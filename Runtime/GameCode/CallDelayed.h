#pragma once
// Calls for an object at a later time, once or repeatedly, at chosen points of the frame: the
// script layer's timed invocations and coroutine waits, delayed destruction, the first calls of
// newly enabled script behaviours and download waits. The player loop runs the due calls of one
// kind at five points of each frame (DelayedCallManager::Update). A call dies quietly with its
// object: when the object is gone by the time the call is due, the call is dropped and its user
// data released. The global manager of slot 9. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

// The call: (the object, the user data).
using DelayedCallFunction = void (*)(Object* object, void* userData);
// Releases the user data of a call that has run (one-shot), was dropped or was cancelled.
using CleanupUserDataFunction = void (*)(void* userData);
// Asked by CancelCallDelayed with (the call's user data, the user data given to the cancel).
using ShouldCancelCallFunction = bool (*)(void* callUserData, void* cancelUserData);

// When a call may run. A pass runs with one of the bits 1, 2, 4 or 32 and handles the calls that
// carry it; bit 8 adds a frame gate.
enum DelayedCallMode : int32_t
{
    kRunAfterFixedStep = 1,       // after the physics step of every fixed step
    kRunAtFrameRate = 2,          // after the Update pass and again after the LateUpdate pass
    kRunAtFrameStart = 4,         // after the input update
    kWaitForNextFrame = 8,        // not before the frame after the one it was scheduled (or repeated) in
    kRunAtFrameEnd = 32,          // after rendering

    kDelayedDestroyMode = kRunAfterFixedStep | kRunAtFrameRate,
    kScriptStartMode = kRunAfterFixedStep | kRunAtFrameRate | kRunAtFrameStart,
    kCoroutineWaitMode = kRunAtFrameRate | kWaitForNextFrame,
};

class DelayedCallManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kDelayedCallManager;

    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }

    // One pass over the due calls (DelayedCallMode: 4, 1, 2, 2 and 32 in the player loop's frame
    // order). Calls scheduled during the pass wait for the next one.
    virtual void Update(int32_t mode);

    // Removes every call of the object with this callback for which match is null or answers true;
    // each removed call's user data is released.
    void CancelCallDelayed(PPtr<Object> object, DelayedCallFunction callback, ShouldCancelCallFunction match,
                           void* userData);
    // Removes every call of the object whose callback is either of the two, releasing their data.
    void CancelCallDelayed2(PPtr<Object> object, DelayedCallFunction callbackA, DelayedCallFunction callbackB);
    // Removes every call of the object, releasing their data.
    void ClearAll(PPtr<Object> object);
    // Releases the user data of every call and removes them all.
    void Clear();

    // The manager in global slot 9, or null.
    static DelayedCallManager* Instance();

    static void RegisterClassInfo();

protected:
    ~DelayedCallManager() override;

private:
    friend void CallDelayed(DelayedCallFunction, PPtr<Object>, float, void*, float, CleanupUserDataFunction, int32_t);

    struct CallRecords;
    template <class Matches>
    void RemoveMatching(Matches matches);

    CallRecords* m_Calls;
    int32_t m_PassCounter = 0;
    bool m_InPass = false;
};

// Schedules one call: due after delay seconds of the time manager's current clock (the fixed-step
// time during a fixed step), repeated every repeatRate seconds when that is not 0, in the passes of
// mode. A delay of exactly 0 makes the call due at once. Without a delayed-call manager the call
// cannot be kept: that is reported and its user data released.
void CallDelayed(DelayedCallFunction callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 CleanupUserDataFunction cleanup, int32_t mode);

// Destroys the object after delay seconds, in the first fixed-step or frame-rate pass in which it is
// due, through the function installed with SetDelayedDestroyFunction.
void ScheduleDestroy(Object* object, float delay);

// The destruction that delayed destruction runs: the engine's immediate destruction with all its
// checks, installed at start-up by the layer that owns it. Null removes it; a due destruction with
// none installed is reported and destroys nothing.
using DelayedDestroyFunction = void (*)(Object* object);
void SetDelayedDestroyFunction(DelayedDestroyFunction destroy);
