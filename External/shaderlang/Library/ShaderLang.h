#pragma once
// The shader-language library's globals and its one-time start-up and shut-down: the global
// maximum LOD, the global property sheet and the six per-dimension default texture environments.

#include <cstdint>

namespace ShaderLang
{
class PropertySheet;
class TexEnv;

void InitShaderLang();
void CleanupShaderLang();
bool IsShaderLangInitialized();

int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);
// Null before start-up and after shut-down.
PropertySheet* GetGlobalProperties();
// The default environment of a dimension (0-5); null before start-up or outside 0-5.
TexEnv* GetDefaultTexEnv(int32_t dimension);
}
