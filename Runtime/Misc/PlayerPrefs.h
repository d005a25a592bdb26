#pragma once
// Player preferences: integers under text keys, kept in the user defaults, which persist them
// across runs.

#include <string>

// Sets the integer for the key (used exactly as given). Always returns true.
bool PlayerPrefsSetInt(const std::string& key, int value);
// The integer stored under the key, or the default when the key is absent or holds anything but
// an integral number (floating-point numbers, texts and arrays read as the default).
int PlayerPrefsGetInt(const std::string& key, int defaultValue);
// Writes the preferences to storage now.
void PlayerPrefsSave();
