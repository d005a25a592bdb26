/*
 * Keeps a material's saved properties apart from the sheet its shader draws with. The saved values
 * are what files hold, and they survive a change of shader. The sheet is made by the shader,
 * overlaid with the saved values and built when first needed. Setters write to the sheet and,
 * where the ID has one, to the saved entry. Saved colours stay as given, while the sheet holds
 * them converted for the active colour space. A build also enters the material in its shader's
 * list of users.
 */
#include "Runtime/Shaders/Material.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kHiddenEngineObject = 13;

// The sRGB curve, applied as a colour enters the sheet: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4,
// about 0.214. Values above 1 are not clamped but follow a plain power, which meets the curve at
// 1.
float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

// Takes sheet colours back for GetColor, 0.214 to about 0.5. Negative input becomes 0 here while
// GammaToLinear keeps it negative, so such values do not survive the round trip.
float LinearToGamma(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return 12.92f * c;
    if (c <= 1.0f)
        return 1.055f * std::pow(c, 0.41666f) - 0.055f;
    return std::pow(c, 0.41666f);
}

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// A property name in a file: its text, registered as an ID when read.
struct SavedPropertyName
{
    std::string name;
    ZENTRO_DECLARE_TRANSFER_STRUCT(FastPropertyName)
};
template <class TransferFunction>
void SavedPropertyName::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
}

// A saved texture environment as the file holds it (the rotation stays in memory).
struct SavedTexEnv
{
    PPtr<Texture> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    ZENTRO_DECLARE_TRANSFER_STRUCT(ZentroTexEnv)
};
template <class TransferFunction>
void SavedTexEnv::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Texture);
    TRANSFER(m_Scale);
    TRANSFER(m_Offset);
}

// One saved map in file form: pairs of (name, value) in key order, described as a "map".
template <class Value, class Stored, class TransferFunction, class ToFile, class FromFile>
void TransferSavedMap(std::map<int32_t, Stored>& data, const char* name, TransferFunction& transfer, ToFile toFile,
                      FromFile fromFile)
{
    // The map's integer keys are run-time IDs, so the file form is a vector of pairs that carry
    // the names instead.
    std::vector<std::pair<SavedPropertyName, Value>> pairs;
    if constexpr (!TransferFunction::IsReading())
    {
        pairs.reserve(data.size());
        for (const auto& [id, value] : data)
            pairs.emplace_back(SavedPropertyName{FastPropertyName::GetName(id)}, toFile(value));
    }
    transfer.TransferWithTypeString(pairs, name, "map");
    if constexpr (TransferFunction::IsReading())
    {
        // Reading replaces the whole map: entries the file does not hold are gone afterwards.
        data.clear();
        // The first pair of a name wins.
        for (auto& [key, value] : pairs)
            data.emplace(FastPropertyName::Init(key.name.c_str()), fromFile(value, Stored()));
    }
}

}

namespace Zentro
{
// --- Saved properties ---

template <class TransferFunction>
void ZentroPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Of the three maps only the textures hold object references, so this pass skips floats and
    // colours and needs no property names.
    if constexpr (TransferFunction::IsRemapping())
    {
        // Remapped texture references are stored back, as the shader reference is.
        for (auto& [id, texEnv] : m_TexEnvs)
            transfer.Transfer(texEnv.m_Texture, "m_Texture");
        return;
    }
    TransferSavedMap<SavedTexEnv>(
        m_TexEnvs, "m_TexEnvs", transfer,
        [](const ZentroTexEnv& value) { return SavedTexEnv{value.m_Texture, value.m_Scale, value.m_Offset}; },
        [](const SavedTexEnv& value, ZentroTexEnv entry) {
            // The entry arrives as a default ZentroTexEnv, so a rotation set before the read is
            // not carried over.
            entry.m_Texture = value.m_Texture;
            entry.m_Scale = value.m_Scale;
            entry.m_Offset = value.m_Offset;
            return entry;
        });
    TransferSavedMap<float>(
        m_Floats, "m_Floats", transfer, [](float value) { return value; }, [](float value, float) { return value; });
    TransferSavedMap<ColorRGBAf>(
        m_Colors, "m_Colors", transfer, [](const ColorRGBAf& value) { return value; },
        [](const ColorRGBAf& value, ColorRGBAf) { return value; });
}

void ZentroPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

// Fills gaps only: emplace and the count check leave an existing entry alone. Values already saved
// therefore win over the shader's defaults, and a second call with the same sheet adds nothing.
void ZentroPropertySheet::AddDefaultsFromShader(const ShaderLang::PropertySheet& defaults)
{
    for (const auto& [id, value] : defaults.GetFloats())
        m_Floats.emplace(id, value);
    // A texture has companion vectors in the sheet: for _MainTex these are _MainTex_ST and
    // _MainTex_TexelSize. Their IDs are gathered first so that the next loop does not save them as
    // colours.
    std::set<int32_t> companions;
    for (const auto& [id, entry] : defaults.GetTexEnvs())
    {
        const std::string name = FastPropertyName::GetName(id);
        companions.insert(FastPropertyName::Init((name + "_ST").c_str()));
        companions.insert(FastPropertyName::Init((name + "_TexelSize").c_str()));
    }
    for (const auto& [id, value] : defaults.GetVectors())
        if (companions.count(id) == 0)
            m_Colors.emplace(id, ColorRGBAf{value.x, value.y, value.z, value.w});
    for (const auto& [id, entry] : defaults.GetTexEnvs())
    {
        if (m_TexEnvs.count(id) != 0)
            continue;
        ZentroTexEnv saved;
        if (entry.texEnv != nullptr)
        {
            // Scale sits on the matrix diagonal, offset in its last column. The default texture
            // itself is not taken over; the saved entry keeps its initial reference.
            const Matrix4x4f& matrix = entry.texEnv->GetOwnMatrix();
            saved.m_Scale = Vector2f{matrix.Get(0, 0), matrix.Get(1, 1)};
            saved.m_Offset = Vector2f{matrix.Get(0, 3), matrix.Get(1, 3)};
        }
        m_TexEnvs.emplace(id, saved);
    }
}

// Walks the sheet, not the saved maps: a saved value the shader has no property for is skipped
// here but stays saved for a later shader. Each kind is gathered first and set afterwards, so the
// sheet does not change while its own map is being walked.
void ZentroPropertySheet::ApplyToSheet(ShaderLang::PropertySheet& sheet) const
{
    std::vector<std::pair<int32_t, float>> floats;
    for (const auto& [id, value] : sheet.GetFloats())
        if (auto saved = m_Floats.find(id); saved != m_Floats.end())
            floats.emplace_back(id, saved->second);
    for (const auto& [id, value] : floats)
        sheet.SetFloat(id, value);

    std::vector<std::pair<int32_t, Vector4f>> vectors;
    for (const auto& [id, value] : sheet.GetVectors())
        if (auto saved = m_Colors.find(id); saved != m_Colors.end())
        {
            ColorRGBAf c = saved->second;
            // Only what the sheet marks as a colour is converted; other vectors and the alpha pass
            // through unchanged.
            if (sheet.IsColor(id) && IsLinear())
                c = ColorRGBAf{GammaToLinear(c.r), GammaToLinear(c.g), GammaToLinear(c.b), c.a};
            vectors.emplace_back(id, Vector4f(c.r, c.g, c.b, c.a));
        }
    for (const auto& [id, value] : vectors)
        sheet.SetVector(id, value);

    std::vector<int32_t> textures;
    for (const auto& [id, entry] : sheet.GetTexEnvs())
        if (m_TexEnvs.count(id) != 0)
            textures.push_back(id);
    for (int32_t id : textures)
    {
        // The lookup cannot fail, as only IDs present in the map were gathered. Passing the
        // rotation along lets it outlast a rebuild of the sheet.
        const ZentroTexEnv& saved = m_TexEnvs.at(id);
        sheet.SetTextureFull(id, saved.m_Texture.Resolve(), saved.m_Scale.x, saved.m_Scale.y, saved.m_Offset.x,
                             saved.m_Offset.y, saved.m_Rotation);
    }
}

// --- Material ---

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_ShaderLink(this)
{
}

Material::~Material()
{
    // Gives back the sheet's reference, then leaves the shader's list so that it keeps no entry of
    // a destroyed material.
    ClearCachedSheet();
    UnlinkFromShader();
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Shader);
    TRANSFER(m_SavedProperties);
}
ZENTRO_IMPLEMENT_TRANSFER(Material)

void Material::OnLoadedOrCreated(int32_t mode)
{
    NamedObject::OnLoadedOrCreated(mode);
    // Loading may have changed the shader reference and the saved values beneath the sheet, so
    // sheet and link both go; the next EnsureProperties makes them anew.
    ClearCachedSheet();
    UnlinkFromShader();
}

void Material::Reset()
{
    NamedObject::Reset();
    ClearCachedSheet();
    UnlinkFromShader();
    m_SavedProperties.Clear();
    // The link is already gone, so this resolves m_Shader afresh or gives the default shader.
    if (Shader* shader = GetShader())
        if (ShaderLang::PropertySheet* defaults = shader->MakeProperties())
        {
            m_SavedProperties.AddDefaultsFromShader(*defaults);
            // The defaults have been copied out, so the reference obtained from MakeProperties is
            // given back.
            defaults->Release();
        }
    BuildProperties();
}

int32_t Material::GetMemoryFootprint() const
{
    int32_t size = static_cast<int32_t>(sizeof(Material));
    if (m_Properties != nullptr)
    {
        // An estimate: each entry counts as a matrix plus 16 bytes, whatever kind of value it
        // holds.
        const size_t entries = m_Properties->GetFloats().size() + m_Properties->GetVectors().size() +
                               m_Properties->GetMatrices().size() + m_Properties->GetTexEnvs().size();
        size += static_cast<int32_t>(sizeof(ShaderLang::PropertySheet) + entries * (sizeof(Matrix4x4f) + 16));
    }
    return size;
}

Shader* Material::GetShader() const
{
    // While the material is in its shader's list of users that shader is alive (its destructor
    // empties the list), so the shader linked under the ID m_Shader still names needs no look-up
    // through the instance-ID map.
    if (m_ShaderLink.IsLinked() && m_LinkedShaderID == m_Shader.GetInstanceID())
        return m_LinkedShader;
    if (Shader* shader = m_Shader.Resolve())
        return shader;
    return Shader::GetDefault();
}

// m_LinkedShader and its ID keep their old values. GetShader tests IsLinked first, so the stale
// pointer is not used.
void Material::UnlinkFromShader()
{
    m_ShaderLink.Unlink();
}

void Material::LinkToShader()
{
    // Resolves m_Shader itself instead of calling GetShader: a material that merely falls back to
    // the default shader is not entered as its user.
    if (Shader* shader = m_Shader.Resolve())
    {
        shader->AddMaterialUser(m_ShaderLink);
        m_LinkedShader = shader;
        // Remembering the ID lets GetShader notice that m_Shader names another shader while the
        // old link still stands.
        m_LinkedShaderID = m_Shader.GetInstanceID();
    }
}

// Gives up the material's reference and leaves null, the state that makes EnsureProperties build
// again. Sheet values without a saved entry are lost with it.
void Material::ClearCachedSheet()
{
    if (m_Properties != nullptr)
        m_Properties->Release();
    m_Properties = nullptr;
}

// The old sheet goes first, then the saved values are laid over the shader's fresh defaults. If
// not even a default shader exists, the sheet stays null and the render queue keeps its last
// value, which is why callers test m_Properties after EnsureProperties.
void Material::BuildProperties()
{
    ClearCachedSheet();
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    m_RenderQueue = shader->GetRenderQueue();
    m_Properties = shader->MakeProperties();
    m_SavedProperties.ApplyToSheet(*m_Properties);
    LinkToShader();
}

void Material::EnsureProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
}

ShaderLang::PropertySheet* Material::GetProperties()
{
    EnsureProperties();
    return m_Properties;
}

void Material::PrefetchProperties() const
{
    if (m_Properties == nullptr)
        return;
    PrefetchBytes(m_Properties, sizeof(ShaderLang::PropertySheet));
}

// The second of two steps: it reads map headers that lie inside the sheet, so it pays off when
// PrefetchProperties has run some time before. Like that method it is const and does not build a
// missing sheet.
void Material::PrefetchPropertyEntries() const
{
    if (m_Properties == nullptr)
        return;
    // A map's first and last entries are found in its header, inside the sheet: no entry is read.
    auto prefetchEnds = [](const auto& entries) {
        if (entries.empty())
            return;
        // The line each end's entry starts in: the entry's key and the start of its value, which
        // is what the draw's lookup reads first.
        PrefetchAddress(reinterpret_cast<uintptr_t>(&*entries.begin()));
        PrefetchAddress(reinterpret_cast<uintptr_t>(&*entries.rbegin()));
    };
    prefetchEnds(m_Properties->GetVectors());
    prefetchEnds(m_Properties->GetTexEnvs());
}

// Leaves the old shader's list before m_Shader changes; BuildProperties then joins the new one's.
// Saved values are kept, so a saved _Color carries over to a new shader with that property, while
// names not yet saved take the new shader's defaults.
void Material::SetShader(Shader* shader)
{
    UnlinkFromShader();
    if (shader != nullptr)
    {
        m_Shader = shader;
        if (ShaderLang::PropertySheet* defaults = shader->MakeProperties())
        {
            m_SavedProperties.AddDefaultsFromShader(*defaults);
            defaults->Release();
        }
        BuildProperties();
    }
    else
    {
        m_Shader = PPtr<Shader>();
        if (Shader* fallback = Shader::GetDefault())
            m_RenderQueue = fallback->GetRenderQueue();
    }
}

const ChannelBindings* Material::SetPass(int32_t pass, int32_t subShader)
{
    Shader* shader = GetShader();
    if (shader == nullptr)
        return nullptr;
    EnsureProperties();
    // Valid passes run from 0 to the count minus 1: in a sub-shader with 2 passes, index 2 is
    // refused.
    if (subShader < 0 || pass < 0 || pass >= shader->GetPassCount(subShader))
    {
        // Render loops pass indices from the pass count; a script's wrong index draws nothing.
        if (!m_ReportedBadPass)
            ZENTRO_REPORT(FormatString("Material '%s': its shader '%s' has no pass %d in sub-shader %d",
                                           GetName(), shader->GetName(), pass, subShader),
                              kLogModeError, GetInstanceID());
        // Remembered per material, so that a wrong index asked for in every frame is logged once
        // and not each time.
        m_ReportedBadPass = true;
        return nullptr;
    }
    return shader->ApplyPass(subShader, pass, m_Properties);
}

const ChannelBindings* Material::SetPassWithShader(int32_t pass, Shader* shader, int32_t subShader)
{
    if (shader == nullptr || shader == GetShader())
        return SetPass(pass, subShader);
    // The replacement shader is given the sheet built for the material's own shader; no sheet is
    // made for the replacement, and m_Shader and the link stay as they are.
    EnsureProperties();
    return shader->ApplyPass(subShader, pass, m_Properties);
}

int32_t Material::GetPassCount()
{
    Shader* shader = GetShader();
    return shader != nullptr ? shader->GetPassCount(0) : 0;
}

int32_t Material::GetRenderQueue()
{
    // The queue is copied from the shader during a build, so the sheet has to be there before the
    // value is read.
    EnsureProperties();
    return m_RenderQueue;
}

bool Material::HasProperty(int32_t id)
{
    EnsureProperties();
    return m_Properties != nullptr && m_Properties->HasProperty(id);
}

// Reads the sheet and undoes the conversion made by SetColor, so callers see gamma values in
// either colour space. An ID without a vector gives four zeros.
ColorRGBAf Material::GetColor(int32_t id)
{
    EnsureProperties();
    const Vector4f* value = m_Properties != nullptr ? m_Properties->GetVector(id) : nullptr;
    if (value == nullptr)
        return ColorRGBAf{0, 0, 0, 0};
    ColorRGBAf c{value->x, value->y, value->z, value->w};
    if (m_Properties->IsColor(id) && IsLinear())
        c = ColorRGBAf{LinearToGamma(c.r), LinearToGamma(c.g), LinearToGamma(c.b), c.a};
    return c;
}

// Looks in the saved properties and not in the sheet, so it needs no build. A texture set under an
// ID without a saved entry is not found here.
Texture* Material::GetTexture(int32_t id) const
{
    auto found = m_SavedProperties.m_TexEnvs.find(id);
    return found != m_SavedProperties.m_TexEnvs.end() ? found->second.m_Texture.Resolve() : nullptr;
}

// A saved entry is updated but not added: a value for an ID without one reaches only the sheet and
// lasts until the sheet is dropped. The colour and texture setters below follow the same pattern.
void Material::SetFloat(int32_t id, float value)
{
    EnsureProperties();
    if (auto saved = m_SavedProperties.m_Floats.find(id); saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    if (m_Properties != nullptr)
        m_Properties->SetFloat(id, value);
}

void Material::SetColor(int32_t id, const ColorRGBAf& color)
{
    EnsureProperties();
    // The saved colour stays as given. ApplyToSheet converts it at each rebuild, so storing the
    // linear value here would convert it twice.
    if (auto saved = m_SavedProperties.m_Colors.find(id); saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    if (m_Properties == nullptr)
        return;
    ColorRGBAf c = color;
    if (m_Properties->IsColor(id) && IsLinear())
        c = ColorRGBAf{GammaToLinear(c.r), GammaToLinear(c.g), GammaToLinear(c.b), c.a};
    m_Properties->SetVector(id, Vector4f(c.r, c.g, c.b, c.a));
}

void Material::SetColorIndexed(int32_t id, int32_t component, float value)
{
    // Components 0 to 3 stand for r, g, b and a. Ignoring others also keeps the index into the
    // pointer array below in range.
    if (component < 0 || component > 3)
        return;
    EnsureProperties();
    if (auto saved = m_SavedProperties.m_Colors.find(id); saved != m_SavedProperties.m_Colors.end())
    {
        float* values[] = {&saved->second.r, &saved->second.g, &saved->second.b, &saved->second.a};
        *values[component] = value;
    }
    if (m_Properties == nullptr)
        return;
    // Component 3 is the alpha, which stays linear already and is passed on as given, as in
    // SetColor.
    const float converted = component < 3 && m_Properties->IsColor(id) && IsLinear() ? GammaToLinear(value) : value;
    m_Properties->SetVectorComponent(id, component, converted);
}

// Matrices have no saved counterpart, so the value has to be set again after the sheet has been
// dropped.
void Material::SetMatrix(int32_t id, const Matrix4x4f& matrix)
{
    EnsureProperties();
    if (m_Properties != nullptr)
        m_Properties->SetMatrix(id, matrix);
}

void Material::SetTexture(int32_t id, Texture* texture)
{
    EnsureProperties();
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    if (m_Properties != nullptr)
        m_Properties->SetTexture(id, texture);
}

void Material::SetTextureScaleOffsetElement(int32_t id, int32_t element, float value)
{
    // Elements 0 and 1 are the scale's x and y, 2 and 3 the offset's x and y; the sheet is passed
    // the same number.
    if (element < 0 || element > 3)
        return;
    EnsureProperties();
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
    {
        float* values[] = {&saved->second.m_Scale.x, &saved->second.m_Scale.y, &saved->second.m_Offset.x,
                           &saved->second.m_Offset.y};
        *values[element] = value;
    }
    if (m_Properties != nullptr)
        m_Properties->SetTextureScaleOffsetElement(id, element, value);
}

// The saved entry keeps the rotation in memory, from where ApplyToSheet restores it after a
// rebuild; it is not part of what is written to a file.
void Material::SetTextureRotation(int32_t id, float degrees)
{
    EnsureProperties();
    if (auto saved = m_SavedProperties.m_TexEnvs.find(id); saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Rotation = degrees;
    if (m_Properties != nullptr)
        m_Properties->SetTextureRotation(id, degrees);
}

Material* Material::CreateMaterial(Shader* shader, int32_t hideFlags)
{
    auto* material = static_cast<Material*>(Object::ProduceInstance<Material>(kMemBaseObject, kCreationModeNormal));
    Object::AllocateAndRegisterInstanceID(material);
    // Runs before the given shader is set, so the saved properties are first filled from the
    // shader that GetShader finds without it.
    material->Reset();
    material->OnLoadedOrCreated(kCreatedAtRuntime);
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    if (shader != nullptr)
        if (ShaderLang::PropertySheet* defaults = shader->MakeProperties())
        {
            // Adds just the names that Reset has not filled already.
            material->m_SavedProperties.AddDefaultsFromShader(*defaults);
            defaults->Release();
        }
    // OnLoadedOrCreated has dropped the sheet Reset built; this one is made for the final shader.
    material->BuildProperties();
    return material;
}

Material* Material::GetInstantiatedMaterial(Material* material, Object* renderer, bool quiet)
{
    // The player's world is always playing, so the edit-mode warning never applies here.
    (void)quiet;
    if (material == nullptr)
        material = GetDefaultParticleMaterial("Default-Diffuse.mat");
    if (material == nullptr)
        return nullptr;
    // The owner's ID decides whether a copy is needed: passing a renderer's own copy back in
    // returns it unchanged, so repeated calls do not pile up instances. Without a renderer the ID
    // is 0, and a material whose owner is 0 is returned as it is.
    const int32_t rendererID = renderer != nullptr ? renderer->GetInstanceID() : 0;
    if (material->m_OwnerRenderer == rendererID)
        return material;
    Material* copy = material->ProduceInstanceCopy();
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_OwnerRenderer = rendererID;
    copy->m_Shader = material->m_Shader;
    // Copying the sheet also takes along values with no saved entry, such as matrices. If the
    // source has no sheet yet, the copy builds its own on first use.
    if (material->m_Properties != nullptr)
        copy->m_Properties = new ShaderLang::PropertySheet(*material->m_Properties);
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    // Comes after m_Shader is set, because the link goes to whatever that reference resolves to.
    copy->LinkToShader();
    return copy;
}

// Makes a new material with its own instance ID but copies no properties into it;
// GetInstantiatedMaterial does that afterwards.
Material* Material::ProduceInstanceCopy()
{
    auto* copy = static_cast<Material*>(Object::ProduceInstance<Material>(kMemBaseObject, kCreationModeNormal));
    if (copy != nullptr)
        Object::AllocateAndRegisterInstanceID(copy);
    return copy;
}

Material* Material::GetDefaultMaterial()
{
    static Material* material = nullptr;
    if (material != nullptr && PPtr<Material>(material->GetInstanceID()).Resolve() == material)
        return material;
    material = static_cast<Material*>(Object::ProduceInstance<Material>(kMemBaseObject, kCreationModeNormal));
    Object::AllocateAndRegisterInstanceID(material);
    material->Reset();
    // Drops the sheet that Reset has just built, so the first use of the material builds it again.
    material->OnLoadedOrCreated(kCreatedAtRuntime);
    material->SetHideFlags(kHiddenEngineObject);
    return material;
}

// Sheets hold colours converted for the colour space active when they were built, so a change of
// it calls for this. Saved values and shader links stay, and each material rebuilds its sheet on
// next use.
void Material::ClearAllCachedSheets()
{
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(kClassID, &materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->ClearCachedSheet();
}

void Material::RegisterClassInfo()
{
    // The parent class is registered before the material names it as its base, and the look-up
    // avoids registering it twice.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    if (Object::FindClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "Material", static_cast<int32_t>(sizeof(Material)),
                         &Object::ProduceInstance<Material>, false);
}
}

// The class check guards the downcast: a built-in object of another class gives null, and
// GetInstantiatedMaterial then returns null as well.
Zentro::Material* GetDefaultParticleMaterial(const std::string& name)
{
    Object* object = GetBuiltinMaterial(name);
    return Object::InheritsFromClass(object, Zentro::Material::kClassID) ? static_cast<Zentro::Material*>(object)
                                                                         : nullptr;
}
