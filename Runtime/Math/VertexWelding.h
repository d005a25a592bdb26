#pragma once
// Merges duplicate vertices of a mesh (exactly equal positions and, with a skin, equal bone
// influences) before it becomes a collision mesh.

#include <cstdint>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Math/BoneInfluence.h"
#include "Runtime/Math/Vector3f.h"

// Welds the vertices of positions (and skin, which is empty or has one entry per position).
// remap is resized to the vertex count and receives, per input vertex, the index of the vertex
// that represents it; the first occurrence of each distinct vertex keeps its relative order.
// Returns true when at least one vertex was merged: positions and skin then hold the unique
// vertices and every index is rewritten through remap. Returns false, with positions, skin and
// indices unchanged, when there was nothing to merge or the input is inconsistent (reported).
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& skin,
                  dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap);
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                  dynamic_array<int32_t>& remap);
