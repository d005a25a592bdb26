#pragma once
// This machine's touch screen: turns finger and mouse events of the player's window, or of a
// scripted input file, into platform touches for the touch layer (ProcessTouchEvent), one touch
// callback per event, as the handheld's system delivers them. It gives each touch its identity, its
// previous location and its tap count, and keeps the set of all touches down. The mouse is one
// finger (finger 0) while its left button is held; moving it without the button does nothing.
// Scripted key events go to the input manager, the window's keys and typed text to the input layer
// (Runtime/Input/TextInputReceiver.h). Main thread only.
//
// Tap counts: a touch begins a new series (tap count 1) unless the previous touch of the same finger
// was a tap (it ended, not cancelled, within kTapSlop points of where it began) that ended at most
// kMultiTapInterval seconds before and within kTapSlop points of where this one begins; then its
// count is one more than that tap's. A touch keeps its count for its whole life.

#include <cstdint>

#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Math/Vector2f.h"

namespace Host
{
class GLSurface;
class ScriptedInput;
struct WindowEvent;
}

class TouchInput
{
public:
    // Fingers the screen tells apart: more than the touch layer's 16 slots, so that extra fingers
    // reach it and are refused there.
    static constexpr int kFingerCount = 32;
    static constexpr int kMouseFinger = 0;
    static constexpr double kMultiTapInterval = 0.5;
    static constexpr float kTapSlop = 10.0f;

    // Points in the GL view (origin top-left, y downward); timestamps in seconds. Each returns false
    // and does nothing for a finger outside 0-31 or an event that does not fit the finger's state
    // (down while down, a move or an end while up).
    bool FingerDown(int finger, Vector2f point, double timestamp);
    bool FingerMove(int finger, Vector2f point, double timestamp);
    bool FingerUp(int finger, Vector2f point, double timestamp);
    bool FingerCancel(int finger, Vector2f point, double timestamp);
    // The window lost the pointer or the focus: every touch down is cancelled.
    void CancelAll(double timestamp);

    // The left mouse button and the pointer's moves, as finger 0.
    bool MouseButton(bool down, Vector2f point, double timestamp);
    bool MouseMove(Vector2f point, double timestamp);

    bool IsFingerDown(int finger) const;

    // Hands the scripted events of one frame (counted from 1) over, in file order, each stamped with
    // the given time. Call it before that frame's input step.
    void FeedScriptedFrame(const Host::ScriptedInput& script, uint32_t frame, double timestamp);

    // What stopped a pump of the window's events.
    enum class WindowPump : uint8_t
    {
        kDrained, // the queue is empty
        kClosed,  // the window was closed
        kHidden,  // the window was minimised or hidden (the application resigns active)
        kShown,   // the window was restored or shown (the application becomes active)
    };
    // Takes the events the window holds (none headless), in order, as the run loop's drain before
    // a repaint delivers them: the left button and the pointer as finger 0 (mapped from the window
    // to the view), keys and text to the input layer, a lost focus or a hidden window cancels every touch.
    // Each event is stamped with now minus its age. Stops at a close, a hide or a show, which are
    // the application's to act on; the events behind it stay in the queue for the next pump.
    WindowPump PumpWindowEvents(Host::GLSurface& window, double now);
    // One of those events.
    void HandleWindowEvent(const Host::WindowEvent& event, double timestamp);

    // Forgets every finger, with no events.
    void Reset();

private:
    struct Finger
    {
        NativeTouchID identity = 0;
        Vector2f location;
        Vector2f beganLocation;
        int32_t tapCount = 0;
        // The last tap of this finger, for the next touch's count.
        bool hasLastTap = false;
        Vector2f lastTapLocation;
        double lastTapTime = 0.0;
        int32_t lastTapCount = 0;
    };

    void Send(int finger, int32_t phase, Vector2f point, double timestamp);

    Finger m_Fingers[kFingerCount];
    NativeTouchID m_NextIdentity = 1;
};
