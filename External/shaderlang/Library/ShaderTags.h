#pragma once
// The tag table: every tag name and value used in shaders (LIGHTMODE, QUEUE, ...) as a small
// integer, handed out in order of first use. Names compare without regard to letter case and keep
// the case of their first use.

#include <cstdint>
#include <string>

namespace ShaderLang
{
int32_t GetShaderTagID(const std::string& name);
// "<unknown tag>" for an ID never handed out.
std::string GetShaderTagName(int32_t id);
// Empties the table; the next new name gets 0 again.
void ClearShaderTags();
}
