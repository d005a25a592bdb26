#pragma once
// The host platform as the engine sees it. On this machine a small layer of our own answers
// what the handheld's system services would: clocks, processors, folders, device facts.
// Every answer here is raw; the engine's device layer applies its own rules and tables on top.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Host
{
uint64_t MonotonicNanoseconds();
int ProcessorCount();
// 16 random bytes laid out as a version-4 UUID. Returns false when no random source answered;
// the bytes then come from the clock, the process id and a counter, so identifiers made in
// this process still differ from one another.
bool GenerateUUID(uint8_t bytes[16]);

// The home folder holds Documents, Library and Library/Caches. It is the folder given to
// SetHomeFolder (the player's --home), else $ZENTRO_HOME, else ~/.zentro. A leading "~" is
// expanded; an empty text returns to the default. Nothing here creates these folders.
void SetHomeFolder(const std::string& path);
std::string GetHomeFolder();
std::string GetDocumentsFolder();
std::string GetLibraryFolder();
std::string GetCachesFolder();
// Makes the folder with any missing parents; true when it is a folder now. False with why it cannot
// be one: a file, a link to a missing file or a link loop in its place or above it (naming the
// link's target), or the system's words for the failure (no right to the folder above, a full disk).
bool MakeFolder(const std::string& path, std::string& why);

// The bundle folder: the folder that holds the Data folder. It is the folder given to
// SetBundleFolder (the player's --data), else the folder of the running executable; empty
// when neither is known.
void SetBundleFolder(const std::string& path);
std::string GetBundleFolder();

// The user's preferred languages, most preferred first, as language tags ("pt-BR"): the user
// defaults' "AppleLanguages" array when it holds one, else the colon list in $LANGUAGE, else the
// first of $LC_ALL, $LC_MESSAGES, $LANG that is set.
// The "C" and "POSIX" locales name no language.
std::vector<std::string> GetPreferredLanguages();

// The hardware model text ("Linux,x86_64"): the system's name and machine from uname.
std::string GetHardwareModel();

// The main screen's scale; 1 until a display sets it (or the view size's scale, when a test
// override gives a view size and no scale of its own).
float GetScreenScale();
void SetScreenScale(float scale);

// The main screen's bounds in points (portrait) and its scale: the screen is width x height
// points, width * scale x height * scale pixels.
struct ViewSize
{
    int width = 320;
    int height = 480;
    float scale = 1.0f;
};
// The view size: the test override's, else the one SetViewSize gave (the player's --view-size),
// else 320 x 480 points at the screen scale.
ViewSize GetViewSize();
// Sets the points and, through SetScreenScale, the scale. False, changing nothing, for sizes
// outside 1..kMaxViewPoints or a scale outside (0, kMaxViewScale].
constexpr int kMaxViewPoints = 4096;
constexpr float kMaxViewScale = 4.0f;
bool SetViewSize(const ViewSize& size);
// Reads "WIDTHxHEIGHT" or "WIDTHxHEIGHT@SCALE" (points, portrait; scale 1 when left out). False
// for any other text or values SetViewSize refuses.
bool ParseViewSize(const std::string& text, ViewSize& size);

// Reachability flag bits, as the handheld's network configuration reports them.
constexpr uint32_t kReachabilityReachable = 1u << 1;
constexpr uint32_t kReachabilityConnectionRequired = 1u << 2;
constexpr uint32_t kReachabilityCellular = 1u << 18;
// Reachable when an interface other than loopback is up and running with an IPv4 or IPv6
// address; this machine has no cellular link. Returns false when the interfaces cannot be read.
bool GetReachabilityFlags(uint32_t& flags);

// The system version the device reports ("6.0").
std::string GetSystemVersion();

// Whether the idle timer (the screen's sleep) is disabled; a plain flag here, false at start.
void SetIdleTimerDisabled(bool disabled);
bool IsIdleTimerDisabled();

// Opening a URL is recorded, never acted on: the line "OpenURL <url>" is appended to the
// journal file <home>/journal.txt (the home folder is created when missing). Control
// characters in the URL are written as %XX so one call is always one line. Returns 0, or the
// errno of the failure.
int OpenURL(const std::string& url);
// Appends one line to the journal file: control characters are written as %XX so that the text
// stays one line. Returns 0, or the errno of the failure.
int AppendJournalLine(const std::string& text);
// <home>/journal.txt.
std::string GetJournalPath();

// Sets the extended attribute "user.<name>" on a file (ordinary files only take user.* names
// here). Returns the setxattr result: 0, or -1 with errno set.
int SetExtendedAttribute(const char* path, const char* name, const void* value, size_t size);

// Fakes for tests: each field that holds a value replaces the machine's answer.
struct Overrides
{
    std::optional<std::vector<std::string>> preferredLanguages;
    std::optional<std::string> hardwareModel;
    std::optional<int> processorCount;
    std::optional<float> screenScale;
    std::optional<ViewSize> viewSize;
    std::optional<uint32_t> reachabilityFlags;
    bool reachabilityUnreadable = false;
    std::optional<std::string> systemVersion;
};
// Installs fakes (the caller keeps the struct alive); null removes them.
void SetOverridesForTests(const Overrides* overrides);
}
