/*
 * Records where an object has been and draws those points as a ribbon. A transform message only
 * raises m_NewPointPending; UpdateRenderer then drops expired points, may add one at the front,
 * and queues itself again, so it runs on every pass over the waiting renderers. Render copies the
 * points, pins the first to the object and draws them through DrawLineStrip. m_TrailBounds links
 * the two: updates grow it and a draw replaces it with a fresh box. The position and time queues
 * must change together, since entries are matched by place.
 */
#include "Runtime/Filters/Misc/TrailRenderer.h"

#include <algorithm>
#include <memory>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

namespace
{
constexpr int32_t kStackPoints = 165;
// The brackets are part of the field names: the keys are stored as five separate fields, not as an
// array.
constexpr const char* kKeyNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData*)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

// Turns corners into centre and half size: (0,0,0) to (2,4,6) gives (1,2,3) for both. A box that
// holds nothing becomes the zero box.
AABB BoxOf(const MinMaxAABB& box)
{
    if (!box.IsValid())
        return AABB::zero;
    return AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
}
}

template <class TransferFunction>
void TrailGradient::Transfer(TransferFunction& transfer)
{
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_Color[i], kKeyNames[i]);
}

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTrail, label, mode)
{
    // Points into this object's own keys, so the strip reads the gradient instead of the two line
    // colours.
    m_Parameters.gradient = m_Colors.m_Color;
}

TrailRenderer::~TrailRenderer() = default;

template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Renderer, transfer);
    transfer.Transfer(m_Time, "m_Time", 2048);
    // The widths are stored as the trail's own fields instead of through LineParameters, whose two
    // colours the trail does not use.
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", 2048);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", 2048);
    transfer.Transfer(m_Colors, "m_Colors", 2048);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    // States 1 and 2 are both written as true, so whether the trail was armed is not stored.
    bool autodestruct = m_AutodestructState != 0;
    transfer.Transfer(autodestruct, "m_Autodestruct");
    // Reading true keeps an armed state armed.
    if constexpr (TransferFunction::IsReading())
        SetAutodestruct(autodestruct);
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(TrailRenderer)

void TrailRenderer::RegisterClassInfo()
{
    if (Object::FindClassInfo(Renderer::kClassID) == nullptr)
        Renderer::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Renderer::kClassID, "TrailRenderer", static_cast<int32_t>(sizeof(TrailRenderer)),
                         &Object::ProduceInstance<TrailRenderer>, false);
}

void TrailRenderer::InitializeClass()
{
    // The handler that Renderer registers calls only TransformChanged, which would never ask for a
    // new point.
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler,
                                               kMessageParameterInt);
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    // White throughout, with only the last key transparent, so the ribbon fades out towards its
    // oldest point.
    for (int i = 0; i < 4; ++i)
        m_Colors.m_Color[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.m_Color[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    m_NewPointPending = true;
    m_Positions.clear();
    m_TimeStamps.clear();
}

void TrailRenderer::OnTransformChanged()
{
    // The renderer's own bookkeeping of a moved transform, then a point may be due.
    TransformChanged();
    m_NewPointPending = true;
}

void TrailRenderer::UpdateRenderer()
{
    // Scene membership first, then the trail's own points.
    Renderer::UpdateRenderer();
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    // The oldest point is at the back, so the loop can stop at the first one still alive. With a
    // lifetime of 5, a point stamped 1.0 goes once the time has passed 6.0.
    while (!m_TimeStamps.empty() && m_TimeStamps.back() + m_Time < now)
    {
        m_TimeStamps.pop_back();
        m_Positions.pop_back();
    }
    if (m_NewPointPending)
    {
        Zentro::GameObject* gameObject = GetGameObject();
        Transform* transform =
            gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
        if (transform != nullptr)
        {
            const Vector3f position = transform->GetPosition();
            // Squared lengths spare a square root: the default distance 0.1 compares against 0.01.
            // The first point needs no distance.
            if (m_Positions.empty() ||
                SqrMagnitude(position - m_Positions.front()) > m_MinVertexDistance * m_MinVertexDistance)
            {
                m_Positions.push_front(position);
                m_TimeStamps.push_front(now);
            }
            if (!m_Positions.empty())
            {
                // Growing the box here lets culling see the new position before the next draw.
                // Expired points are not taken out of it until Render rebuilds the box.
                MinMaxAABB box;
                box.Encapsulate(m_TrailBounds);
                box.Encapsulate(m_Positions.front());
                m_TrailBounds = BoxOf(box);
            }
        }
    }
    BoundsChanged();

    // Arming takes a third point. Without that step a fresh trail, which has no points, would
    // destroy its object at once. In state 2 the trail has to shrink back to two points or fewer,
    // and only play mode acts on it.
    if (m_Positions.size() > 2)
    {
        if (m_AutodestructState != 0)
            m_AutodestructState = 2;
    }
    else if (m_AutodestructState == 2 && IsPlayModeActive())
    {
        // The whole game object goes, not just the trail. It is scheduled because this renderer's
        // own update is still running.
        if (Zentro::GameObject* gameObject = GetGameObject())
            ScheduleDestroy(gameObject, -100.0f);
    }
    // UpdateAllRenderers has unlinked this renderer before the call, so it has to queue itself
    // again for points to keep expiring while the object stands still.
    SetPendingUpdate(true);
    m_NewPointPending = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    Zentro::GameObject* gameObject = GetGameObject();
    Transform* transform =
        gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
    // The points are world positions, so the world box needs no transform and the local box is the
    // derived one.
    m_TransformInfo.invScale = 1.0f;
    m_TransformInfo.worldAABB = m_TrailBounds;
    if (transform == nullptr)
    {
        m_TransformInfo.worldMatrix = Matrix4x4f::identity;
        m_TransformInfo.localAABB = m_TrailBounds;
        return;
    }
    m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
    m_TransformInfo.transformType = transform->GetCachedTransformType();
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    // Into the space of the transform's position and rotation: subtract, then rotate back.
    Matrix4x4f toLocal;
    // Holds rotation and position only; the object's scale is left out of the local box.
    Matrix4x4f placed;
    QuaternionToMatrix(rotation, placed);
    placed.Get(0, 3) = position.x;
    placed.Get(1, 3) = position.y;
    placed.Get(2, 3) = position.z;
    Matrix4x4f::InvertAffine(placed, toLocal);
    m_TransformInfo.localAABB = TransformAABB(m_TrailBounds, toLocal);
}

void TrailRenderer::Render(int32_t, const ChannelBindings& channels)
{
    const int32_t count = static_cast<int32_t>(m_Positions.size());
    if (count < 2)
        return;
    // The strip needs a contiguous array, which a deque is not, and the first entry is overwritten
    // below without touching the recorded point.
    alignas(16) Vector3f stackPoints[kStackPoints];
    std::unique_ptr<Vector3f[]> heapPoints;
    Vector3f* points = stackPoints;
    if (count > kStackPoints)
    {
        heapPoints.reset(new Vector3f[static_cast<size_t>(count)]);
        points = heapPoints.get();
    }
    std::copy(m_Positions.begin(), m_Positions.end(), points);
    // The strip always starts at the object, so a slowly moving head shows no gap.
    if (Zentro::GameObject* gameObject = GetGameObject())
        if (auto* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)))
            points[0] = transform->GetPosition();
    MinMaxAABB bounds;
    m_Parameters.gradient = m_Colors.m_Color;
    DrawLineStrip(m_Parameters, points, count, channels, &bounds, *this);
    // The box stays invalid when DrawLineStrip returns early, for example without a camera, and
    // the earlier bounds are then kept.
    if (bounds.IsValid())
    {
        // The strip's box holds the points but not the ribbon's sides, so it grows by the larger
        // width: widths 1 and 0.25 turn an extent of (2,0,0) into (3,1,1).
        const float grow = std::max(m_Parameters.startWidth, m_Parameters.endWidth);
        const AABB box = BoxOf(bounds);
        m_TrailBounds = AABB(box.GetCenter(), box.GetExtent() + Vector3f(grow, grow, grow));
    }
}
