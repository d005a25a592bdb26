#pragma once
// The key codes of every key, mouse button and joystick button, and their names. One table of
// kKeyCodeCount codes, built once per process on first use; the names are what the axis settings
// in the data store in place of codes.

#include <cstdint>
#include <string_view>

constexpr int32_t kKeyCodeCount = 570;
// 0 is no key: it has no name and is never held.
constexpr int32_t kNoKeyCode = 0;

// Mouse buttons 0-6 are the keys "mouse 0" .. "mouse 6".
constexpr int32_t kMouseButton0KeyCode = 323;
constexpr int32_t kMouseButtonCount = 7;

// Joystick button b of joystick j (0 = all joysticks merged) is key 330 + 20 j + b.
constexpr int32_t kJoystickButton0KeyCode = 330;
constexpr int32_t kJoystickCount = 12;
constexpr int32_t kJoystickButtonCount = 20;

constexpr int32_t JoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    return kJoystickButton0KeyCode + kJoystickButtonCount * joystick + button;
}

// The code's name; empty for a code without one, including codes outside 0-569.
std::string_view KeyCodeToName(int32_t code);
// The code of a name (exact, case-sensitive match); kNoKeyCode for a name that is not in the table
// and for the empty name.
int32_t KeyNameToCode(std::string_view name);
// Builds the table if it is not built yet; the lookups do this themselves.
void InitializeKeyNames();
