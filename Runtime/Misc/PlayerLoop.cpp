/*
 * Runs one frame of the game as a fixed sequence and holds the state that must survive between
 * frames: hooks, re-entry guard, frame counter, requested frame rate and the present flag.
 * PlayerFrameStep stands in front of PlayerLoop: it drops the step while the player is paused and
 * acts on a quit request only after the loop has returned. In the steady state a frame is
 * presented at the start of the following step, before the frame-rate wait. Physics and network
 * managers are looked up in their slots at each use, and an absent one is skipped.
 */
#include "Runtime/Misc/PlayerLoop.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The screen's refresh rate on this platform.
constexpr int32_t kScreenRefreshRate = 60;

PlayerLoopHooks gHooks;
bool gInsidePlayerLoop = false;
// True while no finished frame waits for the next step: that step then skips the present at its
// start and presents its own frame at its end.
bool gPendingPresent = true;
int32_t gPlayerFrameCounter = 0;
// Any value below 1 sets no limit of its own; GetEffectiveTargetFrameRate turns it into 1000.
int32_t gTargetFrameRate = -1;

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

bool IsDeviceValid()
{
    return gHooks.isDeviceValid == nullptr || gHooks.isDeviceValid();
}

// Physics, network and master server: absent managers are skipped, never created.
GameManager* Slot(int32_t slot)
{
    return GetManagerSlot(slot);
}

void RunDelayedCalls(int32_t mode)
{
    // The cast is unchecked, so this slot may hold nothing but a DelayedCallManager.
    if (GameManager* manager = Slot(kDelayedCallManagerSlot))
        static_cast<DelayedCallManager*>(manager)->Update(mode);
}

void RenderCamerasAndGUI()
{
    Call(gHooks.renderOffscreenCameras);
    Call(gHooks.renderCameras);
    Call(gHooks.guiRepaint);
}
}

void SetPlayerLoopHooks(const PlayerLoopHooks* hooks)
{
    // The struct is copied, so the caller's need not outlive the call; null puts the empty hooks
    // back.
    gHooks = hooks != nullptr ? *hooks : PlayerLoopHooks();
}

const PlayerLoopHooks& GetPlayerLoopHooks()
{
    return gHooks;
}

int32_t GetPlayerFrameCounter()
{
    return gPlayerFrameCounter;
}

void ResetPlayerLoopState()
{
    // The installed hooks are kept; only the state of the run goes back to its start values.
    gInsidePlayerLoop = false;
    gPendingPresent = true;
    gPlayerFrameCounter = 0;
    gTargetFrameRate = -1;
}

int32_t GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int32_t rate)
{
    gTargetFrameRate = rate;
    // The hook receives the rate as requested, even when a vSync count decides the effective one.
    if (gHooks.targetFrameRateChanged != nullptr)
        gHooks.targetFrameRateChanged(rate);
}

int32_t GetEffectiveTargetFrameRate()
{
    int32_t rate = gTargetFrameRate;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        // A positive vSync count overrides the requested rate: a count of 2 gives 60 / 2 = 30,
        // whatever was set. With a count of 0 a request of 45 stays 45, and 5000 is cut to 1000.
        const int32_t vSyncCount = quality->GetCurrent().vSyncCount;
        if (vSyncCount > 0)
            rate = kScreenRefreshRate / vSyncCount;
    }
    if (rate < 1)
        return 1000;
    return std::min(rate, 1000);
}

void PresentPreviousFrame()
{
    Call(gHooks.presentFrame);
}

// Draws cameras and GUI without advancing time, input or scripts. Nothing is drawn on an invalid
// device, but the present still happens when asked for.
void RenderFrameOutsideLoop(bool present)
{
    if (IsDeviceValid())
        RenderCamerasAndGUI();
    if (present)
        Call(gHooks.presentFrame);
    gPendingPresent = true;
}

void UpdateMouseInsideScreen()
{
    const InputManager* input = GetInputManager();
    if (input == nullptr || gHooks.setCursorInside == nullptr)
        return;
    int32_t width = 0;
    int32_t height = 0;
    if (gHooks.getScreenSize != nullptr)
        gHooks.getScreenSize(width, height);
    const Vector2f& mouse = input->GetMousePosition();
    // Both edges count as inside, so on a screen 1024 wide x = 1024 is still in. Without a size
    // hook the screen is 0 by 0 and only the point (0, 0) passes.
    const bool inside = mouse.x >= 0.0f && mouse.x <= static_cast<float>(width) && mouse.y >= 0.0f &&
                        mouse.y <= static_cast<float>(height);
    gHooks.setCursorInside(inside);
}

void PlayerFrameStep()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    PlayerLoop();
    const InputManager* input = GetInputManager();
    if (input != nullptr && input->GetQuitRequested() && gHooks.quitPlayer != nullptr)
        gHooks.quitPlayer();
}

void PlayerLoop()
{
    // 0. A step called from inside a step is refused; the running one goes on.
    if (gInsidePlayerLoop)
    {
        ReportLogMessage("PlayerLoop called recursively!", 0, "Runtime/Misc/Player", __LINE__, kLogModeError, 0, 0);
        return;
    }
    // Cleared only on the last line of the function, so an early return added in between would
    // make every later step be refused.
    gInsidePlayerLoop = true;

    // 1-3. Present the previous frame, wait for the frame rate, advance time.
    UpdateMouseInsideScreen();
    if (!gPendingPresent)
        PresentPreviousFrame();
    TimeManager* time = GetTimeManager();
    if (time != nullptr)
    {
        time->WaitForTargetFrameRate(GetEffectiveTargetFrameRate());
        time->Update();
    }

    // 4-10. Streams, loading, per-frame caches, input, frame-start delayed calls.
    Call(gHooks.updateWebStreams);
    GetPreloadManager().UpdatePreloading();
    Call(gHooks.sceneBeginFrame);
    Call(gHooks.renderBufferGarbageCollect);
    Call(gHooks.textMeshGarbageCollect);
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->Update();
    RunDelayedCalls(kRunAtFrameStart);

    // 11-13. Fixed steps.
    if (time != nullptr && std::fabs(time->GetTimeScale()) < 0.000001f)
        if (GameManager* physics = Slot(kPhysicsManagerSlot))
            physics->RefreshWhileTimeStopped();
    // Poses are recorded once, before the first fixed step of the frame: with three steps, the
    // second and third leave them alone. A frame without a fixed step records none but still
    // interpolates.
    bool firstFixedStep = true;
    while (time != nullptr && time->StepFixedTime())
    {
        if (firstFixedStep)
            if (GameManager* physics = Slot(kPhysicsManagerSlot))
                physics->RecordInterpolationPoses();
        firstFixedStep = false;
        Call(gHooks.audioFixedUpdate);
        // Fixed behaviours and the physics-driven animations run before the physics step, so it
        // sees what they changed; the delayed calls after it see its result.
        FixedBehaviourManager::Instance().Update();
        if (gHooks.animationUpdate != nullptr)
            gHooks.animationUpdate(true);
        if (GameManager* physics = Slot(kPhysicsManagerSlot))
            physics->FixedUpdate(time->GetFixedDeltaTime());
        RunDelayedCalls(kRunAfterFixedStep);
    }
    if (GameManager* physics = Slot(kPhysicsManagerSlot))
        physics->InterpolatePoses();

    // 14-26. GUI input, Update, LateUpdate and the subsystems between them.
    const bool hadTextFieldInput = input != nullptr && input->GetTextFieldInput();
    Call(gHooks.guiDispatchInput);
    if (gHooks.updateNavigation != nullptr)
        gHooks.updateNavigation(time != nullptr ? time->GetDeltaTime() : 0.0f);
    BehaviourManager::Instance().Update();
    RunDelayedCalls(kRunAtFrameRate);
    if (gHooks.animationUpdate != nullptr)
        gHooks.animationUpdate(false);
    if (GameManager* physics = Slot(kPhysicsManagerSlot))
        physics->UpdateAfterBehaviours();
    for (int32_t slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot})
        if (GameManager* network = Slot(slot))
            network->NetworkUpdate();
    Call(gHooks.updateParticleSystems);
    LateBehaviourManager::Instance().Update();
    // The frame-rate calls get a second turn here, after the late behaviours.
    RunDelayedCalls(kRunAtFrameRate);
    Call(gHooks.audioUpdate);
    Call(gHooks.updateLegacyParticles);

    // 27-32. Renderers, skinning, script messages, the update pass.
    if (IsDeviceValid())
        if (GameManager* physics = Slot(kPhysicsManagerSlot))
            physics->BeforeRendering();
    Call(gHooks.updateAllRenderers);
    // The device is asked again before each of these graphics steps, so a loss part-way through
    // the frame is noticed at the next check.
    if (IsDeviceValid())
        Call(gHooks.updateSkinnedMeshes);
    Call(gHooks.deliverScriptMessages);
    UpdateManager::Instance().Update();
    if (IsDeviceValid())
        Call(gHooks.updateVideoTextures);

    // 33. Rendering, end-of-frame calls included, only on a usable device.
    if (IsDeviceValid())
    {
        RenderCamerasAndGUI();
        RunDelayedCalls(kRunAtFrameEnd);
        Call(gHooks.sceneEndFrame);
    }
    else
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
    }

    // 34. The first step presents its own frame and renders the next one to present.
    if (gPendingPresent)
    {
        Call(gHooks.presentFrame);
        // This second rendering leaves a frame for the next step to present. It also sets
        // gPendingPresent, so the flag must be cleared after the call; the other way round every
        // step would render twice.
        RenderFrameOutsideLoop(false);
        gPendingPresent = false;
    }

    // 35-39.
    Call(gHooks.screenManagerUpdate);
    if (input != nullptr)
        input->EndFrame();
    ++gPlayerFrameCounter;
    // Resets the axes only when text input began during this step, after the earlier reading was
    // taken; a field that already had input causes no reset.
    if (input != nullptr && input->GetTextFieldInput() && !hadTextFieldInput)
        input->ResetInputAxes();
    Call(gHooks.deliverGameCenterCallback);

    gInsidePlayerLoop = false;
}
