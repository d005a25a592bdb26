#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include "Platform/Host/Host.h"

int GetProcessorCount() { return Host::ProcessorCount(); }

double GetMonotonicSeconds()
{
    static const uint64_t base = Host::MonotonicNanoseconds();
    return double(Host::MonotonicNanoseconds() - base) * 1e-9;
}
