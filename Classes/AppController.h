#pragma once
// The application around the player: the command line, the application delegate's life-cycle
// callbacks, the start-up that ends with the first frame and the frame driver that plays the
// display link, calling the player once per refresh. Main thread only.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/ScriptedInput.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "PlatformDependent/iPhonePlayer/ShellKeyboardView.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

struct PlayerOptions
{
    std::string dataFolder; // --data: the folder that holds Data (the bundle)
    std::string homeFolder; // --home
    Host::GLSurfaceKind surfaceKind = Host::GLSurfaceKind::kHeadless;
    int32_t frames = -1; // --frames: stop after this many frame steps; below 0 runs until quit
    int32_t screenshotEvery = 0; // --screenshot-every
    std::string screenshotFolder; // --out
    std::string inputFile;        // --input: scripted touches and keys (Platform/Host/ScriptedInput.h)
    int32_t glesVersion = 0;      // --gles: 0 tries 2 then 1
    // --view-size WIDTHxHEIGHT[@SCALE]: the screen's bounds in points (portrait) and its scale;
    // unset keeps 320 x 480 points at scale 1.
    std::optional<Host::ViewSize> viewSize;
    DownloadLimits downloadLimits; // --download-limit BYTES, --download-stall-timeout SECONDS
    // --audio null|sdl: the audio kit's output; empty picks null headless and SDL2 in a window.
    std::string audioOutput;
    // --audio-capture FILE: a headless run on the null output whose clock moves by one frame
    // interval per frame; after each frame the null output mixes that interval and the mix (float
    // stereo at the output rate) is appended to FILE.
    std::string audioCapture;
};
// The audio kit output of the options: "null" or "sdl" as given, else by the surface kind.
int32_t AudioOutputForOptions(const PlayerOptions& options);
// False, with the reason in error, for an unknown option, a missing or bad value.
bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error);

// The loop rate: the target frame rate, 30 when it is 0 or less, at most 60.
int32_t GetLoopRate();
// Display-link frame intervals: at start-up from the loop rate, and after a script set a new
// target frame rate (below 1 counts as 60); both at least 1.
int32_t FrameIntervalForLoopRate(int32_t loopRate);
int32_t FrameIntervalForTargetFrameRate(int32_t targetFrameRate);

class TimeSource;

// When a window's display link fires: every frame interval after the last firing, however long
// the frame in between took, as the screen's refreshes come. A frame that took longer than the
// interval has the next one fire at once, and the schedule goes on from there (no burst of frames
// to catch up).
class RefreshSchedule
{
public:
    // Waits on the clock until the next firing, INTERVAL seconds after the last (the first comes
    // one interval after the call).
    void WaitForNextRefresh(TimeSource& clock, double interval);

private:
    double m_Next = -1.0;
};

class AppController
{
public:
    static constexpr int32_t kAccelerometerRecheckFrames = 90;
    // All four interface orientations.
    static constexpr int32_t kSupportedInterfaceOrientations = 30;

    explicit AppController(const PlayerOptions& options);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Reads the options' scripted input file, when there is one, or opens its named pipe. False,
    // with one text per bad line (each naming the file and the line), when it cannot be read or is
    // not valid.
    bool LoadScriptedInput(std::vector<std::string>& errors);

    // Prints the launch line and starts the player; returns false (the caller exits with 1) when
    // the start-up failed.
    bool ApplicationDidFinishLaunching();
    // False, with the lines printed, when the start-up or the first level fails: exit code 1.
    bool StartZentro();
    // Every script assembly of the build loaded (MonoManager::GetUnloadedAssemblies); else each
    // one that did not is named, and false.
    bool CheckScriptAssemblies();
    bool PrepareRunLoop();
    // The display link's callback: drains the window's events (the touch callbacks) into the touch
    // layer, a minimised or hidden window resigning active and a restored one becoming active
    // again, then repaints. While inactive the link still fires and counts the frame, but nothing
    // is drawn. False, without a repaint, when the window was closed.
    bool RepaintDisplayLink();
    void Repaint();
    // The input step of a repaint: nothing while the player is paused, else the touch layer closes
    // the frame's touches.
    void PlayerInputStep();
    // Runs the display link until the frame budget is used up, the player quits, or the process is
    // asked to end (SIGTERM, SIGINT, SIGHUP: the system's termination, with the quit sequence).
    // Returns the process's exit code.
    int RunDisplayLink();
    // SIGTERM, SIGINT and SIGHUP from now on ask the display link to end as the system's
    // termination does.
    static void InstallTerminationSignals();
    static bool IsTerminationRequested();
    // The first termination signal the player received, 0 when none came.
    static int TerminationSignal();

    void ApplicationDidBecomeActive();
    void ApplicationWillResignActive();
    void ApplicationDidEnterBackground();
    void ApplicationWillEnterForeground();
    void ApplicationDidReceiveMemoryWarning();
    void ApplicationWillTerminate();

    // The accelerometer: registration with the player setting's frequency and the watchdog that
    // registers again every 90 frames until samples arrive.
    void RegisterAccelerometer();
    void AccelerometerDidAccelerate(float x, float y, float z, double timestamp);
    void AccelerometerWatchdog();
    bool IsAccelerometerDelegate() const { return m_AccelerometerDelegate; }
    double GetAccelerometerInterval() const { return m_AccelerometerInterval; }

    // --audio-capture: the mix is appended to the file (closed with the controller), and the
    // player's clock becomes one that moves by the frames.
    void StartAudioCapture(std::FILE* file);

    int32_t GetFrameInterval() const { return m_FrameInterval; }
    void SetFrameInterval(int32_t interval) { m_FrameInterval = interval; }
    int32_t GetFramesRun() const { return m_FramesRun; }

private:
    // Takes the scripted pipe's new lines (printing each bad one) and gives the scripted lines
    // timed by the game's clock that are due their frame.
    void AdvanceScriptedInput(uint32_t frame);
    // Hands the touch layer the scripted events of the frame about to be run, and the device's
    // (accelerometer samples, the keyboard's edits, received notifications) to their layers.
    void FeedScriptedInput();
    void FeedScriptedDeviceEvent(const Host::ScriptedInputEvent& event, double timestamp);
    // The scripted application events (resign, active) of the frame about to run, once a frame.
    void FeedScriptedAppEvents();

    PlayerOptions m_Options;
    bool m_AccelerationReceived = false;
    bool m_AccelerometerDelegate = false;
    double m_AccelerometerInterval = 0.0;
    int32_t m_AccelerometerRecheckCounter = kAccelerometerRecheckFrames;
    int32_t m_FrameInterval = 0; // 0: no display link yet
    RefreshSchedule m_Refreshes;
    int32_t m_FramesRun = 0;
    // --audio-capture: the clock, the file and the output frames mixed so far.
    void CaptureFrameAudio();
    std::unique_ptr<TimeSource> m_CaptureClock;
    std::FILE* m_AudioCapture = nullptr;
    uint64_t m_CapturedFrames = 0;
    uint32_t m_AppEventsFrame = 0; // the last frame whose application events were fed
    // Turns the window's and the scripted file's events into touches.
    TouchInput m_Screen;
    // The on-screen keyboard: the window's text input, or the scripted file's lines.
    ShellKeyboardView m_KeyboardView;
    Host::ScriptedInput m_ScriptedInput;
};

// Installs the player's hooks (managed runtime, graphics device, classes) for these options.
void InstallPlayerServices(const PlayerOptions& options);
// The whole program: options, start-up, frame driver. Returns the exit code.
int PlayerMain(int argc, const char* const* argv);
