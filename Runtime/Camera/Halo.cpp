/*
 * Draws camera-facing glows as vertex-coloured triangle fans and keeps the list of records they
 * are drawn from. A source holds a HaloSourceHandle, which obtains a record from the current
 * manager and gives it back on release; Halo components push position, colour, size and layer bit
 * into it when they are added, moved or changed. At draw time RenderHalos first takes in sources
 * still tied to another manager, then transforms each record to view space, culls and fades it,
 * and writes all the fans into one dynamic vertex chunk. The material is shared by the managers
 * through a global instance ID.
 */
#include "Runtime/Camera/Halo.h"

#include <algorithm>
#include <cmath>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int32_t kSceneFieldFlags = 2048;
constexpr int32_t kHiddenEngineObject = 13;
constexpr uint32_t kHaloChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// One leading centre, nine centre and ring pairs, then two closing centres: 1 + 9 * 2 + 2 = 21.
// RenderHalos sizes the chunk and steps through it by this count, so it must change together with
// the strip written there.
constexpr int32_t kVerticesPerHalo = 21;
// A strip render mode without indices.
constexpr int32_t kRenderModeStrip = 1;

// Zero means that no material has been created yet or that CleanupClass has run.
int32_t gHaloMaterialID = 0;

// Written straight into the chunk requested with kHaloChannels, so the members must match that
// mask: position, colour, one texture coordinate.
struct HaloVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

// Layer 5 gives 1 << 5 = 32. A component without a game object counts as layer 0. A layer of 32 or
// more gives no bit, which avoids an undefined shift and makes the culling mask test reject the
// halo.
uint32_t LayerBit(const Zentro::Component& component)
{
    const Zentro::GameObject* gameObject = component.GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    return layer < 32 ? 1u << layer : 0u;
}

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData*)
{
    auto* halo = static_cast<Halo*>(receiver);
    if (halo->GetHandle() != 0)
        halo->UpdateHaloRecord();
}
}

// Fades a halo out as the camera nears it: 255 from two sizes away, falling linearly to 0 at one
// size. View-space z is negative in front of the camera. With size 5, z = -7.5 gives floor(382.5 -
// 255 + 0.5) = 128. Nearer than one size the result would turn negative, so RenderHalos culls
// those halos first.
int32_t HaloColorFactor(float z, float size)
{
    if (z <= -2.0f * size)
        return 255;
    return static_cast<int32_t>(std::floor(-255.0f * z / size - 255.0f + 0.5f));
}

Zentro::Material* GetHaloMaterial()
{
    return gHaloMaterialID != 0 ? dynamic_cast<Zentro::Material*>(InstanceIDToObject(gHaloMaterialID)) : nullptr;
}

HaloManager* GetHaloManager()
{
    return dynamic_cast<HaloManager*>(GetManagerSlot(kHaloManagerSlot));
}

// ---- HaloManager ----

HaloManager::HaloManager(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

HaloManager::~HaloManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(*this);
}

void HaloManager::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, LevelGameManager::kClassID, "HaloManager", static_cast<int32_t>(sizeof(HaloManager)),
                         &Object::ProduceInstance<HaloManager>, false);
}

void HaloManager::CleanupClass()
{
    if (Object* material = InstanceIDToObject(gHaloMaterialID))
        Object::DestroyObject(material);
    gHaloMaterialID = 0;
}

void HaloManager::OnLoadedOrCreated(int32_t mode)
{
    LevelGameManager::OnLoadedOrCreated(mode);
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // Removing first keeps the manager from being listed twice when this runs again on the
        // same object.
        manager->RemoveRenderable(*this);
        manager->AddRenderable(*this, kRenderQueue);
    }
    // A later manager finds the material of an earlier one and reuses it. If the shader or the
    // material can't be had, the ID stays 0 and RenderHalos draws nothing.
    if (GetHaloMaterial() == nullptr)
        if (auto* shader = dynamic_cast<Shader*>(GetBuiltinShader("Internal-Halo.shader")))
            if (Zentro::Material* material = Zentro::Material::CreateMaterial(shader, kHiddenEngineObject))
                gHaloMaterialID = material->GetInstanceID();
}

void HaloManager::JoinKeptSources()
{
    // Once, at the first draw: the level's managers take their slots after they are loaded.
    if (m_JoinedKeptSources)
        return;
    m_JoinedKeptSources = true;
    std::vector<Object*> sources;
    Object::FindAllDerivedObjects(Halo::kClassID, &sources, false);
    for (Object* object : sources)
        static_cast<Halo*>(object)->RejoinManager(*this);
    // Emptied before reuse, so that no Halo pointer can remain to be cast to Light below.
    sources.clear();
    Object::FindAllDerivedObjects(Light::kClassID, &sources, false);
    for (Object* object : sources)
        static_cast<Light*>(object)->RejoinHaloManager(*this);
}

// Returns the existing handle when it already belongs to this manager, so repeated calls add no
// second record. Otherwise the old record is given up first. The new record holds no source data
// until UpdateHalo is called.
int32_t HaloSourceHandle::Acquire(HaloManager& manager)
{
    if (handle != 0 && managerID == manager.GetInstanceID())
        return handle;
    Release();
    handle = manager.AddHalo();
    managerID = manager.GetInstanceID();
    return handle;
}

// The manager is looked up by ID, not kept as a pointer, since it may be gone before its sources.
// The handle is cleared in either case, so a second call does nothing.
void HaloSourceHandle::Release()
{
    if (handle != 0)
        if (auto* manager = dynamic_cast<HaloManager*>(InstanceIDToObject(managerID)))
            manager->DeleteHalo(handle);
    handle = 0;
    managerID = 0;
}

// Handle numbers start at 1 in every manager, so the number alone can't tell whose record it is;
// the manager's ID decides.
bool HaloSourceHandle::IsStale(const HaloManager& manager) const
{
    return handle != 0 && managerID != manager.GetInstanceID();
}

int32_t HaloManager::AddHalo()
{
    Record record;
    // Records stay in ascending handle order, so the last one plus 1 is unique among the live
    // ones, and 0 stays free to mean "no record". A number can return: with 1, 2, 3 present,
    // deleting 3 makes the next handle 3 again.
    record.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(record);
    return record.handle;
}

// A linear search; an unknown handle is ignored.
void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layers)
{
    for (Record& record : m_Halos)
        if (record.handle == handle)
        {
            record.position = position;
            record.color = color;
            record.size = size;
            record.layers = layers;
            return;
        }
}

void HaloManager::DeleteHalo(int32_t handle)
{
    auto at = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const Record& r) { return r.handle == handle; });
    // Erasing in place keeps the order AddHalo relies on; swapping with the last record would
    // break it.
    if (at != m_Halos.end())
        m_Halos.erase(at);
}

size_t HaloManager::RenderHalos()
{
    // Must come before the empty check, because the list may get its first records here.
    JoinKeptSources();
    Zentro::Material* material = GetHaloMaterial();
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (m_Halos.empty() || material == nullptr || camera == nullptr)
        return 0;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return 0;
    // The cap applies before culling: records past the first kMaxHalos are not drawn even if
    // earlier ones are culled.
    const size_t n = std::min(m_Halos.size(), kMaxHalos);
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    if (!vbo.GetChunk(kHaloChannels, uint32_t(kVerticesPerHalo * n), 0, kRenderModeStrip, &vertices, nullptr) ||
        vertices == nullptr)
        return 0;
    const uint32_t mask = camera->GetCullingMask();
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    auto* out = static_cast<HaloVertex*>(vertices);
    size_t written = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Record& record = m_Halos[i];
        const Vector3f p = worldToCamera.MultiplyPoint3(record.position);
        const float s = record.size;
        // Drops halos behind the camera or closer than their own size, and those on layers the
        // camera doesn't show. It also keeps the fade factor below from going negative.
        if (p.z > -s || (record.layers & mask) == 0)
            continue;
        ColorRGBA32 color = record.color;
        if (p.z > -2.0f * s)
        {
            // Alpha is scaled along with the colour. With a factor of 128, a channel of 128
            // becomes (128 * 128) >> 8 = 64.
            const uint32_t g = uint32_t(HaloColorFactor(p.z, s));
            color = ColorRGBA32(uint8_t((color.r * g) >> 8), uint8_t((color.g * g) >> 8), uint8_t((color.b * g) >> 8),
                                uint8_t((color.a * g) >> 8));
        }
        // The camera looks along negative z, so adding a third of the size moves the centre
        // towards it and makes the fan a shallow cone.
        const HaloVertex centre{p.x, p.y, p.z + 0.333f * s, color, 0.5f, 0.5f};
        const HaloVertex ring[8] = {
            {p.x - s, p.y, p.z, color, 0.0f, 0.5f},     {p.x - s, p.y - s, p.z, color, 0.0f, 0.0f},
            {p.x, p.y - s, p.z, color, 0.5f, 0.0f},     {p.x + s, p.y - s, p.z, color, 1.0f, 0.0f},
            {p.x + s, p.y, p.z, color, 1.0f, 0.5f},     {p.x + s, p.y + s, p.z, color, 1.0f, 1.0f},
            {p.x, p.y + s, p.z, color, 0.5f, 1.0f},     {p.x - s, p.y + s, p.z, color, 0.0f, 1.0f},
        };
        // A fan around the raised centre as one strip, opened and closed with a repeated centre so
        // that successive halos join through degenerate triangles.
        HaloVertex* v = out + written * kVerticesPerHalo;
        *v++ = centre;
        // Nine steps for eight ring points: k = 8 wraps to ring[0] and closes the fan.
        for (int k = 0; k < 9; ++k)
        {
            *v++ = centre;
            *v++ = ring[k % 8];
        }
        *v++ = centre;
        *v++ = centre;
        ++written;
    }
    // The chunk was reserved for n halos, and culling may have left fewer, so the count actually
    // written is given back. This comes before the early return so that the chunk is released even
    // when nothing is drawn.
    vbo.ReleaseChunk(uint32_t(kVerticesPerHalo * written), 0);
    if (written == 0)
        return 0;
    // The vertices are already in view space, so view and world must both be identity for the
    // draw; the previous matrices are put back afterwards.
    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    device.SetWorldMatrix(identity.GetPtr());
    if (const ChannelBindings* channels = material->SetPassWithShader(0, shader, 0))
        vbo.DrawChunk(*channels, uint32_t(19 * written));
    RestoreDeviceMatrices(saved);
    return written;
}

// ---- Halo ----

Halo::Halo(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Halo::~Halo()
{
    m_Handle.Release();
}

void Halo::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "Halo", static_cast<int32_t>(sizeof(Halo)),
                         &Object::ProduceInstance<Halo>, false);
}

void Halo::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler,
                                               kMessageParameterInt);
}

void Halo::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

template <class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.Transfer(m_Color, "m_Color", kSceneFieldFlags);
    transfer.Transfer(m_Size, "m_Size", kSceneFieldFlags);
}
ZENTRO_IMPLEMENT_TRANSFER(Halo)

void Halo::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    // A halo without a record is left alone here; it gets one in AddToManager.
    if ((mode & kLoadedFromFile) == 0 && m_Handle.handle != 0)
        UpdateHaloRecord();
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    m_Handle.Acquire(*manager);
    UpdateHaloRecord();
}

void Halo::RemoveFromManager()
{
    m_Handle.Release();
}

// Moves a halo registered with another manager over to this one. A halo with no record isn't
// stale, so one that was never added or was removed stays out.
void Halo::RejoinManager(HaloManager& manager)
{
    if (m_Handle.IsStale(manager))
    {
        m_Handle.Acquire(manager);
        UpdateHaloRecord();
    }
}

void Halo::UpdateHaloRecord()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr || m_Handle.handle == 0)
        return;
    // Returns the same handle unless the current manager has changed, in which case the record
    // moves to it before being filled.
    m_Handle.Acquire(*manager);
    // Without a game object or transform the halo is placed at the world origin.
    Vector3f position(0, 0, 0);
    if (Zentro::GameObject* gameObject = GetGameObject())
        if (auto* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)))
            position = transform->GetPosition();
    manager->UpdateHalo(m_Handle.handle, position, m_Color, m_Size, LayerBit(*this));
}

// ---- HaloLayer ----

void HaloLayer::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "HaloLayer", static_cast<int32_t>(sizeof(HaloLayer)),
                         &Object::ProduceInstance<HaloLayer>, false);
}
