#pragma once
// Device facts and small platform services that the engine and the script bindings ask for.

#include <cstdint>
#include <string>

int GetProcessorCount();
// Seconds since the first call, from a monotonic clock.
double GetMonotonicSeconds();

// The rest of the device layer; bodies in DeviceInfo.cpp.
int GetSystemLanguage();
int GetIPhoneGeneration();
float GetScreenDPI();
std::string GetCachesFolderPath();
std::string GetLibraryFolderPath();
std::string GetDocumentsFolderPath();
std::string GetBundlePath();
int SetNoBackupAttribute(const char* path);
int GetInternetReachability();
void SetIdleTimerEnabled(bool allowSleep);
bool IsIdleTimerEnabled();
bool IsSystemVersionInRange(const char* from, const char* below);
std::string GetCopyBuffer();
void SetCopyBuffer(const std::string& text);
void OpenURL(const std::string& url);

// The rules behind the answers above, callable on their own.
// Language number (0-39) of a preferred-language entry by its first two letters; 40 for none.
int SystemLanguageFromCode(const char* language);
// Device generation of a hardware model text ("iPhone4,1" gives 11); 0 for an unknown device.
int IPhoneGenerationFromModel(const char* model);
// Dots per inch: 130 on an iPad model, else 160, times the screen scale.
float ScreenDPIForModel(const char* model, float scale);
// 0 not reachable, 1 through the carrier data network, 2 through a local area network.
int InternetReachabilityFromFlags(uint32_t flags);
// Compares two version texts with digit runs taken as numbers ("4.10" is above "4.9"):
// negative, 0 or positive.
int CompareVersionStrings(const char* a, const char* b);

// Forgets the values computed once (language, generation, bundle path) and the monotonic
// clock's base, so that tests can install fakes before the next first call.
void ResetDeviceInfoCachesForTests();
