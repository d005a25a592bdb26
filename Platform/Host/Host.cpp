#include "Platform/Host/Host.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace Host
{
uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

int ProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

void GenerateUUID(uint8_t bytes[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
        const ssize_t got = getrandom(bytes + filled, 16 - filled, 0);
        if (got > 0)
            filled += size_t(got);
    }
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
}
}
