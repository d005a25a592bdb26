#pragma once
// A material binds a shader to saved property values. At run time it builds a property sheet from
// the shader's default properties overlaid with its saved values, and drawing applies one pass of
// the shader with that sheet. Setters change the sheet at once and the saved value where a saved
// entry exists. Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

struct Matrix4x4f;
class Shader;
class Texture;
struct ChannelBindings;
namespace ShaderLang
{
class PropertySheet;
}

namespace Zentro
{
class Material;

// The saved values of a material, keyed by property ID; colours in gamma space.
class ZentroPropertySheet
{
public:
    struct ZentroTexEnv
    {
        PPtr<Texture> m_Texture;
        Vector2f m_Scale{1.0f, 1.0f};
        Vector2f m_Offset{0.0f, 0.0f};
        float m_Rotation = 0.0f; // in memory only
    };

    // Adds what the saved maps lack from the shader's defaults, never overwriting.
    void AddDefaultsFromShader(const ShaderLang::PropertySheet& defaults);
    // Writes the saved values of the properties the sheet already has.
    void ApplyToSheet(ShaderLang::PropertySheet& sheet) const;
    void Clear();

    std::map<int32_t, ZentroTexEnv> m_TexEnvs;
    std::map<int32_t, float> m_Floats;
    std::map<int32_t, ColorRGBAf> m_Colors;

    ZENTRO_DECLARE_TRANSFER_STRUCT(ZentroPropertySheet)
};

class Material : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kMaterial;

    Material(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    int32_t GetMemoryFootprint() const override;

    // m_Shader, or the default shader when none.
    Shader* GetShader() const;
    void SetShader(Shader* shader);
    void BuildProperties();
    // Releases the cached sheet; the next use builds it again.
    void ClearCachedSheet();
    ShaderLang::PropertySheet* GetProperties();
    // Render loops ask the cache for what setting a pass of this material reads a few draws ahead,
    // in steps, each finding its addresses in what the step before fetched: the built property
    // sheet (once the material itself is fetched), then the sheet's first and last vector and
    // texture entries (a kind with one or two entries, as most shaders' textures, is fetched
    // whole). Nothing without a sheet.
    void PrefetchProperties() const;
    void PrefetchPropertyEntries() const;

    // Null, drawing nothing, when the indices name no pass (reported once per material).
    const ChannelBindings* SetPass(int32_t pass, int32_t subShader = 0);
    const ChannelBindings* SetPassWithShader(int32_t pass, Shader* shader, int32_t subShader);
    int32_t GetPassCount();
    int32_t GetRenderQueue();
    bool HasProperty(int32_t id);

    ColorRGBAf GetColor(int32_t id);
    Texture* GetTexture(int32_t id) const;
    void SetFloat(int32_t id, float value);
    void SetColor(int32_t id, const ColorRGBAf& color);
    void SetColorIndexed(int32_t id, int32_t component, float value);
    void SetMatrix(int32_t id, const Matrix4x4f& matrix);
    void SetTexture(int32_t id, Texture* texture);
    void SetTextureScaleOffsetElement(int32_t id, int32_t element, float value);
    void SetTextureRotation(int32_t id, float degrees);

    const ZentroPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    ZentroPropertySheet& GetWritableSavedProperties() { return m_SavedProperties; }
    const PPtr<Shader>& GetShaderPPtr() const { return m_Shader; }
    int32_t GetOwnerRenderer() const { return m_OwnerRenderer; }
    bool IsLinkedToShader() const { return m_ShaderLink.IsLinked(); }

    // A new material with the shader's defaults (scripts pass hide flags 0, engine code 13).
    static Material* CreateMaterial(Shader* shader, int32_t hideFlags);
    // The material's copy for the renderer (made once; " (Instance)" appended to the name).
    static Material* GetInstantiatedMaterial(Material* material, Object* renderer, bool quiet);
    // The material of empty material slots: no shader, so it draws with the default shader.
    static Material* GetDefaultMaterial();
    // Every loaded material's sheet released (shut-down).
    static void ClearAllCachedSheets();

    static void RegisterClassInfo();

protected:
    ~Material() override;
    // The object GetInstantiatedMaterial fills as the renderer's copy: a plain material with a
    // fresh instance ID; a derived material makes its own kind.
    virtual Material* ProduceInstanceCopy();

private:
    void EnsureProperties();
    void UnlinkFromShader();
    void LinkToShader();

    PPtr<Shader> m_Shader;
    ShaderLang::PropertySheet* m_Properties = nullptr;
    int32_t m_RenderQueue = 2000;
    int32_t m_OwnerRenderer = 0;
    ZentroPropertySheet m_SavedProperties;
    ListNode<Material> m_ShaderLink;
    // The shader m_ShaderLink is in and its ID when linked (GetShader's answer while both hold).
    Shader* m_LinkedShader = nullptr;
    int32_t m_LinkedShaderID = 0;
    bool m_ReportedBadPass = false;
};
}

// The built-in material of that name (class 21), or null.
Zentro::Material* GetDefaultParticleMaterial(const std::string& name);
