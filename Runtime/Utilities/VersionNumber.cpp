/*
 * Reads a version text in one pass from left to right and packs its decimal digits into four bits
 * each. The index moves on only past characters that a part accepts, and a part that is absent
 * keeps its default. StageForLetter ranks the release letter, which decides the order when major,
 * minor and fix are equal.
 */
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

VersionStage StageForLetter(char c)
{
    switch (c)
    {
    case 'a': case 'A': return kVersionStageAlpha;
    case 'b': case 'B': return kVersionStageBeta;
    case 'd': case 'D': return kVersionStageDevelopment;
    case 'f': case 'F': case 'r': case 'R': return kVersionStageFinal;
    default: return kVersionStageOther;
    }
}
}

uint32_t ParseVersionNumber(std::string_view text)
{
    if (text.empty() || !IsDigit(text[0]))
        return 0;
    size_t at = 0;
    // A second digit makes a two-digit major version only when it is 0 to 8.
    uint32_t major = uint32_t(text[at++] - '0');
    if (at < text.size() && text[at] >= '0' && text[at] <= '8')
        major = major * 10 + uint32_t(text[at++] - '0');

    // One digit after each "."; a "." without its digit leaves that part 0.
    uint32_t minor = 0;
    uint32_t fix = 0;
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        if (at < text.size() && IsDigit(text[at]))
            minor = uint32_t(text[at++] - '0');
        if (at < text.size() && text[at] == '.')
        {
            ++at;
            if (at < text.size() && IsDigit(text[at]))
                fix = uint32_t(text[at++] - '0');
        }
    }

    // Without a letter the text counts as final: "3.5" gives 0x03508000, the same as "3.5.0f0".
    uint32_t stage = kVersionStageFinal;
    uint32_t stageNumber = 0;
    if (at < text.size())
    {
        stage = StageForLetter(text[at++]);
        for (int digits = 0; digits < 3 && at < text.size() && IsDigit(text[at]); ++digits)
            stageNumber = stageNumber * 10 + uint32_t(text[at++] - '0');
    }

    // "3.5.6f4" gives 0x03568004. Each part is a single decimal digit, so none spills into its
    // neighbour's four bits.
    return ((major / 10) % 10) << 28 | (major % 10) << 24 | minor << 20 | fix << 16 | stage << 12 |
           ((stageNumber / 100) % 10) << 8 | ((stageNumber / 10) % 10) << 4 | (stageNumber % 10);
}
