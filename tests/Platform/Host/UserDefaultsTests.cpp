/*
 * Drives the UserDefaults store against real files in a temporary home folder and checks values,
 * file text, folder contents and reports. A typical test sets values, synchronizes, calls
 * ResetForTests to drop the in-memory state, and reads again, so that the second read has to come
 * from disk. Reports arrive through a callback into a global list that TakeReports empties, so a
 * check sees just what was reported since the previous take. Two tests fork: one kills children in
 * the middle of saves, the other gives up root so that folder permissions apply.
 */
#include "Platform/Host/UserDefaults.h"

#include "Platform/Host/Host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
namespace UD = Host::UserDefaults;
using namespace std::string_literals;

namespace
{
// Guards g_Reports: the concurrency test synchronizes from several threads, and a report could
// come from whichever of them is saving.
std::mutex g_ReportsMutex;
std::vector<std::string> g_Reports;

// Stores the report as one string, such as "text [file.cpp:12]". The tests search for substrings,
// so the source position at the end does not disturb them.
void CaptureReport(const char* message, const char* file, int line)
{
    std::lock_guard<std::mutex> lock(g_ReportsMutex);
    g_Reports.push_back(std::string(message) + " [" + file + ":" + std::to_string(line) + "]");
}

// Takes the list and leaves it empty in one step under the lock. A second call returns nothing
// unless something new was reported, which is how tests separate the reports of one phase from the
// next.
std::vector<std::string> TakeReports()
{
    std::lock_guard<std::mutex> lock(g_ReportsMutex);
    return std::exchange(g_Reports, {});
}

// Copies the object representation instead of converting the value: BitsOf<uint32_t>(1.0f) is
// 0x3F800000, not 1. Bits must be as wide as Real, because sizeof bits bytes are read from value.
template <typename Bits, typename Real>
Bits BitsOf(Real value)
{
    Bits bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Real comes first because it cannot be deduced and the caller must name it, while Bits follows
// from the argument. The argument therefore needs the width of Real, hence the uint32_t and
// uint64_t casts at the calls.
template <typename Real, typename Bits>
Real FromBits(Bits bits)
{
    Real value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Describe(const UD::Value& value)
{
    std::ostringstream out;
    switch (value.kind)
    {
    case UD::Value::Kind::kNumber:
        // Both integer fields are printed in decimal before std::hex switches the stream; the bit
        // patterns after it stay in hexadecimal, so NaNs with different payloads can be told apart
        // in a failure message.
        out << "number '" << value.encoding << "' " << value.integer << "/" << value.unsignedInteger << "/0x" << std::hex
            << BitsOf<uint32_t>(value.singleReal) << "/0x" << BitsOf<uint64_t>(value.doubleReal);
        break;
    case UD::Value::Kind::kText: out << "text \"" << value.text << "\""; break;
    case UD::Value::Kind::kStringArray:
        out << "array of " << value.strings.size();
        for (const std::string& element : value.strings)
            out << " \"" << element << "\"";
        break;
    }
    return out.str();
}

// Compares the field that the value's kind and encoding use; floating-point numbers bit by bit.
bool SameValue(const UD::Value& a, const UD::Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind)
    {
    case UD::Value::Kind::kText: return a.text == b.text;
    case UD::Value::Kind::kStringArray: return a.strings == b.strings;
    case UD::Value::Kind::kNumber: break;
    }
    // The encoding is part of the value: 1 stored as 'i' and 1 stored as 'q' count as different,
    // so a round trip must keep the type letter as well as the number.
    if (a.encoding != b.encoding)
        return false;
    if (strchr("csilq", a.encoding))
        return a.integer == b.integer;
    if (strchr("CSILQ", a.encoding))
        return a.unsignedInteger == b.unsignedInteger;
    // Comparing with == would reject a NaN that came back intact and would accept 0 in place of
    // -0, whose patterns are 0x00000000 and 0x80000000.
    if (a.encoding == 'f')
        return BitsOf<uint32_t>(a.singleReal) == BitsOf<uint32_t>(b.singleReal);
    return BitsOf<uint64_t>(a.doubleReal) == BitsOf<uint64_t>(b.doubleReal);
}

const std::string kHeader = "zentro-user-defaults 1\n";

// A fresh home folder for each test, with reports captured and the store forgotten on both ends.
class UserDefaultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place; m_Home is copied
        // from it afterwards.
        char pattern[] = "/tmp/zentro-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary folder: " << strerror(errno);
        m_Home = pattern;
        // Readable by others: the read-only test works as an unprivileged user in this home.
        ASSERT_EQ(chmod(m_Home.c_str(), 0755), 0);
        // The home must be set before the store is reset and asked for its path, so that m_File
        // and m_Folder lie below this test's folder.
        Host::SetHomeFolder(m_Home);
        UD::ResetForTests();
        UD::SetReportFunction(&CaptureReport);
        // g_Reports outlives the fixture, so anything an earlier test left there is dropped here.
        TakeReports();
        m_File = UD::GetFilePath();
        m_Folder = fs::path(m_File).parent_path().string();
    }
    void TearDown() override
    {
        UD::ResetForTests();
        UD::SetReportFunction(nullptr);
        Host::SetHomeFolder("");
        // m_Home is still empty if SetUp could not create the folder, and then there is nothing to
        // remove.
        if (!m_Home.empty())
        {
            std::error_code ignored;
            // A test may have ended early with the folder still read-only, which would stop an
            // ordinary user from deleting its entries. The error is ignored because some tests
            // never create this folder.
            fs::permissions(m_Folder, fs::perms::owner_all, fs::perm_options::add, ignored);
            fs::remove_all(m_Home);
        }
    }

    // Creates the parent folders too, since the preferences folder need not exist before the first
    // save. A failed ASSERT here leaves just this helper; the calling test is marked failed but
    // carries on.
    void WriteFile(const std::string& path, const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        ASSERT_TRUE(out.good()) << path;
    }
    // A path that cannot be opened gives an empty string rather than an error. Binary mode keeps
    // the bytes as they are, which the exact comparisons need.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Lists the direct entries by name, links included. A set makes comparisons independent of
    // directory order. The folder must exist, otherwise directory_iterator throws.
    std::set<std::string> FolderEntries() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string m_Home;
    std::string m_File;
    std::string m_Folder;
};

TEST_F(UserDefaultsTest, EveryKindRoundTripsThroughTheFile)
{
    EXPECT_EQ(m_File, m_Home + "/Library/Preferences/UserDefaults.prefs");

    struct Row
    {
        std::string key;
        UD::Value value;
    };
    // The keys try the quoting (empty, '=', newlines, quotes, backslashes, a leading '#') and the
    // values try the limits of each encoding. 'l' and 'L' stop at 32 bits here. Literals with an
    // embedded NUL carry the s suffix; without it the string would end at the NUL.
    const std::vector<Row> rows = {
        {"Screenmanager Resolution Width", UD::IntegerValue(1024, 'i')},
        {"", UD::IntegerValue(-1, 'i')},
        {"a=b = c", UD::BooleanValue(true)},
        {"line\nbreak\r\n", UD::BooleanValue(false)},
        {"quote\" back\\slash \\n", UD::IntegerValue(-128, 'c')},
        {"tab\t nul\0 del\x7F bell\x07"s, UD::IntegerValue(127, 'c')},
        {"  leading and trailing  ", UD::IntegerValue(-32768, 's')},
        {"# not a comment", UD::IntegerValue(INT32_MIN, 'i')},
        {"ünïcødé 日本語 🎮", UD::IntegerValue(INT32_MAX, 'l')},
        {"q min", UD::IntegerValue(INT64_MIN, 'q')},
        {"q max", UD::IntegerValue(INT64_MAX, 'q')},
        {"C max", UD::UnsignedIntegerValue(255, 'C')},
        {"S max", UD::UnsignedIntegerValue(65535, 'S')},
        {"I max", UD::UnsignedIntegerValue(UINT32_MAX, 'I')},
        {"L max", UD::UnsignedIntegerValue(UINT32_MAX, 'L')},
        {"Q max", UD::UnsignedIntegerValue(UINT64_MAX, 'Q')},
        {"f 0.1", UD::FloatValue(0.1f)},
        {"f -0", UD::FloatValue(-0.0f)},
        {"f inf", UD::FloatValue(std::numeric_limits<float>::infinity())},
        {"f -inf", UD::FloatValue(-std::numeric_limits<float>::infinity())},
        {"f nan", UD::FloatValue(std::numeric_limits<float>::quiet_NaN())},
        {"f nan payload", UD::FloatValue(FromBits<float>(uint32_t(0x7FC01234)))},
        {"f -nan", UD::FloatValue(FromBits<float>(uint32_t(0xFFC00000)))},
        {"f signalling nan", UD::FloatValue(FromBits<float>(uint32_t(0x7F800001)))},
        {"f smallest", UD::FloatValue(std::numeric_limits<float>::denorm_min())},
        {"f largest", UD::FloatValue(-std::numeric_limits<float>::max())},
        {"d 0.1", UD::DoubleValue(0.1)},
        {"d -0", UD::DoubleValue(-0.0)},
        {"d inf", UD::DoubleValue(std::numeric_limits<double>::infinity())},
        {"d nan payload", UD::DoubleValue(FromBits<double>(uint64_t(0xFFF0000000000001ull)))},
        {"d smallest", UD::DoubleValue(std::numeric_limits<double>::denorm_min())},
        {"d largest", UD::DoubleValue(std::numeric_limits<double>::max())},
        {"d third", UD::DoubleValue(1.0 / 3.0)},
        {"text empty", UD::TextValue("")},
        {"text odd", UD::TextValue("\"=\\\n\r\t\x01\x1F\x7F ünï \0 end"s)},
        {"array empty", UD::StringArrayValue({})},
        {"AppleLanguages", UD::StringArrayValue({"pt-BR", "", "a \"b\"\nc", "日本語"})},
    };
    for (const Row& row : rows)
        ASSERT_TRUE(UD::Set(row.key, row.value)) << row.key;
    ASSERT_TRUE(UD::Synchronize());
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"UserDefaults.prefs"}) << "no temporary file may be left";

    // The file stays readable: one line per value, keys quoted as they are.
    const std::string content = ReadFile(m_File);
    EXPECT_TRUE(content.starts_with(kHeader)) << content;
    EXPECT_NE(content.find("\ni \"Screenmanager Resolution Width\" 1024\n"), std::string::npos) << content;
    // One newline for the header and one per row. Keys and texts that contain newlines must
    // therefore be written escaped, or the count would be higher.
    EXPECT_EQ(size_t(std::count(content.begin(), content.end(), '\n')), rows.size() + 1) << content;

    // Without this the reads below could be answered from memory and would prove nothing about the
    // file.
    UD::ResetForTests();
    for (const Row& row : rows)
    {
        const std::optional<UD::Value> loaded = UD::Get(row.key);
        ASSERT_TRUE(loaded.has_value()) << row.key;
        EXPECT_TRUE(SameValue(*loaded, row.value))
            << row.key << ": wrote " << Describe(row.value) << ", read " << Describe(*loaded);
    }
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(UserDefaultsTest, ValuesAreVisibleBeforeSynchronizeAndOnlyChangesAreWritten)
{
    EXPECT_FALSE(UD::Get("Screenmanager Resolution Width").has_value());
    ASSERT_TRUE(UD::Set("Screenmanager Resolution Width", UD::IntegerValue(1024, 'i')));
    ASSERT_TRUE(UD::Set("Screenmanager Resolution Width", UD::IntegerValue(960, 'i')));
    const std::optional<UD::Value> value = UD::Get("Screenmanager Resolution Width");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->integer, 960);
    EXPECT_FALSE(UD::Get("Screenmanager Resolution Width ").has_value()) << "keys are used exactly as given";
    EXPECT_FALSE(fs::exists(m_File)) << "nothing is written before a synchronize";

    ASSERT_TRUE(UD::Synchronize());
    struct stat first;
    ASSERT_EQ(stat(m_File.c_str(), &first), 0);
    ASSERT_TRUE(UD::Synchronize());
    struct stat second;
    ASSERT_EQ(stat(m_File.c_str(), &second), 0);
    // A save that puts a new file in place of the old one would change the inode number, so equal
    // numbers show that the second synchronize did not replace the file.
    EXPECT_EQ(first.st_ino, second.st_ino) << "an unchanged store is not written again";

    // Unsaved changes are lost with the in-memory state; saved ones come back.
    ASSERT_TRUE(UD::Set("unsaved", UD::IntegerValue(1)));
    UD::ResetForTests();
    EXPECT_FALSE(UD::Get("unsaved").has_value());
    ASSERT_TRUE(UD::Get("Screenmanager Resolution Width").has_value());
    EXPECT_EQ(UD::Get("Screenmanager Resolution Width")->integer, 960);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(UserDefaultsTest, ValuesTheirEncodingCannotHoldAreRefused)
{
    ASSERT_TRUE(UD::Set("k", UD::IntegerValue(7, 'i')));
    // The numbers lie one step outside their encoding's range, such as 128 and -129 for 'c', which
    // holds -128 to 127. The last two are in range but use letters that are no encoding.
    const UD::Value refused[] = {
        UD::IntegerValue(128, 'c'),          UD::IntegerValue(-129, 'c'),
        UD::IntegerValue(32768, 's'),        UD::IntegerValue(int64_t(INT32_MAX) + 1, 'i'),
        UD::IntegerValue(int64_t(INT32_MIN) - 1, 'l'),
        UD::UnsignedIntegerValue(256, 'C'),  UD::UnsignedIntegerValue(65536, 'S'),
        UD::UnsignedIntegerValue(uint64_t(UINT32_MAX) + 1, 'I'),
        UD::UnsignedIntegerValue(uint64_t(UINT32_MAX) + 1, 'L'),
        UD::IntegerValue(1, 'x'),            UD::IntegerValue(1, '\0'),
    };
    for (const UD::Value& value : refused)
        EXPECT_FALSE(UD::Set("k", value)) << Describe(value);
    // A refused Set must leave the earlier value under the same key untouched.
    EXPECT_EQ(UD::Get("k")->integer, 7);
}

// Saves killed in the middle leave their temporary files behind; the next time the store is opened
// they are removed, and only they: a temporary file that a running save holds, files of other
// names and the file set aside stay.
TEST_F(UserDefaultsTest, TemporaryFilesOfKilledSavesAreRemovedWhenTheStoreIsNextOpened)
{
    ASSERT_TRUE(UD::Set("counter", UD::IntegerValue(0)));
    ASSERT_TRUE(UD::Synchronize());

    // A child saves a large value over and over until it is killed, at a different moment each time.
    // The moment counts from the child's first finished save: on a loaded machine a child may not
    // have run at all within the delay, and a kill before its first save can leave nothing behind.
    std::vector<std::string> leftovers;
    // Whether a kill lands inside a save is a matter of timing, so it is tried up to 200 times and
    // stops at the first leftover.
    for (int attempt = 0; attempt < 200 && leftovers.empty(); ++attempt)
    {
        int started[2];
        ASSERT_EQ(pipe(started), 0) << strerror(errno);
        const pid_t child = fork();
        ASSERT_GE(child, 0) << strerror(errno);
        if (child == 0)
        {
            close(started[0]);
            // 2 MiB of text makes writing the file take long enough for a kill to fall in the
            // middle of it.
            const std::string large(2 << 20, 'x');
            // The loop has no exit: the child ends by SIGKILL and so never returns into the test
            // runner or TearDown.
            for (int64_t i = 1;; ++i)
            {
                UD::Set("counter", UD::IntegerValue(i));
                UD::Set("large", UD::TextValue(large));
                UD::Synchronize();
                // Just the first save is announced; the parent waits for this single byte before
                // it starts its delay.
                if (i == 1)
                {
                    const char saved = 1;
                    (void)!write(started[1], &saved, 1);
                    close(started[1]);
                }
            }
        }
        // The parent must drop its copy of the write end. Otherwise the read below would block
        // forever if the child died before sending its byte, instead of returning 0.
        close(started[1]);
        char saved = 0;
        const ssize_t got = read(started[0], &saved, 1);
        close(started[0]);
        // The delay steps from 0 to 21934 microseconds (997 * 22) and starts over at attempt 23,
        // so successive kills hit different points of the save.
        if (got == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(997 * (attempt % 23)));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child's end before listing the folder ensures that it no longer writes
        // and that the kernel has released its file locks.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (const std::string& name : FolderEntries())
            if (name.starts_with("UserDefaults.prefs.tmp."))
                leftovers.push_back(name);
    }
    ASSERT_FALSE(leftovers.empty()) << "no kill left a temporary file behind";

    // A save in progress elsewhere holds its temporary file locked.
    const std::string held = m_File + ".tmp.Held01";
    WriteFile(held, kHeader);
    const int heldFd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(heldFd, 0);
    // A flock belongs to the open file description, so a separate open of this file conflicts with
    // the lock even within the same process. That lets the test stand in for another running save.
    ASSERT_EQ(flock(heldFd, LOCK_EX), 0);
    // Near misses of the temporary name: Held01 has six characters after ".tmp.", while Short has
    // five and TooLong1 eight. The other two differ in the prefix or in the suffix.
    const std::set<std::string> others = {"UserDefaults.prefs.tmp.Short", "UserDefaults.prefs.tmp.TooLong1",
                                          "Other.prefs.tmp.Abc123", "UserDefaults.prefs.corrupt"};
    for (const std::string& name : others)
        WriteFile(m_Folder + "/" + name, "not ours\n");
    // A link named like a temporary file is no file of this store: it and its target stay.
    const std::string target = m_Home + "/target";
    WriteFile(target, "kept\n");
    ASSERT_EQ(symlink(target.c_str(), (m_File + ".tmp.Link01").c_str()), 0);

    // The reset makes the following Get open the store afresh, and that opening is what clears the
    // leftovers.
    UD::ResetForTests();
    const std::optional<UD::Value> counter = UD::Get("counter");
    ASSERT_TRUE(counter.has_value());
    EXPECT_GE(counter->integer, 0);
    // Closing the sole descriptor releases the lock, so the file counts as abandoned at the next
    // opening, but not yet in the listing below.
    close(heldFd);

    std::set<std::string> expected = others;
    // The names in leftovers are deliberately absent: the comparison is exact, so one that
    // survived would fail it.
    expected.insert({"UserDefaults.prefs", "UserDefaults.prefs.tmp.Held01", "UserDefaults.prefs.tmp.Link01"});
    EXPECT_EQ(FolderEntries(), expected);
    EXPECT_EQ(ReadFile(target), "kept\n");
    EXPECT_TRUE(TakeReports().empty());

    // The next save and open go on as usual; the unheld file is now removed too.
    ASSERT_TRUE(UD::Set("counter", UD::IntegerValue(-1)));
    ASSERT_TRUE(UD::Synchronize());
    UD::ResetForTests();
    EXPECT_EQ(UD::Get("counter")->integer, -1);
    EXPECT_EQ(FolderEntries().count("UserDefaults.prefs.tmp.Held01"), 0u);
}

TEST_F(UserDefaultsTest, WritingToAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    ASSERT_TRUE(UD::Set("a", UD::IntegerValue(1)));
    ASSERT_TRUE(UD::Synchronize());
    const std::string saved = ReadFile(m_File);
    // The child may run under another user id, so the file must be readable by others whatever
    // mode the save gave it. The folder then loses its write permission, which forbids creating or
    // renaming entries in it.
    ASSERT_EQ(chmod(m_File.c_str(), 0644), 0);
    ASSERT_EQ(chmod(m_Folder.c_str(), 0555), 0);

    // Permissions do not stop root, so the write is tried in a child that runs as an ordinary user.
    enum ChildResult
    {
        // Exit codes carry the child's result to the parent, since test failures recorded in the
        // child would be lost. The failures count up from 10, so kWrongReports is 13.
        kPassed = 0,
        kCannotDropPrivileges = 10,
        kOldValueNotRead,
        kSynchronizeSucceeded,
        kWrongReports,
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0) << strerror(errno);
    if (child == 0)
    {
        // The group goes first: once setuid has given up root, setgid would no longer be
        // permitted. When the test does not run as root, the ids are left alone.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(kCannotDropPrivileges);
        // The fork copied the parent's loaded store and captured reports. Both are dropped, so the
        // old value is read from disk under the new user and the reports counted below are the
        // child's own.
        UD::ResetForTests();
        TakeReports();
        const std::optional<UD::Value> old = UD::Get("a");
        if (!old || old->integer != 1)
            _exit(kOldValueNotRead);
        UD::Set("a", UD::IntegerValue(2));
        if (UD::Synchronize())
            _exit(kSynchronizeSucceeded);
        const std::vector<std::string> reports = TakeReports();
        const bool named = reports.size() == 1 && reports[0].find(m_File) != std::string::npos &&
                           reports[0].find("Permission denied") != std::string::npos;
        // _exit skips the test runner and TearDown, which would otherwise delete the home that the
        // parent is still using.
        _exit(named ? kPassed : kWrongReports);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kPassed);

    ASSERT_EQ(chmod(m_Folder.c_str(), 0755), 0);
    EXPECT_EQ(ReadFile(m_File), saved);
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"UserDefaults.prefs"});
}

TEST_F(UserDefaultsTest, DamagedFileIsReportedOnceAndKeptAside)
{
    struct Row
    {
        std::string content;
        int line;
        const char* problem;
    };
    const Row rows[] = {
        {"", 1, "the file is empty"},
        {"not a preferences file\n", 1, "the first line is not"},
        {"zentro-user-defaults 1\r\n", 1, "the first line is not"},
        {kHeader + "i \"a\" 1\nx \"b\" 2\n", 3, "unknown value type \"x\""},
        {kHeader + "c \"flag\" 300\n", 2, "\"300\" is not a number of type c"},
        {kHeader + "Q \"a\" -1\n", 2, "is not a number of type Q"},
        {kHeader + "q \"a\" 9223372036854775808\n", 2, "is not a number of type q"},
        {kHeader + "d \"a\" 1e400\n", 2, "is not a number of type d"},
        {kHeader + "f \"a\" nan:0x3F800000\n", 2, "is not a number of type f"},
        {kHeader + "i \"a\" 12abc\n", 2, "is not a number of type i"},
        {kHeader + "i a 1\n", 2, "expected the quoted key"},
        {kHeader + "text \"a\" \"never closed\n", 2, "does not end on its line"},
        {kHeader + "text \"a\" \"bad \\q escape\"\n", 2, "unknown escape \\q"},
        {kHeader + "text \"a\" \"raw\ttab\"\n", 2, "control character"},
        {kHeader + "i \"a\" 1 2\n", 2, "unexpected text after the value"},
        {kHeader + "i \"a\" 1\n\ni \"a\" 2\n", 4, "already given on line 2"},
        {kHeader + "i \"a\" 1\ni \"b\" 2", 3, "the file ends inside this line"},
    };
    int setAside = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.content);
        WriteFile(m_File, row.content);
        UD::ResetForTests();
        // No value of a damaged file is used, not even one from a sound line before the damage,
        // such as "a" in the row with type x.
        EXPECT_FALSE(UD::Get("a").has_value());
        EXPECT_FALSE(UD::Get("b").has_value());
        const std::vector<std::string> reports = TakeReports();
        // Two lookups but one report: the file is judged once when it is loaded, not again at
        // every Get.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("'" + m_File + "' is damaged at line " + std::to_string(row.line) + ": "),
                  std::string::npos)
            << reports[0];
        EXPECT_NE(reports[0].find(row.problem), std::string::npos) << reports[0];

        // The next save renames the damaged file aside, under a name no earlier one took.
        ASSERT_TRUE(UD::Set("new", UD::IntegerValue(5)));
        ASSERT_TRUE(UD::Synchronize());
        ++setAside;
        // The first damaged file becomes ".corrupt", the second ".corrupt.2", the third
        // ".corrupt.3". The files pile up over the loop, so the number must follow the row count.
        const std::string aside = m_File + ".corrupt" + (setAside == 1 ? "" : "." + std::to_string(setAside));
        EXPECT_EQ(ReadFile(aside), row.content) << aside;
        // Nothing from the damaged file is carried over. The type letter is q because IntegerValue
        // was called without an encoding.
        EXPECT_EQ(ReadFile(m_File), kHeader + "q \"new\" 5\n");
        EXPECT_TRUE(TakeReports().empty());
    }
}

TEST_F(UserDefaultsTest, UnreadableFileIsReportedAndKeptAside)
{
    // Something other than a regular file where the file should be: never read (a FIFO would block
    // the start, /dev/zero never end), reported, and renamed aside by the next save.
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directories(path); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }},
        {"a link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE(name);
        // Clears what the previous case saved, and its set-aside entry, so that every case starts
        // with the plain ".corrupt" name free. For a link, remove_all deletes the link and not its
        // target.
        fs::remove_all(m_File);
        fs::remove_all(m_File + ".corrupt");
        UD::ResetForTests();
        make(m_File);
        EXPECT_FALSE(UD::Get("a").has_value());
        std::vector<std::string> reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("Cannot read the preferences file '" + m_File + "': it is not a regular file"),
                  std::string::npos)
            << reports[0];

        // Nothing changed: a synchronize writes nothing and leaves the bad file where it is.
        ASSERT_TRUE(UD::Synchronize());
        // symlink_status looks at the link itself; following it would examine /dev/zero instead.
        EXPECT_TRUE(fs::exists(fs::symlink_status(m_File)));
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(m_File)));

        ASSERT_TRUE(UD::Set("a", UD::IntegerValue(1)));
        ASSERT_TRUE(UD::Synchronize());
        EXPECT_TRUE(fs::exists(fs::symlink_status(m_File + ".corrupt")));
        // Reading the path is possible only now: before the save, opening the FIFO would have
        // blocked.
        EXPECT_EQ(ReadFile(m_File), kHeader + "q \"a\" 1\n");
        EXPECT_TRUE(TakeReports().empty());
    }
}

TEST_F(UserDefaultsTest, FailedFolderCreationIsReportedAndRetriedOnTheNextSave)
{
    // A plain file where the Library folder belongs.
    WriteFile(m_Home + "/Library", "not a folder");
    ASSERT_TRUE(UD::Set("a", UD::IntegerValue(1)));
    // The folder path runs through "Library", which is a plain file here, so creating the folders
    // below it must fail.
    EXPECT_FALSE(UD::Synchronize());
    std::vector<std::string> reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Cannot save the preferences file '" + m_File + "': cannot create the folder"),
              std::string::npos)
        << reports[0];

    fs::remove(m_Home + "/Library");
    // There is no new Set before this call: the value still has to be pending after the failed
    // save, or nothing would be written now.
    ASSERT_TRUE(UD::Synchronize());
    EXPECT_EQ(ReadFile(m_File), kHeader + "q \"a\" 1\n");
}

TEST_F(UserDefaultsTest, HandWrittenFileWithCommentsAndTheLanguageList)
{
    // The caller's locale would otherwise decide the fallback language. The old values are copied
    // into strings, as a pointer from getenv may not outlast changes to the environment.
    const char* const kLanguageEnvironment[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : kLanguageEnvironment)
    {
        const char* value = getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    // The fallback when the file names no language: sv_SE is expected back as "sv-SE".
    setenv("LANGUAGE", "sv_SE", 1);

    struct Row
    {
        std::string languageLine;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"array \"AppleLanguages\" \"fr\" \"de-AT\"", {"fr", "de-AT"}},
        {"array \"AppleLanguages\"", {"sv-SE"}},     // an empty list names no language
        {"text \"AppleLanguages\" \"fr\"", {"sv-SE"}}, // nor does a value of another kind
        {"# array \"AppleLanguages\" \"fr\"", {"sv-SE"}},
    };
    for (const Row& row : rows)
    {
        WriteFile(m_File, kHeader + "# written by hand\n\n" + row.languageLine + "\nc \"flag\" 1\n");
        UD::ResetForTests();
        EXPECT_EQ(Host::GetPreferredLanguages(), row.expected) << row.languageLine;
        // The line after the language entry must still load, whichever form that entry took.
        ASSERT_TRUE(UD::Get("flag").has_value());
        EXPECT_EQ(UD::Get("flag")->encoding, 'c');
        EXPECT_EQ(UD::Get("flag")->integer, 1);
    }
    EXPECT_TRUE(TakeReports().empty());

    // The environment belongs to the whole process, so later tests would see the changes. A
    // variable that was not set is removed again rather than set to an empty string.
    for (size_t i = 0; i < saved.size(); ++i)
    {
        if (saved[i])
            setenv(kLanguageEnvironment[i], saved[i]->c_str(), 1);
        else
            unsetenv(kLanguageEnvironment[i]);
    }
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndSavesLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kKeysPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back([t] {
            for (int i = 0; i < kKeysPerThread; ++i)
            {
                const std::string key = "thread " + std::to_string(t) + " key " + std::to_string(i);
                // Each key gets its own number, for example 2037 for thread 2 and key 37. As i
                // stays below 1000, no two keys share a value and a mix-up would show.
                UD::Set(key, UD::IntegerValue(t * 1000 + i));
                if (!UD::Get(key))
                    ADD_FAILURE() << key << " missing right after it was set";
                // Saves at i = 0, 50, 100 and 150, so each thread saves four times while the
                // others are still setting values.
                if (i % 50 == 0)
                    UD::Synchronize();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Picks up the values set after the last periodic saves; it runs after the joins, so no writer
    // is left.
    ASSERT_TRUE(UD::Synchronize());

    UD::ResetForTests();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeysPerThread; ++i)
        {
            const std::optional<UD::Value> value = UD::Get("thread " + std::to_string(t) + " key " + std::to_string(i));
            ASSERT_TRUE(value.has_value()) << t << " " << i;
            EXPECT_EQ(value->integer, t * 1000 + i);
        }
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"UserDefaults.prefs"});
}
}
