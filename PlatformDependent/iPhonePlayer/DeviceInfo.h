#pragma once
// Device facts and small platform services that the engine and the script bindings ask for.

#include <string>

int GetProcessorCount();
// Seconds since the first call, from a monotonic clock.
double GetMonotonicSeconds();
