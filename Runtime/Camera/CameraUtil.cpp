/*
 * Converts between rectangles, clip space, screen points and device matrices, keeping no state of
 * its own. The matrix loaders and the save and restore pair act on the current graphics device, so
 * code that draws with temporary matrices saves first and restores afterwards. CameraProject and
 * CameraUnProject mirror each other: both take an integer viewport and measure depth along the
 * camera's negative z axis.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/FloatMath.h"

RectInt RectfToRectInt(const Rectf& rect)
{
    // A NaN edge gives 0 and edges beyond the integers their limits: the rectangle can come from a
    // script or from a render texture of any size.
    RectInt result;
    // The floor keeps rounding in one direction below zero: -1.7 + 0.5 = -1.2 becomes -2, where
    // truncation alone would give -1.
    result.x = TruncateToInt(std::floor(rect.x + 0.5f));
    result.y = TruncateToInt(std::floor(rect.y + 0.5f));
    result.width = TruncateToInt(rect.width + 0.5f, 0);
    result.height = TruncateToInt(rect.height + 0.5f, 0);
    return result;
}

void SetViewportFromRect(const Rectf& rect)
{
    const RectInt r = RectfToRectInt(rect);
    GetGfxDevice().SetViewport(r.x, r.y, r.width, r.height);
}

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.m_Data);
}

void LoadPixelMatrix(const Rectf& rect, bool setViewToIdentity)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho;
    // One unit is one pixel and the rect's offset is kept: x 100 with width 200 puts the clip
    // edges at 100 and 300.
    ortho.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    if (setViewToIdentity)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity.m_Data);
    }
}

void SaveDeviceMatrices(DeviceMatrices& saved)
{
    const GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < 16; ++i)
    {
        saved.world.m_Data[i] = device.GetWorldMatrix()[i];
        saved.view.m_Data[i] = device.GetViewMatrix()[i];
        saved.projection.m_Data[i] = device.GetProjectionMatrix()[i];
    }
}

void RestoreDeviceMatrices(const DeviceMatrices& saved)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(saved.view.m_Data);
    device.SetWorldMatrix(saved.world.m_Data);
    device.SetProjectionMatrix(saved.projection);
}

void NormalizePlane(Plane& plane)
{
    // Normal and d are scaled alike, so the plane stays in place: (0, 0, 2) with d 6 becomes (0,
    // 0, 1) with d 3. The normal must not have zero length.
    const float inverse = 1.0f / Magnitude(plane.normal);
    plane.normal = plane.normal * inverse;
    plane.d *= inverse;
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // Clip coordinates are rows of m times the point, so the condition w + x >= 0 is itself a
    // plane: row 4 plus row 1. The opposite side, w - x >= 0, is row 4 minus row 1. The planes lie
    // in the space m transforms from, so a view-projection matrix gives world-space planes.
    auto row = [&m](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
    const Vector4f r1 = row(0), r2 = row(1), r3 = row(2), r4 = row(3);
    auto make = [](const Vector4f& a, const Vector4f& b, float sign) {
        Plane plane(Vector3f(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z), a.w + sign * b.w);
        NormalizePlane(plane);
        return plane;
    };
    planes[0] = make(r4, r1, 1.0f);
    planes[1] = make(r4, r1, -1.0f);
    planes[2] = make(r4, r2, 1.0f);
    planes[3] = make(r4, r2, -1.0f);
    planes[4] = make(r4, r3, 1.0f);
    planes[5] = make(r4, r3, -1.0f);
}

namespace
{
Vector3f AxisZ(const Matrix4x4f& m) { return Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)); }
}

bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& screen)
{
    Vector3f clip;
    if (!worldToClip.PerspectiveMultiplyPoint3(point, clip))
    {
        screen = Vector3f(0, 0, 0);
        return false;
    }
    // Clip -1 to 1 spans the viewport: with x 10 and width 200, clip 0 gives 10 + 1 * 200 * 0.5 =
    // 110.
    screen.x = static_cast<float>(viewport.x) + (clip.x + 1.0f) * static_cast<float>(viewport.width) * 0.5f;
    screen.y = static_cast<float>(viewport.y) + (clip.y + 1.0f) * static_cast<float>(viewport.height) * 0.5f;
    // Taken from the camera's transform rather than clip z, so it is linear in distance, and
    // negative for a point behind the camera.
    screen.z = -Dot(AxisZ(cameraToWorld), point - cameraToWorld.GetPosition());
    return true;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& world)
{
    // Undoes the mapping of CameraProject, dividing by the viewport's width and height, which must
    // not be zero. The depth 0.95 only picks some point on the ray; the requested distance is
    // applied at the end.
    const Vector3f clip((screen.x - static_cast<float>(viewport.x)) * 2.0f / static_cast<float>(viewport.width) - 1.0f,
                        (screen.y - static_cast<float>(viewport.y)) * 2.0f / static_cast<float>(viewport.height) - 1.0f,
                        0.95f);
    Vector3f p;
    if (!clipToWorld.PerspectiveMultiplyPoint3(clip, p))
    {
        world = Vector3f(0, 0, 0);
        return false;
    }
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f axisZ = AxisZ(cameraToWorld);
    const float t = -Dot(axisZ, p - position);
    if (std::fabs(t) < 1e-6f)
    {
        world = Vector3f(0, 0, 0);
        return false;
    }
    // A last row of (0, 0, 0, 1) means the inverse is affine, which marks an orthographic
    // projection.
    const bool perspective = clipToWorld.Get(3, 0) != 0.0f || clipToWorld.Get(3, 1) != 0.0f ||
                             clipToWorld.Get(3, 2) != 0.0f || clipToWorld.Get(3, 3) != 1.0f;
    // Perspective rays meet at the camera, so the offset is scaled: t 4 and screen.z 10 stretch it
    // 2.5 times. Orthographic rays are parallel, so p slides along the axis instead, here by 4 -
    // 10 = -6, which is six units forward.
    world = perspective ? position + (p - position) * (screen.z / t) : p + axisZ * (t - screen.z);
    return true;
}
