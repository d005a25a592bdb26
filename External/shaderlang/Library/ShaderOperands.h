#pragma once
// Operands of shader commands: a literal or a reference to a material property, resolved against
// a property sheet when a pass is applied.

#include <cstdint>

#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

namespace ShaderLang
{
class PropertySheet;

struct FloatVal
{
    float val = 0.0f;
    int32_t nameID = -1; // -1: a literal

    FloatVal() = default;
    explicit FloatVal(float value) : val(value) {}
    static FloatVal Property(int32_t id) { FloatVal v; v.nameID = id; return v; }
    // Literals are read in place: passes apply several of them per draw.
    float Get(const PropertySheet* sheet) const { return nameID == -1 ? val : GetProperty(sheet); }

private:
    float GetProperty(const PropertySheet* sheet) const;
};

struct VectorVal
{
    FloatVal x, y, z, w;
    int32_t nameID = -1; // not -1: the whole vector comes from this property

    VectorVal() = default;
    VectorVal(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}
    static VectorVal Property(int32_t id) { VectorVal v; v.nameID = id; return v; }
    Vector4f Get(const PropertySheet* sheet) const
    {
        if (nameID != -1)
            return GetProperty(sheet);
        return Vector4f(x.Get(sheet), y.Get(sheet), z.Get(sheet), w.Get(sheet));
    }

private:
    Vector4f GetProperty(const PropertySheet* sheet) const;
};

struct MatrixVal
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    int32_t nameID = -1;

    Matrix4x4f Get(const PropertySheet* sheet) const;
};
}
