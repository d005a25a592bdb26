#pragma once
// Shader keywords: small integers 0-63 handed out by one process-wide table (19 built-ins first),
// and the process-wide 64-bit set of enabled keywords that the render loops change before drawing.

#include <cstdint>
#include <string>

using ShaderKeywordMask = uint64_t;

enum : int32_t
{
    kMaxShaderKeywords = 64,
    kBuiltinShaderKeywordCount = 19,
};

namespace ShaderKeyword
{
// The keyword's index; a new name while the table is full gives 64, which lies outside every mask.
int32_t Create(const std::string& name);
// Deletes the table; the next Create builds it again with the built-ins.
void Cleanup();
// How many times the table was deleted: an index from Create holds while this stays the same, so a
// caller that names the same keyword on every draw can keep its index instead of looking it up.
uint32_t Generation();
}

// The enabled set. An index of 64 or more changes nothing and is never enabled.
ShaderKeywordMask GetEnabledShaderKeywords();
void SetEnabledShaderKeywords(ShaderKeywordMask mask);
void EnableShaderKeyword(int32_t index);
void DisableShaderKeyword(int32_t index);
bool IsShaderKeywordEnabled(int32_t index);
