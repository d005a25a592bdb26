#pragma once
// The operations the rendering bindings reach on engine parts that live in their own modules: the
// line renderer (class 120), the legacy particle emitter (88) and animator (12), the particle
// system (198), and drawing a
// texture in screen space. The bodies resolve their receivers by class ID first, so a call on a
// missing object raises NullReferenceException whether or not operations are installed; with
// none installed a resolved call does nothing. The program installs each set at start-up, tests
// install recording stand-ins; null members are skipped.

#include <cstdint>

#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"

class Object;
class Texture;
namespace Zentro
{
class Material;
}

struct LineRendererScriptOps
{
    // Start and end width; the renderer's bounds change.
    void (*setWidth)(Object& line, float start, float end) = nullptr;
    void (*setColors)(Object& line, const ColorRGBA32& start, const ColorRGBA32& end) = nullptr;
    // The number of positions, as the script passes it.
    void (*setVertexCount)(Object& line, int32_t count) = nullptr;
    // One position; a bad index is reported by the line renderer.
    void (*setPosition)(Object& line, int32_t index, const Vector3f& position) = nullptr;
};

struct ParticleScriptOps
{
    void (*setEmit)(Object& emitter, bool emit) = nullptr;
    float (*getMinEmission)(Object& emitter) = nullptr;
    float (*getMaxEmission)(Object& emitter) = nullptr;
    // Sets the last emission position to the current one, then emits count particles.
    void (*emitNow)(Object& emitter, int32_t count) = nullptr;
    void (*clearParticles)(Object& emitter) = nullptr;
    void (*setAutodestruct)(Object& animator, bool autodestruct) = nullptr;
};

// The module-based particle system (class 198).
struct ParticleSystemScriptOps
{
    // Every particle of the system removed.
    void (*clear)(Object& system) = nullptr;
    // The emission module's enabled flag.
    void (*setEnableEmission)(Object& system, bool enabled) = nullptr;
};

// Draws a textured quad in screen space now; the borders are pixels that are not stretched.
// Texture and material may be null (a null texture is the drawing's own error).
using DrawGUITextureFunction = void (*)(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
                                        int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
                                        int32_t bottomBorder, ColorRGBA32 color, Zentro::Material* material);

void SetLineRendererScriptOps(const LineRendererScriptOps& ops);
const LineRendererScriptOps& GetLineRendererScriptOps();
void SetParticleScriptOps(const ParticleScriptOps& ops);
const ParticleScriptOps& GetParticleScriptOps();
void SetParticleSystemScriptOps(const ParticleSystemScriptOps& ops);
const ParticleSystemScriptOps& GetParticleSystemScriptOps();
void SetDrawGUITextureFunction(DrawGUITextureFunction function);
DrawGUITextureFunction GetDrawGUITextureFunction();
