/*
 * Keeps the library's process-wide state in file statics that InitShaderLang creates and
 * CleanupShaderLang destroys. The accessors read those statics directly, so what they return
 * depends on where the call falls between the two, and a second start-up without a shut-down in
 * between changes nothing.
 */
#include "External/shaderlang/Library/ShaderLang.h"

#include <climits>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace ShaderLang
{
namespace
{
bool s_Initialized = false;
int32_t s_GlobalMaximumLOD = INT_MAX;
PropertySheet* s_GlobalProperties = nullptr;
TexEnv* s_DefaultTexEnvs = nullptr; // kTexDimCount of them, environment i of dimension i
constexpr int kDefaultTexEnvCount = 6;
}

void InitShaderLang()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_GlobalMaximumLOD = INT_MAX;
    s_GlobalProperties = new PropertySheet;
    s_DefaultTexEnvs = new TexEnv[kDefaultTexEnvCount];
    for (int i = 0; i < kDefaultTexEnvCount; ++i)
        s_DefaultTexEnvs[i].SetDimensions(i);
}

void CleanupShaderLang()
{
    if (s_GlobalProperties != nullptr)
        s_GlobalProperties->Release();
    // Nulled so that a second shut-down, or a getter called later, meets null and not a released
    // sheet.
    s_GlobalProperties = nullptr;
    delete[] s_DefaultTexEnvs;
    s_DefaultTexEnvs = nullptr;
    FastPropertyName::Cleanup();
    ClearShaderTags();
    ShaderKeyword::Cleanup();
    // With the flag cleared, a later InitShaderLang builds the objects afresh and sets the LOD
    // limit back to INT_MAX.
    s_Initialized = false;
}

bool IsShaderLangInitialized()
{
    return s_Initialized;
}

int32_t GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

PropertySheet* GetGlobalProperties()
{
    return s_GlobalProperties;
}

TexEnv* GetDefaultTexEnv(int32_t dimension)
{
    if (s_DefaultTexEnvs == nullptr || dimension < 0 || dimension >= kDefaultTexEnvCount)
        return nullptr;
    return &s_DefaultTexEnvs[dimension];
}
}
