/*
 * Answers questions about the machine (clock, processors, folders, languages, screen, network)
 * through POSIX and Linux calls, and keeps a few settings in process-wide variables. A getter that
 * can be faked looks at the installed Overrides first, then at a stored setting or the system.
 * Documents, Library, Caches and the journal are built from GetHomeFolder at each call, so a later
 * SetHomeFolder moves them together. The two folder texts share a mutex, while the other settings
 * are atomics. Journal lines, including those from OpenURL, pass through AppendJournalLine, which
 * makes the home folder first.
 */
#include "Platform/Host/Host.h"

#include "Platform/Host/UserDefaults.h"

#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Host
{
namespace
{
// Borrowed, not owned: the struct is neither copied nor freed here. The acquire load in
// ActiveOverrides pairs with the release store in SetOverridesForTests, so a reader that sees the
// pointer also sees the fields filled in before it was installed.
std::atomic<const Overrides*> g_Overrides{nullptr};
// Relaxed access is enough for this and the next three values, because none of them announces that
// other memory is ready.
std::atomic<float> g_ScreenScale{1.0f};
std::atomic<int> g_ViewWidth{320};
std::atomic<int> g_ViewHeight{480};
std::atomic<bool> g_IdleTimerDisabled{false};

// Guards the two strings below. An empty string means "not set" and sends the getters to their
// defaults.
std::mutex g_FoldersMutex;
std::string g_HomeFolder;
std::string g_BundleFolder;

const Overrides* ActiveOverrides() { return g_Overrides.load(std::memory_order_acquire); }

// A variable set to nothing counts as unset, so an empty ZENTRO_HOME still leads to the default
// folder. The result points into the environment, so callers copy it into a string at once.
const char* NonEmptyEnv(const char* name)
{
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
}

// Falls from $HOME to the password entry to a per-user folder in /tmp, so the result is not empty
// even for a user id without an entry.
std::string UserHomeDirectory()
{
    if (const char* home = NonEmptyEnv("HOME"))
        return home;
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with a null result when no entry matches, so both are tested. The
    // entry's strings live in the local buffer; returning a std::string copies the path out in
    // time.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/tmp/zentro-" + std::to_string(getuid());
}

// "~" and "~/x" name the user's home directory; trailing slashes are dropped so that
// sub-folder paths join with exactly one separator.
std::string NormalizeFolder(std::string path)
{
    // substr(1) keeps the slash: "~/games" with home "/home/u" gives "/home/u/games". "~bob" is
    // left as it stands.
    if (path == "~" || path.starts_with("~/"))
        path = UserHomeDirectory() + path.substr(1);
    // Stopping at one character keeps the root: "/a//" becomes "/a", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Joins without doubling the separator when the folder is the root.
std::string JoinPath(const std::string& folder, const char* name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string ExecutableFolder()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A result that fills the buffer may have been cut short.
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return std::string();
    // readlink writes no terminating null, so the length has to bound the text.
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // For "/game" the slash is at 0 and substr would give an empty text, which callers read as
    // "not known".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// "pt_BR.UTF-8" and "de_DE@euro" become "pt-BR" and "de-DE"; the C locale names no language.
std::optional<std::string> LanguageTagFromLocale(const std::string& locale)
{
    // The cut comes before the comparison so that "C.UTF-8" is recognised as "C". With neither
    // mark present, the whole text is kept.
    std::string tag = locale.substr(0, locale.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX")
        return std::nullopt;
    for (char& c : tag)
        if (c == '_')
            c = '-';
    return tag;
}

// Creates the folder and its missing parents.
int MakeFolders(const std::string& path)
{
    // Starting at 1 skips the leading slash, so no empty prefix is tried: "/a/b" makes "/a", then
    // "/a/b". An empty path skips the loop and fails in stat below.
    for (size_t end = 1; end <= path.size(); ++end)
    {
        if (end != path.size() && path[end] != '/')
            continue;
        const std::string prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return errno;
    }
    // mkdir also reports EEXIST when a plain file has the name, so only this check proves that the
    // end of the path is a folder.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool FillFromURandom(uint8_t* bytes, size_t size)
{
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // read may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what is filled. End of file or another error ends it and the result is false.
    size_t filled = 0;
    while (filled < size)
    {
        const ssize_t got = read(fd, bytes + filled, size - filled);
        if (got > 0)
            filled += size_t(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fd);
    return filled == size;
}

// The SplitMix64 step. Each operation can be undone, so different inputs give different outputs;
// GenerateUUID's fallback relies on this.
uint64_t MixBits(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
}

uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005. The clock has no fixed calendar start, so only differences between readings mean
    // anything.
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

int ProcessorCount()
{
    if (const Overrides* fake = ActiveOverrides(); fake && fake->processorCount)
        return *fake->processorCount;
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; the answer is then 1, so without an override the count is at
    // least one.
    return count > 0 ? int(count) : 1;
}

bool GenerateUUID(uint8_t bytes[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
        const ssize_t got = getrandom(bytes + filled, 16 - filled, 0);
        if (got > 0)
            filled += size_t(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // no getrandom on this kernel, or another lasting error
    }
    // The second source fills all 16 bytes from the start, overwriting what a partly successful
    // getrandom left.
    bool random = filled == 16 || FillFromURandom(bytes, 16);
    if (!random)
    {
        static std::atomic<uint64_t> counter{0};
        const uint64_t high = MixBits(MonotonicNanoseconds() ^ (uint64_t(getpid()) << 40));
        // Two calls at the same clock reading share the high half; the counter makes the input
        // here differ, and MixBits then keeps the low halves apart.
        const uint64_t low = MixBits(high ^ counter.fetch_add(1, std::memory_order_relaxed));
        for (int i = 0; i < 8; ++i)
        {
            bytes[i] = uint8_t(high >> (8 * i));
            bytes[8 + i] = uint8_t(low >> (8 * i));
        }
    }
    // Applied last, whichever source filled the bytes. The version takes the upper half of byte 6
    // (0xAB becomes 0x4B), and the variant takes the top two bits of byte 8 (0xFF becomes 0xBF).
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    return random;
}

void SetHomeFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_FoldersMutex);
    // Kept as given; "~" and trailing slashes are handled on reading, in GetHomeFolder.
    g_HomeFolder = path;
}

std::string GetHomeFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_FoldersMutex);
        if (!g_HomeFolder.empty())
            return NormalizeFolder(g_HomeFolder);
    }
    if (const char* home = NonEmptyEnv("ZENTRO_HOME"))
        return NormalizeFolder(home);
    // Normalized before joining, so HOME "/home/u/" gives "/home/u/.zentro" with one separator.
    return JoinPath(NormalizeFolder(UserHomeDirectory()), ".zentro");
}

std::string GetDocumentsFolder() { return JoinPath(GetHomeFolder(), "Documents"); }
std::string GetLibraryFolder() { return JoinPath(GetHomeFolder(), "Library"); }

// Works from the end of the path upwards: an existing folder ends the search, otherwise the parent
// is made by recursion and then the folder itself. stat follows links, so a link to a folder
// counts as one.
bool MakeFolder(const std::string& path, std::string& why)
{
    struct stat status;
    if (path.empty())
    {
        why = "the path is empty";
        return false;
    }
    if (stat(path.c_str(), &status) == 0)
    {
        if (S_ISDIR(status.st_mode))
            return true;
        why = std::string("it is ") + (S_ISREG(status.st_mode) ? "a file" : "not a folder");
        return false;
    }
    // Saved now because lstat and readlink may overwrite errno, and the ELOOP test below needs the
    // value from stat.
    const int error = errno;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        const std::string to = length > 0 ? std::string(target, size_t(length)) : std::string("?");
        why = "it is " + (error == ELOOP ? "a link in a loop (to '" + to + "')" : "a link to a missing file '" + to + "'");
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // A slash at 0 means the parent is the root, and no slash means a relative name; neither needs
    // a parent made. If "/a" is a file, "/a/b" gets "'/a' is a file": substr(3) drops "it ". The
    // text then begins with a quote, so outer levels pass it on unchanged.
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash), why))
    {
        // The folder above says what it is itself.
        if (why.rfind("it is ", 0) == 0)
            why = "'" + path.substr(0, slash) + "' " + why.substr(3);
        return false;
    }
    // EEXIST is accepted because the folder may have appeared since the stat above, or been made
    // by the recursion when the path ends in a slash.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    {
        why = std::strerror(errno);
        return false;
    }
    return true;
}
std::string GetCachesFolder() { return JoinPath(GetHomeFolder(), "Library/Caches"); }

void SetBundleFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_FoldersMutex);
    g_BundleFolder = path;
}

std::string GetBundleFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_FoldersMutex);
        if (!g_BundleFolder.empty())
            return NormalizeFolder(g_BundleFolder);
    }
    return ExecutableFolder();
}

std::vector<std::string> GetPreferredLanguages()
{
    if (const Overrides* fake = ActiveOverrides(); fake && fake->preferredLanguages)
        return *fake->preferredLanguages;
    // Languages chosen in the user defaults come before the environment's.
    if (auto chosen = UserDefaults::GetStringArray("AppleLanguages"); chosen && !chosen->empty())
        return std::move(*chosen);

    std::vector<std::string> languages;
    if (const char* list = NonEmptyEnv("LANGUAGE"))
    {
        std::string remaining = list;
        size_t start = 0;
        // With "pt_BR:en" the items start at 0 and 6; the last ends at the text's size, 8, and
        // start 9 ends the loop. Empty items and "C" give no tag, and if nothing is left the
        // locale variables are asked.
        while (start <= remaining.size())
        {
            const size_t colon = std::min(remaining.find(':', start), remaining.size());
            if (auto tag = LanguageTagFromLocale(remaining.substr(start, colon - start)))
                languages.push_back(*tag);
            start = colon + 1;
        }
        if (!languages.empty())
            return languages;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        if (const char* locale = NonEmptyEnv(name))
        {
            if (auto tag = LanguageTagFromLocale(locale))
                languages.push_back(*tag);
            // The first variable that is set decides, even if it names no language: LC_ALL=C hides
            // LANG=de_DE and the list stays empty.
            break;
        }
    }
    return languages;
}

std::string GetHardwareModel()
{
    if (const Overrides* fake = ActiveOverrides(); fake && fake->hardwareModel)
        return *fake->hardwareModel;
    utsname names;
    if (uname(&names) != 0)
        return "Linux";
    return std::string(names.sysname) + "," + names.machine;
}

float GetScreenScale()
{
    if (const Overrides* fake = ActiveOverrides(); fake && fake->screenScale)
        return *fake->screenScale;
    // Reached only when there is no faked scale of its own. GetViewSize uses the same precedence,
    // so both report one scale.
    if (const Overrides* fake = ActiveOverrides(); fake && fake->viewSize)
        return fake->viewSize->scale;
    return g_ScreenScale.load(std::memory_order_relaxed);
}

void SetScreenScale(float scale) { g_ScreenScale.store(scale, std::memory_order_relaxed); }

namespace
{
bool IsValidViewSize(const ViewSize& size)
{
    // A NaN scale is refused too, since every comparison with NaN is false.
    return size.width >= 1 && size.width <= kMaxViewPoints && size.height >= 1 && size.height <= kMaxViewPoints &&
           size.scale > 0.0f && size.scale <= kMaxViewScale;
}
}

ViewSize GetViewSize()
{
    if (const Overrides* fake = ActiveOverrides(); fake && fake->viewSize)
    {
        ViewSize size = *fake->viewSize;
        if (fake->screenScale)
            size.scale = *fake->screenScale;
        return size;
    }
    ViewSize size;
    size.width = g_ViewWidth.load(std::memory_order_relaxed);
    size.height = g_ViewHeight.load(std::memory_order_relaxed);
    // Going through GetScreenScale lets a faked scale apply even when no view size is faked.
    size.scale = GetScreenScale();
    return size;
}

bool SetViewSize(const ViewSize& size)
{
    if (!IsValidViewSize(size))
        return false;
    g_ViewWidth.store(size.width, std::memory_order_relaxed);
    g_ViewHeight.store(size.height, std::memory_order_relaxed);
    SetScreenScale(size.scale);
    return true;
}

bool ParseViewSize(const std::string& text, ViewSize& size)
{
    // Digits only in the two sizes; the scale is a plain decimal number.
    const auto readCount = [&](size_t& at, int& value) {
        // Stops after six digits, which keeps the value within int. A seventh digit is left unread
        // and fails the test that follows the number.
        const size_t first = at;
        long long parsed = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 6)
            parsed = parsed * 10 + (text[at++] - '0');
        value = static_cast<int>(parsed);
        return at > first;
    };
    ViewSize parsed;
    size_t at = 0;
    if (!readCount(at, parsed.width) || at >= text.size() || text[at++] != 'x' || !readCount(at, parsed.height))
        return false;
    if (at < text.size())
    {
        // The first character must be a digit because strtof alone would accept leading spaces, a
        // sign, "inf" or "nan".
        if (text[at++] != '@' || at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        char* end = nullptr;
        parsed.scale = strtof(text.c_str() + at, &end);
        // Text left after the number, as in "320x480@2y", refuses the whole input.
        if (end == nullptr || *end != '\0')
            return false;
    }
    if (!IsValidViewSize(parsed))
        return false;
    // Written only after every check, so a failed call leaves the caller's value untouched.
    size = parsed;
    return true;
}

bool GetReachabilityFlags(uint32_t& flags)
{
    // Cleared first, so true with 0 means the interfaces were read but none qualified.
    flags = 0;
    if (const Overrides* fake = ActiveOverrides(); fake && (fake->reachabilityUnreadable || fake->reachabilityFlags))
    {
        if (fake->reachabilityUnreadable)
            return false;
        flags = *fake->reachabilityFlags;
        return true;
    }

    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next)
    {
        // getifaddrs lists an entry with a null address for an interface that has none, so this
        // test must come before the family is read.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const unsigned required = IFF_UP | IFF_RUNNING;
        const int family = entry->ifa_addr->sa_family;
        if ((entry->ifa_flags & required) == required && (family == AF_INET || family == AF_INET6))
        {
            flags = kReachabilityReachable;
            break;
        }
    }
    // The break above also lands here, so the list is freed whether or not an interface was found.
    freeifaddrs(interfaces);
    return true;
}

std::string GetSystemVersion()
{
    if (const Overrides* fake = ActiveOverrides(); fake && fake->systemVersion)
        return *fake->systemVersion;
    return "6.0";
}

void SetIdleTimerDisabled(bool disabled) { g_IdleTimerDisabled.store(disabled, std::memory_order_relaxed); }
bool IsIdleTimerDisabled() { return g_IdleTimerDisabled.load(std::memory_order_relaxed); }

int AppendJournalLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 1);
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes would be negative and pass the "< 0x20" test;
        // unsigned, they are copied unchanged.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            // Room for "%", two hex digits and the null: a newline becomes "%0A".
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", byte);
            line += escaped;
        }
        else
            line += c;
    }
    line += '\n';

    const std::string home = GetHomeFolder();
    if (const int error = MakeFolders(home))
        return error;
    const std::string journal = GetJournalPath();
    // Opened without blocking, and written only when it is a regular file: a FIFO in its place
    // would block the caller, a device take every line.
    struct stat status;
    const bool other = stat(journal.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    const int fd = other ? -1 : open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    // fstat looks at what was really opened, since the path may have changed after the stat above.
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        // errno describes the failure only when open itself was tried and failed; in the other
        // cases EINVAL stands for "not a regular file".
        const int error = other || fd >= 0 ? EINVAL : errno;
        if (fd >= 0)
            close(fd);
        // exchange lets one caller in the process print the message; later failures are still
        // returned, but silently.
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            fprintf(stderr, "The journal '%s' cannot be written (%s); its lines are dropped\n", journal.c_str(),
                    error == EINVAL ? "it is not a regular file" : strerror(error));
        return error;
    }
    // One write per line keeps lines from different writers whole.
    size_t written = 0;
    int error = 0;
    while (written < line.size())
    {
        const ssize_t count = write(fd, line.data() + written, line.size() - written);
        if (count > 0)
            written += size_t(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
        {
            // A write that returns 0 sets no errno, so EIO stands in, and leaving the loop
            // prevents endless retries.
            error = count < 0 ? errno : EIO;
            break;
        }
    }
    // close can report a late write failure, but it must not replace an earlier error.
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

std::string GetJournalPath()
{
    return JoinPath(GetHomeFolder(), "journal.txt");
}

int OpenURL(const std::string& url)
{
    return AppendJournalLine("OpenURL " + url);
}

int SetExtendedAttribute(const char* path, const char* name, const void* value, size_t size)
{
    if (!path || !name)
    {
        errno = EINVAL;
        return -1;
    }
    const std::string userName = std::string("user.") + name;
    // Flags of 0 create the attribute or replace an existing one.
    return setxattr(path, userName.c_str(), value, size, 0);
}

void SetOverridesForTests(const Overrides* overrides) { g_Overrides.store(overrides, std::memory_order_release); }
}
