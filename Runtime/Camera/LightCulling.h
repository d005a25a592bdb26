#pragma once
// What the light manager needs of a camera to find the lights that reach its view, and the switch
// that leaves every shadow keyword off: no shadow map is drawn here, so the forward loop always
// draws with "SHADOWS_OFF". Main thread only.

#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3f.h"

class Camera;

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
