#pragma once
// The system's clock and processor count, as the job scheduler, the time manager and the graphics
// device ask for them.

int GetProcessorCount();
// Seconds since the first call, from a monotonic clock.
double GetMonotonicSeconds();

// Forgets the clock's base, so that the next call starts again from 0.
void ResetSystemClockForTests();
