/*
 * Tests the input manager: how key, mouse and joystick states become axis values, how key presses
 * last over frames, and how the axes are stored and loaded. The fixture puts an input manager and
 * a time manager in their slots. A test sets device state, calls Frame, which advances the time
 * and updates the axes, reads the results, and then calls EndFrame to drop what belonged to that
 * frame. Bytes and Cursor write and read the stored form independently of the engine's serializer,
 * and the table of default axes is the expected content for new, reset and written managers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"

namespace
{
// With the default sensitivity and gravity of 3, one such frame moves a key axis by 0.05.
constexpr double kFrame60 = 1.0 / 60.0;
// These codes must agree with what the key table gives for "right" and "left", since the tests
// hold them to drive the default "Horizontal" axis.
constexpr int32_t kRight = 275;
constexpr int32_t kLeft = 276;
constexpr int32_t kKeyA = 'a';
constexpr int32_t kKeyD = 'd';
// Mouse buttons share the key table, so this one is pressed through SetKeyState like any key.
constexpr int32_t kMouse0 = 323;

// The axes a new manager has, as names and numbers.
struct AxisRow
{
    const char* name;
    // As the later tests show, rows of type 0 are driven by keys, type 1 by the mouse and type 2
    // by a joystick.
    int32_t type;
    // Buttons are given by name and turned into codes when compared, in the same form in which the
    // data stores them.
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    // Picks the component on the device: for the mouse rows 0 is x, 1 is y and 2 the wheel.
    int32_t axis;
    float gravity;
    float sensitivity;
    float dead;
    bool snap;
    bool invert;
};

// The order matters, because tests address axes by index: 0 is the "Horizontal" key axis, 2 and 13
// are "Fire1", 6 to 10 the mouse and window axes, 11 and 12 the joystick ones. Names repeat on
// purpose, since GetAxis combines the axes that share a name.
const AxisRow kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 0, 3, 3, 0.001f, true, false},
    {"Vertical", 0, "up", "down", "w", "s", 0, 3, 3, 0.001f, true, false},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 0, 1000, 1000, 0.001f, false, false},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 0, 1000, 1000, 0.001f, false, false},
    {"Fire3", 0, "left cmd", "", "mouse 2", "", 0, 1000, 1000, 0.001f, false, false},
    {"Jump", 0, "space", "", "", "", 0, 1000, 1000, 0.001f, false, false},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, 0, false, false},
    {"Mouse Y", 1, "", "", "", "", 1, 0, 0.1f, 0, false, false},
    {"Mouse ScrollWheel", 1, "", "", "", "", 2, 0, 0.1f, 0, false, false},
    {"Window Shake X", 3, "", "", "", "", 0, 0, 0.1f, 0, false, false},
    {"Window Shake Y", 3, "", "", "", "", 1, 0, 0.1f, 0, false, false},
    {"Horizontal", 2, "", "", "", "", 0, 0, 1, 0.19f, false, false},
    {"Vertical", 2, "", "", "", "", 1, 0, 1, 0.19f, false, true},
    {"Fire1", 0, "joystick button 0", "", "", "", 0, 1000, 1000, 0.001f, false, false},
    {"Fire2", 0, "joystick button 1", "", "", "", 0, 1000, 1000, 0.001f, false, false},
    {"Fire3", 0, "joystick button 2", "", "", "", 0, 1000, 1000, 0.001f, false, false},
    {"Jump", 0, "joystick button 3", "", "", "", 0, 1000, 1000, 0.001f, false, false},
};
// Also the count that a written default manager starts with, 17 here.
constexpr size_t kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);

// joyNum has no column in the table because it is 0 for every default axis, which means the merged
// joystick. The floats are compared exactly, as no arithmetic has touched them yet.
void ExpectDefaultAxis(const InputAxis& axis, const AxisRow& row)
{
    EXPECT_EQ(axis.m_Name, row.name);
    EXPECT_EQ(axis.descriptiveName, "");
    EXPECT_EQ(axis.descriptiveNegativeName, "");
    EXPECT_EQ(axis.type, row.type);
    EXPECT_EQ(axis.positiveButton, KeyNameToCode(row.positive));
    EXPECT_EQ(axis.negativeButton, KeyNameToCode(row.negative));
    EXPECT_EQ(axis.altPositiveButton, KeyNameToCode(row.altPositive));
    EXPECT_EQ(axis.altNegativeButton, KeyNameToCode(row.altNegative));
    EXPECT_EQ(axis.joyNum, 0);
    EXPECT_EQ(axis.axis, row.axis);
    EXPECT_EQ(axis.gravity, row.gravity);
    EXPECT_EQ(axis.sensitivity, row.sensitivity);
    EXPECT_EQ(axis.dead, row.dead);
    EXPECT_EQ(axis.snap, row.snap);
    EXPECT_EQ(axis.invert, row.invert);
    EXPECT_EQ(axis.value, 0.0f);
    EXPECT_EQ(axis.rawValue, 0.0f);
}

// Builds serialized bytes by hand, the way the data lays them out.
class Bytes
{
public:
    Bytes& Int(int32_t value) { return Raw(&value, 4); }
    Bytes& Float(float value) { return Raw(&value, 4); }
    // One byte without padding: two bools in a row lie side by side, and the caller aligns after
    // the last one.
    Bytes& Bool(bool value)
    {
        const uint8_t byte = value ? 1 : 0;
        return Raw(&byte, 1);
    }
    // A 4-byte length, the characters without a terminator, then zeros up to a multiple of 4.
    // "space" takes 4 + 5 + 3 = 12 bytes, an empty string just its length.
    Bytes& String(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        Raw(text.data(), text.size());
        return Align();
    }
    // Counts from the start of the data, and adds nothing when the size is already a multiple of
    // 4.
    Bytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // The size test keeps memcpy away from the null pointer an empty vector may hand out.
    void CopyTo(dynamic_array<uint8_t>& buffer) const
    {
        buffer.resize(m_Bytes.size());
        if (!m_Bytes.empty())
            memcpy(buffer.data(), m_Bytes.data(), m_Bytes.size());
    }

private:
    // Copies the value's bytes as they lie in memory and returns the builder, so that calls can be
    // chained.
    Bytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

// Reads serialized bytes back field by field; a read past the end fails the test.
class Cursor
{
public:
    // Keeps a pointer into the buffer, not a copy: the buffer must outlive the cursor and must not
    // be resized meanwhile.
    explicit Cursor(const dynamic_array<uint8_t>& buffer) : m_Data(buffer.data()), m_Size(buffer.size()) {}
    int32_t Int() { return Get<int32_t>(); }
    float Float() { return Get<float>(); }
    bool Bool()
    {
        const uint8_t byte = Get<uint8_t>();
        // The position has already moved past the byte, hence the minus 1 to name the offset it
        // came from.
        EXPECT_LE(byte, 1) << "bool byte at " << m_Position - 1;
        return byte != 0;
    }
    std::string String()
    {
        const int32_t length = Int();
        // Compared with what is left instead of adding the length to the position, so a huge
        // length cannot wrap around and pass.
        if (length < 0 || static_cast<size_t>(length) > m_Size - m_Position)
        {
            ADD_FAILURE() << "string length " << length << " at " << m_Position - 4;
            m_Position = m_Size;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_Data + m_Position), static_cast<size_t>(length));
        m_Position += static_cast<size_t>(length);
        Align();
        return text;
    }
    void Align()
    {
        while (m_Position % 4 != 0)
        {
            EXPECT_EQ(Get<uint8_t>(), 0) << "padding at " << m_Position - 1;
        }
    }
    // Tells a test that nothing was stored beyond the fields it read.
    bool AtEnd() const { return m_Position == m_Size; }

private:
    // The remaining size cannot underflow, because the position never passes the end. The bytes
    // are copied out since the position need not suit the alignment of T, and a failed read
    // returns zero.
    template <class T>
    T Get()
    {
        T value{};
        if (sizeof(T) > m_Size - m_Position)
        {
            ADD_FAILURE() << "read past the end at " << m_Position;
            m_Position = m_Size;
            return value;
        }
        memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return value;
    }
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// One axis as the data stores it.
struct StoredAxis
{
    // The members stand in stored order within their groups, but not overall. One test fills this
    // struct with a braced list, so reordering the members would silently change what that list
    // means.
    std::string name, descriptiveName, descriptiveNegativeName;
    // Key names, not codes: the data holds text where InputAxis holds numbers. Negative comes
    // before positive, the opposite of the default table above.
    std::string negativeButton, positiveButton, altNegativeButton, altPositiveButton;
    float gravity, dead, sensitivity;
    bool snap, invert;
    int32_t type, axis, joyNum;
};

// One statement per field, because the order of the reads is the format. The default "Horizontal"
// takes 88 bytes: 60 for its seven strings, 12 for the floats, 4 for the padded bools and 12 for
// the integers.
StoredAxis ReadStoredAxis(Cursor& cursor)
{
    StoredAxis stored;
    stored.name = cursor.String();
    stored.descriptiveName = cursor.String();
    stored.descriptiveNegativeName = cursor.String();
    stored.negativeButton = cursor.String();
    stored.positiveButton = cursor.String();
    stored.altNegativeButton = cursor.String();
    stored.altPositiveButton = cursor.String();
    stored.gravity = cursor.Float();
    stored.dead = cursor.Float();
    stored.sensitivity = cursor.Float();
    stored.snap = cursor.Bool();
    stored.invert = cursor.Bool();
    // The bools start on a multiple of 4, so two zero bytes follow them before the type.
    cursor.Align();
    stored.type = cursor.Int();
    stored.axis = cursor.Int();
    stored.joyNum = cursor.Int();
    return stored;
}

// The counterpart of ReadStoredAxis. The two and the field table in the type tree test describe
// one format and have to change together.
void WriteStoredAxis(Bytes& bytes, const StoredAxis& stored)
{
    bytes.String(stored.name).String(stored.descriptiveName).String(stored.descriptiveNegativeName);
    bytes.String(stored.negativeButton).String(stored.positiveButton);
    bytes.String(stored.altNegativeButton).String(stored.altPositiveButton);
    bytes.Float(stored.gravity).Float(stored.dead).Float(stored.sensitivity);
    bytes.Bool(stored.snap).Bool(stored.invert).Align();
    bytes.Int(stored.type).Int(stored.axis).Int(stored.joyNum);
}

// The engine's classes with the input and time managers (registered here: both live above the
// class registry's own natives list), one of each in its slot, and the game time away from 0.
class InputManagerFixture : public ClassRegistryFixture
{
protected:
    // Classes are registered before any object of them is made, and the slots are filled before
    // the first frame, because the update takes its time step from the manager in the time slot.
    void SetUp() override
    {
        RegisterClassesWith({
            {InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
        });

        m_Input = NewInputManager();
        m_Time = Make<TimeManager>(TimeManager::kClassID);
        SetManagerSlot(kInputManagerSlot, m_Input);
        SetManagerSlot(kTimeManagerSlot, m_Time);
        m_Time->SetTime(1.0);
    }

    // Puts nothing in a slot, so a test can load into a second manager while m_Input stays the
    // current one.
    InputManager* NewInputManager() { return Make<InputManager>(InputManager::kClassID); }

    // The input work of one player-loop step that lasted deltaTime: the time advances, then the
    // axes are updated. The caller reads the result before EndFrame.
    void Frame(double deltaTime = kFrame60)
    {
        // The time manager is given an absolute time; the step the axes see is the difference from
        // the time before.
        m_Time->SetTime(m_Time->GetCurTime() + deltaTime);
        m_Input->Update();
    }

    // The reference points into the manager's vector and must not be kept across a clear, a reset
    // or an added axis. An index past the end throws and so fails the test.
    InputAxis& Axis(size_t index) { return m_Input->GetAxes().at(index); }

    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
};

using InputManagerTest = InputManagerFixture;

TEST_F(InputManagerTest, IsAGlobalManagerReachedThroughSlotOne)
{
    const ClassInfo* info = Object::FindClassInfo(InputManager::kClassID);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, "InputManager");
    EXPECT_EQ(Object::GetBaseClassID(InputManager::kClassID), GlobalGameManager::kClassID);
    EXPECT_FALSE(info->isAbstract);
    EXPECT_STREQ(m_Input->GetName(), "InputManager");
    EXPECT_EQ(GetInputManager(), m_Input);
    // The manager has to leave its slot when it goes, otherwise the getter would return a dangling
    // pointer.
    Destroy(m_Input);
    EXPECT_EQ(GetInputManager(), nullptr);
}

TEST_F(InputManagerTest, ANewManagerHasTheDefaultAxesAndARestingState)
{
    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    ASSERT_EQ(axes.size(), kDefaultAxisCount);
    for (size_t i = 0; i < kDefaultAxisCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectDefaultAxis(axes[i], kDefaultAxes[i]);
    }
    // Code 0, which means no key, is included. ASSERT stops at the first bad code instead of
    // printing hundreds.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        ASSERT_FALSE(m_Input->GetKey(code) || m_Input->GetKeyDown(code) || m_Input->GetKeyUp(code)) << code;
    // Starts at joystick 0, the merged one, which has to rest like the real ones.
    for (int32_t joystick = 0; joystick < kJoystickCount; ++joystick)
        for (int32_t axis = 0; axis < InputManager::kJoystickAxisCount; ++axis)
            ASSERT_EQ(m_Input->GetJoystickAxis(joystick, axis), 0.0f);
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(0, 0));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(0, 0, 0));
    EXPECT_FALSE(m_Input->GetQuitRequested());
    EXPECT_FALSE(m_Input->GetTextFieldInput());
}

TEST_F(InputManagerTest, ResetRestoresTheDefaultAxesAndEmptiesTheCompositionString)
{
    // One foreign axis instead of seventeen, so a reset that only refilled missing axes or
    // appended to the list would be noticed.
    m_Input->GetAxes().clear();
    m_Input->GetAxes().emplace_back("Custom");
    m_Input->SetCompositionString("kana");
    m_Input->Reset();
    ASSERT_EQ(m_Input->GetAxes().size(), kDefaultAxisCount);
    for (size_t i = 0; i < kDefaultAxisCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectDefaultAxis(Axis(i), kDefaultAxes[i]);
    }
    EXPECT_EQ(m_Input->GetCompositionString(), "");
}

// One frame of a key axis from a given value, through InputAxis::Update. Keys: right / d
// positive, left / a negative.
TEST_F(InputManagerTest, KeyAxisMaths)
{
    struct Row
    {
        const char* what;
        float start;
        // The keys held during the frame. A positive and a negative key together cancel out: the
        // raw value is 0 and the value stays put, without gravity.
        std::vector<int32_t> held;
        bool snap;
        float gravity;
        bool invert;
        float value;
        float raw;
    };
    const float dt = 1.0f / 60.0f; // with sensitivity 3 and gravity 3 a frame moves 0.05
    // Without snap, a key that pulls against the current value gets gravity's help: -0.5 gains
    // 0.05 from the key and 0.05 from gravity, giving -0.4. From -0.02 the key alone reaches 0.03,
    // past 0, so gravity stays out. With snap the frame is spent on going to 0, and movement
    // starts with the next one.
    const Row rows[] = {
        {"positive from rest", 0.0f, {kRight}, true, 3, false, 0.05f, 1},
        {"alternative positive", 0.0f, {kKeyD}, true, 3, false, 0.05f, 1},
        {"positive clamped at 1", 0.98f, {kRight}, true, 3, false, 1.0f, 1},
        {"positive snaps from below 0", -0.5f, {kRight}, true, 3, false, 0.0f, 1},
        {"positive without snap also gets gravity", -0.5f, {kRight}, false, 3, false, -0.4f, 1},
        {"positive without snap crossing 0 gets no gravity", -0.02f, {kRight}, false, 3, false, 0.03f, 1},
        {"negative from rest", 0.0f, {kLeft}, true, 3, false, -0.05f, -1},
        {"alternative negative", 0.0f, {kKeyA}, true, 3, false, -0.05f, -1},
        {"negative clamped at -1", -0.98f, {kLeft}, true, 3, false, -1.0f, -1},
        {"negative snaps from above 0", 0.5f, {kLeft}, true, 3, false, 0.0f, -1},
        {"negative without snap also gets gravity", 0.5f, {kLeft}, false, 3, false, 0.4f, -1},
        {"both directions leave the value", 0.3f, {kRight, kKeyA}, true, 3, false, 0.3f, 0},
        {"both alternative keys", -0.3f, {kKeyD, kLeft}, true, 3, false, -0.3f, 0},
        {"released falls by gravity", 1.0f, {}, true, 3, false, 0.95f, 0},
        {"released rises by gravity", -1.0f, {}, true, 3, false, -0.95f, 0},
        {"gravity stops at 0 from above", 0.02f, {}, true, 3, false, 0.0f, 0},
        {"gravity stops at 0 from below", -0.02f, {}, true, 3, false, 0.0f, 0},
        {"no gravity keeps the value", 0.7f, {}, true, 0, false, 0.7f, 0},
        // An inverted axis stores its value negated: -0.3 is an un-inverted 0.3.
        {"inverted positive", -0.3f, {kRight}, true, 3, true, -0.35f, -1},
        {"inverted negative snaps", -0.3f, {kLeft}, true, 3, true, 0.0f, 1},
        {"inverted released", -0.3f, {}, true, 3, true, -0.25f, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Releases the keys of the row before, which would otherwise still be held.
        m_Input->ResetInputAxes();
        for (int32_t code : row.held)
            m_Input->SetKeyState(code, true);
        // A free-standing axis that is not in the manager's list; it takes nothing but key states
        // from the manager.
        InputAxis axis("Test");
        axis.positiveButton = kRight;
        axis.altPositiveButton = kKeyD;
        axis.negativeButton = kLeft;
        axis.altNegativeButton = kKeyA;
        axis.sensitivity = 3;
        axis.gravity = row.gravity;
        axis.snap = row.snap;
        // An update undoes the inversion, does its sums, then inverts again. From -0.3 with the
        // positive key held: 0.3 + 0.05 = 0.35, stored as -0.35, with a raw value of -1.
        axis.invert = row.invert;
        axis.value = row.start;
        // No row expects 0.5, so a raw value the update failed to write would be caught.
        axis.rawValue = 0.5f;
        axis.Update(*m_Input, dt);
        EXPECT_NEAR(axis.value, row.value, 1e-6);
        EXPECT_EQ(axis.rawValue, row.raw);
    }
}

TEST_F(InputManagerTest, HorizontalRisesToOneInTwentyFramesSnapsAndFallsBack)
{
    m_Input->SetKeyState(kRight, true);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.05f, 1e-5);
    m_Input->EndFrame();
    // Frames 2 to 19 bring the axis to 19 x 0.05 = 0.95, still short of 1; the twentieth gets
    // there.
    for (int frame = 2; frame <= 19; ++frame)
    {
        Frame();
        m_Input->EndFrame();
    }
    EXPECT_LT(m_Input->GetAxis("Horizontal"), 1.0f);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 1.0f, 1e-5);
    m_Input->EndFrame();

    // Switching to left: the snap takes it to 0 at once, then it falls by 0.05 a frame.
    m_Input->SetKeyState(kRight, false);
    m_Input->SetKeyState(kLeft, true);
    Frame();
    // Exactly 0, not nearly: the snap assigns the value, and the key does not move the axis
    // further in the same frame.
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    m_Input->EndFrame();
    for (int frame = 1; frame <= 3; ++frame)
    {
        Frame();
        EXPECT_NEAR(m_Input->GetAxis("Horizontal"), -0.05f * frame, 1e-5) << frame;
        m_Input->EndFrame();
    }
}

// Gravity 3 takes a released axis from 1 back to 0 in a third of a second.
TEST_F(InputManagerTest, AReleasedAxisReturnsToRestInAThirdOfASecond)
{
    // Set directly instead of holding a key for twenty frames. With no key down, gravity is all
    // that acts on it.
    Axis(0).value = 1.0f;
    // EndFrame is left out, since no input was set that it would have to clear.
    for (int frame = 1; frame <= 19; ++frame)
        Frame();
    EXPECT_GT(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.05f, 1e-5);
    Frame();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.0f, 1e-5);
    // Rounding may leave a tiny rest after twenty steps. One more frame brings it to exactly 0,
    // because gravity stops at 0 instead of stepping over it.
    Frame();
    EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(Axis(0).rawValue, 0.0f);
}

// The axes move by the time manager's delta time, whatever it is.
TEST_F(InputManagerTest, AxesMoveByTheTimeManagersDeltaTime)
{
    m_Input->SetKeyState(kRight, true);
    // Sensitivity 3 times 0.1 seconds gives 0.3; the shorter frame after it adds 3 x 0.05 = 0.15.
    Frame(0.1);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.3f, 1e-5);
    Frame(0.05);
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.45f, 1e-5);

    // Without a time manager no time passes.
    SetManagerSlot(kTimeManagerSlot, nullptr);
    // The key is still held, so an unchanged value shows that the step was 0 and not the last one
    // used again.
    m_Input->Update();
    EXPECT_NEAR(m_Input->GetAxis("Horizontal"), 0.45f, 1e-5);
}

TEST_F(InputManagerTest, MouseAxesAreTheDeltaTimesTheSensitivity)
{
    m_Input->SetMouseDelta(Vector3f(10.0f, -4.0f, 2.0f));
    Frame();
    // Sensitivity is 0.1 on these axes: 10 becomes 1.0 and -4 becomes -0.4, while the raw value
    // keeps the plain delta. Rows 9 and 10 are the window axes, which mouse movement must not
    // reach.
    const struct
    {
        size_t index;
        float value;
        float raw;
    } rows[] = {{6, 1.0f, 10.0f}, {7, -0.4f, -4.0f}, {8, 0.2f, 2.0f}, {9, 0.0f, 0.0f}, {10, 0.0f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(Axis(row.index).m_Name);
        EXPECT_FLOAT_EQ(Axis(row.index).value, row.value);
        EXPECT_EQ(Axis(row.index).rawValue, row.raw);
    }
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 1.0f);

    // Any axis index past 1 reads the scroll wheel; no clamping.
    InputAxis axis("Wheel");
    axis.type = InputAxis::kMouseMovement;
    axis.axis = 7;
    axis.sensitivity = 3.0f;
    // The wheel delta 2 times 3 gives 6, well past 1. A time step of 0 shows that mouse axes do
    // not depend on the frame's length.
    axis.Update(*m_Input, 0.0f);
    EXPECT_EQ(axis.value, 6.0f);

    // Clearing the delta does not touch the axes; they fall to 0 with the next update, hence the
    // extra frame.
    m_Input->EndFrame();
    Frame();
    for (size_t index : {6u, 7u, 8u})
        EXPECT_EQ(Axis(index).value, 0.0f) << index;
}

TEST_F(InputManagerTest, JoystickAxisMaths)
{
    struct Row
    {
        float raw;
        float sensitivity;
        float dead;
        float value;
    };
    // Sensitivity comes first, then the dead zone is cut off and the rest stretched back to reach
    // 1. For 0.3 with sensitivity 2: 0.6 - 0.19 = 0.41, divided by 1 - 0.19 = 0.81, is about
    // 0.506. Results past 1 or -1 are clamped, while the raw value stays as the stick gave it.
    const Row rows[] = {
        {0.0f, 1, 0.19f, 0.0f},
        {0.1f, 1, 0.19f, 0.0f},
        {-0.18f, 1, 0.19f, 0.0f},
        // The edge of the dead zone is outside it and rescales to 0.
        {0.19f, 1, 0.19f, 0.0f},
        {0.6f, 1, 0.19f, 0.41f / 0.81f},
        {-0.6f, 1, 0.19f, -0.41f / 0.81f},
        {1.0f, 1, 0.19f, 1.0f},
        {1.5f, 1, 0.19f, 1.0f},
        {-2.0f, 1, 0.19f, -1.0f},
        {0.6f, 2, 0.19f, 1.0f},
        {0.3f, 2, 0.19f, 0.41f / 0.81f},
        {0.5f, 1, 0.0f, 0.5f},
        {-0.25f, 1, 0.0f, -0.25f},
        {0.5f, 1, 0.5f, 0.0f},
        // A dead zone of 1 swallows everything in range instead of dividing 0 by 0.
        {1.0f, 1, 1.0f, 0.0f},
        {-1.0f, 1, 1.0f, 0.0f},
        {0.7f, 1, 1.0f, 0.0f},
        {3.0f, 1, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.raw << " x " << row.sensitivity << ", dead " << row.dead);
        // Joystick 2 is read directly, so no manager update is needed to merge the sticks first.
        m_Input->SetJoystickAxis(2, 4, row.raw);
        InputAxis axis("Stick");
        axis.type = InputAxis::kJoystickAxis;
        axis.joyNum = 2;
        axis.axis = 4;
        axis.sensitivity = row.sensitivity;
        axis.dead = row.dead;
        axis.Update(*m_Input, 1.0f / 60.0f);
        EXPECT_FALSE(std::isnan(axis.value));
        EXPECT_NEAR(axis.value, row.value, 1e-6);
        EXPECT_EQ(axis.rawValue, row.raw);
    }
}

TEST_F(InputManagerTest, TheDefaultJoystickAxesReadTheMergedJoystickAndVerticalIsInverted)
{
    // Set on joystick 1, although the default axes read joystick 0: the merge inside the update
    // carries it over.
    m_Input->SetJoystickAxis(1, 0, 0.6f);
    m_Input->SetJoystickAxis(1, 1, 0.6f);
    Frame();
    EXPECT_NEAR(Axis(11).value, 0.5062f, 1e-4);
    EXPECT_FLOAT_EQ(Axis(11).rawValue, 0.6f);
    // Inversion applies to the raw value as well as to the computed one.
    EXPECT_NEAR(Axis(12).value, -0.5062f, 1e-4);
    EXPECT_FLOAT_EQ(Axis(12).rawValue, -0.6f);
    // The joystick axis is the larger of the two "Vertical"s; the key axis rests.
    EXPECT_NEAR(m_Input->GetAxis("Vertical"), -0.5062f, 1e-4);
    // It stays where the stick is: the stored inversion is undone before each update.
    Frame();
    EXPECT_NEAR(Axis(12).value, -0.5062f, 1e-4);
}

TEST_F(InputManagerTest, JoystickZeroIsTheLargestMagnitudeOfTheOthers)
{
    m_Input->SetJoystickAxis(0, 0, 0.9f); // overwritten by the merge
    m_Input->SetJoystickAxis(3, 0, 0.4f);
    // Wins over the 0.4 of joystick 3 by magnitude and keeps its sign in the merged value.
    m_Input->SetJoystickAxis(5, 0, -0.7f);
    m_Input->SetJoystickAxis(2, 1, 0.5f);
    m_Input->SetJoystickAxis(4, 1, -0.5f); // a tie: the earlier joystick wins
    // The last joystick and the last axis in range, to show that the merge covers the whole table.
    m_Input->SetJoystickAxis(11, 19, -0.25f);
    m_Input->Update();
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 0), -0.7f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), 0.5f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 19), -0.25f);
    EXPECT_EQ(m_Input->GetJoystickAxis(0, 2), 0.0f);
    // Merging writes to joystick 0 alone; its sources keep their values.
    EXPECT_EQ(m_Input->GetJoystickAxis(5, 0), -0.7f);

    // Out-of-range joysticks and axes read 0 and cannot be set.
    const struct
    {
        int32_t joystick, axis;
    } outside[] = {{-1, 0}, {12, 0}, {0, -1}, {0, 20}, {1000, 1000}};
    // Joysticks run from 0 to 11 and axes from 0 to 19, so the pairs step just over each end, and
    // one lies far outside.
    for (const auto& index : outside)
    {
        m_Input->SetJoystickAxis(index.joystick, index.axis, 0.8f);
        EXPECT_EQ(m_Input->GetJoystickAxis(index.joystick, index.axis), 0.0f) << index.joystick << ", " << index.axis;
    }
    InputAxis axis("Stick");
    axis.type = InputAxis::kJoystickAxis;
    axis.joyNum = 12;
    // Without a dead zone, any stray reading would show up in the value.
    axis.dead = 0.0f;
    axis.Update(*m_Input, 1.0f);
    EXPECT_EQ(axis.value, 0.0f);
    EXPECT_EQ(axis.rawValue, 0.0f);
}

TEST_F(InputManagerTest, GetAxisGivesTheLargestMagnitudeAmongAxesOfThatName)
{
    // "Fire1" with mouse button 0 held: the key axis reaches 1 in one frame, the joystick one rests.
    m_Input->SetKeyState(kMouse0, true);
    // Sensitivity 1000 over a sixtieth of a second is about 16.7, clamped to 1, so such a button
    // axis works like a switch.
    Frame();
    EXPECT_EQ(Axis(2).value, 1.0f);
    EXPECT_EQ(Axis(13).value, 0.0f);
    EXPECT_EQ(m_Input->GetAxis("Fire1"), 1.0f);

    struct Row
    {
        std::vector<float> values;
        float result;
    };
    // On equal magnitudes the axis listed first wins, whatever its sign: 0.5 before -0.5 gives
    // 0.5, and the other way round -0.5.
    const Row rows[] = {
        {{0.2f, -0.6f, 0.5f}, -0.6f},
        {{0.5f, -0.5f}, 0.5f},
        {{-0.5f, 0.5f}, -0.5f},
        {{0.0f, 0.0f}, 0.0f},
        {{0.3f}, 0.3f},
    };
    for (const Row& row : rows)
    {
        std::vector<InputAxis>& axes = m_Input->GetAxes();
        axes.clear();
        // A larger value under another name, which must not leak into the result. The values are
        // set by hand and no update runs, so GetAxis is tested alone.
        axes.emplace_back("Other").value = 1.0f;
        for (float value : row.values)
            axes.emplace_back("Turn").value = value;
        EXPECT_EQ(m_Input->GetAxis("Turn"), row.result) << row.values.size();
    }

    // An unknown name gives 0 without a console message, and names are case-sensitive: "turn" does
    // not find "Turn".
    ConsoleCapture capture;
    EXPECT_EQ(m_Input->GetAxis("Not An Axis"), 0.0f);
    EXPECT_EQ(m_Input->GetAxis(""), 0.0f);
    EXPECT_EQ(m_Input->GetAxis("turn"), 0.0f);
    EXPECT_EQ(capture.Take(), "");
}

// The key state over frames: SetKeyState calls, then what GetKey / GetKeyDown / GetKeyUp read
// before EndFrame.
TEST_F(InputManagerTest, KeyDownAndUpAreEdgesOfOneFrame)
{
    struct Step
    {
        // The SetKeyState calls made before the update, in order; an empty list means no event
        // came in that frame.
        std::vector<bool> calls;
        bool key, down, up;
    };
    struct Row
    {
        const char* what;
        std::vector<Step> frames;
    };
    // A tap that begins and ends within one frame still reads as held, down and up in that frame,
    // so polling code cannot miss it; the key lets go in the next one. Repeated presses of a held
    // key give no second down edge.
    const Row rows[] = {
        {"press, hold, release, rest",
         {{{true}, true, true, false}, {{}, true, false, false}, {{false}, false, false, true}, {{}, false, false, false}}},
        {"press and release in one frame",
         {{{true, false}, true, true, true}, {{}, false, false, false}}},
        {"release and press in one frame",
         {{{true}, true, true, false}, {{false, true}, true, true, true}, {{}, true, false, false}}},
        {"repeated presses while held",
         {{{true, true}, true, true, false}, {{true}, true, false, false}}},
        {"release while not held", {{{false}, false, false, false}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Input->ResetInputAxes();
        int frame = 0;
        for (const Step& step : row.frames)
        {
            SCOPED_TRACE(frame++);
            for (bool down : step.calls)
                m_Input->SetKeyState(kMouse0, down);
            m_Input->Update();
            EXPECT_EQ(m_Input->GetKey(kMouse0), step.key);
            EXPECT_EQ(m_Input->GetKeyDown(kMouse0), step.down);
            EXPECT_EQ(m_Input->GetKeyUp(kMouse0), step.up);
            // The neighbouring code must stay untouched.
            EXPECT_FALSE(m_Input->GetKey(kMouse0 + 1));
            m_Input->EndFrame();
        }
    }

    // No key, and codes outside the table, are never held.
    for (int32_t code : {0, -1, 570, 100000})
    {
        m_Input->SetKeyState(code, true);
        EXPECT_FALSE(m_Input->GetKey(code) || m_Input->GetKeyDown(code) || m_Input->GetKeyUp(code)) << code;
    }
    // The highest code the table takes, one below the rejected 570.
    m_Input->SetKeyState(569, true);
    EXPECT_TRUE(m_Input->GetKey(569));
}

TEST_F(InputManagerTest, EndFrameForgetsOnlyThisFramesInput)
{
    m_Input->SetKeyState(kMouse0, true);
    // Pressed and released in the same frame, so besides the held mouse button there is a key
    // whose release edge has to be gone after EndFrame.
    m_Input->SetKeyState(kRight, true);
    m_Input->SetKeyState(kRight, false);
    m_Input->SetMousePosition(Vector2f(120.0f, 45.0f));
    m_Input->SetMouseDelta(Vector3f(3.0f, 4.0f, 1.0f));
    m_Input->SetInputString("ab");
    m_Input->SetCompositionString("ka");
    m_Input->SetJoystickAxis(1, 0, 0.5f);
    // The axes must take in the mouse delta before EndFrame clears it; the last check relies on
    // that.
    Frame();
    m_Input->EndFrame();

    // Held keys, the pointer position, the composition string and stick readings are states and
    // stay. Edges, deltas and typed text belong to one frame and go.
    EXPECT_TRUE(m_Input->GetKey(kMouse0));
    EXPECT_FALSE(m_Input->GetKeyDown(kMouse0));
    EXPECT_FALSE(m_Input->GetKey(kRight));
    EXPECT_FALSE(m_Input->GetKeyUp(kRight));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(0, 0, 0));
    EXPECT_EQ(m_Input->GetWindowMovementDelta(), Vector2f(0, 0));
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(120.0f, 45.0f));
    EXPECT_EQ(m_Input->GetInputString(), "");
    EXPECT_EQ(m_Input->GetCompositionString(), "ka");
    EXPECT_EQ(m_Input->GetJoystickAxis(1, 0), 0.5f);
    // Still 3 x 0.1 = 0.3: EndFrame leaves computed axis values alone until the next update.
    EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 0.3f);
}

TEST_F(InputManagerTest, ResetInputAxesAndConsistencyPutEverythingAtRest)
{
    // Both calls have to give the same result, so the inputs are set up afresh and checked once
    // for each.
    for (bool throughConsistency : {false, true})
    {
        SCOPED_TRACE(throughConsistency);
        m_Input->SetKeyState(kMouse0, true);
        m_Input->SetKeyState(kRight, true);
        m_Input->SetKeyState(kLeft, true);
        // Leaves a release edge pending, which the reset has to remove along with the held keys.
        m_Input->SetKeyState(kLeft, false);
        m_Input->SetJoystickAxis(3, 1, 0.9f);
        m_Input->SetMouseDelta(Vector3f(5.0f, 5.0f, 5.0f));
        m_Input->SetMousePosition(Vector2f(7.0f, 8.0f));
        Frame();
        // Makes sure there is something to reset; otherwise the zeros below would prove nothing.
        ASSERT_NE(m_Input->GetAxis("Fire1"), 0.0f);

        ConsoleCapture capture;
        if (throughConsistency)
            m_Input->CheckConsistency();
        else
            m_Input->ResetInputAxes();
        EXPECT_EQ(capture.Take(), "");

        for (const InputAxis& axis : m_Input->GetAxes())
        {
            EXPECT_EQ(axis.value, 0.0f) << axis.m_Name;
            EXPECT_EQ(axis.rawValue, 0.0f) << axis.m_Name;
        }
        for (int32_t code : {kMouse0, kRight, kLeft})
            EXPECT_FALSE(m_Input->GetKey(code) || m_Input->GetKeyDown(code) || m_Input->GetKeyUp(code)) << code;
        EXPECT_EQ(m_Input->GetJoystickAxis(3, 1), 0.0f);
        // The merged joystick was filled by the frame above and is cleared too, not left for the
        // next merge.
        EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), 0.0f);
        EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(0, 0, 0));
        // The pointer stays where it is.
        EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(7.0f, 8.0f));
    }
}

TEST_F(InputManagerTest, TheDataHoldsEveryAxisInOrderWithButtonsAsKeyNames)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Input, buffer, kNoTransferOptions);
    Cursor cursor(buffer);
    // A wrong count would put every later read out of step, so the test stops here.
    ASSERT_EQ(cursor.Int(), static_cast<int32_t>(kDefaultAxisCount));
    for (const AxisRow& row : kDefaultAxes)
    {
        SCOPED_TRACE(row.name);
        const StoredAxis stored = ReadStoredAxis(cursor);
        EXPECT_EQ(stored.name, row.name);
        EXPECT_EQ(stored.descriptiveName, "");
        EXPECT_EQ(stored.descriptiveNegativeName, "");
        EXPECT_EQ(stored.negativeButton, row.negative);
        EXPECT_EQ(stored.positiveButton, row.positive);
        EXPECT_EQ(stored.altNegativeButton, row.altNegative);
        EXPECT_EQ(stored.altPositiveButton, row.altPositive);
        EXPECT_EQ(stored.gravity, row.gravity);
        EXPECT_EQ(stored.dead, row.dead);
        EXPECT_EQ(stored.sensitivity, row.sensitivity);
        EXPECT_EQ(stored.snap, row.snap);
        EXPECT_EQ(stored.invert, row.invert);
        EXPECT_EQ(stored.type, row.type);
        EXPECT_EQ(stored.axis, row.axis);
        EXPECT_EQ(stored.joyNum, 0);
    }
    // Proves that the run-time values and the device state are not written behind the axes.
    EXPECT_TRUE(cursor.AtEnd());
}

TEST_F(InputManagerTest, AxesRoundTripThroughTheDataWithEveryField)
{
    std::vector<InputAxis>& axes = m_Input->GetAxes();
    axes.clear();
    // Every field gets a value unlike its default where possible, so a field the transfer forgets
    // shows up after loading.
    InputAxis& stick = axes.emplace_back("Steer");
    stick.descriptiveName = "Steer right";
    stick.descriptiveNegativeName = "Steer left";
    // Unusual names on purpose: a numbered joystick's button, a bracketed keypad key, a "world"
    // key and a punctuation mark. Their codes are checked as plain numbers further down.
    stick.positiveButton = KeyNameToCode("joystick 11 button 19");
    stick.negativeButton = KeyNameToCode("[+]");
    stick.altPositiveButton = KeyNameToCode("world 95");
    stick.altNegativeButton = KeyNameToCode("'");
    stick.joyNum = 3;
    stick.type = InputAxis::kJoystickAxis;
    stick.axis = 7;
    stick.gravity = 2.5f;
    stick.dead = 0.25f;
    stick.sensitivity = 0.75f;
    stick.snap = true;
    stick.invert = true;
    // Run-time values are not stored.
    stick.value = 0.5f;
    stick.rawValue = -0.5f;
    // Adding an axis may move the vector's storage, so stick must not be used from here on; the
    // comparison below goes through the vector by index.
    InputAxis& plain = axes.emplace_back("Odd name with spaces");
    plain.snap = false;
    plain.invert = true;
    plain.type = 1;
    axes.emplace_back("");

    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Input, buffer, kNoTransferOptions);
    // Starts with the seventeen defaults, so the size check after loading also shows that the data
    // replaces the list instead of adding to it.
    InputManager* loaded = NewInputManager();
    ConsoleCapture capture;
    ReadObjectFromBuffer(*loaded, buffer, kNoTransferOptions);
    EXPECT_EQ(capture.Take(), "");

    const std::vector<InputAxis>& read = loaded->GetAxes();
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE(i);
        const InputAxis& expected = axes[i];
        const InputAxis& actual = read[i];
        EXPECT_EQ(actual.m_Name, expected.m_Name);
        EXPECT_EQ(actual.descriptiveName, expected.descriptiveName);
        EXPECT_EQ(actual.descriptiveNegativeName, expected.descriptiveNegativeName);
        EXPECT_EQ(actual.positiveButton, expected.positiveButton);
        EXPECT_EQ(actual.negativeButton, expected.negativeButton);
        EXPECT_EQ(actual.altPositiveButton, expected.altPositiveButton);
        EXPECT_EQ(actual.altNegativeButton, expected.altNegativeButton);
        EXPECT_EQ(actual.joyNum, expected.joyNum);
        EXPECT_EQ(actual.type, expected.type);
        EXPECT_EQ(actual.axis, expected.axis);
        EXPECT_EQ(actual.gravity, expected.gravity);
        EXPECT_EQ(actual.dead, expected.dead);
        EXPECT_EQ(actual.sensitivity, expected.sensitivity);
        EXPECT_EQ(actual.snap, expected.snap);
        EXPECT_EQ(actual.invert, expected.invert);
        EXPECT_EQ(actual.value, 0.0f);
        EXPECT_EQ(actual.rawValue, 0.0f);
    }
    // Literal codes, because comparing with KeyNameToCode alone would not notice a name that maps
    // to the wrong key both times.
    EXPECT_EQ(read[0].positiveButton, 569);
    EXPECT_EQ(read[0].negativeButton, 270);
    EXPECT_EQ(read[0].altPositiveButton, 255);
    EXPECT_EQ(read[0].altNegativeButton, 39);

    dynamic_array<uint8_t> again(kMemSerializationTemp);
    WriteObjectToBuffer(*loaded, again, kNoTransferOptions);
    // Has to hold before the memory comparison, which reads the length of the first buffer from
    // both.
    ASSERT_EQ(again.size(), buffer.size());
    EXPECT_EQ(memcmp(again.data(), buffer.data(), buffer.size()), 0);

    // The reference pass finds nothing but the manager itself and changes nothing.
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*loaded, collected);
    EXPECT_EQ(collected, std::set<int32_t>{loaded->GetInstanceID()});
    EXPECT_EQ(loaded->GetAxes()[0].positiveButton, 569);
}

// Names not in the key table, and the empty name, are no key; nothing is reported.
TEST_F(InputManagerTest, ButtonNamesThatAreNotKeysReadAsNoKey)
{
    // Names must match exactly, capitals included. A joystick button without a joystick number is
    // a key, here 333, while one naming joystick 0 is not.
    const struct
    {
        const char* name;
        int32_t code;
    } rows[] = {{"space", 32},       {"banana", 0},   {"", 0},       {"A", 0},         {"Space", 0},
                {"left ctrl", 306},  {"Left Ctrl", 0}, {"mouse 7", 0}, {"joystick 0 button 3", 0},
                {"joystick button 3", 333}};
    Bytes bytes;
    bytes.Int(static_cast<int32_t>(std::size(rows)));
    // The same name goes into all four buttons, so each of them is shown to use the lookup.
    for (const auto& row : rows)
        WriteStoredAxis(bytes, {"Probe", "", "", row.name, row.name, row.name, row.name, 1, 0.1f, 2, false, false, 0, 0, 0});
    dynamic_array<uint8_t> data(kMemSerializationTemp);
    bytes.CopyTo(data);
    ConsoleCapture capture;
    ReadObjectFromBuffer(*m_Input, data, kNoTransferOptions);
    EXPECT_EQ(capture.Take(), "");
    ASSERT_EQ(m_Input->GetAxes().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const InputAxis& axis = m_Input->GetAxes()[i];
        EXPECT_EQ(axis.positiveButton, rows[i].code);
        EXPECT_EQ(axis.negativeButton, rows[i].code);
        EXPECT_EQ(axis.altPositiveButton, rows[i].code);
        EXPECT_EQ(axis.altNegativeButton, rows[i].code);
    }
    // The data replaced the defaults.
    EXPECT_EQ(m_Input->GetAxes()[0].gravity, 1.0f);
    // Gravity, dead zone and sensitivity were given as 1, 0.1 and 2: three different numbers, so
    // floats read in the wrong order would be noticed.
    EXPECT_EQ(m_Input->GetAxes()[0].dead, 0.1f);
    EXPECT_EQ(m_Input->GetAxes()[0].sensitivity, 2.0f);

    // A key without a name has nothing to be stored as: it comes back as no key.
    m_Input->GetAxes()[0].positiveButton = 'A';
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Input, buffer, kNoTransferOptions);
    InputManager* loaded = NewInputManager();
    ReadObjectFromBuffer(*loaded, buffer, kNoTransferOptions);
    EXPECT_EQ(loaded->GetAxes()[0].positiveButton, kNoKeyCode);
}

// Data cut short is reported by the reader; the manager keeps working on what it got.
TEST_F(InputManagerTest, TruncatedDataIsReportedAndLeavesAUsableManager)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Input, buffer, kNoTransferOptions);
    // Cuts at different depths: 2 bytes end inside the count; 40 end right after the length of
    // "right" in the first axis (4 + 16 + 4 + 4 + 8 + 4), before its text; one byte short of the
    // whole hits the last integer.
    for (size_t size : {size_t(2), size_t(40), buffer.size() / 2, buffer.size() - 1})
    {
        SCOPED_TRACE(size);
        dynamic_array<uint8_t> cut(kMemSerializationTemp);
        cut.resize(size);
        memcpy(cut.data(), buffer.data(), size);
        InputManager* loaded = NewInputManager();
        ConsoleCapture capture;
        ReadObjectFromBuffer(*loaded, cut, kNoTransferOptions);
        EXPECT_NE(capture.Take(), "");
        // Takes the half-read manager through a consistency check, a key press and an update, to
        // show that broken axes upset none of them.
        loaded->CheckConsistency();
        loaded->SetKeyState(kRight, true);
        loaded->Update();
        EXPECT_FALSE(std::isnan(loaded->GetAxis("Horizontal")));
        // How many axes survive depends on the cut, but there may never be more than the data
        // announced.
        EXPECT_LE(loaded->GetAxes().size(), kDefaultAxisCount);
    }
}

TEST_F(InputManagerTest, TypeTreeNamesEveryFieldInOrder)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Input, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "InputManager");
    // The axis list is the one thing the manager stores; keys, pointer and sticks are run-time
    // state.
    ASSERT_EQ(tree.m_Children.size(), 1u);
    const TypeTree& axes = tree.m_Children.front();
    EXPECT_EQ(axes.m_Name, "m_Axes");
    EXPECT_EQ(axes.m_Type, "vector");
    // Only this one bit is tested; other flags on the list are left open.
    EXPECT_EQ(axes.m_MetaFlag & 0x800, 0x800);
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_Axes.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "InputAxis");
    // An element has no fixed size because its strings vary in length.
    EXPECT_EQ(element->m_ByteSize, -1);

    // The same order as in ReadStoredAxis, this time as the engine describes it itself.
    const struct
    {
        const char* name;
        const char* type;
        int32_t byteSize;
    } fields[] = {
        {"m_Name", "string", -1},         {"descriptiveName", "string", -1},   {"descriptiveNegativeName", "string", -1},
        {"negativeButton", "string", -1}, {"positiveButton", "string", -1},    {"altNegativeButton", "string", -1},
        {"altPositiveButton", "string", -1}, {"gravity", "float", 4},          {"dead", "float", 4},
        {"sensitivity", "float", 4},      {"snap", "bool", 1},                 {"invert", "bool", 1},
        {"type", "int", 4},               {"axis", "int", 4},                  {"joyNum", "int", 4},
    };
    // An ASSERT, because the loop indexes the table by the position of the child.
    ASSERT_EQ(element->m_Children.size(), std::size(fields));
    size_t i = 0;
    for (const TypeTree& child : element->m_Children)
    {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(child.m_Name, fields[i].name);
        EXPECT_EQ(child.m_Type, fields[i].type);
        EXPECT_EQ(child.m_ByteSize, fields[i].byteSize);
        // Padding follows the two bools, so "type" starts on a multiple of 4.
        EXPECT_EQ((child.m_MetaFlag & kAlignBytesFlag) != 0, std::string(fields[i].name) == "invert");
        ++i;
    }
}
}
