/*
 * Maps shader parameter names to small indices and back, and sets the starting values of the
 * storage those indices address. Four fixed name arrays define the indices by position. From them,
 * and from two alias lists, one heap-allocated set of sorted lookup tables is built on first use
 * and shared by the four lookup functions until it is freed. The index-to-name getters read the
 * fixed arrays directly and need no tables.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A name's position is its index, so the order must match BuiltinShaderDeviceMatrix:
// "_glesNormalMatrix" is at 15, the value of kShaderInstanceMatNormalMatrix. A missing name would
// leave a null pointer at the end, which the strcmp in Fill cannot take.
const char* const kDeviceMatrixNames[kShaderInstanceMatCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "glstate_matrix_projection",
    "_World2Object", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2",
    "glstate_matrix_texture3", "glstate_matrix_texture4", "glstate_matrix_texture5",
    "glstate_matrix_texture6", "glstate_matrix_texture7", "_glesNormalMatrix",
};

// The positions must agree with BuiltinShaderVector: "zentro_Scale" is at 40, "_Time" at 48,
// "_glesFFColor" at 79 and "_glesFogParams" at 95. Inserting a name in the middle shifts each
// later index, including the numbers written out in kVectorAliases.
const char* const kVectorNames[kShaderVecCount] = {
    "zentro_LightColor0", "zentro_LightColor1", "zentro_LightColor2", "zentro_LightColor3",
    "zentro_LightPosition0", "zentro_LightPosition1", "zentro_LightPosition2", "zentro_LightPosition3",
    "glstate_light0_spotDirection", "glstate_light1_spotDirection", "glstate_light2_spotDirection",
    "glstate_light3_spotDirection", "zentro_LightAtten0", "zentro_LightAtten1", "zentro_LightAtten2",
    "zentro_LightAtten3", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange",
    "zentro_Ambient", "zentro_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
    "_ShadowOffsets3", "_LightShadowData", "zentro_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "zentro_ShadowSplitSpheres0", "zentro_ShadowSplitSpheres1", "zentro_ShadowSplitSpheres2",
    "zentro_ShadowSplitSpheres3", "zentro_ShadowSplitSqRadii", "zentro_ShadowFadeCenterAndType",
    "zentro_Scale", "zentro_SHAr", "zentro_SHAg", "zentro_SHAb", "zentro_SHBr", "zentro_SHBg", "zentro_SHBb",
    "zentro_SHC", "_Time", "_SinTime", "_CosTime", "_PiTime", "zentro_4LightPosX0", "zentro_4LightPosY0",
    "zentro_4LightPosZ0", "zentro_4LightAtten0", "zentro_LightmapST", "zentro_FogStart", "zentro_FogEnd",
    "zentro_FogDensity", "zentro_FogColor", "zentro_ColorSpaceGrey", "zentro_NPOTScale", "white_TexelSize",
    "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize", "grayscaleRamp_TexelSize",
    "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize", "zentro_Lightmap_TexelSize",
    "zentro_LightmapInd_TexelSize", "zentro_LightmapThird_TexelSize", "_LightTextureB0_TexelSize",
    "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize", "zentro_RandomRotation16_TexelSize",
    "_glesFFColor", "_glesTextureEnvColor0", "_glesTextureEnvColor1", "_glesTextureEnvColor2",
    "_glesTextureEnvColor3", "_glesTextureEnvColor4", "_glesTextureEnvColor5", "_glesTextureEnvColor6",
    "_glesTextureEnvColor7", "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient",
    "_glesFrontMaterial.diffuse", "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess",
    "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams",
};

const char* const kMatrixNames[kShaderMatCount] = {
    "_WorldToCamera", "_CameraToWorld", "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3",
    "zentro_LightmapMatrix", "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix",
    "_LightMatrix0",
};

const char* const kTexEnvNames[kShaderTexEnvCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
    "zentro_Lightmap", "zentro_LightmapInd", "zentro_LightmapThird", "_DitherMaskLOD",
    "zentro_RandomRotation16",
};

struct NameIndex
{
    const char* name;
    int index;
};

// Second names for existing vectors, given by raw index into kVectorNames. For example
// "glstate_light2_position" gives 6, the index of "zentro_LightPosition2".
const NameIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 4}, {"glstate_light1_position", 5},
    {"glstate_light2_position", 6}, {"glstate_light3_position", 7}, {"glstate_light0_attenuation", 12},
    {"glstate_light1_attenuation", 13}, {"glstate_light2_attenuation", 14}, {"glstate_light3_attenuation", 15},
};

// Indices into kMatrixNames. The unnumbered name and the one ending in 0 both give 2,
// "_World2Shadow"; the one ending in 3 gives 5, "_World2Shadow3".
const NameIndex kMatrixAliases[] = {
    {"zentro_World2Shadow", 2}, {"zentro_World2Shadow0", 2}, {"zentro_World2Shadow1", 3},
    {"zentro_World2Shadow2", 4}, {"zentro_World2Shadow3", 5},
};

struct BuiltinTables
{
    std::vector<NameIndex> deviceMatrices;
    std::vector<NameIndex> vectors;
    std::vector<NameIndex> matrices;
    std::vector<NameIndex> texEnvs;
};

// Null until the first build and again after FreeBuiltinParamTables; Lookup takes null as the
// signal to build.
BuiltinTables* s_Tables = nullptr;

// Appends each name with its position as index, then the aliases with the index they carry, and
// sorts the result. A table without aliases passes null and 0.
void Fill(std::vector<NameIndex>& out, const char* const* names, int count, const NameIndex* aliases,
          size_t aliasCount)
{
    for (int i = 0; i < count; ++i)
        out.push_back({names[i], i});
    for (size_t i = 0; i < aliasCount; ++i)
        out.push_back(aliases[i]);
    // std::sort does not keep the order of equal names, so a name must occur once per table,
    // aliases included, for its index to be certain.
    std::sort(out.begin(), out.end(),
              [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
}

// The pointer to member picks which of the four tables to search, so one routine serves each
// public lookup. On a miss or a null name it returns false and leaves *index untouched.
bool Lookup(const std::vector<NameIndex> BuiltinTables::*table, const char* name, int* index)
{
    if (name == nullptr)
        return false;
    // Building here lets a lookup work without a prior call to BuildBuiltinParamTables, also after
    // the tables were freed.
    if (s_Tables == nullptr)
        BuildBuiltinParamTables();
    // Linear: at most 108 entries; the first equal name wins, so aliases give their target's index.
    for (const NameIndex& entry : s_Tables->*table)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            if (index != nullptr)
                *index = entry.index;
            return true;
        }
    }
    return false;
}
}

const char* GetBuiltinDeviceMatrixName(int index)
{
    // An index outside the range gives null, so callers can probe without knowing the count.
    return index >= 0 && index < kShaderInstanceMatCount ? kDeviceMatrixNames[index] : nullptr;
}
const char* GetBuiltinVectorName(int index) { return index >= 0 && index < kShaderVecCount ? kVectorNames[index] : nullptr; }
const char* GetBuiltinMatrixName(int index) { return index >= 0 && index < kShaderMatCount ? kMatrixNames[index] : nullptr; }
const char* GetBuiltinTexEnvName(int index) { return index >= 0 && index < kShaderTexEnvCount ? kTexEnvNames[index] : nullptr; }

void BuildBuiltinParamTables()
{
    // A repeated call keeps the existing tables; without this test they would leak and be built
    // again.
    if (s_Tables != nullptr)
        return;
    s_Tables = new BuiltinTables;
    Fill(s_Tables->deviceMatrices, kDeviceMatrixNames, kShaderInstanceMatCount, nullptr, 0);
    Fill(s_Tables->vectors, kVectorNames, kShaderVecCount, kVectorAliases, std::size(kVectorAliases));
    Fill(s_Tables->matrices, kMatrixNames, kShaderMatCount, kMatrixAliases, std::size(kMatrixAliases));
    Fill(s_Tables->texEnvs, kTexEnvNames, kShaderTexEnvCount, nullptr, 0);
}

void FreeBuiltinParamTables()
{
    delete s_Tables;
    // Resetting to null lets a later lookup rebuild the tables instead of reading freed memory.
    s_Tables = nullptr;
}

bool LookupBuiltinDeviceMatrix(const char* name, int* index) { return Lookup(&BuiltinTables::deviceMatrices, name, index); }
bool LookupBuiltinVector(const char* name, int* index) { return Lookup(&BuiltinTables::vectors, name, index); }
bool LookupBuiltinMatrix(const char* name, int* index) { return Lookup(&BuiltinTables::matrices, name, index); }
bool LookupBuiltinTexEnv(const char* name, int* index) { return Lookup(&BuiltinTables::texEnvs, name, index); }

// Clears the vectors and matrices explicitly; the texture environments get whatever their own
// default constructor sets.
BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (Vector4f& v : m_Vectors)
        v.SetZero();
    for (Matrix4x4f& m : m_Matrices)
        for (int i = 0; i < 16; ++i)
            m[i] = 0.0f;
    // The four light positions, indices 4 to 7, start as (1, 0, 0, 0) rather than as a zero
    // vector.
    for (int i = kShaderVecLightPosition0; i < kShaderVecLightPosition0 + 4; ++i)
        m_Vectors[i].x = 1.0f;
}
