#pragma once
// Keys and text of the player's window. The window's event pump hands every key and every piece of
// typed text to the input layer: a key sets the game's key state in the input manager, and a
// pressed key and typed text go on to the text-input receiver the platform layer installs at
// start-up (its on-screen keyboard, which edits its text while it is shown). Main thread only.

class TextInputReceiver
{
public:
    virtual ~TextInputReceiver() = default;
    // A key went down, by the window's key name ("Backspace", "Return"); null for a key without one.
    virtual void KeyPressed(const char* keyName) = 0;
    // Text typed into the window (UTF-8).
    virtual void TextTyped(const char* text) = 0;
};

// Installs the receiver (the caller keeps it alive); null removes it, and keys and text then reach
// only the input manager.
void SetTextInputReceiver(TextInputReceiver* receiver);

// A key of the window went down or up: the input manager's state of the key's code (a name without
// a code sets none), and a press goes to the receiver.
void HandleWindowKey(const char* keyName, bool down);
// Text typed into the window, for the receiver.
void HandleWindowText(const char* text);
// Releases that happen elsewhere never arrive (the window lost the focus): every held key lets go.
void ReleaseAllWindowKeys();
