/*
 * Collects touch callbacks into fixed slots, each stamped with the input frame that last wrote it,
 * and hands scripts the frame that was closed last. ProcessTouchEvent merges events into the slots
 * of the open frame; CloseTouchFrame settles the slots that got no event, raises the frame number
 * and then drives the mouse buttons, position and GUI events from the result. Readers find a touch
 * by its stamp being one less than the current number. InitInput has to run first, because finger
 * ids are assigned only by the slot reset. Acceleration samples share just the frame number.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct TouchSlot
{
    // What scripts read; finger id is the slot index for good.
    Touch touch;
    NativeTouchID nativeTouch = 0;
    uint32_t lastInputFrame = 0;
    float timestamp = 0.0f;
    // kTouchEnded or kTouchCancelled when the touch ended in the frame it began: the began phase is
    // shown first, the end in the next frame.
    int32_t pendingPhase = 0;
};

TouchSlot gSlots[kTouchSlotCount];
uint32_t gInputFrame = 1;
float gContentScale = 1.0f;

int32_t gPreviousFingersDown = 0;
Vector2f gLastMousePosition;
bool gLastButtonState[2] = {false, false};
EmulatedMouseEventSink gMouseEventSink = nullptr;

std::vector<AccelerationEvent> gAccelerationEvents;
Vector3f gCurrentAcceleration;
double gLastAccelerationTimestamp = 0.0;
uint32_t gLastAccelerationFrame = 0;

bool IsEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

bool IsLive(const TouchSlot& slot)
{
    return slot.nativeTouch != 0 && !IsEndPhase(slot.touch.phase) && !IsEndPhase(slot.pendingPhase);
}

// Reads the closed frame: a slot written in frame 7 is visible while gInputFrame is 8. A reset
// slot's stamp of 0 would match in frame 1, hence the nativeTouch test.
bool IsVisible(const TouchSlot& slot)
{
    return slot.nativeTouch != 0 && slot.lastInputFrame == gInputFrame - 1;
}

float ScreenHeight()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

// Scales to pixels before the flip, since the screen height is in pixels: at scale 2 and height
// 960, point (10, 20) becomes (20, 920).
Vector2f TouchPointToScreen(const Vector2f& viewPoint)
{
    return ViewPointToScreen(viewPoint.x * gContentScale, viewPoint.y * gContentScale);
}

// Looks for the touch's live slot first, then claims the lowest free one. Ended slots are passed
// over, so an identity that comes back while its old slot still shows the end gets a new slot.
// Null means that all slots are taken.
TouchSlot* FindSlot(NativeTouchID identity)
{
    for (TouchSlot& slot : gSlots)
        if (slot.nativeTouch == identity && !IsEndPhase(slot.touch.phase) && !IsEndPhase(slot.pendingPhase))
            return &slot;
    for (TouchSlot& slot : gSlots)
        if (slot.nativeTouch == 0)
        {
            slot.nativeTouch = identity;
            return &slot;
        }
    return nullptr;
}

// Folds an event into the slot's record, so that several events in one frame leave a single phase,
// the summed movement and time, and the newest position and tap count.
void UpdateSlot(TouchSlot& slot, const PlatformTouch& touch)
{
    Touch& record = slot.touch;
    const int32_t phase = touch.phase;
    if (phase == kTouchBegan)
    {
        slot.timestamp = float(touch.timestamp);
        record.deltaPosition = Vector2f::zero;
        record.tapCount = 0;
        record.deltaTime = 0.0f;
        record.phase = kTouchBegan;
        slot.pendingPhase = 0;
    }
    else if (slot.lastInputFrame < gInputFrame)
    {
        // The touch's first event in this frame starts the frame's sums afresh.
        record.deltaPosition = Vector2f::zero;
        record.tapCount = 0;
        record.deltaTime = 0.0f;
        record.phase = phase;
        slot.pendingPhase = 0;
    }
    else if (IsEndPhase(phase))
    {
        if (record.phase == kTouchBegan)
            slot.pendingPhase = phase;
        else
            record.phase = phase;
    }
    else if (phase == kTouchMoved && record.phase == kTouchStationary)
    {
        record.phase = kTouchMoved;
    }

    const Vector2f position = TouchPointToScreen(touch.location);
    const Vector2f previous = TouchPointToScreen(touch.previousLocation);
    record.position = position;
    // Each event adds its own step: moves from 10 to 14 and from 14 to 15 in one frame sum to 5.
    record.deltaPosition.x += position.x - previous.x;
    record.deltaPosition.y += position.y - previous.y;
    record.tapCount = touch.tapCount;

    const double elapsed = touch.timestamp - double(slot.timestamp);
    if (elapsed >= 0.0)
        record.deltaTime += float(elapsed);

    slot.lastInputFrame = gInputFrame;
    slot.timestamp = float(touch.timestamp);
    if (record.deltaTime < 0.0f)
        record.deltaTime = 0.0f;
    if (slot.timestamp < 0.0f)
        slot.timestamp = 0.0f;
}

bool ContainsTouch(const NativeTouchID* allTouches, size_t count, NativeTouchID identity)
{
    // Without a list no touch counts as known, so ProcessTouchEvent cancels each live slot.
    if (allTouches == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (allTouches[i] == identity)
            return true;
    return false;
}

EmulatedMouseEvent MakeEmulatedMouseEvent(const InputManager& input)
{
    EmulatedMouseEvent event;
    event.mousePosition = Vector2f(input.GetMousePosition().x, ScreenHeight() - input.GetMousePosition().y);
    event.pressure = 1.0f;
    event.clickCount = 1;
    const unsigned fingersDown = unsigned(CountFingersDown());
    for (unsigned i = 0; i < fingersDown; ++i)
    {
        Touch touch;
        if (GetTouch(int(i), touch) && touch.tapCount > event.clickCount)
            event.clickCount = touch.tapCount;
    }
    return event;
}

void QueueEmulatedButtonEvent(const InputManager& input, int32_t button, bool pressed)
{
    EmulatedMouseEvent event = MakeEmulatedMouseEvent(input);
    event.button = button;
    event.type = pressed ? 0 : 1;
    if (gMouseEventSink != nullptr)
        gMouseEventSink(event);
}

// Compares the input manager's state with the last one sent. Movement goes out before button
// changes, so a receiver has the new position before a press or release.
void QueueEmulatedMouseEvents(const InputManager& input)
{
    const Vector3f& delta = input.GetMouseDelta();
    const double lengthSquared = double(delta.x) * delta.x + double(delta.y) * delta.y + double(delta.z) * delta.z;
    const bool button0 = input.GetKey(kMouseButton0KeyCode);
    const bool button1 = input.GetKey(kMouseButton0KeyCode + 1);
    // The length is squared, so movements up to 0.001 pixels count as rest.
    if (lengthSquared > 1e-6)
    {
        EmulatedMouseEvent event = MakeEmulatedMouseEvent(input);
        event.button = 0;
        event.type = 2;
        if (button0)
            event.type = 3;
        if (button1)
        {
            event.type = 3;
            event.button |= 1;
        }
        if (gMouseEventSink != nullptr)
            gMouseEventSink(event);
    }
    if (button0 != gLastButtonState[0])
    {
        QueueEmulatedButtonEvent(input, 0, button0);
        gLastButtonState[0] = button0;
    }
    if (button1 != gLastButtonState[1])
    {
        QueueEmulatedButtonEvent(input, 1, button1);
        gLastButtonState[1] = button1;
    }
}

// Holds as many buttons as fingers are down, up to three, and puts the mouse at the mean of the
// visible touches. Must run after the frame number was raised, or IsVisible would pick the frame
// before.
void EmulateMouseFromTouches()
{
    const int32_t fingersDown = CountFingersDown();
    InputManager* input = GetInputManager();
    if (input == nullptr)
    {
        gPreviousFingersDown = fingersDown;
        return;
    }
    // Going from three fingers to one keeps button 0 pressed and releases 1 and 2; a button that
    // was not down before gets no release.
    for (int32_t i = 0; i < 3; ++i)
    {
        if (fingersDown > i)
            input->SetKeyState(kMouseButton0KeyCode + i, true);
        else if (gPreviousFingersDown > i)
            input->SetKeyState(kMouseButton0KeyCode + i, false);
    }
    gPreviousFingersDown = fingersDown;

    int visible = 0;
    Vector2f sum;
    // A touch that ended in the closed frame still counts, so the release happens where the finger
    // lifted.
    for (const TouchSlot& slot : gSlots)
        if (IsVisible(slot))
        {
            sum += slot.touch.position;
            ++visible;
        }
    if (visible > 0)
    {
        const Vector2f mean(sum.x / float(visible), sum.y / float(visible));
        input->SetMousePosition(mean);
        input->SetMouseDelta(Vector3f(mean.x - gLastMousePosition.x, mean.y - gLastMousePosition.y, 0.0f));
        gLastMousePosition = mean;
    }
    QueueEmulatedMouseEvents(*input);
}

// This machine's host sends no device-orientation notifications, so there are none to end.
void StopOrientationNotifications() {}
}

void InitInput()
{
    gInputFrame = 1;
    ResetTouchSlots();
    ClearAccelerationEvents();
    // The emulated mouse starts at rest, as at process start.
    gPreviousFingersDown = 0;
    gLastMousePosition = Vector2f::zero;
    gLastButtonState[0] = gLastButtonState[1] = false;
}

void ShutdownInput()
{
    ResetTouchSlots();
    ClearAccelerationEvents();
    StopOrientationNotifications();
}

void ResetTouchSlots()
{
    for (int i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& slot = gSlots[i];
        slot.touch.fingerId = i;
        slot.nativeTouch = 0;
        slot.lastInputFrame = 0;
        slot.touch.phase = kTouchCancelled;
        slot.pendingPhase = 0;
    }
}

void ProcessTouchEvent(const PlatformTouch* touches, size_t touchCount, const NativeTouchID* allTouches,
                       size_t allTouchCount)
{
    // Releases ended slots only once their frame has been closed, so scripts get to read the end.
    // A pending end does not count here: that slot is kept until CloseTouchFrame has shown it.
    for (TouchSlot& slot : gSlots)
        if (slot.lastInputFrame < gInputFrame && (slot.nativeTouch == 0 || IsEndPhase(slot.touch.phase)))
            slot.nativeTouch = 0;

    for (size_t i = 0; touches != nullptr && i < touchCount; ++i)
    {
        // Identity 0 means no touch; such a record cannot own a slot.
        if (touches[i].identity == 0)
            continue;
        if (TouchSlot* slot = FindSlot(touches[i].identity))
            UpdateSlot(*slot, touches[i]);
    }

    for (TouchSlot& slot : gSlots)
    {
        if (!IsLive(slot) || ContainsTouch(allTouches, allTouchCount, slot.nativeTouch))
            continue;
        slot.touch.phase = kTouchCancelled;
        ErrorStringAt("Stale touch detected!", "PlatformDependent/iPhonePlayer/iPhoneInputImpl", 238);
    }
}

void CloseTouchFrame()
{
    for (TouchSlot& slot : gSlots)
    {
        // Slots written in this frame already hold its result, and ended ones must not be stamped
        // again or their end would show twice.
        if (slot.lastInputFrame >= gInputFrame || slot.nativeTouch == 0 || IsEndPhase(slot.touch.phase))
            continue;
        // A tap that begins and ends in frame 5 shows as began after frame 5 closes and as ended
        // after frame 6 closes.
        if (IsEndPhase(slot.pendingPhase))
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
        {
            // Its delta time and tap count keep the values of its last moving frame.
            slot.touch.phase = kTouchStationary;
        }
        // The stamp keeps a resting finger in the visible list although no event came for it.
        slot.lastInputFrame = gInputFrame;
        slot.touch.deltaPosition = Vector2f::zero;
    }
    ++gInputFrame;
    EmulateMouseFromTouches();
}

int GetActiveTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        if (IsVisible(slot))
            ++count;
    return count;
}

// The index counts visible slots and is no finger id: with slots 0 and 2 visible, index 1 gives
// finger 2. On false the record is left as it was.
bool GetTouch(int index, Touch& record)
{
    if (index < 0)
        return false;
    int visible = 0;
    for (const TouchSlot& slot : gSlots)
    {
        if (!IsVisible(slot))
            continue;
        if (visible == index)
        {
            record = slot.touch;
            return true;
        }
        ++visible;
    }
    return false;
}

// A pending end still counts as down, so a tap within one frame holds the emulated button for a
// frame and releases it in the next.
int CountFingersDown()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        if (slot.nativeTouch != 0 && !IsEndPhase(slot.touch.phase))
            ++count;
    return count;
}

uint32_t GetInputFrameNumber()
{
    return gInputFrame;
}

Vector2f ViewPointToScreen(float x, float y)
{
    return Vector2f(x, ScreenHeight() - y);
}

void SetTouchContentScale(float scale)
{
    gContentScale = scale;
}

void ResetInputBeforeLevelLoad() {}

void ResetInputOnResume() {}

void SetEmulatedMouseEventSink(EmulatedMouseEventSink sink)
{
    gMouseEventSink = sink;
}

void RecordAcceleration(float x, float y, float z, double timestamp)
{
    // The first sample of a new frame drops the older ones; until it comes they stay readable.
    if (gLastAccelerationFrame != gInputFrame)
        ClearAccelerationEvents();
    AccelerationEvent event;
    event.x = x;
    event.y = y;
    event.z = z;
    // The first sample has no predecessor and gets 0; timestamps 10.0 and 10.5 give 0.5. Clearing
    // keeps the timestamp, so the next sample still measures from the last one.
    event.deltaTime = gLastAccelerationTimestamp > 0.0 ? float(timestamp - gLastAccelerationTimestamp) : 0.0f;
    gAccelerationEvents.push_back(event);
    gCurrentAcceleration = Vector3f(x, y, z);
    gLastAccelerationTimestamp = timestamp;
    gLastAccelerationFrame = gInputFrame;
}

void ClearAccelerationEvents()
{
    gAccelerationEvents.clear();
    gCurrentAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
}

const AccelerationEvent* GetAccelerationEvents(size_t& count)
{
    count = gAccelerationEvents.size();
    // The pointer holds only until the next sample or clear, and must not be read when count is 0.
    return gAccelerationEvents.data();
}

Vector3f GetCurrentAcceleration()
{
    return gCurrentAcceleration;
}
