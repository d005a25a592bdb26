#pragma once
// The touch layer: turns the platform's touch callbacks into the per-frame touch list that scripts
// read, derives an emulated mouse (buttons 0-2, position, delta, GUI mouse events) from the touches,
// and records accelerometer samples. Sixteen fixed slots; finger ids are the slot numbers 0-15.
// Main thread only: the touch callbacks of the GL view, the accelerometer callback and the input
// step that runs before each player-loop step.

#include <cstddef>
#include <cstdint>

#include "Runtime/Input/EmulatedMouseEvent.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

// The record scripts read (the managed value type Touch, 32 bytes).
struct Touch
{
    int32_t fingerId = 0;
    Vector2f position;      // screen pixels, origin bottom-left, y upward
    Vector2f deltaPosition; // movement in the current input frame
    float deltaTime = 0.0f; // seconds since the touch's last event before the frame, summed over the frame
    int32_t tapCount = 0;
    int32_t phase = 0;      // TouchPhase
};
static_assert(sizeof(Touch) == 32, "Touch must match the managed layout");

// The platform's own numbering, stored as received.
enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

constexpr int kTouchSlotCount = 16;

// Identifies one platform touch for its whole life; 0 is no touch.
using NativeTouchID = uint64_t;

// One platform touch as a touch callback hands it over.
struct PlatformTouch
{
    NativeTouchID identity = 0;
    int32_t phase = kTouchBegan;
    // In the GL view: points, origin top-left, y downward.
    Vector2f location;
    Vector2f previousLocation;
    int32_t tapCount = 0;
    // Seconds, the platform's clock.
    double timestamp = 0.0;
};

// Player start-up: input frame 1, every slot free, no acceleration samples.
void InitInput();
// Player shut-down.
void ShutdownInput();
// Every slot free and cancelled, its finger id its index; positions and counts stay.
void ResetTouchSlots();

// One touch callback (began, moved, ended and cancelled alike): the callback's touches, and the
// identities of all touches the event knows. A live slot whose touch is missing from allTouches is
// cancelled and reported. Touches beyond the 16 slots are ignored until a slot is free.
void ProcessTouchEvent(const PlatformTouch* touches, size_t touchCount, const NativeTouchID* allTouches,
                       size_t allTouchCount);
// The input step before each player-loop step: settles the frame's touches, moves to the next
// input frame and updates the emulated mouse.
void CloseTouchFrame();

// Touches written during the frame that was just closed.
int GetActiveTouchCount();
// The index-th of those, in slot order; false when there are fewer.
bool GetTouch(int index, Touch& record);
// Touches held down (neither ended nor cancelled), whatever frame they were written in.
int CountFingersDown();
// The number of the input frame being filled.
uint32_t GetInputFrameNumber();

// A view point in pixels (already times the content scale) as a screen point: y flipped against
// the screen manager's height.
Vector2f ViewPointToScreen(float x, float y);
// The GL view's content scale; view points are multiplied by it. The GL surface records it when it
// creates the surface; 1 until then.
void SetTouchContentScale(float scale);

// The level-loading clean-up and the resume after a pause call these; nothing to do here.
void ResetInputBeforeLevelLoad();
void ResetInputOnResume();

// The GUI layer installs the function that queues the emulated mouse events
// (Runtime/Input/EmulatedMouseEvent.h); without one they are dropped.
using EmulatedMouseEventSink = void (*)(const EmulatedMouseEvent& event);
void SetEmulatedMouseEventSink(EmulatedMouseEventSink sink);

// Accelerometer samples, in g, with the seconds since the previous sample.
struct AccelerationEvent
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float deltaTime = 0.0f;
};
// One sample from the accelerometer callback, with the platform timestamp in seconds.
void RecordAcceleration(float x, float y, float z, double timestamp);
void ClearAccelerationEvents();
// The samples of the input frame of the last sample, oldest first.
const AccelerationEvent* GetAccelerationEvents(size_t& count);
Vector3f GetCurrentAcceleration();
