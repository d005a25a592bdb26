// Native set-up of the network kit's tests: a time manager on a clock that moves only when a test
// says, and the test-only internal calls that move it and run the time manager's frame step.

#include <mono/metadata/loader.h>

#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "support/ManagedTests.h"

namespace
{
class TestClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 100.0;
};

TestClock s_Clock;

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

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("NetTests.NetClock::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpNetTests()
{
    TimeManager::SetTimeSource(&s_Clock);
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(
                                         Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    Add("AdvanceClock", &AdvanceClock);
    Add("TimeUpdate", &TimeUpdate);
    Add("SetTimeScale", &SetTimeScale);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpNetTests);
