"""The context, queries and framebuffer probe the two OpenGL ES capability probes share.

Opens Mesa's surfaceless EGL display with ctypes and makes a context of the asked ES version
current without a surface; then reads strings, integers and extensions, and tries colour
render-texture formats on a framebuffer object. Each probe keeps its own capability rules.
"""

import ctypes
import os
import sys

EGL_PLATFORM_SURFACELESS_MESA = 0x31DD
EGL_NONE = 0x3038
EGL_RENDERABLE_TYPE = 0x3040
EGL_SURFACE_TYPE = 0x3033
EGL_DONT_CARE = -1
EGL_OPENGL_ES_API = 0x30A0
EGL_CONTEXT_CLIENT_VERSION = 0x3098

GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS = 0x1F00, 0x1F01, 0x1F02, 0x1F03
GL_NO_ERROR = 0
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


def fail(message):
    print("probe failed: " + message, file=sys.stderr)
    sys.exit(2)


def video_memory_estimate(m):
    power = 1
    while power < m:
        power *= 2
    return max(min(power - m, power // 4), m // 16)


def physical_memory_mb():
    return (os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGESIZE")) >> 20


class ProbeContext:
    """A current ES context on the surfaceless display.

    gl_library: the GL library to load; renderable_bit: the EGL renderable type asked for;
    client_version: the ES major version; config_failure: what to say when no config matches;
    framebuffer_suffix: the ending of the framebuffer entry points ("OES" on ES 1.1, "" on 2.0);
    enable_texturing: whether the fixed-function texture switch is set before each probed format.
    """

    def __init__(self, gl_library, renderable_bit, client_version, config_failure, framebuffer_suffix,
                 enable_texturing):
        egl = ctypes.CDLL("libEGL.so.1")
        gl = ctypes.CDLL(gl_library)
        self.egl, self.gl = egl, gl
        self.enable_texturing = enable_texturing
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
        attributes = (ctypes.c_int * 5)(EGL_RENDERABLE_TYPE, renderable_bit, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE)
        egl.eglChooseConfig.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                        ctypes.c_void_p]
        if not egl.eglChooseConfig(ctypes.c_void_p(display), attributes, ctypes.byref(config), 1,
                                   ctypes.byref(count)) or count.value < 1:
            fail(config_failure)
        egl.eglCreateContext.restype = ctypes.c_void_p
        egl.eglCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        context_attributes = (ctypes.c_int * 3)(EGL_CONTEXT_CLIENT_VERSION, client_version, EGL_NONE)
        context = egl.eglCreateContext(ctypes.c_void_p(display), config, None, context_attributes) or fail(
            "eglCreateContext")
        egl.eglMakeCurrent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        if not egl.eglMakeCurrent(ctypes.c_void_p(display), None, None, ctypes.c_void_p(context)):
            fail("eglMakeCurrent")
        self.display, self.context = display, context

        gl.glGetString.restype = ctypes.c_char_p
        gl.glGetString.argtypes = [ctypes.c_uint]
        self.renderer = self.get_string(GL_RENDERER) or "<unknown>"
        self.vendor = self.get_string(GL_VENDOR) or "<unknown>"
        self.version = self.get_string(GL_VERSION) or "<unknown>"
        extension_text = self.get_string(GL_EXTENSIONS)
        self.extensions = set(extension_text.split(" ")) if extension_text else set()

        u, i, p = ctypes.c_uint, ctypes.c_int, ctypes.c_void_p
        s = framebuffer_suffix
        self.gen_framebuffers = self._proc("glGenFramebuffers" + s, i, p)
        self.bind_framebuffer = self._proc("glBindFramebuffer" + s, u, u)
        self.delete_framebuffers = self._proc("glDeleteFramebuffers" + s, i, p)
        self.gen_renderbuffers = self._proc("glGenRenderbuffers" + s, i, p)
        self.bind_renderbuffer = self._proc("glBindRenderbuffer" + s, u, u)
        self.delete_renderbuffers = self._proc("glDeleteRenderbuffers" + s, i, p)
        self.renderbuffer_storage = self._proc("glRenderbufferStorage" + s, u, u, i, i)
        self.framebuffer_texture = self._proc("glFramebufferTexture2D" + s, u, u, u, u, i)
        self.framebuffer_renderbuffer = self._proc("glFramebufferRenderbuffer" + s, u, u, u, u)
        self.check_status = self._proc_returning("glCheckFramebufferStatus" + s, u, u)

    def get_string(self, name):
        value = self.gl.glGetString(name)
        return value.decode() if value is not None else None

    def get_integer(self, name, default):
        value = ctypes.c_int(default)
        self.gl.glGetIntegerv(ctypes.c_uint(name), ctypes.byref(value))
        return value.value if self.gl.glGetError() == GL_NO_ERROR else default

    def has(self, name):
        return name in self.extensions and " " not in name and name != ""

    def _proc(self, name, *argtypes):
        address = self.egl.eglGetProcAddress(name.encode()) or fail("no " + name)
        return ctypes.CFUNCTYPE(None, *argtypes)(address)

    def _proc_returning(self, name, restype, *argtypes):
        address = self.egl.eglGetProcAddress(name.encode()) or fail("no " + name)
        return ctypes.CFUNCTYPE(restype, *argtypes)(address)

    def probe_render_texture_formats(self, pairs):
        """Whether a colour texture of each (format, type) pair with a 16-bit depth buffer is complete."""
        gl = self.gl
        old_framebuffer = self.get_integer(GL_FRAMEBUFFER_BINDING_OES, 0)
        old_renderbuffer = self.get_integer(GL_RENDERBUFFER_BINDING_OES, 0)
        framebuffer, renderbuffer, texture = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.gen_framebuffers(1, ctypes.byref(framebuffer))
        self.bind_framebuffer(GL_FRAMEBUFFER_OES, framebuffer.value)
        self.gen_renderbuffers(1, ctypes.byref(renderbuffer))
        self.bind_renderbuffer(GL_RENDERBUFFER_OES, renderbuffer.value)
        self.renderbuffer_storage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 8, 8)
        gl.glGenTextures(1, ctypes.byref(texture))
        results = []
        for fmt, kind in pairs:
            if self.enable_texturing:
                gl.glEnable(GL_TEXTURE_2D)
            gl.glBindTexture(GL_TEXTURE_2D, texture.value)
            for parameter, value in ((GL_TEXTURE_MIN_FILTER, GL_NEAREST), (GL_TEXTURE_MAG_FILTER, GL_NEAREST),
                                     (GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE), (GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)):
                gl.glTexParameteri(GL_TEXTURE_2D, parameter, value)
            gl.glTexImage2D(GL_TEXTURE_2D, 0, fmt, 8, 8, 0, fmt, kind, None)
            self.framebuffer_texture(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture.value, 0)
            self.framebuffer_renderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                          renderbuffer.value)
            results.append(self.check_status(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES)
            gl.glBindTexture(GL_TEXTURE_2D, 0)
        self.framebuffer_texture(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0)
        self.framebuffer_renderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0)
        self.bind_framebuffer(GL_FRAMEBUFFER_OES, old_framebuffer)
        self.bind_renderbuffer(GL_RENDERBUFFER_OES, old_renderbuffer)
        self.delete_framebuffers(1, ctypes.byref(framebuffer))
        self.delete_renderbuffers(1, ctypes.byref(renderbuffer))
        gl.glDeleteTextures(1, ctypes.byref(texture))
        return results

    def close(self):
        egl = self.egl
        egl.eglMakeCurrent(ctypes.c_void_p(self.display), None, None, None)
        egl.eglDestroyContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        egl.eglDestroyContext(ctypes.c_void_p(self.display), ctypes.c_void_p(self.context))
        egl.eglTerminate.argtypes = [ctypes.c_void_p]
        egl.eglTerminate(ctypes.c_void_p(self.display))
