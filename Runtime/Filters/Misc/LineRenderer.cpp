/*
 * Turns a list of points into a strip drawn for the current camera. Setters and loading only
 * change the points and parameters, mark the bounds dirty and decide visibility by whether there
 * are at least two points. Render copies the points into world space and passes them to
 * DrawLineStrip, which has BuildLineStrip fill a chunk of the dynamic vertex buffer and then draws
 * it. UpdateTransformInfo separately derives the boxes from the same points.
 */
#include "Runtime/Filters/Misc/LineRenderer.h"

#include <memory>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Up to 165 points (n x 12 + 15 below 2000 bytes) stay on the stack.
constexpr int32_t kStackPoints = 165;
}

// Borrows the caller's parameters: the output pointer, bounds pointer and camera matrix are filled
// in here, which is why they are not const. The points must already be in world space.
void DrawLineStrip(LineParameters& parameters, const Vector3f* points, int32_t count, const ChannelBindings& channels,
                   MinMaxAABB* bounds, const BaseRenderer& renderer)
{
    if (count < 2)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    const uint32_t vertexCount = static_cast<uint32_t>(count) * 2;
    if (!vbo.GetChunk(kLineChannelMask, vertexCount, 0, 1, &vertices, nullptr) || vertices == nullptr)
        return;
    // Stands in when the caller wants no bounds, so that BuildLineStrip has a box to grow either
    // way.
    MinMaxAABB scratch;
    parameters.outVertices = static_cast<LineVertex*>(vertices);
    parameters.bounds = bounds != nullptr ? bounds : &scratch;
    parameters.cameraMatrix = camera->GetWorldToCameraMatrix();
    BuildLineStrip(parameters, points, count);
    // Both pointers are valid only during this call: one leads into the released chunk, the other
    // possibly to a local variable.
    parameters.outVertices = nullptr;
    parameters.bounds = nullptr;
    vbo.ReleaseChunk(vertexCount, 0);

    // The vertices are already in camera space, so the view matrix must be identity for the draw
    // or the camera would be applied twice. The old matrix is copied by value because the device
    // hands out only a pointer, and it is put back for whatever is drawn next.
    Matrix4x4f savedView;
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, savedView.m_Data);
    device.SetViewMatrix(Matrix4x4f::identity.m_Data);
    renderer.HandCustomPropertiesTo(device);
    // A strip of n vertices has n - 2 triangles: 3 points give 6 vertices and 4 triangles.
    vbo.DrawChunk(channels, vertexCount - 2);
    device.SetViewMatrix(savedView.m_Data);
}

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode)
{
    // There are no points yet. Reset or OnLoadedOrCreated turns visibility on once the line has
    // its points.
    m_Visible = false;
}

LineRenderer::~LineRenderer() = default;

template <class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Renderer, transfer);
    transfer.Transfer(m_Positions, "m_Positions", 2048);
    transfer.Transfer(m_Parameters, "m_Parameters", 2048);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(LineRenderer)

void LineRenderer::RegisterClassInfo()
{
    // The base class must be known before a class that names it as parent; the test keeps it from
    // being registered twice.
    if (Object::FindClassInfo(Renderer::kClassID) == nullptr)
        Renderer::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Renderer::kClassID, "LineRenderer", static_cast<int32_t>(sizeof(LineRenderer)),
                         &Object::ProduceInstance<LineRenderer>, false);
}

void LineRenderer::InitializeClass()
{
    // Data that still calls the field m_WorldSpace is read into m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_Positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    m_Parameters.m_StartColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.m_EndColor = ColorRGBA32(255, 255, 255, 255);
    m_UseWorldSpace = true;
    SetVisible(true);
}

void LineRenderer::OnLoadedOrCreated(int32_t mode)
{
    Renderer::OnLoadedOrCreated(mode);
    // Runs after the base class, so the loaded point count has the last word on visibility.
    SetVisible(m_Positions.size() > 1);
    if ((mode & 1) == 0)
        BoundsChanged();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Positions.size())
        ErrorString("LineRenderer.SetPosition index out of bounds!");
    else
        m_Positions[static_cast<size_t>(index)] = position;
    SetPendingUpdate(true);
    BoundsChanged();
}

void LineRenderer::SetVertexCount(int32_t count)
{
    // A script's negative count would otherwise become a resize to an enormous size.
    if (count < 0)
    {
        const std::string message = FormatString("LineRenderer.SetVertexCount: the vertex count %d is negative", count);
        ZENTRO_REPORT(message.c_str(), kLogModeError, GetInstanceID());
        return;
    }
    if (count > kMaxPositions)
    {
        const std::string message = FormatString(
            "LineRenderer.SetVertexCount: the vertex count %d is too large. A line may not have more than %d vertices.",
            count, kMaxPositions);
        ZENTRO_REPORT(message.c_str(), kLogModeError, GetInstanceID());
        return;
    }
    // Growing keeps the old points and adds new ones at the origin; shrinking cuts from the end.
    // With a count of 0 or 1 SetVisible takes the line out of the scene, which also drops the
    // update queued here.
    SetPendingUpdate(true);
    m_Positions.resize(static_cast<size_t>(count), Vector3f(0, 0, 0));
    SetVisible(count > 1);
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    BoundsChanged();
}

// No bounds or update call is needed: colours do not change the box, and the next draw rebuilds
// the strip from them.
void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    m_Parameters.m_StartColor = ColorToBytes(start.r, start.g, start.b, start.a);
    m_Parameters.m_EndColor = ColorToBytes(end.r, end.g, end.b, end.a);
}

// The stored points are not converted, only read differently, so the line jumps unless its
// transform is identity.
void LineRenderer::SetUseWorldSpace(bool value)
{
    m_UseWorldSpace = value;
    BoundsChanged();
}

// Replaces the base class's version, since the box comes from the points. The default points
// (0,0,0) and (0,0,1) give centre (0,0,0.5) and extent (0,0,0.5); no points give the zero box.
void LineRenderer::UpdateTransformInfo()
{
    Transform& transform = GetRenderTransform();
    m_TransformInfo.worldMatrix = transform.GetLocalToWorldMatrix();
    m_TransformInfo.transformType = transform.GetCachedTransformType();
    m_TransformInfo.invScale = 1.0f;
    MinMaxAABB box;
    for (const Vector3f& point : m_Positions)
        box.Encapsulate(point);
    const AABB pointsBox = box.IsValid() ? AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f)
                                         : AABB::zero;
    // The points' box is exact in the space they are stored in; the box of the other space is
    // derived through the transform.
    if (m_UseWorldSpace)
    {
        m_TransformInfo.worldAABB = pointsBox;
        m_TransformInfo.localAABB = TransformAABB(pointsBox, transform.GetWorldToLocalMatrix());
    }
    else
    {
        m_TransformInfo.localAABB = pointsBox;
        m_TransformInfo.worldAABB = TransformAABB(pointsBox, m_TransformInfo.worldMatrix);
    }
}

void LineRenderer::Render(int32_t, const ChannelBindings& channels)
{
    const int32_t count = static_cast<int32_t>(m_Positions.size());
    if (count < 2)
        return;
    // Short lines avoid an allocation. For longer ones heapPoints owns the array until the end of
    // the function, after the draw has used it.
    alignas(16) Vector3f stackPoints[kStackPoints];
    std::unique_ptr<Vector3f[]> heapPoints;
    Vector3f* points = stackPoints;
    if (count > kStackPoints)
    {
        heapPoints.reset(new Vector3f[static_cast<size_t>(count)]);
        points = heapPoints.get();
    }
    if (m_UseWorldSpace)
        std::copy(m_Positions.begin(), m_Positions.end(), points);
    else
    {
        const Matrix4x4f& toWorld = GetRenderTransform().GetLocalToWorldMatrix();
        for (int32_t i = 0; i < count; ++i)
            points[i] = toWorld.MultiplyPoint3(m_Positions[static_cast<size_t>(i)]);
    }
    // No bounds are asked for, because UpdateTransformInfo finds them without a draw.
    DrawLineStrip(m_Parameters, points, count, channels, nullptr, *this);
}
