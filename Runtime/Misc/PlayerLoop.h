#pragma once
// One step of the running game: time, input, fixed steps, the behaviour passes, rendering and the
// present, in one fixed order that scripts, physics, animation and rendering rely on. The engine
// managers are reached through their slots and accessors; the subsystems above the engine core
// (web streams, rendering, GUI, animation, audio, particles, navigation, Game Center) through
// PlayerLoopHooks, installed by the application shell. Main thread only.

#include <cstdint>

// Every entry may be null: the step then does nothing. isDeviceValid null counts as valid.
struct PlayerLoopHooks
{
    void (*updateWebStreams)() = nullptr;
    void (*sceneBeginFrame)() = nullptr;
    void (*renderBufferGarbageCollect)() = nullptr;
    void (*textMeshGarbageCollect)() = nullptr;
    void (*audioFixedUpdate)() = nullptr;
    // insideFixedStep: the animations that follow physics (true) or the others (false).
    void (*animationUpdate)(bool insideFixedStep) = nullptr;
    void (*guiDispatchInput)() = nullptr;
    void (*updateNavigation)(float deltaTime) = nullptr;
    void (*updateParticleSystems)() = nullptr;
    void (*audioUpdate)() = nullptr;
    void (*updateLegacyParticles)() = nullptr;
    bool (*isDeviceValid)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    void (*updateSkinnedMeshes)() = nullptr;
    void (*deliverScriptMessages)() = nullptr;
    void (*updateVideoTextures)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)() = nullptr;
    void (*guiRepaint)() = nullptr;
    void (*sceneEndFrame)() = nullptr;
    void (*presentFrame)() = nullptr;
    void (*screenManagerUpdate)() = nullptr;
    void (*deliverGameCenterCallback)() = nullptr;
    // The screen's size in pixels and the screen manager's cursor-inside flag.
    void (*getScreenSize)(int32_t& width, int32_t& height) = nullptr;
    void (*setCursorInside)(bool inside) = nullptr;
    // The display-link interval after a new target frame rate.
    void (*targetFrameRateChanged)(int32_t targetFrameRate) = nullptr;
    // The player shut-down and the end of the process after a quit request (exit code 0).
    void (*quitPlayer)() = nullptr;
};
void SetPlayerLoopHooks(const PlayerLoopHooks* hooks);
const PlayerLoopHooks& GetPlayerLoopHooks();

// One repaint's step: nothing while the player is paused; else PlayerLoop, then the quit when one
// was requested.
void PlayerFrameStep();
void PlayerLoop();

int32_t GetEffectiveTargetFrameRate();
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t rate);

void PresentPreviousFrame();
void RenderFrameOutsideLoop(bool present);
void UpdateMouseInsideScreen();

int32_t GetPlayerFrameCounter();
// Start-up state of the loop (the first step presents its own frame); for a new player run.
void ResetPlayerLoopState();
