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
#include "Runtime/GfxDevice/BatchRenderer.h"

class VertexLitRenderLoop
{
public:
    enum : uint32_t
    {
        kFirstPassOfObject = 1u << 16,
        kObjectHasSeveralPasses = 1u << 17,
    };
    struct PerObjectData
    {
        float invScale;
        float lodFade;
        int32_t lightsOffset; // -1: the object is not drawn
        int32_t subShaderIndex;
    };
    struct PassRecord
    {
        int32_t objectIndex;
        uint32_t flags;
        int32_t GetPassIndex() const { return static_cast<int32_t>(flags & 0xFF); }
    };

    explicit VertexLitRenderLoop(RenderLoop& loop);

    // Builds, sorts and draws the list: opaque sorting (near to far) or transparent (far to near).
    void PerformRendering(std::vector<RenderObjectData>& objects, bool opaque, bool linearColorSpace);

    // What the last call built, in drawing order.
    const std::vector<PassRecord>& GetPasses() const { return m_Passes; }
    const std::vector<PerObjectData>& GetPerObjectData() const { return m_PerObject; }
    const VertexLightsBlock* GetLights(int32_t objectIndex) const;
    int32_t GetRunCount() const { return m_RunCount; }

private:
    void Build();
    void Sort(bool opaque);
    void Draw(bool linearColorSpace);

    RenderLoop& m_Loop;
    std::vector<RenderObjectData>* m_Objects = nullptr;
    std::vector<PerObjectData> m_PerObject;
    GrowableBuffer m_LightData;
    GrowableBuffer m_Scratch;
    std::vector<PassRecord> m_Passes;
    BatchRenderer m_BatchRenderer;
    int32_t m_RunCount = 0;
};
