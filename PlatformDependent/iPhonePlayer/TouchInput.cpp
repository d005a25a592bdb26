/*
 * Keeps one state record per finger and turns pointer events from a window or a script into
 * platform touches. The public calls check the finger's state, then Send builds the touch and
 * passes it to ProcessTouchEvent at once, on the caller's stack. A nonzero identity marks a finger
 * as down, so it is assigned before a began touch is sent and cleared only after an ended or
 * cancelled one. The mouse shares finger 0 with scripted touches, and whichever presses first
 * holds it until release.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <cmath>

#include "Platform/Host/ScriptedInput.h"
#include "Platform/Host/WindowEvents.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TextInputReceiver.h"

namespace
{
float Distance(const Vector2f& a, const Vector2f& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
}

void TouchInput::Send(int finger, int32_t phase, Vector2f point, double timestamp)
{
    Finger& state = m_Fingers[finger];
    PlatformTouch touch;
    touch.identity = state.identity;
    touch.phase = phase;
    touch.location = point;
    // A began touch has no earlier position, so it reports its own point; other phases report
    // where the finger was at its last event.
    touch.previousLocation = phase == kTouchBegan ? point : state.location;
    touch.tapCount = state.tapCount;
    touch.timestamp = timestamp;

    // The event's set of all touches holds every touch down, the one of this event included.
    NativeTouchID allTouches[kFingerCount];
    size_t allCount = 0;
    for (const Finger& other : m_Fingers)
        if (other.identity != 0)
            allTouches[allCount++] = other.identity;

    ProcessTouchEvent(&touch, 1, allTouches, allCount);
    // Stored after the send, because the touch above needed the old location as its previous one.
    state.location = point;
}

bool TouchInput::FingerDown(int finger, Vector2f point, double timestamp)
{
    if (finger < 0 || finger >= kFingerCount || m_Fingers[finger].identity != 0)
        return false;
    Finger& state = m_Fingers[finger];
    // Suppose a tap ended at 1.0 s with count 1. A press at 1.4 s within 10 points of it gets
    // count 2, while one at 1.6 s starts again at 1. A timestamp earlier than the last tap also
    // starts a new series.
    const double sinceLastTap = timestamp - state.lastTapTime;
    const bool continuesSeries = state.hasLastTap && sinceLastTap >= 0.0 && sinceLastTap <= kMultiTapInterval &&
                                 Distance(point, state.lastTapLocation) <= kTapSlop;
    state.tapCount = continuesSeries ? state.lastTapCount + 1 : 1;
    // Identities go up by one per touch and start at 1, which keeps 0 free to mean that the finger
    // is up.
    state.identity = m_NextIdentity++;
    state.beganLocation = point;
    state.location = point;
    Send(finger, kTouchBegan, point, timestamp);
    return true;
}

bool TouchInput::FingerMove(int finger, Vector2f point, double timestamp)
{
    if (!IsFingerDown(finger))
        return false;
    Send(finger, kTouchMoved, point, timestamp);
    return true;
}

bool TouchInput::FingerUp(int finger, Vector2f point, double timestamp)
{
    if (!IsFingerDown(finger))
        return false;
    // Sent while the identity is still set, so the ending touch is part of its own event's set of
    // all touches.
    Send(finger, kTouchEnded, point, timestamp);
    Finger& state = m_Fingers[finger];
    // Only the distance between press and release counts: a long hold, or a finger that wandered
    // off and came back, is still a tap. A release 11 points away is not, and the next press then
    // has count 1.
    state.hasLastTap = Distance(point, state.beganLocation) <= kTapSlop;
    state.lastTapLocation = point;
    state.lastTapTime = timestamp;
    state.lastTapCount = state.tapCount;
    state.identity = 0;
    return true;
}

bool TouchInput::FingerCancel(int finger, Vector2f point, double timestamp)
{
    if (!IsFingerDown(finger))
        return false;
    Send(finger, kTouchCancelled, point, timestamp);
    Finger& state = m_Fingers[finger];
    // A cancelled touch breaks the series, so the next press of this finger starts at count 1
    // however soon it comes.
    state.hasLastTap = false;
    state.identity = 0;
    return true;
}

void TouchInput::CancelAll(double timestamp)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
        if (IsFingerDown(finger))
            FingerCancel(finger, m_Fingers[finger].location, timestamp);
}

bool TouchInput::MouseButton(bool down, Vector2f point, double timestamp)
{
    return down ? FingerDown(kMouseFinger, point, timestamp) : FingerUp(kMouseFinger, point, timestamp);
}

bool TouchInput::MouseMove(Vector2f point, double timestamp)
{
    return FingerMove(kMouseFinger, point, timestamp);
}

bool TouchInput::IsFingerDown(int finger) const
{
    return finger >= 0 && finger < kFingerCount && m_Fingers[finger].identity != 0;
}

void TouchInput::FeedScriptedFrame(const Host::ScriptedInput& script, uint32_t frame, double timestamp)
{
    using Kind = Host::ScriptedInputKind;
    // Finger numbers from the script are passed on as they are; the finger calls refuse those out
    // of range or out of sequence, and the rest of the frame's events still run.
    for (const Host::ScriptedInputEvent& event : script.GetEventsOfFrame(frame))
    {
        const Vector2f point(event.x, event.y);
        switch (event.kind)
        {
            case Kind::kTouchBegan: FingerDown(event.finger, point, timestamp); break;
            case Kind::kTouchMoved: FingerMove(event.finger, point, timestamp); break;
            case Kind::kTouchEnded: FingerUp(event.finger, point, timestamp); break;
            case Kind::kTouchCancelled: FingerCancel(event.finger, point, timestamp); break;
            case Kind::kMouseDown: MouseButton(true, point, timestamp); break;
            case Kind::kMouseUp: MouseButton(false, point, timestamp); break;
            case Kind::kMouseMove: MouseMove(point, timestamp); break;
            case Kind::kKeyDown:
            case Kind::kKeyUp:
                if (InputManager* input = GetInputManager())
                    input->SetKeyState(event.keyCode, event.kind == Kind::kKeyDown);
                break;
            // The device's other lines (accelerometer, keyboard, notifications) are the
            // application's.
            default: break;
        }
    }
}

TouchInput::WindowPump TouchInput::PumpWindowEvents(Host::GLSurface& window, double now)
{
    using Kind = Host::WindowEventKind;
    Host::WindowEvent event;
    while (Host::PollWindowEvent(window, event))
    {
        // A close returns before any handling, so touches that are down get no cancel from here.
        if (event.kind == Kind::kClose)
            return WindowPump::kClosed;
        // Dating an event by when it happened keeps tap intervals right when several are drained
        // at once: with now at 10.0 s, an event 0.25 s old is stamped 9.75 s.
        HandleWindowEvent(event, now - event.age);
        // Tested after the handling, so the touches are already cancelled and the keys released
        // when the caller learns that the window is hidden.
        if (event.kind == Kind::kHidden)
            return WindowPump::kHidden;
        if (event.kind == Kind::kShown)
            return WindowPump::kShown;
    }
    return WindowPump::kDrained;
}

void TouchInput::HandleWindowEvent(const Host::WindowEvent& event, double timestamp)
{
    using Kind = Host::WindowEventKind;
    const Vector2f point(event.x, event.y);
    switch (event.kind)
    {
        case Kind::kPointerDown: MouseButton(true, point, timestamp); break;
        case Kind::kPointerUp: MouseButton(false, point, timestamp); break;
        case Kind::kPointerMove: MouseMove(point, timestamp); break;
        // Keys and text belong to the input layer, which hands them on to the on-screen keyboard.
        case Kind::kKeyDown:
        case Kind::kKeyUp: HandleWindowKey(event.keyName, event.kind == Kind::kKeyDown); break;
        case Kind::kTextInput: HandleWindowText(event.text); break;
        case Kind::kFocusLost:
        case Kind::kHidden:
            // Releases that happen elsewhere never arrive: held fingers and keys let go here.
            CancelAll(timestamp);
            ReleaseAllWindowKeys();
            break;
        case Kind::kShown:
        case Kind::kClose: break;
    }
}

void TouchInput::Reset()
{
    // The identity counter is left running, so touches after a reset do not reuse the identities
    // of those before it. Tap history goes too, and the next press has count 1.
    for (Finger& finger : m_Fingers)
        finger = Finger();
}
