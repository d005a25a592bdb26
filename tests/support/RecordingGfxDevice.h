/*
 * Three classes stand in for the null device and its two kinds of buffer, and write what is asked
 * of them as text into one shared list. The device owns that list as a plain member; the buffers
 * hold only a reference to it, so draws made through a buffer and calls made on the device fall
 * into a single sequence in the order they happened. Overriding the virtual operations is what
 * brings a call into the list, whether it comes from a test or from a base class body. A test
 * drives the device through its usual interface and then reads the list back, whole or filtered by
 * operation.
 */
#pragma once
// A device for tests that draws nothing and logs every operation with its arguments, one line a
// call ("SetTexture(0, 5, 2)"). It behaves as the null device otherwise, so base bodies run and
// call on through the log. Its buffers log their draws with the indices they were given.

#include <string>
#include <vector>

#include "Runtime/GfxDevice/null/GfxDeviceNull.h"

// Holds a reference to a log it does not own, so the vector must outlive the buffer. The reference
// member also means one buffer cannot be assigned to another. The two public fields let a test
// force a failed map and look at the last custom indices directly, without going through the log.
class RecordingVBO : public NullVBO
{
public:
    explicit RecordingVBO(std::vector<std::string>& log) : m_Log(log) {}
    // The start of the range is given in bytes but its length in indices. With 16-bit indices, the
    // type DrawCustomIndexed takes, a firstIndexByte of 12 means index 6, so the two numbers can't
    // be added without converting one of them.
    void DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                 uint32_t triangleCount, uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels) override;
    // The indices come as a bare pointer to the caller's memory, with indexCount as their only
    // length. lastIndices is a vector with its own storage, so a test can still read the values
    // after the caller's array has gone.
    void DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount, bool strip,
                           uint32_t triangleCount, uint32_t lowestVertex, uint32_t highestVertex, uint32_t vertexCount,
                           uint32_t missingChannels) override;
    // Reports success through its result, so outLayout should be used, and UnmapVertexStream
    // called, only after a true return. The failMap switch exists so that callers' false branch
    // can be exercised.
    bool MapVertexStream(VertexBufferLayout& outLayout) override;
    void UnmapVertexStream() override;

    // Makes MapVertexStream fail, as a buffer whose storage cannot be had.
    bool failMap = false;
    // The indices of the last DrawCustomIndexed.
    std::vector<uint16_t> lastIndices;

private:
    std::vector<std::string>& m_Log;
};

// Bound to a log it does not own, under the same lifetime rule as RecordingVBO.
class RecordingDynamicVBO : public NullDynamicVBO
{
public:
    explicit RecordingDynamicVBO(std::vector<std::string>& log) : m_Log(log) {}
    // Asks for room by upper limits, and hands back the two write positions through outVertices
    // and outIndices. The counts really used are told later to ReleaseChunk and may be smaller: a
    // caller can reserve 100 vertices here and release 60. DrawChunk takes no counts of vertices
    // or indices, so it depends on the release that came before it.
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelBindings& channels, uint32_t triangleCount) override;

private:
    std::vector<std::string>& m_Log;
};

// Operations that a base body calls on itself are dispatched back to the overrides here, so one
// call from a test may leave several lines. Expected logs have to allow for these nested lines as
// well as for the outer call.
class RecordingGfxDevice : public GfxDeviceNull
{
public:
    // While the base constructor runs, virtual calls still go to the base versions, so nothing
    // done there reaches the log.
    explicit RecordingGfxDevice(int32_t renderer = kGfxRendererOpenGLES);
    // After this body ends, m_Log is destroyed, and only then does the base destructor run.
    // Anything that writes to the log must therefore be finished by the end of this body. Virtual
    // calls made from the base destructor no longer reach these overrides.
    ~RecordingGfxDevice() override;

    // Returns the live list, not a snapshot: later operations add to it and may move its strings.
    // Copy it to compare the state before and after a step.
    const std::vector<std::string>& GetLog() const { return m_Log; }
    // Empties the vector in place, so the references held by buffers stay valid and they go on
    // writing to the same list. Only the text is dropped; m_TexGen, the dynamic buffer and a
    // buffer's lastIndices keep their values. Useful after setup, so that a test sees just the
    // calls it is about.
    void ClearLog() { m_Log.clear(); }
    // Lines that start with the operation's name followed by "(".
    std::vector<std::string> CallsOf(const std::string& operation) const;
    // Changes the inherited field and nothing else, and leaves no line in the log. It lets a test
    // switch the kind after construction, but whatever was worked out from the earlier value is
    // not redone.
    void SetRendererKind(int32_t renderer) { m_Renderer = renderer; }

    // The override keyword matters on these declarations: if a base signature changes, the build
    // breaks here. Without it the function would quietly become a new one, and calls through the
    // base would run without being recorded.
    void InvalidateState() override;
    void SetIntSetting(int32_t value) override;
    void InvalidateTextureCombinerCache() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) override;
    void SetInvertProjectionMatrix(bool a0) override;
    bool GetInvertProjectionMatrix() const override;
    DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendStateFromValues(const DeviceBlendState* state, const ShaderLang::FloatVal& alphaRef, const ShaderLang::PropertySheet* sheet) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetSRGBWrite(bool a0) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetWorldMatrixAndType(const float matrix[16], int32_t transformType) override;
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // A const query, yet it can append to the log, so a test that reads state between two steps
    // may find its own query in the list. The bound in the parameter is not enforced by the
    // language; the caller must supply room for 16 floats.
    void GetMatrix(float outMatrix[16]) const override;
    const float* GetWorldMatrix() const override;
    const float* GetViewMatrix() const override;
    const float* GetProjectionMatrix() const override;
    const float* GetDeviceProjectionMatrix() const override;
    void SetInverseScale(float invScale) override;
    void SetNormalizationBackface(int32_t mode, bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, int32_t colorMaterial) override;
    void SetMaterialFromValues(const ShaderLang::VectorVal& ambient, const ShaderLang::VectorVal& diffuse, const ShaderLang::VectorVal& specular, const ShaderLang::VectorVal& emissive, const ShaderLang::FloatVal& shininess, const ShaderLang::PropertySheet* sheet) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) override;
    void SetColorFromValue(const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetViewport(int32_t* values) const override;
    void SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    void GetScissorRect(int32_t values[4]) const override;
    TextureCombinersHandle* CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages, const ShaderLang::PropertySheet* sheet, bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    // Takes the pointer by reference, so the callee is able to change the caller's own handle.
    void DeleteTextureCombiners(TextureCombinersHandle*& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet) override;
    void SetTexture(int32_t unit, int32_t textureID, int32_t dimension) override;
    void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisoLevel, bool hasMipMap, int32_t colorSpace) override;
    void SetTextureBias(int32_t unit, float bias) override;
    // The matrix parameter is really a pointer, so code that logs it must read out the 16 values
    // itself to show them instead of an address.
    void SetTextureTransform(int32_t unit, int32_t dimension, int32_t texGen, bool identity, const float matrix[16]) override;
    void SetProgramParameterBuffers(const GfxProgramParameterBuffer* buffers) override;
    GpuProgram* CreateGpuProgram(ShaderLang::SubProgram* subProgram, const char* source, ShaderErrors& errors) override;
    void SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram* fragment, const ShaderLang::PropertySheet* sheet) override;
    bool IsShaderActive(int32_t programKind) const override;
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;
    void DisableLights(int32_t startLight) override;
    void SetLight(int32_t light, const VertexLightInfo& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFogFromValues(int32_t fogMode, const ShaderLang::FloatVal& start, const ShaderLang::FloatVal& end, const ShaderLang::FloatVal& density, const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    // A RecordingVBO made for this device writes into its m_Log, so it must be given to DeleteVBO
    // or otherwise dropped before the device goes away.
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    // Returns a reference, so an object must exist by the time it returns, even though
    // m_RecordingDynamicVBO starts as null.
    DynamicVBO& GetDynamicVBO() override;
    void BeginSkinning(int32_t jobCount) override;
    bool SkinMesh(const SkinMeshInfo& job, VBO* vbo, int32_t flags) override;
    void EndSkinning() override;
    void BeginStaticBatching(const ChannelBindings& channels, bool strip) override;
    void StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices, uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int32_t transformType, int32_t triangleCount, uint32_t missingChannels, int32_t meshValue) override;
    void BeginDynamicBatching(const ChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, bool strip) override;
    uint32_t DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices, uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndDynamicBatching(int32_t transformType, int32_t triangleCount) override;
    RenderSurfaceHandle CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height, int32_t depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    bool SetRenderTargets(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t cubeFace, int32_t unused) override;
    // The name begins with that of SetRenderTargets, which is why CallsOf matches the opening
    // bracket too: CallsOf("SetRenderTargets") picks up "SetRenderTargets(" lines and leaves out
    // "SetRenderTargetsWithFlags(" ones.
    bool SetRenderTargetsWithFlags(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t cubeFace, uint32_t flags) override;
    void DiscardContents(RenderSurfaceHandle& a0) override;
    void ReservedSurfaceOp() override;
    RenderSurfaceHandle GetActiveRenderColorSurface() override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    bool CheckRenderTargetLimit(int32_t width, int32_t height, int32_t colorFormat, int32_t depthFormat) override;
    void SetSurfaceFlags(RenderSurfaceHandle a0, uint32_t a1, uint32_t a2) override;
    int32_t CreateTextureID() override;
    void FreeTextureID(int32_t a0) override;
    void UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t skipMipLevels, int32_t usageMode, int32_t colorSpace) override;
    void UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace) override;
    void UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t faceDataSize, int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t colorSpace) override;
    void UploadTexture3D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(int32_t textureID) override;
    void BeginFrame() override;
    void BeginFrameProxy() override;
    void EndFrame() override;
    bool SupportsShadersFlag() const override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ReservedFrameOp() override;
    void FinishRendering() override;
    uint32_t InsertFence() override;
    uint32_t GetNextFence() override;
    void WaitOnFence(uint32_t a0) override;
    void ReservedImmediateOpA() override;
    void ReservedImmediateOpB() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveType) override;
    void ImmediateEnd() override;
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) override;
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height, int32_t destX, int32_t destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void BeforeDrawCall(bool immediateMode) override;
    void ReservedDrawOp() override;
    // This query and the one for normals take a unit, while the two ending in Any take none and so
    // have to answer for the units together.
    bool IsPositionRequiredForTexGen(int32_t unit) const override;
    bool IsNormalRequiredForTexGen(int32_t unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;
    void ReservedTexGenOp() override;
    void ResetFrameStats() override;
    void BeginFrameTiming() override;
    void EndFrameTiming() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void ReservedStatsOp() override;
    void ReleaseAndInvalidate() override;
    int32_t GetDefaultRTFormat() const override;
    int32_t GetDefaultHDRRTFormat() const override;
    int32_t ReservedQueryOp() override;
    void ReservedFinalOp() override;

    // Takes a mix of argument types in one call, each deduced by itself: Log("SetTexture", 0, 5,
    // 2) has three int arguments and stands for the line "SetTexture(0, 5, 2)". It is const so
    // that const overrides such as GetMatrix can use it.
    template <class... Args>
    void Log(const char* operation, const Args&... args) const;

private:
    // Mutable because const operations are recorded as well. Buffers refer to this very object, so
    // it should be changed in place and never swapped for another vector at a different address.
    mutable std::vector<std::string> m_Log;
    RecordingDynamicVBO* m_RecordingDynamicVBO = nullptr;
    // Eight slots, zero at the start, so valid indexes are 0 to 7. Units arrive as signed 32-bit
    // numbers, so a value must be known to lie in that range before it is used as an index here.
    int32_t m_TexGen[8] = {};
};
