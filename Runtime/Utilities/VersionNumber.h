#pragma once
// Engine version texts such as "3.5.6f4" packed into one number that compares in release order.

#include <cstdint>
#include <string_view>

// Release stages as stored in bits 12-15 of a packed version.
enum VersionStage : uint32_t
{
    kVersionStageOther = 0,
    kVersionStageDevelopment = 2,
    kVersionStageAlpha = 4,
    kVersionStageBeta = 6,
    kVersionStageFinal = 8,
};

// Bits 28-31 and 24-27: tens and units of the major version; 20-23 minor; 16-19 fix; 12-15 stage;
// 8-11, 4-7, 0-3: hundreds, tens and units of the stage number. An empty text, or one that does
// not begin with a digit, gives 0.
uint32_t ParseVersionNumber(std::string_view text);
