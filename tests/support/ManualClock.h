#pragma once
// A time source for tests: it reads `now`, which starts at 100 seconds and moves only when the test
// moves it (a sleep moves it at once).

#include "Runtime/Input/TimeManager.h"

namespace TestSupport
{
class ManualClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 100.0;
};
}
