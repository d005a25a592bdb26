/*
 * Turns a camera into the view vectors and planes that lights are culled against, and switches the
 * shader keywords to the variant without shadows. The view direction is worked out first, because
 * the near and far planes are built from it. The side planes come from the world-to-clip matrix,
 * once that has been checked or rebuilt.
 */
#include "Runtime/Camera/LightCulling.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Math/Frustum.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int32_t kShadowsFirstOther = kKeywordShadowsOff + 1;
constexpr int32_t kShadowsLastOther = kKeywordShadowsOff + 6;

// True when every far corner lies where the ray from the camera through its near corner reaches at
// the far distance: the matrix is an ordinary perspective projection seen from the camera. An
// orthographic matrix fails the check and is rebuilt from the camera's own settings.
bool IsOrdinaryProjection(const Camera& camera, const Vector3f& position, const Vector3f corners[8])
{
    // With near 0.3 and far 30 the ratio is 100, so an orthographic corner 5 units off axis is
    // predicted 500 units off axis and fails.
    const float ratio = camera.GetFar() / camera.GetNear();
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f predicted = position + (nearCorner - position) * ratio;
        // Both sides are squared, so a corner may miss by a tenth of its near-to-far edge length.
        if (SqrMagnitude(predicted - farCorner) > 0.01f * SqrMagnitude(farCorner - nearCorner))
            return false;
    }
    return true;
}
}

void FillLightCullData(const Camera& camera, const Vector3f& cameraPosition, LightCullData& data)
{
    data.camera = const_cast<Camera*>(&camera);
    data.cameraPosition = cameraPosition;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    data.viewDirection = -Vector3f(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));

    Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f clipToWorld;
    Vector3f corners[8];
    const bool invertible = Matrix4x4f::InvertFull(worldToClip, clipToWorld);
    if (invertible)
        GetFrustumPoints(clipToWorld, corners);
    // corners is filled only when the inversion succeeds; the short-circuit keeps the check from
    // reading unset points.
    if (!invertible || !IsOrdinaryProjection(camera, cameraPosition, corners))
    {
        Matrix4x4f projection;
        if (camera.GetOrthographic())
        {
            const float size = camera.GetOrthographicSize();
            projection.SetOrtho(-size * camera.GetAspect(), size * camera.GetAspect(), -size, size, camera.GetNear(),
                                camera.GetFar());
        }
        else
            projection.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), camera.GetNear(), camera.GetFar());
        worldToClip = projection;
        worldToClip.MultiplyInPlace(camera.GetWorldToCameraMatrix());
    }

    ExtractProjectionPlanes(worldToClip, data.cullingPlanes);
    const Vector3f& f = data.viewDirection;
    const float along = Dot(f, cameraPosition);
    // Replaces the extracted near and far planes with ones measured along the view direction. With
    // along 10, near 0.3 and far 100 the constants are -10.3 and 110, so f . x must lie between
    // 10.3 and 110.
    data.cullingPlanes[4] = Plane(f, -along - camera.GetNear());
    data.cullingPlanes[5] = Plane(-f, along + camera.GetFar());
}

void SetNoShadowKeywords()
{
    EnableShaderKeyword(kKeywordShadowsOff);
    for (int32_t keyword = kShadowsFirstOther; keyword <= kShadowsLastOther; ++keyword)
        DisableShaderKeyword(keyword);
}
