#pragma once
// A renderer's own shader property values for its next draw: records naming a property (vector
// or matrix) and where its floats start in one value array. The OpenGL ES 2.0 device copies the
// buffer in SetProgramParameterBuffers and sends the values the draw's GLSL program reads.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

struct GfxProgramParameterBuffer
{
    enum Kind : uint8_t
    {
        kVector = 1,
        kMatrix = 4,
    };

    struct Record
    {
        int32_t nameID;
        uint8_t kind;
        int32_t offset; // in floats, into values
    };

    std::vector<Record> records;
    std::vector<float> values;

    void AddVector(int32_t nameID, const Vector4f& value)
    {
        records.push_back({nameID, kVector, static_cast<int32_t>(values.size())});
        values.insert(values.end(), {value.x, value.y, value.z, value.w});
    }
    void AddMatrix(int32_t nameID, const Matrix4x4f& value)
    {
        records.push_back({nameID, kMatrix, static_cast<int32_t>(values.size())});
        values.insert(values.end(), value.GetPtr(), value.GetPtr() + 16);
    }
    void Clear()
    {
        records.clear();
        values.clear();
    }
};
