#!/usr/bin/python3
"""An independent reading of an OpenGL ES 2.0 context's capabilities.

Opens Mesa's surfaceless EGL display and makes an ES 2.0 context current without a surface
(gles_caps_probe_context.py, shared with the other ES probe), reads the renderer strings,
extensions and limits, probes the three 16-bit colour render-texture formats with a
framebuffer object, and applies the capability rules of the
engine's ES 2.0 set-up written here again. Prints one "key=value" line per field.
"""

from gles_caps_probe_context import ProbeContext, physical_memory_mb, video_memory_estimate

EGL_OPENGL_ES2_BIT = 0x0004
GL_MAX_TEXTURE_SIZE = 0x0D33
GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS = 0x8B4D
GL_MAX_CUBE_MAP_TEXTURE_SIZE = 0x851C
GL_MAX_VERTEX_ATTRIBS = 0x8869
GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FF
GL_MAX_RENDERBUFFER_SIZE_OES = 0x84E8
GL_RGB, GL_RGBA = 0x1907, 0x1908
GL_UNSIGNED_SHORT_565 = 0x8363
GL_UNSIGNED_SHORT_4444 = 0x8033
GL_UNSIGNED_SHORT_5551 = 0x8034

probe = ProbeContext("libGLESv2.so.2", EGL_OPENGL_ES2_BIT, 2, "no ES 2 config", "",
                     enable_texturing=False)
renderer, vendor, version = probe.renderer, probe.vendor, probe.version
has, get_integer = probe.has, probe.get_integer
probe_render_texture_formats = probe.probe_render_texture_formats

memory_mb = physical_memory_mb()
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

probe.close()
