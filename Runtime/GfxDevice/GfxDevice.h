/*
 * Declares the drawing interface that engine code calls and the back ends fill in: pure virtual
 * calls must be supplied by a back end, while calls with a body give a fallback that it may
 * replace. State is set first and a draw then uses it. Skinning and both kinds of batching follow
 * a begin, add, end pattern, and the base batching code does its drawing in the end call, through
 * the vertex buffer classes. The base batching state lives outside the object, in one static and
 * one dynamic record, so batches of the same kind cannot be nested or interleaved, not even across
 * two devices. Finished batches add their counts and times to the frame statistics.
 */
#pragma once
// The one object through which the engine draws: an abstract device with one implementation per
// back end (OpenGL ES 1.1, OpenGL ES 2.0) and a null device that is always compiled. The base
// part holds what every device shares: the built-in shader values, the fog cache, the statistics,
// the vertex buffer list, skinning and batching. Main thread only, except CreateTextureID.

#include <cstdint>
#include <map>
#include <memory>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class GpuProgram;
class ImageReference;
class RenderTexture;
class ShaderErrors;
struct ChannelBindings;

namespace ShaderLang
{
class PropertySheet;
class SubProgram;
struct FloatVal;
struct VectorVal;
}

// A per-renderer block of property values that overrides the material's (OpenGL ES 2.0).
struct GfxProgramParameterBuffer;

// One built-in matrix slot of a GPU program's parameters.
struct BuiltinMatrixParam
{
    // Starts at -1, which OpenGL ES 2.0 uses for a uniform that does not exist. Zero would not do
    // as the empty value, because 0 is a valid location.
    int32_t location = -1;
    int16_t rows = 0;
    int16_t cols = 0;
};

class GfxDevice
{
public:
    GfxDevice();
    // A copy would be wrong in two ways: the vertex buffer list has a single owner, and
    // m_BuiltinMatrixParams can point into this object's own array, so a copied pointer would
    // still refer to the first device.
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Virtual so that deleting a device through a base pointer also runs the back end's
    // destructor.
    virtual ~GfxDevice();

    virtual void InvalidateState() = 0;
    // The base only stores the value for GetIntSetting. An override that acts on it has to store
    // it as well, or the getter, which is not virtual, keeps returning the old one.
    virtual void SetIntSetting(int32_t value) { m_IntSetting = value; }
    virtual void InvalidateTextureCombinerCache() = 0;
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) = 0;
    // The base ignores the request and the getter below answers false whatever was set, so a back
    // end that supports the inverted projection has to override both.
    virtual void SetInvertProjectionMatrix(bool) {}
    virtual bool GetInvertProjectionMatrix() const { return false; }

    virtual DeviceBlendState* CreateBlendState(const BlendStateDesc& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const DepthStateDesc& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const StencilStateDesc& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const RasterStateDesc& state) = 0;

    virtual void SetBlendStateFromValues(const DeviceBlendState* state, const ShaderLang::FloatVal& alphaRef,
                                         const ShaderLang::PropertySheet* sheet);
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
    virtual void SetSRGBWrite(bool) {}
    virtual bool GetSRGBWrite() { return false; }
    virtual void SetUserBackfaceMode(bool enable) = 0;

    // Both batch ends call this just before their draw. A static batch passes the matrix given by
    // the caller, since its vertices are still untransformed; a dynamic batch passes the identity,
    // since its vertices were already transformed when they were written.
    virtual void SetWorldMatrixAndType(const float matrix[16], int32_t transformType);
    virtual void SetWorldMatrix(const float matrix[16]) = 0;
    virtual void SetViewMatrix(const float matrix[16]) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual void GetMatrix(float outMatrix[16]) const = 0;
    virtual const float* GetWorldMatrix() const = 0;
    virtual const float* GetViewMatrix() const = 0;
    virtual const float* GetProjectionMatrix() const = 0;
    virtual const float* GetDeviceProjectionMatrix() const = 0;
    virtual void SetInverseScale(float invScale);
    virtual void SetNormalizationBackface(int32_t mode, bool backface) = 0;

    virtual void SetFFLighting(bool on, bool separateSpecular, int32_t colorMaterial) = 0;
    virtual void SetMaterialFromValues(const ShaderLang::VectorVal& ambient, const ShaderLang::VectorVal& diffuse,
                                       const ShaderLang::VectorVal& specular, const ShaderLang::VectorVal& emissive,
                                       const ShaderLang::FloatVal& shininess, const ShaderLang::PropertySheet* sheet);
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                             const float emissive[4], float shininess) = 0;
    virtual void SetColorFromValue(const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet);
    virtual void SetColor(const float color[4]) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void GetViewport(int32_t* values) const = 0;
    virtual void SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int32_t values[4]) const = 0;

    virtual TextureCombinersHandle* CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                           const ShaderLang::PropertySheet* sheet,
                                                           bool hasVertexColorOrLighting, bool usesAddSpecular) = 0;
    // Takes the pointer by reference, so an implementation can also change the caller's variable,
    // not just free what it points to.
    virtual void DeleteTextureCombiners(TextureCombinersHandle*& combiners) = 0;
    virtual void SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet) = 0;
    virtual void SetTexture(int32_t unit, int32_t textureID, int32_t dimension) = 0;
    virtual void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap,
                                  int32_t anisoLevel, bool hasMipMap, int32_t colorSpace) = 0;
    virtual void SetTextureBias(int32_t unit, float bias) = 0;
    virtual void SetTextureTransform(int32_t unit, int32_t dimension, int32_t texGen, bool identity,
                                     const float matrix[16]) = 0;
    virtual void SetProgramParameterBuffers(const GfxProgramParameterBuffer* buffers) = 0;
    virtual GpuProgram* CreateGpuProgram(ShaderLang::SubProgram* subProgram, const char* source, ShaderErrors& errors);
    virtual void SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram* fragment,
                            const ShaderLang::PropertySheet* sheet) = 0;
    virtual bool IsShaderActive(int32_t programKind) const = 0;
    virtual void DestroySubProgram(ShaderLang::SubProgram* subProgram) = 0;

    virtual void DisableLights(int32_t startLight) = 0;
    virtual void SetLight(int32_t light, const VertexLightInfo& data) = 0;
    virtual void SetAmbient(const float ambient[4]) = 0;
    virtual void EnableFogFromValues(int32_t fogMode, const ShaderLang::FloatVal& start,
                                     const ShaderLang::FloatVal& end, const ShaderLang::FloatVal& density,
                                     const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet);
    virtual void EnableFog(const GfxFogParams& fog) = 0;
    virtual void DisableFog() = 0;

    virtual VBO* CreateVBO() = 0;
    virtual void DeleteVBO(VBO* vbo) = 0;
    // Dynamic batching borrows one chunk of this buffer at a time: GetChunk in the begin call,
    // then ReleaseChunk and DrawChunk in the end call. Other code must not take a chunk from it in
    // between, since the batch keeps raw write pointers into its own.
    virtual DynamicVBO& GetDynamicVBO() = 0;

    virtual void BeginSkinning(int32_t jobCount);
    virtual bool SkinMesh(const SkinMeshInfo& job, VBO* vbo, int32_t flags);
    virtual void EndSkinning();

    // Clears the totals and fixes the channels and the list or strip form for the whole batch. The
    // index scratch buffer is allocated on the first call and reused by later batches. The lowest
    // vertex starts at the largest 32-bit value and the highest at 0, so the first mesh sets both.
    virtual void BeginStaticBatching(const ChannelBindings& channels, bool strip);
    // Copies only indices, unshifted, because the vertices stay in the shared buffer. The range
    // start is in bytes but the count is in 16-bit indices: start 12 with 6 indices needs 24 bytes
    // of data. A mesh that overruns the data or the scratch buffer is logged and skipped before
    // any total changes. Strips are joined by two repeated indices and padded to even length,
    // which keeps the winding of the next strip: 5 indices take 6 places, and 4 more then take 6,
    // giving 12.
    virtual void StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices,
                                 uint32_t firstIndexByte, uint32_t indexCount);
    // Sets the world matrix, then draws all gathered ranges at once. The vertex range passed on
    // runs from the lowest vertex to one past the highest: meshes at 100 with 20 vertices and at
    // 300 with 50 give 100 to 350, with a vertex count of 70. The statistics ignore triangleCount
    // and derive their own number from the indices, a third of them for lists and two fewer for
    // strips, so 12 strip indices count as 10, joins included. The base ignores meshValue.
    virtual void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int32_t transformType, int32_t triangleCount,
                                   uint32_t missingChannels, int32_t meshValue);
    // Reserves room for the stated maximum up front, so both limits must cover the meshes to come.
    // The channel mask fixes the vertex stride as the sum of the sizes of its channels. If no
    // chunk is granted, or a needed pointer comes back null, the batch is marked invalid: adding
    // meshes then returns 0 and the end call draws nothing.
    virtual void BeginDynamicBatching(const ChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices,
                                      uint32_t maxIndices, bool strip);
    // Checks room, channel mask and index range before writing, so a refused mesh leaves the batch
    // as it was. Returns the batch's vertex total; for a mesh with vertices, an unchanged total
    // means it was left out. Indices move by the total so far minus firstVertex: with 40 vertices
    // present and firstVertex 100, index 105 becomes 45. Positions take the full matrix, normals
    // and tangents skip its translation, a tangent's fourth value is kept, and other channels are
    // copied. The mesh's channels must equal the batch's mask exactly, or the interleaved layout
    // would not match the stride.
    virtual uint32_t DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices,
                                      uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices,
                                      uint32_t firstIndexByte, uint32_t indexCount);
    // Hands the chunk back with the counts really used, which can be below the reserved maximum,
    // and only then draws it. Marking the chunk invalid afterwards makes a second call without a
    // new begin do nothing.
    virtual void EndDynamicBatching(int32_t transformType, int32_t triangleCount);

    virtual RenderSurfaceHandle CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height,
                                                         int32_t format, uint32_t flags) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height,
                                                         int32_t depthFormat, uint32_t flags) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface) = 0;
    virtual bool SetRenderTargets(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  int32_t cubeFace, int32_t unused) = 0;
    virtual bool SetRenderTargetsWithFlags(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                           int32_t cubeFace, uint32_t flags);
    virtual void DiscardContents(RenderSurfaceHandle&) {}
    virtual void ReservedSurfaceOp() {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface() = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual bool CheckRenderTargetLimit(int32_t width, int32_t height, int32_t colorFormat, int32_t depthFormat);
    virtual void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) {}
    virtual int32_t CreateTextureID();
    virtual void FreeTextureID(int32_t) {}

    virtual void UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                 int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                 uint32_t uploadFlags, int32_t skipMipLevels, int32_t usageMode,
                                 int32_t colorSpace) = 0;
    virtual void UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                        int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                        int32_t colorSpace) = 0;
    virtual void UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                                   int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                                   int32_t colorSpace) = 0;
    virtual void UploadTexture3D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t width,
                                 int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                 uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(int32_t textureID) = 0;

    virtual void BeginFrame() {}
    // Goes through the virtual BeginFrame, so overriding that one method serves both entry points.
    virtual void BeginFrameProxy() { BeginFrame(); }
    virtual void EndFrame() {}
    virtual bool SupportsShadersFlag() const = 0;
    virtual void PresentFrame() = 0;
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void ReservedFrameOp() {}
    virtual void FinishRendering() = 0;
    // Without overrides both fence calls return 0 and WaitOnFence returns at once, so on such a
    // device these calls order nothing between the processor and the graphics chip.
    virtual uint32_t InsertFence() { return 0; }
    virtual uint32_t GetNextFence() { return 0; }
    virtual void WaitOnFence(uint32_t) {}
    virtual void ReservedImmediateOpA() {}
    virtual void ReservedImmediateOpB() {}

    virtual void ImmediateVertex(float x, float y, float z) = 0;
    virtual void ImmediateNormal(float x, float y, float z) = 0;
    virtual void ImmediateColor(float r, float g, float b, float a) = 0;
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void ImmediateTexCoord(int32_t unit, float x, float y, float z) = 0;
    virtual void ImmediateBegin(int32_t primitiveType) = 0;
    virtual void ImmediateEnd() = 0;

    virtual bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) = 0;
    virtual bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                               int32_t destX, int32_t destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                                       int32_t width, int32_t height) = 0;
    virtual void BeforeDrawCall(bool immediateMode) = 0;
    virtual void ReservedDrawOp() {}
    virtual bool IsPositionRequiredForTexGen(int32_t unit) const = 0;
    virtual bool IsNormalRequiredForTexGen(int32_t unit) const = 0;
    virtual bool IsPositionRequiredForTexGenAny() const = 0;
    virtual bool IsNormalRequiredForTexGenAny() const = 0;
    virtual void ReservedTexGenOp() {}

    virtual void ResetFrameStats();
    virtual void BeginFrameTiming();
    virtual void EndFrameTiming();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void ReservedStatsOp() {}
    virtual void ReleaseAndInvalidate() = 0;
    virtual int32_t GetDefaultRTFormat() const { return 0; }
    virtual int32_t GetDefaultHDRRTFormat() const { return 2; }
    virtual int32_t ReservedQueryOp() { return 0; }
    virtual void ReservedFinalOp() {}

    // --- Base state, not virtual ---------------------------------------------------------
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    int32_t GetRenderer() const { return m_Renderer; }
    RenderTexture* GetActiveRenderTexture() const { return m_ActiveRenderTexture; }
    // Only records the pointer: no surface is bound here and no ownership is taken.
    void SetActiveRenderTexture(RenderTexture* texture) { m_ActiveRenderTexture = texture; }
    BuiltinMatrixParam* GetBuiltinMatrixParams() const { return m_BuiltinMatrixParams; }
    // Null selects the device's own array, so after this call the pointer is never null. A passed
    // array is not copied and must outlive its use here; it is indexed like the device's own, so
    // it needs kShaderInstanceMatCount slots.
    void SetBuiltinMatrixParams(BuiltinMatrixParam* params) { m_BuiltinMatrixParams = params != nullptr ? params : m_OwnBuiltinMatrixParams; }
    bool UsesTextureOriginAtBottom() const { return m_TextureOriginAtBottom != 0; }
    bool UsesHalfTexelOffset() const { return m_HalfTexelOffset != 0; }
    int32_t GetIntSetting() const { return m_IntSetting; }
    const GfxFogParams& GetFogParams() const { return m_FogParams; }
    // Dereferences the owning pointer, so it may be called only while the list exists.
    IntrusiveList& GetVBOList() { return *m_VBOList; }
    size_t GetSkinJobCount() const { return m_SkinJobs.size(); }
    bool IsSkinningActive() const { return m_SkinningActive != 0; }

    // Ticks of the monotonic clock that the draw and batch times count in (nanoseconds).
    static uint64_t GetTicks();
    // The statistics' draw and batch times read the clock only while the frame is timed (between
    // BeginFrameTiming and EndFrameTiming): a start mark, 0 when untimed, and the ticks since it.
    uint64_t StartStatsTicks() const { return m_Stats.timingActive ? GetTicks() : 0; }
    // Both tests are needed. If timing began after the start mark was taken, start is 0 and the
    // plain difference would be the whole clock value; if timing has ended since, the result is 0
    // too. With a start of 5000 and the clock now at 5800, it gives 800.
    uint64_t StatsTicksSince(uint64_t start) const { return start != 0 && m_Stats.timingActive ? GetTicks() - start : 0; }

protected:
    // The construction step that both OpenGL ES devices run again after their own set-up.
    void ResetBase();
    // Forgets the fog last applied (every value -1), so the next EnableFog applies.
    void InvalidateFogCache();
    // The shared part of ReleaseAndInvalidate: buffers, the dynamic buffer, textures, shaders and
    // render textures are made again; the caller then runs its own InvalidateState.
    void RecreateResources();
    // The cached state objects, one ordered map per kind keyed by the descriptor's bytes.
    DeviceBlendState* FindOrInsertBlendState(const BlendStateDesc& desc, const DeviceBlendState& resolved);
    DeviceDepthState* FindOrInsertDepthState(const DepthStateDesc& desc, const DeviceDepthState& resolved);
    DeviceStencilState* FindOrInsertStencilState(const StencilStateDesc& desc, const DeviceStencilState& resolved);
    DeviceRasterState* FindOrInsertRasterState(const RasterStateDesc& desc, const DeviceRasterState& resolved);
    size_t GetCachedStateCount() const;

    BuiltinShaderParamValues m_BuiltinParamValues;
    // Has to match what the back end last applied. If the real fog state is changed some other
    // way, call InvalidateFogCache, or the next EnableFog may take the old values as current.
    GfxFogParams m_FogParams;
    // Both batch end calls add their primitive, vertex and mesh counts and elapsed ticks here. Its
    // timingActive flag also decides whether the clock is read at all.
    GfxDeviceStats m_Stats;
    // A single set of values, not a stack, so it has room for one save at a time.
    GfxDeviceStats m_SavedStats;
    int32_t m_Renderer = 0;
    RenderTexture* m_ActiveRenderTexture = nullptr;
    BuiltinMatrixParam* m_BuiltinMatrixParams = nullptr;
    // The array that SetBuiltinMatrixParams falls back to when given null. It lives inside the
    // device, so pointers to it die with the device.
    BuiltinMatrixParam m_OwnBuiltinMatrixParams[kShaderInstanceMatCount];
    uint8_t m_TextureOriginAtBottom = 1;
    uint8_t m_HalfTexelOffset = 0;
    int32_t m_IntSetting = 0;
    // Owned by the device and freed with it.
    std::unique_ptr<IntrusiveList> m_VBOList;

private:
    // Orders descriptors by their raw bytes, which gives the maps a consistent order with no
    // comparison written per field. Padding counts as well: two descriptors with equal fields but
    // different padding bytes become separate entries, so fill them with zeros before setting the
    // fields. Likewise a float of 0.0 and one of -0.0 are different keys.
    template <class Desc>
    struct DescLess
    {
        bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
    };
    // A std::map does not move its elements when others are inserted, so a pointer to a cached
    // state stays valid while the cache grows. A container that relocates its elements would break
    // such pointers.
    std::map<BlendStateDesc, DeviceBlendState, DescLess<BlendStateDesc>> m_CachedBlendStates;
    std::map<DepthStateDesc, DeviceDepthState, DescLess<DepthStateDesc>> m_CachedDepthStates;
    std::map<StencilStateDesc, DeviceStencilState, DescLess<StencilStateDesc>> m_CachedStencilStates;
    std::map<RasterStateDesc, DeviceRasterState, DescLess<RasterStateDesc>> m_CachedRasterStates;

    dynamic_array<SkinMeshInfo> m_SkinJobs;
    uint8_t m_SkinningActive = 0;
};

// The current device. GetGfxDevice, GetUploadGfxDevice and GetRealGfxDevice give the same one
// (the forms used by drawing, by upload code, and by program creation and texture binding).
GfxDevice& GetGfxDevice();
GfxDevice& GetUploadGfxDevice();
GfxDevice& GetRealGfxDevice();
// Null while no device is current.
GfxDevice* GetGfxDevicePtr();
// GetGfxDevice returns a reference and so cannot express that there is no device; code that may
// run without one needs this test or the pointer form above.
bool IsGfxDevice();
void SetGfxDevice(GfxDevice* device);
// The one process-wide resource counter behind CreateTextureID, also for textures made while no
// device is current (the data builder, the loading thread before the device exists).
int32_t NextTextureResourceID();

// What the device's recreate step asks of the layers above (textures, shaders, render
// textures); each is installed by its layer at start-up, none runs while unset.
struct GfxDeviceRecreateHooks
{
    // Plain function pointers with no context argument, so each hook has to reach its own layer's
    // objects by itself. Null is the unset state.
    void (*reuploadAllTextures)() = nullptr;
    void (*recompileAllShaders)() = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
};
void SetGfxDeviceRecreateHooks(const GfxDeviceRecreateHooks& hooks);
