/*
 * Checks how quality levels are read, written, repaired, chosen and applied by comparing a
 * QualitySettings object with hand-built bytes and tables of expected values. BytesOf turns
 * QualitySetting values into the serialized layout, and the fixture's Read feeds those bytes into
 * a new object. Load then runs the consistency step and the load hook, so a test that needs the
 * raw state calls Read and runs the steps itself. What gets applied ends up as strings in a
 * recording target. That target, the home folder and the user defaults are set outside the fixture
 * object, so SetUp and TearDown must stay in step.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/SettingsTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
// Serves as input only: NaN is unequal to itself, so a row that expected it as output would fail
// in ExpectSameLevel.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The call order is the data layout of one level. It is spelled out by hand instead of taken from
// the writer, so a field that moves in the real code shows up as a byte difference.
void AppendLevel(DataBytes& bytes, const QualitySetting& level)
{
    // The first Align pads after the two bools so that vSyncCount starts on a boundary again; the
    // second stands for the align flag that the type tree test expects on maximumLODLevel.
    bytes.String(level.name)
        .Int(level.pixelLightCount)
        .Int(level.shadows)
        .Int(level.shadowResolution)
        .Int(level.shadowProjection)
        .Int(level.shadowCascades)
        .Float(level.shadowDistance)
        .Int(level.blendWeights)
        .Int(level.textureQuality)
        .Int(level.anisotropicTextures)
        .Int(level.antiAliasing)
        .Bool(level.softParticles)
        .Bool(level.softVegetation)
        .Align()
        .Int(level.vSyncCount)
        .Float(level.lodBias)
        .Int(level.maximumLODLevel)
        .Align();
}

// Layout: current index, level count, the levels, then the stripped maximum. Nothing is checked
// here, so a test can pass an index outside the list, such as 9 with four levels, and an empty
// list gives just three ints.
DataBytes BytesOf(int32_t current, const std::vector<QualitySetting>& levels, int32_t strippedMaximumLODLevel)
{
    DataBytes bytes;
    bytes.Int(current).Int(static_cast<int32_t>(levels.size()));
    for (const QualitySetting& level : levels)
        AppendLevel(bytes, level);
    bytes.Int(strippedMaximumLODLevel);
    return bytes;
}

// A valid level that the consistency step leaves as it is.
QualitySetting PlainLevel(const char* name = "Plain")
{
    // Sets all sixteen fields, with each number non-zero and within the range the consistency step
    // accepts. A test can therefore break one field and compare the other fifteen with a second
    // PlainLevel.
    QualitySetting level;
    level.name = name;
    level.pixelLightCount = 1;
    level.shadows = 1;
    level.shadowResolution = 1;
    level.shadowProjection = 1;
    level.shadowCascades = 2;
    level.shadowDistance = 50.0f;
    level.blendWeights = 2;
    level.textureQuality = 1;
    level.anisotropicTextures = 1;
    level.antiAliasing = 4;
    level.softParticles = true;
    level.softVegetation = false;
    level.vSyncCount = 1;
    level.lodBias = 1.25f;
    level.maximumLODLevel = 3;
    return level;
}

// Uses EXPECT rather than ASSERT, so one run reports all the fields that differ. Floats are
// compared exactly, which works because they are copied through the bytes and not computed. A
// field added to QualitySetting needs a line here and in AppendLevel and PlainLevel, or the tests
// will not notice it.
void ExpectSameLevel(const QualitySetting& a, const QualitySetting& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.pixelLightCount, b.pixelLightCount);
    EXPECT_EQ(a.shadows, b.shadows);
    EXPECT_EQ(a.shadowResolution, b.shadowResolution);
    EXPECT_EQ(a.shadowProjection, b.shadowProjection);
    EXPECT_EQ(a.shadowCascades, b.shadowCascades);
    EXPECT_EQ(a.shadowDistance, b.shadowDistance);
    EXPECT_EQ(a.blendWeights, b.blendWeights);
    EXPECT_EQ(a.textureQuality, b.textureQuality);
    EXPECT_EQ(a.anisotropicTextures, b.anisotropicTextures);
    EXPECT_EQ(a.antiAliasing, b.antiAliasing);
    EXPECT_EQ(a.softParticles, b.softParticles);
    EXPECT_EQ(a.softVegetation, b.softVegetation);
    EXPECT_EQ(a.vSyncCount, b.vSyncCount);
    EXPECT_EQ(a.lodBias, b.lodBias);
    EXPECT_EQ(a.maximumLODLevel, b.maximumLODLevel);
}

// Records what applying a level changed.
class RecordingApplyTarget final : public QualityApplyTarget
{
public:
    void SetAnisotropicFilteringMode(int32_t mode) override
    {
        m_Calls.push_back("anisotropic " + std::to_string(mode));
    }
    // The reload flag becomes a suffix, so limit 3 gives "texture limit 3 reload" with it and
    // "texture limit 3" without it, and a comparison of strings covers both arguments.
    void SetMasterTextureLimit(int32_t limit, bool reload) override
    {
        m_Calls.push_back("texture limit " + std::to_string(limit) + (reload ? " reload" : ""));
    }
    // Not recorded, so asking the question does not count as a change in tests that compare or
    // count the calls.
    bool HasLODGroupManager() override { return m_HasLODGroupManager; }
    // std::to_string prints a float with six decimals, so 0.75 is recorded as "lod bias 0.750000";
    // expected strings have to use that form.
    void SetLODBias(float bias) override { m_Calls.push_back("lod bias " + std::to_string(bias)); }
    void SetMaximumLODLevel(int32_t level) override { m_Calls.push_back("maximum lod " + std::to_string(level)); }

    // Tests switch this off to check that the two level-of-detail calls are then left out.
    bool m_HasLODGroupManager = true;
    // Holds the calls in the order they arrive and grows until a test clears it, so tests that
    // loop over rows clear it before each one.
    std::vector<std::string> m_Calls;
};

// The settings managers, a recording apply target and a fresh home folder whose preferences are
// read anew.
class QualitySettingsTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place with the name it created.
        char pattern[] = "/tmp/zentro-quality-XXXXXX";
        // A failed ASSERT in SetUp makes the test body be skipped while TearDown still runs, with
        // m_Home still empty.
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary home folder: " << strerror(errno);
        m_Home = pattern;
        Host::SetHomeFolder(m_Home);
        // Follows the folder change, so that preferences are read anew from the new folder and not
        // from the one before.
        Host::UserDefaults::ResetForTests();
        // Hands over the address of a fixture member. The fixture keeps ownership and must
        // uninstall the target before it is destroyed.
        QualitySettings::SetApplyTarget(&m_Target);
    }
    void TearDown() override
    {
        // Undoes the installation first, since m_Target dies with the fixture and the static
        // pointer would otherwise dangle into the next test.
        QualitySettings::SetApplyTarget(nullptr);
        Host::UserDefaults::ResetForTests();
        Host::SetHomeFolder("");
        // m_Home stays empty when mkdtemp failed, and then there is no folder to delete.
        if (!m_Home.empty())
            std::filesystem::remove_all(m_Home);
        // The base class is torn down last, the reverse of SetUp.
        SettingsFixture::TearDown();
    }

    // Returns the object just as the bytes describe it: the index may lie outside the list and
    // fields may hold values out of range, because neither the consistency step nor the load hook
    // has run.
    QualitySettings* Read(int32_t current, const std::vector<QualitySetting>& levels, int32_t stripped = 0)
    {
        QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
        BytesOf(current, levels, stripped).ReadInto(*settings);
        return settings;
    }
    // Read, then the two steps the loader runs after reading.
    QualitySettings* Load(int32_t current, const std::vector<QualitySetting>& levels, int32_t stripped = 0)
    {
        QualitySettings* settings = Read(current, levels, stripped);
        // Comes before the load hook so that the hook finds at least one level and an index within
        // the list when it picks and applies a level.
        settings->CheckConsistency();
        settings->OnLoadedOrCreated(kLoadedFromFile);
        return settings;
    }

    std::string m_Home;
    RecordingApplyTarget m_Target;
};

TEST_F(QualitySettingsTest, IsTheGlobalManagerOfSlotThirteen)
{
    const ClassInfo* info = Object::FindClassInfo(QualitySettings::kClassID);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, "QualitySettings");
    EXPECT_EQ(Object::GetBaseClassID(QualitySettings::kClassID), GlobalGameManager::kClassID);

    QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
    // Creating the object does not register it: the getter stays null until SetManagerSlot is
    // called.
    EXPECT_EQ(GetQualitySettingsPtr(), nullptr);
    SetManagerSlot(kQualitySettingsSlot, settings);
    EXPECT_EQ(GetQualitySettingsPtr(), settings);
    EXPECT_EQ(GetQualitySettings(), settings);
    Destroy(settings);
    // Destroying the registered manager must also empty its slot, or the getter would return a
    // dead object.
    EXPECT_EQ(GetQualitySettings(), nullptr);
}

TEST_F(QualitySettingsTest, ANewManagerHasNoLevels)
{
    QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
    EXPECT_TRUE(settings->GetQualitySettings().empty());
    EXPECT_EQ(settings->GetCurrentIndex(), 0);
    EXPECT_EQ(settings->GetStrippedMaximumLODLevel(), 0);
    // An untouched manager writes three zero ints: index 0, count 0 and stripped maximum 0. The
    // built-in levels come only with Reset or, for one of them, with the consistency step.
    EXPECT_EQ(WrittenBytes(*settings), BytesOf(0, {}, 0).Bytes());
}

TEST_F(QualitySettingsTest, ResetGivesTheSixBuiltInLevelsWithGoodCurrent)
{
    // The rows below are filled by position, so the members must keep this order; many neighbours
    // share a type, and a swap would compile without complaint.
    struct Row
    {
        const char* name;
        int32_t pixelLights, shadows, shadowResolution, shadowProjection, cascades;
        float shadowDistance;
        int32_t blendWeights, textureQuality, anisotropic, antiAliasing;
        bool softParticles, softVegetation;
        int32_t vSyncCount;
        float lodBias;
        int32_t maximumLODLevel;
    };
    const Row rows[] = {
        {"Fastest", 0, 0, 0, 1, 1, 15.0f, 1, 1, 0, 0, false, false, 0, 0.3f, 0},
        {"Fast", 0, 0, 0, 1, 1, 20.0f, 2, 0, 0, 0, false, false, 0, 0.4f, 0},
        {"Simple", 1, 1, 0, 1, 1, 20.0f, 2, 0, 1, 0, false, false, 0, 0.7f, 0},
        {"Good", 2, 2, 1, 1, 2, 40.0f, 2, 0, 1, 0, false, true, 1, 1.0f, 0},
        {"Beautiful", 3, 2, 2, 1, 2, 70.0f, 4, 0, 2, 2, true, true, 1, 1.5f, 0},
        {"Fantastic", 4, 2, 2, 1, 4, 150.0f, 4, 0, 2, 2, true, true, 1, 2.0f, 0},
    };
    QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
    settings->Reset();
    EXPECT_EQ(settings->GetCurrentIndex(), 3);
    // ASSERT stops the test here, because the loop indexes the level list with row numbers and
    // would read past the end of a shorter one.
    ASSERT_EQ(settings->GetQualitySettings().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        QualitySetting expected;
        expected.name = row.name;
        expected.pixelLightCount = row.pixelLights;
        expected.shadows = row.shadows;
        expected.shadowResolution = row.shadowResolution;
        expected.shadowProjection = row.shadowProjection;
        expected.shadowCascades = row.cascades;
        expected.shadowDistance = row.shadowDistance;
        expected.blendWeights = row.blendWeights;
        expected.textureQuality = row.textureQuality;
        expected.anisotropicTextures = row.anisotropic;
        expected.antiAliasing = row.antiAliasing;
        expected.softParticles = row.softParticles;
        expected.softVegetation = row.softVegetation;
        expected.vSyncCount = row.vSyncCount;
        expected.lodBias = row.lodBias;
        expected.maximumLODLevel = row.maximumLODLevel;
        ExpectSameLevel(settings->GetQualitySettings()[i], expected);
        // Checks the built-in table directly as well, so the levels copied by Reset and the table
        // behind them are held to the same rows.
        ExpectSameLevel(GetBuiltinQualityLevel(static_cast<int32_t>(i)), expected);
    }
    // 40 is the distance in the row at index 3, which shows that the getter reads the current
    // level and not the first, whose distance is 15.
    EXPECT_EQ(settings->GetShadowDistance(), 40.0f);

    // The built-in levels are already consistent.
    settings->CheckConsistency();
    for (size_t i = 0; i < std::size(rows); ++i)
        ExpectSameLevel(settings->GetQualitySettings()[i], GetBuiltinQualityLevel(static_cast<int32_t>(i)));
}

TEST_F(QualitySettingsTest, EveryFieldRoundTripsInDataOrder)
{
    QualitySettings* reset = Make<QualitySettings>(QualitySettings::kClassID);
    reset->Reset();
    EXPECT_EQ(WrittenBytes(*reset), BytesOf(3, reset->GetQualitySettings(), 0).Bytes());

    std::vector<QualitySetting> levels = {PlainLevel("One"), PlainLevel("Two")};
    // Makes the second level differ from the first, so that levels read in the wrong order or
    // mixed with each other cannot pass.
    levels[1].vSyncCount = 2;
    levels[1].softVegetation = true;
    levels[1].softParticles = false;
    levels[1].lodBias = 0.5f;
    // Starts before Read, so any message printed while reading makes the next check fail.
    ConsoleCapture console;
    QualitySettings* settings = Read(1, levels, 4);
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(settings->GetCurrentIndex(), 1);
    EXPECT_EQ(settings->GetStrippedMaximumLODLevel(), 4);
    ASSERT_EQ(settings->GetQualitySettings().size(), 2u);
    for (size_t i = 0; i < levels.size(); ++i)
        ExpectSameLevel(settings->GetQualitySettings()[i], levels[i]);
    EXPECT_EQ(WrittenBytes(*settings), BytesOf(1, levels, 4).Bytes());

    // The set holds nothing but the manager's own ID, which shows that the levels contribute no
    // references to other objects.
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*settings, collected);
    EXPECT_EQ(collected, std::set<int32_t>{settings->GetInstanceID()});
}

TEST_F(QualitySettingsTest, TypeTreeCarriesTheSettingFlags)
{
    QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "QualitySettings");
    EXPECT_EQ(tree.m_Version, 5);
    constexpr int32_t kSetting = 2048;
    constexpr int32_t kAligned = kAlignBytesFlag;
    constexpr int32_t kHasAligned = kAnyChildUsesAlignBytesFlag;
    // Each entry gives name, type, byte size and flags. A size of -1 marks a node of variable
    // length, such as a vector or string.
    ExpectChildren(tree, {{"m_CurrentQuality", "int", 4, kSetting},
                          {"m_QualitySettings", "vector", -1, kSetting | kHasAligned},
                          {"m_StrippedMaximumLODLevel", "int", 4, 0}});

    // A vector's element type sits below its Array node under the name data, hence the longer
    // path.
    const TypeTree* level = FindTypeTreeNodeByPath(tree, "m_QualitySettings.Array.data");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->m_Type, "QualitySetting");
    EXPECT_EQ(level->m_Version, 2);
    // kAligned marks a node that is itself followed by padding, while kHasAligned marks one with
    // such a node inside it, as in a string. The two nodes with kAligned match the two Align calls
    // in AppendLevel. softVegetation also carries one bit more than its neighbours: 2049 is 2048 +
    // 1.
    ExpectChildren(*level, {{"name", "string", -1, kSetting | kHasAligned},
                            {"pixelLightCount", "int", 4, kSetting},
                            {"shadows", "int", 4, kSetting},
                            {"shadowResolution", "int", 4, kSetting},
                            {"shadowProjection", "int", 4, kSetting},
                            {"shadowCascades", "int", 4, kSetting},
                            {"shadowDistance", "float", 4, kSetting},
                            {"blendWeights", "int", 4, kSetting},
                            {"textureQuality", "int", 4, kSetting},
                            {"anisotropicTextures", "int", 4, kSetting},
                            {"antiAliasing", "int", 4, kSetting},
                            {"softParticles", "bool", 1, kSetting},
                            {"softVegetation", "bool", 1, 2049 | kAligned},
                            {"vSyncCount", "int", 4, kSetting},
                            {"lodBias", "float", 4, kSetting},
                            {"maximumLODLevel", "int", 4, kSetting | kAligned}});
}

// Per field: value in the data -> value after the consistency step.
TEST_F(QualitySettingsTest, ConsistencyRepairsEveryFieldSilently)
{
    struct IntRow
    {
        const char* field;
        // A pointer to member lets one loop read and write whichever field the row names.
        int32_t QualitySetting::*member;
        int32_t in, out;
    };
    // Most fields are clamped to a range, but three are rounded down to an allowed value: 3
    // cascades become 2 and 5 become 4, 3 blend weights become 2, and antiAliasing 6 or 7 becomes
    // 4 while 1 becomes 0. Cascades and blend weights have a minimum of 1, the rest 0.
    // pixelLightCount shows no upper limit at 100. The INT32_MIN and INT32_MAX rows cover the
    // extremes of the type.
    const IntRow intRows[] = {
        {"pixelLightCount", &QualitySetting::pixelLightCount, -1, 0},
        {"pixelLightCount", &QualitySetting::pixelLightCount, 100, 100},
        {"shadows", &QualitySetting::shadows, -1, 0},
        {"shadows", &QualitySetting::shadows, 3, 2},
        {"shadowResolution", &QualitySetting::shadowResolution, -5, 0},
        {"shadowResolution", &QualitySetting::shadowResolution, 3, 3},
        {"shadowResolution", &QualitySetting::shadowResolution, 4, 3},
        {"shadowProjection", &QualitySetting::shadowProjection, 0, 0},
        {"shadowProjection", &QualitySetting::shadowProjection, 2, 1},
        {"shadowProjection", &QualitySetting::shadowProjection, -1, 0},
        {"shadowCascades", &QualitySetting::shadowCascades, INT32_MIN, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 0, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 1, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 2, 2},
        {"shadowCascades", &QualitySetting::shadowCascades, 3, 2},
        {"shadowCascades", &QualitySetting::shadowCascades, 4, 4},
        {"shadowCascades", &QualitySetting::shadowCascades, 5, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, -4, 0},
        {"antiAliasing", &QualitySetting::antiAliasing, 1, 0},
        {"antiAliasing", &QualitySetting::antiAliasing, 2, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 3, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 4, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 6, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 7, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 8, 8},
        {"antiAliasing", &QualitySetting::antiAliasing, 16, 8},
        {"blendWeights", &QualitySetting::blendWeights, 0, 1},
        {"blendWeights", &QualitySetting::blendWeights, -2, 1},
        {"blendWeights", &QualitySetting::blendWeights, 3, 2},
        {"blendWeights", &QualitySetting::blendWeights, 4, 4},
        {"blendWeights", &QualitySetting::blendWeights, 5, 4},
        {"blendWeights", &QualitySetting::blendWeights, INT32_MAX, 4},
        {"textureQuality", &QualitySetting::textureQuality, -1, 0},
        {"textureQuality", &QualitySetting::textureQuality, 9, 3},
        {"anisotropicTextures", &QualitySetting::anisotropicTextures, -1, 0},
        {"anisotropicTextures", &QualitySetting::anisotropicTextures, 4, 3},
        {"vSyncCount", &QualitySetting::vSyncCount, -1, 0},
        {"vSyncCount", &QualitySetting::vSyncCount, 2, 2},
        {"vSyncCount", &QualitySetting::vSyncCount, 3, 2},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, -1, 0},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, 7, 7},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, 8, 7},
    };
    for (const IntRow& row : intRows)
    {
        SCOPED_TRACE(testing::Message() << row.field << " " << row.in);
        QualitySetting level = PlainLevel();
        // The dot binds tighter than .*, so this reads as level.*(row.member) and needs no
        // parentheses.
        level.*row.member = row.in;
        QualitySettings* settings = Read(0, {level});
        // Starts after Read, so only output from the consistency step is judged.
        ConsoleCapture console;
        settings->CheckConsistency();
        EXPECT_EQ(console.Take(), "");
        // Comparing with a whole level, and not just the one field, also proves that repairing a
        // field leaves the others alone.
        QualitySetting expected = PlainLevel();
        expected.*row.member = row.out;
        ExpectSameLevel(settings->GetQualitySettings()[0], expected);
    }

    // Both floats have a lower limit of 0, and the rows show no upper limit for shadowDistance at
    // 1000 and no larger minimum for lodBias at 0.01. NaN needs its own rows because a test like
    // "value < 0" is false for it, so a simple lower clamp would let it through.
    struct FloatRow
    {
        const char* field;
        float QualitySetting::*member;
        float in, out;
    };
    // NaN is repaired too: it would reach every shadow and level-of-detail computation.
    const FloatRow floatRows[] = {
        {"shadowDistance", &QualitySetting::shadowDistance, -1.0f, 0.0f},
        {"shadowDistance", &QualitySetting::shadowDistance, 0.0f, 0.0f},
        {"shadowDistance", &QualitySetting::shadowDistance, 1000.0f, 1000.0f},
        {"shadowDistance", &QualitySetting::shadowDistance, kNaN, 0.0f},
        {"lodBias", &QualitySetting::lodBias, -0.5f, 0.0f},
        {"lodBias", &QualitySetting::lodBias, 0.0f, 0.0f},
        {"lodBias", &QualitySetting::lodBias, 0.01f, 0.01f},
        {"lodBias", &QualitySetting::lodBias, kNaN, 0.0f},
    };
    for (const FloatRow& row : floatRows)
    {
        SCOPED_TRACE(testing::Message() << row.field << " " << row.in);
        QualitySetting level = PlainLevel();
        level.*row.member = row.in;
        QualitySettings* settings = Read(0, {level});
        settings->CheckConsistency();
        QualitySetting expected = PlainLevel();
        expected.*row.member = row.out;
        ExpectSameLevel(settings->GetQualitySettings()[0], expected);
    }
}

TEST_F(QualitySettingsTest, ConsistencyClampsTheCurrentLevelAndFillsAnEmptyList)
{
    struct Row
    {
        int32_t levels, current, repaired;
    };
    // With four levels the valid indices are 0 to 3, so 9 becomes 3 and -2 becomes 0. With no
    // levels the result is 0 whatever the data said, because the list then gets a single entry.
    const Row rows[] = {{4, 9, 3}, {4, -2, 0}, {4, 2, 2}, {1, 1, 0}, {0, 0, 0}, {0, 5, 0}, {0, -1, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.levels << " levels, current " << row.current);
        // Builds the given number of equal levels, or an empty list for 0.
        const std::vector<QualitySetting> levels(static_cast<size_t>(row.levels), PlainLevel());
        QualitySettings* settings = Read(row.current, levels);
        ConsoleCapture console;
        settings->CheckConsistency();
        EXPECT_EQ(console.Take(), "");
        EXPECT_EQ(settings->GetCurrentIndex(), row.repaired);
        if (row.levels == 0)
        {
            ASSERT_EQ(settings->GetQualitySettings().size(), 1u);
            // An empty list is filled with the one built-in Good level, not with all six, which is
            // why the repaired index is 0 and not kGoodQualityLevel.
            ExpectSameLevel(settings->GetQualitySettings()[0], GetBuiltinQualityLevel(kGoodQualityLevel));
        }
        else
            EXPECT_EQ(settings->GetQualitySettings().size(), static_cast<size_t>(row.levels));
    }
}

TEST_F(QualitySettingsTest, TheStoredPreferenceChoosesTheLevelWhenLoaded)
{
    struct Row
    {
        bool stored;
        int32_t preference, fromFile, current;
    };
    // Without a stored preference the index from the file stays. A stored one wins and is clamped
    // to the four levels: 9 becomes 3, and -2 and INT32_MIN become 0.
    const Row rows[] = {
        {false, 0, 2, 2}, {true, 1, 2, 1}, {true, 9, 2, 3}, {true, -2, 2, 0}, {true, 3, 0, 3}, {true, INT32_MIN, 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "preference " << row.preference << ", from the file " << row.fromFile);
        // Drops what the row before stored; otherwise an old preference could decide the level for
        // this one.
        Host::UserDefaults::ResetForTests();
        // Rows with stored set to false write nothing, which keeps a missing preference apart from
        // a stored 0.
        if (row.stored)
            PlayerPrefsSetInt("ZentroGraphicsQuality", row.preference);
        std::vector<QualitySetting> levels;
        for (const char* name : {"Zero", "One", "Two", "Three"})
            levels.push_back(PlainLevel(name));
        m_Target.m_Calls.clear();
        QualitySettings* settings = Load(row.fromFile, levels);
        EXPECT_EQ(settings->GetCurrentIndex(), row.current);
        EXPECT_EQ(settings->GetCurrent().name, levels[static_cast<size_t>(row.current)].name);
        // The level is applied once.
        EXPECT_EQ(m_Target.m_Calls.size(), 4u);
    }
}

TEST_F(QualitySettingsTest, ApplyingHandsTheCurrentLevelToTexturesAndLevelOfDetail)
{
    struct Row
    {
        bool lodGroupManager;
        int32_t maximumLODLevel, stripped;
        std::vector<std::string> calls;
    };
    // The maximum level handed on is the larger of the level's own value and the stripped one: 0
    // and 2 give 2, 5 and 2 give 5, 1 and 0 give 1. Without a level-of-detail manager only the
    // first two calls remain.
    const Row rows[] = {
        {true, 0, 2, {"anisotropic 2", "texture limit 3 reload", "lod bias 0.750000", "maximum lod 2"}},
        {true, 5, 2, {"anisotropic 2", "texture limit 3 reload", "lod bias 0.750000", "maximum lod 5"}},
        {true, 1, 0, {"anisotropic 2", "texture limit 3 reload", "lod bias 0.750000", "maximum lod 1"}},
        {false, 5, 2, {"anisotropic 2", "texture limit 3 reload"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.lodGroupManager << " " << row.maximumLODLevel << " " << row.stripped);
        QualitySetting current = PlainLevel("Current");
        current.anisotropicTextures = 2;
        current.textureQuality = 3;
        current.lodBias = 0.75f;
        current.maximumLODLevel = row.maximumLODLevel;
        // The current level is second, behind one with other values, so applying the first by
        // mistake would record "anisotropic 1" and fail.
        QualitySettings* settings = Read(1, {PlainLevel("Other"), current}, row.stripped);
        m_Target.m_HasLODGroupManager = row.lodGroupManager;
        m_Target.m_Calls.clear();
        settings->ApplySettings();
        // Comparing the vectors checks the order of the calls as well as their text.
        EXPECT_EQ(m_Target.m_Calls, row.calls);
    }
}

// A manager that was never checked (no levels) applies nothing and still answers.
TEST_F(QualitySettingsTest, WithoutLevelsNothingIsAppliedAndGoodAnswers)
{
    // Stored so that the test can show it has no effect: with no levels to choose from, the index
    // stays 0.
    PlayerPrefsSetInt("ZentroGraphicsQuality", 4);
    QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
    ConsoleCapture console;
    settings->OnLoadedOrCreated(kCreatedAtRuntime);
    settings->ApplySettings();
    EXPECT_EQ(console.Take(), "");
    EXPECT_TRUE(m_Target.m_Calls.empty());
    EXPECT_EQ(settings->GetCurrentIndex(), 0);
    // 40 is the distance of the built-in Good level, which answers while the manager has none of
    // its own.
    EXPECT_EQ(settings->GetShadowDistance(), 40.0f);

    // An index the consistency step never saw reads the nearest level.
    QualitySettings* unchecked = Read(7, {PlainLevel("Zero"), PlainLevel("One")});
    // Index 7 is past the end of two levels, so the last one, at index 1, is read.
    EXPECT_EQ(unchecked->GetCurrent().name, "One");
}

TEST_F(QualitySettingsTest, WithoutAnInstalledTargetApplyingChangesNothing)
{
    QualitySettings::SetApplyTarget(nullptr);
    QualitySettings* settings = Make<QualitySettings>(QualitySettings::kClassID);
    // Gives the manager real levels, so that the missing target is the only reason why nothing is
    // applied.
    settings->Reset();
    ConsoleCapture console;
    settings->ApplySettings();
    EXPECT_EQ(console.Take(), "");
    EXPECT_TRUE(m_Target.m_Calls.empty());
}
}
