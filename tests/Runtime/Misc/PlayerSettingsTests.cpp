/*
 * Checks PlayerSettings against a byte layout built by hand. StoredPlayerSettings holds one value
 * per stored field, BytesOf lays them out in data order and Load reads them into a new object,
 * whose written bytes can then be compared. The same order appears again in the type tree test, so
 * a field added to the class has to be added to the struct, to BytesOf and to that list. The
 * remaining tests cover repair of bad values, the autorotation flags and the colour space, which
 * depends on a globally installed query.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SettingsTestSupport.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "support/ConsoleCapture.h"

namespace
{
// The stored fields in data order, with the defaults of a new manager.
struct StoredPlayerSettings
{
    bool androidProfiler = false;
    int32_t defaultScreenOrientation = 0, targetDevice = 2, targetPlatform = 1, targetResolution = 0;
    int32_t accelerometerFrequency = 60;
    std::string companyName, productName;
    int32_t width = 1024, height = 768, webWidth = 960, webHeight = 600;
    int32_t renderingPath = 1, activeColorSpace = 0;
    bool mtRendering = true;
    int32_t iosActivityIndicator = -1, androidActivityIndicator = -1, displayResolutionDialog = 1;
    // Indexed by orientation in the type tree's order: 0 portrait, 1 portrait upside down, 2
    // landscape right, 3 landscape left.
    bool autorotate[4] = {true, true, true, true};
    bool useOSAutorotation = true, use32BitDisplayBuffer = false, use24BitDepthBuffer = false;
    bool defaultIsFullScreen = false, runInBackground = false, captureSingleScreen = false;
    bool overrideIPodMusic = false, usePlayerLog = true;
    // The five flags named xbox in the type tree, in that order; only the first is on by default.
    bool xbox[5] = {true, false, false, false, false};
    int32_t wiiHio2Usage = -1, wiiRectPlacement = 0;
    float wiiBackground[4] = {1, 1, 1, 1};
    int32_t wiiPeriod = 1000;
    std::string wiiFileName;
    float wiiRect[4] = {0, 0, 0, 0};
    bool aspect43 = true, aspect54 = true, aspect1610 = true, aspect169 = true, aspectOthers = true;
    int32_t debugUnloadMode = 0;
};

// The order of these calls is the data format itself, and Align stands after the fields that the
// type tree test marks as aligned. Moving a call or dropping an Align shifts what follows, and
// later fields then read the wrong bytes.
DataBytes BytesOf(const StoredPlayerSettings& s)
{
    DataBytes b;
    b.Bool(s.androidProfiler).Align();
    b.Int(s.defaultScreenOrientation).Int(s.targetDevice).Int(s.targetPlatform).Int(s.targetResolution);
    b.Int(s.accelerometerFrequency).Align();
    b.String(s.companyName).String(s.productName);
    b.Int(s.width).Int(s.height).Int(s.webWidth).Int(s.webHeight).Int(s.renderingPath).Int(s.activeColorSpace);
    b.Bool(s.mtRendering).Align();
    b.Int(s.iosActivityIndicator).Int(s.androidActivityIndicator).Int(s.displayResolutionDialog);
    for (bool allowed : s.autorotate)
        b.Bool(allowed);
    // The four autorotation flags and these three form one run of seven bytes with a single
    // alignment at its end; aligning after each flag would give a different layout.
    b.Bool(s.useOSAutorotation).Bool(s.use32BitDisplayBuffer).Bool(s.use24BitDepthBuffer).Align();
    b.Bool(s.defaultIsFullScreen).Bool(s.runInBackground).Bool(s.captureSingleScreen).Bool(s.overrideIPodMusic);
    b.Bool(s.usePlayerLog);
    for (bool option : s.xbox)
        b.Bool(option);
    // Closes a run of ten bytes: the five flags from defaultIsFullScreen to usePlayerLog and the
    // five before this line.
    b.Align();
    b.Int(s.wiiHio2Usage).Int(s.wiiRectPlacement);
    for (float channel : s.wiiBackground)
        b.Float(channel);
    b.Int(s.wiiPeriod).String(s.wiiFileName);
    for (float value : s.wiiRect)
        b.Float(value);
    b.Bool(s.aspect43).Bool(s.aspect54).Bool(s.aspect1610).Bool(s.aspect169).Bool(s.aspectOthers).Align();
    b.Int(s.debugUnloadMode);
    return b;
}

// The query is a plain function without arguments, so its answer has to come from a global that
// the tests set first.
bool gLinearSupported = false;
bool LinearSupported()
{
    return gLinearSupported;
}

class PlayerSettingsTest : public SettingsFixture
{
protected:
    void TearDown() override
    {
        // The query is installed globally, so one left in place would change the active colour
        // space seen by later tests.
        SetLinearColorSpaceQuery(nullptr);
        SettingsFixture::TearDown();
    }

    // Makes another object on each call, so rows of a table test don't inherit values from the row
    // before.
    PlayerSettings* Load(const StoredPlayerSettings& stored)
    {
        PlayerSettings* settings = Make<PlayerSettings>(PlayerSettings::kClassID);
        BytesOf(stored).ReadInto(*settings);
        return settings;
    }
};

TEST_F(PlayerSettingsTest, IsTheGlobalManagerOfSlotZero)
{
    const ClassInfo* info = Object::FindClassInfo(PlayerSettings::kClassID);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, "PlayerSettings");
    EXPECT_EQ(Object::GetBaseClassID(PlayerSettings::kClassID), GlobalGameManager::kClassID);

    PlayerSettings* settings = Make<PlayerSettings>(PlayerSettings::kClassID);
    EXPECT_STREQ(settings->GetName(), "PlayerSettings");
    // Making the object doesn't register it; the lookup finds it only after SetManagerSlot.
    EXPECT_EQ(GetPlayerSettingsPtr(), nullptr);
    SetManagerSlot(kPlayerSettingsSlot, settings);
    EXPECT_EQ(GetPlayerSettingsPtr(), settings);
    EXPECT_EQ(GetPlayerSettings(), settings);
    Destroy(settings);
    // Destroying the object also empties its slot, so the lookup gives null and not a stale
    // pointer.
    EXPECT_EQ(GetPlayerSettings(), nullptr);
}

TEST_F(PlayerSettingsTest, ANewManagerWritesTheDefaultsInDataOrder)
{
    PlayerSettings* settings = Make<PlayerSettings>(PlayerSettings::kClassID);
    // Pins the defaults and the layout in one comparison. A default changed in the class has to be
    // changed in StoredPlayerSettings as well.
    EXPECT_EQ(WrittenBytes(*settings), BytesOf(StoredPlayerSettings()).Bytes());
    EXPECT_EQ(settings->GetAccelerometerFrequency(), 60);
    EXPECT_EQ(settings->GetRenderingPath(), 1);
    EXPECT_EQ(settings->GetIOSShowActivityIndicatorOnLoading(), -1);
    EXPECT_EQ(settings->GetAbsoluteURL(), "");
    EXPECT_EQ(settings->GetSrcValue(), "");
}

TEST_F(PlayerSettingsTest, EveryFieldRoundTrips)
{
    // Values move away from their defaults so that a field skipped in reading is noticed, and
    // pairs such as width 480 and height 320 differ so that a swap is noticed too. A few, such as
    // captureSingleScreen, keep their default.
    StoredPlayerSettings s;
    s.androidProfiler = true;
    s.defaultScreenOrientation = 3;
    s.targetDevice = 0;
    s.targetPlatform = 7;
    s.targetResolution = 2;
    s.accelerometerFrequency = 0;
    s.companyName = "Makers";
    s.productName = "Sample Game";
    s.width = 480;
    s.height = 320;
    s.webWidth = 800;
    s.webHeight = 450;
    s.renderingPath = 0;
    s.activeColorSpace = 1;
    s.mtRendering = false;
    s.iosActivityIndicator = 2;
    s.androidActivityIndicator = 3;
    s.displayResolutionDialog = 0;
    s.autorotate[1] = false;
    s.autorotate[3] = false;
    s.useOSAutorotation = false;
    s.use32BitDisplayBuffer = true;
    s.use24BitDepthBuffer = true;
    s.runInBackground = true;
    s.overrideIPodMusic = true;
    s.usePlayerLog = false;
    s.xbox[0] = false;
    s.xbox[4] = true;
    s.wiiHio2Usage = 4;
    s.wiiRectPlacement = 9;
    s.wiiBackground[0] = 0.25f;
    s.wiiPeriod = 12;
    s.wiiFileName = "loading.png";
    s.wiiRect[2] = 640.0f;
    s.aspect54 = false;
    s.aspectOthers = false;
    s.debugUnloadMode = 2;

    ConsoleCapture console;
    PlayerSettings* settings = Load(s);
    // Data in the expected layout has to load without a single message.
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(settings->GetDefaultScreenOrientation(), 3);
    EXPECT_EQ(settings->GetTargetDevice(), 0);
    EXPECT_EQ(settings->GetTargetPlatform(), 7);
    EXPECT_EQ(settings->GetTargetResolution(), 2);
    EXPECT_EQ(settings->GetAccelerometerFrequency(), 0);
    EXPECT_EQ(settings->GetCompanyName(), "Makers");
    EXPECT_EQ(settings->GetProductName(), "Sample Game");
    EXPECT_EQ(settings->GetDefaultScreenWidth(), 480);
    EXPECT_EQ(settings->GetDefaultScreenHeight(), 320);
    EXPECT_EQ(settings->GetDefaultScreenWidthWeb(), 800);
    EXPECT_EQ(settings->GetDefaultScreenHeightWeb(), 450);
    EXPECT_EQ(settings->GetRenderingPath(), 0);
    // The stored colour space of 1 isn't asked for among these accessors: with no query installed
    // GetActiveColorSpace would answer 0. The comparison of written bytes below covers it.
    EXPECT_FALSE(settings->GetMTRendering());
    EXPECT_EQ(settings->GetIOSShowActivityIndicatorOnLoading(), 2);
    EXPECT_EQ(settings->GetDisplayResolutionDialog(), 0);
    EXPECT_FALSE(settings->GetUseOSAutorotation());
    EXPECT_TRUE(settings->GetUse32BitDisplayBuffer());
    EXPECT_TRUE(settings->GetUse24BitDepthBuffer());
    EXPECT_TRUE(settings->GetRunInBackground());
    EXPECT_TRUE(settings->GetOverrideIPodMusic());
    EXPECT_FALSE(settings->GetUsePlayerLog());
    EXPECT_EQ(settings->GetDebugUnloadMode(), 2);
    const AspectRatios& ratios = settings->GetSupportedAspectRatios();
    EXPECT_TRUE(ratios.m_4_3);
    EXPECT_FALSE(ratios.m_5_4);
    EXPECT_TRUE(ratios.m_16_10);
    EXPECT_TRUE(ratios.m_16_9);
    EXPECT_FALSE(ratios.m_Others);
    // The fields without an accessor (other platforms' options) come back in the written bytes.
    EXPECT_EQ(WrittenBytes(*settings), BytesOf(s).Bytes());

    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*settings, collected);
    // Only the object's own ID turns up, so the settings refer to no other object.
    EXPECT_EQ(collected, std::set<int32_t>{settings->GetInstanceID()});
}

TEST_F(PlayerSettingsTest, TypeTreeListsTheFieldsInDataOrder)
{
    PlayerSettings* settings = Make<PlayerSettings>(PlayerSettings::kClassID);
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "PlayerSettings");
    EXPECT_EQ(tree.m_Version, 2);
    // The size is -1 because the strings make the total length vary.
    EXPECT_EQ(tree.m_ByteSize, -1);
    constexpr int32_t kAligned = kAlignBytesFlag;
    // Set on a node that has an aligned field somewhere below it, as opposed to kAligned, which
    // marks the node itself. Strings carry both; m_SupportedAspectRatios carries only this one,
    // because just its last flag is aligned.
    constexpr int32_t kHasAligned = kAnyChildUsesAlignBytesFlag;
    // Each row gives name, type, byte size and flags. Sizes of fixed types add up from their
    // parts, so the four floats of a ColorRGBA or a Rectf make 16, while a string has -1.
    ExpectChildren(tree, {{"AndroidProfiler", "bool", 1, kAligned},
                          {"defaultScreenOrientation", "int", 4, 0},
                          {"targetDevice", "int", 4, 0},
                          {"targetPlatform", "int", 4, 0},
                          {"targetResolution", "int", 4, 0},
                          {"accelerometerFrequency", "int", 4, kAligned},
                          {"companyName", "string", -1, kAligned | kHasAligned},
                          {"productName", "string", -1, kAligned | kHasAligned},
                          {"defaultScreenWidth", "int", 4, 0},
                          {"defaultScreenHeight", "int", 4, 0},
                          {"defaultScreenWidthWeb", "int", 4, 0},
                          {"defaultScreenHeightWeb", "int", 4, 0},
                          {"m_RenderingPath", "int", 4, 0},
                          {"m_ActiveColorSpace", "int", 4, 0},
                          {"m_MTRendering", "bool", 1, kAligned},
                          {"iosShowActivityIndicatorOnLoading", "int", 4, 0},
                          {"androidShowActivityIndicatorOnLoading", "int", 4, 0},
                          {"displayResolutionDialog", "int", 4, 0},
                          {"allowedAutorotateToPortrait", "bool", 1, 0},
                          {"allowedAutorotateToPortraitUpsideDown", "bool", 1, 0},
                          {"allowedAutorotateToLandscapeRight", "bool", 1, 0},
                          {"allowedAutorotateToLandscapeLeft", "bool", 1, 0},
                          {"useOSAutorotation", "bool", 1, 0},
                          {"use32BitDisplayBuffer", "bool", 1, 0},
                          {"use24BitDepthBuffer", "bool", 1, kAligned},
                          {"defaultIsFullScreen", "bool", 1, 0},
                          {"runInBackground", "bool", 1, 0},
                          {"captureSingleScreen", "bool", 1, 0},
                          {"Override IPod Music", "bool", 1, 0},
                          {"usePlayerLog", "bool", 1, 0},
                          {"xboxSkinOnGPU", "bool", 1, 0},
                          {"xboxEnableAvatar", "bool", 1, 0},
                          {"xboxEnableKinect", "bool", 1, 0},
                          {"xboxEnableKinectAutoTracking", "bool", 1, 0},
                          {"xboxEnableSpeech", "bool", 1, kAligned},
                          {"wiiHio2Usage", "int", 4, 0},
                          {"wiiLoadingScreenRectPlacement", "int", 4, 0},
                          {"wiiLoadingScreenBackground", "ColorRGBA", 16, 0},
                          {"wiiLoadingScreenPeriod", "int", 4, 0},
                          {"wiiLoadingScreenFileName", "string", -1, kAligned | kHasAligned},
                          {"wiiLoadingScreenRect", "Rectf", 16, 0},
                          {"m_SupportedAspectRatios", "AspectRatios", 5, kHasAligned},
                          {"debugUnloadMode", "int", 4, 0}});

    const TypeTree* ratios = FindTypeTreeNodeByPath(tree, "m_SupportedAspectRatios");
    ASSERT_NE(ratios, nullptr);
    // Five flags of one byte each make the size of 5 listed for the parent; the padding that
    // follows "Others" isn't counted in it.
    ExpectChildren(*ratios, {{"4:3", "bool", 1, 0},
                             {"5:4", "bool", 1, 0},
                             {"16:10", "bool", 1, 0},
                             {"16:9", "bool", 1, 0},
                             {"Others", "bool", 1, kAligned}});
    const TypeTree* background = FindTypeTreeNodeByPath(tree, "wiiLoadingScreenBackground");
    ASSERT_NE(background, nullptr);
    ExpectChildren(*background,
                   {{"r", "float", 4, 0}, {"g", "float", 4, 0}, {"b", "float", 4, 0}, {"a", "float", 4, 0}});
    const TypeTree* rect = FindTypeTreeNodeByPath(tree, "wiiLoadingScreenRect");
    ASSERT_NE(rect, nullptr);
    ExpectChildren(*rect,
                   {{"x", "float", 4, 0}, {"y", "float", 4, 0}, {"width", "float", 4, 0}, {"height", "float", 4, 0}});
}

TEST_F(PlayerSettingsTest, TheWebScreenSizeFieldsKeepTheirFormerNames)
{
    Object::CallInitializeClass();
    Object::CallInitializeClass(); // a second start-up registers nothing twice
    const FieldRenameTable& renames = GetFieldRenameTable();
    // The table is looked up by class name and current field name, and the entry holds the former
    // names that older data may still use.
    const auto width = renames.find({"PlayerSettings", "defaultScreenWidthWeb"});
    ASSERT_NE(width, renames.end());
    // Exactly one name after two start-ups shows that the second added no duplicate. It also has
    // to hold before begin() is dereferenced below.
    ASSERT_EQ(width->second.size(), 1u);
    EXPECT_STREQ(*width->second.begin(), "defaultWebScreenWidth");
    const auto height = renames.find({"PlayerSettings", "defaultScreenHeightWeb"});
    ASSERT_NE(height, renames.end());
    ASSERT_EQ(height->second.size(), 1u);
    EXPECT_STREQ(*height->second.begin(), "defaultWebScreenHeight");
}

TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColorSpaceSilently)
{
    struct Row
    {
        int32_t renderingPath, colorSpace;
        int32_t repairedPath, repairedColorSpace;
    };
    // The rendering path is limited to 0 to 2 and the colour space to 0 or 1, each to its nearest
    // end: 7 and 5 become 2 and 1, while -3 and -1 become 0 and 0. The INT32 limits show that the
    // extremes end up there too.
    const Row rows[] = {
        {1, 0, 1, 0},   {0, 1, 0, 1},   {2, 1, 2, 1},        {7, 5, 2, 1},
        {-3, -1, 0, 0}, {3, 2, 2, 1},   {INT32_MIN, INT32_MAX, 0, 1}, {INT32_MAX, INT32_MIN, 2, 0},
    };
    // Linear has to count as supported here. Otherwise GetActiveColorSpace would answer 0 for a
    // repaired value of 1, and the clamping couldn't be seen through it.
    gLinearSupported = true;
    SetLinearColorSpaceQuery(&LinearSupported);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.renderingPath << ", " << row.colorSpace);
        StoredPlayerSettings stored;
        stored.renderingPath = row.renderingPath;
        stored.activeColorSpace = row.colorSpace;
        PlayerSettings* settings = Load(stored);
        // Starts after the load, so the output compared below is that of CheckConsistency alone.
        ConsoleCapture console;
        settings->CheckConsistency();
        EXPECT_EQ(console.Take(), "");
        EXPECT_EQ(settings->GetRenderingPath(), row.repairedPath);
        EXPECT_EQ(settings->GetActiveColorSpace(), row.repairedColorSpace);
    }
}

TEST_F(PlayerSettingsTest, AutorotationIsAskedPerOrientationIndex)
{
    // One flag off at a time, so that every index is seen reading its own field.
    for (int32_t off = 0; off < 4; ++off)
    {
        StoredPlayerSettings stored;
        // With off at 2, for example, the four answers must be true, true, false, true; two
        // indexes reading the same field would break one of the rounds.
        stored.autorotate[off] = false;
        PlayerSettings* settings = Load(stored);
        ConsoleCapture console;
        for (int32_t orientation = 0; orientation < 4; ++orientation)
            EXPECT_EQ(settings->GetAutorotationAllowed(orientation), orientation != off) << off << " " << orientation;
        EXPECT_EQ(console.Take(), "");
    }

    PlayerSettings* settings = Make<PlayerSettings>(PlayerSettings::kClassID);
    // The valid indexes are 0 to 3. These lie just outside on both sides and far beyond, and each
    // must give false with one report instead of reading past the flags.
    for (int32_t orientation : {4, -1, 5, INT32_MAX})
    {
        SCOPED_TRACE(orientation);
        ConsoleCapture console;
        EXPECT_FALSE(settings->GetAutorotationAllowed(orientation));
        // The whole report is compared, including the file and line it names, so a change to that
        // position in the message makes this test fail.
        EXPECT_EQ(console.Take(),
                  "orientation out of range\n \n(Filename: Runtime/Misc/ProjectSettings Line: 219)\n\n");
    }
}

TEST_F(PlayerSettingsTest, TheActiveColorSpaceIsGammaUnlessTheDeviceRendersLinear)
{
    struct Row
    {
        int32_t stored;
        bool installed, supported;
        int32_t active;
    };
    // Linear (1) is active in just one row, where it is stored, a query is installed and the query
    // says yes. A stored 0 stays 0 even on a device that supports linear.
    const Row rows[] = {{1, false, false, 0}, {1, true, false, 0}, {1, true, true, 1},
                        {0, true, true, 0},   {0, false, false, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.stored << " " << row.installed << " " << row.supported);
        StoredPlayerSettings stored;
        stored.activeColorSpace = row.stored;
        PlayerSettings* settings = Load(stored);
        gLinearSupported = row.supported;
        // Installed only after the load, so the answer has to be worked out when it is asked for.
        // In the third row the query still said no during loading, yet 1 is expected.
        SetLinearColorSpaceQuery(row.installed ? &LinearSupported : nullptr);
        EXPECT_EQ(settings->GetActiveColorSpace(), row.active);
    }
}

TEST_F(PlayerSettingsTest, RunInBackgroundCanChangeAtRunTime)
{
    PlayerSettings* settings = Make<PlayerSettings>(PlayerSettings::kClassID);
    EXPECT_FALSE(settings->GetRunInBackground());
    settings->SetRunInBackground(true);
    EXPECT_TRUE(settings->GetRunInBackground());
    StoredPlayerSettings expected;
    expected.runInBackground = true;
    // The new value also lands in the written data, and comparing all the bytes shows that the
    // setter touched no other stored field.
    EXPECT_EQ(WrittenBytes(*settings), BytesOf(expected).Bytes());
    settings->SetRunInBackground(false);
    EXPECT_FALSE(settings->GetRunInBackground());
}
}
