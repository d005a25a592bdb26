/*
 * Drives a TimeManager with a fake clock, so that game time, fixed steps, settings and the
 * frame-rate wait can be checked against exact numbers. The fixture installs the clock before it
 * makes the manager; a test then moves the clock, runs one update and lets the fixed steps catch
 * up with the new game time. Values that the setter refuses are brought in through serialized
 * data, to test the repair in CheckConsistency. The clock and the time source are shared state,
 * which is why the teardown puts the default source back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/SystemClock.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"

namespace
{
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A clock that moves only when the test moves it (plus, optionally, a little on every reading),
// and a sleep that advances it by a chosen share of the request.
class FakeTimeSource final : public TimeSource
{
public:
    double Now() override
    {
        // The reading is returned before the advance, so the first reading gives exactly the time
        // the test has set.
        ++m_Readings;
        const double now = m_Now;
        m_Now += m_AdvancePerReading;
        return now;
    }
    void Sleep(double seconds) override
    {
        m_Sleeps.push_back(seconds);
        // A share of 1 wakes on time, 0.5 wakes halfway, 0 leaves the clock where it was, and
        // anything above 1 oversleeps.
        m_Now += seconds * m_SleepShare;
    }

    double m_Now = 0.0;
    double m_AdvancePerReading = 0.0;
    double m_SleepShare = 1.0;
    long m_Readings = 0;
    std::vector<double> m_Sleeps;
};

// The engine's classes with the time manager (registered here: it lives above the class registry's
// own natives list), a fake clock installed before any manager is made, and the manager.
class TimeManagerFixture : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        // The class has to be registered before NewTimeManager can make an instance of it.
        RegisterClassesWith({
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
        });

        // A start other than 0 shows that times are counted from the manager's own reset and not
        // from the clock's zero.
        m_Clock.m_Now = 50.0;
        TimeManager::SetTimeSource(&m_Clock);
        m_Time = NewTimeManager();
    }

    void TearDown() override
    {
        ClassRegistryFixture::TearDown();
        // The static source must not keep pointing at m_Clock, which dies with the fixture. It is
        // removed last, so whatever the base teardown still runs sees the fake clock.
        TimeManager::SetTimeSource(nullptr);
    }

    TimeManager* NewTimeManager() { return Make<TimeManager>(TimeManager::kClassID); }

    // Reset, then the two updates after which the time follows the clock.
    void WarmUp(float scale = 1.0f)
    {
        // The scale has to be set before the updates, because the second one already advances by
        // 0.02 times the scale. At scale 1 the game time is 0.02 afterwards; at scale 0 it is
        // still 0.
        m_Time->SetTimeScale(scale);
        m_Time->ResetTime();
        m_Time->Update();
        m_Time->Update();
    }

    // Advances the clock by elapsed seconds and runs one update; returns the game-time advance.
    double Frame(double elapsed)
    {
        const double before = m_Time->GetCurTime();
        m_Clock.m_Now += elapsed;
        m_Time->Update();
        return m_Time->GetCurTime() - before;
    }

    // Runs the steps that are due after an update and returns how many there were. While
    // StepFixedTime returns true, the current time and delta are those of the fixed step; the call
    // that returns false switches back to the frame's own time, so the loop has to run to its end.
    int RunFixedSteps()
    {
        int steps = 0;
        while (m_Time->StepFixedTime())
        {
            ++steps;
            EXPECT_TRUE(m_Time->IsInsideFixedStep());
            EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime().curFrameTime);
            EXPECT_EQ(m_Time->GetDeltaTime(), m_Time->GetFixedDeltaTime());
            // A fixed step may catch up with the game time but must not run ahead of it.
            EXPECT_LE(m_Time->GetCurTime(), m_Time->GetDynamicTime().curFrameTime);
            // Without this limit a time that never catches up would hang the test run instead of
            // failing it.
            if (steps > 100000)
            {
                ADD_FAILURE() << "the fixed-step loop does not end";
                break;
            }
        }
        EXPECT_FALSE(m_Time->IsInsideFixedStep());
        EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetDynamicTime().curFrameTime);
        return steps;
    }

    // The settings as they stand in the data: three floats.
    void ReadSettings(float fixedStep, float maximumStep, float scale)
    {
        // The order must match the order in which the manager transfers its fields. This way in
        // goes around SetTimeScale, so even a refused scale can be put into the manager.
        const float fields[3] = {fixedStep, maximumStep, scale};
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        buffer.resize(sizeof(fields));
        memcpy(buffer.data(), fields, sizeof(fields));
        ReadObjectFromBuffer(*m_Time, buffer, kNoTransferOptions);
    }

    FakeTimeSource m_Clock;
    TimeManager* m_Time = nullptr;
};

using TimeManagerTest = TimeManagerFixture;

TEST_F(TimeManagerTest, IsAGlobalManagerReachedThroughSlotSeven)
{
    const ClassInfo* info = Object::FindClassInfo(TimeManager::kClassID);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, "TimeManager");
    EXPECT_EQ(Object::GetBaseClassID(TimeManager::kClassID), GlobalGameManager::kClassID);
    EXPECT_FALSE(info->isAbstract);
    EXPECT_STREQ(m_Time->GetName(), "TimeManager");

    // Making a manager does not fill the slot. Destroying the one in the slot empties it, so the
    // getter gives null and not a pointer to a destroyed object.
    EXPECT_EQ(GetTimeManager(), nullptr);
    SetManagerSlot(kTimeManagerSlot, m_Time);
    EXPECT_EQ(GetTimeManager(), m_Time);
    Destroy(m_Time);
    EXPECT_EQ(GetTimeManager(), nullptr);
}

TEST_F(TimeManagerTest, ConstructionGivesTheDefaultsAndAResetClock)
{
    EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetMaximumTimestep(), 0.33333334f);
    EXPECT_EQ(m_Time->GetTimeScale(), 1.0f);
    EXPECT_EQ(m_Time->GetFixedTime().invDeltaTime, 1.0f / 0.02f);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 50.0f);
    EXPECT_EQ(m_Time->GetSmoothDeltaTime(), 0.0f);
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
    EXPECT_EQ(m_Time->GetRenderFrameCount(), 0);
    EXPECT_FALSE(m_Time->IsInsideFixedStep());
    // The clock reads 50 here, so 0 means that construction took that reading as its starting
    // point.
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 0.0);
}

// The first update after a reset only counts the frame; the second advances by 0.02 s times the
// time scale, whatever the clock did.
TEST_F(TimeManagerTest, FirstTwoUpdatesAfterAResetIgnoreTheClock)
{
    for (float scale : {1.0f, 0.5f, 2.0f, 0.0f})
    {
        SCOPED_TRACE(scale);
        m_Time->SetTimeScale(scale);
        m_Time->ResetTime();
        // Neither these 7 seconds nor the 9 below may show up in the game time.
        m_Clock.m_Now += 7.0;
        m_Time->Update();
        EXPECT_EQ(m_Time->GetFrameCount(), 1);
        EXPECT_EQ(m_Time->GetRenderFrameCount(), 1);
        EXPECT_EQ(m_Time->GetCurTime(), 0.0);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
        EXPECT_EQ(m_Time->GetInvDeltaTime(), 50.0f);

        m_Clock.m_Now += 9.0;
        m_Time->Update();
        EXPECT_EQ(m_Time->GetFrameCount(), 2);
        // The product is taken in float and widened afterwards. A double 0.02 differs from 0.02f
        // in its last digits and would fail this exact comparison.
        EXPECT_EQ(m_Time->GetCurTime(), static_cast<double>(scale * 0.02f));
    }
}

// The plain difference would be 0 - 3 = -3. A time of 0 counts as a first frame instead and gets a
// delta of 0.02, while the last frame time still keeps the 3.
TEST_F(TimeManagerTest, SetTimeOfZeroGivesTheFirstFrameDelta)
{
    m_Time->SetTime(3.0);
    m_Time->SetTime(0.0);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetLastFrameTime(), 3.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 50.0f);
}

// Advances are clamped to the maximum allowed time step times the time scale and raised to at
// least 0.00001 s (unscaled).
TEST_F(TimeManagerTest, DeltaTimeIsClampedAndRaised)
{
    struct Row
    {
        float scale;
        double elapsed;
        double advance;
    };
    const double maximum = 0.33333334f;
    // The limit grows with the scale: at scale 3, 0.25 s becomes 0.75, which passes because the
    // limit is about 1.0. The lower bound looks at the unscaled time: at scale 4, 0.000004 s would
    // scale to 0.000016, yet the advance is 0.00001. That is also why scale 0 still moves when the
    // clock stands still.
    const Row rows[] = {
        {1.0f, 0.016, 0.016},
        {1.0f, 0.3333, 0.3333},
        {1.0f, 2.0, maximum},
        {1.0f, 3600.0, maximum},
        {2.0f, 2.0, static_cast<double>(0.33333334f * 2.0f)},
        {0.5f, 2.0, static_cast<double>(0.33333334f * 0.5f)},
        {0.5f, 0.1, 0.05},
        {3.0f, 0.25, 0.75},
        {1.0f, 0.0, 0.00001},
        {1.0f, 0.000004, 0.00001},
        {4.0f, 0.000004, 0.00001},
        {0.0f, 0.5, 0.0},
        {0.0f, 2.0, 0.0},
        {0.0f, 0.0, 0.00001},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale << ", elapsed " << row.elapsed);
        // The time is off 0 first: SetTime (0) gives the first-frame delta.
        WarmUp(1.0f);
        Frame(0.01);
        // The scale changes only after the warm-up. A warm-up at scale 0 would leave the time at
        // 0, where the first-frame delta of 0.02 would replace the one the row expects.
        m_Time->SetTimeScale(row.scale);
        const double advance = Frame(row.elapsed);
        EXPECT_NEAR(advance, row.advance, 1e-9);
        EXPECT_NEAR(m_Time->GetDeltaTime(), static_cast<float>(row.advance), 1e-7);
        const float delta = m_Time->GetDeltaTime();
        // Very small deltas get an inverse of 1, which avoids a division by zero. A raised delta
        // can round to either side of the threshold, so the expected value is chosen from the
        // delta actually stored.
        EXPECT_EQ(m_Time->GetInvDeltaTime(), delta > 0.00001f ? 1.0f / delta : 1.0f);
        EXPECT_NEAR(m_Time->GetLastFrameTime() + advance, m_Time->GetCurTime(), 1e-12);
    }
}

// At scale 1 the time is the real reading (the clock zero stays); at any other scale the clock
// zero is moved every frame so the next frame measures from now.
TEST_F(TimeManagerTest, TheGameTimeFollowsTheClockAtScaleOneAndIsRebasedOtherwise)
{
    WarmUp(1.0f);
    Frame(2.0); // clamped: the time falls behind the clock for good
    Frame(0.1);
    // The clock has moved 2.1 s since the warm-up, but both values stand near 0.4533. The part cut
    // off by the clamp is therefore gone from the frame's real time as well.
    EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetRealtimeThisFrame());
    EXPECT_NEAR(m_Time->GetCurTime(), 0.02 + 0.33333334 + 0.1, 1e-6);

    WarmUp(2.0f);
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_NEAR(Frame(0.05), 0.1, 1e-9) << frame;
    // The warm-up gives 2 * 0.02 = 0.04, and five frames of 0.05 s at scale 2 add 0.5.
    EXPECT_NEAR(m_Time->GetCurTime(), 0.04 + 0.5, 1e-6);
}

TEST_F(TimeManagerTest, SmoothedDeltaIsTwoTenthsNewAndEightTenthsOld)
{
    struct Row
    {
        double elapsed;
        float smoothed;
    };
    // The first advance after the reset (0.02) starts the smoothed delta from 0.
    const Row rows[] = {
        {0.1, 0.2f * 0.1f + 0.8f * 0.02f},
        {0.05, 0.2f * 0.05f + 0.8f * (0.2f * 0.1f + 0.8f * 0.02f)},
        {2.0, 0.2f * 0.33333334f + 0.8f * (0.2f * 0.05f + 0.8f * (0.2f * 0.1f + 0.8f * 0.02f))},
    };
    WarmUp(1.0f);
    // The first advance is taken over whole; blending it with 0 would give only 0.004.
    EXPECT_EQ(m_Time->GetSmoothDeltaTime(), 0.02f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.elapsed);
        Frame(row.elapsed);
        EXPECT_NEAR(m_Time->GetSmoothDeltaTime(), row.smoothed, 1e-7);
    }
}

TEST_F(TimeManagerTest, FirstFrameAfterAPauseAdvancesByOneFiftiethTimesTheScale)
{
    for (float scale : {1.0f, 0.5f, 3.0f, 0.0f})
    {
        SCOPED_TRACE(scale);
        WarmUp(scale);
        Frame(0.016);
        m_Time->MarkFirstFrameAfterPause();
        const int frames = m_Time->GetFrameCount();
        // Without the mark, 30 seconds would be clamped to 0.33333334 times the scale; with it the
        // frame gets the same small advance as after a reset. It still counts as a frame.
        EXPECT_NEAR(Frame(30.0), static_cast<double>(scale * 0.02f), 1e-12);
        EXPECT_EQ(m_Time->GetFrameCount(), frames + 1);
        // The pause is not made up for afterwards: the next frame measures from the paused one.
        EXPECT_NEAR(Frame(0.016), scale * 0.016, 1e-9);
    }
}

// Starting with the fixed time equal to the game time.
TEST_F(TimeManagerTest, FixedStepsPerFrame)
{
    struct Row
    {
        float scale;
        double elapsed;
        int steps;
    };
    // The count is the number of whole 0.02 s steps in the scaled, clamped advance. At scale 2 a
    // 2-second hitch gives 0.6667 s, which is 33 steps with some time left over. An exact 0.1 s
    // holds five because 0.02f lies slightly below 0.02.
    const Row rows[] = {
        {1.0f, 0.016, 0}, {1.0f, 0.021, 1}, {1.0f, 0.039, 1}, {1.0f, 0.041, 2}, {1.0f, 0.1, 5},
        // a 2-second hitch advances 0.33333334 s: 16 steps, a seventeenth would pass the game time
        {1.0f, 2.0, 16},  {1.0f, 0.333, 16}, {2.0f, 0.1, 10}, {2.0f, 2.0, 33},  {0.5f, 0.1, 2},
        {0.0f, 1.0, 0},   {0.0f, 5.0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "scale " << row.scale << ", elapsed " << row.elapsed);
        m_Time->SetTimeScale(1.0f);
        m_Time->ResetTime();
        m_Time->Update();
        // The first fixed step after a reset runs at time 0.
        EXPECT_EQ(RunFixedSteps(), 1);
        EXPECT_EQ(m_Time->GetFixedTime().curFrameTime, 0.0);
        m_Time->Update();
        EXPECT_EQ(RunFixedSteps(), 1);
        // Both times now stand at 0.02, so no remainder from the start can add a step to the row's
        // count.
        ASSERT_EQ(m_Time->GetFixedTime().curFrameTime, m_Time->GetDynamicTime().curFrameTime);

        m_Time->SetTimeScale(row.scale);
        Frame(row.elapsed);
        EXPECT_EQ(RunFixedSteps(), row.steps);
        // The remainder stays below one step and is left for later frames: 0.039 s runs one step
        // and keeps 0.019.
        EXPECT_LT(m_Time->GetDynamicTime().curFrameTime - m_Time->GetFixedTime().curFrameTime, 0.02);
    }
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTheGameTimeButNotTheFrameCount)
{
    WarmUp(1.0f);
    Frame(0.1);
    // Steps still due from the 0.1 s frame are run here; otherwise they would show up in the first
    // stopped frame, which expects none.
    RunFixedSteps();
    m_Time->SetTimeScale(0.0f);
    const double stopped = m_Time->GetCurTime();
    float smoothed = m_Time->GetSmoothDeltaTime();
    for (int frame = 1; frame <= 4; ++frame)
    {
        SCOPED_TRACE(frame);
        const int frames = m_Time->GetFrameCount();
        Frame(0.5);
        EXPECT_EQ(m_Time->GetCurTime(), stopped);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
        EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0f);
        // A new delta of 0 adds nothing, so the smoothed value fades by a fifth on each frame.
        smoothed *= 0.8f;
        EXPECT_NEAR(m_Time->GetSmoothDeltaTime(), smoothed, 1e-9);
        EXPECT_EQ(m_Time->GetFrameCount(), frames + 1);
        EXPECT_EQ(m_Time->GetRenderFrameCount(), frames + 1);
        EXPECT_EQ(RunFixedSteps(), 0);
    }
    // Only updates less than 0.00001 s apart move it, by exactly that much.
    EXPECT_NEAR(Frame(0.000002), 0.00001, 1e-12);
}

TEST_F(TimeManagerTest, TimeScalesOutsideTheNamedRangeAreRefusedAndTheOldScaleKept)
{
    struct Row
    {
        float value;
        bool stored;
    };
    // Exactly 0 is accepted as a stop. Other values must be at least 0.01 and below 100, so 100
    // itself is refused although the message names it. NaN is refused too.
    const Row rows[] = {
        {0.0f, true},    {0.01f, true},    {1.0f, true},   {99.99f, true}, {-1.0f, false}, {-0.5f, false},
        {0.001f, false}, {0.0099f, false}, {100.0f, false}, {100.5f, false}, {1e6f, false}, {kInf, false},
        {kNaNf, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        // 0.25 is neither the default nor a value in the table, so a kept scale can be told from a
        // stored or a reset one.
        m_Time->SetTimeScale(0.25f);
        ConsoleCapture capture;
        m_Time->SetTimeScale(row.value);
        const std::string output = capture.Take();
        if (row.stored)
        {
            EXPECT_EQ(m_Time->GetTimeScale(), row.value);
            EXPECT_EQ(output, "");
        }
        else
        {
            EXPECT_EQ(m_Time->GetTimeScale(), 0.25f);
            // Searching backwards from position 0 can match only at the start, so this tests the
            // beginning of the output.
            EXPECT_EQ(output.rfind("Time.timeScale is out of range. Needs to be between 0.01 and 100.", 0), 0u) << output;
            EXPECT_NE(output.find("(Filename: Runtime/Input/TimeManager Line: "), std::string::npos) << output;
        }
    }
}

TEST_F(TimeManagerTest, RealtimeSinceStartupCountsFromTheLastResetWhateverTheScale)
{
    m_Time->SetTimeScale(0.0f);
    m_Clock.m_Now += 3.5;
    // All the times in this test are exact binary fractions, which allows exact comparison.
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 3.5);
    m_Time->Update();
    m_Time->Update();
    m_Clock.m_Now += 1.25;
    m_Time->Update();
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 4.75);
    m_Time->ResetTime();
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 0.0);
    m_Clock.m_Now += 2.0;
    EXPECT_EQ(m_Time->GetRealtimeSinceStartup(), 2.0);
}

TEST_F(TimeManagerTest, TimeSinceLevelLoadCountsFromTheMarkedMoment)
{
    WarmUp(1.0f);
    Frame(0.2);
    // The mark is set at game time 0.22. The next frame stays below the clamp and ends at 0.47,
    // which leaves 0.25.
    m_Time->MarkLevelLoaded();
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    Frame(0.25);
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.25, 1e-9);
}

TEST_F(TimeManagerTest, SettingsRoundTripThroughTheDataInOrder)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Time, buffer, kNoTransferOptions);
    const float defaults[3] = {0.02f, 0.33333334f, 1.0f};
    ASSERT_EQ(buffer.size(), sizeof(defaults));
    EXPECT_EQ(memcmp(buffer.data(), defaults, sizeof(defaults)), 0);

    const float settings[3] = {0.01f, 0.5f, 0.25f};
    buffer.resize(sizeof(settings));
    memcpy(buffer.data(), settings, sizeof(settings));
    // A second manager still holds the defaults, so the values checked below can only have come
    // from the buffer.
    TimeManager* loaded = NewTimeManager();
    ConsoleCapture capture;
    ReadObjectFromBuffer(*loaded, buffer, kNoTransferOptions);
    EXPECT_EQ(capture.Take(), "");
    EXPECT_EQ(loaded->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(loaded->GetMaximumTimestep(), 0.5f);
    EXPECT_EQ(loaded->GetTimeScale(), 0.25f);

    dynamic_array<uint8_t> again(kMemSerializationTemp);
    WriteObjectToBuffer(*loaded, again, kNoTransferOptions);
    ASSERT_EQ(again.size(), sizeof(settings));
    EXPECT_EQ(memcmp(again.data(), settings, sizeof(settings)), 0);

    // The reference pass finds nothing but the manager itself.
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*loaded, collected);
    EXPECT_EQ(collected, std::set<int32_t>{loaded->GetInstanceID()});
}

TEST_F(TimeManagerTest, TypeTreeListsTheThreeSettings)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Time, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "TimeManager");
    // Three floats of 4 bytes with no padding, the same 12 bytes that ReadSettings supplies.
    EXPECT_EQ(tree.m_ByteSize, 12);
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    ASSERT_EQ(tree.m_Children.size(), 3u);
    size_t i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(child.m_Name, names[i]);
        EXPECT_EQ(child.m_Type, "float");
        EXPECT_EQ(child.m_ByteSize, 4);
        EXPECT_EQ(child.m_MetaFlag, 2048);
        EXPECT_TRUE(child.m_Children.empty());
        ++i;
    }
}

TEST_F(TimeManagerTest, ConsistencyRepairsTheFixedStepAndTheMaximum)
{
    struct Row
    {
        float fixedStep, maximumStep;
        float repairedFixedStep, repairedMaximumStep;
    };
    // The fixed step is brought into 0.0001 to 10 first, then the maximum is raised to at least
    // the repaired step. That is why a step of 20 turns both into 10, and a maximum of -1 becomes
    // 0.02.
    const Row rows[] = {
        {0.02f, 0.33333334f, 0.02f, 0.33333334f},
        {0.0f, 0.33333334f, 0.0001f, 0.33333334f},
        {-3.0f, 0.33333334f, 0.0001f, 0.33333334f},
        {20.0f, 0.33333334f, 10.0f, 10.0f},
        {0.5f, 0.33333334f, 0.5f, 0.5f},
        {0.02f, -1.0f, 0.02f, 0.02f},
        {kInf, 1.0f, 10.0f, 10.0f},
        // NaN would make every fixed step due forever, or leave hitches unclamped.
        {kNaNf, 0.33333334f, 0.0001f, 0.33333334f},
        {0.02f, kNaNf, 0.02f, 0.02f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.fixedStep << ", " << row.maximumStep);
        ReadSettings(row.fixedStep, row.maximumStep, 1.0f);
        ConsoleCapture capture;
        m_Time->CheckConsistency();
        EXPECT_EQ(capture.Take(), "");
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), row.repairedFixedStep);
        EXPECT_EQ(m_Time->GetMaximumTimestep(), row.repairedMaximumStep);
        // This call refreshes the values derived from the fixed step, so it has to follow the
        // repair. A step of 0 becomes 0.0001 and gives an inverse of 10000 instead of a division
        // by zero.
        m_Time->OnLoadedOrCreated(kLoadedFromFile);
        EXPECT_EQ(m_Time->GetFixedTime().smoothDeltaTime, row.repairedFixedStep);
        EXPECT_EQ(m_Time->GetFixedTime().invDeltaTime, 1.0f / row.repairedFixedStep);
    }
}

// A scale that SetTimeScale refuses cannot come in through the data either; a NaN one would
// turn the game time into NaN and the fixed-step loop would never end.
TEST_F(TimeManagerTest, ConsistencyRefusesATimeScaleThatSetTimeScaleRefuses)
{
    struct Row
    {
        float scale;
        float repaired;
        bool reported;
    };
    // A refused scale becomes 1 and is reported, unlike the silent repairs of the two time steps.
    // There is no earlier scale to keep, because reading the data has already overwritten it.
    const Row rows[] = {{0.5f, 0.5f, false},  {0.0f, 0.0f, false}, {100.0f, 1.0f, true}, {-2.0f, 1.0f, true},
                        {0.001f, 1.0f, true}, {1000.0f, 1.0f, true}, {kInf, 1.0f, true},  {kNaNf, 1.0f, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scale);
        ReadSettings(0.02f, 0.33333334f, row.scale);
        ConsoleCapture capture;
        m_Time->CheckConsistency();
        const std::string output = capture.Take();
        EXPECT_EQ(m_Time->GetTimeScale(), row.repaired);
        EXPECT_EQ(output.find("m_TimeScale") != std::string::npos, row.reported) << output;

        WarmUp(m_Time->GetTimeScale());
        Frame(0.1);
        EXPECT_FALSE(std::isnan(m_Time->GetCurTime()));
        // At scale 1 the game time reaches 0.12, which is about seven steps with the first one at
        // time 0; 10 leaves some room.
        EXPECT_LE(RunFixedSteps(), 10);
    }
}

// The frame-rate wait against a clock that moves 0.1 microseconds on every reading.
class FrameRateWait : public TimeManagerFixture
{
protected:
    void SetUp() override
    {
        TimeManagerFixture::SetUp();
        // Time must pass while the wait is reading the clock, or waiting out the rest of a period
        // could not finish.
        m_Clock.m_AdvancePerReading = 1e-7;
    }
    // The wait aims 0.1 ms short of the nominal period: 33.333 - 0.1 = 33.233 ms.
    static constexpr double kPeriod30 = 1.0 / 30 - 0.0001;
};

TEST_F(FrameRateWait, AFastFrameSleepsTheRestOfThePeriodAndTheNextStartsOnePeriodLater)
{
    m_Time->WaitForTargetFrameRate(30); // the first frame only records its end
    EXPECT_TRUE(m_Clock.m_Sleeps.empty());
    const double firstEnd = m_Clock.m_Now;

    m_Clock.m_Now += 0.010;
    m_Time->WaitForTargetFrameRate(30);
    ASSERT_EQ(m_Clock.m_Sleeps.size(), 1u);
    EXPECT_NEAR(m_Clock.m_Sleeps[0], kPeriod30 - 0.010, 1e-6); // about 23.2 ms
    EXPECT_GT(m_Clock.m_Now - firstEnd, kPeriod30 - 1e-9);

    // The next frame is measured from the ideal end of this one.
    const double idealEnd = firstEnd + kPeriod30;
    m_Clock.m_Now = idealEnd + 0.005;
    m_Time->WaitForTargetFrameRate(30);
    ASSERT_EQ(m_Clock.m_Sleeps.size(), 2u);
    EXPECT_NEAR(m_Clock.m_Sleeps[1], kPeriod30 - 0.005, 1e-6);

    // Also after a sleep that overshot: the 10 ms it overslept count towards the next frame.
    const double secondIdealEnd = idealEnd + kPeriod30;
    m_Clock.m_Now = secondIdealEnd + 0.005;
    // The request will be about 28.2 ms, and this share stretches it by exactly 10 ms to about
    // 38.2 ms.
    m_Clock.m_SleepShare = 1.0 + 0.010 / (kPeriod30 - 0.005);
    m_Time->WaitForTargetFrameRate(30);
    EXPECT_NEAR(m_Clock.m_Now - secondIdealEnd, kPeriod30 + 0.010, 1e-6);
    m_Clock.m_SleepShare = 1.0;
    // The clock is not moved first, so the 10 ms overslept are all that has passed of this frame,
    // and the sleep is shorter by that much.
    m_Time->WaitForTargetFrameRate(30);
    ASSERT_EQ(m_Clock.m_Sleeps.size(), 4u);
    EXPECT_NEAR(m_Clock.m_Sleeps[3], kPeriod30 - 0.010, 1e-6);
}

TEST_F(FrameRateWait, RatesOfZeroOrLessAndSlowFramesDoNotWait)
{
    for (int32_t rate : {0, -1, 30, 60})
    {
        SCOPED_TRACE(rate);
        // A full second puts the first call well past any earlier period, so it does not sleep
        // either.
        m_Clock.m_Now += 1.0;
        m_Time->WaitForTargetFrameRate(rate);
        // One nominal period is already 0.1 ms longer than the wait aims for, so nothing is left
        // to sleep. For rates of 0 or less the gap is tiny, which shows that the rate itself turns
        // the wait off.
        m_Clock.m_Now += rate > 0 ? 1.0 / rate : 0.0001;
        m_Time->WaitForTargetFrameRate(rate);
    }
    EXPECT_TRUE(m_Clock.m_Sleeps.empty());
}

TEST_F(FrameRateWait, AnEarlyWakeUpIsSpunOut)
{
    m_Time->WaitForTargetFrameRate(30);
    const double firstEnd = m_Clock.m_Now;
    // About 23.2 ms are requested but only 11.6 pass. The wait must hold on for the rest and may
    // overrun by no more than 0.01 ms.
    m_Clock.m_SleepShare = 0.5;
    m_Clock.m_Now += 0.010;
    m_Time->WaitForTargetFrameRate(30);
    EXPECT_GT(m_Clock.m_Now - firstEnd, kPeriod30 - 1e-9);
    EXPECT_LT(m_Clock.m_Now - firstEnd, kPeriod30 + 1e-5);

    m_Clock.m_SleepShare = 1.0;
    // Measured from the ideal end again, as after a sleep that lasted its full length.
    m_Clock.m_Now = firstEnd + kPeriod30 + 0.010;
    m_Time->WaitForTargetFrameRate(30);
    EXPECT_NEAR(m_Clock.m_Sleeps.back(), kPeriod30 - 0.010, 1e-6);
}

TEST_F(FrameRateWait, AStalledClockEndsTheWait)
{
    m_Time->WaitForTargetFrameRate(30);
    // Neither reading nor sleeping moves the clock now, so a loop that waits only for the time to
    // arrive would never return. The number of readings has to be bounded.
    m_Clock.m_AdvancePerReading = 0.0;
    m_Clock.m_SleepShare = 0.0;
    m_Clock.m_Now += 0.010;
    const long readings = m_Clock.m_Readings;
    m_Time->WaitForTargetFrameRate(30);
    EXPECT_LE(m_Clock.m_Readings - readings, 1005);
    // The frame ended at the stalled reading.
    m_Clock.m_AdvancePerReading = 1e-7;
    m_Clock.m_SleepShare = 1.0;
    m_Clock.m_Now += 0.020;
    m_Time->WaitForTargetFrameRate(30);
    // Had the ideal end been recorded, about 13 ms ahead of the stalled reading at first, this
    // sleep would come out longer than a whole period.
    EXPECT_NEAR(m_Clock.m_Sleeps.back(), kPeriod30 - 0.020, 1e-6);
}

// Long after start-up two readings half a millisecond apart are the same float; the wait still
// happens.
TEST_F(FrameRateWait, StillWaitsLongAfterStartUp)
{
    // Floats near 100000 are 1/128 s apart, about 7.8 ms, so the 0.5 ms added below vanishes in
    // float. The wait has to keep its times in double.
    m_Clock.m_Now = 100000.0;
    m_Time->WaitForTargetFrameRate(30);
    m_Clock.m_Now += 0.0005;
    ASSERT_EQ(static_cast<float>(m_Clock.m_Now), 100000.0f);
    m_Time->WaitForTargetFrameRate(30);
    ASSERT_EQ(m_Clock.m_Sleeps.size(), 1u);
    EXPECT_NEAR(m_Clock.m_Sleeps[0], kPeriod30 - 0.0005, 1e-6);
}

// The real clock: the default source reads GetMonotonicSeconds and really sleeps.
TEST(TimeSourceDefault, ReadsTheMonotonicClockAndSleeps)
{
    // Null selects the default source, which the fixture's teardown relies on as well.
    TimeManager::SetTimeSource(nullptr);
    TimeSource& source = TimeManager::GetTimeSource();
    const double before = source.Now();
    const double direct = GetMonotonicSeconds();
    source.Sleep(0.001);
    const double after = source.Now();
    // The direct reading falls between the two from the source, as it must if both use the same
    // clock.
    EXPECT_LE(before, direct);
    EXPECT_LE(direct, after);
    EXPECT_GT(after, before);
}
}
