#pragma once
// Sample conversion between script float arrays and a sound's PCM data, by the kit's sample
// format code (1 PCM 8-bit, 2 PCM 16-bit, 3 PCM 24-bit, 4 PCM 32-bit, 5 float).

#include <cstddef>
#include <cstdint>

// Bytes of one sample of the format; 0 for an unknown format.
int32_t AudioBytesPerSample(int32_t format);

// count floats into samples of the format. Values of magnitude 1 or more saturate; 32-bit samples
// are scaled positively, so data read back keeps its sign. 24-bit and unknown formats write nothing
// and answer false.
bool ArrayFromNormFloat(int32_t format, const float* src, size_t count, void* dst);

// count samples of the format into floats; an unknown format reports "Conversion from this format
// NOT supported", writes nothing and answers false.
bool ArrayToNormFloat(int32_t format, const void* src, size_t count, float* dst);
