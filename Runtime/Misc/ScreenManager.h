#pragma once
// The engine's view of the screen: its size in pixels, the current and the requested interface
// orientation, the orientations the device may turn to by itself, the cursor flags of desktop
// platforms and the sleep timeout. One process-wide manager: the platform layer creates the
// screen of its device at start-up and installs it here (SetScreenManager). Main thread only.

#include <cstdint>
#include <vector>

// Interface orientations, numbered as the handheld's system numbers them. 5 is only ever a request:
// follow the device.
enum ScreenOrientation : int32_t
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeRight = 3,
    kLandscapeLeft = 4,
    kAutoRotation = 5,
};

// The bit of orientations 1-4 in the enabled-autorotation mask.
enum AutorotationMask : int32_t
{
    kAutorotateToPortrait = 1,
    kAutorotateToPortraitUpsideDown = 2,
    kAutorotateToLandscapeRight = 4,
    kAutorotateToLandscapeLeft = 8,
};

// The mask bit of orientations 1-4; 0 for any other value.
int32_t OrientationMaskBit(int32_t orientation);
// An orientation the system reports: 1-4 as they are, anything else counts as portrait.
int32_t NormalizeInterfaceOrientation(int32_t orientation);
bool IsLandscapeOrientation(int32_t orientation);
// The player settings' default orientation (0 portrait, 1 upside down, 2 landscape right,
// 3 landscape left, 4 auto-rotation) as a requested orientation: 1, 2, 4, 3, 5; anything else 0.
int32_t RequestedOrientationFromSetting(int32_t defaultScreenOrientation);

// How the GL view is turned and sized for orientations 1-4 (others count as 1): a rotation by
// angle radians, and the screen's bounds with width and height (and x and y) swapped for landscape.
struct OrientationTransform
{
    float angle = 0.0f;
    bool swapBounds = false;
};
OrientationTransform GetOrientationTransform(int32_t orientation);

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

class ScreenManager
{
public:
    virtual ~ScreenManager() = default;

    // At the end of every player-loop step: applies a pending resolution request, then a pending
    // full-screen request.
    virtual void Update();
    virtual void SetResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate) = 0;
    virtual std::vector<Resolution> GetResolutions() const = 0;
    virtual Resolution GetCurrentResolution() const = 0;
    virtual bool GetShowCursor() const = 0;
    virtual void SetShowCursor(bool show) = 0;
    virtual bool GetLockCursor() const = 0;
    virtual void SetLockCursor(bool lock) = 0;
    // Whether the platform lets the game hide the cursor.
    virtual bool GetAllowCursorHide() const = 0;
    virtual void SetAllowCursorHide(bool allow) = 0;
    // Seconds of idle time before the screen sleeps; -1 never.
    virtual int32_t GetSleepTimeout() const = 0;
    virtual void SetSleepTimeout(int32_t seconds) = 0;
    // Whether the platform lets the game lock the cursor.
    virtual bool GetAllowCursorLock() const = 0;
    virtual void SetAllowCursorLock(bool allow) = 0;
    virtual bool GetCursorInside() const { return m_CursorInside; }
    virtual void SetCursorInside(bool inside);
    virtual int32_t GetWidth() const { return m_Width; }
    virtual int32_t GetHeight() const { return m_Height; }
    virtual float GetDPI() const = 0;
    virtual bool IsFullScreen() const { return m_IsFullScreen; }
    virtual int32_t GetScreenOrientation() const { return m_CurrentOrientation; }
    virtual void SetOrientation(int32_t orientation) = 0;

    // Stored now, applied by the next Update.
    void RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate);
    void SetIsFullScreen(bool fullScreen);
    // Enables or disables automatic rotation to the orientation of one mask bit.
    void SetAllowedOrientation(int32_t maskBit, bool enabled);
    bool IsOrientationEnabled(int32_t orientation) const;
    int32_t GetEnabledOrientations() const { return m_EnabledOrientations; }
    // Set by every SetAllowedOrientation; the view controller clears it once the system has been
    // asked to look at the orientation again.
    bool GetAllowedOrientationsChanged() const { return m_AllowedOrientationsChanged; }
    void ClearAllowedOrientationsChanged() { m_AllowedOrientationsChanged = false; }
    // 0 none, 1-4 a fixed orientation, 5 follow the device.
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    void SetRequestedOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    bool GetCursorLockAllowed() const { return m_CursorLockAllowed; }
    void SetCursorLockAllowed(bool allowed);
    // The size of a new surface, stored as it is (no preferences, no orientation rules); the first
    // size after an orientation set before any surface existed applies that orientation's resolution.
    void SetSize(int32_t width, int32_t height);

protected:
    void StoreResolution(int32_t width, int32_t height, bool fullScreen);

    // An orientation was set while there was no size yet: its resolution waits for the surface.
    bool m_ResolutionAwaitsSize = false;

    int32_t m_PendingWidth = -1;
    int32_t m_PendingHeight = -1;
    // -1 none, else 0 or 1.
    int32_t m_PendingFullScreenRequest = -1;
    int32_t m_PendingRefreshRate = -1;
    int32_t m_Reserved = 0;
    bool m_PendingFullScreen = false;
    bool m_CursorLockAllowed = true;
    bool m_CursorInside = false;
    bool m_IsFullScreen = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_EnabledOrientations = 0;
    int32_t m_CurrentOrientation = kPortrait;
    int32_t m_RequestedOrientation = kOrientationUnknown;
    bool m_AllowedOrientationsChanged = false;
};

// The installed manager, or null before start-up and after shut-down.
ScreenManager* GetScreenManager();
// The platform layer's start-up installs its screen (the caller keeps it alive); null removes it.
void SetScreenManager(ScreenManager* screen);
