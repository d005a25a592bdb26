#pragma once
// The classes the data builder can author: exactly the player's, from the player's registration
// table, so that every object written is one the player can read.

// Registers them with the class registry, initialises it and looks up the manager slots' classes.
void RegisterBuilderClasses();
// Takes the registry down again.
void CleanupBuilderClasses();
