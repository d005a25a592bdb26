/*
 * Turns flare sources into camera-facing quads that fade in and out per camera. A LensFlare takes
 * a handle from AddFlare and pushes its state through UpdateFlareRecord; a FlareLayer registers
 * its camera, which gets one fade value per record, at the record's index. RenderFlares first
 * moves the current camera's fades in UpdateVisibility, then draws the used records above zero
 * through Flare::DrawElements. FlareManager::Get makes the shared gFlareManager and Cleanup frees
 * it, so teardown code tests the pointer instead of calling Get, which would make it again.
 */
#include "Runtime/Camera/Flare.h"

#include <algorithm>
#include <cmath>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kSceneFieldFlags = 2048;
constexpr int32_t kHiddenEngineObject = 13;
constexpr uint32_t kFlareChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// Every 4 vertices one quad through the device's shared quad index list.
constexpr int32_t kRenderModeQuads = 2;

struct FlareVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

struct BitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32", 0x400001);
    }
};

Transform* TransformOf(const Zentro::Component& component)
{
    Zentro::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))
                                 : nullptr;
}

// Gives the component's layer as a one-bit mask: layer 5 gives 32. A layer of 32 or more gives 0,
// because shifting a 32-bit value that far is undefined, and UpdateVisibility skips such a record.
uint32_t LayerBit(const Zentro::Component& component)
{
    const Zentro::GameObject* gameObject = component.GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    return layer < 32 ? 1u << layer : 0u;
}

// A handle of -1 means the component holds no record. Without the test, UpdateFlareRecord would
// call FlareManager::Get and could create the manager just for this message.
void OnTransformChangedHandler(Object* receiver, int32_t, MessageData*)
{
    auto* flare = static_cast<LensFlare*>(receiver);
    if (flare->GetHandle() != -1)
        flare->UpdateFlareRecord();
}

Camera* CameraOf(const Zentro::Component& component)
{
    Zentro::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID)) : nullptr;
}

FlareManager* gFlareManager = nullptr;
}

template <class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", kSceneFieldFlags);
    transfer.Transfer(m_Position, "m_Position", kSceneFieldFlags);
    transfer.Transfer(m_Size, "m_Size", kSceneFieldFlags);
    transfer.Transfer(m_Color, "m_Color", kSceneFieldFlags);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

// Layouts 0 and 1 are fixed cuts with image 0 across the top half; other values cut a square grid.
// The index is not clamped: rows run on past t = 1 after a layout's last image.
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t k, float hx, float hy)
{
    if (layout == 0)
    {
        if (k == 0)
            return {hx, 1 - hx, hy, 0.5f - hy};
        // Images 1 to 4 fill the lower half, two across. Image 4 has c = 1 and r = 1, so before
        // the inset it covers u 0.5 to 1 and t 0.75 to 1.
        const float c = float((k - 1) % 2), r = float((k - 1) / 2);
        return {0.5f * c + hx, 0.5f * (c + 1) - hx, 0.5f + 0.25f * r + hy, 0.5f + 0.25f * (r + 1) - hy};
    }
    if (layout == 1)
    {
        if (k == 0)
            return {0, 1 - hx, 0, 0.5f - hy};
        if (k == 1)
            return {0, 0.5f - hx, 0.5f, 0.75f - hy};
        if (k == 2)
            return {0, 0.5f - hx, 0.75f, 1 - hy};
        // Images 3 to 10 fill the lower right quarter, two across and four down. Image 10 has c =
        // 1 and r = 3: u 0.75 to 1 and t 0.875 to 1 before the inset.
        const float c = float((k - 3) % 2), r = float((k - 3) / 2);
        return {0.5f + 0.25f * c + hx, 0.5f + 0.25f * (c + 1) - hx, 0.5f + 0.125f * r + hy,
                0.5f + 0.125f * (r + 1) - hy};
    }
    // The grid has layout - 1 images a side: layout 3 gives 2 by 2, with image 3 at the lower
    // right. The lower limit of 1 keeps a negative layout from wrapping to a huge unsigned
    // divisor.
    const uint32_t n = uint32_t(std::max(layout - 1, 1));
    const float c = float(k % n), r = float(k / n), size = float(n);
    return {c / size + hx, (c + 1) / size - hx, r / size + hy, (r + 1) / size - hy};
}

// ---- Flare ----

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void Flare::RegisterClassInfo()
{
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "Flare", static_cast<int32_t>(sizeof(Flare)),
                         &Object::ProduceInstance<Flare>, false);
}

void Flare::Reset()
{
    NamedObject::Reset();
    m_Elements.assign(1, FlareElement());
    m_FlareTexture = PPtr<Texture>();
    m_TextureLayout = 0;
    m_UseFog = true;
}

template <class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", kSceneFieldFlags);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", kSceneFieldFlags);
    transfer.Transfer(m_Elements, "m_Elements", kSceneFieldFlags);
    transfer.Transfer(m_UseFog, "m_UseFog");
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(Flare)

void Flare::OnLoadedOrCreated(int32_t mode)
{
    NamedObject::OnLoadedOrCreated(mode);
    // Negative means not measured yet. DrawElements measures on its next call, so a newly loaded
    // texture reference does not keep the old texture's inset.
    m_HalfTexelX = m_HalfTexelY = -1.0f;
    // DrawElements asks for all its quads in a single chunk, and 16380 elements already need 65520
    // vertices. A longer list is emptied as a whole, not cut short, so the flare then draws
    // nothing.
    if (m_Elements.size() > kMaxElements)
    {
        ZENTRO_REPORT(FormatString("Flare '%s' is refused: %zu elements, at most %zu can be drawn", GetName(),
                                   m_Elements.size(), kMaxElements),
                      kLogModeError, GetInstanceID());
        m_Elements.clear();
    }
}

// Builds four camera-space vertices per element and draws them all in one call. The brightness
// passed in already includes the camera's fade; fog lowers it further, and the element's flags
// decide whether it scales size, colour, both or neither.
void Flare::DrawElements(const Vector3f& viewPosition, float brightness, const ColorRGBAf& sourceColor,
                         const ChannelBindings& channels)
{
    if (m_HalfTexelX < 0.0f)
    {
        const Texture* texture = m_FlareTexture.Resolve();
        m_HalfTexelX = texture != nullptr ? texture->GetTexelSizeX() * 0.5f : 0.0f;
        m_HalfTexelY = texture != nullptr ? texture->GetTexelSizeY() * 0.5f : 0.0f;
    }
    if (m_Elements.empty())
        return;
    // The unit direction from the view axis to the flare turns the rotating elements. Close to the
    // axis the length is too small to divide by, so the direction stays (1, 0).
    float dx = 1.0f, dy = 0.0f;
    const float lengthSquared = viewPosition.x * viewPosition.x + viewPosition.y * viewPosition.y;
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = viewPosition.x / length, dy = viewPosition.y / length;
    }
    if (m_UseFog)
        if (const RenderSettings* settings = GetRenderSettings())
            brightness *= 1.0f - settings->CalcFogFactor(viewPosition.z);

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* memory = nullptr;
    const uint32_t vertexCount = uint32_t(4 * m_Elements.size());
    if (!vbo.GetChunk(kFlareChannels, vertexCount, 0, kRenderModeQuads, &memory, nullptr) || memory == nullptr)
        return;
    auto* out = static_cast<FlareVertex*>(memory);
    for (const FlareElement& element : m_Elements)
    {
        const FlareImageRect r = GetFlareImageRect(m_TextureLayout, element.m_ImageIndex, m_HalfTexelX, m_HalfTexelY);
        // Scaling by depth keeps the size on screen constant under a perspective view. z is
        // negative in front, and so is s: at z = -10, size 1 and no zoom, s is -0.1, so the first
        // vertex (cx - a, cy - b) lands at the upper right and takes u1 and the top edge t0.
        const float s = (element.m_Zoom ? 0.01f * brightness : 0.01f) * viewPosition.z * element.m_Size;
        // The corners are (a, b) and its quarter turns around the centre. Unrotated they lie about
        // 1.414 s away; the factor 1.4 nearly keeps that size while the first corner points away
        // from the view axis along (dx, dy).
        const float a = element.m_Rotate ? 1.4f * s * dx : s;
        const float b = element.m_Rotate ? 1.4f * s * dy : s;
        // Position 0 puts the element on the flare, 1 on the view axis and larger values beyond
        // it: with x = 4, position 1.5 gives cx = -2.
        const float cx = viewPosition.x * (1.0f - element.m_Position);
        const float cy = viewPosition.y * (1.0f - element.m_Position);
        ColorRGBAf c = element.m_Color;
        // m_Fade matters only together with m_UseLightColor; an element with its own colour is
        // always scaled by brightness, alpha included.
        if (element.m_UseLightColor)
        {
            c = ColorRGBAf(c.r * sourceColor.r, c.g * sourceColor.g, c.b * sourceColor.b, c.a * sourceColor.a);
            if (element.m_Fade)
                c = ColorRGBAf(c.r * brightness, c.g * brightness, c.b * brightness, c.a * brightness);
        }
        else
            c = ColorRGBAf(c.r * brightness, c.g * brightness, c.b * brightness, c.a * brightness);
        const ColorRGBA32 color = ColorToBytes(c.r, c.g, c.b, c.a);
        const float z = viewPosition.z;
        *out++ = FlareVertex{cx - a, cy - b, z, color, r.u1, 1 - r.t0};
        *out++ = FlareVertex{cx + b, cy - a, z, color, r.u0, 1 - r.t0};
        *out++ = FlareVertex{cx + a, cy + b, z, color, r.u0, 1 - r.t1};
        *out++ = FlareVertex{cx - b, cy + a, z, color, r.u1, 1 - r.t1};
    }
    vbo.ReleaseChunk(vertexCount, 0);
    vbo.DrawChunk(channels, uint32_t(2 * m_Elements.size()));
}

// ---- FlareManager ----

FlareManager& FlareManager::Get()
{
    if (gFlareManager == nullptr)
        gFlareManager = new FlareManager();
    gFlareManager->GetMaterial();
    return *gFlareManager;
}

FlareManager* FlareManager::GetIfExists()
{
    return gFlareManager;
}

void FlareManager::Cleanup()
{
    if (gFlareManager == nullptr)
        return;
    // The material goes while the manager still holds its ID. Nulling the pointer afterwards lets
    // components that outlive the manager skip their own removal.
    if (Object* material = InstanceIDToObject(gFlareManager->m_MaterialID))
        Object::DestroyObject(material);
    delete gFlareManager;
    gFlareManager = nullptr;
}

// The material is kept by instance ID, not by pointer, so one destroyed elsewhere shows up as a
// failed lookup and is made again. A missing shader gives null and leaves the ID at 0, so the next
// call retries.
Zentro::Material* FlareManager::GetMaterial()
{
    if (m_MaterialID != 0)
        if (auto* material = dynamic_cast<Zentro::Material*>(InstanceIDToObject(m_MaterialID)))
            return material;
    m_MaterialID = 0;
    auto* shader = dynamic_cast<Shader*>(GetBuiltinShader("Internal-Flare.shader"));
    if (shader == nullptr)
        return nullptr;
    Zentro::Material* material = Zentro::Material::CreateMaterial(shader, kHiddenEngineObject);
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Reuses the first free slot or appends one. The handle indexes both m_Records and every camera's
// fade list, so the lists must grow together with the records.
int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (!m_Records[i].used)
        {
            m_Records[i].used = true;
            // Without this, the new flare would start at the fade its slot's former flare had
            // reached and show at once.
            for (auto& [camera, fades] : m_Cameras)
                fades[i] = 0.0f;
            return int32_t(i);
        }
    m_Records.push_back(Record());
    for (auto& [camera, fades] : m_Cameras)
        fades.push_back(0.0f);
    return int32_t(m_Records.size() - 1);
}

// An unknown handle, -1 included, is ignored. With directional set, position holds the direction
// the light travels, so the source lies towards its negative.
void FlareManager::UpdateFlare(int32_t handle, PPtr<Flare> flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers)
{
    if (handle < 0 || size_t(handle) >= m_Records.size())
        return;
    Record& record = m_Records[size_t(handle)];
    record.flare = flare;
    record.position = position;
    record.directional = directional;
    record.brightness = brightness;
    record.color = color;
    record.layerMask = layerMask;
    record.ignoreLayers = ignoreLayers;
}

// Only marks the slot free; erasing it would shift the later records and leave their handles
// pointing at the wrong flares.
void FlareManager::DeleteFlare(int32_t handle)
{
    if (handle >= 0 && size_t(handle) < m_Records.size())
        m_Records[size_t(handle)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    m_Cameras[camera.GetInstanceID()].assign(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    RemoveCamera(camera.GetInstanceID());
}

void FlareManager::RemoveCamera(int32_t cameraInstanceID)
{
    m_Cameras.erase(cameraInstanceID);
}

const std::vector<float>* FlareManager::GetFades(const Camera& camera) const
{
    auto found = m_Cameras.find(camera.GetInstanceID());
    return found != m_Cameras.end() ? &found->second : nullptr;
}

void FlareManager::UpdateVisibility(Camera& camera)
{
    auto found = m_Cameras.find(camera.GetInstanceID());
    if (found == m_Cameras.end())
        return;
    std::vector<float>& fades = found->second;
    const TimeManager* time = GetTimeManager();
    // The world counts as playing at all times.
    const float step = 3.0f * (time != nullptr ? time->GetDeltaTime() : 1.0f);
    const float far = camera.GetFar();
    const Transform* cameraTransform = TransformOf(camera);
    const Vector3f eye = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    GameManager* physics = GetManagerSlot(kPhysicsManagerSlot);
    for (size_t i = 0; i < m_Records.size() && i < fades.size(); ++i)
    {
        const Record& record = m_Records[i];
        // layerMask is the flare's own layer, so a flare on a layer it ignores is not tested. A
        // newly appended record ignores all layers and is passed over until UpdateFlare fills it
        // in.
        if (!record.used || (record.layerMask & ~record.ignoreLayers) == 0)
            continue;
        float target = 1.0f;
        Vector3f viewport;
        // A directional source has no place, so the point tested lies near the eye in the source's
        // direction, and the far plane does not apply.
        if (record.directional)
            viewport = camera.WorldToViewportPoint(eye - record.position);
        else
        {
            viewport = camera.WorldToViewportPoint(record.position);
            if (viewport.z >= far)
                target = 0.0f;
        }
        if (target > 0.0f && !(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
            target = 0.0f;
        if (target > 0.0f && physics != nullptr)
        {
            Vector3f direction;
            float distance;
            if (record.directional)
            {
                direction = -record.position;
                distance = 10000.0f;
            }
            else
            {
                direction = record.position - eye;
                distance = Magnitude(direction);
            }
            // A flare exactly at the eye has no direction to normalise; it casts no ray and keeps
            // its target.
            const float length = Magnitude(direction);
            if (length > 0.0f)
            {
                direction = direction / length;
                // Layers in ignoreLayers do not block the ray: the value 6 from LensFlare::Reset
                // lets it pass through layers 1 and 2.
                if (physics->RaycastTest(Ray(eye, direction), distance, ~record.ignoreLayers))
                    target = 0.0f;
            }
        }
        // Fading in takes a third of a second and fading out twice that: at 0.02 s a frame step is
        // 0.06, so 17 frames in and 34 out. Without a time manager step is 3, and a fade reaches
        // its target in one call.
        float& f = fades[i];
        if (target > f)
            f = std::min(f + step, 1.0f);
        else if (target < f)
            f = std::max(f - step / 2.0f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    Zentro::Material* material = GetMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    RenderManager* renderManager = GetRenderManagerPtr();
    Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
    if (shader == nullptr || camera == nullptr)
        return;
    const float nearPlane = camera->GetNear();
    // The fades move before they are read, so a flare that comes into view is drawn in the same
    // call. A camera without a fade list leaves below, before the device matrices are touched.
    UpdateVisibility(*camera);
    auto found = m_Cameras.find(camera->GetInstanceID());
    if (found == m_Cameras.end())
        return;
    const std::vector<float>& fades = found->second;

    // DrawElements writes camera-space vertices, so view and world must be identity while drawing.
    // The loop skips records but does not return, so the restore at the end is reached.
    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
    device.SetWorldMatrix(identity.GetPtr());
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    const int32_t flareTexture = FastPropertyName::Init("_FlareTexture");
    const Texture* previous = nullptr;
    const ChannelBindings* channels = nullptr;
    for (size_t i = 0; i < m_Records.size() && i < fades.size(); ++i)
    {
        const Record& record = m_Records[i];
        if (!record.used || fades[i] <= 0.0f)
            continue;
        Flare* flare = record.flare.Resolve();
        if (flare == nullptr)
            continue;
        // A directional flare is placed at twice the near distance from the eye, 0.6 units for a
        // near plane of 0.3, without the camera's translation. Its quads scale with depth, so this
        // choice does not change their size on screen.
        const Vector3f p = record.directional
                               ? worldToCamera.MultiplyVector3(-(record.position * (2.0f * nearPlane)))
                               : worldToCamera.MultiplyPoint3(record.position);
        Texture* texture = flare->GetFlareTexture().Resolve();
        if (texture == nullptr)
            continue;
        // The texture goes into the global properties before the pass is applied, so a change of
        // texture needs the pass again. Consecutive records with the same texture share one.
        if (texture != previous)
        {
            if (ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties())
                globals->SetTexture(flareTexture, texture);
            channels = material->SetPassWithShader(0, shader, 0);
            previous = texture;
        }
        if (channels != nullptr)
            flare->DrawElements(p, fades[i] * record.brightness, record.color, *channels);
    }
    RestoreDeviceMatrices(saved);
}

// ---- LensFlare ----

LensFlare::LensFlare(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

LensFlare::~LensFlare()
{
    if (m_Handle != -1 && gFlareManager != nullptr)
        gFlareManager->DeleteFlare(m_Handle);
}

void LensFlare::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "LensFlare", static_cast<int32_t>(sizeof(LensFlare)),
                         &Object::ProduceInstance<LensFlare>, false);
}

void LensFlare::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler,
                                               kMessageParameterInt);
}

void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Flare = PPtr<Flare>();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

template <class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.Transfer(m_Flare, "m_Flare", kSceneFieldFlags);
    transfer.Transfer(m_Color, "m_Color", kSceneFieldFlags);
    transfer.Transfer(m_Brightness, "m_Brightness");
    // The local starts from the current mask so that writing saves it, and is copied back so that
    // reading loads it.
    BitField ignore;
    ignore.m_Bits = m_IgnoreLayers;
    transfer.Transfer(ignore, "m_IgnoreLayers");
    m_IgnoreLayers = ignore.m_Bits;
    transfer.Transfer(m_Directional, "m_Directional");
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(LensFlare)

void LensFlare::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    // A component without a record has nothing to refresh; AddToManager writes the record once it
    // has taken a handle.
    if ((mode & kLoadedFromFile) == 0 && m_Handle != -1)
        UpdateFlareRecord();
}

void LensFlare::AddToManager()
{
    m_Handle = FlareManager::Get().AddFlare();
    // A reused slot still holds the former flare's values, so they are overwritten at once.
    UpdateFlareRecord();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1 && gFlareManager != nullptr)
        gFlareManager->DeleteFlare(m_Handle);
    // Without a handle, later transform messages and the destructor leave the slot alone, which
    // may by then belong to another flare.
    m_Handle = -1;
}

// Copies the component's state into its record. The setters change only the component, so their
// values are not drawn until this runs again. A directional flare stores its forward axis instead
// of its position.
void LensFlare::UpdateFlareRecord()
{
    Vector3f position(0, 0, 0);
    if (Transform* transform = TransformOf(*this))
        position = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    FlareManager::Get().UpdateFlare(m_Handle, m_Flare, position, m_Directional, m_Brightness, m_Color,
                                    LayerBit(*this), m_IgnoreLayers);
}

// ---- FlareLayer ----

// A Behaviour starts enabled.
FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

FlareLayer::~FlareLayer()
{
    if (m_CameraID != 0 && gFlareManager != nullptr)
        gFlareManager->RemoveCamera(m_CameraID);
}

void FlareLayer::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "FlareLayer", static_cast<int32_t>(sizeof(FlareLayer)),
                         &Object::ProduceInstance<FlareLayer>, false);
}

void FlareLayer::AddToManager()
{
    // A layer on an object without a camera registers nothing and keeps the ID 0, which
    // RemoveFromManager and the destructor read as nothing to undo.
    if (Camera* camera = CameraOf(*this))
    {
        FlareManager::Get().AddCamera(*camera);
        m_CameraID = camera->GetInstanceID();
    }
}

void FlareLayer::RemoveFromManager()
{
    if (m_CameraID != 0 && gFlareManager != nullptr)
        gFlareManager->RemoveCamera(m_CameraID);
    m_CameraID = 0;
}

// A disabled FlareLayer counts as none, and so does a camera without a game object.
bool HasEnabledFlareLayer(const Camera& camera)
{
    Zentro::GameObject* gameObject = camera.GetGameObject();
    if (gameObject == nullptr)
        return false;
    auto* layer = static_cast<FlareLayer*>(gameObject->FindComponentExactClass(FlareLayer::kClassID));
    return layer != nullptr && layer->GetEnabled();
}
