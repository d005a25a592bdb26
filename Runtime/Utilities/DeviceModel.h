#pragma once
// The device's model and system version: its generation, its screen's dots per inch and whether
// the system's version lies in a range, as the graphics device's set-up, the screen and the
// on-screen keyboard ask for them.

// Computed once from the hardware model and kept.
int GetIPhoneGeneration();
float GetScreenDPI();
bool IsSystemVersionInRange(const char* from, const char* below);

// The rules behind the answers above, callable on their own.
// Device generation of a hardware model text ("iPhone4,1" gives 11); 0 for an unknown device.
int IPhoneGenerationFromModel(const char* model);
// Dots per inch: 130 on an iPad model, else 160, times the screen scale.
float ScreenDPIForModel(const char* model, float scale);
// Compares two version texts with digit runs taken as numbers ("4.10" is above "4.9"):
// negative, 0 or positive.
int CompareVersionStrings(const char* a, const char* b);

// Forgets the generation computed once, so that tests can install fakes before the next call.
void ResetDeviceModelForTests();
