#pragma once
// The engine's view of the screen: its size in pixels, the current and the requested interface
// orientation, the orientations the device may turn to by itself, the cursor flags of desktop
// platforms and the sleep timeout. One process-wide manager, created by engine start-up. The root
// view controller answers the system's rotation questions from it and turns the GL view when the
// game asks for a fixed orientation; it reaches the view, the surface and the frame driver through
// OrientationShell. Main thread only.

#include <cstdint>
#include <vector>

struct Rectf;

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

// The handheld's screen: one fixed list-less resolution, no cursor, sleep through the idle timer.
class ScreenManagerIPhone final : public ScreenManager
{
public:
    // Orders width and height for the current orientation, sets the render window and stores the
    // size and the full-screen flag in the preferences.
    void SetResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate) override;
    std::vector<Resolution> GetResolutions() const override { return {}; }
    Resolution GetCurrentResolution() const override { return {m_Width, m_Height, 60}; }
    bool GetShowCursor() const override { return true; }
    void SetShowCursor(bool) override {}
    bool GetLockCursor() const override { return false; }
    void SetLockCursor(bool) override {}
    bool GetAllowCursorHide() const override { return true; }
    void SetAllowCursorHide(bool) override {}
    // 15 while the idle timer is enabled, else -1.
    int32_t GetSleepTimeout() const override;
    // Any value but -1 enables the idle timer.
    void SetSleepTimeout(int32_t seconds) override;
    bool GetAllowCursorLock() const override { return true; }
    void SetAllowCursorLock(bool) override {}
    float GetDPI() const override;
    // Orientations above 5 (and below 0) and the current one are ignored.
    void SetOrientation(int32_t orientation) override;

    // The root view controller's answers to the system. Before system 6: may the interface turn to
    // this orientation? From 6 on: may it turn at all, and to which orientations (the system's mask,
    // bit 1 << orientation per enabled orientation)?
    bool ShouldAutorotateToInterfaceOrientation(int32_t orientation) const;
    bool ShouldAutorotate() const;
    uint32_t GetSupportedInterfaceOrientations() const;

    // The orientation the shell's views are in; set at start-up from the bundle, then by every
    // rotation.
    int32_t GetShellOrientation() const { return m_ShellOrientation; }
    void SetShellOrientation(int32_t orientation) { m_ShellOrientation = orientation; }

private:
    int32_t m_ShellOrientation = kPortrait;
};

void CreateScreenManager();
void ReleaseScreenManager();
// The manager, or null before start-up and after shut-down.
ScreenManagerIPhone* GetScreenManager();
// The GL surface tells the manager its size when it is created. Ignored without a manager.
void SetScreenManagerSize(int32_t width, int32_t height);
// Player start-up: the four allowed-autorotation settings (portrait, portrait upside down, landscape
// right, landscape left) set or clear the mask bits 1, 2, 8 and 4 in that order, and the default
// orientation setting becomes the requested orientation.
void ApplyOrientationSettings(ScreenManager& screen, const bool allowedAutorotation[4], int32_t defaultScreenOrientation);

// Every resolution change sets the render manager's window rectangle. The rendering layer installs
// the setter; null removes it.
using RenderWindowRectSetter = void (*)(const Rectf& rect);
void SetRenderWindowRectSetter(RenderWindowRectSetter setter);

// Physical memory in MB, computed on the first successful query and kept; 0 while the query fails.
int32_t GetPhysicalMemoryMB();
// Replaces the system query (bytes of physical memory; false on failure) and forgets the kept value.
// Null restores the system query.
using PhysicalMemoryQuery = bool (*)(uint64_t& bytes);
void SetPhysicalMemoryQueryForTests(PhysicalMemoryQuery query);

// What the root view controller does to the shell around the GL view when the interface turns: the
// frame driver's state, the GL surface, the views and the launch image. The view controller of the
// player installs one; without one, orientation changes reach only the screen manager.
class OrientationShell
{
public:
    virtual ~OrientationShell() = default;

    // The first level is loaded and the frame driver runs.
    virtual bool IsRunLoopPrepared() const = 0;
    // Whether the system can be asked to look at the orientation again (system 5.0 and later).
    virtual bool CanReevaluateOrientation() const = 0;
    virtual void ReevaluateOrientation() = 0;

    virtual bool SurfaceExists() const = 0;
    virtual void DestroySurface() = 0;
    virtual void CreateSurface() = 0;
    // While set, presenting does nothing.
    virtual void SetSurfaceRecreating(bool recreating) = 0;
    virtual void RunFrameStep() = 0;
    // Lets the graphics device finish what it was given.
    virtual void FinishRendering() = 0;
    virtual void PresentSurface() = 0;

    virtual void SetViewTransform(const OrientationTransform& transform) = 0;
    virtual void SetStatusBarOrientation(int32_t orientation) = 0;
    // The on-screen keyboard hides its input views before a rotation and shows them after it.
    virtual void SetKeyboardInputViewsHidden(bool hidden) = 0;
    virtual void SetViewAnimationsEnabled(bool enabled) = 0;
    // Posts a notification by name, with the view controller as its object.
    virtual void PostNotification(const char* name) = 0;

    virtual bool IsLaunchImageShown() const = 0;
    // Called while the launch image is shown: a tablet replaces it with the image for the target
    // orientation, a phone turns and re-centres it once the rotation is over.
    virtual void LaunchImageWillRotate(int32_t toOrientation) = 0;
    virtual void LaunchImageDidRotate(int32_t orientation) = 0;
};

// Installs the shell (the caller keeps it alive); null removes it.
void SetOrientationShell(OrientationShell* shell);

// The root view controller's rotation callbacks, with the orientations the system reports.
void InterfaceWillRotate(int32_t toOrientation);
void InterfaceDidRotate(int32_t fromOrientation);
// Turns the shell's views to a fixed orientation the game asked for (1-4, others count as 1).
void ApplyOrientation(int32_t orientation);
// After every frame step: applies a pending orientation request.
void CheckOrientationRequest();
