/*
 * Runs a camera's post-processing steps as a chain of draws between temporary render textures.
 * PrepareImageFilters takes the chain's two textures, then RunImageFilters is called for a stage;
 * the after-opaque stage has to come first, because it can leave its result in the second texture
 * for the normal stage, which gives both textures back. Within a stage each step reads one texture
 * and writes another, and the last step writes the stage's own destination. File-level state
 * describes the running stage, so that a BlitCopy made inside a step's callback can share the
 * stage's depth.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Hidden, not saved, not unloaded: an engine-made object.
constexpr int32_t kHiddenEngineObject = 13;

// True only while a step's function runs; BlitCopy shares the stage's depth under this flag alone.
bool gInsideCallback = false;
// The first source and last destination of the running stage, both reset to null when the stage
// ends.
RenderTexture* gStageSource = nullptr;
RenderTexture* gStageDestination = nullptr;
bool gSupportErrorReported = false;
int32_t gBlitCopyMaterialID = 0;

// Gives -1 for a behaviour that is no component or has no game object, which sorts it ahead of the
// steps that have a position.
int32_t ComponentPosition(Object* behaviour)
{
    auto* component = dynamic_cast<Zentro::Component*>(behaviour);
    Zentro::GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

// The material is remembered by instance ID, so a lookup that finds nothing leads to a new one. A
// failed creation stores 0 and is tried again at the next call.
Zentro::Material* BlitCopyMaterial()
{
    if (auto* material = dynamic_cast<Zentro::Material*>(InstanceIDToObject(gBlitCopyMaterialID)))
        return material;
    Shader* shader = dynamic_cast<Shader*>(GetBuiltinShader("Internal-BlitCopy.shader"));
    Zentro::Material* material = Zentro::Material::CreateMaterial(shader, kHiddenEngineObject);
    gBlitCopyMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}
}

bool IsInsideImageFilterCallback()
{
    return gInsideCallback;
}

bool CheckImageFilterSupport(bool report)
{
    // Sizes that are no power of two are needed because the temporaries take the size of the
    // screen.
    if (RenderTexture::IsEnabled() && GetGraphicsCaps().npotLevel > 0)
        return true;
    if (report && !gSupportErrorReported)
    {
        gSupportErrorReported = true;
        ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
    }
    return false;
}

RenderTexture* GetTempImageFilterTexture(bool depth, bool hdr)
{
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    if (buffers == nullptr || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const int32_t format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    // The condition groups as (gamma or hdr) ? 1 : 2, so 2 is passed only for an LDR texture
    // outside gamma space.
    const int32_t sRGB = GetActiveColorSpace() == kGammaColorSpace || hdr ? 1 : 2;
    return buffers->GetTempBuffer(-1, -1, depth ? 2 : 0, format, false, false, sRGB);
}

ImageFilters::~ImageFilters()
{
    ReleaseTexture(m_FirstTexture);
    ReleaseTexture(m_SecondTexture);
}

// Takes the pointer by reference and nulls it, so releasing the same variable twice does nothing.
// Without a buffer manager the pointer is just dropped.
void ImageFilters::ReleaseTexture(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
            buffers->ReleaseTempBuffer(texture);
    texture = nullptr;
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    std::vector<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaque : m_Normal;
    const int32_t position = ComponentPosition(filter.behaviour);
    auto at = list.begin();
    // Searches from the back so that equal positions keep the order they were added in: with
    // positions 1, 3, 3, 5 a new 3 goes in before the 5. If no step has a lower or equal position,
    // the new one goes to the front.
    for (auto it = list.end(); it != list.begin();)
    {
        --it;
        if (ComponentPosition(it->behaviour) <= position)
        {
            at = it + 1;
            break;
        }
    }
    list.insert(at, filter);
}

void ImageFilters::RemoveImageFilter(Object* behaviour, ImageFilterFunction function)
{
    // Both parts must match, since one behaviour may have added several functions.
    auto matches = [&](const ImageFilter& f) { return f.behaviour == behaviour && f.function == function; };
    m_AfterOpaque.erase(std::remove_if(m_AfterOpaque.begin(), m_AfterOpaque.end(), matches), m_AfterOpaque.end());
    m_Normal.erase(std::remove_if(m_Normal.begin(), m_Normal.end(), matches), m_Normal.end());
}

void ImageFilters::PrepareImageFilters(bool force, bool hdr)
{
    if (!HasImageFilters() && !force)
        return;
    // The error is reported here; RunImageFilters makes the same check silently.
    if (!CheckImageFilterSupport(true))
        return;
    // A texture may be left from a render that stopped half-way.
    ReleaseTexture(m_FirstTexture);
    ReleaseTexture(m_SecondTexture);
    // Only the first texture asks for depth; BlitCopy can attach it to the stage's last
    // destination.
    m_FirstTexture = GetTempImageFilterTexture(true, hdr);
    // The second texture receives the after-opaque result, so a single after-opaque step that
    // converts to LDR makes it LDR.
    bool secondHDR = hdr;
    for (const ImageFilter& filter : m_AfterOpaque)
        secondHDR = secondHDR && !filter.transformsToLDR;
    m_SecondTexture = GetTempImageFilterTexture(false, secondHDR);
}

void ImageFilters::RunImageFilters(RenderTexture* finalTarget, bool force, bool opaqueStage, bool grabbed, bool hdr)
{
    if (!CheckImageFilterSupport(false))
        return;
    // Holds the active texture until a step or a forced copy has written the stage's destination.
    m_FinalTarget = IsGfxDevice() ? GetGfxDevice().GetActiveRenderTexture() : nullptr;

    // A copy: a filter's script may remove filters (destroy its component) inside its call. Each
    // step's script is checked before its turn; one destroyed meanwhile passes its source on.
    const std::vector<ImageFilter> steps = opaqueStage ? m_AfterOpaque : m_Normal;
    std::vector<ObjectAliveCheck> stepAlive;
    stepAlive.reserve(steps.size());
    for (const ImageFilter& step : steps)
        stepAlive.emplace_back(step.behaviour);
    RenderTexture* source;
    RenderTexture* lastDestination;
    if (opaqueStage)
    {
        source = m_FirstTexture;
        // The result stays in the chain when the normal stage is going to read it, otherwise it
        // goes straight to the target.
        lastDestination = force || (!m_Normal.empty() && !grabbed) ? m_SecondTexture : finalTarget;
    }
    else
    {
        // Reduces to force || (normal steps && !grabbed), the condition under which the opaque
        // stage wrote the second texture, plus the need for that stage to have steps. The two
        // conditions must change together, or this stage reads a texture that was not written.
        const bool fromSecond = !m_AfterOpaque.empty() && (!m_Normal.empty() || force) && (!grabbed || force);
        source = fromSecond ? m_SecondTexture : m_FirstTexture;
        lastDestination = finalTarget;
    }
    gStageSource = source;
    gStageDestination = lastDestination;

    RenderTexture* scratch = nullptr;
    RenderTexture* lastSource = nullptr;
    // Whether new scratch textures are still HDR; it turns false once, at the first converting
    // step that is not the last.
    bool hdrLeft = hdr;
    bool ran = false;
    // With three steps, source S and destination D, the first draws S to a new T, the second T
    // back to S, and the third S to D. One scratch texture therefore serves a chain of any length,
    // unless a conversion to LDR replaces it.
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const ImageFilter& step = steps[i];
        RenderTexture* destination;
        if (i + 1 == steps.size())
            destination = lastDestination;
        else
        {
            if (step.transformsToLDR && hdrLeft)
            {
                // The scratch texture is HDR: an LDR one takes its place (and its slot in the chain).
                RenderTexture* ldr = GetTempImageFilterTexture(false, false);
                // When the scratch is one of the chain's two textures, the member has to take the
                // replacement, or it would keep pointing at a released texture.
                if (scratch != nullptr && scratch == m_FirstTexture)
                {
                    ReleaseTexture(m_FirstTexture);
                    m_FirstTexture = ldr;
                }
                else if (scratch != nullptr && scratch == m_SecondTexture)
                {
                    ReleaseTexture(m_SecondTexture);
                    m_SecondTexture = ldr;
                }
                else
                    ReleaseTexture(scratch);
                scratch = ldr;
                hdrLeft = false;
            }
            if (scratch == nullptr)
                scratch = GetTempImageFilterTexture(false, hdrLeft);
            destination = scratch;
        }
        if (stepAlive[i].IsAlive())
        {
            // Raised around the call only, so the plain copy made for a destroyed script does not
            // share depth.
            gInsideCallback = true;
            step.function(step.behaviour, source, destination);
            gInsideCallback = false;
        }
        else
            BlitCopy(source, destination);
        ran = true;

        RenderTexture* formerSource = source;
        // After the conversion the former source is not reused as scratch; the null makes the next
        // step that needs one take a fresh LDR texture.
        if (step.transformsToLDR && hdr && !hdrLeft)
        {
            // Releasing through the member nulls it as well, which keeps the end of the stage from
            // releasing the texture again.
            if (formerSource == m_FirstTexture)
                ReleaseTexture(m_FirstTexture);
            else if (formerSource == m_SecondTexture)
                ReleaseTexture(m_SecondTexture);
            else if (formerSource != nullptr)
                ReleaseTexture(formerSource);
            formerSource = nullptr;
        }
        // The destination feeds the next step and the former source becomes its scratch; the
        // last step's scratch is left over, since that step wrote the stage's own destination.
        if (i + 1 < steps.size())
        {
            source = destination;
            scratch = formerSource;
        }
        else
            lastSource = formerSource;
    }

    // A forced normal stage without steps must still fill the target, so the source is copied
    // there.
    bool copied = false;
    if (!opaqueStage && force && steps.empty())
    {
        BlitCopy(source, finalTarget);
        copied = true;
    }
    if (ran || copied)
        m_FinalTarget = lastDestination;

    // Temporaries of this stage go back; the chain's two textures and the final target stay.
    auto releasable = [&](RenderTexture* texture) {
        // The final target belongs to the caller, and the last destination holds the result that
        // was just written.
        return texture != nullptr && texture != m_FirstTexture && texture != m_SecondTexture && texture != finalTarget &&
               texture != lastDestination;
    };
    if (releasable(lastSource))
        ReleaseTexture(lastSource);
    if (releasable(scratch))
        ReleaseTexture(scratch);

    // After the opaque stage the two textures are kept, because the normal stage reads one of
    // them.
    if (!opaqueStage)
    {
        if (m_FinalTarget == m_SecondTexture)
            m_FinalTarget = nullptr;
        ReleaseTexture(m_FirstTexture);
        ReleaseTexture(m_SecondTexture);
    }
    gStageSource = gStageDestination = nullptr;
    // Leaves sRGB writing off for later drawing, whatever a step set.
    if (IsGfxDevice())
        GetGfxDevice().SetSRGBWrite(false);
}

void DrawFullScreenQuad()
{
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1, 1, 1, 1);
    // The corners go round the outline, as a quad primitive needs; crossing order would fold the
    // quad.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& c : corners)
    {
        device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
        device.ImmediateVertex(c[0], c[1], 0.1f);
    }
    device.ImmediateEnd();
}

// The destination is still the active target on return, even when no material could be made; only
// the matrices are put back.
void BlitCopy(RenderTexture* source, RenderTexture* destination)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(destination);
    // Inside a step, the stage's last destination keeps the scene depth of the stage's source, so
    // that later drawing into the camera's target is still depth tested against the scene.
    if (gInsideCallback && destination != nullptr && destination == gStageDestination && gStageSource != nullptr &&
        destination->GetDataWidth() == gStageSource->GetDataWidth() &&
        destination->GetDataHeight() == gStageSource->GetDataHeight() && gStageSource->GetDepthSurfaceHandle() != nullptr)
    {
        // Replaces the binding made by SetActive: the destination's colour with the source's
        // depth, which is why the sizes had to be equal.
        RenderSurfaceHandle color = destination->GetColorSurfaceHandle();
        device.SetRenderTargets(1, &color, gStageSource->GetDepthSurfaceHandle(), 0, 0);
    }
    Zentro::Material* material = BlitCopyMaterial();
    if (material == nullptr)
        return;
    static const int32_t mainTex = FastPropertyName::Init("_MainTex");
    if (material->HasProperty(mainTex))
        material->SetTexture(mainTex, source);
    // A step can draw in the middle of a camera's render, which still needs its own matrices
    // afterwards.
    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        material->SetPass(pass, 0);
        DrawFullScreenQuad();
    }
    RestoreDeviceMatrices(saved);
}
