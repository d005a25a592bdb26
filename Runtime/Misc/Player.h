#pragma once
// The player's start-up, pause and shut-down: from nothing to a running first level, pausing and
// resuming around the application losing the foreground, and the full tear-down at quit. The
// services above the engine core (the managed runtime, the graphics device, the screen manager,
// touches, audio) are reached through PlayerHooks, which the application shell installs before
// PlayerInit. Main thread only.

#include <cstdint>
#include <string>

// Pause states.
constexpr int32_t kPlayerRunning = 0;
constexpr int32_t kPlayerPaused = 2;

// Every entry may be null: that step then does nothing (a null creation step succeeds).
struct PlayerHooks
{
    // The managed runtime with dataFolder/Managed as its search path; prints its own failure line.
    bool (*initializeScriptRuntime)(const std::string& dataFolder) = nullptr;
    // Records every engine class with the class registry; null records the core classes only.
    void (*registerAllClasses)() = nullptr;
    // The screen manager (before the graphics device) and its release at shut-down.
    void (*createScreenManager)() = nullptr;
    void (*releaseScreenManager)() = nullptr;
    // The four allowed-autorotation flags (portrait, upside down, landscape right, landscape left)
    // and the default orientation of the player settings.
    void (*applyOrientationSettings)(const bool allowedAutorotation[4], int32_t defaultOrientation) = nullptr;
    // The graphics device with its window, context and surface.
    bool (*createGfxDevice)() = nullptr;
    // The graphics-side services of InitializeEngineGraphics (shader state, default shader,
    // built-in resource names), and their release at shut-down.
    void (*initializeGraphicsServices)() = nullptr;
    void (*releaseGraphicsServices)() = nullptr;
    // Lets the device finish the frames it was given.
    void (*finishRendering)() = nullptr;
    void (*initializeTouchInput)() = nullptr;
    void (*shutdownTouchInput)() = nullptr;
    // Pauses (true) or resumes every playing audio source.
    void (*pauseAudio)(bool paused) = nullptr;
    // Clears the screen manager's cursor-inside and cursor-lock-allowed flags; at quit the cursor
    // is also shown and unlocked.
    void (*releaseCursor)(bool quitting) = nullptr;
    // Stops every video texture.
    void (*stopVideoTextures)() = nullptr;
    // Stops the managed runtime's threads (after the engine shut-down).
    void (*cleanupScriptingThreads)() = nullptr;
};
// Copies the hooks; null restores the empty ones.
void SetPlayerHooks(const PlayerHooks* hooks);
const PlayerHooks& GetPlayerHooks();

// The whole start-up: returns true on success. On a failure the failing step's line and one of
// the fatal lines ("   engine intialization failed\n" and its kin) have been printed and false is
// returned; the caller ends the process with exit code 1 (PlayerInit does so itself).
bool PlayerInitOrReport(const std::string& bundlePath);
void PlayerInit(const std::string& bundlePath);

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath);
bool InitializeEngineNoGraphics();
bool InitializeEngineGraphics();
std::string PreloadGlobalManagers(const std::string& mainDataPath);
std::string PlayerLoadGlobalManagers(const std::string& mainDataPath);
std::string CheckGlobalManagers();
bool PlayerInitEngineGraphics();
// Every level file of the build and its shared-assets file that exists opens as a serialized file;
// otherwise the line that names the first one that does not (empty when all do).
std::string CheckLevelFiles();
// Checks the level files (CheckLevelFiles), then loads level 0 from the main data file and waits
// for it. False, with the lines printed, when a level file is damaged or level 0 cannot be loaded:
// the player would run on an empty screen, so the caller ends it with exit code 1.
bool PlayerLoadFirstLevel();

int32_t GetPlayerPause();
void SetPlayerPause(int32_t state);
// Pause state 2 or 0, then the preferences are written to storage.
void PlayerSetPaused(bool paused);
bool GetRunInBackground();
// Enabling it resumes a paused player.
void SetRunInBackground(bool run);

bool NotifyPlayerQuit();
// Sends the message to every game object (by instance ID, so receivers may destroy others).
void SendToAllGameObjects(const class MessageIdentifier& message, struct MessageData data);
// The shut-down; the process is expected to end afterwards.
void PlayerQuit(bool cleanupEverything);
void ShutdownEngine();
void CleanupAllObjects();

// The folders of the running player (empty before PlayerInitOrReport).
const std::string& GetPlayerDataFolder();
const std::string& GetPlayerManagedFolder();
