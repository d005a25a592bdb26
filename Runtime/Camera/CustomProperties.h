#pragma once
// A renderer's own shader property values: (name ID, type, value) entries that override the
// material's values for that renderer's draws. The render loop writes the ones a pass uses into
// the material's sheet; renderers that draw their own geometry hand the device the same values
// in its records-and-floats form, which this block keeps in step with its entries.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxProgramParameterBuffer.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

class CustomProperties
{
public:
    // Value types: columns in the high byte, rows in the low byte.
    enum Type : uint32_t
    {
        kFloat = 0x101,
        kVector = 0x401,
        kMatrix = 0x404,
    };

    struct Property
    {
        int32_t nameID;
        uint32_t type;
        float value[16]; // the float or vector in the first entries, the rest zero
    };

    // Each adds an entry, or replaces the value and type of the entry of that name.
    void SetFloat(int32_t nameID, float value);
    void SetVector(int32_t nameID, const Vector4f& value);
    void SetMatrix(int32_t nameID, const Matrix4x4f& value);
    void Clear();

    const std::vector<Property>& GetProperties() const { return m_Properties; }
    bool IsEmpty() const { return m_Properties.empty(); }
    // The device's form: a float goes as a vector (value, 0, 0, 0), since the device sends vectors
    // and matrices only and a one-column uniform reads the first component.
    const GfxProgramParameterBuffer& GetParameterBuffer() const { return m_DeviceForm; }

private:
    Property& Entry(int32_t nameID, uint32_t type);
    void RebuildDeviceForm();

    std::vector<Property> m_Properties;
    GfxProgramParameterBuffer m_DeviceForm;
};
