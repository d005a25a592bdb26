#pragma once
// The game's clock: scaled game time and its delta, the fixed-step time of physics and
// FixedUpdate, the frame counts, the real time since start-up, the time scale and the frame-rate
// wait. The global manager of slot 7; the player loop calls Update at the start of every step and
// runs its fixed steps while StepFixedTime returns true. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

// Where the time manager reads the time and how it sleeps. The default reads GetMonotonicSeconds
// and sleeps the calling thread; tests install a fake through TimeManager::SetTimeSource.
class TimeSource
{
public:
    virtual ~TimeSource() = default;
    // Seconds from a monotonic clock.
    virtual double Now() = 0;
    // Sleeps about this long; may return early.
    virtual void Sleep(double seconds) = 0;
};

// One clock reading.
struct TimeHolder
{
    double curFrameTime = 0.0;
    double lastFrameTime = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float invDeltaTime = 0.0f; // SafeReciprocal (deltaTime)
};

class TimeManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kTimeManager;

    TimeManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;

    ZENTRO_DECLARE_TRANSFER()

    // Once per player-loop step: counts the frame and advances the dynamic time.
    virtual void Update();
    // One fixed step when one is due (the active time becomes the fixed time); false, with the
    // dynamic time active again, once the next fixed step would pass the game time.
    bool StepFixedTime();
    // Waits until 1 / rate (less 0.1 ms) has passed since the previous frame ended; rate <= 0
    // does not wait.
    void WaitForTargetFrameRate(int32_t rate);
    void SetTime(double time);
    void ResetTime();
    // The next Update advances by 0.02 s times the time scale instead of the real time.
    void MarkFirstFrameAfterPause() { m_FirstFrameAfterPause = true; }
    void MarkLevelLoaded() { m_LevelLoadOffset = -m_DynamicTime.curFrameTime; }
    // Stores scales below 100 (0 and negative ones included); refuses any other value (NaN too)
    // with an error and keeps the scale it had.
    void SetTimeScale(float scale);

    // What every reader sees: the fixed record during a fixed step, else the dynamic one.
    double GetCurTime() const { return m_ActiveTime.curFrameTime; }
    double GetLastFrameTime() const { return m_ActiveTime.lastFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    const TimeHolder& GetDynamicTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTime() const { return m_FixedTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetMaximumTimestep() const { return m_MaximumAllowedTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInsideFixedStep() const { return m_InsideFixedStep; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.curFrameTime + m_LevelLoadOffset; }
    // Unscaled seconds since the clock zero, as measured by the last Update.
    double GetRealtimeThisFrame() const { return m_RealtimeThisFrame; }
    double GetRealtimeSinceStartup() const;

    // Null restores the default (GetMonotonicSeconds and a thread sleep). Process-wide; the source
    // must outlive its use.
    static void SetTimeSource(TimeSource* source);
    static TimeSource& GetTimeSource();

    static void RegisterClassInfo();

protected:
    ~TimeManager() override = default;

private:
    TimeHolder m_FixedTime;   // deltaTime is the "Fixed Timestep" setting
    TimeHolder m_DynamicTime; // the scaled frame time
    TimeHolder m_ActiveTime;
    bool m_FirstFrame = true;
    bool m_FirstFrameAfterPause = true;
    bool m_FirstFixedFrame = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderFrameCount = 0;
    double m_ClockZero = 0.0;    // clock reading of game time 0
    double m_RealtimeZero = 0.0; // clock reading at the last reset
    double m_LevelLoadOffset = 0.0;
    double m_RealtimeThisFrame = 0.0;
    bool m_InsideFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumAllowedTimestep = 0.33333334f;
    double m_LastFrameEndTime = 0.0;
};

// The manager in global slot 7, or null.
TimeManager* GetTimeManager();
