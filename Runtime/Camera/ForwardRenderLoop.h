#pragma once
// The forward rendering path over one list of render objects: for every object a sub-shader, its
// lights (the light manager's choice), the passes that apply to it; all passes of all objects
// sorted, then drawn with the light set-up each pass's light mode asks for. Consecutive draws that
// share the whole draw state form a run: the lights and the pass are set once, and mesh renderers
// in it go to the batch renderer together. Main thread only.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SortedPassLoop.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/Math/Vector4f.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Camera/CustomProperties.h"

// What two consecutive draws compare to tell whether the second continues the first's run; the
// lights are the forward path's light block or the vertex-lit path's.
template <class LightsBlock>
struct DrawStateKeyOf
{
    int32_t rendererType = 0;
    int32_t transformType = 0;
    float invScale = 1.0f;
    float lodFade = 0.999f;
    const Zentro::Material* material = nullptr;
    const Shader* shader = nullptr;
    int32_t subShaderIndex = -1;
    int32_t lightMode = -1;
    int32_t passIndex = -1;
    const LightsBlock* lights = nullptr;
    int32_t lightmapIndex = 255;
    Vector4f lightmapST{1, 1, 0, 0};
};
using DrawStateKey = DrawStateKeyOf<ForwardLightsBlock>;

// Forward blocks: main light, counts, lights, SH bytes, blends within 1e-6; vertex-lit blocks: the
// lights.
bool SameLights(const ForwardLightsBlock& a, const ForwardLightsBlock& b);
bool SameLights(const VertexLightsBlock& a, const VertexLightsBlock& b);

// Equal renderer type, transform type, material, shader, sub-shader, light mode, pass and lightmap;
// both light blocks present and alike; inverse scales within 1e-6 and level-of-detail fades within
// 0.0625.
template <class LightsBlock>
bool SameDrawState(const DrawStateKeyOf<LightsBlock>& a, const DrawStateKeyOf<LightsBlock>& b)
{
    if (a.rendererType != b.rendererType || a.transformType != b.transformType || a.material != b.material ||
        a.shader != b.shader)
        return false;
    if (a.lights == nullptr || b.lights == nullptr || !SameLights(*a.lights, *b.lights))
        return false;
    if (a.subShaderIndex != b.subShaderIndex || a.lightMode != b.lightMode || a.passIndex != b.passIndex)
        return false;
    if (std::fabs(a.invScale - b.invScale) > 1e-6f || std::fabs(a.lodFade - b.lodFade) > 0.0625f)
        return false;
    return a.lightmapIndex == b.lightmapIndex && a.lightmapST == b.lightmapST;
}

// The material values a renderer's custom properties cover, saved before they are written into
// the material's sheet and put back once that renderer's draw is done: the values serve its draw
// only, never later draws of other renderers sharing the material.
class SheetValuesSaver
{
public:
    void Save(const ShaderLang::PropertySheet& sheet, const CustomProperties& properties)
    {
        m_Saved.clear();
        for (const CustomProperties::Property& property : properties.GetProperties())
        {
            Saved saved{property.nameID, {}, {}, {}};
            if (const float* f = sheet.GetFloat(property.nameID))
                saved.floatValue = *f;
            if (const Vector4f* v = sheet.GetVector(property.nameID))
                saved.vectorValue = *v;
            if (const Matrix4x4f* m = sheet.GetMatrix(property.nameID))
                saved.matrixValue = *m;
            m_Saved.push_back(saved);
        }
    }
    void Restore(ShaderLang::PropertySheet& sheet)
    {
        for (const Saved& saved : m_Saved)
        {
            sheet.RemoveValue(saved.nameID);
            if (saved.floatValue)
                sheet.SetFloat(saved.nameID, *saved.floatValue);
            if (saved.vectorValue)
                sheet.SetVector(saved.nameID, *saved.vectorValue);
            if (saved.matrixValue)
                sheet.SetMatrix(saved.nameID, *saved.matrixValue);
        }
        m_Saved.clear();
    }

private:
    struct Saved
    {
        int32_t nameID;
        std::optional<float> floatValue;
        std::optional<Vector4f> vectorValue;
        std::optional<Matrix4x4f> matrixValue;
    };
    std::vector<Saved> m_Saved;
};

struct ForwardPerObjectData
{
    float invScale;
    float lodFade;
    int32_t lightBlockOffset; // -1: the object is not drawn
    int32_t subShaderIndex;
};
struct ForwardPassRecord
{
    int32_t objectIndex;
    uint32_t flags;
    int32_t GetPassIndex() const { return static_cast<int32_t>(flags & 0xFF); }
    int32_t GetLightMode() const { return static_cast<int32_t>((flags >> 8) & 0xFF); }
};

class ForwardRenderLoop : public SortedPassLoop<ForwardPassRecord, ForwardPerObjectData>
{
public:
    // Pass record flags besides the pass index (bits 0-7) and light mode (bits 8-15).
    enum : uint32_t
    {
        kFirstPassOfObject = 1u << 24,
        kObjectHasSeveralPasses = 1u << 25,
    };

    explicit ForwardRenderLoop(RenderLoop& loop);

    // Builds, sorts and draws the list: opaque sorting or transparent sorting. An object whose
    // shader has no forward sub-shader takes its vertex-lit one.
    void PerformRendering(std::vector<RenderObjectData>& objects, bool opaque, bool linearColorSpace);

    const ForwardLightsBlock* GetLightBlock(int32_t objectIndex) const;

private:
    void Build();
    void Sort(bool opaque);
    void Draw(bool linearColorSpace);
};
