/*
 * Stores per-renderer shader values by name ID and mirrors them into the device's parameter
 * buffer. Each setter finds or appends its entry through Entry, fills the zeroed value and then
 * rebuilds the whole mirror, so the two agree whenever a setter or Clear returns.
 */
#include "Runtime/Camera/CustomProperties.h"

#include <algorithm>

// The reference points into m_Properties, so a later push_back can invalidate it; callers write
// through it at once.
CustomProperties::Property& CustomProperties::Entry(int32_t nameID, uint32_t type)
{
    auto found = std::find_if(m_Properties.begin(), m_Properties.end(),
                              [nameID](const Property& p) { return p.nameID == nameID; });
    if (found == m_Properties.end())
    {
        m_Properties.push_back(Property{nameID, type, {}});
        return m_Properties.back();
    }
    found->type = type;
    // Zeroing clears leftovers of the old type: a matrix replaced by the float 2 must read (2, 0,
    // 0, 0).
    std::fill(std::begin(found->value), std::end(found->value), 0.0f);
    return *found;
}

void CustomProperties::SetFloat(int32_t nameID, float value)
{
    Entry(nameID, kFloat).value[0] = value;
    RebuildDeviceForm();
}

void CustomProperties::SetVector(int32_t nameID, const Vector4f& value)
{
    Property& entry = Entry(nameID, kVector);
    entry.value[0] = value.x;
    entry.value[1] = value.y;
    entry.value[2] = value.z;
    entry.value[3] = value.w;
    RebuildDeviceForm();
}

void CustomProperties::SetMatrix(int32_t nameID, const Matrix4x4f& value)
{
    Property& entry = Entry(nameID, kMatrix);
    std::copy(value.GetPtr(), value.GetPtr() + 16, entry.value);
    RebuildDeviceForm();
}

void CustomProperties::Clear()
{
    m_Properties.clear();
    m_DeviceForm.Clear();
}

void CustomProperties::RebuildDeviceForm()
{
    m_DeviceForm.Clear();
    for (const Property& property : m_Properties)
    {
        if (property.type == kMatrix)
        {
            Matrix4x4f matrix;
            std::copy(property.value, property.value + 16, matrix.m_Data);
            m_DeviceForm.AddMatrix(property.nameID, matrix);
        }
        else
            m_DeviceForm.AddVector(property.nameID,
                                   Vector4f(property.value[0], property.value[1], property.value[2], property.value[3]));
    }
}
