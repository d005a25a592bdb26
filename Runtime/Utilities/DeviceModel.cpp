/*
 * Turns the host's hardware model, screen scale and system version into a generation, a dots per
 * inch value and a version range test. The rule functions work from their arguments alone, and the
 * getters feed them with values from Host. Only the generation is kept between calls, in an
 * atomic; the other answers ask Host again each time.
 */
#include "Runtime/Utilities/DeviceModel.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "Platform/Host/Host.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Differs from every table value and from 0, so an unknown device is remembered as well and not
// looked up again.
constexpr int kNotComputed = -1;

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::atomic<int> g_Generation{kNotComputed};
}

int IPhoneGenerationFromModel(const char* model)
{
    if (!model)
        return 0;
    const std::string_view text(model);
    // The first match wins, so specific rows must precede family rows: "iPhone3,1" stops at
    // "iPhone3," with 8, while "iPhone6,1" falls through to "iPhone" with 10001.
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

// For "4.10" and "4.9" the first two characters match, then the run "10" is longer than "9", so
// the result is 1. "4.01" equals "4.1" because the leading zero is skipped. Null counts as an
// empty text.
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
            // Both pointers already stand behind their runs, so the single-character step below
            // must be skipped.
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
    // At least one text has ended here. If the other goes on, it is the larger one: "4.3" is below
    // "4.3.0".
    if (*a == *b)
        return 0;
    return *a ? 1 : -1;
}

int GetIPhoneGeneration()
{
    // Threads that arrive together may each compute the value; they store the same result for the
    // same model, so no lock is needed.
    int generation = g_Generation.load(std::memory_order_acquire);
    if (generation == kNotComputed)
    {
        generation = IPhoneGenerationFromModel(Host::GetHardwareModel().c_str());
        g_Generation.store(generation, std::memory_order_release);
    }
    return generation;
}

float GetScreenDPI() { return ScreenDPIForModel(Host::GetHardwareModel().c_str(), Host::GetScreenScale()); }

bool IsSystemVersionInRange(const char* from, const char* below)
{
    if (!from || !below)
    {
        ErrorString("IsSystemVersionInRange: a version bound is missing");
        return false;
    }
    const std::string version = Host::GetSystemVersion();
    // The lower bound is included and the upper one is not: from "5.0" below "6.0" accepts "5.1.1"
    // and rejects "6.0".
    return CompareVersionStrings(version.c_str(), from) >= 0 && CompareVersionStrings(version.c_str(), below) < 0;
}

void ResetDeviceModelForTests() { g_Generation.store(kNotComputed); }
