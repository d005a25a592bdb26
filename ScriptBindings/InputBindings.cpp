// Input: keys, axes, the mouse, touches and the input method's composition.

#include <cstdint>

#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Code 0 (no key) reads false; any code outside the table raises.
bool IsQueryableKeyCode(int32_t key)
{
    // Code 0 must be tested before the range check below, which would otherwise raise for it,
    // since 0 is less than 1.
    if (key == kNoKeyCode)
        return false;
    // The valid range is 1 to kKeyCodeCount - 1; kKeyCodeCount itself is the first code that
    // raises.
    if (key < 1 || key >= kKeyCodeCount)
        RaiseZentroException("Invalid KeyCode enum.");
    return true;
}

// Mouse button n is key 323 + n; a button whose code falls outside the table reads false.
int32_t MouseButtonKeyCode(int32_t button)
{
    // The sum is made in 64 bits because a script may pass any int: button 2147483647 gives
    // 2147483970, which the range test below turns into kNoKeyCode, where a 32-bit sum would
    // overflow.
    const int64_t code = static_cast<int64_t>(button) + kMouseButton0KeyCode;
    return code >= 0 && code < kKeyCodeCount ? static_cast<int32_t>(code) : kNoKeyCode;
}

MonoBoolean Input_CUSTOM_GetKeyInt(int32_t key)
{
    // The code is judged before the manager is fetched, so an invalid code raises even when there
    // is no input manager, while a valid one then reads false.
    if (!IsQueryableKeyCode(key))
        return 0;
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetKey(key) ? 1 : 0;
}

MonoBoolean Input_CUSTOM_GetKeyDownInt(int32_t key)
{
    if (!IsQueryableKeyCode(key))
        return 0;
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetKeyDown(key) ? 1 : 0;
}

float Input_CUSTOM_GetAxis(MonoString* axisName)
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return 0.0f;
    return input->GetAxis(ScriptingStringToCpp(axisName));
}

MonoBoolean Input_CUSTOM_GetMouseButton(int32_t button)
{
    // Unlike the key queries, a mouse query does not raise for a code outside the table. Button 1
    // becomes key 324 and is looked up in the same key state as the keyboard.
    const int32_t code = MouseButtonKeyCode(button);
    const InputManager* input = GetInputManager();
    return code != kNoKeyCode && input != nullptr && input->GetKey(code) ? 1 : 0;
}

MonoBoolean Input_CUSTOM_GetMouseButtonUp(int32_t button)
{
    const int32_t code = MouseButtonKeyCode(button);
    const InputManager* input = GetInputManager();
    return code != kNoKeyCode && input != nullptr && input->GetKeyUp(code) ? 1 : 0;
}

Vector3f Input_CUSTOM_get_mousePosition()
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return Vector3f();
    // The position has two components; z is filled with 0 because the managed side receives a
    // three-component vector.
    const Vector2f& position = input->GetMousePosition();
    return Vector3f(position.x, position.y, 0.0f);
}

Touch Input_CUSTOM_GetTouch(int32_t index)
{
    // With two active touches, indices 0 and 1 pass and 2 raises.
    if (index < 0 || index >= GetActiveTouchCount())
        RaiseZentroException("Index out of bounds.");
    Touch record;
    // The index was already checked against the count, so a failure here means the touch could not
    // be delivered, and it is reported with a different message from a bad index.
    if (!GetTouch(index, record))
        RaiseZentroException("Internal error.");
    return record;
}

int32_t Input_CUSTOM_get_touchCount()
{
    return GetActiveTouchCount();
}

MonoString* Input_CUSTOM_get_compositionString()
{
    const InputManager* input = GetInputManager();
    // Without a manager the script gets an empty string, not null.
    return ScriptingStringNew(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* position)
{
    // Without a manager the position is dropped silently.
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(*position);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Input::GetKeyInt", &Input_CUSTOM_GetKeyInt),
    Row("ZentroEngine.Input::GetKeyDownInt", &Input_CUSTOM_GetKeyDownInt),
    Row("ZentroEngine.Input::GetAxis", &Input_CUSTOM_GetAxis),
    Row("ZentroEngine.Input::GetMouseButton", &Input_CUSTOM_GetMouseButton),
    Row("ZentroEngine.Input::GetMouseButtonUp", &Input_CUSTOM_GetMouseButtonUp),
    Row("ZentroEngine.Input::get_mousePosition", &Input_CUSTOM_get_mousePosition),
    Row("ZentroEngine.Input::GetTouch", &Input_CUSTOM_GetTouch),
    Row("ZentroEngine.Input::get_touchCount", &Input_CUSTOM_get_touchCount),
    Row("ZentroEngine.Input::get_compositionString", &Input_CUSTOM_get_compositionString),
    Row("ZentroEngine.Input::INTERNAL_set_compositionCursorPos", &Input_CUSTOM_INTERNAL_set_compositionCursorPos),
};
}

InternalCallRows GetInputBindings()
{
    return Rows(kRows);
}
