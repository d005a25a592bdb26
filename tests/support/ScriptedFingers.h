#pragma once
// Fingers that managed tests play through the touch layer (PlatformDependent/iPhonePlayer's
// ProcessTouchEvent), one touch callback a call, in view points with the origin top-left: a finger
// keeps one identity from its began phase to its end, and each callback lists the fingers down.

#include <cstddef>
#include <cstdint>

#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Math/Vector2f.h"

class ScriptedFingers
{
public:
    static constexpr int32_t kFingerCount = 16;

    // A finger outside 0 to 15 is ignored.
    void Touch(int32_t finger, int32_t phase, float x, float y, double timestamp)
    {
        if (finger < 0 || finger >= kFingerCount)
            return;
        if (phase == kTouchBegan)
            m_Identity[finger] = m_NextIdentity++;
        PlatformTouch touch;
        touch.identity = m_Identity[finger];
        touch.phase = phase;
        touch.location = Vector2f(x, y);
        touch.previousLocation = phase == kTouchBegan ? touch.location : m_Location[finger];
        m_Location[finger] = touch.location;
        touch.tapCount = 1;
        touch.timestamp = timestamp;
        NativeTouchID down[kFingerCount];
        size_t downCount = 0;
        for (uint64_t identity : m_Identity)
            if (identity != 0)
                down[downCount++] = identity;
        ProcessTouchEvent(&touch, 1, down, downCount);
        if (phase == kTouchEnded || phase == kTouchCancelled)
            m_Identity[finger] = 0;
    }

    // Every finger up, without callbacks; identities keep counting on.
    void Lift()
    {
        for (uint64_t& identity : m_Identity)
            identity = 0;
    }

private:
    uint64_t m_NextIdentity = 1;
    uint64_t m_Identity[kFingerCount] = {};
    Vector2f m_Location[kFingerCount];
};
