/*
 * Wraps one OpenGL ES context and the entry points loaded from it, and imitates a view's layer: a
 * renderbuffer whose storage takes its size from the view and which is then presented. Create
 * picks a window or headless platform object, and CreateContext makes the context and fills the
 * function table that the GL calls go through. The usual order after that is MakeCurrent, bind a
 * renderbuffer, RenderbufferStorageFromLayer, draw, bind that renderbuffer again and
 * PresentRenderbuffer. Calls made before the functions are loaded do nothing or return 0, false or
 * an empty text. Differences between ES 1.1, 2.0 and 3.x are settled while loading and in the
 * target translation, so callers use one set of methods.
 */
#include "Platform/Host/GLSurface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Host/GLSurfaceFunctions.h"
#include "Platform/Host/GLSurfacePlatform.h"

namespace Host
{
namespace
{
// Finds name as a whole word in a list separated by blanks. A plain find would also accept a
// longer name that begins with the one sought, so both neighbours of each match are checked and
// the search goes on one character further after a false match.
bool ListNamesWord(const std::string& list, const char* name)
{
    const size_t length = std::strlen(name);
    // An empty name would otherwise count as found in an empty list, where position 0 is both the
    // start and the end.
    if (length == 0)
        return false;
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1))
    {
        const bool startsWord = at == 0 || list[at - 1] == ' ';
        const bool endsWord = at + length == list.size() || list[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// "OpenGL ES-CM 1.1 Mesa", "OpenGL ES 3.2 Mesa": the first digit after the "OpenGL ES" prefix.
int MajorVersionFromText(const char* version)
{
    // A missing or digitless version gives 0, which is below the 3 that LoadFunctions asks for, so
    // such a context gets no ES 3 calls.
    if (version == nullptr)
        return 0;
    for (const char* at = version; *at != '\0'; ++at)
        if (*at >= '0' && *at <= '9')
            return *at - '0';
    return 0;
}

// Stores whatever the platform returns, null included, and reports nothing. LoadFunctions decides
// afterwards which slots must be filled; the others are tested for null where they are used.
template <typename Function>
void Load(GLSurfacePlatform& platform, Function& slot, const char* name)
{
    slot = reinterpret_cast<Function>(platform.GetProcAddress(name));
}

// Looks up every entry point for the API; the context must be current (the version text and the
// extension list are read from it). False when a call the surface cannot do without is missing.
bool LoadFunctions(GLSurfacePlatform& platform, int api, GLSurfaceFunctions& gl, std::string& error)
{
    gl.api = api;
    Load(platform, gl.getError, "glGetError");
    Load(platform, gl.getString, "glGetString");
    Load(platform, gl.getIntegerv, "glGetIntegerv");
    Load(platform, gl.isEnabled, "glIsEnabled");
    Load(platform, gl.enable, "glEnable");
    Load(platform, gl.disable, "glDisable");
    Load(platform, gl.viewport, "glViewport");
    Load(platform, gl.clearColor, "glClearColor");
    Load(platform, gl.clear, "glClear");
    Load(platform, gl.readPixels, "glReadPixels");
    Load(platform, gl.pixelStorei, "glPixelStorei");
    Load(platform, gl.finish, "glFinish");
    Load(platform, gl.flush, "glFlush");
    // Checked ahead of the other required functions because it is called right below to learn the
    // version and the extensions.
    if (gl.getString == nullptr)
    {
        error = "the GL library has no glGetString";
        return false;
    }
    const char* version = reinterpret_cast<const char*>(gl.getString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(gl.getString(GL_EXTENSIONS));
    gl.majorVersion = MajorVersionFromText(version);
    // A std::string must not be built from a null pointer, so a failed query becomes an empty
    // list, in which no extension is found.
    gl.extensions = extensions != nullptr ? extensions : "";

    // OpenGL ES 1.1 has framebuffer objects only through GL_OES_framebuffer_object.
    const char* suffix = api == 1 ? "OES" : "";
    // For API 1 glGenFramebuffers becomes glGenFramebuffersOES, for API 2 the name stays as it is.
    // The temporary string lives until the end of the Load call it is passed to, so its c_str() is
    // valid there.
    auto name = [suffix](const char* base) { return std::string(base) + suffix; };
    if (api == 1 && !ListNamesWord(gl.extensions, "GL_OES_framebuffer_object"))
    {
        error = "the OpenGL ES 1.1 context lacks GL_OES_framebuffer_object";
        return false;
    }
    Load(platform, gl.genRenderbuffers, name("glGenRenderbuffers").c_str());
    Load(platform, gl.deleteRenderbuffers, name("glDeleteRenderbuffers").c_str());
    Load(platform, gl.bindRenderbuffer, name("glBindRenderbuffer").c_str());
    Load(platform, gl.renderbufferStorage, name("glRenderbufferStorage").c_str());
    Load(platform, gl.genFramebuffers, name("glGenFramebuffers").c_str());
    Load(platform, gl.deleteFramebuffers, name("glDeleteFramebuffers").c_str());
    Load(platform, gl.bindFramebuffer, name("glBindFramebuffer").c_str());
    Load(platform, gl.framebufferRenderbuffer, name("glFramebufferRenderbuffer").c_str());
    Load(platform, gl.framebufferTexture2D, name("glFramebufferTexture2D").c_str());
    Load(platform, gl.checkFramebufferStatus, name("glCheckFramebufferStatus").c_str());

    // The extension list is asked before the lookup, since a loader may return an address even for
    // a function the context does not support. Later code takes a filled slot as proof that the
    // call can be used.
    if (ListNamesWord(gl.extensions, "GL_EXT_discard_framebuffer"))
        Load(platform, gl.discardFramebuffer, "glDiscardFramebufferEXT");
    if (ListNamesWord(gl.extensions, "GL_APPLE_framebuffer_multisample"))
    {
        Load(platform, gl.renderbufferStorageMultisampleApple, "glRenderbufferStorageMultisampleAPPLE");
        Load(platform, gl.resolveMultisampleFramebufferApple, "glResolveMultisampleFramebufferAPPLE");
    }
    // A request for ES 2.0 may be served by a 3.x context, which has multisampled renderbuffers
    // and blits in its core. The version text decides this and not the requested API.
    if (api == 2 && gl.majorVersion >= 3)
    {
        Load(platform, gl.renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        Load(platform, gl.blitFramebuffer, "glBlitFramebuffer");
    }

    // What the surface cannot work without. The discard, multisample and blit functions are left
    // out on purpose: the methods that use them check for null and do without. A new entry point
    // that is called unchecked belongs in this list.
    const void* required[] = {
        reinterpret_cast<const void*>(gl.getError), reinterpret_cast<const void*>(gl.getIntegerv),
        reinterpret_cast<const void*>(gl.isEnabled), reinterpret_cast<const void*>(gl.enable),
        reinterpret_cast<const void*>(gl.disable), reinterpret_cast<const void*>(gl.viewport),
        reinterpret_cast<const void*>(gl.clearColor), reinterpret_cast<const void*>(gl.clear),
        reinterpret_cast<const void*>(gl.readPixels), reinterpret_cast<const void*>(gl.pixelStorei),
        reinterpret_cast<const void*>(gl.finish), reinterpret_cast<const void*>(gl.flush),
        reinterpret_cast<const void*>(gl.genRenderbuffers), reinterpret_cast<const void*>(gl.deleteRenderbuffers),
        reinterpret_cast<const void*>(gl.bindRenderbuffer), reinterpret_cast<const void*>(gl.renderbufferStorage),
        reinterpret_cast<const void*>(gl.genFramebuffers), reinterpret_cast<const void*>(gl.deleteFramebuffers),
        reinterpret_cast<const void*>(gl.bindFramebuffer), reinterpret_cast<const void*>(gl.framebufferRenderbuffer),
        reinterpret_cast<const void*>(gl.framebufferTexture2D),
        reinterpret_cast<const void*>(gl.checkFramebufferStatus),
    };
    for (const void* function : required)
        if (function == nullptr)
        {
            error = std::string("the GL library lacks a framebuffer entry point of ") +
                    (version != nullptr ? version : "the context");
            return false;
        }
    return true;
}

GLenum AttachmentEnum(GLAttachment attachment)
{
    switch (attachment)
    {
        case GLAttachment::kColor: return GL_COLOR_ATTACHMENT0;
        case GLAttachment::kDepth: return GL_DEPTH_ATTACHMENT;
        case GLAttachment::kStencil: return GL_STENCIL_ATTACHMENT;
    }
    // Reached only by a value outside the enumeration, which is treated as the colour attachment.
    return GL_COLOR_ATTACHMENT0;
}

// The numbers are a private agreement with GLSurfaceFunctions::Target, which turns them into GL
// targets: 0 both, 1 read, 2 draw. Change the two together.
int TargetIndex(GLFramebufferTarget target)
{
    switch (target)
    {
        case GLFramebufferTarget::kFramebuffer: return 0;
        case GLFramebufferTarget::kRead: return 1;
        case GLFramebufferTarget::kDraw: return 2;
    }
    return 0;
}
} // namespace

GLenum GLSurfaceFunctions::Target(int which) const
{
    // Without separate bindings the one framebuffer binding serves reading and drawing.
    if (!HasReadDrawTargets() || which == 0)
        return GL_FRAMEBUFFER;
    return which == 1 ? kGLReadFramebuffer : kGLDrawFramebuffer;
}

// Chooses a window when either an X11 or a Wayland display is named in the environment. A variable
// that is set but empty counts as absent; DISPLAY=":0" alone is enough for kWindow.
GLSurfaceKind DefaultGLSurfaceKind()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
    return hasDisplay ? GLSurfaceKind::kWindow : GLSurfaceKind::kHeadless;
}

// Returns null with error set when the size is below 1 x 1, and null as well when the platform
// cannot be made, where the factory was handed the same error text to fill. The surface that comes
// back has no context yet.
std::unique_ptr<GLSurface> GLSurface::Create(const GLSurfaceConfig& config, std::string& error)
{
    if (config.width < 1 || config.height < 1)
    {
        error = "the view's bounds must be at least 1 x 1 point (got " + std::to_string(config.width) + " x " +
                std::to_string(config.height) + ")";
        return nullptr;
    }
    std::unique_ptr<GLSurfacePlatform> platform = config.kind == GLSurfaceKind::kWindow
                                                      ? CreateWindowGLSurfacePlatform(config, error)
                                                      : CreateHeadlessGLSurfacePlatform(config, error);
    if (platform == nullptr)
        return nullptr;
    return std::unique_ptr<GLSurface>(new GLSurface(config.kind, std::move(platform), config.width, config.height));
}

GLSurface::GLSurface(GLSurfaceKind kind, std::unique_ptr<GLSurfacePlatform> platform, int width, int height)
    : m_Kind(kind), m_Platform(std::move(platform)), m_ViewWidth(width), m_ViewHeight(height)
{
}

// Runs while m_Platform is still alive, as members are destroyed only after this body, so the
// context goes before the platform that made it.
GLSurface::~GLSurface()
{
    DestroyContext();
}

// Creates the context and loads its functions, but does not leave it current: the caller still has
// to call MakeCurrent. On failure a context made here is destroyed again, so another attempt can
// follow.
bool GLSurface::CreateContext(int api, std::string& error)
{
    if (api != 1 && api != 2)
    {
        error = "context API " + std::to_string(api) + " is neither 1 (OpenGL ES 1.1) nor 2 (OpenGL ES 2.0)";
        return false;
    }
    // One context per surface: a second would overwrite the function table and leave names such as
    // m_LayerRenderbuffer pointing into the wrong context.
    if (m_Platform->HasContext())
    {
        error = "the surface has a context already (API " + std::to_string(m_API) + ")";
        return false;
    }
    if (!m_Platform->CreateContext(api, error))
        return false;

    // The new context is made current only for the loading, which reads its version and
    // extensions. The one current before is remembered here and put back whether or not the
    // loading succeeds.
    const GLCurrentContext previous = m_Platform->GetCurrentContext();
    if (!m_Platform->MakeCurrent())
    {
        error = "the new context cannot be made current";
        m_Platform->DestroyContext();
        return false;
    }
    // Filled as a local object and moved into the member only after success, so a half-loaded
    // table never gets into use.
    auto functions = std::make_unique<GLSurfaceFunctions>();
    const bool loaded = LoadFunctions(*m_Platform, api, *functions, error);
    m_Platform->RestoreContext(previous);
    if (!loaded)
    {
        m_Platform->DestroyContext();
        return false;
    }
    m_Functions = std::move(functions);
    m_API = api;
    return true;
}

// May be called repeatedly or without a context. The function table and the layer's renderbuffer
// name mean nothing without the context they came from, so they are dropped with it.
void GLSurface::DestroyContext()
{
    if (m_Platform != nullptr && m_Platform->HasContext())
        m_Platform->DestroyContext();
    m_Functions.reset();
    m_API = 0;
    m_LayerRenderbuffer = 0;
}

bool GLSurface::MakeCurrent()
{
    return m_Platform->HasContext() && m_Platform->MakeCurrent();
}

bool GLSurface::IsCurrent() const
{
    return m_Platform->HasContext() && m_Platform->IsCurrent();
}

GLCurrentContext GLSurface::GetCurrentContext() const
{
    return m_Platform->GetCurrentContext();
}

void GLSurface::RestoreContext(const GLCurrentContext& previous)
{
    m_Platform->RestoreContext(previous);
}

bool GLSurface::SetViewBounds(int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    // The platform is asked first and the members change only if it agrees, so a refused size
    // leaves the old one in force. Storage allocated earlier is not resized, while
    // PresentRenderbuffer passes the new size at once; call RenderbufferStorageFromLayer again
    // after a change of bounds or scale.
    if (!m_Platform->SetViewBounds(width, height))
        return false;
    m_ViewWidth = width;
    m_ViewHeight = height;
    return true;
}

void GLSurface::SetContentScale(float scale)
{
    // A scale that is not a positive number would make the layer empty or undefined in size.
    m_ContentScale = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

void GLSurface::SetDrawableColorFormat(uint32_t format)
{
    // Any format other than RGBA8 falls back to RGB565. The choice takes effect at the next
    // RenderbufferStorageFromLayer, not on storage that exists already.
    m_DrawableFormat = format == kGLRGBA8 ? kGLRGBA8 : kGLRGB565;
}

int GLSurface::GetLayerPixelWidth() const
{
    // Rounded to the nearest pixel, halves upwards: 333 points at a scale of 1.5 are 499.5 and
    // give 500. A very small scale can round to 0, which RenderbufferStorageFromLayer refuses.
    return static_cast<int>(std::lround(static_cast<double>(m_ViewWidth) * m_ContentScale));
}

int GLSurface::GetLayerPixelHeight() const
{
    return static_cast<int>(std::lround(static_cast<double>(m_ViewHeight) * m_ContentScale));
}

void GLSurface::ShowWindow()
{
    m_Platform->ShowWindow();
}

// Gives the bound renderbuffer storage of the layer's size and format and remembers it as the one
// that may be presented. It needs this surface's context current and a renderbuffer bound; on
// failure the earlier m_LayerRenderbuffer stays.
bool GLSurface::RenderbufferStorageFromLayer()
{
    if (!HasFunctions() || !IsCurrent())
        return false;
    const uint32_t renderbuffer = GetRenderbufferBinding();
    const int width = GetLayerPixelWidth();
    const int height = GetLayerPixelHeight();
    if (renderbuffer == 0 || width < 1 || height < 1)
        return false;
    m_Functions->renderbufferStorage(GL_RENDERBUFFER, m_DrawableFormat, width, height);
    // glGetError reports errors from earlier calls too, so none should be pending when this method
    // is called, or a successful allocation would be taken for a failed one.
    if (m_Functions->getError() != GL_NO_ERROR)
        return false;
    m_LayerRenderbuffer = renderbuffer;
    return true;
}

void GLSurface::DetachRenderbufferStorageFromLayer()
{
    // Only forgets the name, which makes PresentRenderbuffer refuse; the GL storage stays until
    // the renderbuffer is given new storage or deleted.
    m_LayerRenderbuffer = 0;
}

bool GLSurface::PresentRenderbuffer()
{
    // The layer's own renderbuffer must be the bound one, not merely exist. With a multisample or
    // depth buffer still bound the call returns false and shows nothing.
    if (!HasFunctions() || !IsCurrent() || m_LayerRenderbuffer == 0 ||
        GetRenderbufferBinding() != m_LayerRenderbuffer)
        return false;
    return m_Platform->Present(*m_Functions, m_LayerRenderbuffer, GetLayerPixelWidth(), GetLayerPixelHeight());
}

uint32_t GLSurface::GenRenderbuffer()
{
    // Stays 0 when no functions are loaded; GL never hands out 0 as a name, so callers can take it
    // as failure.
    GLuint name = 0;
    if (HasFunctions())
        m_Functions->genRenderbuffers(1, &name);
    return name;
}

void GLSurface::DeleteRenderbuffer(uint32_t renderbuffer)
{
    if (!HasFunctions() || renderbuffer == 0)
        return;
    // GL may give a deleted name to a new renderbuffer, which would then pass for the layer's
    // although its storage never came from the layer.
    if (renderbuffer == m_LayerRenderbuffer)
        m_LayerRenderbuffer = 0;
    const GLuint name = renderbuffer;
    m_Functions->deleteRenderbuffers(1, &name);
}

void GLSurface::BindRenderbuffer(uint32_t renderbuffer)
{
    if (HasFunctions())
        m_Functions->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
}

uint32_t GLSurface::GetRenderbufferBinding()
{
    GLint name = 0;
    if (HasFunctions())
        m_Functions->getIntegerv(GL_RENDERBUFFER_BINDING, &name);
    return static_cast<uint32_t>(name);
}

void GLSurface::RenderbufferStorage(uint32_t format, int width, int height)
{
    if (HasFunctions())
        m_Functions->renderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

// Uses the Apple extension where it was loaded, else the ES 3 call, and allocates nothing when
// neither exists. ResolveMultisampleFramebuffer prefers them in the same order, so that buffers
// are resolved by the family of calls that made them.
void GLSurface::RenderbufferStorageMultisample(int samples, uint32_t format, int width, int height)
{
    if (!HasFunctions())
        return;
    if (m_Functions->renderbufferStorageMultisampleApple != nullptr)
        m_Functions->renderbufferStorageMultisampleApple(GL_RENDERBUFFER, samples, format, width, height);
    else if (m_Functions->renderbufferStorageMultisample != nullptr)
        m_Functions->renderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
}

uint32_t GLSurface::GenFramebuffer()
{
    GLuint name = 0;
    if (HasFunctions())
        m_Functions->genFramebuffers(1, &name);
    return name;
}

void GLSurface::DeleteFramebuffer(uint32_t framebuffer)
{
    if (!HasFunctions() || framebuffer == 0)
        return;
    const GLuint name = framebuffer;
    m_Functions->deleteFramebuffers(1, &name);
}

void GLSurface::BindFramebuffer(GLFramebufferTarget target, uint32_t framebuffer)
{
    // On a context without separate bindings, read and draw both become GL_FRAMEBUFFER, so binding
    // one and then the other leaves only the last one bound.
    if (HasFunctions())
        m_Functions->bindFramebuffer(m_Functions->Target(TargetIndex(target)), framebuffer);
}

uint32_t GLSurface::GetFramebufferBinding(GLFramebufferTarget target)
{
    GLint name = 0;
    if (!HasFunctions())
        return 0;
    // The draw binding is the framebuffer binding itself.
    const bool read = target == GLFramebufferTarget::kRead && m_Functions->HasReadDrawTargets();
    // A query for the read target on a context without one returns the common binding, which is
    // what BindFramebuffer would have set.
    m_Functions->getIntegerv(read ? kGLReadFramebufferBinding : GL_FRAMEBUFFER_BINDING, &name);
    return static_cast<uint32_t>(name);
}

void GLSurface::FramebufferRenderbuffer(GLFramebufferTarget target, GLAttachment attachment, uint32_t renderbuffer)
{
    // As usual in GL, a renderbuffer of 0 detaches what was attached at this point.
    if (HasFunctions())
        m_Functions->framebufferRenderbuffer(m_Functions->Target(TargetIndex(target)), AttachmentEnum(attachment),
                                             GL_RENDERBUFFER, renderbuffer);
}

void GLSurface::FramebufferTexture2D(GLFramebufferTarget target, GLAttachment attachment, uint32_t texture)
{
    // Attaches mipmap level 0 of a two-dimensional texture; other levels and texture kinds cannot
    // be reached through this method.
    if (HasFunctions())
        m_Functions->framebufferTexture2D(m_Functions->Target(TargetIndex(target)), AttachmentEnum(attachment),
                                          GL_TEXTURE_2D, texture, 0);
}

uint32_t GLSurface::CheckFramebufferStatus(GLFramebufferTarget target)
{
    // 0 differs from GL_FRAMEBUFFER_COMPLETE, so a surface without functions can never look ready
    // to draw.
    if (!HasFunctions())
        return 0;
    return m_Functions->checkFramebufferStatus(m_Functions->Target(TargetIndex(target)));
}

// Copies the colour of the read framebuffer's samples into the draw framebuffer, so the caller
// must have bound the multisampled one for reading and the plain one for drawing. Width and height
// serve only the blit; the Apple call takes no size.
void GLSurface::ResolveMultisampleFramebuffer(int width, int height)
{
    if (!HasFunctions())
        return;
    if (m_Functions->resolveMultisampleFramebufferApple != nullptr)
    {
        m_Functions->resolveMultisampleFramebufferApple();
        return;
    }
    if (m_Functions->blitFramebuffer == nullptr)
        return;
    // The whole frame is resolved whatever scissor rectangle the last draw left behind.
    const bool scissor = m_Functions->isEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor)
        m_Functions->disable(GL_SCISSOR_TEST);
    // Source and destination rectangles are identical, as ES 3 demands when the source is
    // multisampled, so a resolve cannot scale. The scissor test matters here because a blit obeys
    // it; it is switched back on only if it was on before.
    m_Functions->blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        m_Functions->enable(GL_SCISSOR_TEST);
}

void GLSurface::DiscardFramebuffer(GLFramebufferTarget target, const GLAttachment* attachments, int count)
{
    // Discarding merely tells the driver that the contents are no longer needed, so skipping it
    // without the extension does not change the picture.
    if (!HasFunctions() || m_Functions->discardFramebuffer == nullptr || attachments == nullptr || count <= 0)
        return;
    // Room for one of each kind of attachment: colour, depth and stencil. The loop stops at three,
    // so a longer list is cut and cannot overrun the array.
    GLenum names[3];
    int used = 0;
    for (int i = 0; i < count && used < 3; ++i)
        names[used++] = AttachmentEnum(attachments[i]);
    m_Functions->discardFramebuffer(m_Functions->Target(TargetIndex(target)), used, names);
}

void GLSurface::Viewport(int x, int y, int width, int height)
{
    if (HasFunctions())
        m_Functions->viewport(x, y, width, height);
}

void GLSurface::Clear(float red, float green, float blue, float alpha)
{
    if (!HasFunctions())
        return;
    // The clear colour stays set in the context afterwards. Colour and depth are cleared, while
    // the stencil buffer keeps its contents.
    m_Functions->clearColor(red, green, blue, alpha);
    m_Functions->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Writes width * height * 4 bytes without gaps between rows, bottom row first as GL delivers them;
// the caller must provide that much room.
bool GLSurface::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (!HasFunctions() || rgba == nullptr || width < 1 || height < 1)
        return false;
    GLint alignment = 4;
    m_Functions->getIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // A larger alignment left by the caller could pad the rows: at 8, three pixels of 12 bytes
    // would take 16 and overrun a tightly sized buffer. The old value is put back afterwards, on
    // failure too.
    m_Functions->pixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Functions->readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const GLenum error = m_Functions->getError();
    m_Functions->pixelStorei(GL_PACK_ALIGNMENT, alignment);
    return error == GL_NO_ERROR;
}

void GLSurface::Finish()
{
    if (HasFunctions())
        m_Functions->finish();
}

uint32_t GLSurface::GetError()
{
    // Reading an error also clears it in GL, so a second call does not report the same one again.
    return HasFunctions() ? m_Functions->getError() : GL_NO_ERROR;
}

// Can return true for a name the driver does not list: Apple's multisample extension is also
// reported when the ES 3 calls can take its place, since the multisample storage and resolve
// methods switch to them unasked.
bool GLSurface::HasExtension(const char* name)
{
    if (!HasFunctions() || name == nullptr)
        return false;
    if (ListNamesWord(m_Functions->extensions, name))
        return true;
    // The stand-in for the handheld's multisample extension: ES 3.0 renderbuffers and blits.
    return std::strcmp(name, "GL_APPLE_framebuffer_multisample") == 0 && m_Functions->HasMultisample();
}

std::string GLSurface::GetVersionString()
{
    // glGetString answers for whichever context is current, so without this check the text could
    // describe another surface's context.
    if (!HasFunctions() || !IsCurrent())
        return std::string();
    const char* version = reinterpret_cast<const char*>(m_Functions->getString(GL_VERSION));
    return version != nullptr ? version : std::string();
}
}
