/*
 * Turns analytics and advertising calls into journal lines, and answers the date and message box
 * calls from the local clock and a host alert. Incoming strings pass through one helper that makes
 * null an empty text. The analytics calls keep no state, so ending an event that was never started
 * is still recorded. The advertising calls share a flag: show and hide write nothing until the
 * view has been initialised.
 */
#include "native/plugins/NativePlugins.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Host/AlertView.h"
#include "Platform/Host/Host.h"

namespace
{
// Constructing a std::string from a null pointer is undefined, so null has to be caught here.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

std::string KeyNote(const char* key) { return "(key of " + std::to_string(Text(key).size()) + " bytes)"; }

// The parameter dictionary: one entry a key, a later element's value replacing an earlier one's,
// entries kept in the order their keys first came.
std::string Dictionary(const TallyoData* parameters, int32_t count)
{
    // A vector searched in sequence keeps first-arrival order, where a map would sort the keys:
    // a=1, b=2, a=3 gives "{a=3, b=2}". A null array or a count of 0 or less gives "{}".
    std::vector<std::pair<std::string, std::string>> entries;
    for (int32_t i = 0; parameters != nullptr && i < count; ++i)
    {
        const std::string value = Text(parameters[i].value);
        const std::string key = Text(parameters[i].key);
        bool replaced = false;
        for (auto& entry : entries)
            if (entry.first == key)
            {
                entry.second = value;
                replaced = true;
            }
        if (!replaced)
            entries.emplace_back(key, value);
    }
    std::string text = "{";
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i == 0 ? "" : ", ") + entries[i].first + "=" + entries[i].second;
    return text + "}";
}

void Journal(const std::string& line) { Host::AppendJournalLine(line); }

// The leading space belongs to the suffix, so callers append it directly and an untimed event gets
// no trailing blank.
std::string Timed(int32_t timed) { return timed != 0 ? " timed" : ""; }

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

// The advertising package's shared view: made by the first initialisation, kept for the process.
bool g_AdvertisingViewExists = false;
}

// C linkage keeps these names unmangled, and the scripts find them by exact name, so the odd
// spellings are part of the interface.
extern "C"
{
void Tallyo_StartSession(const char* applicationKey) { Journal("Analytics session started " + KeyNote(applicationKey)); }

void Tallyo_logEvent(const char* eventName) { Journal("Analytics event " + Text(eventName)); }

void Tallyo_logEventwithParameters(const char* eventName, const TallyoData* parameters, int32_t count)
{
    Journal("Analytics event " + Text(eventName) + " " + Dictionary(parameters, count));
}

void Tallyo_logEventwithTimed(const char* eventName, int32_t timed)
{
    Journal("Analytics event " + Text(eventName) + Timed(timed));
}

void Tallyo_logEventwithParameterswithTimed(const char* eventName, const TallyoData* parameters, int32_t count,
                                            int32_t timed)
{
    Journal("Analytics event " + Text(eventName) + " " + Dictionary(parameters, count) + Timed(timed));
}

void Tallyo_endTimedEvent(const char* eventName) { Journal("Analytics end " + Text(eventName)); }

void Tallyo_endTimedEventwithParameters(const char* eventName, const TallyoData* parameters, int32_t count)
{
    Journal("Analytics end " + Text(eventName) + " " + Dictionary(parameters, count));
}

// tm_year counts from 1900 and tm_mon from 0, hence the two offsets; the day already starts at 1.
int32_t GetIOSYearVal() { return LocalNow().tm_year + 1900; }
int32_t GetIOSMonthVal() { return LocalNow().tm_mon + 1; }
int32_t GetIOSDayVal() { return LocalNow().tm_mday; }
int32_t GetIOSHourVal() { return LocalNow().tm_hour; }
int32_t GetIOSMinVal() { return LocalNow().tm_min; }
int32_t GetIOSSecVal() { return LocalNow().tm_sec; }

int32_t MessgeBoxMore(const char* title, const char* message, int32_t count, const char* const* buttons)
{
    std::vector<std::string> titles;
    // Titles keep the caller's order and null ones stay as empty texts, so the returned index
    // still matches the scripts' array.
    for (int32_t i = 0; buttons != nullptr && i < count; ++i)
        titles.push_back(Text(buttons[i]));
    return Host::ShowAlert(Text(title), Text(message), titles);
}

// Every call sets the view up again, adding it to the root view once more, as the package does.
void Plakard_Initialize(const char* key)
{
    g_AdvertisingViewExists = true;
    Journal("Advertising view added " + KeyNote(key));
}

void Plakard_Show(int32_t flag)
{
    // Only exactly 1 counts as true; 2 or -1 is journalled as false, unlike the timed flag, where
    // any non-zero value counts.
    if (g_AdvertisingViewExists)
        Journal(std::string("Advertising show ") + (flag == 1 ? "true" : "false"));
}

void Plakard_Hide()
{
    // Hiding leaves the flag set, so a later show is journalled without another initialisation.
    if (g_AdvertisingViewExists)
        Journal("Advertising hide");
}
}
