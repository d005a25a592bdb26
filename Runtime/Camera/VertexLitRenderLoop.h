#pragma once
// The vertex-lit rendering path over one list of render objects, the path of devices without
// programmable shaders: every object is drawn with its shader's vertex-lit sub-shader (the one for
// lightmapped objects when it is lightmapped), and every pass gets the object's most important
// lights as the device's fixed-function lights. Passes are sorted, consecutive draws that share
// the whole draw state form a run (lights and pass set once, mesh renderers batched), and the
// device may keep its texture combiners across draws while the loop draws. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SortedPassLoop.h"
#include "Runtime/GfxDevice/BatchRenderer.h"

struct VertexLitPerObjectData
{
    float invScale;
    float lodFade;
    int32_t lightsOffset; // -1: the object is not drawn
    int32_t subShaderIndex;
};
struct VertexLitPassRecord
{
    int32_t objectIndex;
    uint32_t flags;
    int32_t GetPassIndex() const { return static_cast<int32_t>(flags & 0xFF); }
};

class VertexLitRenderLoop : public SortedPassLoop<VertexLitPassRecord, VertexLitPerObjectData>
{
public:
    enum : uint32_t
    {
        kFirstPassOfObject = 1u << 16,
        kObjectHasSeveralPasses = 1u << 17,
    };

    explicit VertexLitRenderLoop(RenderLoop& loop);

    // Builds, sorts and draws the list: opaque sorting (near to far) or transparent (far to near).
    void PerformRendering(std::vector<RenderObjectData>& objects, bool opaque, bool linearColorSpace);

    const VertexLightsBlock* GetLights(int32_t objectIndex) const;

private:
    void Build();
    void Sort(bool opaque);
    void Draw(bool linearColorSpace);
};
