/*
 * Maps keyword names to small indices through a table built on first use, and keeps the enabled
 * set as one bit per index. The index from Create is the bit position the enable, disable and test
 * functions shift by.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>

namespace
{
// The position here is the keyword's index, so reordering entries moves their bits: SPOT is 0,
// HDR_LIGHT_PREPASS_ON is 18.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF",
    "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
};

std::map<std::string, int32_t>* s_Keywords = nullptr;
uint32_t s_Generation = 0;
ShaderKeywordMask s_Enabled = 0;
}

int32_t ShaderKeyword::Create(const std::string& name)
{
    if (s_Keywords == nullptr)
    {
        s_Keywords = new std::map<std::string, int32_t>;
        for (int32_t i = 0; i < kBuiltinShaderKeywordCount; ++i)
            s_Keywords->emplace(kBuiltinKeywords[i], i);
    }
    auto found = s_Keywords->find(name);
    if (found != s_Keywords->end())
        return found->second;
    // Tested after the lookup, so names already in a full table still resolve.
    if (s_Keywords->size() >= static_cast<size_t>(kMaxShaderKeywords))
        return kMaxShaderKeywords;
    // Entries are never removed singly, so the size is the next unused index: 19 for the first
    // name after the built-ins.
    const int32_t index = static_cast<int32_t>(s_Keywords->size());
    s_Keywords->emplace(name, index);
    return index;
}

void ShaderKeyword::Cleanup()
{
    delete s_Keywords;
    s_Keywords = nullptr;
    ++s_Generation;
}

uint32_t ShaderKeyword::Generation() { return s_Generation; }

ShaderKeywordMask GetEnabledShaderKeywords() { return s_Enabled; }
void SetEnabledShaderKeywords(ShaderKeywordMask mask) { s_Enabled = mask; }

void EnableShaderKeyword(int32_t index)
{
    // Shifting a 64-bit value by 64 or more is undefined, so the range check must come first.
    if (index >= 0 && index < kMaxShaderKeywords)
        s_Enabled |= ShaderKeywordMask(1) << index;
}

void DisableShaderKeyword(int32_t index)
{
    if (index >= 0 && index < kMaxShaderKeywords)
        s_Enabled &= ~(ShaderKeywordMask(1) << index);
}

bool IsShaderKeywordEnabled(int32_t index)
{
    return index >= 0 && index < kMaxShaderKeywords && (s_Enabled & (ShaderKeywordMask(1) << index)) != 0;
}
