/*
 * Builds the launch image's base name from a fixed stem, an orientation or height suffix and a
 * scale suffix, using only its arguments and keeping no state.
 */
#include "Classes/LaunchImage.h"

#include <algorithm>

namespace
{
bool Lists(const std::vector<std::string>& entries, const char* name)
{
    return std::find(entries.begin(), entries.end(), name) != entries.end();
}
}

std::string GetLaunchImageName(int orientation, const LaunchImageFacts& facts)
{
    if (orientation < 1 || orientation > 4)
        orientation = 1;
    const char* scaleSuffix = facts.screenScale > 1.0f ? "@2x" : "";
    const char* orientationSuffix = "";
    if (facts.tablet)
    {
        const std::vector<std::string>& supported = facts.supportedInterfaceOrientations;
        const bool portraitAvailable = Lists(supported, "UIInterfaceOrientationPortrait") ||
                                       Lists(supported, "UIInterfaceOrientationPortraitUpsideDown");
        const bool landscapeMissing = !Lists(supported, "UIInterfaceOrientationLandscapeLeft") &&
                                      !Lists(supported, "UIInterfaceOrientationLandscapeRight");
        // The bundle's list can overrule the orientation: 3 with only portrait entries gives
        // "-Portrait", and 1 with only landscape entries gives "-Landscape". An empty list gives
        // "-Landscape" for every orientation, because portrait needs an entry of its own.
        const bool portrait = portraitAvailable && (orientation == 1 || orientation == 2 ||
                                                    (orientation != 3 && orientation != 4) || landscapeMissing);
        orientationSuffix = portrait ? "-Portrait" : "-Landscape";
    }
    else if (facts.screenHeight == 568.0f)
        orientationSuffix = "-568h";
    return std::string("Default") + orientationSuffix + scaleSuffix;
}
