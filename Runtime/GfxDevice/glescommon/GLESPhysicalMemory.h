#pragma once
// The physical memory both OpenGL ES devices' capability queries report for the video memory
// estimate: the system's, or what a query the shell installs answers.

#include <cstdint>

// Physical memory in MB. Null restores the system's page count.
using PhysicalMemoryMBQuery = int32_t (*)();
void SetGfxPhysicalMemoryQuery(PhysicalMemoryMBQuery query);

// The capability queries' physicalMemoryMB entry (its argument is unused): the installed query's
// answer, else the system's pages times their size; 0 when the system cannot say.
int32_t GLESPhysicalMemoryMB(void*);
