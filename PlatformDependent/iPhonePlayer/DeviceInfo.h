#pragma once
// The handheld's services that the script bindings and the shell ask for: the preferred language,
// the network's reachability, the idle timer, the copy buffer and opening URLs. The system clock,
// the folders and the device model live below the engine (Runtime/Utilities).

#include <cstdint>
#include <string>

int GetSystemLanguage();
int GetInternetReachability();
void SetIdleTimerEnabled(bool allowSleep);
bool IsIdleTimerEnabled();
std::string GetCopyBuffer();
void SetCopyBuffer(const std::string& text);
void OpenURL(const std::string& url);

// The rules behind the answers above, callable on their own.
// Language number (0-39) of a preferred-language entry by its first two letters; 40 for none.
int SystemLanguageFromCode(const char* language);
// 0 not reachable, 1 through the carrier data network, 2 through a local area network.
int InternetReachabilityFromFlags(uint32_t flags);

// Forgets the values computed once (language, generation, bundle path) and the monotonic
// clock's base, so that tests can install fakes before the next first call.
void ResetDeviceInfoCachesForTests();
