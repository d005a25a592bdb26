/*
 * Checks the two-way mapping between key codes and key names. A table of group ends and single
 * keys is looked up in both directions, then a sweep over the whole code range makes sure that
 * gaps are unnamed and that each name leads back to its own code. Inputs outside the mapping must
 * give kNoKeyCode or an empty name. The lookups take plain arguments, so the tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "Runtime/Input/KeyCodes.h"

namespace
{
struct KeyRow
{
    int32_t code;
    const char* name;
};

// The first and last code of every group, and the single keys.
const KeyRow kKeyRows[] = {
    {8, "backspace"},
    {9, "tab"},
    {12, "clear"},
    {13, "return"},
    {19, "pause"},
    {27, "escape"},
    {32, "space"},
    {33, "!"},
    {36, "$"},
    {38, "&"},
    {39, "'"},
    {48, "0"},
    {57, "9"},
    {64, "@"},
    {91, "["},
    {96, "`"},
    {97, "a"},
    {122, "z"},
    {127, "delete"},
    {160, "world 0"},
    {255, "world 95"},
    {256, "[0]"},
    {265, "[9]"},
    {266, "[.]"},
    {267, "[/]"},
    {268, "[*]"},
    {269, "[-]"},
    {270, "[+]"},
    {271, "enter"},
    {272, "equals"},
    {273, "up"},
    {274, "down"},
    {275, "right"},
    {276, "left"},
    {277, "insert"},
    {278, "home"},
    {279, "end"},
    {280, "page up"},
    {281, "page down"},
    {282, "f1"},
    {296, "f15"},
    {300, "numlock"},
    {301, "caps lock"},
    {302, "scroll lock"},
    {303, "right shift"},
    {304, "left shift"},
    {305, "right ctrl"},
    {306, "left ctrl"},
    {307, "right alt"},
    {308, "left alt"},
    {309, "right cmd"},
    {310, "left cmd"},
    {311, "left super"},
    {312, "right super"},
    {313, "alt gr"},
    {314, "compose"},
    {315, "help"},
    {316, "print screen"},
    {317, "sys req"},
    {318, "break"},
    {319, "menu"},
    {320, "power"},
    {321, "euro"},
    {322, "undo"},
    {323, "mouse 0"},
    {329, "mouse 6"},
    {330, "joystick button 0"},
    {349, "joystick button 19"},
    {350, "joystick 1 button 0"},
    {369, "joystick 1 button 19"},
    {370, "joystick 2 button 0"},
    {550, "joystick 11 button 0"},
    {569, "joystick 11 button 19"},
};

TEST(KeyCodes, NamesAndCodesOfEveryGroup)
{
    for (const KeyRow& row : kKeyRows)
    {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(KeyCodeToName(row.code), row.name);
        EXPECT_EQ(KeyNameToCode(row.name), row.code);
    }
    // The code is 330 + joystick * 20 + button, with joystick 0 standing for the names without a
    // number: 330 + 11 * 20 + 19 = 569. The mouse block ends right where the joysticks begin, 323
    // + 7 = 330.
    EXPECT_EQ(JoystickButtonKeyCode(0, 0), 330);
    EXPECT_EQ(JoystickButtonKeyCode(11, 19), 569);
    EXPECT_EQ(kMouseButton0KeyCode + kMouseButtonCount, kJoystickButton0KeyCode);
}

TEST(KeyCodes, ExactlyTheseCodesHaveNoName)
{
    std::set<int32_t> unnamed;
    // Both ends are included, so a single gap is written with the same number twice, as for 37.
    auto addRange = [&unnamed](int32_t first, int32_t last) {
        for (int32_t code = first; code <= last; ++code)
            unnamed.insert(code);
    };
    addRange(0, 7);
    addRange(10, 11);
    addRange(14, 18);
    addRange(20, 26);
    addRange(28, 31);
    addRange(37, 37);
    addRange(65, 90); // the capital letters
    addRange(123, 126);
    addRange(128, 159);
    addRange(297, 299);

    std::set<std::string> names;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        SCOPED_TRACE(code);
        const std::string name(KeyCodeToName(code));
        EXPECT_EQ(name.empty(), unnamed.count(code) == 1) << name;
        if (name.empty())
            continue;
        // Every name leads back to its own code: no two codes share a name.
        EXPECT_EQ(KeyNameToCode(name), code);
        names.insert(name);
    }
    // A set drops duplicates, so a shared name would make this count too small.
    EXPECT_EQ(names.size(), static_cast<size_t>(kKeyCodeCount) - unnamed.size());
}

TEST(KeyCodes, UnknownNamesGiveNoKeyAndUnknownCodesNoName)
{
    // Mostly near misses: wrong case, stray spaces, and numbers one past the end of a group. The
    // empty string matters because unnamed codes also give an empty name, yet it must not lead
    // back to one of them.
    const char* unknownNames[] = {"",         "A",     "Space",  " space", "space ",           "mouse 7",
                                  "f16",      "f0",    "world 96", "[10]",   "joystick 0 button 0",
                                  "joystick 12 button 0", "joystick button 20", "joystick 1 button 20", "%", "left  ctrl"};
    for (const char* name : unknownNames)
        EXPECT_EQ(KeyNameToCode(name), kNoKeyCode) << '"' << name << '"';
    // A name matches as a whole, never as a prefix or an extension of another.
    EXPECT_EQ(KeyNameToCode("spa"), kNoKeyCode);
    EXPECT_EQ(KeyNameToCode("spacebar"), kNoKeyCode);
    // The view covers only "space" and has no terminator after it, so the lookup must respect the
    // length and not read on to "bar".
    EXPECT_EQ(KeyNameToCode(std::string_view("spacebar", 5)), 32);

    // 570 is one past the last named code; the extremes check that the range test holds for
    // negative and very large values.
    for (int32_t code : {INT_MIN, -1, 570, 571, 1000, INT_MAX})
        EXPECT_EQ(KeyCodeToName(code), "") << code;
}
}
