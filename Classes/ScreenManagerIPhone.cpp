/*
 * Keeps the handheld's resolution, orientation and sleep setting in step with the interface, and
 * turns the GL view when the game asks for a fixed orientation. A turn by the system arrives as
 * InterfaceWillRotate, which records the target in the manager, then InterfaceDidRotate, which
 * reads it back and refits resolution and surface. A request by the game goes through
 * CheckOrientationRequest to ApplyOrientation, which does the whole turn itself. The manager, the
 * shell and the rectangle setter are file-wide pointers that may be null, so the rotation
 * functions check them first.
 */
#include "Classes/ScreenManagerIPhone.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/DeviceModel.h"

namespace
{
ScreenManagerIPhone* gScreenManager = nullptr;
RenderWindowRectSetter gRenderWindowRectSetter = nullptr;
OrientationShell* gShell = nullptr;

// While the idle timer runs the handheld sleeps after its own fixed delay.
constexpr int32_t kIdleTimerSleepSeconds = 15;

// sysconf returns -1 when it cannot tell a value; bytes is left untouched then.
bool QuerySystemPhysicalMemory(uint64_t& bytes)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return false;
    // Each factor is widened before the multiplication: 1048576 pages of 4096 bytes are 2^32
    // bytes, more than a 32-bit long can hold.
    bytes = uint64_t(pages) * uint64_t(pageSize);
    return true;
}

std::atomic<PhysicalMemoryQuery> gPhysicalMemoryQuery{&QuerySystemPhysicalMemory};
// 0 until a query succeeded.
std::atomic<int32_t> gPhysicalMemoryMB{0};

// Animations are off while the launch image is up or the interface turns without the system's own
// animation.
bool ShouldSuppressViewAnimations(const OrientationShell& shell)
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Missing settings count as using the system's autorotation, so then only the launch image
    // suppresses animations.
    const bool useOSAutorotation = settings == nullptr || settings->GetUseOSAutorotation();
    return shell.IsLaunchImageShown() || !useOSAutorotation;
}

// A new surface for the other aspect, drawn twice so that the first frame shown after the turn is
// complete, then presented.
void RenderIntoRecreatedSurface(OrientationShell& shell)
{
    // Presents do nothing while this is set, so neither of the two frames is shown by itself. It
    // has to be cleared before PresentSurface, or that call would do nothing as well.
    shell.SetSurfaceRecreating(true);
    shell.RunFrameStep();
    shell.RunFrameStep();
    shell.FinishRendering();
    shell.SetSurfaceRecreating(false);
    shell.PresentSurface();
}
}

// The caller's order of width and height does not matter: 320 x 480 is stored as 480 x 320 in
// landscape and as 320 x 480 in portrait. For any other orientation value, such as kAutoRotation,
// the size passed in is dropped and the current one is stored again.
void ScreenManagerIPhone::SetResolution(int32_t width, int32_t height, bool fullScreen, int32_t /*refreshRate*/)
{
    int32_t storedWidth = m_Width;
    int32_t storedHeight = m_Height;
    if (m_CurrentOrientation == kPortrait || m_CurrentOrientation == kPortraitUpsideDown)
    {
        storedWidth = std::min(width, height);
        storedHeight = std::max(width, height);
    }
    else if (IsLandscapeOrientation(m_CurrentOrientation))
    {
        storedWidth = std::max(width, height);
        storedHeight = std::min(width, height);
    }
    StoreResolution(storedWidth, storedHeight, fullScreen);

    // From here on the members are read, not the arguments, so the rectangle and the preferences
    // get the ordered size.
    if (gRenderWindowRectSetter != nullptr)
        gRenderWindowRectSetter(Rectf(0.0f, 0.0f, float(m_Width), float(m_Height)));

    PlayerPrefsSetInt("Screenmanager Resolution Width", m_Width);
    PlayerPrefsSetInt("Screenmanager Resolution Height", m_Height);
    PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", m_IsFullScreen ? 1 : 0);
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsIdleTimerEnabled() ? kIdleTimerSleepSeconds : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t seconds)
{
    // Only on or off survives: 60 enables the timer, and GetSleepTimeout then returns 15, not 60.
    SetIdleTimerEnabled(seconds != -1);
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetScreenDPI();
}

void ScreenManagerIPhone::SetOrientation(int32_t orientation)
{
    if (orientation == m_CurrentOrientation || orientation < 0 || orientation > kAutoRotation)
        return;
    // Set before SetResolution, which reads it to order the size.
    m_CurrentOrientation = orientation;
    // The start-up applies the settings' orientation before the GL surface exists: a 0 x 0 size
    // would be stored (and saved in the preferences) for it, so the resolution waits for the size.
    if (m_Width <= 0 || m_Height <= 0)
    {
        m_ResolutionAwaitsSize = true;
        return;
    }
    SetResolution(m_Width, m_Height, true, 60);
}

bool ScreenManagerIPhone::ShouldAutorotateToInterfaceOrientation(int32_t orientation) const
{
    // The enabled orientations count only under kAutoRotation; a fixed request allows that single
    // orientation, enabled or not.
    if (m_RequestedOrientation == kAutoRotation)
        return IsOrientationEnabled(orientation);
    return orientation == m_RequestedOrientation;
}

bool ScreenManagerIPhone::ShouldAutorotate() const
{
    return m_RequestedOrientation == kAutoRotation;
}

uint32_t ScreenManagerIPhone::GetSupportedInterfaceOrientations() const
{
    // With portrait (1) and landscape left (4) enabled the mask is 2 | 16 = 18. Bit 0 stays clear
    // because the loop starts at kPortrait.
    uint32_t mask = 0;
    for (int32_t orientation = kPortrait; orientation <= kLandscapeLeft; ++orientation)
        if (IsOrientationEnabled(orientation))
            mask |= 1u << orientation;
    return mask;
}

void CreateScreenManager()
{
    if (gScreenManager == nullptr)
    {
        gScreenManager = new ScreenManagerIPhone();
        SetScreenManager(gScreenManager);
    }
}

void ReleaseScreenManager()
{
    // Uninstalled before the delete, so that the engine is not left with a pointer to a freed
    // object.
    SetScreenManager(nullptr);
    delete gScreenManager;
    gScreenManager = nullptr;
}

ScreenManagerIPhone* GetScreenManagerIPhone()
{
    return gScreenManager;
}

void SetScreenManagerSize(int32_t width, int32_t height)
{
    if (gScreenManager != nullptr)
        gScreenManager->SetSize(width, height);
}

void ApplyOrientationSettings(ScreenManager& screen, const bool allowedAutorotation[4], int32_t defaultScreenOrientation)
{
    // The settings name the landscape orientations the other way round from the interface values.
    static constexpr int32_t kSettingBits[] = {kAutorotateToPortrait, kAutorotateToPortraitUpsideDown,
                                               kAutorotateToLandscapeLeft, kAutorotateToLandscapeRight};
    // A false entry clears its bit, so earlier permissions do not survive: {true, false, true,
    // false} sets bits 1 and 8 and clears 2 and 4.
    for (int i = 0; i < 4; ++i)
        screen.SetAllowedOrientation(kSettingBits[i], allowedAutorotation[i]);
    screen.SetRequestedOrientation(RequestedOrientationFromSetting(defaultScreenOrientation));
}

void SetRenderWindowRectSetter(RenderWindowRectSetter setter)
{
    gRenderWindowRectSetter = setter;
}

// A failed query is not kept, so the next call tries again.
int32_t GetPhysicalMemoryMB()
{
    const int32_t kept = gPhysicalMemoryMB.load();
    if (kept != 0)
        return kept;
    uint64_t bytes = 0;
    if (!gPhysicalMemoryQuery.load()(bytes))
        return 0;
    // The shift divides by 1048576, so 536870912 bytes give 512; the cap keeps the cast to int32_t
    // in range.
    const uint64_t megabytes = std::min<uint64_t>(bytes >> 20, INT32_MAX);
    gPhysicalMemoryMB.store(int32_t(megabytes));
    return int32_t(megabytes);
}

void SetPhysicalMemoryQueryForTests(PhysicalMemoryQuery query)
{
    gPhysicalMemoryQuery.store(query != nullptr ? query : &QuerySystemPhysicalMemory);
    // Without this reset GetPhysicalMemoryMB would go on returning the old query's result.
    gPhysicalMemoryMB.store(0);
}

void SetOrientationShell(OrientationShell* shell)
{
    gShell = shell;
}

void InterfaceWillRotate(int32_t toOrientation)
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr)
        return;
    const int32_t target = NormalizeInterfaceOrientation(toOrientation);
    // Stored even without a shell: InterfaceDidRotate takes the new orientation from here, as its
    // own argument is only the old one.
    screen->SetShellOrientation(target);
    if (gShell == nullptr)
        return;
    gShell->PostNotification("kZentroViewWillRotate");
    if (ShouldSuppressViewAnimations(*gShell))
        gShell->SetViewAnimationsEnabled(false);
    if (gShell->IsLaunchImageShown())
        gShell->LaunchImageWillRotate(target);
}

void InterfaceDidRotate(int32_t fromOrientation)
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr)
        return;
    const int32_t current = screen->GetShellOrientation();
    if (gShell != nullptr && gShell->IsLaunchImageShown())
        gShell->LaunchImageDidRotate(current);

    screen->SetOrientation(current);
    if (gShell == nullptr)
        return;

    // Only a change between portrait and landscape alters the surface's shape: a turn from 1 to 4
    // recreates it, one from 3 to 4 keeps it.
    if (IsLandscapeOrientation(NormalizeInterfaceOrientation(fromOrientation)) != IsLandscapeOrientation(current) &&
        gShell->SurfaceExists())
    {
        gShell->DestroySurface();
        gShell->CreateSurface();
        if (gShell->IsRunLoopPrepared())
            RenderIntoRecreatedSurface(*gShell);
    }
    if (ShouldSuppressViewAnimations(*gShell))
        gShell->SetViewAnimationsEnabled(true);
    gShell->PostNotification("kZentroViewDidRotate");
}

void ApplyOrientation(int32_t orientation)
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr)
        return;
    const int32_t target = NormalizeInterfaceOrientation(orientation);
    if (gShell == nullptr)
    {
        screen->SetOrientation(target);
        screen->SetShellOrientation(target);
        return;
    }

    // Drawing already handed to the graphics device is finished before the view and surface change
    // under it.
    if (gShell->IsRunLoopPrepared())
        gShell->FinishRendering();

    gShell->SetKeyboardInputViewsHidden(true);
    gShell->SetViewTransform(GetOrientationTransform(target));
    gShell->SetStatusBarOrientation(target);
    screen->SetOrientation(target);
    // The shell orientation still holds the orientation being left, which is why it is written
    // last. At start-up CreateWindowAndSurface has already set it to the target, so no surface is
    // recreated then.
    if (gShell->SurfaceExists() && IsLandscapeOrientation(target) != IsLandscapeOrientation(screen->GetShellOrientation()))
    {
        gShell->DestroySurface();
        gShell->CreateSurface();
        RenderIntoRecreatedSurface(*gShell);
    }
    gShell->SetKeyboardInputViewsHidden(false);
    screen->SetShellOrientation(target);
}

// Runs repeatedly, so a fulfilled request must not be applied again: ApplyOrientation records the
// target as the shell orientation, and the comparison below then finds no difference.
void CheckOrientationRequest()
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr)
        return;
    const int32_t requested = screen->GetRequestedOrientation();
    if (requested == kAutoRotation)
    {
        // The change flag is cleared only once the system was asked. While the shell is absent or
        // cannot ask, it stays set for a later step.
        if (gShell != nullptr && gShell->CanReevaluateOrientation() && screen->GetAllowedOrientationsChanged())
        {
            gShell->ReevaluateOrientation();
            screen->ClearAllowedOrientationsChanged();
        }
        return;
    }
    // 0 is no request; only a fixed orientation is applied.
    if (requested >= kPortrait && requested <= kLandscapeLeft && requested != screen->GetShellOrientation())
        ApplyOrientation(requested);
}
