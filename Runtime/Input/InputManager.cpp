/*
 * Turns stored key, mouse and joystick state into the values of named axes. The setters only
 * record input. Update then merges the joysticks and hands the manager to each axis, which reads
 * the recorded state back through the getters and stores its result for GetAxis. EndFrame drops
 * what belongs to one frame, so it has to run after Update and after whoever reads presses,
 * releases and deltas. In serialized data the buttons of an axis are key names, converted to and
 * from codes through the key table.
 */
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"

namespace
{
// The meta flag some settings carry in the data; it means nothing to the player.
constexpr int32_t kSettingFieldFlag = 0x800;

// One row of the table below. Buttons are key names here and become codes in AddDefaultAxes; an
// empty name gives kNoKeyCode. There is no joystick number, so the axes made from the rows keep
// joyNum 0, the merged joystick.
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    // Button axes don't read this. For mouse movement 0 is x, 1 is y and any other number is z;
    // for window movement 0 is x and any other number is y.
    int32_t axis;
    // In units per second. At 1000 a 20 ms frame steps by 20, so a released button falls from 1 to
    // 0 in a single frame; at 3 the step is 0.06 and the fall takes about a third of a second.
    float gravity;
    float sensitivity;
    float dead;
    bool snap;
    bool invert;
};

// The axes of a new manager, in this order.
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", InputAxis::kKeyOrMouseButton, "right", "left", "d", "a", 0, 3.0f, 3.0f, 0.001f, true, false},
    {"Vertical", InputAxis::kKeyOrMouseButton, "up", "down", "w", "s", 0, 3.0f, 3.0f, 0.001f, true, false},
    {"Fire1", InputAxis::kKeyOrMouseButton, "left ctrl", "", "mouse 0", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Fire2", InputAxis::kKeyOrMouseButton, "left alt", "", "mouse 1", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Fire3", InputAxis::kKeyOrMouseButton, "left cmd", "", "mouse 2", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Jump", InputAxis::kKeyOrMouseButton, "space", "", "", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Mouse X", InputAxis::kMouseMovement, "", "", "", "", 0, 0.0f, 0.1f, 0.0f, false, false},
    {"Mouse Y", InputAxis::kMouseMovement, "", "", "", "", 1, 0.0f, 0.1f, 0.0f, false, false},
    {"Mouse ScrollWheel", InputAxis::kMouseMovement, "", "", "", "", 2, 0.0f, 0.1f, 0.0f, false, false},
    {"Window Shake X", InputAxis::kWindowMovement, "", "", "", "", 0, 0.0f, 0.1f, 0.0f, false, false},
    {"Window Shake Y", InputAxis::kWindowMovement, "", "", "", "", 1, 0.0f, 0.1f, 0.0f, false, false},
    {"Horizontal", InputAxis::kJoystickAxis, "", "", "", "", 0, 0.0f, 1.0f, 0.19f, false, false},
    {"Vertical", InputAxis::kJoystickAxis, "", "", "", "", 1, 0.0f, 1.0f, 0.19f, false, true},
    {"Fire1", InputAxis::kKeyOrMouseButton, "joystick button 0", "", "", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Fire2", InputAxis::kKeyOrMouseButton, "joystick button 1", "", "", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Fire3", InputAxis::kKeyOrMouseButton, "joystick button 2", "", "", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
    {"Jump", InputAxis::kKeyOrMouseButton, "joystick button 3", "", "", "", 0, 1000.0f, 1000.0f, 0.001f, false, false},
};

// In the data a button is its key's name: written from the code, read back into a code (0 for a
// name that is not in the key table).
template <class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* name,
                     int32_t metaFlags = kNoTransferFlags)
{
    // Filled from the code only when writing. When reading it starts empty, and an empty name
    // turns into kNoKeyCode below.
    std::string keyName;
    if constexpr (!TransferFunction::IsReading())
        keyName = KeyCodeToName(code);
    transfer.Transfer(keyName, name, metaFlags);
    if constexpr (TransferFunction::IsReading())
        code = KeyNameToCode(keyName);
}

bool IsKeyCode(int32_t code)
{
    // kNoKeyCode is excluded, so an unassigned button reads as not held. The bounds also keep
    // codes out of bitset::test, which throws on an index past its size.
    return code > kNoKeyCode && code < kKeyCodeCount;
}

// Moves a button axis towards 0 by step without crossing it.
float ApplyGravity(float value, float step)
{
    // The clamp at 0 stops a small value from swinging to the other side: 0.05 with a step of 0.06
    // gives 0, not -0.01.
    if (value > 0.0f)
        return std::max(value - step, 0.0f);
    if (value < 0.0f)
        return std::min(value + step, 0.0f);
    return value;
}

float JoystickValue(float raw, float sensitivity, float dead)
{
    const float v = raw * sensitivity;
    // Clamping before the rescale keeps the magnitude at or below 1, because what lies outside the
    // zone can't exceed 1 - dead.
    if (v > 1.0f)
        return 1.0f;
    if (v < -1.0f)
        return -1.0f;
    if (-dead < v && v < dead)
        return 0.0f;
    // Rescales what lies outside the dead zone to 0..1. At the zone's edge the result is 0; this is
    // also the case a dead zone of exactly 1 reaches (|v| = 1), where the division would be 0 / 0.
    const float outside = std::fabs(v) - dead;
    if (outside == 0.0f)
        return 0.0f;
    const float magnitude = outside / (1.0f - dead);
    return v > 0.0f ? magnitude : (v < 0.0f ? -magnitude : 0.0f);
}
}

// value and rawValue are run-time state and are not transferred; InputManager::CheckConsistency
// zeroes them after loading.
template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferKeyName(transfer, negativeButton, "negativeButton", kSettingFieldFlag);
    TransferKeyName(transfer, positiveButton, "positiveButton", kSettingFieldFlag);
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    TRANSFER(gravity);
    TRANSFER(dead);
    transfer.Transfer(sensitivity, "sensitivity", kSettingFieldFlag);
    TRANSFER(snap);
    TRANSFER(invert);
    transfer.Align();
    transfer.Transfer(type, "type", kSettingFieldFlag);
    TRANSFER(axis);
    TRANSFER(joyNum);
}

// Works on the value in the direction of the buttons and applies inversion only at the end.
// Without the flip back at the top, an inverted axis would move away from its target. For example,
// a stored -0.4 becomes 0.4, the positive button adds 0.3, and -0.7 is stored.
void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The value was stored inverted last frame.
    if (invert)
        value = -value;

    switch (type)
    {
    case kKeyOrMouseButton:
    {
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        // With both directions held the value stays where it is, without gravity, while rawValue
        // reads 0.
        if (positive && negative)
            break;
        if (positive)
        {
            // A snapping frame only lands on 0; growth starts with the next one. From -0.5, the
            // first frame gives 0 and the next, at sensitivity 3 and 20 ms, gives 0.06.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += deltaTime * sensitivity;
                // Still on the opposite side after the sensitivity step, so gravity helps the
                // reversal. With both at 3 and 0.1 s, -0.5 goes to -0.2 and then to 0.1.
                if (value < 0.0f)
                    value += deltaTime * gravity;
            }
            // Large sensitivities rely on this cap: 1000 at 20 ms adds 20, which becomes 1 at
            // once.
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (negative)
        {
            // Mirror of the positive case, with the lower bound at -1.
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
            }
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f)
            value = ApplyGravity(value, deltaTime * gravity);
        break;
    }
    case kMouseMovement:
    {
        const Vector3f& delta = input.GetMouseDelta();
        rawValue = axis == 0 ? delta.x : (axis == 1 ? delta.y : delta.z);
        // No delta time and no clamp: the delta already covers one frame, so the result may exceed
        // 1. A delta of 12 at sensitivity 0.1 gives 1.2.
        value = rawValue * sensitivity;
        break;
    }
    case kJoystickAxis:
        // joyNum 0 reads the merge, so InputManager::Update has to build it first. Numbers out of
        // range, which the data may hold, read as 0.
        rawValue = input.GetJoystickAxis(joyNum, axis);
        value = JoystickValue(rawValue, sensitivity, dead);
        break;
    case kWindowMovement:
    {
        const Vector2f& delta = input.GetWindowMovementDelta();
        rawValue = axis == 0 ? delta.x : delta.y;
        value = rawValue * sensitivity;
        break;
    }
    default:
        // A type the player does not know (from the data) keeps its values.
        break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Builds the key table up front; AddDefaultAxes looks names up in it.
    InitializeKeyNames();
    AddDefaultAxes();
}

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.Transfer(m_Axes, "m_Axes", kSettingFieldFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(InputManager)

void InputManager::AddDefaultAxes()
{
    for (const DefaultAxis& row : kDefaultAxes)
    {
        // The reference holds only for this pass, since the next emplace_back may move the
        // elements.
        InputAxis& axis = m_Axes.emplace_back(row.name);
        axis.type = row.type;
        axis.positiveButton = KeyNameToCode(row.positive);
        axis.negativeButton = KeyNameToCode(row.negative);
        axis.altPositiveButton = KeyNameToCode(row.altPositive);
        axis.altNegativeButton = KeyNameToCode(row.altNegative);
        axis.axis = row.axis;
        axis.gravity = row.gravity;
        axis.sensitivity = row.sensitivity;
        axis.dead = row.dead;
        axis.snap = row.snap;
        axis.invert = row.invert;
    }
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    // AddDefaultAxes appends, so without this the defaults would be added a second time. Key and
    // joystick state is left alone here; ResetInputAxes clears that.
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes();
}

void InputManager::CheckConsistency()
{
    ResetInputAxes();
}

void InputManager::Update()
{
    // Joystick 0 holds, per axis, the value of largest magnitude among the others (the earlier
    // joystick on a tie).
    float* merged = m_Joysticks[0];
    // Rebuilt from 0 each time, so the merge falls back when a stick is released. It also
    // overwrites whatever SetJoystickAxis stored for joystick 0. With 0.3 on joystick 1 and -0.8
    // on joystick 2 the merge is -0.8, sign included.
    std::fill(merged, merged + kJoystickAxisCount, 0.0f);
    for (int32_t joystick = 1; joystick < kJoystickCount; ++joystick)
        for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
            if (std::fabs(m_Joysticks[joystick][axis]) > std::fabs(merged[axis]))
                merged[axis] = m_Joysticks[joystick][axis];

    const TimeManager* time = GetTimeManager();
    // At 0 button axes neither grow nor decay, though snapping still works; mouse and joystick
    // axes follow their input regardless.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::EndFrame()
{
    // Held keys, joystick values and the mouse position are not cleared here, as they stand until
    // the next setter call.
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    m_MouseDelta = Vector3f();
    m_WindowMovementDelta = Vector2f();
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    // Clearing the held state means a key that is down during the reset gives no release later,
    // and another down report for it counts as a new press.
    m_CurrentKeyState.reset();
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    for (float(&joystick)[kJoystickAxisCount] : m_Joysticks)
        std::fill(joystick, joystick + kJoystickAxisCount, 0.0f);
    m_MouseDelta = Vector3f();
    m_WindowMovementDelta = Vector2f();
    m_Reserved = 0;
}

void InputManager::SetKeyState(int32_t code, bool down)
{
    if (!IsKeyCode(code))
        return;
    // Comparing with the held state makes repeated down reports harmless: only the first sets the
    // pressed bit. A press and release in one frame leaves both per-frame bits set and the key not
    // held.
    const bool held = m_CurrentKeyState.test(code);
    if (down && !held)
        m_ThisFrameKeyDown.set(code);
    if (!down && held)
        m_ThisFrameKeyUp.set(code);
    m_CurrentKeyState.set(code, down);
}

bool InputManager::GetKey(int32_t code) const
{
    return IsKeyCode(code) && (m_CurrentKeyState.test(code) || m_ThisFrameKeyDown.test(code));
}

bool InputManager::GetKeyDown(int32_t code) const
{
    return IsKeyCode(code) && m_ThisFrameKeyDown.test(code);
}

bool InputManager::GetKeyUp(int32_t code) const
{
    return IsKeyCode(code) && m_ThisFrameKeyUp.test(code);
}

float InputManager::GetAxis(std::string_view name) const
{
    float result = 0.0f;
    // Starting from 0 with a strict comparison gives 0 for an unknown name and keeps the earlier
    // axis on a tie. If the key axis "Horizontal" is at 0.2 and the joystick one at -0.7, the
    // result is -0.7.
    for (const InputAxis& axis : m_Axes)
        if (axis.m_Name == name && std::fabs(axis.value) > std::fabs(result))
            result = axis.value;
    return result;
}

float InputManager::GetJoystickAxis(int32_t joystick, int32_t axis) const
{
    if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_Joysticks[joystick][axis];
}

void InputManager::SetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_Joysticks[joystick][axis] = value;
}

void InputManager::RegisterClassInfo()
{
    // The base class is registered first, and only if it isn't yet, because the entry below refers
    // to its class ID.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "InputManager",
                         static_cast<int32_t>(sizeof(InputManager)), &Object::ProduceInstance<InputManager>, false);
}

InputManager* GetInputManager()
{
    // The cast is unchecked, so the slot must hold an InputManager or null; null passes through.
    return static_cast<InputManager*>(GetManagerSlot(kInputManagerSlot));
}
