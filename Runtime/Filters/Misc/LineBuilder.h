#pragma once
// The camera-facing strip of the line and trail renderers: each input point gives two vertices
// offset sideways in the plane of the screen, in the space of the camera being drawn, with a width
// and a colour that run linearly from the first point to the last (or through a five-key gradient).

#include <cstdint>

#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"

// One vertex of the strip: channel mask 13 (position, colour, first texture coordinate), 24 bytes.
struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24);
constexpr uint32_t kLineChannelMask = 13;

struct LineParameters
{
    LineVertex* outVertices = nullptr;
    MinMaxAABB* bounds = nullptr;
    // When set, replaces the two colours (the trail's five keys).
    const ColorRGBA32* gradient = nullptr;
    ColorRGBA32 m_StartColor;
    ColorRGBA32 m_EndColor;
    Matrix4x4f cameraMatrix = Matrix4x4f::identity;
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    ZENTRO_DECLARE_TRANSFER_STRUCT(LineParameters)
};

// Writes 2 x count vertices for the world points (count at least 2) and grows the bounds to hold
// every point.
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int32_t count);

// The colour at t in [0, 1] of a five-key gradient, in 16.16 fixed point as the strip reads it.
ColorRGBA32 GradientColorAt(const ColorRGBA32* keys, float t);

template <class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(startWidth, "startWidth", 2048);
    transfer.Transfer(endWidth, "endWidth", 2048);
    transfer.Transfer(m_StartColor, "m_StartColor", 2048);
    transfer.Transfer(m_EndColor, "m_EndColor", 2048);
}
