#pragma once
// What scripts read of the player's input: the held, pressed and released state of every key (mouse
// buttons are keys), the mouse position and per-frame delta, joystick axes, and the named virtual
// axes with their smoothing, gravity, dead zone, snapping and inversion. The global manager of slot
// 1. The touch layer feeds it (mouse buttons 0-2 through SetKeyState, the mouse position and delta);
// the player loop runs Update once per step and EndFrame at the end of the step. Main thread only.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"

class InputManager;

// One virtual axis. Several axes may share a name; scripts read the one of largest magnitude.
struct InputAxis
{
    enum AxisType : int32_t
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
        kWindowMovement = 3,
    };

    InputAxis() = default;
    explicit InputAxis(std::string name) : m_Name(std::move(name)) {}
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;
    virtual ~InputAxis() = default;

    // Advances the axis by one frame of deltaTime seconds from the input state.
    virtual void Update(const InputManager& input, float deltaTime);

    ZENTRO_DECLARE_TRANSFER_STRUCT(InputAxis)

    std::string m_Name;
    // Not used at run time.
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    // Key codes; kNoKeyCode for none.
    int32_t positiveButton = kNoKeyCode;
    int32_t negativeButton = kNoKeyCode;
    int32_t altPositiveButton = kNoKeyCode;
    int32_t altNegativeButton = kNoKeyCode;
    // 0 merges all joysticks.
    int32_t joyNum = 0;
    int32_t type = kKeyOrMouseButton;
    // What scripts read; stored negated while the axis is inverted.
    float value = 0.0f;
    // Before sensitivity and smoothing.
    float rawValue = 0.0f;
    // The mouse or joystick axis read by axes of those types.
    int32_t axis = 0;
    // Units per second at which a button axis returns to 0.
    float gravity = 0.0f;
    // Joystick dead zone.
    float dead = 0.001f;
    float sensitivity = 0.1f;
    // A button axis jumps to 0 when the opposite direction is pressed.
    bool snap = false;
    bool invert = false;
};

class InputManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kInputManager;
    // Joystick 0 is the merge of joysticks 1-11.
    static constexpr int32_t kJoystickAxisCount = 20;

    InputManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    // Resets the input state (ResetInputAxes) after loading.
    void CheckConsistency() override;
    // Replaces the axes with the default ones and empties the composition string.
    void Reset() override;

    ZENTRO_DECLARE_TRANSFER()

    // Once per player-loop step: merges the joysticks into joystick 0, then updates every axis in
    // list order with the time manager's delta time (0 without a time manager).
    void Update();
    // At the end of each player-loop step: forgets the keys pressed and released this frame, the
    // mouse and window-movement deltas and the input string.
    void EndFrame();
    // Every axis, key and joystick value, the mouse and window-movement deltas at rest.
    void ResetInputAxes();

    // A key going down sets its pressed-this-frame bit, one going up its released-this-frame bit.
    // Codes outside 1-569 are ignored.
    void SetKeyState(int32_t code, bool down);
    // Held or pressed this frame: a press and release within one frame reads as held that frame.
    // Codes outside 1-569 read false, here and in GetKeyDown / GetKeyUp.
    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;

    // Of all axes with this name the value of largest magnitude (the earlier on a tie); 0 when no
    // axis has the name.
    float GetAxis(std::string_view name) const;
    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    // 0 when the joystick or the axis is out of range; setting such a value does nothing.
    float GetJoystickAxis(int32_t joystick, int32_t axis) const;
    void SetJoystickAxis(int32_t joystick, int32_t axis, float value);

    // Screen pixels, y upward.
    const Vector2f& GetMousePosition() const { return m_MousePos; }
    void SetMousePosition(const Vector2f& position) { m_MousePos = position; }
    // x, y and the scroll wheel, this frame.
    const Vector3f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector3f& delta) { m_MouseDelta = delta; }
    // Never fed on this platform: window-movement axes read 0.
    const Vector2f& GetWindowMovementDelta() const { return m_WindowMovementDelta; }

    // Text typed this frame.
    const std::string& GetInputString() const { return m_InputString; }
    void SetInputString(std::string text) { m_InputString = std::move(text); }
    // The input method's composition text and where the text field wants it shown.
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(std::string text) { m_CompositionString = std::move(text); }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }

    // Set by the GUI while a text field has keyboard focus.
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    // Set by Application.Quit and the quit notification; the frame step then shuts the player down.
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool quit) { m_QuitRequested = quit; }

    static void RegisterClassInfo();

protected:
    ~InputManager() override = default;

private:
    using KeySet = std::bitset<kKeyCodeCount>;

    void AddDefaultAxes();

    std::vector<InputAxis> m_Axes;
    KeySet m_CurrentKeyState;
    KeySet m_ThisFrameKeyDown;
    KeySet m_ThisFrameKeyUp;
    Vector3f m_MouseDelta;
    Vector2f m_MousePos;
    Vector2f m_WindowMovementDelta;
    // Unused; cleared with the axes.
    int32_t m_Reserved = 0;
    float m_Joysticks[kJoystickCount][kJoystickAxisCount] = {};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    bool m_QuitRequested = false;
};

// The manager in global slot 1, or null.
InputManager* GetInputManager();
