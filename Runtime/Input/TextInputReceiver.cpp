/*
 * Sends window key events two ways, to the input manager as codes and to one process-wide receiver
 * as names; typed text goes only to the receiver.
 */
#include "Runtime/Input/TextInputReceiver.h"

#include <cstdint>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
TextInputReceiver* gReceiver = nullptr;
}

void SetTextInputReceiver(TextInputReceiver* receiver)
{
    gReceiver = receiver;
}

void HandleWindowKey(const char* keyName, bool down)
{
    if (InputManager* input = GetInputManager())
        if (const int32_t code = KeyNameToCode(keyName != nullptr ? keyName : ""); code != kNoKeyCode)
            input->SetKeyState(code, down);
    // Independent of the code lookup above, so a press whose name has no code still reaches the
    // receiver.
    if (down && gReceiver != nullptr)
        gReceiver->KeyPressed(keyName);
}

void HandleWindowText(const char* text)
{
    if (gReceiver != nullptr)
        gReceiver->TextTyped(text);
}

void ReleaseAllWindowKeys()
{
    if (InputManager* input = GetInputManager())
        for (int32_t code = 0; code < kKeyCodeCount; ++code)
            if (input->GetKey(code))
                input->SetKeyState(code, false);
}
