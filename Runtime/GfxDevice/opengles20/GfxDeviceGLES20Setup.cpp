/*
 * Brings the ES 2.0 device up on the current context: the function table is loaded first, the
 * capabilities are then filled through a table of callbacks, and last the program factory is
 * installed and the device constructed. The callbacks reach GL through that function table, so
 * they work only after a successful load. A file-wide identity record can stand in for the
 * renderer text, the device generation and the system version. It is read when a query runs, so it
 * has to be set before the device is created to affect the capabilities filled there.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"

#include "Runtime/GfxDevice/glescommon/GLESPhysicalMemory.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/Utilities/DeviceModel.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
GLES20DeviceIdentity s_Identity;

const char* GetString(void*, uint32_t name)
{
    // The text returned here lives in s_Identity, so the pointer holds only until the identity is
    // next set.
    if (name == GL_RENDERER && !s_Identity.renderer.empty())
        return s_Identity.renderer.c_str();
    return reinterpret_cast<const char*>(GLES2.GetString(static_cast<GLenum>(name)));
}

void GetInteger(void*, uint32_t name, int32_t* value)
{
    GLint result = *value;
    GLES2.GetIntegerv(static_cast<GLenum>(name), &result);
    // A query the library does not know raises an error and leaves the value: keep the default.
    if (GLES2.GetError() == GL_NO_ERROR)
        *value = result;
}

void ProbeRenderTextureFormats(void*, const uint32_t (*formatTypes)[2], int count, bool* complete)
{
    // The framebuffer and renderbuffer bindings are saved here and put back at the end. The 2D
    // texture binding of the active unit is not saved and ends at zero.
    GLint oldFramebuffer = 0;
    GLint oldRenderbuffer = 0;
    GLES2.GetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    GLES2.GetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    GLuint texture = 0;
    GLES2.GenFramebuffers(1, &framebuffer);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLES2.GenRenderbuffers(1, &renderbuffer);
    GLES2.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
    GLES2.GenTextures(1, &texture);
    for (int i = 0; i < count; ++i)
    {
        GLES2.BindTexture(GL_TEXTURE_2D, texture);
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // ES 2.0 wants the internal format and the format to be equal, so one value serves for
        // both. The null data allocates 8 by 8 texels, the size of the depth renderbuffer, because
        // ES 2.0 attachments must share their dimensions.
        GLES2.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(formatTypes[i][0]), 8, 8, 0,
                         static_cast<GLenum>(formatTypes[i][0]), static_cast<GLenum>(formatTypes[i][1]), nullptr);
        GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
        complete[i] = GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        GLES2.BindTexture(GL_TEXTURE_2D, 0);
    }
    GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    GLES2.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderbuffer));
    GLES2.DeleteFramebuffers(1, &framebuffer);
    GLES2.DeleteRenderbuffers(1, &renderbuffer);
    GLES2.DeleteTextures(1, &texture);
    // Formats the library rejects leave errors behind. They are drained because GetInteger would
    // otherwise take an old error for its own and keep the default.
    while (GLES2.GetError() != GL_NO_ERROR)
    {
    }
}

int32_t DeviceGeneration(void*)
{
    return s_Identity.deviceGeneration != nullptr ? s_Identity.deviceGeneration() : GetIPhoneGeneration();
}

bool SystemVersionInRange(void*, const char* from, const char* below)
{
    return s_Identity.systemVersionInRange != nullptr ? s_Identity.systemVersionInRange(from, below)
                                                      : IsSystemVersionInRange(from, below);
}
}

GraphicsCapsQueries GetGLES20CapsQueries()
{
    GraphicsCapsQueries queries;
    queries.getString = &GetString;
    queries.getInteger = &GetInteger;
    queries.probeRenderTextureFormats = &ProbeRenderTextureFormats;
    // The memory estimate is the same for both back ends.
    queries.physicalMemoryMB = &GLESPhysicalMemoryMB;
    queries.deviceGeneration = &DeviceGeneration;
    queries.systemVersionInRange = &SystemVersionInRange;
    return queries;
}

void SetGLES20DeviceIdentity(const GLES20DeviceIdentity& identity)
{
    s_Identity = identity;
}

GfxDeviceGLES20* CreateGLES20Device()
{
    std::string missing;
    // A failed load returns before the capabilities or the program factory are touched.
    if (!GLES2.Load(missing))
    {
        ErrorString("OpenGL ES 2.0: the context lacks " + missing);
        return nullptr;
    }
    GetGraphicsCaps().InitializeGLES20(GetGLES20CapsQueries());
    InstallGLES20ProgramFactory();
    return new GfxDeviceGLES20();
}
