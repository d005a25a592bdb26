#pragma once
// The registry of real-time lights and the per-object light choice of the render loops. The manager
// keeps every enabled light of an active game object in order of addition and tracks the main light
// (the brightest directional light); once per camera it finds the lights whose volume reaches the
// view; for every drawn object it ranks those lights and splits them into the main light, extra
// per-pixel lights, up to four vertex lights and the spherical-harmonics (SH) ambient term, and
// writes them into the device's built-in parameters for the forward passes or into the
// fixed-function lights for vertex-lit passes. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class GfxDevice;
class Light;
struct LightCullData;
struct TransformInfo;

// A byte block that hands out space at its end; it grows to twice its capacity, or to twice the
// needed size when that is more. Its storage is 16-byte aligned and moves when it grows, so users
// keep offsets, not pointers, across allocations.
class GrowableBuffer
{
public:
    explicit GrowableBuffer(size_t initialCapacity = 8192);
    ~GrowableBuffer();
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // The offset of size fresh bytes, the block's end first rounded up to alignment (a power of two).
    size_t Allocate(size_t size, size_t alignment = 8);
    uint8_t* At(size_t offset) { return m_Data + offset; }
    const uint8_t* At(size_t offset) const { return m_Data + offset; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    // Back to an earlier size; the capacity is kept.
    void Rewind(size_t size) { m_Size = size < m_Size ? size : m_Size; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// A light whose volume may reach the current camera's view.
struct VisibleLight
{
    Light* light;
    bool inView;
    AABB bounds; // world bounds of the lit volume; unused for directional lights
};

// A light's weight for one object; lists of them are sorted largest first.
struct LightImportance
{
    Light* light;
    float importance;
    bool inView;
};

// One object's lights for the forward passes, written into the forward loop's light data. The
// struct is followed by the light pointers: the per-pixel lights, then the vertex lights.
struct ForwardLightsBlock
{
    float sh[27];              // 9 coefficients, each red, green, blue
    Light* mainLight;          // the light of the "FORWARDBASE" pass, or null
    int32_t addLightCount;     // lights drawn by "FORWARDADD" passes
    int32_t vertexLightCount;  // at most 4
    float lastAddLightBlend;   // weight of the last per-pixel light; 1 without blending
    float lastVertexLightBlend; // weight of the last vertex light; 1 without blending

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
    Light* const* GetVertexLights() const { return GetLights() + addLightCount; }
    // The block's bytes with lightCount pointers after it.
    static constexpr size_t SizeWithLights(int32_t lightCount)
    {
        return sizeof(ForwardLightsBlock) + static_cast<size_t>(lightCount) * sizeof(Light*);
    }
};

// One object's lights for vertex-lit passes: the count, then that many light pointers (the count is
// padded to a pointer's size so that the pointers after it stay aligned).
struct alignas(alignof(Light*)) VertexLightsBlock
{
    int32_t lightCount;
    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
};

class LightManager
{
public:
    LightManager() = default;
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    void AddLight(Light& light);
    void RemoveLight(Light& light);
    void EvaluateMainLight(Light& light);
    void RecomputeMainLight();
    Light* GetMainLight() const { return m_MainLight; }
    IntrusiveList& GetLights() { return m_Lights; }
    static float MainLightScore(const Light& light);

    // The lights that can reach the camera's view, for one camera's loop.
    void FindVisibleLights(const LightCullData& cullData);
    void EndVisibleLights();
    const std::vector<VisibleLight>& GetVisibleLights() const { return m_VisibleLights; }

    // Ranks the visible lights for one object into importance records appended to out (largest first)
    // and returns their count; the first record is at the returned offset.
    int32_t SelectObjectLights(const TransformInfo& node, uint32_t layerMask, GrowableBuffer& out,
                               bool skipAutoBaked, size_t* firstOffset) const;
    // Appends the object's forward light block to lightData and returns its offset; scratch is
    // rewound afterwards.
    size_t SetupForwardObjectLights(const TransformInfo& node, uint32_t layerMask, bool lightmapped, bool dualLightmaps,
                                  bool vertexFallback, int32_t pixelLightCount, bool noPixelLights,
                                    const ColorRGBAf& ambient, GrowableBuffer& lightData, GrowableBuffer& scratch) const;
    // Appends the object's vertex-lit light list to lightData and returns its offset; scratch is
    // rewound afterwards.
    size_t SetupVertexLitObjectLights(const TransformInfo& node, uint32_t layerMask, bool lightmapped,
                                      GrowableBuffer& lightData, GrowableBuffer& scratch) const;

    // Adds the light, seen from the object, to the SH coefficients with the weight.
    static void AddLightToSH(const TransformInfo& node, const Light& light, float sh[27], float weight);

private:
    IntrusiveList m_Lights;
    std::vector<VisibleLight> m_VisibleLights;
    Light* m_MainLight = nullptr;
    float m_MainLightScore = 0.0f;
};
LightManager& GetLightManager();

// The smooth hand-over weight of record i between its neighbours: false for the first and last
// records and when the neighbours are 1000 or more apart (a forced light between them); else
// (importance[i] - importance[i + 1]) / (difference + 0.001), clamped to [0, 1].
bool ComputeBlendWeight(const LightImportance* records, int32_t count, int32_t index, float& weight);

// The SH coefficients as the seven built-in vectors zentro_SHAr ... zentro_SHC.
void SetSHParameters(GfxDevice& device, const float sh[27]);
// The "FORWARDBASE" light set-up of one block: SH, the four vertex lights ("VERTEXLIGHT_ON") and
// the main light.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightsBlock& block);
// The first count lights (up to the device's limit) as fixed-function lights; the rest disabled.
void SetupVertexLights(GfxDevice& device, int32_t count, Light* const* lights);
