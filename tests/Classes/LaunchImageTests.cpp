// Launch image names, bundle orientation names and the surface's sample count rule.

#include "Classes/LaunchImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/GlesSurface.h"
#include "Classes/ShellState.h"
#include "Classes/WindowAndSurface.h"

namespace
{
// The names are the bundle's spellings, not orientation numbers. GetLaunchImageName reads this
// list to learn which aspects a tablet may show.
const std::vector<std::string> kAllOrientations = {
    "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
    "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"};
const std::vector<std::string> kLandscapeOnly = {"UIInterfaceOrientationLandscapeLeft",
                                                 "UIInterfaceOrientationLandscapeRight"};
// Holds upside down alone, so the row that uses it shows that this one name is enough to count as
// portrait support.
const std::vector<std::string> kPortraitOnly = {"UIInterfaceOrientationPortraitUpsideDown"};

// One device and the image name it should get. The orientation is the interface number, 1 and 2
// for portrait and 3 and 4 for landscape, and what labels a failing row.
struct LaunchCase
{
    const char* what;
    bool tablet;
    float scale;
    float screenHeight;
    std::vector<std::string> supported;
    int orientation;
    const char* expected;
};

TEST(LaunchImage, NameFollowsDeviceScreenAndOrientation)
{
    // A name is built from "Default", a middle part and "@2x" at double scale. Phones ignore the
    // orientation and add "-568h" for the tall screen. Tablets add the aspect asked for, if the
    // list supports it, and otherwise the other one. Tablet, scale 2, orientation 4 gives
    // "Default-Landscape@2x". An empty list gives landscape even when portrait is asked.
    const LaunchCase cases[] = {
        {"phone", false, 1.0f, 480.0f, {}, 1, "Default"},
        {"phone at double scale", false, 2.0f, 480.0f, {}, 3, "Default@2x"},
        {"tall phone at double scale", false, 2.0f, 568.0f, {}, 1, "Default-568h@2x"},
        {"tall phone, landscape", false, 2.0f, 568.0f, {}, 4, "Default-568h@2x"},
        {"tablet in portrait", true, 1.0f, 1024.0f, kAllOrientations, 1, "Default-Portrait"},
        {"tablet upside down", true, 1.0f, 1024.0f, kAllOrientations, 2, "Default-Portrait"},
        {"tablet in landscape", true, 1.0f, 1024.0f, kAllOrientations, 3, "Default-Landscape"},
        {"tablet in landscape at double scale", true, 2.0f, 1024.0f, kAllOrientations, 4, "Default-Landscape@2x"},
        {"tablet with only landscape, portrait asked", true, 1.0f, 1024.0f, kLandscapeOnly, 1, "Default-Landscape"},
        {"tablet with only portrait, landscape asked", true, 1.0f, 1024.0f, kPortraitOnly, 4, "Default-Portrait"},
        {"tablet without the entry", true, 1.0f, 1024.0f, {}, 1, "Default-Landscape"},
        {"orientation out of range counts as portrait", true, 1.0f, 1024.0f, kAllOrientations, 9,
         "Default-Portrait"},
        {"orientation 0 counts as portrait", true, 1.0f, 1024.0f, kAllOrientations, 0, "Default-Portrait"},
    };
    for (const LaunchCase& row : cases)
    {
        LaunchImageFacts facts;
        facts.tablet = row.tablet;
        facts.screenScale = row.scale;
        facts.screenHeight = row.screenHeight;
        facts.supportedInterfaceOrientations = row.supported;
        EXPECT_EQ(row.expected, GetLaunchImageName(row.orientation, facts)) << row.what;
    }
}

TEST(LaunchImage, BundleOrientationNames)
{
    // The landscape names cross over: Left is 4 and Right is 3. The match is exact and
    // case-sensitive, and anything else gives 0.
    const std::pair<const char*, int> cases[] = {
        {"UIInterfaceOrientationPortrait", 1},
        {"UIInterfaceOrientationPortraitUpsideDown", 2},
        {"UIInterfaceOrientationLandscapeLeft", 4},
        {"UIInterfaceOrientationLandscapeRight", 3},
        {"", 0},
        {"UIInterfaceOrientationLandscape", 0},
        {"uiinterfaceorientationportrait", 0},
    };
    for (const auto& [name, orientation] : cases)
        EXPECT_EQ(orientation, InterfaceOrientationFromName(name)) << name;
}

TEST(SurfaceSampleCount, IsTheDefaultUntilTheFirstLevelThenTheClampedQuality)
{
    SurfaceSettings settings;
    // The pointer stays installed, so changes to the local settings below are seen at the next
    // query. It must be taken out again before the local goes out of scope.
    SetSurfaceSettingsForTests(&settings);
    SetRunLoopPrepared(false);
    settings.antiAliasing = 8;
    // Until the run loop is prepared the argument comes back unchanged, and the antiAliasing of 8
    // has no say.
    EXPECT_EQ(0, GetSurfaceSampleCount(0));
    EXPECT_EQ(3, GetSurfaceSampleCount(3));

    SetRunLoopPrepared(true);
    // The quality is clamped to 0 through 4, so 8 becomes 4 and -5 becomes 0. The argument 3 no
    // longer matters.
    const std::pair<int, int> cases[] = {{8, 4}, {4, 4}, {2, 2}, {1, 1}, {0, 0}, {-5, 0}};
    for (const auto& [antiAliasing, samples] : cases)
    {
        settings.antiAliasing = antiAliasing;
        EXPECT_EQ(samples, GetSurfaceSampleCount(3)) << "antiAliasing " << antiAliasing;
    }
    SetRunLoopPrepared(false);
    SetSurfaceSettingsForTests(nullptr);
}

TEST(SurfaceSettings, DefaultsWithoutLoadedSettings)
{
    // Relies on no settings being installed, which is why the test above ends by passing nullptr.
    // The -1 differs from the zero defaults of the other numbers.
    const SurfaceSettings settings = GetSurfaceSettings();
    EXPECT_FALSE(settings.use32BitDisplayBuffer);
    EXPECT_EQ(0, settings.targetResolution);
    EXPECT_EQ(0, settings.antiAliasing);
    EXPECT_EQ(-1, settings.iosShowActivityIndicatorOnLoading);
}
}
