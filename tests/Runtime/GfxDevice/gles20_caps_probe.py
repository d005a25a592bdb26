#!/usr/bin/python3
"""An independent reading of an OpenGL ES 2.0 context's capabilities.

Opens Mesa's surfaceless EGL display with ctypes, makes an ES 2.0 context current without a
surface, reads the renderer strings, extensions and limits, probes the three 16-bit colour
render-texture formats with a framebuffer object, and applies the capability rules of the
engine's ES 2.0 set-up written here again. Prints one "key=value" line per field.
"""

import ctypes
import os
import sys

EGL_PLATFORM_SURFACELESS_MESA = 0x31DD
EGL_NONE = 0x3038
EGL_RENDERABLE_TYPE = 0x3040
EGL_SURFACE_TYPE = 0x3033
EGL_DONT_CARE = -1
EGL_OPENGL_ES2_BIT = 0x0004
EGL_OPENGL_ES_API = 0x30A0
EGL_CONTEXT_CLIENT_VERSION = 0x3098

GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS = 0x1F00, 0x1F01, 0x1F02, 0x1F03
GL_NO_ERROR = 0
GL_MAX_TEXTURE_SIZE = 0x0D33
GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D
GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C
GL_MAX_VERTEX_ATTRIBS = 0x8869
GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF
GL_MAX_RENDERBUFFER_SIZE_OES = 0x84E8
GL_FRAMEBUFFER_OES = 0x8D40
GL_RENDERBUFFER_OES = 0x8D41
GL_FRAMEBUFFER_BINDING_OES = 0x8CA6
GL_RENDERBUFFER_BINDING_OES = 0x8CA7
GL_DEPTH_COMPONENT16_OES = 0x81A5
GL_COLOR_ATTACHMENT0_OES = 0x8CE0
GL_DEPTH_ATTACHMENT_OES = 0x8D00
GL_FRAMEBUFFER_COMPLETE_OES = 0x8CD5
GL_TEXTURE_2D = 0x0DE1
GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER = 0x2801, 0x2800
GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T = 0x2802, 0x2803
GL_NEAREST = 0x2600
GL_CLAMP_TO_EDGE = 0x812F
GL_RGB, GL_RGBA = 0x1907, 0x1908
GL_UNSIGNED_SHORT_565 = 0x8363
GL_UNSIGNED_SHORT_4444 = 0x8033
GL_UNSIGNED_SHORT_5551 = 0x8034


def fail(message):
    print("probe failed: " + message, file=sys.stderr)
    sys.exit(2)


egl = ctypes.CDLL("libEGL.so.1")
gl = ctypes.CDLL("libGLESv2.so.2")
egl.eglGetProcAddress.restype = ctypes.c_void_p
egl.eglGetProcAddress.argtypes = [ctypes.c_char_p]
get_platform_display = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p)(
    egl.eglGetProcAddress(b"eglGetPlatformDisplayEXT") or fail("no eglGetPlatformDisplayEXT"))
display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, None, None) or fail("no surfaceless display")
egl.eglInitialize.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
if not egl.eglInitialize(ctypes.c_void_p(display), None, None):
    fail("eglInitialize")
egl.eglBindAPI(EGL_OPENGL_ES_API)
config = ctypes.c_void_p()
count = ctypes.c_int()
# No surface is made: any surface type will do (the default asks for windows).
attributes = (ctypes.c_int * 5)(EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE)
egl.eglChooseConfig.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
if not egl.eglChooseConfig(ctypes.c_void_p(display), attributes, ctypes.byref(config), 1, ctypes.byref(count)) or count.value < 1:
    fail("no ES 2 config")
egl.eglCreateContext.restype = ctypes.c_void_p
egl.eglCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
context_attributes = (ctypes.c_int * 3)(EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE)
context = egl.eglCreateContext(ctypes.c_void_p(display), config, None, context_attributes) or fail("eglCreateContext")
egl.eglMakeCurrent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
if not egl.eglMakeCurrent(ctypes.c_void_p(display), None, None, ctypes.c_void_p(context)):
    fail("eglMakeCurrent")

gl.glGetString.restype = ctypes.c_char_p
gl.glGetString.argtypes = [ctypes.c_uint]


def get_string(name):
    value = gl.glGetString(name)
    return value.decode() if value is not None else None


def get_integer(name, default):
    value = ctypes.c_int(default)
    gl.glGetIntegerv(ctypes.c_uint(name), ctypes.byref(value))
    return value.value if gl.glGetError() == GL_NO_ERROR else default


renderer = get_string(GL_RENDERER) or "<unknown>"
vendor = get_string(GL_VENDOR) or "<unknown>"
version = get_string(GL_VERSION) or "<unknown>"
extension_text = get_string(GL_EXTENSIONS)
extensions = set(extension_text.split(" ")) if extension_text else set()


def has(name):
    return name in extensions and " " not in name and name != ""


def proc(name, *argtypes):
    address = egl.eglGetProcAddress(name.encode()) or fail("no " + name)
    return ctypes.CFUNCTYPE(None, *argtypes)(address)


def proc_returning(name, restype, *argtypes):
    address = egl.eglGetProcAddress(name.encode()) or fail("no " + name)
    return ctypes.CFUNCTYPE(restype, *argtypes)(address)


u, i, p = ctypes.c_uint, ctypes.c_int, ctypes.c_void_p
gen_framebuffers = proc("glGenFramebuffers", i, p)
bind_framebuffer = proc("glBindFramebuffer", u, u)
delete_framebuffers = proc("glDeleteFramebuffers", i, p)
gen_renderbuffers = proc("glGenRenderbuffers", i, p)
bind_renderbuffer = proc("glBindRenderbuffer", u, u)
delete_renderbuffers = proc("glDeleteRenderbuffers", i, p)
renderbuffer_storage = proc("glRenderbufferStorage", u, u, i, i)
framebuffer_texture = proc("glFramebufferTexture2D", u, u, u, u, i)
framebuffer_renderbuffer = proc("glFramebufferRenderbuffer", u, u, u, u)
check_status = proc_returning("glCheckFramebufferStatus", u, u)


def probe_render_texture_formats(pairs):
    old_framebuffer = get_integer(GL_FRAMEBUFFER_BINDING_OES, 0)
    old_renderbuffer = get_integer(GL_RENDERBUFFER_BINDING_OES, 0)
    framebuffer, renderbuffer, texture = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    gen_framebuffers(1, ctypes.byref(framebuffer))
    bind_framebuffer(GL_FRAMEBUFFER_OES, framebuffer.value)
    gen_renderbuffers(1, ctypes.byref(renderbuffer))
    bind_renderbuffer(GL_RENDERBUFFER_OES, renderbuffer.value)
    renderbuffer_storage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 8, 8)
    gl.glGenTextures(1, ctypes.byref(texture))
    results = []
    for fmt, kind in pairs:
        gl.glBindTexture(GL_TEXTURE_2D, texture.value)
        for parameter, value in ((GL_TEXTURE_MIN_FILTER, GL_NEAREST), (GL_TEXTURE_MAG_FILTER, GL_NEAREST),
                                 (GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE), (GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)):
            gl.glTexParameteri(GL_TEXTURE_2D, parameter, value)
        gl.glTexImage2D(GL_TEXTURE_2D, 0, fmt, 8, 8, 0, fmt, kind, None)
        framebuffer_texture(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture.value, 0)
        framebuffer_renderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, renderbuffer.value)
        results.append(check_status(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES)
        gl.glBindTexture(GL_TEXTURE_2D, 0)
    framebuffer_texture(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0)
    framebuffer_renderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0)
    bind_framebuffer(GL_FRAMEBUFFER_OES, old_framebuffer)
    bind_renderbuffer(GL_RENDERBUFFER_OES, old_renderbuffer)
    delete_framebuffers(1, ctypes.byref(framebuffer))
    delete_renderbuffers(1, ctypes.byref(renderbuffer))
    gl.glDeleteTextures(1, ctypes.byref(texture))
    return results


def video_memory_estimate(m):
    power = 1
    while power < m:
        power *= 2
    return max(min(power - m, power // 4), m // 16)


memory_mb = (os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGESIZE")) >> 20
units = max(1, min(8, get_integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 1)))
record = {}
record["renderer"] = renderer
record["vendor"] = vendor
record["version"] = version
record["driverVersion"] = version
record["shaderCaps"] = 30
record["videoMemoryMB"] = video_memory_estimate(memory_mb)
record["maxLights"] = 4
record["hasAnisoFilter"] = int(has("GL_EXT_texture_filter_anisotropic"))
record["maxAnisoLevel"] = get_integer(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) if record["hasAnisoFilter"] else 1
record["maxTexCoords"] = units
record["maxTexImageUnits"] = units
record["maxTexUnits"] = units
record["maxTextureSize"] = get_integer(GL_MAX_TEXTURE_SIZE, 256)
record["maxCubeMapSize"] = get_integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE, 64)
record["maxRenderTextureSize"] = get_integer(GL_MAX_RENDERBUFFER_SIZE_OES, 128)
record["hasMipLevelBias"] = int(has("GL_EXT_texture_lod_bias"))
record["hasMipMaxLevel"] = int(has("GL_APPLE_texture_max_level"))
record["hasMultiSample"] = int(has("GL_APPLE_framebuffer_multisample"))
record["hasBlendOps"] = int(has("GL_EXT_blend_minmax"))
record["npotLevel"] = 2 if has("GL_OES_texture_npot") or has("GL_ARB_texture_non_power_of_two") else 1
packed = has("GL_OES_packed_depth_stencil")
depth_textures = has("GL_OES_depth_texture") or has("GL_GOOGLE_depth_texture")
record["hasPackedDepthStencil"] = int(packed)
record["hasTwoSidedStencil"] = int(packed)
record["hasDepthTextures"] = int(depth_textures)
record["hasDepthStencilTextures"] = int(packed and depth_textures)
formats = {f: int(f <= 12) for f in range(41)}
formats[37] = int(has("GL_APPLE_texture_format_BGRA8888"))
for f in (5, 8, 9):
    formats[f] = 0
s3tc = has("GL_EXT_texture_compression_s3tc")
formats[10] = int(s3tc or has("GL_EXT_texture_compression_dxt1"))
formats[11] = int(s3tc or has("GL_CHROMIUM_texture_compression_dxt3"))
formats[12] = int(s3tc or has("GL_CHROMIUM_texture_compression_dxt5"))
for f in range(30, 34):
    formats[f] = int(has("GL_IMG_texture_compression_pvrtc"))
formats[34] = int(has("GL_OES_compressed_ETC1_RGB8_texture"))
formats[35] = formats[36] = int(has("GL_AMD_compressed_ATC_texture") or has("GL_ATI_texture_compression_atitc"))
record["textureFormats"] = "".join(str(formats[f]) for f in range(41))
render_formats = {f: 0 for f in range(11)}
render_formats[7] = render_formats[9] = 1
render_formats[0] = 1
probed = probe_render_texture_formats([(GL_RGB, GL_UNSIGNED_SHORT_565), (GL_RGBA, GL_UNSIGNED_SHORT_4444),
                                       (GL_RGBA, GL_UNSIGNED_SHORT_5551)])
for offset, complete in enumerate(probed):
    render_formats[4 + offset] = int(complete)
render_formats[1] = int(depth_textures)
record["renderTextureFormats"] = "".join(str(render_formats[f]) for f in range(11))
record["has24DepthForFBO"] = int(has("GL_OES_depth24"))
record["hasVertexArrayObject"] = int(has("GL_OES_vertex_array_object"))
record["hasMapbuffer"] = int(has("GL_OES_mapbuffer"))
record["isPowerVR"] = int("PowerVR" in renderer)
record["isAdreno"] = int("Adreno" in renderer)
record["isMali"] = int("Mali" in renderer)
record["isPowerVROrAdreno"] = int("PowerVR" in renderer or "Adreno" in renderer)
record["maxAttributes"] = get_integer(GL_MAX_VERTEX_ATTRIBS, 16)

for key, value in record.items():
    print("%s=%s" % (key, value))

egl.eglMakeCurrent(ctypes.c_void_p(display), None, None, None)
egl.eglDestroyContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
egl.eglDestroyContext(ctypes.c_void_p(display), ctypes.c_void_p(context))
egl.eglTerminate.argtypes = [ctypes.c_void_p]
egl.eglTerminate(ctypes.c_void_p(display))
