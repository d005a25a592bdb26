// Native set-up of the network kit's tests: a time manager on a clock that moves only when a test
// says, and the test-only internal calls that move it and run the time manager's frame step.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
TestSupport::ManualClock s_Clock;

void AdvanceClock(double seconds)
{
    s_Clock.now += seconds;
}

void TimeUpdate()
{
    GetTimeManager()->Update();
}

void SetTimeScale(float scale)
{
    GetTimeManager()->SetTimeScale(scale);
}

void SetUpNetTests()
{
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers({{kTimeManagerSlot, TimeManager::kClassID}});
    ManagedTests::InternalCalls("NetTests.NetClock")
        .Add("AdvanceClock", &AdvanceClock)
        .Add("TimeUpdate", &TimeUpdate)
        .Add("SetTimeScale", &SetTimeScale);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpNetTests);
