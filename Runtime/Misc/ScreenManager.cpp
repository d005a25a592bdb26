/*
 * Keeps the screen's size, full-screen state, allowed orientations and cursor state, and converts
 * between orientation values. Requests for a new resolution or mode are only recorded; Update
 * carries them out later through SetResolution.
 */
#include "Runtime/Misc/ScreenManager.h"

namespace
{
ScreenManager* gScreenManager = nullptr;
}

int32_t OrientationMaskBit(int32_t orientation)
{
    switch (orientation)
    {
        case kPortrait: return kAutorotateToPortrait;
        case kPortraitUpsideDown: return kAutorotateToPortraitUpsideDown;
        case kLandscapeRight: return kAutorotateToLandscapeRight;
        case kLandscapeLeft: return kAutorotateToLandscapeLeft;
        default: return 0;
    }
}

// Relies on the four fixed orientations being consecutive values from kPortrait to kLandscapeLeft;
// anything outside becomes portrait.
int32_t NormalizeInterfaceOrientation(int32_t orientation)
{
    return orientation >= kPortrait && orientation <= kLandscapeLeft ? orientation : kPortrait;
}

bool IsLandscapeOrientation(int32_t orientation)
{
    return orientation == kLandscapeRight || orientation == kLandscapeLeft;
}

int32_t RequestedOrientationFromSetting(int32_t defaultScreenOrientation)
{
    // Indexed by the setting: 2 gives kLandscapeLeft and 4 gives kAutoRotation, while 5 is
    // rejected below.
    static constexpr int32_t kRequested[] = {kPortrait, kPortraitUpsideDown, kLandscapeLeft, kLandscapeRight,
                                             kAutoRotation};
    if (defaultScreenOrientation < 0 || defaultScreenOrientation > 4)
        return kOrientationUnknown;
    return kRequested[defaultScreenOrientation];
}

// Angles are in radians: a half turn for upside down and a quarter turn either way for landscape,
// where the flag is also set.
OrientationTransform GetOrientationTransform(int32_t orientation)
{
    switch (orientation)
    {
        case kPortraitUpsideDown: return {3.1415927f, false};
        case kLandscapeRight: return {1.5707964f, true};
        case kLandscapeLeft: return {-1.5707964f, true};
        default: return {0.0f, false};
    }
}

void ScreenManager::Update()
{
    // -1 in either dimension means that no request is waiting. The resolution goes first, so the
    // full-screen request below is compared with the mode it leaves behind.
    if (m_PendingWidth != -1 && m_PendingHeight != -1)
    {
        SetResolution(m_PendingWidth, m_PendingHeight, m_PendingFullScreen, m_PendingRefreshRate);
        m_PendingWidth = -1;
        m_PendingHeight = -1;
    }
    if (m_PendingFullScreenRequest != -1)
    {
        SetIsFullScreen(m_PendingFullScreenRequest != 0);
        m_PendingFullScreenRequest = -1;
    }
}

void ScreenManager::SetCursorInside(bool inside)
{
    m_CursorInside = inside;
    // Sets the unchanged wish again so that it is applied with the new inside state.
    SetShowCursor(GetShowCursor());
}

// A second request before the next Update replaces the first.
void ScreenManager::RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate)
{
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_PendingFullScreen = fullScreen;
    m_PendingRefreshRate = refreshRate;
}

void ScreenManager::SetIsFullScreen(bool fullScreen)
{
    if (fullScreen != m_IsFullScreen)
        SetResolution(m_Width, m_Height, fullScreen, 0);
}

void ScreenManager::SetAllowedOrientation(int32_t maskBit, bool enabled)
{
    // Set on every call, even when the mask stays the same.
    m_AllowedOrientationsChanged = true;
    if (enabled)
        m_EnabledOrientations |= maskBit;
    else
        m_EnabledOrientations &= ~maskBit;
}

bool ScreenManager::IsOrientationEnabled(int32_t orientation) const
{
    const int32_t bit = OrientationMaskBit(orientation);
    // Values without a bit of their own, such as kAutoRotation, count as not enabled.
    return bit != 0 && (m_EnabledOrientations & bit) != 0;
}

void ScreenManager::SetCursorLockAllowed(bool allowed)
{
    m_CursorLockAllowed = allowed;
    // Withdrawing permission also releases a current lock; granting it does not lock the cursor.
    if (!allowed)
        SetLockCursor(false);
}

void ScreenManager::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    // A size with a zero dimension keeps the wait going. The flag is cleared before SetResolution,
    // so the deferred call happens once.
    if (m_ResolutionAwaitsSize && width > 0 && height > 0)
    {
        m_ResolutionAwaitsSize = false;
        SetResolution(width, height, true, 60);
    }
}

// Only records the values; it does not switch the mode itself.
void ScreenManager::StoreResolution(int32_t width, int32_t height, bool fullScreen)
{
    m_Width = width;
    m_Height = height;
    // Kept so that the getter, the preference and the next full-screen request agree.
    m_IsFullScreen = fullScreen;
}

ScreenManager* GetScreenManager()
{
    return gScreenManager;
}

void SetScreenManager(ScreenManager* screen)
{
    // The previous manager is not deleted, so its lifetime is the caller's concern.
    gScreenManager = screen;
}
