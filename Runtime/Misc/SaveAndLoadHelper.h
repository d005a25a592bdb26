#pragma once
// The steps a level change is made of: filling the level-manager slots from a loaded level,
// destroying the running level's objects, and integrating and waking a level's loaded objects.
// Main thread only, inside a preload step or the start-up wait.

#include <cstdint>
#include <string>
#include <vector>

// Fills every level-manager slot (18-22) whose class can be made: with the one loaded manager of
// the slot's class (the first one, with a report, when several are), else a new manager of that
// class with default settings. An ID that does not name a game manager is reported and ignored.
void AssignLevelManagers(const std::vector<int32_t>& levelManagers);

// Destroys every game object that is neither persistent nor kept (DontSave), then the managers
// in the level-manager slots, and lets the physics manager rebuild its scene.
void DestroyWorldObjects();

// Destroys the managers in the slots that hold level managers.
void DestroyLevelManagers();

// Enters every object waiting in the persistent manager's integration list into the instance-ID
// map, closes the level file (unless it was loaded from memory) and wakes the objects.
void FinishLevelIntegration(const std::string& levelPath);
