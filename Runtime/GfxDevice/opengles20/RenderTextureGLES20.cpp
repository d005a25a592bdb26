/*
 * Makes, binds, copies into and destroys the GL objects behind render textures. Surfaces from the
 * two create functions go through SetRenderTargets to BindRenderTargets, which attaches a pair to
 * one shared framebuffer object or goes back to the main framebuffer. The bound pair and cube face
 * are remembered in file-level variables, and a request that matches them returns at once, so they
 * must be reset when the context changes. DestroyRenderSurface leaves an active surface before
 * freeing it, and GrabIntoRenderTexture uses the same binding path for its temporary copy.
 */
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"

#include <set>
#include <string>
#include <utility>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/glescommon/RenderTargetGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
RenderSurfaceGLES* s_ActiveColor = nullptr;
RenderSurfaceGLES* s_ActiveDepth = nullptr;
int32_t s_ActiveFace = 0;
// 0 is a legal framebuffer name, so "not known yet" needs a value that GL does not hand out.
int32_t s_MainFramebuffer = -1;
GLES20ResolveHook s_ResolveHook = nullptr;
GLES20ScreenSizeQuery s_ScreenSizeQuery = nullptr;
// Pairs whose framebuffer was found incomplete, each reported once.
std::set<std::pair<const RenderSurfaceGLES*, const RenderSurfaceGLES*>> s_ReportedIncomplete;

// The set holds raw addresses. A later surface may be allocated at a freed one's address, and a
// stale pair would then silence its first report.
void ForgetReportedPairs(const RenderSurfaceGLES* surface)
{
    for (auto it = s_ReportedIncomplete.begin(); it != s_ReportedIncomplete.end();)
        it = it->first == surface || it->second == surface ? s_ReportedIncomplete.erase(it) : std::next(it);
}

// Pads to at least four digits, the usual form of GL enums: 36054 gives "0x8CD6".
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}
}

void SetGLES20MainFramebuffer(int32_t framebuffer)
{
    s_MainFramebuffer = framebuffer;
}

int32_t GetGLES20MainFramebuffer()
{
    return s_MainFramebuffer;
}

void SetGLES20ResolveHook(GLES20ResolveHook hook)
{
    s_ResolveHook = hook;
}

void SetGLES20ScreenSizeQuery(GLES20ScreenSizeQuery query)
{
    s_ScreenSizeQuery = query;
}

RenderSurfaceGLES* GetActiveColorSurfaceGLES20()
{
    return s_ActiveColor;
}

RenderSurfaceGLES* GetActiveDepthSurfaceGLES20()
{
    return s_ActiveDepth;
}

// Keeps the main framebuffer and both shell callbacks. Afterwards, binding two null surfaces with
// face 0 matches the cleared state and does nothing.
void ResetRenderTargetStateGLES20()
{
    s_ActiveColor = nullptr;
    s_ActiveDepth = nullptr;
    s_ActiveFace = 0;
    s_ReportedIncomplete.clear();
}

bool GfxDeviceGLES20::IsActiveColorSurfaceDepth() const
{
    return s_ActiveColor != nullptr && IsDepthRenderTextureFormatGLES(s_ActiveColor->format);
}

// Created on first use; GL never generates the name 0, so 0 can mark it as missing. Surface pairs
// take turns on this one object.
uint32_t GfxDeviceGLES20::GetOffscreenFramebuffer()
{
    if (m_State.offscreenFramebuffer == 0)
        GLES2.GenFramebuffers(1, &m_State.offscreenFramebuffer);
    return m_State.offscreenFramebuffer;
}

// Returns null when render-to-texture or the format is unsupported. On success the surface keeps
// the caller's texture name, and DestroyRenderSurface deletes it.
RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height,
                                                              int32_t format, uint32_t flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test has to come before the table lookup, because format is the index.
    if (!caps.hasRenderToTexture || format < 0 || format >= kRTFormatTableSize ||
        !caps.supportsRenderTextureFormat[format])
        return nullptr;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES{textureID, width, height, true, 0, format, flags};
    if (IsDepthRenderTextureFormatGLES(format))
    {
        // Depth-only rendering still needs a colour attachment.
        GLES2.GenRenderbuffers(1, &surface->renderbuffer);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, width, height);
        return ToSurfaceHandle(surface);
    }
    GLenum glFormat = 0, glType = 0;
    GLESRenderTarget::GetColorPixelFormat(format, glFormat, glType);
    const bool cube = (flags & kRenderSurfaceCube) != 0;
    // The allocation calls below work on the bound texture, so this one must be bound first, to
    // the target that matches its flags.
    SetTexture(0, textureID, cube ? kTexDimCUBE : kTexDim2D);
    if (cube)
    {
        // The six face targets are consecutive enums, so face 5 is GL_TEXTURE_CUBE_MAP_NEGATIVE_Z.
        // Null data reserves storage with undefined contents.
        for (GLenum face = 0; face < 6; ++face)
            GLES2.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(glFormat), width, height,
                             0, glFormat, glType, nullptr);
    }
    else
    {
        GLESRenderTarget::AllocateColorTexture2D(GLES2, width, height, glFormat, glType);
        if ((flags & kRenderSurfaceMipmaps) != 0)
        {
            console_printf("WARNING: Render target created with mip-map chain - potential performance penalty!\n");
            GLES2.GenerateMipmap(GL_TEXTURE_2D);
        }
    }
    return ToSurfaceHandle(surface);
}

// A nonzero textureID makes a depth texture, a zero one a renderbuffer. With textureID and
// depthFormat both 0 the surface owns no GL object, and binding it leaves the depth attachment
// empty.
RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height,
                                                              int32_t depthFormat, uint32_t)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture)
        return nullptr;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES{textureID, width, height, false, 0, depthFormat, 0};
    GLenum textureFormat = GL_DEPTH_COMPONENT, textureType = GL_UNSIGNED_INT, storage = GL_DEPTH_COMPONENT16;
    // For depthFormat 2 the capabilities decide: packed 24-bit depth with 8-bit stencil, else a
    // 24-bit renderbuffer, else the 16-bit default. The second branch changes storage alone, which
    // depth textures do not use.
    if (depthFormat == 2 && caps.hasPackedDepthStencil)
    {
        textureFormat = GL_DEPTH_STENCIL_OES;
        textureType = GL_UNSIGNED_INT_24_8_OES;
        storage = GL_DEPTH24_STENCIL8_OES;
    }
    else if (depthFormat == 2 && caps.gles20.has24DepthForFBO)
    {
        storage = GL_DEPTH_COMPONENT24_OES;
    }
    if (textureID != 0)
    {
        SetTexture(0, textureID, kTexDim2D);
        GLES2.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(textureFormat), width, height, 0, textureFormat,
                         textureType, nullptr);
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // GL's default minification filter expects mipmaps; with level 0 alone the texture would
        // be incomplete when sampled.
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Core ES 2.0 samples textures whose size is not a power of two, such as 1280x720, only
        // with edge clamping.
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    else if (depthFormat != 0)
    {
        GLES2.GenRenderbuffers(1, &surface->renderbuffer);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    }
    return ToSurfaceHandle(surface);
}

void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES* surface = ToSurfaceGLES(handle);
    if (surface == nullptr)
        return;
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    // This must precede the delete: BindRenderTargets still reads the flags of the outgoing colour
    // surface, and the active pointers would otherwise refer to freed memory.
    if (surface == s_ActiveColor || surface == s_ActiveDepth)
    {
        WarningString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        BindRenderTargets(nullptr, nullptr, 0);
    }
    if (surface->renderbuffer != 0)
        GLES2.DeleteRenderbuffers(1, &surface->renderbuffer);
    ForgetReportedPairs(surface);
    delete surface;
    handle = nullptr;
    InvalidateState();
}

// Uses the first colour entry alone; a null array means no colour surface.
bool GfxDeviceGLES20::SetRenderTargets(int32_t, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int32_t cubeFace, int32_t)
{
    RenderSurfaceGLES* color = colors != nullptr ? ToSurfaceGLES(colors[0]) : nullptr;
    const bool changed = BindRenderTargets(color, ToSurfaceGLES(depth), cubeFace);
    if (changed)
        // The colour mask depends on the target: the next blend state applies again.
        m_CurrBlendState = nullptr;
    return changed;
}

// Returns false if nothing changed. Off-screen rendering needs both surfaces; with either one null
// the main framebuffer is bound instead.
bool GfxDeviceGLES20::BindRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int32_t face)
{
    // The face is part of the test because moving from face 0 to face 1 of the same cube map needs
    // a new attachment.
    if (color == s_ActiveColor && depth == s_ActiveDepth && face == s_ActiveFace)
        return false;
    // Has to be read before the first bind below; after it, the query could return the device's
    // own off-screen framebuffer.
    if (s_MainFramebuffer == -1)
    {
        GLint bound = 0;
        GLES2.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        s_MainFramebuffer = bound;
    }
    ++m_Stats.renderTextureChanges;
    if (color != nullptr && depth != nullptr)
    {
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, GetOffscreenFramebuffer());
        if (IsDepthRenderTextureFormatGLES(color->format) || color->textureID == 0)
        {
            if (color->renderbuffer != 0)
                GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                              color->renderbuffer);
        }
        else
        {
            // The face is an offset from the first cube target, so 2 selects
            // GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
            const GLenum target = (color->flags & kRenderSurfaceCube) != 0
                                      ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face)
                                      : GL_TEXTURE_2D;
            GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target,
                                       static_cast<GLuint>(color->textureID), 0);
        }
        // A renderbuffer name of 0 detaches whatever depth the previous pair left.
        if (depth->textureID != 0)
            GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                                       static_cast<GLuint>(depth->textureID), 0);
        else
            GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
        const GLenum status = GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER);
        // emplace reports true just for a new pair, so a pair bound every frame is logged once.
        // The binding goes ahead all the same, and the pair becomes the active one.
        if (status != GL_FRAMEBUFFER_COMPLETE && s_ReportedIncomplete.emplace(color, depth).second)
            ErrorString("RenderTexture error: the framebuffer of a " + std::to_string(color->width) + "x" +
                        std::to_string(color->height) + " colour surface (format " + std::to_string(color->format) +
                        ") and its depth surface (format " + std::to_string(depth->format) +
                        ") is incomplete (status " + Hex(status) + "); nothing is drawn into it");
    }
    else
    {
        GLint bound = 0;
        GLES2.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // Detaching works on the bound framebuffer, so it must not run while the main one is
        // bound, whose own attachments it would remove.
        if (bound != s_MainFramebuffer)
        {
            GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(s_MainFramebuffer));
    }
    RenderSurfaceGLES* previous = s_ActiveColor;
    if (previous != nullptr && (previous->flags & kRenderSurfaceMipmaps) != 0 && previous->textureID != 0)
    {
        // Rendering into it ended: its mipmaps follow the new level 0.
        SetTexture(0, previous->textureID, kTexDim2D);
        GLES2.GenerateMipmap(GL_TEXTURE_2D);
    }
    s_ActiveColor = color;
    s_ActiveDepth = depth;
    s_ActiveFace = face;
    return true;
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderColorSurface()
{
    return ToSurfaceHandle(s_ActiveColor);
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderDepthSurface()
{
    return ToSurfaceHandle(s_ActiveDepth);
}

// Copies a rectangle of the screen to the origin of the colour texture. A multisampled source goes
// through the shell's resolve hook; otherwise the pixels come straight from the bound framebuffer.
void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle,
                                            int32_t x, int32_t y, int32_t width, int32_t height)
{
    RenderSurfaceGLES* color = ToSurfaceGLES(colorHandle);
    RenderSurfaceGLES* depth = ToSurfaceGLES(depthHandle);
    if (color == nullptr)
        return;
    const uint32_t offscreen = GetOffscreenFramebuffer();
    if (s_ResolveHook != nullptr && s_ScreenSizeQuery != nullptr && IsGLES20FramebufferMultisampled(offscreen))
    {
        int32_t screenWidth = 0, screenHeight = 0;
        s_ScreenSizeQuery(screenWidth, screenHeight);
        const uint32_t depthTexture = depth != nullptr ? static_cast<uint32_t>(depth->textureID) : 0;
        const uint32_t depthRenderbuffer = depth != nullptr ? depth->renderbuffer : 0;
        // The hook takes no rectangle, so it can write the target directly just for a full-screen
        // grab. On a 1280x720 screen, 640x720 at 0,0 goes through the temporary pair.
        if (x != 0 || y != 0 || width != screenWidth || height != screenHeight)
        {
            // Resolve the whole screen into a temporary pair, then copy the rectangle from it.
            RenderSurfaceHandle tempColor =
                CreateRenderColorSurface(CreateTextureID(), screenWidth, screenHeight, color->format, 0);
            RenderSurfaceHandle tempDepth = CreateRenderDepthSurface(
                CreateTextureID(), screenWidth, screenHeight, depth != nullptr ? depth->format : 0, 0);
            RenderSurfaceGLES* c = ToSurfaceGLES(tempColor);
            RenderSurfaceGLES* d = ToSurfaceGLES(tempDepth);
            if (c != nullptr && d != nullptr)
            {
                s_ResolveHook(offscreen, static_cast<uint32_t>(c->textureID), c->renderbuffer,
                              static_cast<uint32_t>(d->textureID), d->renderbuffer);
                GLint bound = 0;
                GLES2.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
                // BindRenderTargets overwrites the active state, so it is kept here and bound
                // again after the copy.
                RenderSurfaceGLES* savedColor = s_ActiveColor;
                RenderSurfaceGLES* savedDepth = s_ActiveDepth;
                const int32_t savedFace = s_ActiveFace;
                GLES2.BindFramebuffer(GL_FRAMEBUFFER, offscreen);
                BindRenderTargets(c, d, 0);
                SetTexture(0, color->textureID, kTexDim2D);
                GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
                // Reads the temporary colour surface and writes the bound texture. With x 100, y
                // 50 and size 200x100, pixels 100 to 299 by 50 to 149 land in texels 0 to 199 by 0
                // to 99.
                GLES2.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
                GLES2.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
                BindRenderTargets(savedColor, savedDepth, savedFace);
            }
            // The saved pair is active again, so this does not take the branch that warns and
            // switches to the main framebuffer. A null handle is ignored.
            DestroyRenderSurface(tempColor);
            DestroyRenderSurface(tempDepth);
        }
        else
        {
            // Depth-only targets keep their colour in a renderbuffer, so one kind of colour name
            // is passed and the other is 0.
            const bool depthOnly = IsDepthRenderTextureFormatGLES(color->format);
            s_ResolveHook(offscreen, depthOnly ? 0 : static_cast<uint32_t>(color->textureID),
                          depthOnly ? color->renderbuffer : 0, depthTexture, depthRenderbuffer);
        }
        return;
    }
    SetTexture(0, color->textureID, kTexDim2D);
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLES2.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

// Takes the active surface's format. For the screen it derives one from the bound renderbuffer's
// internal format or, with none bound, from the framebuffer's colour bits.
int32_t GfxDeviceGLES20::GetDefaultRTFormat() const
{
    int32_t format = 0;
    if (s_ActiveColor != nullptr)
    {
        format = s_ActiveColor->format;
    }
    else
    {
        GLint renderbuffer = 0;
        GLES2.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        if (renderbuffer != 0)
        {
            GLint internal = 0;
            GLES2.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internal);
            format = GLESRenderTarget::FormatOfRenderbuffer(internal);
        }
        else
            format = GLESRenderTarget::FormatOfColorBits(GLES2);
    }
    return GLESRenderTarget::SupportedOrDefault(format);
}
