#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Platform/Host/Host.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int kUnknownLanguage = 40;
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

struct ModelGeneration
{
    const char* model;
    bool isPrefix;
    int generation;
};

// Matched in this order; families without a row of their own come after.
constexpr ModelGeneration kModelGenerations[] = {
    {"iPhone1,1", false, 1}, {"iPhone1,2", false, 2}, {"iPhone2,1", false, 3}, {"iPhone3,", true, 8},
    {"iPhone4,", true, 11},  {"iPhone5,", true, 13},  {"iPod1,1", false, 4},   {"iPod2,1", false, 5},
    {"iPod3,1", false, 6},   {"iPod4,1", false, 9},   {"iPod5,", true, 14},    {"iPad1,1", false, 7},
    {"iPad2,", true, 10},    {"iPad3,", true, 12},    {"iPhone", true, 10001}, {"iPad", true, 10002},
    {"iPod", true, 10003},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::atomic<int> g_SystemLanguage{kNotComputed};
std::atomic<int> g_Generation{kNotComputed};
std::atomic<uint64_t> g_MonotonicBase{0};

Mutex& BundlePathMutex()
{
    static Mutex mutex;
    return mutex;
}
bool g_BundlePathRead = false;
std::string g_BundlePath;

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
    if (!language || !language[0] || !language[1])
        return kUnknownLanguage;
    const char first = LowerAscii(language[0]);
    const char second = LowerAscii(language[1]);
    for (const LanguageCode& entry : kLanguageCodes)
        if (entry.code[0] == first && entry.code[1] == second)
            return entry.number;
    return kUnknownLanguage;
}

int IPhoneGenerationFromModel(const char* model)
{
    if (!model)
        return 0;
    const std::string_view text(model);
    for (const ModelGeneration& entry : kModelGenerations)
        if (entry.isPrefix ? text.starts_with(entry.model) : text == entry.model)
            return entry.generation;
    return 0;
}

float ScreenDPIForModel(const char* model, float scale)
{
    const float dpi = model && std::string_view(model).starts_with("iPad") ? 130.0f : 160.0f;
    // A screen that gives no usable scale counts as scale 1.
    return dpi * (std::isfinite(scale) && scale > 0.0f ? scale : 1.0f);
}

int InternetReachabilityFromFlags(uint32_t flags)
{
    const bool reachable = flags & Host::kReachabilityReachable;
    const bool connectionRequired = flags & Host::kReachabilityConnectionRequired;
    const bool cellular = flags & Host::kReachabilityCellular;
    if (reachable && (!connectionRequired || cellular))
        return cellular ? 1 : 2;
    return 0;
}

int CompareVersionStrings(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    while (*a && *b)
    {
        if (IsDigit(*a) && IsDigit(*b))
        {
            // Digit runs compare by value: without leading zeros, the longer run is larger,
            // and runs of one length compare digit by digit. No run can overflow.
            while (*a == '0' && IsDigit(a[1]))
                ++a;
            while (*b == '0' && IsDigit(b[1]))
                ++b;
            const char* runA = a;
            const char* runB = b;
            while (IsDigit(*a))
                ++a;
            while (IsDigit(*b))
                ++b;
            const ptrdiff_t lengthA = a - runA;
            const ptrdiff_t lengthB = b - runB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            if (const int order = std::strncmp(runA, runB, size_t(lengthA)))
                return order < 0 ? -1 : 1;
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
    if (*a == *b)
        return 0;
    return *a ? 1 : -1;
}

int GetProcessorCount() { return Host::ProcessorCount(); }

double GetMonotonicSeconds()
{
    uint64_t base = g_MonotonicBase.load(std::memory_order_acquire);
    if (base == 0)
    {
        const uint64_t first = Host::MonotonicNanoseconds();
        if (g_MonotonicBase.compare_exchange_strong(base, first, std::memory_order_acq_rel))
            base = first;
    }
    // Read after the base is fixed, so the difference never goes below zero.
    const uint64_t now = Host::MonotonicNanoseconds();
    return now > base ? double(now - base) * 1e-9 : 0.0;
}

int GetSystemLanguage()
{
    int language = g_SystemLanguage.load(std::memory_order_acquire);
    if (language == kNotComputed)
    {
        const std::vector<std::string> preferred = Host::GetPreferredLanguages();
        language = preferred.empty() ? kUnknownLanguage : SystemLanguageFromCode(preferred.front().c_str());
        g_SystemLanguage.store(language, std::memory_order_release);
    }
    return language;
}

int GetIPhoneGeneration()
{
    int generation = g_Generation.load(std::memory_order_acquire);
    if (generation == kNotComputed)
    {
        generation = IPhoneGenerationFromModel(Host::GetHardwareModel().c_str());
        g_Generation.store(generation, std::memory_order_release);
    }
    return generation;
}

float GetScreenDPI() { return ScreenDPIForModel(Host::GetHardwareModel().c_str(), Host::GetScreenScale()); }

std::string GetCachesFolderPath() { return Host::GetCachesFolder(); }
std::string GetLibraryFolderPath() { return Host::GetLibraryFolder(); }
std::string GetDocumentsFolderPath() { return Host::GetDocumentsFolder(); }

std::string GetBundlePath()
{
    MutexLock lock(BundlePathMutex());
    if (!g_BundlePathRead)
    {
        g_BundlePath = Host::GetBundleFolder();
        g_BundlePathRead = true;
        if (g_BundlePath.empty())
            ErrorString("The application bundle folder is unknown: the running executable's folder could not be read");
    }
    return g_BundlePath;
}

int SetNoBackupAttribute(const char* path)
{
    if (!path)
    {
        ErrorString("SetNoBackupAttribute: no file path given");
        errno = EINVAL;
        return -1;
    }
    const uint8_t exclude = 1;
    return Host::SetExtendedAttribute(path, "com.apple.MobileBackup", &exclude, sizeof exclude);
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

bool IsSystemVersionInRange(const char* from, const char* below)
{
    if (!from || !below)
    {
        ErrorString("IsSystemVersionInRange: a version bound is missing");
        return false;
    }
    const std::string version = Host::GetSystemVersion();
    return CompareVersionStrings(version.c_str(), from) >= 0 && CompareVersionStrings(version.c_str(), below) < 0;
}

std::string GetCopyBuffer()
{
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
    g_SystemLanguage.store(kNotComputed);
    g_Generation.store(kNotComputed);
    g_MonotonicBase.store(0);
    MutexLock lock(BundlePathMutex());
    g_BundlePathRead = false;
    g_BundlePath.clear();
}
