/*
 * Stores property values and textures by ID and resolves IDs to values for drawing. Each texture
 * property owns a TexEnv and points at two companion vectors, scale/offset and texel size, which
 * live in the sheet's own vector map or among the device's built-in values. Assigning a texture
 * writes through those pointers, so plain vector lookups see the new numbers. When resolving, a
 * built-in name reads only the built-in values, while other names try the given sheet and then the
 * global one. Textures can also fall back to a named default and to one chosen by dimension.
 */
#include "External/shaderlang/Library/properties.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderLang
{
namespace
{
const char* const kPropertiesSource = "External/shaderlang/Library/properties";

// Null while there is no device, so every caller checks the result before using it.
BuiltinShaderParamValues* GetBuiltins()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

// This only reports: the texture is already assigned when it runs, and it stays assigned. A
// property declared for any dimension accepts every texture silently.
void ReportDimensionMismatch(const TexEnv& env, const Texture& texture, int32_t id, int line)
{
    const int32_t declared = env.GetDeclaredDimension();
    if (declared == kTexDimAny || declared == texture.GetDimension())
        return;
    std::string message = std::string("Error assigning ") + TextureDimensionName(texture.GetDimension()) +
                          " texture to " + TextureDimensionName(declared) + " texture property '" +
                          FastPropertyName::GetName(id) + "': Dimensions must match";
    ErrorStringAt(message, kPropertiesSource, line);
}
}

PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(),
      m_Floats(other.m_Floats),
      m_Vectors(other.m_Vectors),
      m_Matrices(other.m_Matrices),
      m_ColorIDs(other.m_ColorIDs)
{
    // The companion pointers are worked out afresh, because those of the source may lead into its
    // own vector map. The vectors are already copied at this point, so the lookup finds this
    // sheet's copies with their values. Each TexEnv is duplicated too, since each sheet deletes
    // its own.
    for (const auto& [id, source] : other.m_TexEnvs)
    {
        TexEnvEntry& entry = m_TexEnvs[id];
        entry.texEnv = new TexEnv(*source.texEnv);
        AddTexEnvCompanions(id, entry, &source);
    }
}

PropertySheet::~PropertySheet()
{
    for (auto& entry : m_TexEnvs)
        delete entry.second.texEnv;
}

void PropertySheet::SetVectorComponent(int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // A vector not yet in the sheet starts as zeros, so setting component 2 of a missing one to 5
    // stores (0, 0, 5, 0).
    auto found = m_Vectors.find(id);
    if (found == m_Vectors.end())
        found = m_Vectors.emplace(id, Vector4f(0.0f, 0.0f, 0.0f, 0.0f)).first;
    found->second[component] = value;
}

const float* PropertySheet::GetFloat(int32_t id) const
{
    auto found = m_Floats.find(id);
    return found != m_Floats.end() ? &found->second : nullptr;
}

// The pointer leads to the stored value itself, not to a copy; null means the sheet has no vector
// under this ID.
const Vector4f* PropertySheet::GetVector(int32_t id) const
{
    auto found = m_Vectors.find(id);
    return found != m_Vectors.end() ? &found->second : nullptr;
}

const Matrix4x4f* PropertySheet::GetMatrix(int32_t id) const
{
    auto found = m_Matrices.find(id);
    return found != m_Matrices.end() ? &found->second : nullptr;
}

TexEnv* PropertySheet::GetTexEnv(int32_t id) const
{
    auto found = m_TexEnvs.find(id);
    return found != m_TexEnvs.end() ? found->second.texEnv : nullptr;
}

bool PropertySheet::HasProperty(int32_t id) const
{
    return m_Floats.count(id) != 0 || m_Vectors.count(id) != 0 || m_Matrices.count(id) != 0 ||
           m_TexEnvs.count(id) != 0;
}

PropertySheet::TexEnvEntry* PropertySheet::GetTexEnvEntry(int32_t id)
{
    auto found = m_TexEnvs.find(id);
    return found != m_TexEnvs.end() ? &found->second : nullptr;
}

PropertySheet::TexEnvEntry& PropertySheet::GetOrCreateTexEnv(int32_t id)
{
    auto found = m_TexEnvs.find(id);
    if (found != m_TexEnvs.end())
        return found->second;
    // A new entry gets its companions at once. Without a source they keep a vector the sheet
    // already holds under that name, or start from the initial values.
    TexEnvEntry& entry = m_TexEnvs[id];
    entry.texEnv = new TexEnv;
    AddTexEnvCompanions(id, entry, nullptr);
    return entry;
}

namespace
{
// What a texture property's two companion names (<name>_ST, <name>_TexelSize) stand for: a
// built-in vector's index, else the property ID of the sheet's own vector. Both depend on the
// texture property's name alone, so each thread works them out once per property and keeps them
// (a material's copy, made whenever a script asks a renderer for its own material, then builds no
// names and searches no tables).
struct CompanionNames
{
    // Index 0 is _ST and index 1 is _TexelSize, the same order as the companions array in
    // AddTexEnvCompanions. Where a built-in is found its id stays -1; otherwise builtin is -1 and
    // id is used.
    int builtin[2];
    int32_t id[2];
};

const CompanionNames& CompanionNamesOf(int32_t id)
{
    // Being per thread, the table needs no lock. References to elements of an unordered_map
    // survive rehashing, so the one returned stays valid while more properties are added.
    thread_local std::unordered_map<int32_t, CompanionNames> known;
    const auto found = known.find(id);
    if (found != known.end())
        return found->second;
    static const char* const kSuffixes[2] = {"_ST", "_TexelSize"};
    const std::string base = FastPropertyName::GetName(id);
    CompanionNames names;
    for (int k = 0; k < 2; ++k)
    {
        const std::string name = base + kSuffixes[k];
        names.builtin[k] = -1;
        names.id[k] = -1;
        if (!LookupBuiltinVector(name.c_str(), &names.builtin[k]))
        {
            // Set again after the failed lookup, so the result does not depend on what that call
            // may have written here.
            names.builtin[k] = -1;
            names.id[k] = FastPropertyName::Init(name.c_str());
        }
    }
    return known.emplace(id, names).first->second;
}
}

void PropertySheet::AddTexEnvCompanions(int32_t id, TexEnvEntry& entry, const TexEnvEntry* source)
{
    struct Companion
    {
        float** pointer;
        Vector4f initial;
    };
    const Companion companions[2] = {
        {&entry.scaleOffset, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)},
        {&entry.texelSize, Vector4f(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    const CompanionNames* names = nullptr;
    for (int k = 0; k < 2; ++k)
    {
        const Companion& companion = companions[k];
        // A pointer already set is kept, so repeated calls are cheap and build no names. They fill
        // only what is missing, such as a built-in companion that was skipped while there was no
        // device.
        if (*companion.pointer != nullptr)
            continue;
        if (names == nullptr)
            names = &CompanionNamesOf(id);
        if (names->builtin[k] >= 0)
        {
            // Without a device the pointer stays null, which is why the code that writes through
            // it tests it first. Built-in companions are shared by all sheets, unlike the sheet's
            // own vectors below.
            if (BuiltinShaderParamValues* builtins = GetBuiltins())
                *companion.pointer = builtins->GetWritableVectorParam(names->builtin[k]).GetPtr();
            continue;
        }
        // A vector already set under the companion's name keeps its value; only a missing one gets
        // the initial value. The address can be kept because inserting into a std::map does not
        // move existing elements, but erasing this vector would leave the pointer dangling.
        auto found = m_Vectors.find(names->id[k]);
        if (found == m_Vectors.end())
            found = m_Vectors.emplace(names->id[k], companion.initial).first;
        *companion.pointer = found->second.GetPtr();
    }
    if (source != nullptr)
    {
        // Equal addresses mean both entries share one built-in vector, and there is nothing to
        // copy. Otherwise the four numbers are copied, so the new sheet starts with the same scale
        // and offset in its own storage.
        if (source->scaleOffset != nullptr && entry.scaleOffset != nullptr && source->scaleOffset != entry.scaleOffset)
            for (int i = 0; i < 4; ++i)
                entry.scaleOffset[i] = source->scaleOffset[i];
        if (source->texelSize != nullptr && entry.texelSize != nullptr && source->texelSize != entry.texelSize)
            for (int i = 0; i < 4; ++i)
                entry.texelSize[i] = source->texelSize[i];
    }
}

void PropertySheet::AssignTexture(int32_t id, Texture* texture, bool full, float scaleX, float scaleY,
                                  float offsetX, float offsetY, float rotation)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(id);
    TexEnv& env = *entry.texEnv;
    if (texture == nullptr)
    {
        // Clearing keeps the entry and its TexEnv, and sets the companions to the values a new
        // entry starts with: (1, 1, 0, 0) and all ones. The scale, offset and rotation arguments
        // are not used here, even for a full assignment.
        env.SetTexture(0, 0, nullptr, nullptr);
        if (entry.scaleOffset != nullptr)
        {
            const float st[4] = {1.0f, 1.0f, 0.0f, 0.0f};
            for (int i = 0; i < 4; ++i)
                entry.scaleOffset[i] = st[i];
        }
        if (entry.texelSize != nullptr)
            for (int i = 0; i < 4; ++i)
                entry.texelSize[i] = 1.0f;
        return;
    }
    // The entry may date from a time without a device, so missing companions are tried again
    // before the scale/offset pointer is handed to the TexEnv.
    AddTexEnvCompanions(id, entry, nullptr);
    env.SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, entry.scaleOffset);
    // A plain assignment skips these setters, so the scale and offset written below are those the
    // TexEnv already holds.
    if (full)
    {
        env.SetOffset(offsetX, offsetY);
        env.SetScale(scaleX, scaleY);
        env.SetRotation(rotation);
    }
    // The vector is derived from the TexEnv and so has to be written after the setters. Scale is
    // multiplied by the texture's UV scale while offset is stored as it is: a scale of 2 with a UV
    // scale of 0.5 stores 1.
    if (entry.scaleOffset != nullptr)
    {
        entry.scaleOffset[0] = env.GetScale()[0] * env.GetUVScaleX();
        entry.scaleOffset[1] = env.GetScale()[1] * env.GetUVScaleY();
        entry.scaleOffset[2] = env.GetOffset()[0];
        entry.scaleOffset[3] = env.GetOffset()[1];
    }
    if (entry.texelSize != nullptr)
    {
        entry.texelSize[0] = texture->GetTexelSizeX();
        entry.texelSize[1] = texture->GetTexelSizeY();
        entry.texelSize[2] = static_cast<float>(texture->GetDataWidth());
        entry.texelSize[3] = static_cast<float>(texture->GetDataHeight());
    }
    ReportDimensionMismatch(env, *texture, id, full ? 157 : 107);
}

TexEnv* PropertySheet::SetTexture(int32_t id, Texture* texture)
{
    AssignTexture(id, texture, false, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // The index operator adds nothing here, because AssignTexture has just made sure that the
    // entry exists.
    return m_TexEnvs[id].texEnv;
}

void PropertySheet::SetTextureFull(int32_t id, Texture* texture, float scaleX, float scaleY, float offsetX,
                                   float offsetY, float rotation)
{
    AssignTexture(id, texture, true, scaleX, scaleY, offsetX, offsetY, rotation);
}

void PropertySheet::SetTextureScaleOffsetElement(int32_t id, int element, float value)
{
    if (element < 0 || element > 3)
        return;
    TexEnvEntry& entry = GetOrCreateTexEnv(id);
    entry.texEnv->SetScaleOffsetElement(element, value);
    if (entry.scaleOffset != nullptr)
    {
        // The TexEnv receives the plain value, and only the companion vector includes the UV
        // scale, as in AssignTexture. With a horizontal UV scale of 0.5, setting element 0 to 2
        // stores 1, while elements 2 and 3, the offset, are stored unchanged.
        float stored = value;
        if (element == 0)
            stored *= entry.texEnv->GetUVScaleX();
        else if (element == 1)
            stored *= entry.texEnv->GetUVScaleY();
        entry.scaleOffset[element] = stored;
    }
}

void PropertySheet::SetTextureRotation(int32_t id, float degrees)
{
    // Rotation has no place in the companion vectors, so only the TexEnv is updated.
    GetOrCreateTexEnv(id).texEnv->SetRotation(degrees);
}

namespace
{
// The lookup the three resolvers share: an unset name (-1) is uninitialised; a built-in name
// reads the built-in values (through readBuiltin, while its index is below builtinCount); any
// other name is looked for in the sheet's map of such values (the one valuesOf gives), then in the
// global properties'. Where nothing is found, fallback stays and the source says not found. The
// maps are searched here, in line, and the value found is copied once at the end: a resolver runs
// for every value of every pass drawn.
template <class T, class ReadBuiltin, class ValuesOf>
T ResolveProperty(const PropertySheet* sheet, int32_t id, PropertySource* source, const T& fallback,
                  int builtinCount, ReadBuiltin readBuiltin, ValuesOf valuesOf)
{
    // A null sheet counts as one without the value, so callers may pass no sheet and still reach
    // the global properties.
    const auto find = [id, valuesOf](const PropertySheet* in) -> const T* {
        if (in == nullptr)
            return nullptr;
        const std::map<int32_t, T>& values = valuesOf(*in);
        const auto found = values.find(id);
        return found != values.end() ? &found->second : nullptr;
    };
    PropertySource where = kSourceNotFound;
    // Points at the caller's fallback until a value is found. That fallback may be a temporary
    // which ends with the call, so the result is copied out and the address is never returned.
    const T* value = &fallback;
    const FastPropertyName name(id);
    if (id == -1)
        where = kSourceUninitialized;
    else if (name.IsBuiltin())
    {
        // A built-in name never goes on to the sheets: with no device, or an index at or above the
        // count, the fallback is returned and the source says not found.
        if (BuiltinShaderParamValues* builtins = GetBuiltins();
            builtins != nullptr && name.BuiltinIndex() < builtinCount)
        {
            value = &readBuiltin(*builtins, name.BuiltinIndex());
            where = kSourceBuiltin;
        }
    }
    else if (const T* local = find(sheet))
    {
        value = local;
        where = kSourceSheet;
    }
    else if (const T* global = find(GetGlobalProperties()))
    {
        value = global;
        where = kSourceGlobal;
    }
    if (source != nullptr)
        *source = where;
    // Copied from the one pointer chosen: a plain return of *value had the compiler copy each
    // branch's value into a stack temporary and reload it in halves for the return registers.
    static_assert(std::is_trivially_copyable_v<T>);
    T result;
    std::memcpy(static_cast<void*>(&result), value, sizeof(T));
    return result;
}
}

float ResolveFloat(const PropertySheet* sheet, int32_t id, PropertySource* source)
{
    // A built-in name read as a float gives the x component of the built-in vector, which is why
    // the limit is the vector count.
    return ResolveProperty(
        sheet, id, source, 0.0f, kShaderVecCount,
        [](BuiltinShaderParamValues& builtins, int index) -> const float& { return builtins.GetVectorParam(index).x; },
        [](const PropertySheet& in) -> const std::map<int32_t, float>& { return in.GetFloats(); });
}

Vector4f ResolveVector(const PropertySheet* sheet, int32_t id, PropertySource* source)
{
    return ResolveProperty(
        sheet, id, source, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), kShaderVecCount,
        [](BuiltinShaderParamValues& builtins, int index) -> const Vector4f& { return builtins.GetVectorParam(index); },
        [](const PropertySheet& in) -> const std::map<int32_t, Vector4f>& { return in.GetVectors(); });
}

Matrix4x4f ResolveMatrix(const PropertySheet* sheet, int32_t id, PropertySource* source)
{
    // A matrix found nowhere resolves to identity, so multiplying by it changes nothing, unlike
    // the zeros that missing floats and vectors give.
    return ResolveProperty(
        sheet, id, source, Matrix4x4f::identity, kShaderMatCount,
        [](BuiltinShaderParamValues& builtins, int index) -> const Matrix4x4f& { return builtins.GetMatrixParam(index); },
        [](const PropertySheet& in) -> const std::map<int32_t, Matrix4x4f>& { return in.GetMatrices(); });
}

namespace
{
bool Qualifies(const TexEnv* env, int32_t dimension)
{
    // Texture ID 0 means no texture; it is what AssignTexture passes when it clears a property.
    // Such a TexEnv is passed over, so a cleared property falls through to the next candidate.
    return env != nullptr && env->GetTextureID() != 0 && (dimension == kTexDimAny || env->GetDimension() == dimension);
}

TexEnv* BuiltinTexEnv(int32_t index)
{
    BuiltinShaderParamValues* builtins = GetBuiltins();
    // The range test comes before the access, so an index outside the table gives null, which
    // Qualifies rejects.
    return builtins != nullptr && index >= 0 && index < kShaderTexEnvCount ? &builtins->GetTexEnvParam(index) : nullptr;
}
}

TexEnv* ResolveTexEnv(const PropertySheet* sheet, int32_t id, int32_t dimension, PropertySource* source)
{
    const FastPropertyName name(id);
    PropertySource where = kSourceNotFound;
    TexEnv* result = nullptr;
    // A built-in name is tried only among the built-ins. Other names try the sheet's TexEnv, then
    // the default texture it names, then the global sheet under the same ID. Each candidate must
    // qualify, so a 2D texture is skipped when a cube is asked for.
    if (name.IsBuiltinTexEnv())
    {
        TexEnv* builtin = BuiltinTexEnv(name.BuiltinIndex());
        if (Qualifies(builtin, dimension))
        {
            result = builtin;
            where = kSourceBuiltin;
        }
    }
    else if (id != -1)
    {
        const PropertySheet* global = GetGlobalProperties();
        TexEnv* local = sheet != nullptr ? sheet->GetTexEnv(id) : nullptr;
        if (Qualifies(local, dimension))
        {
            result = local;
            where = kSourceSheet;
        }
        else if (local != nullptr && local->GetDefaultTextureName().IsValid())
        {
            // Reached when the sheet has the property but no fitting texture in it. The default
            // name is looked up among the built-ins or in the global sheet, not in the local one.
            const FastPropertyName fallback = local->GetDefaultTextureName();
            TexEnv* named = fallback.IsBuiltinTexEnv()
                                ? BuiltinTexEnv(fallback.BuiltinIndex())
                                : (global != nullptr ? global->GetTexEnv(fallback.index) : nullptr);
            if (Qualifies(named, dimension))
            {
                result = named;
                where = fallback.IsBuiltinTexEnv() ? kSourceBuiltin : kSourceGlobal;
            }
        }
        // The global sheet's own entry comes after the named default, so it is used only if that
        // default gave nothing.
        if (result == nullptr && global != nullptr && Qualifies(global->GetTexEnv(id), dimension))
        {
            result = global->GetTexEnv(id);
            where = kSourceGlobal;
        }
    }
    if (result == nullptr)
    {
        // The default for the dimension is returned, yet the source still says uninitialised or
        // not found. A caller that needs to know whether the property was really set must look at
        // the source, not at the pointer.
        result = GetDefaultTexEnv(dimension);
        where = id == -1 ? kSourceUninitialized : kSourceNotFound;
    }
    if (source != nullptr)
        *source = where;
    return result;
}
}
