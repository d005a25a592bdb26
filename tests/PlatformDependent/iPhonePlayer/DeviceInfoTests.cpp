/*
 * Checks the device queries in two groups. The rule tests feed tables of inputs straight to
 * functions such as SystemLanguageFromCode and need no setup, while the DeviceInfoTest cases call
 * getters that read through Host, with its real answers or with those of m_Fake. Language,
 * generation and bundle path are computed once and then kept, so a case that changes their source
 * must call ResetDeviceInfoCachesForTests before it can see the new value. Screen DPI,
 * reachability, folders and processor count follow a change at once.
 */
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Utilities/DeviceModel.h"
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/Utilities/SystemFolders.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/xattr.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/Host/Host.h"
#include "support/ConsoleCapture.h"

namespace fs = std::filesystem;

namespace
{
// Each case starts with nothing computed and no fakes, and leaves Host as it found it.
class DeviceInfoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetDeviceInfoCachesForTests();
        const char* home = getenv("ZENTRO_HOME");
        // An optional keeps "not set" apart from "set to an empty string", so TearDown can restore
        // either. The copy matters because a later setenv may invalidate the pointer from getenv.
        m_SavedZentroHome = home ? std::optional<std::string>(home) : std::nullopt;
        char pattern[] = "/tmp/zentro-device-XXXXXX";
        // mkdtemp replaces the X characters in place, hence the writable array. On failure the
        // ASSERT leaves SetUp with m_Temp still empty, and TearDown runs all the same.
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary folder: " << strerror(errno);
        m_Temp = pattern;
    }
    void TearDown() override
    {
        // Must happen before the fixture is destroyed, because Host was given the address of
        // m_Fake.
        Host::SetOverridesForTests(nullptr);
        Host::SetHomeFolder("");
        Host::SetBundleFolder("");
        Host::SetIdleTimerDisabled(false);
        if (m_SavedZentroHome)
            setenv("ZENTRO_HOME", m_SavedZentroHome->c_str(), 1);
        else
            unsetenv("ZENTRO_HOME");
        // Drops values computed from a fake, so that tests outside this fixture can't inherit
        // them.
        ResetDeviceInfoCachesForTests();
        // m_Temp is empty only when SetUp could not create the folder, and then there is nothing
        // to remove.
        if (!m_Temp.empty())
            fs::remove_all(m_Temp);
    }

    // Host reads this object through the pointer it was given, so edits made after
    // SetOverridesForTests still count, except for values that are already cached.
    Host::Overrides m_Fake;
    std::optional<std::string> m_SavedZentroHome;
    std::string m_Temp;
};

TEST(DeviceInfoRules, EveryLanguageCodeInBothCases)
{
    // Two codes can share a number: hr and sr give 31, he and iw 17, id and in 20. The 43 rows
    // therefore cover the 40 numbers 0 to 39, which leaves 40 free as the answer for an unknown
    // language.
    const struct
    {
        const char* code;
        int number;
    } rows[] = {
        {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
        {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
        {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
        {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
        {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    // Stops the build when a row is lost or added without updating the count.
    static_assert(std::size(rows) == 43);
    for (const auto& row : rows)
    {
        EXPECT_EQ(SystemLanguageFromCode(row.code), row.number) << row.code;
        // The casts are needed because toupper returns int, which braces would refuse to narrow to
        // char.
        const std::string upper = {char(std::toupper(row.code[0])), char(std::toupper(row.code[1]))};
        EXPECT_EQ(SystemLanguageFromCode(upper.c_str()), row.number) << upper;
    }
}

TEST(DeviceInfoRules, LanguageTagsAreMatchedOnTheirFirstTwoLetters)
{
    // Only the first two letters decide, in either case, so "pt-BR" is looked up as pt and gives
    // 28. Unlisted codes such as "nb", input shorter than two letters and bytes that aren't ASCII
    // letters all give 40.
    const struct
    {
        const char* language;
        int number;
    } rows[] = {
        {"pt-BR", 28}, {"zh-Hans", 6}, {"HR", 31}, {"En-GB", 10}, {"sr-Latn", 31}, {"nb", 40},
        {"xx", 40},    {"p", 40},      {"", 40},   {"-e", 40},    {"\xc3\xa9n", 40},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SystemLanguageFromCode(row.language), row.number) << row.language;
    EXPECT_EQ(SystemLanguageFromCode(nullptr), 40);
}

TEST_F(DeviceInfoTest, SystemLanguageComesFromTheFirstPreferredLanguageOnce)
{
    m_Fake.preferredLanguages = std::vector<std::string>{"pt-BR", "en"};
    Host::SetOverridesForTests(&m_Fake);
    EXPECT_EQ(GetSystemLanguage(), 28);
    // "ja" alone would give 22, so still reading 28 proves that the list isn't consulted again.
    m_Fake.preferredLanguages = std::vector<std::string>{"ja"};
    EXPECT_EQ(GetSystemLanguage(), 28) << "computed once";

    ResetDeviceInfoCachesForTests();
    m_Fake.preferredLanguages = std::vector<std::string>{};
    EXPECT_EQ(GetSystemLanguage(), 40);
}

TEST(DeviceInfoRules, EveryModelRow)
{
    // A listed model must match exactly, including case. Otherwise the prefix decides: iPhone
    // gives 10001, iPad 10002, iPod 10003 and anything else 0. So "iPhone2,1" is 3, but
    // "iPhone2,1x" falls through to 10001.
    const struct
    {
        const char* model;
        int generation;
    } rows[] = {
        {"iPhone1,1", 1},      {"iPhone1,2", 2},      {"iPhone2,1", 3},     {"iPhone3,1", 8},
        {"iPhone3,3", 8},      {"iPhone4,1", 11},     {"iPhone5,2", 13},    {"iPod1,1", 4},
        {"iPod2,1", 5},        {"iPod3,1", 6},        {"iPod4,1", 9},       {"iPod5,1", 14},
        {"iPad1,1", 7},        {"iPad2,5", 10},       {"iPad2,1", 10},      {"iPad3,4", 12},
        {"iPhone6,1", 10001},  {"iPhone1,3", 10001},  {"iPhone2,1x", 10001}, {"iPhone", 10001},
        {"iPad4,1", 10002},    {"iPad1,2", 10002},    {"iPod6,1", 10003},   {"iPod1,1,1", 10003},
        {"AppleTV2,1", 0},     {"iphone4,1", 0},      {"Linux,x86_64", 0},  {"", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IPhoneGenerationFromModel(row.model), row.generation) << row.model;
    EXPECT_EQ(IPhoneGenerationFromModel(nullptr), 0);
}

TEST_F(DeviceInfoTest, GenerationOfThisMachineIsZeroAndComputedOnce)
{
    // This call also fills the cache, which is why the fake model set next has no effect until the
    // reset.
    EXPECT_EQ(GetIPhoneGeneration(), 0);
    m_Fake.hardwareModel = "iPad2,5";
    Host::SetOverridesForTests(&m_Fake);
    EXPECT_EQ(GetIPhoneGeneration(), 0) << "computed once";
    ResetDeviceInfoCachesForTests();
    EXPECT_EQ(GetIPhoneGeneration(), 10);
}

TEST(DeviceInfoRules, ScreenDPI)
{
    // The result is a base of 130 for models starting with iPad, or 160 for others, multiplied by
    // the scale: 160 * 1.5 = 240. A scale that is zero, negative, NaN or infinite counts as 1, so
    // "iPad2,1" at -2 stays at 130. These products are exact in float, so EXPECT_EQ can be used.
    const struct
    {
        const char* model;
        float scale;
        float dpi;
    } rows[] = {
        {"iPad1,1", 1.0f, 130.0f},      {"iPad3,1", 2.0f, 260.0f},   {"iPhone3,1", 2.0f, 320.0f},
        {"iPhone1,1", 1.0f, 160.0f},    {"Linux,x86_64", 1.0f, 160.0f}, {"iPad", 1.0f, 130.0f},
        {"iPhone4,1", 0.0f, 160.0f},    {"iPad2,1", -2.0f, 130.0f},  {"iPhone4,1", NAN, 160.0f},
        {"iPhone4,1", INFINITY, 160.0f}, {"", 1.5f, 240.0f},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ScreenDPIForModel(row.model, row.scale), row.dpi) << row.model << " scale " << row.scale;
    EXPECT_EQ(ScreenDPIForModel(nullptr, 1.0f), 160.0f);
}

TEST_F(DeviceInfoTest, ScreenDPIAsksTheModelAndScale)
{
    EXPECT_EQ(GetScreenDPI(), 160.0f);
    m_Fake.hardwareModel = "iPhone4,1";
    m_Fake.screenScale = 2.0f;
    Host::SetOverridesForTests(&m_Fake);
    EXPECT_EQ(GetScreenDPI(), 320.0f);
    // No reset is needed here, since model and scale are read on every call.
    m_Fake.hardwareModel = "iPad1,1";
    m_Fake.screenScale = 1.0f;
    EXPECT_EQ(GetScreenDPI(), 130.0f);
}

TEST(DeviceInfoRules, ReachabilityFromFlags)
{
    const uint32_t reachable = Host::kReachabilityReachable;
    const uint32_t required = Host::kReachabilityConnectionRequired;
    const uint32_t cellular = Host::kReachabilityCellular;
    // Without the reachable bit the result is 0, whatever else is set. With it, cellular gives 1
    // even if a connection is still required; without cellular, the required bit turns 2 into 0.
    // Unrelated bits change nothing, as the last two rows show.
    const struct
    {
        uint32_t flags;
        int result;
    } rows[] = {
        {0, 0},
        {reachable, 2},
        {reachable | required, 0},
        {reachable | cellular, 1},
        {reachable | required | cellular, 1},
        {cellular, 0},
        {required, 0},
        {required | cellular, 0},
        {reachable | (1u << 0) | (1u << 3) | (1u << 5) | (1u << 16), 2},
        {~(reachable | required | cellular), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(InternetReachabilityFromFlags(row.flags), row.result) << std::hex << row.flags;
}

TEST_F(DeviceInfoTest, InternetReachability)
{
    // Runs against the real network state, so both offline and connected are accepted.
    const int real = GetInternetReachability();
    EXPECT_TRUE(real == 0 || real == 2) << "this machine has no carrier network: " << real;

    Host::SetOverridesForTests(&m_Fake);
    m_Fake.reachabilityFlags = Host::kReachabilityReachable; // Wi-Fi
    EXPECT_EQ(GetInternetReachability(), 2);
    m_Fake.reachabilityFlags = Host::kReachabilityReachable | Host::kReachabilityCellular;
    EXPECT_EQ(GetInternetReachability(), 1);
    m_Fake.reachabilityFlags = 0u; // airplane mode
    EXPECT_EQ(GetInternetReachability(), 0);
    m_Fake.reachabilityFlags = Host::kReachabilityReachable;
    // The flags alone would give 2; a failed read takes precedence over them.
    m_Fake.reachabilityUnreadable = true;
    EXPECT_EQ(GetInternetReachability(), 0);
}

TEST(DeviceInfoRules, VersionComparison)
{
    // Runs of digits compare by value, so 4.10 is above 4.9 and leading zeros don't count. When
    // one string is the start of the other, the longer is greater, which puts "6" below "6.0". The
    // long rows exceed 64 bits and would go wrong if the digits were converted to a built-in
    // integer.
    const struct
    {
        const char* a;
        const char* b;
        int order;
    } rows[] = {
        {"4.3", "4.3", 0},      {"4.3", "5.0", -1},    {"5.0", "4.3", 1},     {"4.10", "4.9", 1},
        {"4.3", "4.3.1", -1},   {"6", "6.0", -1},      {"10.0", "9.9", 1},    {"04.3", "4.3", 0},
        {"4.03", "4.3", 0},     {"0", "00", 0},        {"", "0", -1},         {"", "", 0},
        {"5.0b", "5.0a", 1},    {"5.0", "5.0b", -1},   {"99999999999999999999.1", "99999999999999999999.2", -1},
        {"123456789012345678901234", "99999999999999999999", 1},
    };
    for (const auto& row : rows)
    {
        const int order = CompareVersionStrings(row.a, row.b);
        // Reduces the result to -1, 0 or 1, because only its sign is checked.
        EXPECT_EQ((order > 0) - (order < 0), row.order) << row.a << " vs " << row.b;
        // Swapping the arguments must flip the sign, otherwise the order would be inconsistent.
        const int reverse = CompareVersionStrings(row.b, row.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -row.order) << row.b << " vs " << row.a;
    }
    EXPECT_EQ(CompareVersionStrings(nullptr, ""), 0);
}

TEST_F(DeviceInfoTest, SystemVersionRange)
{
    // This machine reports "6.0".
    const struct
    {
        // The lower bound is included and the upper one is not: 6.0 lies in "6.0" to "7.0" but not
        // in "5.0" to "6.0". A reversed range contains nothing.
        const char* from;
        const char* below;
        bool inRange;
    } onSix[] = {
        {"6.0", "7.0", true}, {"6", "6.1", true}, {"5.0", "6.0", false}, {"4.3", "5.0", false},
        {"6.0.1", "7", false}, {"7.0", "6.0", false},
    };
    for (const auto& row : onSix)
        EXPECT_EQ(IsSystemVersionInRange(row.from, row.below), row.inRange) << row.from << " - " << row.below;

    m_Fake.systemVersion = "4.3.3";
    Host::SetOverridesForTests(&m_Fake);
    EXPECT_TRUE(IsSystemVersionInRange("4.3", "5.0"));
    EXPECT_FALSE(IsSystemVersionInRange("4.3.4", "5.0"));

    // Has to exist before the call whose message it captures.
    ConsoleCapture capture;
    EXPECT_FALSE(IsSystemVersionInRange(nullptr, "5.0"));
    EXPECT_NE(capture.Take().find("IsSystemVersionInRange: a version bound is missing"), std::string::npos);
}

TEST_F(DeviceInfoTest, MonotonicSecondsStartNearZeroAndNeverGoBack)
{
    const double first = GetMonotonicSeconds();
    EXPECT_GE(first, 0.0);
    // Holds only if time is counted from a recent start; raw system uptime would normally be far
    // above one second.
    EXPECT_LT(first, 1.0);
    double previous = first;
    for (int i = 0; i < 10000; ++i)
    {
        const double now = GetMonotonicSeconds();
        // Equal readings are allowed, as the clock may not advance between two calls. ASSERT ends
        // the loop at the first failure instead of reporting thousands.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST_F(DeviceInfoTest, MonotonicBaseIsSharedByThreadsThatRaceForIt)
{
    double results[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own array element, so no lock is needed; the joins below make
    // the results readable here.
    for (double& result : results)
        threads.emplace_back([&result] { result = GetMonotonicSeconds(); });
    for (std::thread& thread : threads)
        thread.join();
    const double after = GetMonotonicSeconds();
    for (const double result : results)
    {
        EXPECT_GE(result, 0.0);
        EXPECT_LE(result, after);
    }
}

TEST(DeviceInfoCopyBuffer, ReadBackUnchangedAndIndependentOfTheCopy)
{
    EXPECT_EQ(GetCopyBuffer(), "") << "empty at start";
    // The explicit length keeps the text after the embedded zero, which a plain C string would cut
    // off. It must not exceed the literal's 20 bytes, terminator included.
    const std::string text("caf\xc3\xa9\nline two\0tail", 20);
    SetCopyBuffer(text);
    EXPECT_EQ(GetCopyBuffer(), text);
    std::string copy = GetCopyBuffer();
    copy += "changed";
    EXPECT_EQ(GetCopyBuffer(), text);
    // Leaves the buffer empty again, as the first check expects when the tests are repeated in one
    // process.
    SetCopyBuffer("");
    EXPECT_EQ(GetCopyBuffer(), "");
}

TEST_F(DeviceInfoTest, FoldersFollowHomeOptionAndEnvironment)
{
    setenv("ZENTRO_HOME", (m_Temp + "/env").c_str(), 1);
    EXPECT_EQ(GetDocumentsFolderPath(), m_Temp + "/env/Documents");
    EXPECT_EQ(GetLibraryFolderPath(), m_Temp + "/env/Library");
    EXPECT_EQ(GetCachesFolderPath(), m_Temp + "/env/Library/Caches");

    // The environment variable is still set at this point, so these checks show that the home
    // folder option wins over it.
    Host::SetHomeFolder(m_Temp + "/option");
    EXPECT_EQ(GetDocumentsFolderPath(), m_Temp + "/option/Documents");
    EXPECT_EQ(GetLibraryFolderPath(), m_Temp + "/option/Library");
    EXPECT_EQ(GetCachesFolderPath(), m_Temp + "/option/Library/Caches");
}

TEST_F(DeviceInfoTest, BundlePathIsReadOnce)
{
    Host::SetBundleFolder(m_Temp + "/first");
    EXPECT_EQ(GetBundlePath(), m_Temp + "/first");
    Host::SetBundleFolder(m_Temp + "/second");
    EXPECT_EQ(GetBundlePath(), m_Temp + "/first");
    ResetDeviceInfoCachesForTests();
    EXPECT_EQ(GetBundlePath(), m_Temp + "/second");
}

TEST_F(DeviceInfoTest, OpenURLIsRecordedInTheJournal)
{
    Host::SetHomeFolder(m_Temp);
    const std::string marker = m_Temp + "/opened";
    // If the URL ever passed through a shell, the $(...) or the pipe would create the marker file.
    // The journal must hold these characters unchanged.
    const std::string url = "https://example.invalid/a b?c=\"d\"&e=$(touch " + marker + ")|touch " + marker;
    OpenURL(url);
    std::ifstream in(m_Temp + "/journal.txt");
    std::stringstream journal;
    journal << in.rdbuf();
    EXPECT_EQ(journal.str(), "OpenURL " + url + "\n");
    EXPECT_FALSE(fs::exists(marker));

    // A regular file in the middle of the path makes creating the journal fail with "Not a
    // directory".
    std::ofstream(m_Temp + "/blocked") << "x";
    Host::SetHomeFolder(m_Temp + "/blocked/home");
    ConsoleCapture capture;
    OpenURL("https://example.invalid/");
    EXPECT_NE(capture.Take().find("OpenURL: could not record the URL 'https://example.invalid/' in the journal: Not a directory"),
              std::string::npos);
}

TEST_F(DeviceInfoTest, NoBackupAttribute)
{
    const std::string file = m_Temp + "/stream.cache";
    std::ofstream(file) << "payload";
    // A successful call need not clear errno, so it is zeroed to make sure a later value comes
    // from this call.
    errno = 0;
    const int result = SetNoBackupAttribute(file.c_str());
    // The temporary folder may lie on a filesystem without user attributes, so ENOTSUP is accepted
    // as well as success.
    if (result == 0)
    {
        uint8_t value[8] = {};
        // getxattr returns the stored size. The buffer is larger than the expected single byte, so
        // a longer value would show up as a wrong size.
        EXPECT_EQ(getxattr(file.c_str(), "user.com.apple.MobileBackup", value, sizeof value), 1);
        EXPECT_EQ(value[0], 1);
    }
    else
    {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, ENOTSUP) << "this filesystem refused user attributes with another error";
    }

    errno = 0;
    EXPECT_EQ(SetNoBackupAttribute((m_Temp + "/missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);

    ConsoleCapture capture;
    EXPECT_EQ(SetNoBackupAttribute(nullptr), -1);
    EXPECT_NE(capture.Take().find("SetNoBackupAttribute: no file path given"), std::string::npos);
}

TEST_F(DeviceInfoTest, IdleTimerAndProcessorCount)
{
    EXPECT_TRUE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(false);
    EXPECT_FALSE(IsIdleTimerEnabled());
    // Host stores the opposite sense, so disabling the timer here must read as true there.
    EXPECT_TRUE(Host::IsIdleTimerDisabled());
    SetIdleTimerEnabled(true);
    EXPECT_TRUE(IsIdleTimerEnabled());

    EXPECT_GE(GetProcessorCount(), 1);
    m_Fake.processorCount = 3;
    Host::SetOverridesForTests(&m_Fake);
    EXPECT_EQ(GetProcessorCount(), 3);
}
}
