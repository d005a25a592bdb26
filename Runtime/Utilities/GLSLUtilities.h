#pragma once
// Text edits on OpenGL ES 2.0 GPU programs: adding fog to a vertex/fragment program pair that was
// written without it, and the uniform-array name test of the GLSL program code.

#include <string>

// Adds per-vertex fog to a program pair, editing both texts in place. The patched programs read
// the uniforms _zentro_FogParams (x: exponential-squared density, y: exponential density, z and w:
// linear scale and offset) and _zentro_FogColor, and pass the fog factor in the varying
// _zentro_FogVar. Fog modes: 1 linear, 2 exponential, 3 exponential squared; any other mode adds
// the declarations and the colour blend but computes no factor.
// Returns true when both texts were patched. On false the texts are partly edited and must not
// be compiled.
bool PatchShaderFog(std::string& vertexProgram, std::string& fragmentProgram, int fogMode);

// Whether a uniform is to be treated as an array. *outIsFirstElement (when given) is set when the
// name (length characters, at least 4) ends in "[0]". Returns that flag when arraySize is below 2,
// else true.
bool IsFirstArrayElementName(const char* name, int length, int arraySize, bool* outIsFirstElement);
