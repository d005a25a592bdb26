/*
 * Allocates GL storage for colour and depth surfaces, binds them as render targets and frees them
 * again. The create calls hand out surfaces as handles; SetRenderTargets attaches a pair to the
 * device's lazily generated framebuffer, or goes back to the screen's, and records the pair in the
 * statics below. The active-surface getters, GetDefaultRTFormat and DestroyRenderSurface work from
 * that record, so it has to change together with the GL binding. The screen's framebuffer id must
 * be known before the device's own framebuffer is first bound, which is why SetRenderTargets looks
 * it up ahead of any bind.
 */
#include "Runtime/GfxDevice/opengles/RenderTextureGLES.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/glescommon/RenderTargetGLES.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Borrowed pointers: DestroyRenderSurface deletes the surfaces and unbinds an active one first, so
// neither pointer outlives its object. Null stands for the screen.
RenderSurfaceGLES* s_ActiveColor = nullptr;
RenderSurfaceGLES* s_ActiveDepth = nullptr;
// Used only to detect a changed target: attachments are made as GL_TEXTURE_2D whatever the face.
int32_t s_ActiveFace = 0;
// -1 marks the id as unknown, since 0 is a valid framebuffer binding.
int32_t s_MainFramebuffer = -1;

// Needs the capability and a loaded entry point, because the extension's functions are called
// through pointers that can be null.
bool HasFramebufferObjects()
{
    return GetGraphicsCaps().hasRenderToTexture && GLES1.GenFramebuffersOES != nullptr;
}
}

// Any id other than -1 keeps SetRenderTargets from querying the binding itself.
void SetGLESMainFramebuffer(int32_t framebuffer)
{
    s_MainFramebuffer = framebuffer;
}

int32_t GetGLESMainFramebuffer()
{
    return s_MainFramebuffer;
}

// For example 0 gives 0, 16 gives 1 and 24 gives 2. Format 2 may still end up in 16-bit storage,
// see CreateRenderDepthSurface.
int32_t GetDepthFormatFromBits(int32_t bits)
{
    return bits <= 0 ? 0 : bits <= 16 ? 1 : 2;
}

RenderSurfaceGLES* GetActiveColorSurfaceGLES()
{
    return s_ActiveColor;
}

RenderSurfaceGLES* GetActiveDepthSurfaceGLES()
{
    return s_ActiveDepth;
}

// Frees no surface and keeps the main framebuffer id. Face 0 matches what SetRenderTargets stores
// for the screen, so a later switch to the screen counts as no change.
void ResetRenderTargetStateGLES()
{
    s_ActiveColor = nullptr;
    s_ActiveDepth = nullptr;
    s_ActiveFace = 0;
}

// False while the screen is the target, as no colour surface is active then.
bool GfxDeviceGLES::IsActiveColorSurfaceDepth() const
{
    return s_ActiveColor != nullptr && IsDepthRenderTextureFormatGLES(s_ActiveColor->format);
}

// Generated on first use and reused afterwards; 0 means not generated yet, and stays the result
// without framebuffer object support.
uint32_t GfxDeviceGLES::GetFramebuffer()
{
    if (m_State.framebuffer == 0 && HasFramebufferObjects())
        GLES1.GenFramebuffersOES(1, &m_State.framebuffer);
    return m_State.framebuffer;
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height,
                                                            int32_t format, uint32_t flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test has to come before the lookup, as format indexes the capability array
    // directly.
    if (!HasFramebufferObjects() || format < 0 || format >= kRTFormatTableSize ||
        !caps.supportsRenderTextureFormat[format])
        return nullptr;
    GetFramebuffer();
    RenderSurfaceGLES* surface = new RenderSurfaceGLES{textureID, width, height, true, 0, format, flags};
    // A depth-only render texture gets no colour storage; the surface just keeps its format, which
    // SetRenderTargets checks when attaching.
    if (IsDepthRenderTextureFormatGLES(format))
        return ToSurfaceHandle(surface);
    // Any other colour format the GPU reports renderable is allocated as 8-bit RGBA.
    GLenum glFormat = GL_RGBA, glType = GL_UNSIGNED_BYTE;
    GLESRenderTarget::GetColorPixelFormat(format, glFormat, glType);
    // The allocation below acts on the texture bound to GL_TEXTURE_2D, so this one has to be bound
    // first.
    SetTexture(0, textureID, kTexDim2D);
    GLESRenderTarget::AllocateColorTexture2D(GLES1, width, height, glFormat, glType);
    // Builds the smaller levels from the level 0 just allocated, so the chain exists before
    // anything is drawn.
    if ((flags & kRenderSurfaceMipmaps) != 0 && GLES1.GenerateMipmapOES != nullptr)
        GLES1.GenerateMipmapOES(GL_TEXTURE_2D);
    return ToSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height,
                                                            int32_t depthFormat, uint32_t)
{
    if (!HasFramebufferObjects())
        return nullptr;
    GetFramebuffer();
    RenderSurfaceGLES* surface = new RenderSurfaceGLES{0, width, height, false, 0, depthFormat, 0};
    // ES 1.1 has no depth textures: depth always goes to a renderbuffer, whatever texture is offered.
    if (depthFormat != 0)
    {
        // 24-bit storage needs both format 2 and the capability; format 2 without the capability
        // falls back to 16 bits.
        const GLenum storage = depthFormat == 1 || !GetGraphicsCaps().gles11.has24DepthForFBO ? GL_DEPTH_COMPONENT16_OES
                                                                                             : GL_DEPTH_COMPONENT24_OES;
        GLES1.GenRenderbuffersOES(1, &surface->renderbuffer);
        GLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, surface->renderbuffer);
        GLES1.RenderbufferStorageOES(GL_RENDERBUFFER_OES, storage, width, height);
    }
    static_cast<void>(textureID);
    return ToSurfaceHandle(surface);
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES* surface = ToSurfaceGLES(handle);
    if (surface == nullptr)
        return;
    // The screen is bound before the texture goes, so nothing reads or regenerates a deleted one.
    if (surface == s_ActiveColor || surface == s_ActiveDepth)
    {
        WarningString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // The null pair also clears the active pointers, so the delete below leaves none dangling.
        // Face -1 is turned into 0 there.
        SetRenderTargets(0, nullptr, nullptr, -1, 0);
    }
    // The surface owns its texture: destroying the surface deletes the texture as well.
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    if (surface->renderbuffer != 0)
        GLES1.DeleteRenderbuffersOES(1, &surface->renderbuffer);
    delete surface;
    // The handle is passed by reference, so the caller's copy becomes null and destroying it again
    // does nothing.
    handle = nullptr;
    InvalidateState();
}

bool GfxDeviceGLES::SetRenderTargets(int32_t, RenderSurfaceHandle* colors, RenderSurfaceHandle depthHandle,
                                     int32_t cubeFace, int32_t)
{
    RenderSurfaceGLES* color = colors != nullptr ? ToSurfaceGLES(colors[0]) : nullptr;
    RenderSurfaceGLES* depth = ToSurfaceGLES(depthHandle);
    // Gives the screen one face value: a null pair with -1 becomes 0 and so compares equal to the
    // reset state.
    const int32_t face = color == nullptr && depth == nullptr && cubeFace < 0 ? 0 : cubeFace;
    if (color == s_ActiveColor && depth == s_ActiveDepth && face == s_ActiveFace)
        return false;
    if (!HasFramebufferObjects())
        return false;
    // Has to run before the device's framebuffer is bound below, or that one would be recorded as
    // the screen's.
    if (s_MainFramebuffer == -1)
    {
        GLint bound = 0;
        GLES1.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        s_MainFramebuffer = bound;
    }
    ++m_Stats.renderTextureChanges;
    if (color != nullptr && depth != nullptr)
    {
        GLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, GetFramebuffer());
        // Depth-only colour surfaces had no texture storage allocated, so they take the
        // renderbuffer branch.
        if (color->textureID != 0 && !IsDepthRenderTextureFormatGLES(color->format))
            GLES1.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                                          static_cast<GLuint>(color->textureID), 0);
        else
            GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                             color->renderbuffer);
        GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                         depth->renderbuffer);
    }
    else
    {
        // Clears errors left by earlier calls, so the check after the query reports on the query
        // alone.
        while (GLES1.GetError() != GL_NO_ERROR)
        {
        }
        GLint bound = 0;
        GLES1.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        if (GLES1.GetError() != GL_NO_ERROR)
            bound = s_MainFramebuffer;
        // Detaches only from an offscreen framebuffer and while it is still bound; the screen's
        // own attachments must stay. A failed query set bound to the main id and so skips this.
        if (bound != s_MainFramebuffer)
        {
            GLint type = 0;
            GLES1.GetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                                         GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
            // Detaching follows the kind of object attached; with nothing attached, type is not
            // GL_RENDERBUFFER_OES and the texture call runs.
            if (type == GL_RENDERBUFFER_OES)
                GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
            else
                GLES1.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
            GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
        }
        GLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(s_MainFramebuffer));
    }
    // Has to be read before s_ActiveColor is overwritten below.
    RenderSurfaceGLES* previous = s_ActiveColor;
    if (previous != nullptr && (previous->flags & kRenderSurfaceMipmaps) != 0 && previous->textureID != 0 &&
        GLES1.GenerateMipmapOES != nullptr)
    {
        // Drawing into it ended: its mipmaps follow the new level 0.
        SetTexture(0, previous->textureID, kTexDim2D);
        GLES1.GenerateMipmapOES(GL_TEXTURE_2D);
    }
    s_ActiveColor = color;
    s_ActiveDepth = depth;
    s_ActiveFace = face;
    // The colour mask depends on the target: the next blend state applies again.
    m_CurrBlendState = nullptr;
    return true;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface()
{
    return ToSurfaceHandle(s_ActiveColor);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return ToSurfaceHandle(s_ActiveDepth);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int32_t x, int32_t y,
                                          int32_t width, int32_t height)
{
    RenderSurfaceGLES* color = ToSurfaceGLES(colorHandle);
    if (color == nullptr || color->textureID == 0)
        return;
    SetTexture(0, color->textureID, kTexDim2D);
    GLES1.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Copies from the bound framebuffer at x, y into level 0 at the texture's origin. The texture
    // must already have storage covering width x height.
    GLES1.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

bool GfxDeviceGLES::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba)
{
    // The caller's buffer must hold width * height * 4 bytes: 64x32 needs 8192. Four-byte pixels
    // keep rows free of padding at GL's default pack alignment.
    GLES1.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

int32_t GfxDeviceGLES::GetDefaultRTFormat() const
{
    int32_t format = 0;
    if (s_ActiveColor != nullptr)
        format = s_ActiveColor->format;
    else
    {
        GLint renderbuffer = 0;
        // Without the parameter query the id stays 0, and the format comes from the colour bits
        // instead.
        if (GLES1.GetRenderbufferParameterivOES != nullptr)
            GLES1.GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
        if (renderbuffer != 0)
        {
            GLint internal = 0;
            GLES1.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &internal);
            format = GLESRenderTarget::FormatOfRenderbuffer(internal);
        }
        else
            format = GLESRenderTarget::FormatOfColorBits(GLES1);
    }
    return GLESRenderTarget::SupportedOrDefault(format);
}
