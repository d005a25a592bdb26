#pragma once
// Small stateless helpers of cameras, culling and screen drawing: rounding float rectangles to
// device viewports, pixel and full-screen orthographic matrices, saving and restoring the device
// matrices, projecting points through a camera and frustum planes from a matrix.

#include <cstdint>

#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"

struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const RectInt&) const = default;
};

// x and y rounded half up (floor(v + 0.5)); width and height + 0.5 truncated, a negative sum 0.
RectInt RectfToRectInt(const Rectf& rect);
// The rounded rect as the device viewport; both have their origin at the lower left.
void SetViewportFromRect(const Rectf& rect);
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane);
void LoadPixelMatrix(const Rectf& rect, bool setViewToIdentity);

struct DeviceMatrices
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};
void SaveDeviceMatrices(DeviceMatrices& saved);
void RestoreDeviceMatrices(const DeviceMatrices& saved);

// Left, right, bottom, top, near, far of the clip volume of m, facing inward with unit normals.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6]);
void NormalizePlane(Plane& plane);

// Screen x, y in the viewport's pixels and z the distance in front of the camera; false and the zero
// vector for a point on the camera plane (|w| <= 1e-7).
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& screen);
// The world point at distance screen.z in front of the camera under the screen point.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& world);
