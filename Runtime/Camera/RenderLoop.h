#pragma once
// A camera's render loop over its visible list: each visible renderer's materials become render
// objects, split at render queue 2500 into an opaque list (drawn near to far, all first passes of a
// queue before any second pass) and a transparent list (far to near, each object with all its
// passes). On the forward path each object's forward sub-shader runs with the main directional
// light of the active lights; shaders without one fall back to their vertex-lit sub-shader, lit by
// the device's fixed-function lights. Main thread only.

#include <cstdint>

#include "Runtime/Camera/Culler.h"

class GfxDevice;
class LightmapSettings;
struct Vector4f;

class Camera;
class Light;

// Rendering paths a camera hands its loop.
enum : int32_t
{
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
};

// The frame's drawing for one camera, after its clear; the camera's render-loop function.
void DoRenderLoop(Camera& camera, int32_t renderingPath, const VisibleNodes& visible);

// The light manager's main light: the brightest directional light that is not force-vertex (the first of
// equally bright ones), or null: the light of the forward base pass.
Light* FindMainLight();

// The object's world matrix and transform type to the device.
void SetupObjectMatrix(const Matrix4x4f& matrix, int32_t transformType);

// "SHADOWS_OFF" on and the six other shadow keywords off: no shadow map is drawn here.
void SetNoShadowKeywords();

// The device's zentro_Scale becomes (0, 0, fade, inverse scale); "ENABLE_LOD_FADE" is off exactly
// when the fade is 0.999 (no fade running).
void SetupLODFade(GfxDevice& device, float fade, float inverseScale);

// A light's weight for one object, sorted largest first.
struct LightImportance
{
    Light* light;
    float importance;
    bool inView;
};

// The smooth hand-over weight of record i between its neighbours: false for the first and last
// records and when the neighbours are 1000 or more apart (a forced light between them); else
// (importance[i] - importance[i + 1]) / (difference + 0.001), clamped to [0, 1].
bool ComputeBlendWeight(const LightImportance* records, int32_t count, int32_t index, float& weight);

// One renderer's lightmap: with an entry at the index in the level's lightmaps (settings may be
// null), "LIGHTMAP_ON" and the directional-lightmap keyword by the lightmaps mode, the built-in
// textures zentro_Lightmap, zentro_LightmapInd and zentro_LightmapThird (black where the entry has
// none), zentro_LightmapST and, with setMatrix, zentro_LightmapMatrix; true. Otherwise
// "LIGHTMAP_OFF" and "DIRLIGHTMAP_OFF", the textures left as they were; false.
bool SetupLightmaps(GfxDevice& device, const LightmapSettings* settings, int32_t lightmapIndex,
                    const Vector4f& tilingOffset, bool setMatrix);
