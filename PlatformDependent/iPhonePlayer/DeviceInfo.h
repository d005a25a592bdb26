#pragma once
// Device facts and small platform services that the engine and the script bindings ask for.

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
