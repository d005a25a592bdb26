#pragma once
// 16-bit triangle strips: counting and expanding them into triangle lists, and turning a
// triangle list into one strip through the triangle stripifier.
//
// Candidate triangle j of a strip s is (s[j], s[j+1], s[j+2]); it is degenerate when two of its
// indices are equal, and skipped. Odd candidates are emitted with their first two indices
// swapped, so every emitted triangle has the winding of triangle 0.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"

// Number of non-degenerate candidates; 0 for fewer than 3 indices.
size_t CountStripTriangles(const uint16_t* strip, size_t length);

// Writes 3 indices per non-degenerate candidate, in strip order. out holds
// 3 * CountStripTriangles(strip, length) entries.
void ConvertStripToTriangles(const uint16_t* strip, size_t length, uint16_t* out);
void ConvertStripToTriangles32(const uint16_t* strip, size_t length, uint32_t* out);

// Appends the strip's triangles to a list of any label.
template <class Allocator>
void AppendStripAsTriangles(const uint16_t* strip, size_t length, std::vector<uint32_t, Allocator>& triangles)
{
    const size_t start = triangles.size();
    triangles.resize(start + 3 * CountStripTriangles(strip, length));
    ConvertStripToTriangles32(strip, length, triangles.data() + start);
}

// Strip indices of a mesh being optimised.
using GeometryTempIndices = std::vector<uint32_t, STLAllocator<uint32_t, kMemGeometryTemp>>;

// Stripifies indexCount / 3 triangles of a triangle list. Returns 1 with strip replaced by the
// single strip when the stripifier succeeds with exactly one strip; otherwise returns 0 and strip
// keeps its contents.
int StripifyIndices(const uint32_t* indices, size_t indexCount, GeometryTempIndices& strip);
