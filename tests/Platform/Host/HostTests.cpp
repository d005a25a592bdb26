/*
 * Checks what the host layer reports about its surroundings and the few things it writes: the URL
 * journal, file attributes and folders. Most of the settings belong to the whole process, so the
 * HostTest fixture saves the environment and makes a temporary folder before each test, then
 * resets the settings afterwards. Many tests follow one path: the real answer first, then a setter
 * or an installed Overrides object that hides it, then its removal, after which the earlier answer
 * must return. The UUID, clock and folder tests need no fixture.
 */
#include "Platform/Host/Host.h"
#include "Platform/Host/UserDefaults.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// The position in this list links each name to its entry in m_Saved. A variable that a test
// changes must be listed here, or its new value would leak into the tests that follow.
const char* const kEnvironmentNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "ZENTRO_HOME", "HOME"};

// Restores the environment and every Host setting a test may change.
class HostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kEnvironmentNames)
        {
            const char* value = getenv(name);
            // Copies the text at once, because a later setenv may invalidate the pointer. nullopt
            // marks an unset variable, so that TearDown unsets it again instead of leaving it
            // empty.
            m_Saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zentro-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary folder: " << strerror(errno);
        m_Temp = pattern;
    }
    void TearDown() override
    {
        // Counts by what was saved, so the loop only touches variables whose old value is known.
        for (size_t i = 0; i < m_Saved.size(); ++i)
            SetEnv(kEnvironmentNames[i], m_Saved[i] ? m_Saved[i]->c_str() : nullptr);
        Host::SetHomeFolder("");
        Host::SetBundleFolder("");
        Host::SetScreenScale(1.0f);
        Host::SetIdleTimerDisabled(false);
        // Host keeps the pointer and not a copy, and the object was a local of the test body,
        // which has ended by now.
        Host::SetOverridesForTests(nullptr);
        Host::UserDefaults::ResetForTests();
        // The path is empty when mkdtemp failed, and then there is nothing to remove.
        if (!m_Temp.empty())
            fs::remove_all(m_Temp);
    }
    // A null value means unset. setenv does not accept null, and several tests need to tell an
    // unset variable from an empty one.
    static void SetEnv(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Reads the whole file without changing line ends. A file that cannot be opened gives an empty
    // text, so a missing journal shows up as a failed comparison.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::optional<std::string>> m_Saved;
    std::string m_Temp;
};

TEST_F(HostTest, PreferredLanguagesFromEnvironment)
{
    // The four variables in order of precedence. Null leaves a variable unset, while an empty text
    // sets it to nothing.
    struct Row
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> expected;
    };
    // The first row shows the conversion: the list is split at the colons, ".UTF-8" is dropped and
    // "_" becomes "-", which gives pt-BR, en-US and fr. LANG is not added to a list that already
    // names a language. Empty parts and the names C and POSIX give no language.
    const Row rows[] = {
        {"pt_BR:en_US.UTF-8:fr", nullptr, nullptr, "de_DE.UTF-8", {"pt-BR", "en-US", "fr"}},
        {"::sv::", nullptr, nullptr, nullptr, {"sv"}},
        {"C:POSIX", nullptr, nullptr, "fr_FR", {"fr-FR"}}, // a list naming no language falls through
        {"", "pt_BR.UTF-8", "ja_JP", "de_DE", {"pt-BR"}},
        {nullptr, nullptr, "ja_JP.eucJP", "de_DE", {"ja-JP"}},
        {nullptr, nullptr, nullptr, "de_DE@euro", {"de-DE"}},
        {nullptr, "C", nullptr, "de_DE", {}}, // LC_ALL wins even when it names no language
        {nullptr, nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    // A home without user defaults, so the languages come from the environment alone.
    Host::SetHomeFolder(m_Temp + "/home");
    // Drops any defaults already loaded, so that they are not carried over from an earlier home
    // folder.
    Host::UserDefaults::ResetForTests();
    for (const Row& row : rows)
    {
        SetEnv("LANGUAGE", row.language);
        SetEnv("LC_ALL", row.lcAll);
        SetEnv("LC_MESSAGES", row.lcMessages);
        SetEnv("LANG", row.lang);
        EXPECT_EQ(Host::GetPreferredLanguages(), row.expected)
            << "LANGUAGE=" << (row.language ? row.language : "(unset)") << " LANG=" << (row.lang ? row.lang : "(unset)");
    }

    Host::Overrides fake;
    fake.preferredLanguages = std::vector<std::string>{"zh-Hans"};
    Host::SetOverridesForTests(&fake);
    EXPECT_EQ(Host::GetPreferredLanguages(), std::vector<std::string>{"zh-Hans"});
    Host::SetOverridesForTests(nullptr);
    // The last row left all four variables unset, so the real answer is an empty list once the
    // fake is gone.
    EXPECT_TRUE(Host::GetPreferredLanguages().empty());
}

// The folder that was set wins over ZENTRO_HOME, which wins over HOME with "/.zentro" appended.
TEST_F(HostTest, HomeFolderFromSetterThenEnvironmentThenUserHome)
{
    SetEnv("HOME", "/home/player");
    SetEnv("ZENTRO_HOME", nullptr);
    EXPECT_EQ(Host::GetHomeFolder(), "/home/player/.zentro");

    SetEnv("ZENTRO_HOME", "/srv/zentro/");
    // The trailing slash is dropped, so that joining a subfolder does not give a double one. The
    // root in the next step is the edge case: its Documents folder must be "/Documents".
    EXPECT_EQ(Host::GetHomeFolder(), "/srv/zentro");
    SetEnv("ZENTRO_HOME", "/");
    EXPECT_EQ(Host::GetDocumentsFolder(), "/Documents");
    // A leading "~" is replaced by HOME, here /home/player, although no shell takes part.
    SetEnv("ZENTRO_HOME", "~/games");
    EXPECT_EQ(Host::GetHomeFolder(), "/home/player/games");

    Host::SetHomeFolder(m_Temp + "/home");
    EXPECT_EQ(Host::GetHomeFolder(), m_Temp + "/home");
    EXPECT_EQ(Host::GetDocumentsFolder(), m_Temp + "/home/Documents");
    EXPECT_EQ(Host::GetLibraryFolder(), m_Temp + "/home/Library");
    EXPECT_EQ(Host::GetCachesFolder(), m_Temp + "/home/Library/Caches");
    EXPECT_FALSE(fs::exists(m_Temp + "/home")) << "asking for folders must not create them";

    // An empty text withdraws the setter, and the value from the environment is visible again.
    Host::SetHomeFolder("");
    EXPECT_EQ(Host::GetHomeFolder(), "/home/player/games");
}

TEST_F(HostTest, BundleFolderDefaultsToTheExecutablesFolder)
{
    const std::string folder = Host::GetBundleFolder();
    ASSERT_FALSE(folder.empty());
    // The test program itself must lie in the reported folder, so renaming the program means
    // changing this name too.
    EXPECT_TRUE(fs::is_regular_file(folder + "/zentro_host_tests")) << folder;

    Host::SetBundleFolder(m_Temp + "/");
    EXPECT_EQ(Host::GetBundleFolder(), m_Temp);
    Host::SetBundleFolder("");
    EXPECT_EQ(Host::GetBundleFolder(), folder);
}

TEST_F(HostTest, DeviceFactsAndTheirFakes)
{
    const std::string model = Host::GetHardwareModel();
    EXPECT_TRUE(model.starts_with("Linux,")) << model;
    for (const char* handheld : {"iPhone", "iPad", "iPod"})
        EXPECT_FALSE(model.starts_with(handheld)) << model;
    EXPECT_EQ(Host::GetSystemVersion(), "6.0");
    EXPECT_EQ(Host::GetScreenScale(), 1.0f);
    EXPECT_GE(Host::ProcessorCount(), 1);
    EXPECT_EQ(Host::ProcessorCount(), int(sysconf(_SC_NPROCESSORS_ONLN)));

    // Set before the fake is installed, so the last check can show that the override only hid this
    // value and did not replace it.
    Host::SetScreenScale(2.0f);
    EXPECT_EQ(Host::GetScreenScale(), 2.0f);

    // Each field that is filled in replaces one answer while the object is installed.
    Host::Overrides fake;
    fake.hardwareModel = "iPad2,5";
    fake.processorCount = 2;
    fake.screenScale = 3.0f;
    fake.systemVersion = "4.3.3";
    Host::SetOverridesForTests(&fake);
    EXPECT_EQ(Host::GetHardwareModel(), "iPad2,5");
    EXPECT_EQ(Host::ProcessorCount(), 2);
    EXPECT_EQ(Host::GetScreenScale(), 3.0f);
    EXPECT_EQ(Host::GetSystemVersion(), "4.3.3");
    Host::SetOverridesForTests(nullptr);
    EXPECT_EQ(Host::GetHardwareModel(), model);
    EXPECT_EQ(Host::GetScreenScale(), 2.0f);
}

TEST_F(HostTest, TheViewSizeComesFromTheOverrideElseFromSetViewSize)
{
    // A text, whether it must be accepted, and the size it gives. The size is not compared for
    // refused rows.
    struct Case
    {
        const char* text;
        bool valid;
        Host::ViewSize size;
    };
    // The form is width, a lower case x, height, and optionally @ with a scale, which is 1 when
    // left out. The rows accept a side of 1 and one of 4096 but refuse 0 and 4097, and accept a
    // scale of 4 but refuse 0 and 5. Signs, blanks and trailing characters are refused, as is a
    // number too long for an int.
    const Case cases[] = {
        {"320x480", true, {320, 480, 1.0f}},
        {"384x512@2", true, {384, 512, 2.0f}},
        {"768x1024@2", true, {768, 1024, 2.0f}},
        {"320x480@1.5", true, {320, 480, 1.5f}},
        {"4096x1@4", true, {4096, 1, 4.0f}},
        {"", false, {}},
        {"320", false, {}},
        {"320x", false, {}},
        {"x480", false, {}},
        {"320X480", false, {}},
        {"-320x480", false, {}},
        {"320x 480", false, {}},
        {"320x480@", false, {}},
        {"320x480@-2", false, {}},
        {"320x480@0", false, {}},
        {"320x480@5", false, {}},
        {"320x480@2x", false, {}},
        {"0x480", false, {}},
        {"4097x480", false, {}},
        {"99999999999x480", false, {}},
    };
    for (const Case& c : cases)
    {
        // The sevens differ from every expected size, so a refused text that still wrote to its
        // output would be noticed.
        Host::ViewSize size{7, 7, 7.0f};
        EXPECT_EQ(Host::ParseViewSize(c.text, size), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(size.width, c.size.width) << c.text;
            EXPECT_EQ(size.height, c.size.height) << c.text;
            EXPECT_EQ(size.scale, c.size.scale) << c.text;
        }
        else
            EXPECT_EQ(size.width, 7) << c.text << ": a refused text changes nothing";
    }

    const Host::ViewSize start = Host::GetViewSize();
    EXPECT_EQ(start.width, 320);
    EXPECT_EQ(start.height, 480);
    EXPECT_EQ(start.scale, Host::GetScreenScale());
    // A zero width is refused here as well, so the setter keeps to the same rule as the text form.
    EXPECT_FALSE(Host::SetViewSize({0, 480, 1.0f}));
    EXPECT_TRUE(Host::SetViewSize({384, 512, 2.0f}));
    // Setting a view size also sets the screen scale, since both report the same value.
    EXPECT_EQ(Host::GetScreenScale(), 2.0f);
    EXPECT_EQ(Host::GetViewSize().width, 384);

    // A test's view size holds its own scale, unless the override also names a screen scale.
    Host::Overrides fake;
    fake.viewSize = Host::ViewSize{768, 1024, 2.0f};
    Host::SetOverridesForTests(&fake);
    EXPECT_EQ(Host::GetViewSize().height, 1024);
    EXPECT_EQ(Host::GetScreenScale(), 2.0f);
    // The object is changed after it was installed and takes effect at once, because Host reads
    // through the pointer. The screen scale now wins over the 2.0 inside the view size.
    fake.screenScale = 1.0f;
    EXPECT_EQ(Host::GetViewSize().scale, 1.0f);
    EXPECT_EQ(Host::GetScreenScale(), 1.0f);
    Host::SetOverridesForTests(nullptr);
    EXPECT_EQ(Host::GetViewSize().width, 384);
    // Puts the starting size back, since TearDown resets the scale but not the width and height.
    // Otherwise a later test in this process would start with 384 x 512.
    EXPECT_TRUE(Host::SetViewSize({320, 480, 1.0f}));
}

TEST_F(HostTest, ReachabilityFlagsNeverClaimCellularOrAConnectionToMake)
{
    // Starts with every bit set, so a call that reported success without writing the flags would
    // fail the next check.
    uint32_t flags = 0xFFFFFFFFu;
    ASSERT_TRUE(Host::GetReachabilityFlags(flags));
    // Masking out the reachable bit must leave nothing. The result may be 0 or that single bit, so
    // the test passes with and without a network.
    EXPECT_EQ(flags & ~Host::kReachabilityReachable, 0u);

    Host::Overrides fake;
    fake.reachabilityFlags = Host::kReachabilityReachable | Host::kReachabilityCellular;
    Host::SetOverridesForTests(&fake);
    ASSERT_TRUE(Host::GetReachabilityFlags(flags));
    EXPECT_EQ(flags, Host::kReachabilityReachable | Host::kReachabilityCellular);
    // Being unreadable wins over the flags that are still set in the fake, and the output is
    // cleared instead of keeping the value from the call before.
    fake.reachabilityUnreadable = true;
    EXPECT_FALSE(Host::GetReachabilityFlags(flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(HostTest, IdleTimerIsAPlainFlag)
{
    EXPECT_FALSE(Host::IsIdleTimerDisabled());
    Host::SetIdleTimerDisabled(true);
    EXPECT_TRUE(Host::IsIdleTimerDisabled());
    Host::SetIdleTimerDisabled(false);
    EXPECT_FALSE(Host::IsIdleTimerDisabled());
}

TEST_F(HostTest, OpenURLAppendsOneJournalLineAndNeverRunsTheURL)
{
    // The home folder does not exist yet: recording creates it.
    const std::string home = m_Temp + "/a/home";
    Host::SetHomeFolder(home);
    const std::string marker = m_Temp + "/ran";
    // Contains three ways to make a shell run touch: $( ), a semicolon with ${IFS} in place of the
    // blank, and backquotes. If the text ever reached a shell, the marker file would appear.
    const std::string hostile = "zentro://x?a=1&b=$(touch " + marker + ");touch${IFS}" + marker + "`touch " + marker + "`";
    ASSERT_EQ(Host::OpenURL("http://example.invalid/page?q=1"), 0);
    ASSERT_EQ(Host::OpenURL(hostile), 0);
    // Control characters are written as percent codes: the line feed as %0A, the carriage return
    // as %0D and the delete character as %7F. Left raw, the line feed would make the rest look
    // like a second entry.
    ASSERT_EQ(Host::OpenURL("line\nOpenURL forged\r\x7f"), 0);
    ASSERT_EQ(Host::OpenURL(""), 0);

    // Compares the whole file, so the order of the lines, the entry for the empty URL and the
    // absence of further lines are checked together.
    EXPECT_EQ(ReadFile(home + "/journal.txt"), "OpenURL http://example.invalid/page?q=1\n"
                                               "OpenURL " + hostile + "\n"
                                               "OpenURL line%0AOpenURL forged%0D%7F\n"
                                               "OpenURL \n");
    EXPECT_FALSE(fs::exists(marker)) << "the URL was handed to a shell";
}

TEST_F(HostTest, OpenURLReportsWhyTheJournalCannotBeWritten)
{
    // A regular file where a folder is needed. It stands first in the place of the home's parent
    // and then of the home itself, and OpenURL returns the same errno value for both.
    std::ofstream(m_Temp + "/file") << "x";
    Host::SetHomeFolder(m_Temp + "/file/home");
    EXPECT_EQ(Host::OpenURL("http://a"), ENOTDIR);
    Host::SetHomeFolder(m_Temp + "/file");
    EXPECT_EQ(Host::OpenURL("http://a"), ENOTDIR);
}

TEST_F(HostTest, AJournalThatIsNoRegularFileIsNeitherBlockedOnNorWritten)
{
    // A FIFO without a reader would block the open; /dev/zero would take every line.
    const std::string home = m_Temp + "/home";
    fs::create_directories(home);
    Host::SetHomeFolder(home);
    // Nobody opens the other end of this FIFO, so a plain open for writing would hang the test
    // instead of failing it.
    ASSERT_EQ(0, mkfifo((home + "/journal.txt").c_str(), 0600));
    EXPECT_NE(Host::OpenURL("http://a"), 0);
    fs::remove(home + "/journal.txt");
    fs::create_directory(home + "/journal.txt");
    EXPECT_NE(Host::OpenURL("http://a"), 0);
    // Still empty, so the journal was not written into the folder under some other name either.
    EXPECT_TRUE(fs::is_empty(home + "/journal.txt"));
}

TEST_F(HostTest, ExtendedAttributeGoesIntoTheUserNamespace)
{
    const std::string file = m_Temp + "/cache.bin";
    std::ofstream(file) << "data";
    const uint8_t value = 1;
    // Cleared first, so that an old error code cannot satisfy the check in the failure branch.
    errno = 0;
    const int result = Host::SetExtendedAttribute(file.c_str(), "com.apple.MobileBackup", &value, 1);
    // Not every filesystem takes user attributes, so both outcomes are allowed, but a refusal must
    // carry exactly ENOTSUP.
    if (result == 0)
    {
        uint8_t read[4] = {};
        // Reads with the plain system call, to see the name really stored: "user." is put in
        // front. The result is the stored length, and the buffer is larger than one byte so that a
        // longer value would be noticed.
        EXPECT_EQ(getxattr(file.c_str(), "user.com.apple.MobileBackup", read, sizeof read), 1);
        EXPECT_EQ(read[0], 1);
    }
    else
    {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, ENOTSUP) << "this filesystem refused user attributes with another error";
    }

    errno = 0;
    EXPECT_EQ(Host::SetExtendedAttribute((m_Temp + "/missing").c_str(), "com.apple.MobileBackup", &value, 1), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // A null path is reported like any other failure, with -1 and errno set.
    EXPECT_EQ(Host::SetExtendedAttribute(nullptr, "x", &value, 1), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(HostUUID, VersionFourLayoutAndDistinctValues)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        uint8_t bytes[16];
        ASSERT_TRUE(Host::GenerateUUID(bytes));
        // The version is the upper half of byte 6, so that byte lies between 0x40 and 0x4F. The
        // variant is the top two bits of byte 8, binary 10, which puts it between 0x80 and 0xBF.
        EXPECT_EQ(bytes[6] >> 4, 4);
        EXPECT_EQ(bytes[8] >> 6, 2);
        // The length is given explicitly, because a zero byte inside the value would otherwise end
        // the string early.
        seen.insert(std::string(reinterpret_cast<const char*>(bytes), 16));
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(HostClock, MonotonicNeverGoesBack)
{
    uint64_t previous = Host::MonotonicNanoseconds();
    EXPECT_GT(previous, 0u);
    for (int i = 0; i < 10000; ++i)
    {
        const uint64_t now = Host::MonotonicNanoseconds();
        // Equal readings are allowed, since two calls may fall within one step of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
}
}

// A folder made with its missing parents, or why it cannot be one: what stands in its place or in
// a parent's, named as the player's refusal to start names it.
TEST(HostFolders, MakeFolderSaysWhatStandsInTheWay)
{
    // The process number keeps test runs at the same time apart. A folder left over from an
    // earlier process with the same number is removed first.
    const fs::path root = fs::temp_directory_path() / ("make-folder-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string base = root.string();
    std::ofstream(base + "/file").put('x');
    // The target comes first and the link second. "gone" is never created, so this link leads
    // nowhere, while the next one leads to itself.
    fs::create_symlink(base + "/gone", base + "/dangling");
    fs::create_symlink(base + "/loop", base + "/loop");
    struct Case
    {
        std::string path;
        std::string why; // empty: made
    };
    // The first path appears twice on purpose: making a folder that already exists counts as
    // success. When the path itself is blocked, the reason says "it"; when a parent is in the way,
    // the reason names that parent.
    const Case cases[] = {
        {base + "/new/deeper/Documents", ""},
        {base + "/new/deeper/Documents", ""},
        {base + "/file", "it is a file"},
        {base + "/dangling", "it is a link to a missing file '" + base + "/gone'"},
        {base + "/loop", "it is a link in a loop (to '" + base + "/loop')"},
        {base + "/file/Documents", "'" + base + "/file' is a file"},
        {base + "/loop/a/Documents", "'" + base + "/loop' is a link in a loop (to '" + base + "/loop')"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        std::string why;
        EXPECT_EQ(test.why.empty(), Host::MakeFolder(test.path, why));
        EXPECT_EQ(test.why, why);
        // The overload with an error code is needed because the other one throws for a link loop,
        // which would end the test early.
        std::error_code unused;
        EXPECT_EQ(test.why.empty(), fs::is_directory(test.path, unused));
    }
    fs::remove_all(root);
}
