#!/usr/bin/python3
"""An independent reading of an OpenGL ES 1.1 context's capabilities.

Opens Mesa's surfaceless EGL display and makes an ES-CM 1.1 context current without a surface
(gles_caps_probe_context.py, shared with the other ES probe), reads the renderer strings,
extensions and limits, probes the three 16-bit colour render-texture formats with a
framebuffer object, and applies the capability rules of the
engine's ES 1.1 set-up written here again. Prints one "key=value" line per field.
"""

from gles_caps_probe_context import ProbeContext, physical_memory_mb, video_memory_estimate

EGL_OPENGL_ES_BIT = 0x0001
GL_MAX_TEXTURE_SIZE = 0x0D33
GL_MAX_TEXTURE_UNITS = 0x84E2
GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF
GL_MAX_RENDERBUFFER_SIZE_OES = 0x84E8
GL_RGB, GL_RGBA = 0x1907, 0x1908
GL_UNSIGNED_SHORT_565 = 0x8363
GL_UNSIGNED_SHORT_4444 = 0x8033
GL_UNSIGNED_SHORT_5551 = 0x8034

probe = ProbeContext("libGLESv1_CM.so.1", EGL_OPENGL_ES_BIT, 1, "no ES 1 config", "OES",
                     enable_texturing=True)
renderer, vendor, version = probe.renderer, probe.vendor, probe.version
has, get_integer = probe.has, probe.get_integer
probe_render_texture_formats = probe.probe_render_texture_formats

memory_mb = physical_memory_mb()
record = {}
record["renderer"] = renderer
record["vendor"] = vendor
record["version"] = version
record["driverVersion"] = version
record["shaderCaps"] = 6
record["videoMemoryMB"] = video_memory_estimate(memory_mb)
record["maxLights"] = 8
record["hasAnisoFilter"] = int(has("GL_EXT_texture_filter_anisotropic"))
record["maxAnisoLevel"] = get_integer(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) if record["hasAnisoFilter"] else 1
record["maxTexCoords"] = 2
record["maxTexImageUnits"] = 0
record["maxTexUnits"] = max(1, min(8, get_integer(GL_MAX_TEXTURE_UNITS, 2)))
record["maxTextureSize"] = get_integer(GL_MAX_TEXTURE_SIZE, 1024)
record["maxCubeMapSize"] = 0
record["maxRenderTextureSize"] = get_integer(GL_MAX_RENDERBUFFER_SIZE_OES, 1024)
record["hasMipLevelBias"] = int(has("GL_EXT_texture_lod_bias"))
record["hasMipMaxLevel"] = int(has("GL_APPLE_texture_max_level"))
npot = 0
if has("GL_APPLE_texture_2D_limited_npot") or has("GL_IMG_texture_npot"):
    npot = 1
if has("GL_OES_texture_npot") or has("GL_ARB_texture_non_power_of_two"):
    npot = 2
record["npotLevel"] = npot
formats = {f: int(f <= 12) for f in range(41)}
for f in (5, 8, 9):
    formats[f] = 0
s3tc = has("GL_EXT_texture_compression_s3tc")
formats[10] = int(s3tc or has("GL_EXT_texture_compression_dxt1"))
formats[11] = formats[12] = int(s3tc)
for f in range(30, 34):
    formats[f] = int(has("GL_IMG_texture_compression_pvrtc"))
formats[34] = int(has("GL_OES_compressed_ETC1_RGB8_texture"))
formats[35] = formats[36] = int(has("GL_AMD_compressed_ATC_texture") or has("GL_ATI_texture_compression_atitc"))
formats[37] = 1
record["textureFormats"] = "".join(str(formats[f]) for f in range(41))
render_formats = {f: 0 for f in range(11)}
render_formats[7] = render_formats[9] = 1
render_formats[0] = 1
probed = probe_render_texture_formats([(GL_RGB, GL_UNSIGNED_SHORT_565), (GL_RGBA, GL_UNSIGNED_SHORT_4444),
                                       (GL_RGBA, GL_UNSIGNED_SHORT_5551)])
for offset, complete in enumerate(probed):
    render_formats[4 + offset] = int(complete)
record["renderTextureFormats"] = "".join(str(render_formats[f]) for f in range(11))
record["hasVertexArrayObject"] = int(has("GL_OES_vertex_array_object"))
record["has24DepthForFBO"] = int(has("GL_OES_depth24"))
record["isPowerVR"] = int("PowerVR" in renderer)
record["isMali"] = int("Mali" in renderer)

for key, value in record.items():
    print("%s=%s" % (key, value))

probe.close()
