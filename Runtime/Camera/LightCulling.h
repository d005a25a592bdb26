#pragma once
// What the light manager needs of a camera to find the lights that reach its view, and the switch
// that leaves every shadow keyword off: no shadow map is drawn here, so the forward loop always
// draws with "SHADOWS_OFF". Main thread only.

#include <cstdint>

#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3f.h"

class Camera;

// Built-in shader keywords the loops switch, at their fixed places in the keyword table.
enum : int32_t
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordPoint = 3,
    kKeywordShadowsOff = 5, // 6-11: the six other shadow keywords
    kKeywordLightmapOff = 12,
    kKeywordLightmapOn = 13,
    kKeywordDirLightmapOff = 14,
    kKeywordDirLightmapOn = 15,
    kKeywordVertexLightOn = 16,
};

struct LightCullData
{
    Camera* camera = nullptr;
    Vector3f cameraPosition;
    Vector3f viewDirection;  // minus the third axis of the camera-to-world matrix
    Plane cullingPlanes[6];  // left, right, bottom, top, near, far; inside where n . x + d >= 0
};

// The record from the camera. A world-to-clip matrix that is not an ordinary perspective of the camera
// (an oblique or otherwise custom projection) is replaced by the camera's own projection for culling.
void FillLightCullData(const Camera& camera, const Vector3f& cameraPosition, LightCullData& data);

// "SHADOWS_OFF" on and the six other shadow keywords off.
void SetNoShadowKeywords();
