#pragma once
// Corners of a view frustum.

#include "Runtime/Math/Vector3f.h"

struct Matrix4x4f;

// The corners of the clip-space cube [-1, 1]^3 moved by clipToWorld (with division by w): indices
// 0-3 at clip z = -1 and 4-7 at z = +1, each bottom-left, bottom-right, top-right, top-left.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f* points);
