/*
 * Maps key codes to names and back through one table that is built on first use and constant
 * afterwards. Code to name is an array index; name to code is a binary search over a sorted list
 * of views into that array. A code without a name has an empty string in the array and no entry in
 * the list.
 */
#include "Runtime/Input/KeyCodes.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Utilities/Word.h"

namespace
{
struct NamedKey
{
    int32_t code;
    const char* name;
};

// Keys whose names are not made from a pattern.
constexpr NamedKey kFixedNames[] = {
    {8, "backspace"},     {9, "tab"},           {12, "clear"},        {13, "return"},      {19, "pause"},
    {27, "escape"},       {32, "space"},        {127, "delete"},      {266, "[.]"},        {267, "[/]"},
    {268, "[*]"},         {269, "[-]"},         {270, "[+]"},         {271, "enter"},      {272, "equals"},
    {273, "up"},          {274, "down"},        {275, "right"},       {276, "left"},       {277, "insert"},
    {278, "home"},        {279, "end"},         {280, "page up"},     {281, "page down"},  {300, "numlock"},
    {301, "caps lock"},   {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"},
    {306, "left ctrl"},   {307, "right alt"},   {308, "left alt"},    {309, "right cmd"},  {310, "left cmd"},
    {311, "left super"},  {312, "right super"}, {313, "alt gr"},      {314, "compose"},    {315, "help"},
    {316, "print screen"}, {317, "sys req"},    {318, "break"},       {319, "menu"},       {320, "power"},
    {321, "euro"},        {322, "undo"},
};

// Must not be copied: the views in a copy's m_Codes would still point into the original's strings.
// GetKeyTable therefore hands out a reference.
class KeyTable
{
public:
    KeyTable()
    {
        // Printable characters are named by themselves; 37 and the capital letters have no name.
        for (int32_t code = 33; code <= 122; ++code)
            if (code != 37 && (code < 'A' || code > 'Z'))
                m_Names[code] = std::string(1, static_cast<char>(code));
        for (const NamedKey& key : kFixedNames)
            m_Names[key.code] = key.name;
        // Codes 160 to 255, "world 0" to "world 95".
        for (int32_t i = 0; i <= 95; ++i)
            m_Names[160 + i] = FormatString("world %d", i);
        // Codes 256 to 265; the fixed names carry on from 266 with "[.]".
        for (int32_t i = 0; i <= 9; ++i)
            m_Names[256 + i] = FormatString("[%d]", i);
        // i starts at 1, so "f1" is 282 and "f15" is 296.
        for (int32_t i = 1; i <= 15; ++i)
            m_Names[281 + i] = FormatString("f%d", i);
        for (int32_t i = 0; i < kMouseButtonCount; ++i)
            m_Names[kMouseButton0KeyCode + i] = FormatString("mouse %d", i);
        // Joystick 0 stands for any joystick, so its names carry no joystick number, unlike those
        // of the loop below.
        for (int32_t button = 0; button < kJoystickButtonCount; ++button)
            m_Names[JoystickButtonKeyCode(0, button)] = FormatString("joystick button %d", button);
        for (int32_t joystick = 1; joystick < kJoystickCount; ++joystick)
            for (int32_t button = 0; button < kJoystickButtonCount; ++button)
                m_Names[JoystickButtonKeyCode(joystick, button)] =
                    FormatString("joystick %d button %d", joystick, button);

        // Has to follow all the naming above, since changing a string after a view of it was taken
        // would invalidate the view.
        for (int32_t code = 0; code < kKeyCodeCount; ++code)
            if (!m_Names[code].empty())
                m_Codes.emplace_back(m_Names[code], code);
        // Pairs compare by name first, which is the order the binary search in Code needs.
        std::sort(m_Codes.begin(), m_Codes.end());
    }

    std::string_view Name(int32_t code) const
    {
        // An index out of range gives the same empty view as a code that has no name.
        if (code < 0 || code >= kKeyCodeCount)
            return {};
        return m_Names[code];
    }

    int32_t Code(std::string_view name) const
    {
        if (name.empty())
            return kNoKeyCode;
        const auto found = std::lower_bound(m_Codes.begin(), m_Codes.end(), name,
                                            [](const std::pair<std::string_view, int32_t>& entry,
                                               std::string_view wanted) { return entry.first < wanted; });
        // lower_bound yields the first entry not less than the name, which may be a different key,
        // so equality is checked. The match is exact and case-sensitive: "Return" doesn't find
        // "return".
        if (found == m_Codes.end() || found->first != name)
            return kNoKeyCode;
        return found->second;
    }

private:
    std::array<std::string, kKeyCodeCount> m_Names;
    // (name, code) sorted by name; the views point into m_Names, which never changes after this.
    std::vector<std::pair<std::string_view, int32_t>> m_Codes;
};

const KeyTable& GetKeyTable()
{
    // A function-local static is constructed once, on the first call, even with several threads,
    // and is ready for callers that run during static initialization.
    static const KeyTable table;
    return table;
}
}

void InitializeKeyNames()
{
    // The result is dropped; the call is made to get the table built before the first lookup.
    GetKeyTable();
}

std::string_view KeyCodeToName(int32_t code)
{
    // The view points into the table's own string, so callers needn't copy it to keep it while the
    // program runs.
    return GetKeyTable().Name(code);
}

int32_t KeyNameToCode(std::string_view name)
{
    return GetKeyTable().Code(name);
}
