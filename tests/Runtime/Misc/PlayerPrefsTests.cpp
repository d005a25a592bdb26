/*
 * Exercises integer preferences on top of the host's user defaults, in a temporary home folder. It
 * covers which stored types read back as an int, when a new value becomes visible and reaches the
 * file, and how storage errors are reported. UD::ResetForTests makes the next read start from the
 * file again, so it isolates the tests and also plays the part of a restart within one.
 */
#include "Runtime/Misc/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Platform/Host/Host.h"
#include "Platform/Host/UserDefaults.h"
#include "support/ConsoleCapture.h"

namespace fs = std::filesystem;
namespace UD = Host::UserDefaults;

namespace
{
// A fresh home folder whose user defaults are read anew in each case.
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/zentro-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary folder: " << strerror(errno);
        m_Home = pattern;
        Host::SetHomeFolder(m_Home);
        UD::ResetForTests();
    }
    void TearDown() override
    {
        UD::ResetForTests();
        Host::SetHomeFolder("");
        // When mkdtemp fails, the assertion leaves SetUp early but TearDown still runs. The folder
        // name is then empty and must not reach remove_all.
        if (!m_Home.empty())
            fs::remove_all(m_Home);
    }

    std::string m_Home;
};

TEST_F(PlayerPrefsTest, OnlyIntegralNumbersReadBack)
{
    struct Row
    {
        const char* key;
        UD::Value stored;
        int expected;
    };
    // No row stores this number, so reading it back can only mean that the stored value was turned
    // down.
    constexpr int kDefault = -77;
    const Row rows[] = {
        {"bool true", UD::BooleanValue(true), 1},
        {"bool false", UD::BooleanValue(false), 0},
        {"c", UD::IntegerValue(-100, 'c'), -100},
        {"C", UD::UnsignedIntegerValue(200, 'C'), 200},
        {"s", UD::IntegerValue(-30000, 's'), -30000},
        {"S", UD::UnsignedIntegerValue(60000, 'S'), 60000},
        {"i", UD::IntegerValue(INT32_MIN, 'i'), INT32_MIN},
        {"I", UD::UnsignedIntegerValue(INT32_MAX, 'I'), INT32_MAX},
        {"l", UD::IntegerValue(-5, 'l'), -5},
        {"L", UD::UnsignedIntegerValue(5, 'L'), 5},
        {"q", UD::IntegerValue(INT32_MAX, 'q'), INT32_MAX},
        {"Q", UD::UnsignedIntegerValue(0, 'Q'), 0},
        // Not truncated: a floating-point number is not an integer preference.
        {"f", UD::FloatValue(3.75f), kDefault},
        {"f whole", UD::FloatValue(2.0f), kDefault},
        {"d", UD::DoubleValue(-1.0), kDefault},
        {"d nan", UD::DoubleValue(std::nan("")), kDefault},
        {"text", UD::TextValue("12"), kDefault},
        {"array", UD::StringArrayValue({"12"}), kDefault},
        // Integers an int cannot hold are not wrapped into another number.
        {"q too large", UD::IntegerValue(int64_t(1) << 40, 'q'), kDefault},
        {"q too small", UD::IntegerValue(int64_t(INT32_MIN) - 1, 'q'), kDefault},
        {"I too large", UD::UnsignedIntegerValue(uint64_t(INT32_MAX) + 1, 'I'), kDefault},
        {"Q max", UD::UnsignedIntegerValue(UINT64_MAX, 'Q'), kDefault},
    };
    // All rows are stored before the first is read, so keys that differ only in case, such as "c"
    // and "C", would show up if they shared an entry.
    for (const Row& row : rows)
        ASSERT_TRUE(UD::Set(row.key, row.stored)) << row.key;
    for (const Row& row : rows)
        EXPECT_EQ(PlayerPrefsGetInt(row.key, kDefault), row.expected) << row.key;
    EXPECT_EQ(PlayerPrefsGetInt("absent", kDefault), kDefault);
}

TEST_F(PlayerPrefsTest, SetIntIsReadBackAtOnceAndSavedAcrossRuns)
{
    const char* const kWidth = "Screenmanager Resolution Width";
    EXPECT_TRUE(PlayerPrefsSetInt(kWidth, 1024));
    EXPECT_TRUE(PlayerPrefsSetInt("ZentroGraphicsQuality", -3));
    EXPECT_EQ(PlayerPrefsGetInt(kWidth, 0), 1024) << "visible before any save";
    EXPECT_EQ(PlayerPrefsGetInt("Screenmanager Resolution  Width", 0), 0) << "keys are used as they are";

    // Stored under the key unchanged, as a 32-bit int.
    const std::optional<UD::Value> stored = UD::Get(kWidth);
    // Fatal on failure, because the lines below dereference the optional.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->encoding, 'i');
    EXPECT_EQ(stored->integer, 1024);

    PlayerPrefsSave();
    // Drops the values held in memory; what is read below must have come through the file.
    UD::ResetForTests();
    EXPECT_EQ(PlayerPrefsGetInt(kWidth, 0), 1024);
    EXPECT_EQ(PlayerPrefsGetInt("ZentroGraphicsQuality", 0), -3);
}

TEST_F(PlayerPrefsTest, StorageFailuresGoToTheEngineReport)
{
    const std::string file = UD::GetFilePath();
    fs::create_directories(fs::path(file).parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        out << "zentro-user-defaults 1\ni \"a\" one\n";
    }
    ConsoleCapture console;
    // An entry that can't be parsed behaves like an absent one, so the caller's default of 9 comes
    // back.
    EXPECT_EQ(PlayerPrefsGetInt("a", 9), 9);
    const std::string damaged = console.Take();
    EXPECT_NE(damaged.find("The preferences file '" + file + "' is damaged at line 2"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("Filename: Platform/Host/UserDefaults.cpp"), std::string::npos) << damaged;

    // A plain file where the preferences folder belongs: the save fails with a report.
    fs::remove_all(m_Home + "/Library");
    {
        std::ofstream out(m_Home + "/Library", std::ios::binary);
        out << "in the way";
    }
    // Setting succeeds even though the folder can't be created, since nothing is written until the
    // save.
    EXPECT_TRUE(PlayerPrefsSetInt("a", 1));
    ConsoleCapture saving;
    PlayerPrefsSave();
    const std::string failed = saving.Take();
    EXPECT_NE(failed.find("Cannot save the preferences file '" + file + "'"), std::string::npos) << failed;
}
}
