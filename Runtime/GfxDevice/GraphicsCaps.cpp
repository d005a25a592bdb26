/*
 * Fills the process-wide record of what the graphics context can do, and starts the graphics
 * device. A back end passes a set of callbacks to InitializeGLES11 or InitializeGLES20, which
 * caches the extension string, reads the renderer strings and then derives limits, format tables
 * and flags from them. That order matters: extension tests read the cache, and the GPU family
 * flags search the renderer string. A callback may be null, in which case a preset or earlier
 * value stands. InitializeGfxDevice separately creates the device through an installed factory and
 * picks the colour space from the record.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// OpenGL ES numbers of what the set-up asks for (the GL headers stay in the back-end folders).
constexpr uint32_t kGLVendor = 0x1F00;
constexpr uint32_t kGLRenderer = 0x1F01;
constexpr uint32_t kGLVersion = 0x1F02;
constexpr uint32_t kGLExtensions = 0x1F03;
constexpr uint32_t kGLMaxTextureSize = 0x0D33;
constexpr uint32_t kGLMaxTextureUnits = 0x84E2;
constexpr uint32_t kGLMaxTextureMaxAnisotropy = 0x84FF;
constexpr uint32_t kGLMaxRenderbufferSize = 0x84E8;
constexpr uint32_t kGLRGB = 0x1907;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLUnsignedShort565 = 0x8363;
constexpr uint32_t kGLUnsignedShort4444 = 0x8033;
constexpr uint32_t kGLUnsignedShort5551 = 0x8034;
constexpr uint32_t kGLMaxCombinedTextureImageUnits = 0x8B4D;
constexpr uint32_t kGLMaxCubeMapTextureSize = 0x851C;
constexpr uint32_t kGLMaxVertexAttribs = 0x8869;

GraphicsCaps s_GraphicsCaps;

// The extension string is copied: the record outlives every context, and a second context in
// the same process must not read the first one's freed string.
struct ExtensionCache
{
    GraphicsCapsQueries queries;
    bool hasQueries = false;
    // Kept apart from the text itself, so an empty extension string still counts as fetched.
    bool hasString = false;
    std::string extensions;
};
ExtensionCache s_Extensions;

PlatformGfxDeviceFactory s_DeviceFactory = nullptr;
ActiveColorSpaceQuery s_ColorSpaceQuery = nullptr;

const char* QueryString(const GraphicsCapsQueries& queries, uint32_t name)
{
    return queries.getString != nullptr ? queries.getString(queries.context, name) : nullptr;
}

// Without a callback the value stays untouched, which is why callers store a usable default before
// they ask.
void QueryInteger(const GraphicsCapsQueries& queries, uint32_t name, int32_t* value)
{
    if (queries.getInteger != nullptr)
        queries.getInteger(queries.context, name, value);
}

// Fetches the string on first need. While the driver returns null nothing is cached, so each later
// call asks again through the stored queries; their context must stay usable until a fetch
// succeeds.
const std::string* CurrentExtensions()
{
    if (!s_Extensions.hasString && s_Extensions.hasQueries)
    {
        if (const char* text = QueryString(s_Extensions.queries, kGLExtensions))
        {
            s_Extensions.extensions = text;
            s_Extensions.hasString = true;
        }
    }
    return s_Extensions.hasString ? &s_Extensions.extensions : nullptr;
}
}

GraphicsCaps::GraphicsCaps()
{
    // Formats 0 to 12 start as supported, so a back end has to clear those it lacks.
    for (int i = 0; i <= 12; ++i)
        supportsTextureFormat[i] = true;
    // Neither ES set-up writes entries 7 and 9, so both remain true there.
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
}

GraphicsCaps& GetGraphicsCaps()
{
    return s_GraphicsCaps;
}

bool ExtensionListHas(const char* extensions, const char* name)
{
    // An empty name would make the loop below search the same place forever, and a name with a
    // space could match across two neighbouring entries.
    if (extensions == nullptr || name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const size_t length = std::strlen(name);
    // Only whole words count. Looking for "GL_OES_depth24" in "GL_OES_depth24_x GL_OES_depth24",
    // the hit at 0 is followed by an underscore and rejected, and the one at 17 is accepted.
    // Jumping past a rejected hit loses nothing, because a valid match starts after a space and
    // the hit contains none.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + length, name))
    {
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Replaces the queries and drops the previous context's string before fetching the new one. It has
// to run before any extension test for a new context, or the test would answer from the old list.
void SetGLExtensionQueries(const GraphicsCapsQueries& queries)
{
    s_Extensions.queries = queries;
    s_Extensions.hasQueries = true;
    s_Extensions.hasString = false;
    s_Extensions.extensions.clear();
    CurrentExtensions();
}

// Answers false when no queries are installed or the driver gave no string.
bool IsGLExtensionSupported(const char* name)
{
    const std::string* extensions = CurrentExtensions();
    return extensions != nullptr && ExtensionListHas(extensions->c_str(), name);
}

// Takes the gap between m and the next power of two p, limits it to a quarter of p, and returns at
// least a sixteenth of m. For 700, p is 1024, the gap of 324 is cut to 256, and 256 is returned.
// For 1000 the gap is only 24, so 1000 / 16 = 62 wins. Zero gives 0.
int32_t EstimateVideoMemoryMB(int32_t m)
{
    int32_t p = 1;
    // The second condition stops p at 2^30, since one more doubling would overflow int32_t.
    while (p < m && p < (1 << 30))
        p <<= 1;
    const int32_t headroom = p - m < p / 4 ? p - m : p / 4;
    return headroom > m / 16 ? headroom : m / 16;
}

// Call after SetGLExtensionQueries: the extension list logged here comes from the cache, not from
// the queries argument.
void GraphicsCaps::InitializeRendererStrings(const GraphicsCapsQueries& queries)
{
    unusedInteger0 = 0;
    unusedInteger1 = 0;
    const char* renderer = QueryString(queries, kGLRenderer);
    const char* vendor = QueryString(queries, kGLVendor);
    const char* version = QueryString(queries, kGLVersion);
    // A std::string can't be built from a null pointer, so a failed query is replaced by a
    // placeholder.
    rendererString = renderer != nullptr ? renderer : "<unknown>";
    vendorString = vendor != nullptr ? vendor : "<unknown>";
    fixedVersionString = version != nullptr ? version : "<unknown>";
    driverVersionString = fixedVersionString;
    console_printf("Renderer: %s\n", rendererString.c_str());
    console_printf("Vendor:   %s\n", vendorString.c_str());
    console_printf("Version:  %s\n", fixedVersionString.c_str());
    const std::string* extensions = CurrentExtensions();
    console_printf("%s\n", extensions != nullptr ? extensions->c_str() : "glGetString(GL_EXTENSIONS) - failure");
    // With no memory callback the size is 0, and the estimate becomes 0 too.
    const int32_t memoryMB = queries.physicalMemoryMB != nullptr ? queries.physicalMemoryMB(queries.context) : 0;
    videoMemoryMB = static_cast<float>(EstimateVideoMemoryMB(memoryMB));
}

namespace
{
// Whether anisotropic filtering is there and, when it is, its largest level (1 otherwise).
void QueryAnisotropy(const GraphicsCapsQueries& queries, bool& hasAnisoFilter, int32_t& maxAnisoLevel)
{
    hasAnisoFilter = IsGLExtensionSupported("GL_EXT_texture_filter_anisotropic");
    // Set before the query, so the level is 1 even when the extension exists but no integer
    // callback does.
    maxAnisoLevel = 1;
    if (hasAnisoFilter)
        QueryInteger(queries, kGLMaxTextureMaxAnisotropy, &maxAnisoLevel);
}

// The compressed formats both ES back ends read alike: none of formats 5, 8 and 9; DXT1 from S3TC
// or its own extension; DXT3 and DXT5 from S3TC or, where one is named (nullptr for none), an
// extension of their own; the four PVRTC formats, ETC1 and the two ATC formats.
void SetGLESCompressedTextureFormats(bool* supportsTextureFormat, const char* dxt3Extension,
                                     const char* dxt5Extension)
{
    // The constructor marked these three as supported, so they need clearing explicitly.
    supportsTextureFormat[5] = false;
    supportsTextureFormat[8] = false;
    supportsTextureFormat[9] = false;
    const bool s3tc = IsGLExtensionSupported("GL_EXT_texture_compression_s3tc");
    supportsTextureFormat[10] = s3tc || IsGLExtensionSupported("GL_EXT_texture_compression_dxt1");
    supportsTextureFormat[11] = s3tc || (dxt3Extension != nullptr && IsGLExtensionSupported(dxt3Extension));
    supportsTextureFormat[12] = s3tc || (dxt5Extension != nullptr && IsGLExtensionSupported(dxt5Extension));
    const bool pvrtc = IsGLExtensionSupported("GL_IMG_texture_compression_pvrtc");
    for (int i = 30; i <= 33; ++i)
        supportsTextureFormat[i] = pvrtc;
    supportsTextureFormat[34] = IsGLExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture");
    const bool atc = IsGLExtensionSupported("GL_AMD_compressed_ATC_texture") ||
                     IsGLExtensionSupported("GL_ATI_texture_compression_atitc");
    supportsTextureFormat[35] = atc;
    supportsTextureFormat[36] = atc;
}

// Which of the three 16-bit colour formats (RGB 565, RGBA 4444, RGBA 5551) make a complete
// framebuffer; all false where the back end has no probe.
void ProbeSixteenBitRenderTextureFormats(const GraphicsCapsQueries& queries, bool (&complete)[3])
{
    // The order is a contract: result i belongs to render-texture format 4 + i in both callers.
    static const uint32_t kProbed[3][2] = {
        {kGLRGB, kGLUnsignedShort565}, {kGLRGBA, kGLUnsignedShort4444}, {kGLRGBA, kGLUnsignedShort5551}};
    complete[0] = complete[1] = complete[2] = false;
    if (queries.probeRenderTextureFormats != nullptr)
        queries.probeRenderTextureFormats(queries.context, kProbed, 3, complete);
}
}

// Sets up the record for an OpenGL ES 1.1 context. Most feature flags are fixed values here;
// extensions decide the rest, and the driver's integers override the presets stored just before
// each query.
void GraphicsCaps::InitializeGLES11(const GraphicsCapsQueries& queries)
{
    SetGLExtensionQueries(queries);
    InitializeRendererStrings(queries);

    shaderCaps = 6;
    maxLights = 8;

    QueryAnisotropy(queries, hasAnisoFilter, maxAnisoLevel);

    maxTexCoords = 2;
    maxTexUnits = 2;
    maxTexImageUnits = 0;
    unusedFlag4 = true;
    // The preset of 2 stands without a callback. Whatever is reported is then held within 1 to 8,
    // so 10 becomes 8 and 0 becomes 1.
    QueryInteger(queries, kGLMaxTextureUnits, &maxTexUnits);
    if (maxTexUnits > 8)
        maxTexUnits = 8;
    if (maxTexUnits < 1)
        maxTexUnits = 1;

    maxTextureSize = 1024;
    QueryInteger(queries, kGLMaxTextureSize, &maxTextureSize);
    maxCubeMapSize = 0;
    maxRenderTextureSize = 1024;
    QueryInteger(queries, kGLMaxRenderbufferSize, &maxRenderTextureSize);

    hasMipLevelBias = IsGLExtensionSupported("GL_EXT_texture_lod_bias");
    hasMipMaxLevel = IsGLExtensionSupported("GL_APPLE_texture_max_level");
    hasFixedFunction = true;
    unusedFlag0 = false;
    hasForwardRendering = false;
    hasMultiSample = false;
    hasBlendSrcColorSwap = true;
    hasSeparateAlphaBlend = false;
    hasBlendOps = false;
    unusedFlag1 = true;
    transformFlag = false;
    unusedFlag2 = true;
    unusedFlags3[0] = unusedFlags3[1] = unusedFlags3[2] = false;
    hasRenderTextureMips = false;

    npotLevel = 0;
    // The limited extensions give level 1. The full ones are tested afterwards, so level 2 wins
    // when a driver lists both kinds.
    if (IsGLExtensionSupported("GL_APPLE_texture_2D_limited_npot") || IsGLExtensionSupported("GL_IMG_texture_npot"))
        npotLevel = 1;
    if (IsGLExtensionSupported("GL_OES_texture_npot") || IsGLExtensionSupported("GL_ARB_texture_non_power_of_two"))
        npotLevel = 2;

    hasRenderToTexture = true;
    hasRenderToCubemap = false;
    hasPackedDepthStencil = false;
    hasDepthTextures = false;
    hasDepthStencilTextures = false;
    hasShadowMapTextures = false;
    hasTwoSidedStencil = false;
    hasLightmapFlag = false;
    hasCubeMaps = false;
    has3DTextures = false;

    // No separate extensions are named, so DXT3 and DXT5 depend on S3TC alone here.
    SetGLESCompressedTextureFormats(supportsTextureFormat, nullptr, nullptr);
    supportsTextureFormat[37] = true;

    supportsRenderTextureFormat[0] = true;
    bool complete[3];
    ProbeSixteenBitRenderTextureFormats(queries, complete);
    // Only successes are written; a failed probe leaves the entry as it was, whereas the ES 2.0
    // set-up stores either result.
    for (int i = 0; i < 3; ++i)
        if (complete[i])
            supportsRenderTextureFormat[4 + i] = true;
    for (int format : {1, 2, 3, 8, 10})
        supportsRenderTextureFormat[format] = false;

    gles11.hasVertexArrayObject = IsGLExtensionSupported("GL_OES_vertex_array_object");
    gles11.has24DepthForFBO = IsGLExtensionSupported("GL_OES_depth24");
    gles11.buggyClearAlphaWriting = false;
    // A case-sensitive search, which needs the renderer string stored at the top of this method.
    gles11.isMali = rendererString.find("Mali") != std::string::npos;
    gles11.isPowerVR = rendererString.find("PowerVR") != std::string::npos;
    for (bool& flag : trailingFlags)
        flag = false;
}

// Sets up the record for an OpenGL ES 2.0 context. It runs in the same order as the ES 1.1 method,
// but more of the flags follow extensions, and several are combined from flags set earlier in the
// body.
void GraphicsCaps::InitializeGLES20(const GraphicsCapsQueries& queries)
{
    SetGLExtensionQueries(queries);
    InitializeRendererStrings(queries);

    shaderCaps = 30;
    maxLights = 4;

    QueryAnisotropy(queries, hasAnisoFilter, maxAnisoLevel);

    int32_t units = 1;
    QueryInteger(queries, kGLMaxCombinedTextureImageUnits, &units);
    // One clamped figure serves all three limits below: a report of 32 gives 8, and a missing
    // callback leaves the preset 1.
    units = units > 8 ? 8 : units < 1 ? 1 : units;
    maxTexImageUnits = units;
    maxTexCoords = units;
    maxTexUnits = units;

    QueryInteger(queries, kGLMaxTextureSize, &maxTextureSize);
    QueryInteger(queries, kGLMaxCubeMapTextureSize, &maxCubeMapSize);
    QueryInteger(queries, kGLMaxRenderbufferSize, &maxRenderTextureSize);
    unusedInteger2 = 1;

    hasMipLevelBias = IsGLExtensionSupported("GL_EXT_texture_lod_bias");
    hasMipMaxLevel = IsGLExtensionSupported("GL_APPLE_texture_max_level");
    hasMultiSample = IsGLExtensionSupported("GL_APPLE_framebuffer_multisample");
    hasBlendOps = IsGLExtensionSupported("GL_EXT_blend_minmax");
    hasFixedFunction = true;
    unusedFlag0 = true;
    hasForwardRendering = true;
    hasBlendSrcColorSwap = true;
    hasSeparateAlphaBlend = true;
    unusedFlag1 = true;
    transformFlag = false;
    unusedFlag2 = true;
    unusedFlags3[0] = unusedFlags3[1] = unusedFlags3[2] = false;
    hasRenderTextureMips = false;
    unusedFlag4 = true;

    // Starts at 1 without an extension test, since ES 2.0 itself allows such sizes with clamped
    // wrapping and no mipmaps.
    npotLevel = 1;
    if (IsGLExtensionSupported("GL_OES_texture_npot") || IsGLExtensionSupported("GL_ARB_texture_non_power_of_two"))
        npotLevel = 2;

    hasRenderToTexture = true;
    hasPackedDepthStencil = IsGLExtensionSupported("GL_OES_packed_depth_stencil");
    // Derived from the line above rather than from an extension of its own, so the two flags
    // change together.
    hasTwoSidedStencil = hasPackedDepthStencil;
    hasCubeMaps = true;
    hasRenderToCubemap = true;
    has3DTextures = false;
    hasSRGBReadWrite = false;
    hasShadowMapTextures = false;
    hasLightmapFlag = false;
    hasMeshFlag = false;

    // Asked for here, while the ES 1.1 set-up turns this format on unconditionally.
    supportsTextureFormat[37] = IsGLExtensionSupported("GL_APPLE_texture_format_BGRA8888");
    SetGLESCompressedTextureFormats(supportsTextureFormat, "GL_CHROMIUM_texture_compression_dxt3",
                                    "GL_CHROMIUM_texture_compression_dxt5");

    supportsRenderTextureFormat[0] = true;
    bool complete[3];
    ProbeSixteenBitRenderTextureFormats(queries, complete);
    for (int i = 0; i < 3; ++i)
        supportsRenderTextureFormat[4 + i] = complete[i];

    // Either extension is enough, and render-texture format 1 follows the result.
    hasDepthTextures =
        IsGLExtensionSupported("GL_OES_depth_texture") || IsGLExtensionSupported("GL_GOOGLE_depth_texture");
    supportsRenderTextureFormat[1] = hasDepthTextures;
    for (int format : {2, 8, 10})
        supportsRenderTextureFormat[format] = false;
    // Needs both parts, so it must stay below the lines that set them.
    hasDepthStencilTextures = hasPackedDepthStencil && hasDepthTextures;

    gles20.has24DepthForFBO = IsGLExtensionSupported("GL_OES_depth24");
    // A fallback; the query at the end of this method replaces it when an integer callback exists.
    gles20.maxAttributes = 16;
    gles20.hasGLSL = true;
    gles20.hasVertexArrayObject = IsGLExtensionSupported("GL_OES_vertex_array_object");
    gles20.hasMapbuffer = IsGLExtensionSupported("GL_OES_mapbuffer");

    // The colour mask of partial-channel blends misbehaves with multisampling on the iPad 2
    // family under system versions 4.3 to 4.x.
    const int32_t generation = queries.deviceGeneration != nullptr ? queries.deviceGeneration(queries.context) : 0;
    const bool inRange = queries.systemVersionInRange != nullptr &&
                         queries.systemVersionInRange(queries.context, "4.3", "5.0");
    // Both conditions must hold. A missing generation callback yields 0 and a missing version
    // callback yields false, so either one leaves the workaround off.
    gles20.buggyColorMaskBlendMSAA = generation == 10 && inRange;

    gles20.isAdreno = rendererString.find("Adreno") != std::string::npos;
    gles20.isMali = rendererString.find("Mali") != std::string::npos;
    gles20.isMaliSecond = gles20.isMali;
    gles20.isPowerVR = rendererString.find("PowerVR") != std::string::npos;
    gles20.isPowerVROrAdreno = gles20.isPowerVR || gles20.isAdreno;
    gles20.buggyClearAlphaWriting = false;
    gles20.dynamicGeometryFromClientMemory = true;
    for (bool& flag : trailingFlags)
        flag = false;

    // Reads into the preset of 16, so it has to come after that assignment.
    QueryInteger(queries, kGLMaxVertexAttribs, &gles20.maxAttributes);
}

// Install the factory before InitializeGfxDevice; without one, that call ends with a null device
// and returns false.
void SetPlatformGfxDeviceFactory(PlatformGfxDeviceFactory factory)
{
    s_DeviceFactory = factory;
}

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query)
{
    s_ColorSpaceQuery = query;
}

bool InitializeGfxDevice()
{
    GfxDevice* device = s_DeviceFactory != nullptr ? s_DeviceFactory() : nullptr;
    // Runs even for a null result, so the current device is replaced whether or not creation
    // worked.
    SetGfxDevice(device);
    const int32_t colorSpace = s_ColorSpaceQuery != nullptr ? s_ColorSpaceQuery() : 0;
    // Read after the factory has run, so anything it changed in the record counts. Without sRGB
    // support the queried colour space is ignored and 0 is used, which is the outcome after
    // InitializeGLES20 since it clears that flag.
    SetActiveColorSpace(static_cast<ColorSpace>(GetGraphicsCaps().hasSRGBReadWrite ? colorSpace : 0));
    return device != nullptr;
}
