/*
 * Tests BuildSettings, the manager that holds the level list, two flags, the version text and the
 * class hashes, and the functions that turn a level into file names. StoredBuildSettings describes
 * the data, BytesOf lays it out, and Load reads it into a new manager and then wakes it. Functions
 * such as GetLevelFileNames take no manager and find it through its global slot, so tests of them
 * must fill that slot first. LevelFilesTest adds a folder with real files, since a level must also
 * exist on disk to be found.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Misc/SettingsTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
// The initial values equal those of a newly constructed manager, so a test sets only the fields it
// is about.
struct StoredBuildSettings
{
    std::vector<std::string> levels;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    std::string version = "1.6.0";
    std::vector<RuntimeClassHash> hashes;
};

// The two bools take a byte each, and Align fills the group up to four bytes before the version
// string.
DataBytes BytesOf(const StoredBuildSettings& stored)
{
    DataBytes bytes;
    bytes.Strings(stored.levels).Bool(stored.enableDynamicBatching).Bool(stored.isDebugBuild).Align();
    bytes.String(stored.version).Int(static_cast<int32_t>(stored.hashes.size()));
    for (const RuntimeClassHash& hash : stored.hashes)
        bytes.Int(hash.first).UInt(hash.second);
    return bytes;
}

class BuildSettingsTest : public SettingsFixture
{
protected:
    // A manager read from the data and woken as the loader wakes it.
    BuildSettings* Load(const StoredBuildSettings& stored)
    {
        // Reading fills the stored fields, and the wake call after it lets everything derived from
        // them see the loaded values. In the opposite order it would see the defaults.
        BuildSettings* settings = Make<BuildSettings>(BuildSettings::kClassID);
        BytesOf(stored).ReadInto(*settings);
        settings->OnLoadedOrCreated(kLoadedFromFile);
        return settings;
    }
};

TEST_F(BuildSettingsTest, IsTheGlobalManagerOfSlotEleven)
{
    const ClassInfo* info = Object::FindClassInfo(BuildSettings::kClassID);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, "BuildSettings");
    EXPECT_EQ(Object::GetBaseClassID(BuildSettings::kClassID), GlobalGameManager::kClassID);
    EXPECT_FALSE(info->isAbstract);

    BuildSettings* settings = Make<BuildSettings>(BuildSettings::kClassID);
    ASSERT_NE(settings, nullptr);
    EXPECT_STREQ(settings->GetName(), "BuildSettings");
    // Making the manager does not register it; both getters stay null until the slot is set.
    EXPECT_EQ(GetBuildSettingsPtr(), nullptr);
    EXPECT_EQ(GetBuildSettings(), nullptr);
    SetManagerSlot(kBuildSettingsSlot, settings);
    EXPECT_EQ(GetBuildSettingsPtr(), settings);
    EXPECT_EQ(GetBuildSettings(), settings);

    // Another manager in the slot is not taken for the build settings.
    TagManager* tags = Make<TagManager>(TagManager::kClassID);
    // The getter checks the class of what the slot holds, so a TagManager gives null and not a
    // wrongly typed pointer.
    SetManagerSlot(kBuildSettingsSlot, tags);
    EXPECT_EQ(GetBuildSettingsPtr(), nullptr);
    SetManagerSlot(kBuildSettingsSlot, settings);
    // The settings are back in the slot when they are destroyed, so the null afterwards shows that
    // no dangling pointer is handed out.
    Destroy(settings);
    EXPECT_EQ(GetBuildSettingsPtr(), nullptr);
}

TEST_F(BuildSettingsTest, ConstructionGivesTheDefaultsInTheirDataLayout)
{
    BuildSettings* settings = Make<BuildSettings>(BuildSettings::kClassID);
    EXPECT_TRUE(settings->GetLevels().empty());
    EXPECT_TRUE(settings->GetEnableDynamicBatching());
    EXPECT_TRUE(settings->IsDebugBuild());
    EXPECT_EQ(settings->GetVersion(), "1.6.0");
    EXPECT_EQ(settings->GetIntVersion(), static_cast<int32_t>(ParseVersionNumber("1.6.0")));
    EXPECT_TRUE(settings->GetRuntimeClassHashes().empty());
    // count 0; two bools and two padding bytes; "1.6.0" padded to 8; an empty map.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 1, 1, 0, 0, 5, 0, 0, 0, '1', '.', '6',
                                           '.', '0', 0, 0, 0, 0, 0, 0, 0};
    // The 24 bytes are 4 for the level count, 4 for the flags, 4 + 8 for the version and 4 for the
    // hash count.
    EXPECT_EQ(WrittenBytes(*settings), expected);
}

TEST_F(BuildSettingsTest, EveryFieldRoundTripsAndTheHashesKeepTheirOrder)
{
    StoredBuildSettings stored;
    stored.levels = {"Assets/Menu.level", "Assets/Game.level", "Credits"};
    // The flags get different values so that reading them in swapped order would fail.
    stored.enableDynamicBatching = false;
    stored.isDebugBuild = true;
    stored.version = "3.5.6f4";
    // Not in key order, and one hash with the top bit set.
    stored.hashes = {{114, 0xDEADBEEFu}, {-5, 7u}, {1, 0u}};
    const DataBytes bytes = BytesOf(stored);

    ConsoleCapture console;
    BuildSettings* settings = Load(stored);
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(settings->GetLevels(), stored.levels);
    EXPECT_FALSE(settings->GetEnableDynamicBatching());
    EXPECT_TRUE(settings->IsDebugBuild());
    EXPECT_EQ(settings->GetVersion(), "3.5.6f4");
    EXPECT_EQ(settings->GetIntVersion(), static_cast<int32_t>(ParseVersionNumber("3.5.6f4")));
    // The entries come back as 114, -5, 1. They are kept as a list, not sorted by key, although
    // the type tree below calls the field a map.
    EXPECT_EQ(settings->GetRuntimeClassHashes(), stored.hashes);
    EXPECT_EQ(WrittenBytes(*settings), bytes.Bytes());

    // The reference pass runs over every field and finds only the manager itself.
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*settings, collected);
    // The manager's own id is part of the collected set, so a set with one element means no
    // outgoing references.
    EXPECT_EQ(collected, std::set<int32_t>{settings->GetInstanceID()});
}

TEST_F(BuildSettingsTest, TypeTreeDescribesTheFiveFieldsWithTheHashesAsAMap)
{
    BuildSettings* settings = Make<BuildSettings>(BuildSettings::kClassID);
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "BuildSettings");
    EXPECT_EQ(tree.m_Version, 2);
    // The alignment flag sits on the second bool because the padding follows the pair, not each
    // one. The hashes contain no strings and need none.
    ExpectChildren(tree, {{"levels", "vector", -1, kAnyChildUsesAlignBytesFlag},
                          {"enableDynamicBatching", "bool", 1, 0},
                          {"isDebugBuild", "bool", 1, kAlignBytesFlag},
                          {"m_Version", "string", -1, kAnyChildUsesAlignBytesFlag},
                          {"runtimeClassHashes", "map", -1, 0}});

    const TypeTree* level = FindTypeTreeNodeByPath(tree, "levels.Array.data");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->m_Type, "string");
    const TypeTree* pair = FindTypeTreeNodeByPath(tree, "runtimeClassHashes.Array.data");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_Type, "pair");
    EXPECT_EQ(pair->m_ByteSize, 8);
    ExpectChildren(*pair, {{"first", "int", 4, 0}, {"second", "UInt32", 4, 0}});
}

TEST_F(BuildSettingsTest, LoadingDerivesTheLevelFileOfEveryLevel)
{
    // The number of file names is the expected level count, which is 1 even when the stored list
    // is empty.
    struct Row
    {
        std::vector<std::string> levels;
        std::vector<std::string> fileNames;
        std::vector<std::string> names;
    };
    // Level 0 lives in "mainData" and level i in "level" followed by i - 1, so with four levels
    // the last file is "level2".
    const Row rows[] = {
        // A build without levels starts one unnamed level from the main data file.
        {{}, {"mainData"}, {""}},
        {{"A/Menu.level"}, {"mainData"}, {"Menu"}},
        {{"A/Menu.level", "A/Game.level"}, {"mainData", "level0"}, {"Menu", "Game"}},
        {{"a", "b", "c", "d"}, {"mainData", "level0", "level1", "level2"}, {"a", "b", "c", "d"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.levels.size());
        StoredBuildSettings stored;
        stored.levels = row.levels;
        BuildSettings* settings = Load(stored);
        // An ASSERT, because the loop below indexes the expected lists by the manager's count.
        ASSERT_EQ(settings->GetLevelCount(), static_cast<int32_t>(row.fileNames.size()));
        for (int32_t i = 0; i < settings->GetLevelCount(); ++i)
        {
            EXPECT_EQ(settings->GetLevelFileName(i), row.fileNames[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(settings->GetLevelName(i), row.names[static_cast<size_t>(i)]) << i;
        }
        const int32_t count = settings->GetLevelCount();
        // The valid range is 0 to count - 1. An index on either side of it gives an empty string,
        // not an error.
        for (int32_t outside : {-1, -100, count, count + 1})
        {
            EXPECT_EQ(settings->GetLevelFileName(outside), "") << outside;
            EXPECT_EQ(settings->GetLevelName(outside), "") << outside;
        }
    }
}

TEST_F(BuildSettingsTest, ALevelIsNamedByItsLastPathComponentWithoutTheExtension)
{
    struct Row
    {
        const char* path;
        const char* name;
    };
    // The folder part is cut off first and then the text from the last dot on, so "A/x.y.z" gives
    // "x.y". A path ending in a slash has nothing left and gives an empty name.
    const Row rows[] = {
        {"Assets/Scenes/Intro.level", "Intro"},
        {"Intro.level", "Intro"},
        {"Assets/Level", "Level"},
        {"A.b/Level", "Level"}, // the dot of a folder name is not an extension
        {"A/x.y.z", "x.y"},
        {"Level", "Level"},
        {"A/", ""},
    };
    StoredBuildSettings stored;
    for (const Row& row : rows)
        stored.levels.push_back(row.path);
    BuildSettings* settings = Load(stored);
    // The levels were added in row order, so the row number is also the level index.
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(settings->GetLevelName(static_cast<int32_t>(i)), rows[i].name) << rows[i].path;
}

TEST_F(BuildSettingsTest, LevelsAreFoundByNameIgnoringCaseAndTheFirstOfTwoWins)
{
    StoredBuildSettings stored;
    // Levels 1 and 2 have the same name apart from case. A search by name stops at 1, so level 2
    // can be reached only by its index.
    stored.levels = {"A/Menu.level", "A/Game.level", "B/game.level", "C/Über.level"};
    BuildSettings* settings = Load(stored);
    // An index of -1 means that no level was found.
    struct Row
    {
        const char* name;
        int32_t index;
    };
    // Letter case is ASCII only: "über" is not "Über".
    const Row rows[] = {{"Menu", 0},     {"menu", 0},    {"game", 1},    {"GAME", 1},
                        {"Game", 1},     {"Über", 3},    {"über", -1},   {"Menu.level", -1},
                        {"A/Menu", -1},  {"", -1},       {"Gam", -1},    {"Games", -1}};
    // The whole name has to match: neither a prefix, a longer word, a folder nor an extension is
    // accepted.
    for (const Row& row : rows)
        EXPECT_EQ(settings->GetLevelIndexByName(row.name), row.index) << row.name;
    // The name keeps the case it has in the path, even though searches ignore case.
    EXPECT_EQ(settings->GetLevelName(2), "game");
}

TEST_F(BuildSettingsTest, TheVersionNumberFollowsTheLoadedText)
{
    // The list includes an empty text and one without digits. What these parse to is left to
    // ParseVersionNumber; the test only demands that the manager agrees with it.
    for (const char* version : {"3.5.6f4", "1.6.0", "", "beta", "4.0.0b2"})
    {
        SCOPED_TRACE(version);
        StoredBuildSettings stored;
        stored.version = version;
        BuildSettings* settings = Load(stored);
        EXPECT_EQ(settings->GetIntVersion(), static_cast<int32_t>(ParseVersionNumber(version)));
    }
}

// The files of a level as the player opens them, from a data folder that is the current
// directory.
class LevelFilesTest : public BuildSettingsTest
{
protected:
    void SetUp() override
    {
        BuildSettingsTest::SetUp();
        // The level files have relative names such as "level0", so they are found only while the
        // data folder is the current directory.
        SetCurrentDirectory(m_Data.Path());
        m_Data.MakeFile("mainData");
        m_Data.MakeFile("level0");
        // level1, the file of "Credits", is missing.
        StoredBuildSettings stored;
        stored.levels = {"Assets/Menu.level", "Assets/Game.level", "Assets/Credits.level"};
        m_Settings = Load(stored);
        // GetLevelFileNames looks for the settings in this slot; with an empty slot it finds no
        // level at all.
        SetManagerSlot(kBuildSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The stream query and the current directory are global and would otherwise carry over
        // into later tests. The directory is also reset before m_Data is destroyed, since members
        // outlive TearDown.
        SetLoadedStreamFileQuery(nullptr);
        SetCurrentDirectory("");
        BuildSettingsTest::TearDown();
    }

    // Static, so that it can be installed as a plain function pointer. It stands in for the loaded
    // stream files and knows exactly one path, compared with case.
    static bool LoadedStreams(const std::string& path) { return path == "BuildPlayer-Bonus"; }

    TemporaryFolder m_Data;
    BuildSettings* m_Settings = nullptr;
};

// The fixed part of the message, which follows the level's name and index.
constexpr const char* kNotInBuildSettings =
    "couldn't be loaded because it has not been added to the build settings.\nTo add a level to the build "
    "settings use the menu File->Build Settings...";

TEST_F(LevelFilesTest, ByIndexOrByNameALevelOfTheBuildGivesItsFiles)
{
    // An index of -1 asks for a search by name. The last column is the index that the call must
    // report back.
    struct Row
    {
        const char* name;
        int32_t index;
        const char* levelPath;
        const char* sharedAssetsPath;
        int32_t levelIndex;
    };
    // The two files are numbered differently: level 1 is stored in "level0", but its shared assets
    // are in "sharedassets1.assets".
    const Row rows[] = {
        {"", 0, "mainData", "sharedassets0.assets", 0},
        {"", 1, "level0", "sharedassets1.assets", 1},
        {"Menu", -1, "mainData", "sharedassets0.assets", 0},
        {"game", -1, "level0", "sharedassets1.assets", 1},
        // An index wins over the name.
        {"Game", 0, "mainData", "sharedassets0.assets", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.index);
        // The stale values make sure that success overwrites all three outputs.
        std::string levelPath = "stale", sharedAssetsPath = "stale";
        int32_t levelIndex = 99;
        ConsoleCapture console;
        EXPECT_TRUE(GetLevelFileNames(row.name, row.index, levelPath, sharedAssetsPath, levelIndex));
        EXPECT_EQ(console.Take(), "");
        EXPECT_EQ(levelPath, row.levelPath);
        EXPECT_EQ(sharedAssetsPath, row.sharedAssetsPath);
        EXPECT_EQ(levelIndex, row.levelIndex);
    }
}

TEST_F(LevelFilesTest, ALevelOutsideTheBuildOrWithoutItsFileIsReported)
{
    struct Row
    {
        const char* name;
        int32_t index;
        const char* reported; // the start of the message
    };
    // The number in brackets is the index after the search. "Credits" is found as level 2 and
    // fails only for its missing file, unknown names stay at -1, and an index out of range is
    // shown as it was passed.
    const Row rows[] = {
        {"Credits", -1, "Level 'Credits' (2) "}, // listed, but its file is missing
        {"", 2, "Level '' (2) "},
        {"Nowhere", -1, "Level 'Nowhere' (-1) "},
        {"", 3, "Level '' (3) "},
        {"", -7, "Level '' (-7) "},
        {"Bonus", -1, "Level 'Bonus' (-1) "}, // no stream file is loaded
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.index);
        std::string levelPath = "stale", sharedAssetsPath = "stale";
        int32_t levelIndex = 99;
        ConsoleCapture console;
        EXPECT_FALSE(GetLevelFileNames(row.name, row.index, levelPath, sharedAssetsPath, levelIndex));
        const std::string output = console.Take();
        // The expected text ends just before the line number, so moving the reporting code does
        // not break the test.
        const std::string expected =
            std::string(row.reported) + kNotInBuildSettings + "\n \n(Filename: Runtime/Misc/Player Line: ";
        // Searching backwards from position 0 can match only at the very start, so output ahead of
        // the message fails the check.
        EXPECT_EQ(output.rfind(expected, 0), 0u) << output;
        // A failed call clears the outputs and leaves no old path behind for the caller to open.
        EXPECT_EQ(levelPath, "");
        EXPECT_EQ(sharedAssetsPath, "");
        EXPECT_EQ(levelIndex, -1);
    }

    // Before the build settings are loaded no level is known.
    SetManagerSlot(kBuildSettingsSlot, nullptr);
    std::string levelPath, sharedAssetsPath;
    int32_t levelIndex = 0;
    ConsoleCapture console;
    // Index 0 would succeed with the settings in place, since "mainData" exists. The missing
    // manager is thus the sole cause of the failure.
    EXPECT_FALSE(GetLevelFileNames("", 0, levelPath, sharedAssetsPath, levelIndex));
    EXPECT_EQ(console.Take().rfind(std::string("Level '' (0) ") + kNotInBuildSettings, 0), 0u);
    EXPECT_EQ(levelIndex, -1);
}

TEST_F(LevelFilesTest, ALevelOfALoadedStreamFileIsFoundByNameOnly)
{
    // With no query installed the answer is simply false.
    EXPECT_FALSE(CanStreamedLevelBeLoaded("Bonus"));
    SetLoadedStreamFileQuery(&LoadedStreams);
    // The level name is turned into "BuildPlayer-Bonus" before the query is asked. Case matters
    // here, unlike in the search of the build's own levels, and "Menu" is no stream although it is
    // in the build.
    EXPECT_TRUE(CanStreamedLevelBeLoaded("Bonus"));
    EXPECT_FALSE(CanStreamedLevelBeLoaded("bonus"));
    EXPECT_FALSE(CanStreamedLevelBeLoaded("Menu"));

    std::string levelPath, sharedAssetsPath;
    int32_t levelIndex = 5;
    ConsoleCapture console;
    // The name is not in the build, so the search goes on to the loaded streams and succeeds where
    // the previous test got an error.
    EXPECT_TRUE(GetLevelFileNames("Bonus", -1, levelPath, sharedAssetsPath, levelIndex));
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(levelPath, "BuildPlayer-Bonus");
    EXPECT_EQ(sharedAssetsPath, "BuildPlayer-Bonus.sharedAssets");
    // A streamed level has no place in the build list, so -1 comes with success here. Callers must
    // go by the return value and not by the index.
    EXPECT_EQ(levelIndex, -1);

    // Named by index, the stream is not consulted.
    EXPECT_TRUE(GetLevelFileNames("Bonus", 1, levelPath, sharedAssetsPath, levelIndex));
    // Index 1 selects "level0" even though the name passed along matches a loaded stream.
    EXPECT_EQ(levelPath, "level0");
    EXPECT_EQ(levelIndex, 1);
}
}
