/*
 * Reports physical memory in MB, an installed query taking precedence over the system's page
 * count.
 */
#include "Runtime/GfxDevice/glescommon/GLESPhysicalMemory.h"

#include <unistd.h>

namespace
{
PhysicalMemoryMBQuery s_PhysicalMemoryQuery = nullptr;
}

void SetGfxPhysicalMemoryQuery(PhysicalMemoryMBQuery query)
{
    s_PhysicalMemoryQuery = query;
}

int32_t GLESPhysicalMemoryMB(void*)
{
    if (s_PhysicalMemoryQuery != nullptr)
        return s_PhysicalMemoryQuery();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // The 64-bit product avoids overflow where long is 32 bits; 262144 pages of 4096 bytes give
    // 1024.
    return static_cast<int32_t>((static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20);
}
