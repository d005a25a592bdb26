#pragma once
// Draws a polyline through its points as one camera-facing triangle strip whose width and colour
// run linearly from the first point to the last. The strip is rebuilt in the space of every camera
// that draws it and streamed through the device's dynamic vertex buffer; nothing is stored per
// renderer. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Misc/LineBuilder.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/ColorRGBAf.h"

class LineRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = ClassID::kLineRenderer;
    // The most points a line holds: two strip vertices each, and a strip of the dynamic vertex
    // buffer holds at most 65520 vertices.
    static constexpr int32_t kMaxPositions = 32760;

    LineRenderer(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void UpdateTransformInfo() override;
    void Render(int32_t subsetIndex, const ChannelBindings& channels) override;

    // An index outside 0..count-1 logs an error and stores nothing.
    void SetPosition(int32_t index, const Vector3f& position);
    // A negative count, or one above kMaxPositions, is refused with an error naming it; the points
    // stay as they were.
    void SetVertexCount(int32_t count);
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    void SetUseWorldSpace(bool value);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    const LineParameters& GetParameters() const { return m_Parameters; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~LineRenderer() override;

private:
    bool m_UseWorldSpace = true;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;
};

// Streams the strip of the points through the device's dynamic buffer for the camera being drawn
// (the render manager's current camera) and draws it with an identity view matrix; shared with the
// trail renderer. Nothing without 2 points, a camera or a chunk. The bounds are grown when given.
// The drawing renderer's custom properties go to the device right before the draw.
void DrawLineStrip(LineParameters& parameters, const Vector3f* points, int32_t count, const ChannelBindings& channels,
                   MinMaxAABB* bounds, const BaseRenderer& renderer);
