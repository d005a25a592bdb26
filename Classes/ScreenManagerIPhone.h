#pragma once
// The handheld's screen manager and the root view controller's side of the screen: created by engine
// start-up, which installs it as the engine's screen (Runtime/Misc/ScreenManager.h). The root view
// controller answers the system's rotation questions from it and turns the GL view when the game
// asks for a fixed orientation; it reaches the view, the surface and the frame driver through
// OrientationShell. Main thread only.

#include <cstdint>

#include "Runtime/Misc/ScreenManager.h"

struct Rectf;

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
ScreenManagerIPhone* GetScreenManagerIPhone();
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
