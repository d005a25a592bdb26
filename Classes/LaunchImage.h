#pragma once
// The name of the launch image shown until the first level is loaded: "Default" with an
// orientation suffix ("-Portrait" or "-Landscape" on a tablet, "-568h" on a phone whose screen is
// 568 points high) and "@2x" on a screen with a scale above 1.

#include <string>
#include <vector>

// What the name depends on besides the orientation.
struct LaunchImageFacts
{
    bool tablet = false;
    float screenScale = 1.0f;
    float screenHeight = 480.0f; // the main screen's bounds, in points
    // The bundle's "UISupportedInterfaceOrientations" entries.
    std::vector<std::string> supportedInterfaceOrientations;
};

// Orientation 1-4; any other value counts as 1.
std::string GetLaunchImageName(int orientation, const LaunchImageFacts& facts);
