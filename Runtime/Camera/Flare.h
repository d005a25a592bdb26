#pragma once
// Lens flares. A Flare asset (class 121) is a row of textured quads cut from one texture, laid on
// the line from the flare's screen position through the screen centre. Sources (the LensFlare
// component, lights with a flare) each own a record of the process-wide FlareManager; every camera
// with an enabled FlareLayer keeps a fade value per record, tests each flare for visibility (in the
// view, nearer than the far plane, not hidden behind physics geometry), fades, and draws those
// above zero after its scene. Main thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"

class Camera;
class Texture;
struct ChannelBindings;
namespace Zentro
{
class Material;
}

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1, 1, 1, 0};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An image of a flare texture: u0..u1 across (0 left), t0..t1 down (0 top).
struct FlareImageRect
{
    float u0, u1, t0, t1;
};
// The rectangle of image index of a texture cut by layout, inset by the half texel (hx, hy).
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t index, float hx, float hy);

class Flare : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kFlare;
    // Four vertices an element in one dynamic-buffer call, which takes at most this many quads.
    static constexpr size_t kMaxElements = 16380;

    Flare(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    // viewPosition in camera space (z negative in front); the caller applied the flare pass and
    // loaded an identity view matrix.
    void DrawElements(const Vector3f& viewPosition, float brightness, const ColorRGBAf& sourceColor,
                      const ChannelBindings& channels);

    PPtr<Texture> GetFlareTexture() const { return m_FlareTexture; }
    void SetFlareTexture(PPtr<Texture> texture) { m_FlareTexture = texture; }
    void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
    void SetUseFog(bool fog) { m_UseFog = fog; }
    std::vector<FlareElement>& GetElements() { return m_Elements; }

    static void RegisterClassInfo();

protected:
    ~Flare() override = default;

private:
    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
    float m_HalfTexelX = -1.0f;
    float m_HalfTexelY = -1.0f;
};

class FlareManager
{
public:
    struct Record
    {
        ColorRGBAf color;
        Vector3f position{0, 0, 0};
        PPtr<Flare> flare;
        uint32_t layerMask = 0xFFFFFFFFu;
        uint32_t ignoreLayers = 0xFFFFFFFFu;
        float brightness = 0.0f;
        bool directional = false;
        bool used = true;
    };

    static FlareManager& Get();
    // The instance when it exists, without making it or its material.
    static FlareManager* GetIfExists();

    int32_t AddFlare();
    void UpdateFlare(int32_t handle, PPtr<Flare> flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers);
    void DeleteFlare(int32_t handle);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RemoveCamera(int32_t cameraInstanceID);
    // Visibility, fade and drawing for the render manager's current camera.
    void RenderFlares();
    // The fade step of RenderFlares for one camera (nothing when it has no fade values).
    void UpdateVisibility(Camera& camera);

    const std::vector<Record>& GetRecords() const { return m_Records; }
    // The camera's fade values, or null when it has none.
    const std::vector<float>* GetFades(const Camera& camera) const;
    // Drops every record, camera and the material (tests, shut-down).
    static void Cleanup();

private:
    FlareManager() = default;
    Zentro::Material* GetMaterial();

    std::map<int32_t, std::vector<float>> m_Cameras;
    std::vector<Record> m_Records;
    int32_t m_MaterialID = 0;
};

class LensFlare : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kLensFlare;

    LensFlare(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override;
    void RemoveFromManager() override;

    // The record follows the transform (also when it moves).
    void UpdateFlareRecord();
    int32_t GetHandle() const { return m_Handle; }
    void SetFlare(PPtr<Flare> flare) { m_Flare = flare; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    void SetBrightness(float brightness) { m_Brightness = brightness; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    void SetDirectional(bool directional) { m_Directional = directional; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~LensFlare() override;

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1, 1, 1, 0};
    float m_Brightness = 1.0f;
    uint32_t m_IgnoreLayers = 6;
    bool m_Directional = false;
    int32_t m_Handle = -1;
};

class FlareLayer : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kFlareLayer;

    FlareLayer(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClassInfo();

protected:
    ~FlareLayer() override;

private:
    // The camera given to the manager, so that it can be taken back also while the object dies.
    int32_t m_CameraID = 0;
};

// True when the camera's game object has an enabled FlareLayer.
bool HasEnabledFlareLayer(const Camera& camera);
