#pragma once
// The host platform as the engine sees it. On this machine a small layer of our own answers
// what the handheld's system services would: clocks, processors, folders, device facts.

#include <cstdint>

namespace Host
{
uint64_t MonotonicNanoseconds();
int ProcessorCount();
// 16 random bytes laid out as a version-4 UUID.
void GenerateUUID(uint8_t bytes[16]);
}
