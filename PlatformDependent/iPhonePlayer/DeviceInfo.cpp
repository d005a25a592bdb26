/*
 * Turns what Host reports about the device into the numbers and flags that callers expect, and
 * keeps the copy buffer in process memory. The language is worked out once and cached in an
 * atomic, while reachability and the idle timer are asked of Host on each call. The copy buffer is
 * shared between threads under its own mutex.
 */
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include <atomic>
#include <cstring>

#include "Platform/Host/Host.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DeviceModel.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/Utilities/SystemFolders.h"

namespace
{
constexpr int kUnknownLanguage = 40;
// Lies outside the range 0 to 40 of real answers, so an unknown language is cached like a known
// one.
constexpr int kNotComputed = -1;

struct LanguageCode
{
    char code[3];
    int number;
};

// Matched in this order; the first match wins.
constexpr LanguageCode kLanguageCodes[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
    {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::atomic<int> g_SystemLanguage{kNotComputed};

Mutex& CopyBufferMutex()
{
    static Mutex mutex;
    return mutex;
}
std::string& CopyBuffer()
{
    static std::string buffer;
    return buffer;
}
}

int SystemLanguageFromCode(const char* language)
{
    // Tested left to right, so a one-letter string is not read past its terminator. Later
    // characters are ignored: "en-US" and "EN" both give 10.
    if (!language || !language[0] || !language[1])
        return kUnknownLanguage;
    const char first = LowerAscii(language[0]);
    const char second = LowerAscii(language[1]);
    for (const LanguageCode& entry : kLanguageCodes)
        if (entry.code[0] == first && entry.code[1] == second)
            return entry.number;
    return kUnknownLanguage;
}

int InternetReachabilityFromFlags(uint32_t flags)
{
    const bool reachable = flags & Host::kReachabilityReachable;
    const bool connectionRequired = flags & Host::kReachabilityConnectionRequired;
    const bool cellular = flags & Host::kReachabilityCellular;
    // A link that still needs a connection counts only when it is cellular: reachable with
    // connection required gives 0, and with the cellular flag added gives 1.
    if (reachable && (!connectionRequired || cellular))
        return cellular ? 1 : 2;
    return 0;
}

int GetSystemLanguage()
{
    int language = g_SystemLanguage.load(std::memory_order_acquire);
    if (language == kNotComputed)
    {
        // No lock is held here, so threads that meet on the first call may each ask Host and store
        // their result.
        const std::vector<std::string> preferred = Host::GetPreferredLanguages();
        language = preferred.empty() ? kUnknownLanguage : SystemLanguageFromCode(preferred.front().c_str());
        g_SystemLanguage.store(language, std::memory_order_release);
    }
    return language;
}

int GetInternetReachability()
{
    uint32_t flags = 0;
    if (!Host::GetReachabilityFlags(flags))
        return 0;
    return InternetReachabilityFromFlags(flags);
}

void SetIdleTimerEnabled(bool allowSleep) { Host::SetIdleTimerDisabled(!allowSleep); }

bool IsIdleTimerEnabled() { return !Host::IsIdleTimerDisabled(); }

std::string GetCopyBuffer()
{
    // The returned copy is made before the lock is released.
    MutexLock lock(CopyBufferMutex());
    return CopyBuffer();
}

void SetCopyBuffer(const std::string& text)
{
    MutexLock lock(CopyBufferMutex());
    CopyBuffer() = text;
}

void OpenURL(const std::string& url)
{
    if (const int error = Host::OpenURL(url))
        ErrorString("OpenURL: could not record the URL '" + url + "' in the journal: " + std::strerror(error));
}

void ResetDeviceInfoCachesForTests()
{
    // The next GetSystemLanguage asks Host again.
    g_SystemLanguage.store(kNotComputed);
    ResetDeviceModelForTests();
    ResetSystemClockForTests();
    ResetSystemFoldersForTests();
}
