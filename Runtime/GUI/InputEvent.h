#pragma once
// One GUI event, as the input layer makes it and the GUI manager queues it. The managed
// ZentroEngine.Event holds the same fields in the same order and widths after its object header,
// so the script host copies the record into a managed event and back as one block.

#include <cstdint>
#include <cstddef>
#include <cstring>

#include "Runtime/Math/Vector2f.h"

enum GUIEventType : int32_t
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIKeyDown = 4,
    kGUIKeyUp = 5,
    kGUIScrollWheel = 6,
    kGUIRepaint = 7,
    kGUILayout = 8,
    kGUIIgnore = 11,
    kGUIUsed = 12,
};

enum GUIEventModifiers : int32_t
{
    kGUIShift = 1,
    kGUIControl = 2,
    kGUIAlt = 4,
    kGUICommand = 8,
    kGUIFunctionKey = 64,
};

struct InputEvent
{
    int32_t type = kGUIIgnore;
    Vector2f mousePosition{0.0f, 0.0f};
    Vector2f delta{0.0f, 0.0f};
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    // Owned; null when the event has no command.
    char* commandName = nullptr;

    InputEvent() = default;
    InputEvent(const InputEvent& other) { CopyFields(other); }
    InputEvent& operator=(const InputEvent& other)
    {
        if (this != &other)
        {
            delete[] commandName;
            commandName = nullptr;
            CopyFields(other);
        }
        return *this;
    }
    ~InputEvent() { delete[] commandName; }

    void SetCommandName(const char* name)
    {
        delete[] commandName;
        commandName = Duplicate(name);
    }

private:
    static char* Duplicate(const char* text)
    {
        if (text == nullptr)
            return nullptr;
        const size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        return copy;
    }
    void CopyFields(const InputEvent& other)
    {
        type = other.type;
        mousePosition = other.mousePosition;
        delta = other.delta;
        button = other.button;
        modifiers = other.modifiers;
        pressure = other.pressure;
        clickCount = other.clickCount;
        character = other.character;
        keyCode = other.keyCode;
        commandName = Duplicate(other.commandName);
    }
};

// The bytes of fields 1 to 9 and the command pointer, as the managed class lays them out.
constexpr size_t kInputEventFieldBytes = 4 + 8 + 8 + 4 + 4 + 4 + 4 + 2 + 2;
static_assert(offsetof(InputEvent, keyCode) == 38 && offsetof(InputEvent, commandName) == 40,
              "the managed Event lays its fields out in this order");
