#pragma once
// Leaves a ribbon behind a moving object: a new point whenever the object has moved more than the
// minimum distance since the newest one (at most one a frame), points dropped once older than the
// lifetime, drawn as a camera-facing strip from the object's current position back to the oldest
// point with a five-key colour gradient. It can destroy its game object once the trail has died
// away. Main thread only.

#include <cstdint>
#include <deque>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Misc/LineBuilder.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/AABB.h"

struct TrailGradient
{
    ColorRGBA32 m_Color[5];

    ZENTRO_DECLARE_TRANSFER_STRUCT(Gradient)
};

class TrailRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = ClassID::kTrailRenderer;

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void Render(int32_t subsetIndex, const ChannelBindings& channels) override;

    // The transform moved: the next update may record a point.
    void OnTransformChanged();

    void SetTime(float seconds) { m_Time = seconds; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    void SetWidths(float start, float end) { m_Parameters.startWidth = start, m_Parameters.endWidth = end; }
    void SetAutodestruct(bool value) { m_AutodestructState = value ? (m_AutodestructState == 0 ? 1 : m_AutodestructState) : 0; }
    int32_t GetAutodestructState() const { return m_AutodestructState; }
    const std::deque<Vector3f>& GetPositions() const { return m_Positions; }
    const AABB& GetTrailBounds() const { return m_TrailBounds; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~TrailRenderer() override;

private:
    bool m_NewPointPending = true;
    LineParameters m_Parameters;
    // Newest first, one time per position.
    std::deque<Vector3f> m_Positions;
    std::deque<float> m_TimeStamps;
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    TrailGradient m_Colors;
    AABB m_TrailBounds;
    // 0 off, 1 on and waiting for a trail of more than two points, 2 on and armed.
    int32_t m_AutodestructState = 0;
};
