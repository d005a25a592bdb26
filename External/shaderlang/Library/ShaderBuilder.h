#pragma once
// Builds the runtime form of a parsed shader text: the default property sheet, sub-shaders with
// their passes (UsePass lines resolved into shared passes of other shaders), GPU programs, and
// only what the device can run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ShaderErrors;

namespace ShaderLang
{
class IntShader;
class Pass;
class Program;
class SubProgram;
class SubShader;
struct ParserGrabPass;
struct ParserPass;
struct ParserShader;
struct ParserSubProgram;
struct ParserSubShader;

// Clears errors, parses and builds. The parsed form is handed back whenever the parse made one.
// Null on a syntax error, on errors the parse reported, or when no sub-shader can run (then the
// warning "No subshaders can run on this graphics card" unless the text says Fallback Off).
std::unique_ptr<IntShader> ParseShader(const char* text, size_t length, std::unique_ptr<ParserShader>& parsed,
                                       ShaderErrors& errors, int32_t rendererKind);
std::unique_ptr<IntShader> BuildIntShader(const ParserShader& parsed, ShaderErrors& errors);
// Null when a UsePass in it yields no pass.
std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, std::vector<int32_t>& dependencyShaders,
                                          ShaderErrors& errors);
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<int32_t>& usedProperties);
Pass* BuildGrabPass(const ParserGrabPass& parsed);
Program* BuildProgram(const std::vector<ParserSubProgram>& parsed, ShaderErrors& errors);
SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors);
}
