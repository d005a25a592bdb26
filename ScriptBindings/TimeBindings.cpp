// Time: the game clock's readings and its scale.

#include <cstdint>

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
// The getters in this group share one rule: without a time manager they answer zero instead of
// raising.
float Time_CUSTOM_get_time()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

float Time_CUSTOM_get_deltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Without a manager the scale is dropped, not kept for later. No range is enforced here.
void Time_CUSTOM_set_timeScale(float scale)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(scale);
}

int32_t Time_CUSTOM_get_frameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// The cast to float costs precision as the reading grows: at 131072 seconds, about 36 hours,
// neighbouring floats are 1/64 second apart. The AsDouble form below returns the same reading
// without the cast.
float Time_CUSTOM_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}

double Time_CUSTOM_get_realtimeSinceStartupAsDouble()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}

// Names and signatures must agree with the managed declarations; the runtime matches by name only.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.Time::get_time", &Time_CUSTOM_get_time),
    Row("ZentroEngine.Time::get_deltaTime", &Time_CUSTOM_get_deltaTime),
    Row("ZentroEngine.Time::set_timeScale", &Time_CUSTOM_set_timeScale),
    Row("ZentroEngine.Time::get_frameCount", &Time_CUSTOM_get_frameCount),
    Row("ZentroEngine.Time::get_realtimeSinceStartup", &Time_CUSTOM_get_realtimeSinceStartup),
    Row("ZentroEngine.Time::get_realtimeSinceStartupAsDouble", &Time_CUSTOM_get_realtimeSinceStartupAsDouble),
};
}

InternalCallRows GetTimeBindings()
{
    return Rows(kRows);
}
