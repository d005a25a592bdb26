#pragma once
// The one record of what the graphics context can do, filled once at device set-up and read
// instead of asking the graphics library. The OpenGL ES 1.1 initialisation reads the library
// through a small query table, so that tests can hand it strings and limits of their own.

#include <cstdint>
#include <string>

class GfxDevice;

enum : int32_t
{
    kTexFormatTableSize = 41,
    kRTFormatTableSize = 11,
};

// The graphics-library queries the capability set-up makes. The OpenGL ES back end fills one
// from the current context; GL enumerations are passed as their numbers.
struct GraphicsCapsQueries
{
    void* context = nullptr;
    // glGetString; null when the library gives none.
    const char* (*getString)(void* context, uint32_t name) = nullptr;
    // glGetIntegerv; leaves value untouched when the library does.
    void (*getInteger)(void* context, uint32_t name, int32_t* value) = nullptr;
    // The render-texture probe: with one framebuffer and an 8 x 8 16-bit depth render buffer,
    // whether an 8 x 8 colour texture of each (format, type) pair is framebuffer-complete; both
    // bindings are restored afterwards. complete[i] answers pair i.
    void (*probeRenderTextureFormats)(void* context, const uint32_t (*formatTypes)[2], int count,
                                      bool* complete) = nullptr;
    // Physical memory in MB.
    int32_t (*physicalMemoryMB)(void* context) = nullptr;
    // The device generation (10 = the iPad 2 family) and whether the system version is at least
    // from and below below; the OpenGL ES 2.0 colour-mask quirk reads them. Unset: 0 and false.
    int32_t (*deviceGeneration)(void* context) = nullptr;
    bool (*systemVersionInRange)(void* context, const char* from, const char* below) = nullptr;
};

struct GraphicsCapsGLES11
{
    bool hasVertexArrayObject = false;
    bool has24DepthForFBO = false;
    bool isPowerVR = false;
    bool buggyClearAlphaWriting = false;
    bool isMali = false;
};

struct GraphicsCapsGLES20
{
    bool hasGLSL = false;
    int32_t maxAttributes = 16;
    bool has24DepthForFBO = false;
    bool hasVertexArrayObject = false;
    bool hasMapbuffer = false;
    bool isPowerVR = false;
    bool isPowerVROrAdreno = false; // the alpha-test quirk
    bool isAdreno = false;
    bool buggyColorMaskBlendMSAA = false; // the colour-mask quirk of the blend state
    bool isMali = false;
    bool isMaliSecond = false;
    bool buggyClearAlphaWriting = false;
    bool dynamicGeometryFromClientMemory = false;
};

struct GraphicsCaps
{
    std::string rendererString;
    std::string vendorString;
    std::string fixedVersionString;
    std::string driverVersionString;
    std::string fifthString;
    int32_t unusedInteger0 = 0;
    int32_t unusedInteger1 = 0;
    int32_t shaderCaps = 5;
    float videoMemoryMB = 16.0f;
    int32_t maxLights = 8;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexImageUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTexUnits = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t unusedInteger2 = 1;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasFixedFunction = true;
    bool unusedFlag0 = false;
    bool hasForwardRendering = false;
    bool hasMultiSample = false;
    bool hasBlendSrcColorSwap = false; // swapped colour blend factors
    bool hasSeparateAlphaBlend = false;
    bool hasBlendOps = false;
    bool unusedFlag1 = false;
    bool transformFlag = false; // read by the transform code
    bool unusedFlag2 = false;
    bool unusedFlags3[3] = {false, false, false};
    bool hasRenderTextureMips = false;
    bool unusedFlag4 = false; // set just before the format table by the ES 1.1 set-up
    bool supportsTextureFormat[kTexFormatTableSize] = {};
    bool supportsRenderTextureFormat[kRTFormatTableSize] = {};
    bool hasCubeMaps = false;
    bool has3DTextures = false;
    int32_t npotLevel = 0; // 0 none, 1 restricted (no mipmaps, clamp), 2 full
    bool hasSRGBReadWrite = false; // linear colour space
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasPackedDepthStencil = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool hasShadowMapTextures = false;
    bool hasTwoSidedStencil = false;
    bool hasLightmapFlag = true;
    bool hasMeshFlag = false;
    GraphicsCapsGLES11 gles11;
    GraphicsCapsGLES20 gles20;
    bool trailingFlags[8] = {};

    GraphicsCaps();

    // Fills the record from the current OpenGL ES 1.1 context.
    void InitializeGLES11(const GraphicsCapsQueries& queries);
    // Fills the record from the current OpenGL ES 2.0 context.
    void InitializeGLES20(const GraphicsCapsQueries& queries);
    // The renderer strings and the video memory estimate; the first step of both initialisations.
    void InitializeRendererStrings(const GraphicsCapsQueries& queries);
};

GraphicsCaps& GetGraphicsCaps();

// Whether the name stands as a whole word in the extension string of the queries last given to
// SetGLExtensionQueries (the copy is taken anew each time a device is created).
bool IsGLExtensionSupported(const char* name);
// Takes a copy of GL_EXTENSIONS through the queries; a missing string is asked for again on the
// next extension test.
void SetGLExtensionQueries(const GraphicsCapsQueries& queries);
// The whole-word rule alone: a null or empty name, or one with a blank, is never supported.
bool ExtensionListHas(const char* extensions, const char* name);
// max(min(P - m, P / 4), m / 16) with P the smallest power of two not below m.
int32_t EstimateVideoMemoryMB(int32_t physicalMemoryMB);

// The player shell's device factory: reads its GL surface and makes the device of its version
// (CreateGLES11Device for 1, the OpenGL ES 2.0 counterpart for 2); null without a surface.
using PlatformGfxDeviceFactory = GfxDevice* (*)();
void SetPlatformGfxDeviceFactory(PlatformGfxDeviceFactory factory);
// Colour space the player settings choose once the capabilities are known; gamma (0) when unset.
using ActiveColorSpaceQuery = int32_t (*)();
void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query);

// Creates the device, makes it current and sets the engine's colour space; true when a device
// exists.
bool InitializeGfxDevice();
