#pragma once
// What the sampling stage shares with curve binding: one attribute resolved on its own, and the
// address a bound value is written to now.

#include <cstdint>

#include "Runtime/Animation/Animation.h"

// The target and type code of one attribute of a component; false when it is not animatable.
bool BindAttribute(int32_t classID, Zentro::Component& component, const char* attribute, BoundCurve& out);
// One identifier resolved below root (the root itself for an empty path).
bool BindCurveTarget(const char* path, int32_t classID, const char* attribute, int32_t script, Transform& root,
                     BoundCurve& out);
// The address a float, bool or transform binding writes to at this moment; null when a script
// field's behaviour has no managed object any more.
void* ResolveBoundAddress(const BoundCurve& bound);
