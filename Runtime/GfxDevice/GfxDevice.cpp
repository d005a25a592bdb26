/*
 * Holds the current graphics device and the behaviour that concrete devices share: frame
 * statistics, cached render states, skinning jobs, texture IDs and the recreation of resources.
 * The ...FromValues methods resolve shader values against a property sheet and pass plain numbers
 * on to the device's own setters. Skinning goes through replaceable routines that are common to
 * all devices, as are the recreate hooks and the ID counter. BeginSkinning, SkinMesh and
 * EndSkinning form one sequence, as do BeginFrameTiming and EndFrameTiming.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "External/shaderlang/Library/ShaderOperands.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"

uint8_t TextureCombinerReuse = 0;

namespace
{
// Not owned: SetGfxDevice only stores the pointer and deletes neither the old nor the new device.
GfxDevice* s_GfxDevice = nullptr;
std::atomic<int32_t> s_TextureIDCounter{0};
GfxDeviceRecreateHooks s_RecreateHooks;

// Frees the job's temporary buffer under the label stored with it, and clears the pointer so that
// a second finish of the same record does nothing.
void DefaultSkinFinish(SkinMeshInfo& job)
{
    if (job.allocatedBuffer != nullptr)
        ZENTRO_FREE(job.allocatedBufferLabel, job.allocatedBuffer);
    job.allocatedBuffer = nullptr;
}

// While this is null, SkinMesh still records and finishes jobs but computes no vertices.
SkinMeshRoutine s_SkinRoutine = nullptr;
SkinMeshRoutine s_SkinFinish = &DefaultSkinFinish;
}

void SetSkinMeshRoutines(SkinMeshRoutine skin, SkinMeshRoutine finish)
{
    s_SkinRoutine = skin;
    // A null finish restores the default, so s_SkinFinish can be called without a test.
    s_SkinFinish = finish != nullptr ? finish : &DefaultSkinFinish;
}

GfxDevice& GetGfxDevice()
{
    // A device must have been set; code that may run without one should ask IsGfxDevice or
    // GetGfxDevicePtr first.
    ZENTRO_ASSERT(s_GfxDevice != nullptr);
    return *s_GfxDevice;
}

GfxDevice& GetUploadGfxDevice() { return GetGfxDevice(); }
GfxDevice& GetRealGfxDevice() { return GetGfxDevice(); }
GfxDevice* GetGfxDevicePtr() { return s_GfxDevice; }
bool IsGfxDevice() { return s_GfxDevice != nullptr; }
void SetGfxDevice(GfxDevice* device) { s_GfxDevice = device; }

void SetGfxDeviceRecreateHooks(const GfxDeviceRecreateHooks& hooks)
{
    s_RecreateHooks = hooks;
}

GfxDeviceStats::GfxDeviceStats()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    screenWidth = 64;
    screenHeight = 64;
    screenAntialias = 0;
    // 64 * 64 pixels at 4 + 8 bytes each, which gives 49152.
    screenBytes = 64 * 64 * (4 + (4 + 4) * 1);
}

// Clears the bytes from renderTextureChanges up to, but not including, screenWidth. The order of
// the fields is therefore part of the logic: a per-frame counter declared outside that span is not
// reset, and the screen values survive because they start at its end.
void GfxDeviceStats::ResetFrame()
{
    const size_t bytes = offsetof(GfxDeviceStats, screenWidth) - offsetof(GfxDeviceStats, renderTextureChanges);
    std::memset(static_cast<void*>(&renderTextureChanges), 0, bytes);
}

void GfxDeviceStats::CopyFrom(const GfxDeviceStats& other)
{
    const size_t bytes = offsetof(GfxDeviceStats, screenWidth) - offsetof(GfxDeviceStats, renderTextureChanges);
    std::memcpy(static_cast<void*>(&renderTextureChanges), &other.renderTextureChanges, bytes);
    // These two are copied by name in addition to the block; the screen values of the target stay
    // as they are.
    frameTime = other.frameTime;
    timingActive = other.timingActive;
}

uint64_t GfxDevice::GetTicks()
{
    // The clock steady_clock reads, asked for directly: every draw reads it twice, and the
    // library's wrapper is one more call (and more code to fetch) between the draw and the clock.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication so that the product is formed in 64 bits: 2 s
    // and 5 ns give 2000000005.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

GfxDevice::GfxDevice() : m_SkinJobs(kMemGLib)
{
    for (BuiltinMatrixParam& param : m_OwnBuiltinMatrixParams)
        param = BuiltinMatrixParam();
    ResetBase();
}

GfxDevice::~GfxDevice()
{
    // The buffers belong to their creators; they only lose their link to this device's list.
    if (m_VBOList)
        m_VBOList->Clear();
}

// Also run by the constructor, when there is no buffer list yet. A later call unlinks the
// registered buffers before the old list is destroyed, so none keeps a link into freed memory.
void GfxDevice::ResetBase()
{
    m_BuiltinMatrixParams = m_OwnBuiltinMatrixParams;
    m_Stats.ResetFrame();
    m_SavedStats.ResetFrame();
    m_ActiveRenderTexture = nullptr;
    if (m_VBOList)
        m_VBOList->Clear();
    m_VBOList = std::make_unique<IntrusiveList>();
}

// Puts -1 in each field, a value that differs from any ordinary non-negative fog setting.
void GfxDevice::InvalidateFogCache()
{
    m_FogParams.mode = -1;
    for (float& c : m_FogParams.color)
        c = -1.0f;
    m_FogParams.start = -1.0f;
    m_FogParams.end = -1.0f;
    m_FogParams.density = -1.0f;
}

// Rebuilds the listed buffers, then the dynamic buffer, then runs whichever hooks are installed:
// textures, shaders, render textures. The loop reads m_Next after Recreate returns, so Recreate
// must leave the buffer linked in the list.
void GfxDevice::RecreateResources()
{
    for (IntrusiveListNode* node = m_VBOList->Front(); node != m_VBOList->End(); node = node->m_Next)
        static_cast<ListNode<VBO>*>(node)->GetData()->Recreate();
    GetDynamicVBO().Recreate();
    if (s_RecreateHooks.reuploadAllTextures != nullptr)
        s_RecreateHooks.reuploadAllTextures();
    if (s_RecreateHooks.recompileAllShaders != nullptr)
        s_RecreateHooks.recompileAllShaders();
    if (s_RecreateHooks.releaseAllRenderTextures != nullptr)
        s_RecreateHooks.releaseAllRenderTextures();
}

// An equal description returns the entry already cached and ignores the new resolved state, so the
// first one stored wins. The other three FindOrInsert methods work the same way.
DeviceBlendState* GfxDevice::FindOrInsertBlendState(const BlendStateDesc& desc, const DeviceBlendState& resolved)
{
    return &m_CachedBlendStates.try_emplace(desc, resolved).first->second;
}

DeviceDepthState* GfxDevice::FindOrInsertDepthState(const DepthStateDesc& desc, const DeviceDepthState& resolved)
{
    return &m_CachedDepthStates.try_emplace(desc, resolved).first->second;
}

DeviceStencilState* GfxDevice::FindOrInsertStencilState(const StencilStateDesc& desc,
                                                        const DeviceStencilState& resolved)
{
    return &m_CachedStencilStates.try_emplace(desc, resolved).first->second;
}

DeviceRasterState* GfxDevice::FindOrInsertRasterState(const RasterStateDesc& desc, const DeviceRasterState& resolved)
{
    return &m_CachedRasterStates.try_emplace(desc, resolved).first->second;
}

size_t GfxDevice::GetCachedStateCount() const
{
    return m_CachedBlendStates.size() + m_CachedDepthStates.size() + m_CachedStencilStates.size() +
           m_CachedRasterStates.size();
}

void GfxDevice::SetBlendStateFromValues(const DeviceBlendState* state, const ShaderLang::FloatVal& alphaRef,
                                        const ShaderLang::PropertySheet* sheet)
{
    SetBlendState(state, alphaRef.Get(sheet));
}

void GfxDevice::SetWorldMatrixAndType(const float matrix[16], int32_t transformType)
{
    SetWorldMatrix(matrix);
    // The scale bits choose the normalization, and bit 3 separately gives the backface flag: a
    // type of 8 sets it, a type of 7 does not.
    SetNormalizationBackface(transformType & (kGfxUniformScaleTransform | kGfxNonUniformScaleTransform),
                             ((transformType >> 3) & 1) != 0);
}

void GfxDevice::SetInverseScale(float invScale)
{
    // Only w carries the inverse scale; x, y and z are written as zero.
    m_BuiltinParamValues.SetVectorParam(kShaderVecScale, Vector4f(0.0f, 0.0f, 0.0f, invScale));
}

void GfxDevice::SetMaterialFromValues(const ShaderLang::VectorVal& ambient, const ShaderLang::VectorVal& diffuse,
                                      const ShaderLang::VectorVal& specular, const ShaderLang::VectorVal& emissive,
                                      const ShaderLang::FloatVal& shininess, const ShaderLang::PropertySheet* sheet)
{
    // Passes commonly name one property for both (Ambient [_Color], Diffuse [_Color]): it is
    // looked up once.
    const Vector4f a = ambient.Get(sheet);
    // An ID of -1 is excluded because two values that both carry it do not thereby share a
    // property, so each is read by itself.
    const Vector4f d = diffuse.nameID != -1 && diffuse.nameID == ambient.nameID ? a : diffuse.Get(sheet);
    const Vector4f s = specular.Get(sheet);
    const Vector4f e = emissive.Get(sheet);
    SetMaterial(a.GetPtr(), d.GetPtr(), s.GetPtr(), e.GetPtr(), shininess.Get(sheet));
}

void GfxDevice::SetColorFromValue(const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet)
{
    const Vector4f c = color.Get(sheet);
    SetColor(c.GetPtr());
}

void GfxDevice::EnableFogFromValues(int32_t fogMode, const ShaderLang::FloatVal& start,
                                    const ShaderLang::FloatVal& end, const ShaderLang::FloatVal& density,
                                    const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet)
{
    GfxFogParams fog;
    fog.mode = fogMode;
    const Vector4f c = color.Get(sheet);
    for (int i = 0; i < 4; ++i)
        fog.color[i] = c[i];
    fog.start = start.Get(sheet);
    fog.end = end.Get(sheet);
    fog.density = density.Get(sheet);
    EnableFog(fog);
}

GpuProgram* GfxDevice::CreateGpuProgram(ShaderLang::SubProgram* subProgram, const char* source, ShaderErrors& errors)
{
    return CreateGpuProgramFromText(subProgram, source, errors);
}

void GfxDevice::BeginSkinning(int32_t jobCount)
{
    // The count only reserves space ahead of the jobs; zero or a negative count reserves nothing
    // but still starts skinning.
    if (jobCount > 0)
        m_SkinJobs.reserve(static_cast<size_t>(jobCount));
    m_SkinningActive = 1;
}

// Skins at once instead of queuing: the job is copied, run and finished before the call returns.
// Without a buffer the output goes where the job already points; with one it goes to the mapped
// position channel. With the default finish routine allocatedBuffer is freed on each path, and the
// caller's const job keeps the stale pointer, so it must not be used or freed again.
bool GfxDevice::SkinMesh(const SkinMeshInfo& job, VBO* vbo, int32_t)
{
    if (vbo == nullptr)
    {
        m_SkinJobs.push_back(job);
        SkinMeshInfo& stored = m_SkinJobs.back();
        if (s_SkinRoutine != nullptr)
            s_SkinRoutine(stored);
        s_SkinFinish(stored);
        return true;
    }
    VertexBufferLayout layout;
    if (!vbo->MapVertexStream(layout))
    {
        // The finish routine needs a writable job and still has to run when mapping fails, or the
        // temporary buffer would leak.
        SkinMeshInfo unmapped = job;
        s_SkinFinish(unmapped);
        return false;
    }
    m_SkinJobs.push_back(job);
    // The reference is good only until the next push_back, which may move the array.
    SkinMeshInfo& stored = m_SkinJobs.back();
    stored.outVertices = layout.channels[kShaderChannelVertex];
    stored.destinationVBO = vbo;
    if (s_SkinRoutine != nullptr)
        s_SkinRoutine(stored);
    vbo->UnmapVertexStream();
    s_SkinFinish(stored);
    return true;
}

void GfxDevice::EndSkinning()
{
    // The jobs have already run inside SkinMesh, so only their records are dropped here.
    m_SkinJobs.resize(0);
    m_SkinningActive = 0;
}

bool GfxDevice::SetRenderTargetsWithFlags(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                          int32_t cubeFace, uint32_t flags)
{
    return SetRenderTargets(count, colors, depth, cubeFace, static_cast<int32_t>(flags));
}

bool GfxDevice::CheckRenderTargetLimit(int32_t width, int32_t height, int32_t, int32_t)
{
    // The limit itself is allowed: with 4096, a 4096 by 4096 target passes and one 4097 wide
    // fails. The last two arguments play no part.
    const int32_t limit = GetGraphicsCaps().maxRenderTextureSize;
    return width <= limit && height <= limit;
}

int32_t GfxDevice::CreateTextureID()
{
    return NextTextureResourceID();
}

int32_t NextTextureResourceID()
{
    // fetch_add returns the value before the addition, so adding 1 makes the first ID 1 rather
    // than 0. Atomic counting gives concurrent callers different IDs, whether they come through a
    // device or call this directly.
    return s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrame();
}

void GfxDevice::BeginFrameTiming()
{
    m_Stats.timingActive = 1;
    m_Stats.frameStartTime = GetMonotonicSeconds();
}

void GfxDevice::EndFrameTiming()
{
    m_Stats.timingActive = 0;
    // Adds to frameTime rather than replacing it, so successive Begin and End pairs sum up: 0.004
    // s and then 0.006 s add 0.010 s. BeginFrameTiming must have set the start time first.
    m_Stats.frameTime += static_cast<float>(GetMonotonicSeconds() - m_Stats.frameStartTime);
}

void GfxDevice::SaveFrameStats()
{
    m_SavedStats.CopyFrom(m_Stats);
}

// Returns the counters to the last SaveFrameStats, which drops whatever was counted in between.
void GfxDevice::RestoreFrameStats()
{
    m_Stats.CopyFrom(m_SavedStats);
}
