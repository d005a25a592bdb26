#include "Classes/AppController.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <unistd.h>

#include "Classes/GlesSurface.h"
#include "Classes/RegistrationTables.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/ShellState.h"
#include "Classes/WindowAndSurface.h"
#include "Platform/Host/AlertView.h"
#include "Platform/Host/Host.h"
#include "Runtime/WebStream/ZentroWebStream.h"
#include "PlatformDependent/iPhonePlayer/GameCenter.h"
#include "PlatformDependent/iPhonePlayer/GameCenterTextures.h"
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"
#include "PlatformDependent/iPhonePlayer/RemoteNotifications.h"
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Platform/StoreKit/StoreKit.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Mono/AnimationEventDispatch.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/NavMesh/NavigationRuntime.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "ScriptBindings/BindingTable.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES11Setup.h"
#include "Runtime/GfxDevice/opengles/RenderTextureGLES.h"
#include "Runtime/GfxDevice/glescommon/TextureUploadGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Screenshot.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProceduralMaterial.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
AppController* gController = nullptr;
PlayerOptions gOptions;

void Print(const char* line)
{
    fputs(line, stdout);
    fflush(stdout);
}

bool ParseCount(const char* text, int32_t minimum, int32_t maximum, int32_t& value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// --- The graphics device: the window, context and surface; it clears and presents. ---
void GetScreenSize(int32_t& width, int32_t& height);

// The statistics of the last presented frame, as the shell keeps them.
GfxDeviceStats gPresentedFrameStats;

void PresentFrameWithStats()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        gPresentedFrameStats.CopyFrom(device->GetFrameStats());
    if (GetGLView() != nullptr)
        PresentSurface(GetMainGlesSurface());
}

// The device of the surface's API: the OpenGL ES 2.0 device for API 2, the OpenGL ES 1.1 device
// for API 1; none when the window and surface cannot be made.
GfxDevice* CreatePlatformGfxDevice()
{
    WindowAndSurfaceOptions options;
    options.kind = gOptions.surfaceKind;
    options.requestedAPI = gOptions.glesVersion;
    const Host::ViewSize view = Host::GetViewSize();
    options.screenWidth = view.width;
    options.screenHeight = view.height;
    // The window is titled after the product the Data names (the player settings' product name).
    if (PlayerSettings* settings = GetPlayerSettingsPtr(); settings != nullptr && !settings->GetProductName().empty())
        options.windowTitle = settings->GetProductName();
    // No bundle entry names the orientation the shell starts in: the player settings' fixed
    // orientation, which the screen manager holds by now, stands for it.
    if (ScreenManagerIPhone* screen = GetScreenManagerIPhone())
        options.interfaceOrientation = InterfaceOrientationName(screen->GetRequestedOrientation());
    WindowAndSurface result;
    std::string error;
    if (!CreateWindowAndSurface(options, result, error))
    {
        Print(FormatString("Could not create the GL surface: %s\n", error.c_str()).c_str());
        return nullptr;
    }
    // The render manager's window rectangle follows once cameras render.
    SetScreenManagerSize(result.width, result.height);
    // Screenshots read the frame through the device.
    SetSurfacePixelReader([](int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) {
        GfxDevice* device = GetGfxDevicePtr();
        return device != nullptr && device->ReadPixels(x, y, width, height, rgba);
    });
    // The GPU samples no PVRTC here: the texture code decodes those levels for the devices.
    SetGLESPVRTCDecoder(&DecompressPVRTCLevel);
    if (result.api != 2)
    {
        SetGLESMainFramebuffer(GetDefaultFramebuffer());
        SetGLESPresentHook(&PresentFrameWithStats);
        return CreateGLES11Device();
    }
    SetGLES20MainFramebuffer(GetDefaultFramebuffer());
    SetGLES20MultisampleQuery(
        [](uint32_t framebuffer) { return CanResolveMultisampleTo(GetMainGlesSurface(), framebuffer); });
    SetGLES20ResolveHook([](uint32_t framebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer,
                            uint32_t depthTexture, uint32_t depthRenderbuffer) {
        return ResolveMultisampleToTarget(GetMainGlesSurface(), framebuffer, colorTexture, colorRenderbuffer,
                                          depthTexture, depthRenderbuffer);
    });
    SetGLES20ScreenSizeQuery(&GetScreenSize);
    SetGLES20PresentHook(&PresentFrameWithStats);
    return CreateGLES20Device();
}

bool CreateGfxDevice()
{
    SetPlatformGfxDeviceFactory(&CreatePlatformGfxDevice);
    if (!InitializeGfxDevice())
        return false;
    // The cameras' window: the surface the device draws to.
    const GlesSurface& surface = GetMainGlesSurface();
    SetRenderManagerWindowRect(Rectf(0.0f, 0.0f, static_cast<float>(surface.width), static_cast<float>(surface.height)));
    // A level change leaves every cached device state unknown.
    LevelChangeHooks hooks = GetLevelChangeHooks();
    hooks.releaseGraphicsCaches = [] {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->InvalidateState();
        TextMeshGenerator2::Flush();
    };
    hooks.flushCullingState = &FlushAllCullers;
    hooks.updateRenderersOnce = &Renderer::UpdateAllRenderers;
    SetLevelChangeHooks(&hooks);
    return true;
}

// --- Shaders and materials at graphics start-up and shut-down. ---
void InitializeGraphicsServices()
{
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    ProceduralMaterial::InstallTextureReloadHook();
    Shader::GetDefault();
    CreateSharedRendererTransform();
}

void ReleaseGraphicsServices()
{
    TextMeshGenerator2::Flush();
    DestroySharedRendererTransform();
    Zentro::Material::ClearAllCachedSheets();
    Shader::Cleanup();
}

void ClearScreen();
static void PrepareScreen(bool clear);
GfxDevice* GetDrawingDevice();

// Whether the first on-screen camera to render covers the whole screen with its own clear (a colour
// or a sky) before anything draws: the screen's clear to black would then be painted over unseen.
static bool FirstCameraCoversScreen()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return false;
    for (const PPtr<Camera>& reference : manager->GetOnscreenCameras())
    {
        const Camera* camera = reference.Resolve();
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        const Rectf& rect = camera->GetNormalizedViewportRect();
        const uint32_t clear = camera->GetClearFlags();
        return camera->GetTargetTexture().GetInstanceID() == 0 && rect.x <= 0.0f && rect.y <= 0.0f &&
               rect.GetRight() >= 1.0f && rect.y + rect.height >= 1.0f &&
               (clear == kCameraClearSolidColor || clear == kCameraClearSkybox);
    }
    return false;
}

// The screen cleared to black, then the on-screen cameras over it; the clear is left to the first
// camera when that one clears the whole screen itself.
void ClearScreenAndRenderCameras()
{
    if (GetDrawingDevice() == nullptr)
    {
        ClearScreen();
        return;
    }
    PrepareScreen(!FirstCameraCoversScreen());
    RenderCamerasOfManager();
}

// The level's renderer registry at the start and end of a frame: the renderers that stopped being
// seen hear of it; the one-frame renderers go.
void SceneBeginFrame()
{
    if (Zentro::Scene* scene = GetScene())
        scene->NotifyBecameInvisible();
}

void SceneEndFrame()
{
    if (Zentro::Scene* scene = GetScene())
        scene->ClearIntermediateRenderers();
    if (Zentro::Scene* scene = GetScene())
        scene->NotifyCulledAnimationsEndOfFrame();
}

// The device that draws: either OpenGL ES device (not a null device).
GfxDevice* GetDrawingDevice()
{
    GfxDevice* device = GetGfxDevicePtr();
    const int32_t renderer = device != nullptr ? device->GetRenderer() : 0;
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES ? device : nullptr;
}

// Until cameras render, each frame is the screen cleared to black (through the device when it draws).
void ClearScreen()
{
    PrepareScreen(true);
}

// The main framebuffer bound for drawing over the whole surface, cleared to black when CLEAR.
static void PrepareScreen(bool clear)
{
    Host::GLSurface* view = GetGLView();
    if (view == nullptr || !view->MakeCurrent())
        return;
    const GlesSurface& surface = GetMainGlesSurface();
    view->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, static_cast<uint32_t>(GetDefaultFramebuffer()));
    GfxDevice* device = GetDrawingDevice();
    if (device == nullptr)
    {
        view->Viewport(0, 0, static_cast<int>(surface.width), static_cast<int>(surface.height));
        view->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    if (device->GetRenderer() == kGfxRendererOpenGLES)
        SetGLESMainFramebuffer(GetDefaultFramebuffer());
    else
        SetGLES20MainFramebuffer(GetDefaultFramebuffer());
    device->SetViewport(0, 0, static_cast<int>(surface.width), static_cast<int>(surface.height));
    if (clear)
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
}

// The device's present ends in the shell's (PresentFrameWithStats).
void PresentFrame()
{
    if (GfxDevice* device = GetDrawingDevice())
        device->PresentFrame();
    else
        PresentFrameWithStats();
}

// The player loop's gate before its rendering steps: a device that reports itself in an invalid
// state (its context lost) skips the frame's rendering; without a device there is nothing to skip.
bool IsDrawingDeviceValid()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device == nullptr || device->IsValidState();
}

void FinishRendering()
{
    Host::GLSurface* view = GetGLView();
    if (view == nullptr || !view->MakeCurrent())
        return;
    if (GfxDevice* device = GetDrawingDevice())
        device->FinishRendering();
    else
        view->Finish();
}

void GetScreenSize(int32_t& width, int32_t& height)
{
    const GlesSurface& surface = GetMainGlesSurface();
    width = static_cast<int32_t>(surface.width);
    height = static_cast<int32_t>(surface.height);
}

void TargetFrameRateChanged(int32_t targetFrameRate)
{
    if (gController != nullptr && gController->GetFrameInterval() > 0)
        gController->SetFrameInterval(FrameIntervalForTargetFrameRate(targetFrameRate));
}

void ApplyScreenOrientationSettings(const bool allowedAutorotation[4], int32_t defaultOrientation)
{
    if (ScreenManagerIPhone* screen = GetScreenManagerIPhone())
        ApplyOrientationSettings(*screen, allowedAutorotation, defaultOrientation);
}

void ReleaseCursor(bool quitting)
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr)
        return;
    if (quitting)
    {
        screen->SetShowCursor(true);
        screen->SetLockCursor(false);
    }
    screen->SetCursorInside(false);
    screen->SetAllowCursorLock(false);
}

void SetCursorInside(bool inside)
{
    if (ScreenManagerIPhone* screen = GetScreenManagerIPhone())
        screen->SetCursorInside(inside);
}

void UpdateScreenManager()
{
    if (ScreenManagerIPhone* screen = GetScreenManagerIPhone())
        screen->Update();
}

void QuitPlayer()
{
    PlayerQuit(true);
    exit(0);
}
}

bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error)
{
    options = PlayerOptions();
    options.surfaceKind = Host::DefaultGLSurfaceKind();
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";
        const auto needValue = [&]() {
            if (!hasValue)
                error = "option " + option + " needs a value";
            return hasValue;
        };
        if (option == "--headless")
            options.surfaceKind = Host::GLSurfaceKind::kHeadless;
        else if (option == "--window")
            options.surfaceKind = Host::GLSurfaceKind::kWindow;
        else if (option == "--data" || option == "--home" || option == "--out" || option == "--input")
        {
            if (!needValue())
                return false;
            std::string& target = option == "--data"   ? options.dataFolder
                                  : option == "--home"  ? options.homeFolder
                                  : option == "--out"   ? options.screenshotFolder
                                                        : options.inputFile;
            target = value;
            ++i;
        }
        else if (option == "--frames" || option == "--screenshot-every" || option == "--gles")
        {
            if (!needValue())
                return false;
            int32_t parsed = 0;
            const bool gles = option == "--gles";
            if (!ParseCount(value, gles ? 1 : 0, gles ? 2 : 0x7FFFFFFF, parsed))
            {
                error = "option " + option + ": bad value '" + value + "'";
                return false;
            }
            (gles ? options.glesVersion : option == "--frames" ? options.frames : options.screenshotEvery) = parsed;
            ++i;
        }
        else if (option == "--view-size")
        {
            if (!needValue())
                return false;
            Host::ViewSize size;
            if (!Host::ParseViewSize(value, size))
            {
                error = "option --view-size: bad value '" + std::string(value) +
                        "' (expected WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE in points, portrait, each 1-4096, scale above 0 "
                        "and at most 4)";
                return false;
            }
            options.viewSize = size;
            ++i;
        }
        else if (option == "--audio")
        {
            if (!needValue())
                return false;
            if (std::string(value) != "null" && std::string(value) != "sdl")
            {
                error = "option --audio: bad value '" + std::string(value) + "' (expected null or sdl)";
                return false;
            }
            options.audioOutput = value;
            ++i;
        }
        else if (option == "--audio-capture")
        {
            if (!needValue())
                return false;
            options.audioCapture = value;
            ++i;
        }
        else if (option == "--download-limit" || option == "--download-stall-timeout")
        {
            if (!needValue())
                return false;
            DownloadLimits limits = options.downloadLimits;
            char* end = nullptr;
            errno = 0;
            if (option == "--download-limit")
                limits.maxBodyBytes = value[0] == '-' ? 0 : strtoull(value, &end, 10);
            else
                limits.stallTimeoutSeconds = strtod(value, &end);
            if (end == value || end == nullptr || *end != '\0' || errno != 0 || !limits.IsValid())
            {
                error = "option " + option + ": bad value '" + value + "'";
                return false;
            }
            options.downloadLimits = limits;
            ++i;
        }
        else
        {
            error = "unknown option '" + option + "'";
            return false;
        }
    }
    if (options.screenshotEvery > 0 && options.screenshotFolder.empty())
    {
        error = "--screenshot-every needs --out DIR";
        return false;
    }
    if (!options.audioCapture.empty())
    {
        if (options.surfaceKind == Host::GLSurfaceKind::kWindow || options.audioOutput == "sdl")
        {
            error = "--audio-capture runs headless on the null output";
            return false;
        }
        options.audioOutput = "null";
    }
    return true;
}

namespace
{
// Makes the paths of the options (--data, --home, --out, --input) absolute against the current
// folder, the one the player was started in: the engine makes the data folder its working folder
// once it starts, and a relative path would then name a place inside it.
void AnchorPlayerOptionPaths(PlayerOptions& options)
{
    const auto anchor = [](std::string& path) {
        if (path.empty())
            return;
        std::error_code failed;
        const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
        if (!failed)
            path = absolute.lexically_normal().string();
    };
    anchor(options.dataFolder);
    anchor(options.screenshotFolder);
    anchor(options.inputFile);
    anchor(options.audioCapture);
    // A home of "~" or "~/..." names the user's home directory wherever the player starts.
    if (options.homeFolder != "~" && !options.homeFolder.starts_with("~/"))
        anchor(options.homeFolder);
}
}

int32_t AudioOutputForOptions(const PlayerOptions& options)
{
    if (options.audioOutput == "sdl")
        return AudioKit::kOutputSDL;
    if (options.audioOutput == "null")
        return AudioKit::kOutputNoSound;
    return options.surfaceKind == Host::GLSurfaceKind::kWindow ? AudioKit::kOutputSDL : AudioKit::kOutputNoSound;
}

int32_t GetLoopRate()
{
    const int32_t target = GetTargetFrameRate();
    if (target <= 0)
        return 30;
    return target > 60 ? 60 : target;
}

int32_t FrameIntervalForLoopRate(int32_t loopRate)
{
    const int32_t interval = loopRate > 0 ? static_cast<int32_t>(60.0 / loopRate) : 1;
    return interval < 1 ? 1 : interval;
}

int32_t FrameIntervalForTargetFrameRate(int32_t targetFrameRate)
{
    return FrameIntervalForLoopRate(targetFrameRate < 1 ? 60 : targetFrameRate);
}

void RefreshSchedule::WaitForNextRefresh(TimeSource& clock, double interval)
{
    const double now = clock.Now();
    if (m_Next < 0.0)
        m_Next = now + interval;
    else if (now >= m_Next)
    {
        // The frame overran its refresh: this one fires now, the next an interval later.
        m_Next = now + interval;
        return;
    }
    // The sleep may return early; a few more make up for it (a clock that does not move while the
    // thread sleeps ends the wait rather than hanging it).
    for (int tries = 0; tries < 4; ++tries)
    {
        const double left = m_Next - clock.Now();
        if (left <= 0.0)
            break;
        clock.Sleep(left);
    }
    m_Next += interval;
}

namespace
{
// The clock of a run whose sound is captured: it moves only by the frames and by what is slept, so
// the scripts' real time, the frames and the captured mix keep in step however fast the machine
// runs.
class SteppedClock final : public TimeSource
{
public:
    double Now() override { return m_Now; }
    void Sleep(double seconds) override { m_Now += std::max(seconds, 0.0); }
    void Step(double seconds) { m_Now += seconds; }

private:
    double m_Now = 0.0;
};
}

AppController::AppController(const PlayerOptions& options) : m_Options(options)
{
    SetKeyboardView(&m_KeyboardView);
    SetTextInputReceiver(&m_KeyboardView);
    ShellKeyboardView::SetPlayerViewSource(&GetGLView);
}

AppController::~AppController()
{
    ShellKeyboardView::SetPlayerViewSource(nullptr);
    SetTextInputReceiver(nullptr);
    SetKeyboardView(nullptr);
    if (m_CaptureClock != nullptr)
        TimeManager::SetTimeSource(nullptr);
    if (m_AudioCapture != nullptr)
        std::fclose(m_AudioCapture);
}

void AppController::StartAudioCapture(std::FILE* file)
{
    m_AudioCapture = file;
    m_CaptureClock = std::make_unique<SteppedClock>();
    TimeManager::SetTimeSource(m_CaptureClock.get());
}

// One frame interval on the clock, then the frame, then the null output's mix of the time the clock
// moved (on a thread of its own, as the kit's mixer runs): sounds the frame started begin at the
// interval's start, the time the frame's scripts read.
void AppController::CaptureFrameAudio()
{
    auto& clock = static_cast<SteppedClock&>(*m_CaptureClock);
    clock.Step(std::max(m_FrameInterval, 1) / 60.0);
    PlayerFrameStep();
    AudioManager* audio = GetAudioManagerPtr();
    AudioKit::System* kit = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    int32_t rate = 0;
    if (kit == nullptr || kit->getSoftwareFormat(&rate, nullptr, nullptr) != AudioKit::kOK || rate <= 0)
        return;
    const uint64_t target = static_cast<uint64_t>(clock.Now() * rate + 0.5);
    if (target <= m_CapturedFrames)
        return;
    const uint32_t frames = static_cast<uint32_t>(target - m_CapturedFrames);
    std::vector<float> mix(static_cast<size_t>(frames) * 2);
    std::thread mixer([&] { kit->mixNullOutput(frames, mix.data()); });
    mixer.join();
    m_CapturedFrames = target;
    std::fwrite(mix.data(), sizeof(float), mix.size(), m_AudioCapture);
}

bool AppController::LoadScriptedInput(std::vector<std::string>& errors)
{
    if (m_Options.inputFile.empty())
        return true;
    return m_ScriptedInput.Load(m_Options.inputFile, &KeyNameToCode, errors);
}

bool AppController::ApplicationDidFinishLaunching()
{
    Print("-> applicationDidFinishLaunching()\n");
    return StartZentro();
}

bool AppController::StartZentro()
{
    if (!PlayerInitOrReport(Host::GetBundleFolder()) || !CheckScriptAssemblies())
        return false;
    // The next run-loop turn: the launch image has been shown for its moment.
    return PrepareRunLoop();
}

bool AppController::CheckScriptAssemblies()
{
    // Without the engine assembly or a script assembly of the build every script component is
    // left without its class: the first level would stand still on an empty screen.
    const MonoManager* manager = GetMonoManagerPtr();
    const std::vector<std::string> unloaded =
        manager != nullptr ? manager->GetUnloadedAssemblies() : std::vector<std::string>();
    for (const std::string& assembly : unloaded)
        Print(FormatString("The script assembly %s; the player cannot run without it\n", assembly.c_str()).c_str());
    if (unloaded.empty())
        return true;
    Print("   script assemblies loading failed\n");
    return false;
}

bool AppController::PrepareRunLoop()
{
    if (!PlayerLoadFirstLevel())
        return false;
    if (Host::GLSurface* view = GetGLView())
        ProbeSurfaceExtensions(*view);
    SetRunLoopPrepared(true);
    RemoveLaunchScreen();
    m_FrameInterval = FrameIntervalForLoopRate(GetLoopRate());
    RegisterAccelerometer();
    KeyboardCreateDelegate();
    Repaint();
    Repaint();
    return true;
}

bool AppController::RepaintDisplayLink()
{
    if (Host::GLSurface* view = GetGLView())
    {
        SetTouchContentScale(GetSurfaceContentScale());
        for (;;)
        {
            const TouchInput::WindowPump pump = m_Screen.PumpWindowEvents(*view, TimeManager::GetTimeSource().Now());
            if (pump == TouchInput::WindowPump::kDrained)
                break;
            if (pump == TouchInput::WindowPump::kClosed)
                return false;
            // The window shows its first time and may be shown again unhidden: only the changes count.
            if (pump == TouchInput::WindowPump::kHidden && !IsAppInactive())
                ApplicationWillResignActive();
            else if (pump == TouchInput::WindowPump::kShown && IsAppInactive())
                ApplicationDidBecomeActive();
        }
    }
    FeedScriptedAppEvents();
    if (IsAppInactive())
    {
        ++m_FramesRun;
        return true;
    }
    Repaint();
    return true;
}

void AppController::FeedScriptedAppEvents()
{
    const uint32_t frame = static_cast<uint32_t>(m_FramesRun) + 1;
    if (!m_ScriptedInput.HasInput() || frame == m_AppEventsFrame)
        return;
    m_AppEventsFrame = frame;
    AdvanceScriptedInput(frame);
    for (const Host::ScriptedInputEvent& event : m_ScriptedInput.GetEventsOfFrame(frame))
        if (event.kind == Host::ScriptedInputKind::kAppResign)
            ApplicationWillResignActive();
        else if (event.kind == Host::ScriptedInputKind::kAppActive)
            ApplicationDidBecomeActive();
}

// The timed lines due by this frame take it, by the game's clock as the frame starts (the time the
// previous frame's scripts ran at, as far as the last frame line went). A pipe's lines written so
// far are taken first; its bad lines are named as a file's are, and skipped.
void AppController::AdvanceScriptedInput(uint32_t frame)
{
    const TimeManager* time = GetTimeManager();
    std::vector<std::string> errors;
    m_ScriptedInput.Advance(frame, time != nullptr ? time->GetCurTime() : 0.0, errors);
    for (const std::string& line : errors)
        Print(FormatString("zentro-player: %s\n", line.c_str()).c_str());
}

void AppController::FeedScriptedInput()
{
    // A pipe starts empty: its lines come later.
    if (!m_ScriptedInput.HasInput())
        return;
    // The touch layer scales view points by the surface's content scale, which a recreated surface
    // may have changed.
    SetTouchContentScale(GetSurfaceContentScale());
    const uint32_t frame = static_cast<uint32_t>(m_FramesRun) + 1;
    AdvanceScriptedInput(frame);
    const double now = TimeManager::GetTimeSource().Now();
    m_Screen.FeedScriptedFrame(m_ScriptedInput, frame, now);
    for (const Host::ScriptedInputEvent& event : m_ScriptedInput.GetEventsOfFrame(frame))
        FeedScriptedDeviceEvent(event, now);
}

void AppController::FeedScriptedDeviceEvent(const Host::ScriptedInputEvent& event, double timestamp)
{
    using Kind = Host::ScriptedInputKind;
    switch (event.kind)
    {
        case Kind::kAcceleration: AccelerometerDidAccelerate(event.x, event.y, event.z, timestamp); break;
        case Kind::kKeyboardText: KeyboardScriptedText(event.text); break;
        case Kind::kKeyboardDone: KeyboardScriptedDone(); break;
        case Kind::kKeyboardOffscreen: KeyboardScriptedOffscreen(); break;
        case Kind::kKeyboardFrame: KeyboardScriptedFrame(KeyboardRect{event.x, event.y, event.z, event.w}); break;
        // The file's check made sure these are JSON objects.
        case Kind::kRemoteNotification: RecordRemoteNotificationText(event.text); break;
        case Kind::kLocalNotification: RecordLocalNotification(LocalNotificationFromJson(event.text)); break;
        // Touches, the mouse and keys are the touch layer's.
        default: break;
    }
}

void AppController::PlayerInputStep()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    CloseTouchFrame();
}

void AppController::Repaint()
{
    FeedScriptedAppEvents();
    if (IsAppInactive())
        return;
    GlesSurface& surface = GetMainGlesSurface();
    if (surface.systemColorRenderbuffer == 0 && surface.layer != nullptr)
    {
        CreateSurface(*surface.layer, surface);
        SetSurfaceRecreating(true);
        PlayerFrameStep();
        SetSurfaceRecreating(false);
        FinishRendering();
    }
    if (m_Options.screenshotEvery > 0 && m_FramesRun % m_Options.screenshotEvery == 0)
        CaptureScreenshotToPath(
            PathJoin(m_Options.screenshotFolder, FormatString("frame-%05d.png", static_cast<int>(m_FramesRun))), 1);
    // The store's answers come between frames, as the device's run loop hands them over.
    StoreKit::PumpStore();
    // Scripted events arrive as the touch callbacks of this frame would: before its input step.
    FeedScriptedInput();
    PlayerInputStep();
    if (m_AudioCapture != nullptr)
        CaptureFrameAudio();
    else
        PlayerFrameStep();
    ++m_FramesRun;
    CheckOrientationRequest();
    AccelerometerWatchdog();
}

int AppController::RunDisplayLink()
{
    while ((m_Options.frames < 0 || m_FramesRun < m_Options.frames) && !IsTerminationRequested())
    {
        // A window waits for its refreshes; headless runs the frames back to back.
        if (m_Options.surfaceKind == Host::GLSurfaceKind::kWindow)
            m_Refreshes.WaitForNextRefresh(TimeManager::GetTimeSource(), m_FrameInterval / 60.0);
        // Closing the window ends the player as the system's termination does.
        if (!RepaintDisplayLink())
            break;
    }
    // A player ended from outside says by what, so that an early end in a log is told from a
    // frame bound or a closed window.
    if (const int signal = TerminationSignal(); signal != 0)
        Print(FormatString("-> ended by signal %d (%s)\n", signal, strsignal(signal)).c_str());
    ApplicationWillTerminate();
    return 0;
}

namespace
{
std::atomic<bool> gTerminationRequested{false};
// The first termination signal that came, 0 before one did.
std::atomic<int> gTerminationSignal{0};
sem_t gTerminationSignals;
constexpr int kQuitSeconds = 20;

void RequestTermination(int signal)
{
    int none = 0;
    gTerminationSignal.compare_exchange_strong(none, signal);
    gTerminationRequested.store(true);
    sem_post(&gTerminationSignals);
}

// Once a termination signal came, the quit sequence has kQuitSeconds: a player still running then
// is stuck in something that cannot end (a thread holding what the main thread waits for, such
// as a script filter that never returns on the audio mixer's thread) and ends with a line and
// exit code 1. Further signals change nothing (timeout(1) sends its own twice).
void WatchTermination()
{
    while (sem_wait(&gTerminationSignals) != 0)
    {
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kQuitSeconds;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0)
    {
    }
    static const char line[] = "The player did not end after the termination request: ending it now\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}
}

void AppController::InstallTerminationSignals()
{
    static bool watching = false;
    if (!watching && sem_init(&gTerminationSignals, 0, 0) == 0)
    {
        watching = true;
        std::thread(&WatchTermination).detach();
    }
    struct sigaction action = {};
    action.sa_handler = &RequestTermination;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

bool AppController::IsTerminationRequested() { return gTerminationRequested.load(); }

int AppController::TerminationSignal() { return gTerminationSignal.load(); }

void AppController::ApplicationDidBecomeActive()
{
    Print("-> applicationDidBecomeActive()\n");
    if (IsAppInactive())
        PlayerSetPaused(false);
    SetAppInactive(false);
}

void AppController::ApplicationWillResignActive()
{
    Print("-> applicationWillResignActive()\n");
    PlayerSetPaused(true);
    SetAppInactive(true);
}

void AppController::ApplicationDidEnterBackground()
{
    Print("-> applicationDidEnterBackground()\n");
}

void AppController::ApplicationWillEnterForeground()
{
    Print("-> applicationWillEnterForeground()\n");
}

void AppController::ApplicationDidReceiveMemoryWarning()
{
    Print("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void AppController::ApplicationWillTerminate()
{
    Print("-> applicationWillTerminate()\n");
    PlayerQuit(true);
}

void AppController::RegisterAccelerometer()
{
    m_AccelerometerDelegate = false;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int32_t frequency = settings != nullptr ? settings->GetAccelerometerFrequency() : 0;
    if (frequency > 0)
    {
        m_AccelerometerInterval = 1.0 / frequency;
        m_AccelerometerDelegate = true;
    }
}

void AppController::AccelerometerDidAccelerate(float x, float y, float z, double timestamp)
{
    RecordAcceleration(x, y, z, timestamp);
    m_AccelerationReceived = true;
}

void AppController::AccelerometerWatchdog()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->GetAccelerometerFrequency() <= 0)
        return;
    if (m_AccelerationReceived && m_AccelerometerDelegate)
        return;
    if (m_AccelerometerRecheckCounter <= 0)
    {
        Print("-> force accelerometer registration\n");
        RegisterAccelerometer();
        m_AccelerometerRecheckCounter = kAccelerometerRecheckFrames;
    }
    --m_AccelerometerRecheckCounter;
}

void InstallPlayerServices(const PlayerOptions& options)
{
    gOptions = options;
    SetDownloadLimits(options.downloadLimits);
    // The runtime's start registers the internal calls: the table must be in place before it.
    InstallEngineInternalCalls();
    InstallAnimationEventDispatcher();
    InstallAnimationScriptHooks();
    PlayerHooks hooks;
    hooks.initializeScriptRuntime = &InitializePlayerScriptRuntime;
    hooks.registerAllClasses = &RegisterAllPlayerClasses;
    hooks.createGfxDevice = &CreateGfxDevice;
    hooks.finishRendering = &FinishRendering;
    hooks.initializeGraphicsServices = &InitializeGraphicsServices;
    hooks.releaseGraphicsServices = &ReleaseGraphicsServices;
    hooks.cleanupScriptingThreads = &CleanupScriptingThreads;
    hooks.initializeTouchInput = &InitInput;
    hooks.shutdownTouchInput = &ShutdownInput;
    hooks.createScreenManager = &CreateScreenManager;
    hooks.releaseScreenManager = &ReleaseScreenManager;
    hooks.applyOrientationSettings = &ApplyScreenOrientationSettings;
    hooks.releaseCursor = &ReleaseCursor;
    hooks.pauseAudio = &AudioManagerSetPause;
    SetPlayerHooks(&hooks);
    AudioManager::SetRequestedOutput(AudioOutputForOptions(options));
    InstallAudioScriptFilters();
    InstallScriptImageFilters();

    PlayerLoopHooks loop;
    loop.updateWebStreams = &UpdateAllWebStreams;
    loop.animationUpdate = &UpdateAnimationManager;
    loop.renderCameras = &ClearScreenAndRenderCameras;
    loop.presentFrame = &PresentFrame;
    loop.isDeviceValid = &IsDrawingDeviceValid;
    loop.getScreenSize = &GetScreenSize;
    loop.setCursorInside = &SetCursorInside;
    loop.screenManagerUpdate = &UpdateScreenManager;
    loop.deliverScriptMessages = &DeliverQueuedScriptMessages;
    loop.deliverGameCenterCallback = &DeliverGameCenterCallback;
    SetGameCenterTextureFactory(&MakeGameCenterTexture);
    loop.targetFrameRateChanged = &TargetFrameRateChanged;
    loop.quitPlayer = &QuitPlayer;
    loop.audioFixedUpdate = &AudioManagerFixedUpdate;
    loop.audioUpdate = &AudioManagerUpdate;
    loop.updateNavigation = &NavigationRuntime::Update;
    InstallPrimitiveResources();
    loop.updateAllRenderers = &Renderer::UpdateAllRenderers;
    loop.textMeshGarbageCollect = &TextMeshGenerator2::GarbageCollect;
    loop.updateSkinnedMeshes = &SkinnedMeshRenderer::UpdateAllSkinnedMeshes;
    loop.renderOffscreenCameras = &RenderOffscreenCamerasOfManager;
    SetRenderWindowRectSetter(&SetRenderManagerWindowRect);
    SetCameraRenderLoopFunction(&DoRenderLoop);
    loop.sceneBeginFrame = &SceneBeginFrame;
    loop.sceneEndFrame = &SceneEndFrame;
    loop.updateParticleSystems = &ParticleSystem::UpdateParticleSystems;
    loop.updateLegacyParticles = &ParticleEmitter::UpdateAllParticleEmitters;
    // The immediate-mode GUI: made now, so behaviours with OnGUI find its list when they enable.
    GetGUIManager();
    loop.guiDispatchInput = &GUIManagerProcessInputEvents;
    loop.guiRepaint = &GUIManagerRepaint;
    SetEmulatedMouseEventSink(&GUIManagerQueueEmulatedMouseEvent);
    SetPlayerLoopHooks(&loop);
    // The legacy particles' generators start every level with the same sequences (the physics
    // code keeps no generator of its own).
    LevelChangeHooks level = GetLevelChangeHooks();
    level.reseedRandomGenerators = &ReseedLegacyParticleRandomGenerators;
    level.closeOnScreenKeyboard = &KeyboardHideIfPresent;
    SetLevelChangeHooks(&level);
}

namespace
{
// The home serves one player at a time: two on one home would each save over the other's files and
// read the store's queue the other writes. The player holds an exclusive lock on the home's lock
// file for its whole life; the system releases it when the process ends however it ends (a kill
// too), so no lock is ever left behind. The descriptor is closed on exec: a program the player
// starts does not keep the home. False (with the line said) when another player holds the home
// or the file cannot be opened; a player that would run in a window shows the line in a message
// box too.
bool TakeHomeFolder(const std::string& home, bool windowed)
{
    auto refuse = [windowed](const std::string& why) {
        Print(("zentro-player: " + why + "\n").c_str());
        std::string sentence = why;
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        Host::ShowStartFailure("zentro-player", sentence + ".", windowed);
        return false;
    };
    // The home this process holds already (the player's main runs more than once in a test).
    static std::string s_Held;
    static int s_HeldFd = -1;
    if (s_HeldFd >= 0 && s_Held == home)
        return true;
    const std::string path = home + "/player.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return refuse(FormatString("cannot open the home's lock file '%s': %s", path.c_str(), std::strerror(errno)));
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;
        const std::string why =
            errno == EWOULDBLOCK ? FormatString("the home '%s' is in use by another player", home.c_str())
                                 : FormatString("cannot lock the home '%s': %s", home.c_str(), std::strerror(errno));
        close(fd);
        return refuse(why);
    }
    // Held until the process ends (or until it takes another home).
    if (s_HeldFd >= 0)
        close(s_HeldFd);
    s_Held = home;
    s_HeldFd = fd;
    return true;
}
} // namespace

int PlayerMain(int argc, const char* const* argv)
{
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, options, error))
    {
        Print(FormatString("zentro-player: %s\n", error.c_str()).c_str());
        return 1;
    }
    AnchorPlayerOptionPaths(options);
    if (!options.dataFolder.empty())
        Host::SetBundleFolder(options.dataFolder);
    if (!options.homeFolder.empty())
        Host::SetHomeFolder(options.homeFolder);
    if (options.viewSize)
        Host::SetViewSize(*options.viewSize);
    // The device always has a Documents folder; the scripts' saved files go there.
    const std::string documents = Host::GetDocumentsFolder();
    std::string why;
    if (!Host::MakeFolder(documents, why))
    {
        Print(FormatString("zentro-player: cannot create the folder '%s': %s\n", documents.c_str(), why.c_str()).c_str());
        return 1;
    }
    if (!options.screenshotFolder.empty() && !CreateDirectoryRecursive(options.screenshotFolder))
    {
        Print(FormatString("zentro-player: cannot create the folder '%s'\n", options.screenshotFolder.c_str()).c_str());
        return 1;
    }
    AppController controller(options);
    if (!options.audioCapture.empty())
    {
        std::FILE* capture = std::fopen(options.audioCapture.c_str(), "wb");
        if (capture == nullptr)
        {
            Print(FormatString("zentro-player: cannot write the file '%s'\n", options.audioCapture.c_str()).c_str());
            return 1;
        }
        controller.StartAudioCapture(capture);
    }
    std::vector<std::string> inputErrors;
    if (!controller.LoadScriptedInput(inputErrors))
    {
        for (const std::string& line : inputErrors)
            Print(FormatString("zentro-player: %s\n", line.c_str()).c_str());
        return 1;
    }
    // Before anything reads or writes the home's files.
    if (!TakeHomeFolder(Host::GetHomeFolder(), options.surfaceKind == Host::GLSurfaceKind::kWindow))
        return 1;
    InstallPlayerServices(options);

    gController = &controller;
    // From here a signal to end runs the quit sequence (after the start-up, at the next frame).
    AppController::InstallTerminationSignals();
    if (!controller.ApplicationDidFinishLaunching())
        return 1;
    const int code = controller.RunDisplayLink();
    gController = nullptr;
    return code;
}
