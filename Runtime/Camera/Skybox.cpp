/*
 * Draws a cube with corners at plus and minus one, enlarged and centred on the camera by a world
 * matrix, through a projection that puts it just inside the greatest depth. DrawSkybox saves the
 * device's matrices, sets its own world and projection while the view stays as it was, picks one
 * of two drawing paths by the pass count of sub-shader 0, and restores the matrices. A missing
 * material or shader returns before the device is touched.
 */
#include "Runtime/Camera/Skybox.h"

#include <algorithm>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
struct SkyVertex
{
    float x, y, z, u, v;
};

// Six faces of four vertices: +z, -z, +x, -x, +y, -y.
constexpr SkyVertex kSkyboxFaces[6][4] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};

// Position and first texture coordinate.
constexpr uint32_t kSkyChannelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
constexpr int32_t kRenderModeQuads = 2;

// Holds copies of the values, not the device's pointers, because the sky draw sets other matrices
// before Restore needs the old ones.
struct SavedMatrices
{
    float world[16], view[16];
    Matrix4x4f projection;

    explicit SavedMatrices(GfxDevice& device)
    {
        std::copy(device.GetWorldMatrix(), device.GetWorldMatrix() + 16, world);
        std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, view);
        std::copy(device.GetProjectionMatrix(), device.GetProjectionMatrix() + 16, projection.m_Data);
    }
    void Restore(GfxDevice& device) const
    {
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }
};
}

void DrawSkybox(Zentro::Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const SavedMatrices saved(device);

    // Ten times the far distance: the cube is never cut by the far plane, and its depth is pinned
    // just inside the far end of the range by the projection below.
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    const float scale = 10.0f * camera.GetFar();
    Matrix4x4f world;
    world.SetTranslate(position);
    world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = scale;

    const float nearClip = 0.01f * camera.GetNear();
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        projection.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), nearClip, camera.GetFar());
    // For a point d in front of the camera, w is d and the depth becomes 0.999999 - 1.999999 *
    // nearClip / d, which stays below 1 however large d gets. With near 0.3 and far 1000, nearClip
    // is 0.003 and the face straight ahead lies at d = 10000, giving about 0.9999984. In the
    // orthographic case the identity's last element is still 1, so w is d + 1.
    projection.m_Data[10] = -0.999999f;
    projection.m_Data[11] = -1.0f;
    projection.m_Data[14] = -1.999999f * nearClip;

    device.SetWorldMatrix(world.m_Data);
    device.SetProjectionMatrix(projection);

    const int32_t passes = shader->GetPassCount(0);
    if (passes == 6)
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        for (int32_t face = 0; face < 6; ++face)
        {
            void* vertices = nullptr;
            // A face that gets no vertex chunk is skipped; the remaining faces are still tried.
            if (!vbo.GetChunk(kSkyChannelMask, 4, 0, kRenderModeQuads, &vertices, nullptr) || vertices == nullptr)
                continue;
            std::copy(kSkyboxFaces[face], kSkyboxFaces[face] + 4, static_cast<SkyVertex*>(vertices));
            vbo.ReleaseChunk(4, 0);
            // The face number is also the pass index, so the table's order is fixed by the shader:
            // pass 0 gets +z, pass 5 gets -y.
            const ChannelBindings* channels = material->SetPassWithShader(face, shader, 0);
            if (channels != nullptr)
                vbo.DrawChunk(*channels, 2);
        }
    }
    else
    {
        for (int32_t pass = 0; pass < passes; ++pass)
        {
            material->SetPassWithShader(pass, shader, 0);
            device.ImmediateBegin(kPrimitiveQuads);
            for (const auto& face : kSkyboxFaces)
                for (const SkyVertex& vertex : face)
                {
                    // The corner position itself is the coordinate here; the table's u and v serve
                    // only the six-pass path.
                    device.ImmediateTexCoordAll(vertex.x, vertex.y, vertex.z);
                    device.ImmediateVertex(vertex.x, vertex.y, vertex.z);
                }
            device.ImmediateEnd();
        }
    }
    saved.Restore(device);
}
