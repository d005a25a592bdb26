#pragma once
// The running level: which level of the build settings is loaded, which objects are kept across
// level changes (Object.DontDestroyOnLoad), and the activation of a level read by the loading
// thread, by load mode: single (the level replaces the scene), additive (it joins the scene) and
// first level (the main data file at start-up). Main thread only.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Object;

// --- Player level state ---
// -1 until the first level is loaded; -1 again after a level that only a stream file provides.
int32_t GetLoadedLevelIndex();
void SetLoadedLevelIndex(int32_t index);
// The build settings' name of the loaded level; empty without build settings or index.
std::string GetLoadedLevelName();
// The number of levels in the build settings (0 without them).
int32_t GetLevelCount();
// The preload manager still has operations queued or being performed.
bool IsLoadingLevel();

// Keeps the object, and everything it references, through every single-mode level change.
void DontDestroyOnLoad(Object* object);
// The same, for engine code that creates objects meant to survive.
void DontDestroyOnLoadWhilePlaying(Object* object);
// The kept objects' instance IDs, ascending.
const std::set<int32_t>& GetKeptObjects();
// Start-up: no kept objects, no level loaded.
void ResetPlayerLevelState();

// --- Level activation (called by the level operation's main-thread step) ---
void PlayerLevelLoaded(int32_t levelIndex, const std::string& levelPath, const std::vector<int32_t>& levelManagers);
void PlayerAdditiveLevelLoaded(const std::string& levelPath, const std::vector<int32_t>& loadedObjects);
void PlayerFirstLevelLoaded(const std::vector<int32_t>& levelManagers);

// What a level change asks of the layers above the engine core (graphics, physics, particles,
// scripts). Every entry may be null; the layer that owns a service installs its entry at start-up.
struct LevelChangeHooks
{
    // Before the old level is destroyed: the cameras' culling state.
    void (*flushCullingState)() = nullptr;
    void (*pauseVideoTextures)() = nullptr;
    // After the old level went: cached text meshes, render-texture surfaces, device state.
    void (*releaseGraphicsCaches)() = nullptr;
    // A full collection of the managed runtime's garbage collector.
    void (*collectManagedGarbage)() = nullptr;
    // Particle systems, legacy particles and renderers, once.
    void (*updateRenderersOnce)() = nullptr;
    // The physics manager re-applies its settings to the physics scene.
    void (*reapplyPhysicsSettings)() = nullptr;
    // The physics and legacy-particle random-number generators, seeded 1 to 5.
    void (*reseedRandomGenerators)() = nullptr;
    // The input layer's hook before the first level is entered.
    void (*beforeFirstLevelLoad)() = nullptr;
    // After the new level is in: the on-screen keyboard opened for the old level closes (done).
    void (*closeOnScreenKeyboard)() = nullptr;
    // Additive load: shift the loaded renderers' (and terrain's) lightmap indices by the current
    // lightmap count and append the loaded lightmaps to the current lightmap settings. The loaded
    // lightmap settings object is destroyed afterwards.
    void (*mergeAdditiveLightmaps)(Object& loadedLightmapSettings, const std::vector<int32_t>& loadedObjects) = nullptr;
};
// Copies the hooks; null restores the empty ones.
void SetLevelChangeHooks(const LevelChangeHooks* hooks);
const LevelChangeHooks& GetLevelChangeHooks();
