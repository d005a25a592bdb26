#include "Runtime/Input/TimeManager.h"

#include <cmath>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The meta flag the three settings carry in the data; it means nothing to the player.
constexpr int32_t kSettingFieldFlag = 0x800;

constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumAllowedTimestep = 0.33333334f;
// The advance of the first frame after a reset or a pause, before the time scale.
constexpr float kFirstFrameAdvance = 0.02f;
// Elapsed times below this (including negative ones) advance the time by exactly this, unscaled.
constexpr double kMinimumElapsed = 0.00001;
// Time scales within this of 1 follow the real clock directly.
constexpr float kUnitTimeScaleTolerance = 0.000001f;
// Time scales must be below this.
constexpr float kTimeScaleLimit = 100.0f;
constexpr float kSmallestTimeScale = 0.01f;

// The range the refusal message names, [0.01, 100), plus 0, which stops the game time. Negative,
// tiny and NaN scales are refused rather than stored behind a message that forbids them.
bool IsAllowedTimeScale(float scale)
{
    return scale == 0.0f || (scale >= kSmallestTimeScale && scale < kTimeScaleLimit);
}
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;
// The frame-rate wait ends this much before the exact period.
constexpr double kFramePeriodSlack = 0.0001;
// A clock that has not moved over this many readings is taken as stalled.
constexpr int kStallCheckReadings = 1000;

float SafeReciprocal(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

void UpdateSmoothDelta(TimeHolder& time)
{
    if (time.smoothDeltaTime == 0.0f)
        time.smoothDeltaTime = time.deltaTime;
    else
        time.smoothDeltaTime = 0.2f * time.deltaTime + 0.8f * time.smoothDeltaTime;
}

class MonotonicTimeSource final : public TimeSource
{
public:
    double Now() override { return GetMonotonicSeconds(); }
    void Sleep(double seconds) override { Thread::Sleep(seconds); }
};

MonotonicTimeSource gMonotonicTimeSource;
TimeSource* gTimeSource = &gMonotonicTimeSource;

double ClockNow()
{
    return gTimeSource->Now();
}
}

void TimeManager::SetTimeSource(TimeSource* source)
{
    gTimeSource = source != nullptr ? source : &gMonotonicTimeSource;
}

TimeSource& TimeManager::GetTimeSource()
{
    return *gTimeSource;
}

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_TimeScale = 1.0f;
    m_MaximumAllowedTimestep = kDefaultMaximumAllowedTimestep;
    m_LastFrameEndTime = 0.0;
    m_InsideFixedStep = false;
    ResetTime();
}

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep", kSettingFieldFlag);
    transfer.Transfer(m_MaximumAllowedTimestep, "Maximum Allowed Timestep", kSettingFieldFlag);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kSettingFieldFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(TimeManager)

void TimeManager::ResetTime()
{
    m_DynamicTime.curFrameTime = 0.0;
    m_DynamicTime.lastFrameTime = 0.0;
    m_FixedTime.curFrameTime = 0.0;
    m_FixedTime.lastFrameTime = 0.0;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_DynamicTime.deltaTime = kFirstFrameAdvance;
    m_DynamicTime.invDeltaTime = 50.0f;
    m_DynamicTime.smoothDeltaTime = 0.0f;
    m_ActiveTime = m_DynamicTime;

    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrame = true;

    m_LevelLoadOffset = 0.0;
    m_RealtimeThisFrame = 0.0;
    m_ClockZero = ClockNow();
    m_RealtimeZero = m_ClockZero;
}

void TimeManager::OnLoadedOrCreated(int32_t /*mode*/)
{
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    // Written so that NaN settings are repaired too: a NaN fixed step would make every fixed step
    // due forever, and a NaN maximum would leave hitches unclamped.
    float& fixedStep = m_FixedTime.deltaTime;
    if (!(fixedStep >= kMinimumFixedTimestep))
        fixedStep = kMinimumFixedTimestep;
    else if (fixedStep > kMaximumFixedTimestep)
        fixedStep = kMaximumFixedTimestep;
    if (!(fixedStep <= m_MaximumAllowedTimestep))
        m_MaximumAllowedTimestep = fixedStep;

    // The data may hold a scale that SetTimeScale refuses; a NaN scale turns the game time into
    // NaN, after which the fixed-step loop never ends.
    if (!IsAllowedTimeScale(m_TimeScale))
    {
        ErrorString(FormatString("TimeManager: m_TimeScale %g from the data is out of range (it must be 0 or "
                                 "between 0.01 and 100); using 1",
                                 static_cast<double>(m_TimeScale)));
        m_TimeScale = 1.0f;
    }
}

void TimeManager::SetTime(double time)
{
    m_DynamicTime.lastFrameTime = m_DynamicTime.curFrameTime;
    m_DynamicTime.curFrameTime = time;
    if (time == 0.0)
        m_DynamicTime.deltaTime = kFirstFrameAdvance;
    else
        m_DynamicTime.deltaTime = static_cast<float>(time - m_DynamicTime.lastFrameTime);
    m_DynamicTime.invDeltaTime = SafeReciprocal(m_DynamicTime.deltaTime);
    UpdateSmoothDelta(m_DynamicTime);
    m_ActiveTime = m_DynamicTime;
    // The next frame's elapsed time is measured from now.
    m_ClockZero = ClockNow() - m_DynamicTime.curFrameTime;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }
    const double current = m_DynamicTime.curFrameTime;
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        SetTime(current + static_cast<double>(m_TimeScale * kFirstFrameAdvance));
        return;
    }

    m_RealtimeThisFrame = ClockNow() - m_ClockZero;
    const double elapsed = m_RealtimeThisFrame - current;
    if (elapsed > m_MaximumAllowedTimestep)
        SetTime(current + static_cast<double>(m_MaximumAllowedTimestep * m_TimeScale));
    else if (elapsed < kMinimumElapsed)
        SetTime(current + kMinimumElapsed);
    else if (std::fabs(m_TimeScale - 1.0f) < kUnitTimeScaleTolerance)
    {
        // Unscaled: the dynamic time is the real reading itself and the clock zero stays.
        m_DynamicTime.lastFrameTime = current;
        m_DynamicTime.curFrameTime = m_RealtimeThisFrame;
        m_DynamicTime.deltaTime = static_cast<float>(elapsed);
        m_DynamicTime.invDeltaTime = SafeReciprocal(m_DynamicTime.deltaTime);
        UpdateSmoothDelta(m_DynamicTime);
        m_ActiveTime = m_DynamicTime;
    }
    else
        SetTime(current + m_TimeScale * elapsed);
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.curFrameTime + m_FixedTime.deltaTime;
    if (next > m_DynamicTime.curFrameTime && !m_FirstFixedFrame)
    {
        m_InsideFixedStep = false;
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    // The first fixed step after a reset runs at the fixed time it starts from.
    if (!m_FirstFixedFrame)
        m_FixedTime.curFrameTime = next;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrame = false;
    m_InsideFixedStep = true;
    return true;
}

void TimeManager::WaitForTargetFrameRate(int32_t rate)
{
    // The readings are compared as doubles: as floats, two readings up to one float step apart
    // (8 ms once the clock passes 65536 s) would count as the same moment and skip the wait.
    const double now = ClockNow();
    if (rate <= 0 || std::fabs(now - m_LastFrameEndTime) < 0.000001)
    {
        m_LastFrameEndTime = ClockNow();
        return;
    }
    const double period = 1.0 / rate - kFramePeriodSlack;
    if (now - m_LastFrameEndTime >= period)
    {
        m_LastFrameEndTime = ClockNow();
        return;
    }

    gTimeSource->Sleep(period - (now - m_LastFrameEndTime));

    // The sleep may return early: spin out the rest, unless the clock has stalled.
    double reading = ClockNow();
    double earlier = reading;
    int readings = 0;
    while (reading - m_LastFrameEndTime < period)
    {
        reading = ClockNow();
        if (++readings == kStallCheckReadings)
        {
            if (reading == earlier)
            {
                m_LastFrameEndTime = ClockNow();
                return;
            }
            earlier = reading;
            readings = 0;
        }
    }
    // The next frame is measured from the ideal end of this one, not from when the wait ended.
    m_LastFrameEndTime += period;
}

void TimeManager::SetTimeScale(float scale)
{
    if (IsAllowedTimeScale(scale))
        m_TimeScale = scale;
    else
        ReportLogMessage("Time.timeScale is out of range. Needs to be between 0.01 and 100.", 0,
                         "Runtime/Input/TimeManager", __LINE__, kLogModeError, 0, 0);
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return ClockNow() - m_RealtimeZero;
}

void TimeManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "TimeManager", static_cast<int32_t>(sizeof(TimeManager)),
                         &Object::ProduceInstance<TimeManager>, false);
}

TimeManager* GetTimeManager()
{
    return static_cast<TimeManager*>(GetManagerSlot(kTimeManagerSlot));
}
