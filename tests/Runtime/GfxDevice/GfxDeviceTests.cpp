// The device interface and the base device: state-object cache, statistics, transform types,
// render-target limit, texture IDs, skinning.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "GfxDeviceFixture.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
using GfxDeviceBase = GfxDeviceFixture;

// Creates a state object from desc, then one for each copy of desc that differs in a single byte,
// and expects a new object every time. A cache whose hash or comparison left out a field would
// return an object already seen.
template <class Desc>
void ExpectEveryByteMatters(Desc desc, size_t bytes, void* (*create)(GfxDevice&, const Desc&))
{
    GfxDevice& device = GetGfxDevice();
    void* original = create(device, desc);
    EXPECT_EQ(original, create(device, desc));
    // The set starts with the original, so insert fails if a changed descriptor gets the original
    // object or that of an earlier byte. A descriptor of n bytes must end with n + 1 different
    // objects.
    std::set<void*> seen{original};
    for (size_t i = 0; i < bytes; ++i)
    {
        // A fresh copy each time, so that only one byte differs from the original.
        Desc changed = desc;
        // Flipping one bit changes the byte whatever its value. The result need not be a
        // meaningful setting, as the object is only created and not set on the device.
        reinterpret_cast<uint8_t*>(&changed)[i] ^= 0x01;
        void* other = create(device, changed);
        EXPECT_TRUE(seen.insert(other).second) << "byte " << i << " did not give a new state object";
    }
}

TEST_F(GfxDeviceBase, EqualDescriptorsShareOneStateObjectAndAnyByteGivesAnother)
{
    // The descriptor type is named explicitly and the lambda captures nothing, so that it can
    // convert to the plain function pointer the helper takes.
    ExpectEveryByteMatters<BlendStateDesc>(BlendStateDesc(), sizeof(BlendStateDesc), [](GfxDevice& d, const BlendStateDesc& s) {
        return static_cast<void*>(d.CreateBlendState(s));
    });
    ExpectEveryByteMatters<DepthStateDesc>(DepthStateDesc(), sizeof(DepthStateDesc), [](GfxDevice& d, const DepthStateDesc& s) {
        return static_cast<void*>(d.CreateDepthState(s));
    });
    ExpectEveryByteMatters<StencilStateDesc>(StencilStateDesc(), sizeof(StencilStateDesc),
                                             [](GfxDevice& d, const StencilStateDesc& s) {
                                                 return static_cast<void*>(d.CreateStencilState(s));
                                             });
    ExpectEveryByteMatters<RasterStateDesc>(RasterStateDesc(), sizeof(RasterStateDesc), [](GfxDevice& d, const RasterStateDesc& s) {
        return static_cast<void*>(d.CreateRasterState(s));
    });
}

TEST_F(GfxDeviceBase, DescriptorDefaults)
{
    const BlendStateDesc blend;
    EXPECT_EQ(kBlendOne, blend.srcBlend);
    EXPECT_EQ(kBlendZero, blend.dstBlend);
    // 15 has all four channel bits set, so a default blend state writes the whole colour.
    EXPECT_EQ(15u, blend.renderTargetWriteMask);
    EXPECT_EQ(kFuncDisabled, blend.alphaTest);
    const DepthStateDesc depth;
    EXPECT_EQ(1, depth.depthWrite);
    EXPECT_EQ(kFuncLess, depth.depthFunc);
    const StencilStateDesc stencil;
    EXPECT_EQ(255, stencil.readMask);
    EXPECT_EQ(kFuncAlways, stencil.stencilFuncFront);
    EXPECT_EQ(kFuncAlways, stencil.stencilFuncBack);
    EXPECT_EQ(kCullBack, RasterStateDesc().cullMode);
    // The state object copies the descriptor.
    EXPECT_EQ(0, std::memcmp(&blend, &Device().CreateBlendState(blend)->sourceState, sizeof(blend)));
}

TEST_F(GfxDeviceBase, ResetSaveAndRestoreKeepScreenFieldsAndRenderTextureBytes)
{
    // A reference to the live statistics, so the checks after save, restore and reset need no new
    // fetch.
    GfxDeviceStats& stats = Device().GetFrameStats();
    EXPECT_EQ(64u, stats.screenWidth);
    EXPECT_EQ(64u, stats.screenHeight);
    EXPECT_EQ(0u, stats.screenAntialias);
    // 64 * 64 pixels at 12 bytes each: 4096 * 12 = 49152.
    EXPECT_EQ(49152u, stats.screenBytes);

    stats.AddDrawCall(10, 30, 10, 500);
    stats.AddBatch(4, 8, 2, 70);
    stats.clearTicks = 9;
    stats.renderTextureBytes = 4096;
    Device().SaveFrameStats();
    // Everything from here to the restore comes after the save. The draw call is undone, so 1 call
    // and 10 triangles are left, while 8192 and 320 survive.
    stats.AddDrawCall(1, 3, 1, 5);
    stats.renderTextureBytes = 8192;
    stats.screenWidth = 320;
    Device().RestoreFrameStats();
    EXPECT_EQ(1u, stats.drawCalls);
    EXPECT_EQ(10u, stats.triangles);
    EXPECT_EQ(8192, stats.renderTextureBytes) << "restore leaves render-texture bytes";
    EXPECT_EQ(320u, stats.screenWidth) << "restore leaves the screen fields";

    // Only the per-frame counters go to zero. Render-texture bytes and screen fields describe what
    // exists, not what the frame did, and keep 8192, 320 and 64.
    Device().ResetFrameStats();
    EXPECT_EQ(0u, stats.drawCalls);
    EXPECT_EQ(0u, stats.batches);
    EXPECT_EQ(0u, stats.batchedDrawCalls);
    EXPECT_EQ(0u, stats.drawTicks);
    EXPECT_EQ(0u, stats.batchTicks);
    EXPECT_EQ(0u, stats.clearTicks);
    EXPECT_EQ(8192, stats.renderTextureBytes);
    EXPECT_EQ(320u, stats.screenWidth);
    EXPECT_EQ(64u, stats.screenHeight);
}

TEST_F(GfxDeviceBase, FrameTimingAccumulates)
{
    Device().BeginFrameTiming();
    EXPECT_EQ(1, Device().GetFrameStats().timingActive);
    Device().EndFrameTiming();
    EXPECT_EQ(0, Device().GetFrameStats().timingActive);
    // Only a lower bound can be asked for: the two calls may lie so close together that no time is
    // measured.
    EXPECT_GE(Device().GetFrameStats().frameTime, 0.0f);
}

TEST_F(GfxDeviceBase, WorldMatrixAndTypeSelectsNormalizationAndMirror)
{
    struct Case
    {
        int32_t type;
        const char* expected;
    };
    // Bits 2 and 4 of the type pass through as the normalization mode and bit 8 becomes the mirror
    // flag. Bit 1 has no part in it: 1 | 8 gives mode 0 and mirrored, just as 8 does.
    const Case cases[] = {
        {8, "SetNormalizationBackface(0, true)"},
        {2, "SetNormalizationBackface(2, false)"},
        {4, "SetNormalizationBackface(4, false)"},
        {6, "SetNormalizationBackface(6, false)"},
        {1 | 8, "SetNormalizationBackface(0, true)"},
    };
    for (const Case& c : cases)
    {
        Device().ClearLog();
        Device().SetWorldMatrixAndType(Matrix4x4f::identity.GetPtr(), c.type);
        ASSERT_EQ(3u, Device().GetLog().size()) << c.type;
        // rfind with position 0 tests for a prefix, so the matrix values in the entry are not
        // compared.
        EXPECT_EQ(0u, Device().GetLog()[1].rfind("SetWorldMatrix(", 0)) << c.type;
        EXPECT_EQ(c.expected, Device().GetLog()[2]) << c.type;
    }
}

TEST_F(GfxDeviceBase, InverseScaleWritesTheScaleVector)
{
    // The value goes into w alone, and x and z stay 0.
    Device().SetInverseScale(0.25f);
    const Vector4f& scale = Device().GetBuiltinParamValues().GetVectorParam(kShaderVecScale);
    EXPECT_EQ(0.0f, scale.x);
    EXPECT_EQ(0.0f, scale.z);
    EXPECT_EQ(0.25f, scale.w);
}

TEST_F(GfxDeviceBase, RenderTargetLimitIsTheMaximumRenderBufferSize)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t saved = caps.maxRenderTextureSize;
    caps.maxRenderTextureSize = 2048;
    // The limit is inclusive and holds for width and height separately: 2048 passes, and 2049 on
    // either side fails.
    EXPECT_TRUE(Device().CheckRenderTargetLimit(2048, 2048, 0, 0));
    EXPECT_FALSE(Device().CheckRenderTargetLimit(2049, 2048, 0, 0));
    EXPECT_FALSE(Device().CheckRenderTargetLimit(2048, 2049, 0, 0));
    // The capabilities are global. The checks above are EXPECTs, which carry on after a failure,
    // so this line is reached either way.
    caps.maxRenderTextureSize = saved;
}

TEST_F(GfxDeviceBase, TextureIDsFromEightThreadsNeverRepeat)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    // The recording device's log is main-thread only: the counter is the base's, on the null device.
    GfxDeviceNull device;
    // Sized before the threads start, so the outer vector never moves, and each thread appends
    // only to its own list. The device's ID counter is then the only thing the threads share.
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(device.CreateTextureID());
        });
    // The lists may be read only after every thread has finished.
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> all;
    for (const auto& list : ids)
        for (int32_t id : list)
        {
            EXPECT_GT(id, 0);
            EXPECT_TRUE(all.insert(id).second) << "texture ID " << id << " handed out twice";
        }
    // 8 * 2000 = 16000 different IDs.
    EXPECT_EQ(size_t(kThreads * kPerThread), all.size());
}

TEST_F(GfxDeviceBase, NullStateObjectsAreRecordedAndIgnored)
{
    Device().SetBlendState(nullptr, 0.5f);
    Device().SetDepthState(nullptr);
    Device().SetStencilState(nullptr, 1);
    Device().SetRasterState(nullptr);
    // One entry per call: a null state is still logged, and none of the calls adds anything more.
    EXPECT_EQ(4u, Device().GetLog().size());
}

// The skinning routines are plain function pointers and cannot carry state, so their counts live
// in these variables. A test that reads them has to reset them first.
int s_FinishedJobs = 0;
int s_SkinnedJobs = 0;
void* s_FinishedBuffer = nullptr;

void CountingSkin(SkinMeshInfo&)
{
    ++s_SkinnedJobs;
}

// Takes over the job's buffer and frees it under the label it was allocated with. Clearing the
// pointer lets the test give the same job a new buffer afterwards.
void CountingFinish(SkinMeshInfo& job)
{
    ++s_FinishedJobs;
    // Kept only to compare the address later. The memory is freed on the next line and must not be
    // read through this pointer.
    s_FinishedBuffer = job.allocatedBuffer;
    ZENTRO_FREE(job.allocatedBufferLabel, job.allocatedBuffer);
    job.allocatedBuffer = nullptr;
}

TEST_F(GfxDeviceBase, SkinMeshWithAnUnmappableBufferFreesTheTemporaryBuffer)
{
    SetSkinMeshRoutines(&CountingSkin, &CountingFinish);
    s_FinishedJobs = s_SkinnedJobs = 0;
    VBO* vbo = Device().CreateVBO();
    // The cast relies on the fixture's device creating RecordingVBO objects.
    static_cast<RecordingVBO*>(vbo)->failMap = true;

    SkinMeshInfo job;
    job.allocatedBufferLabel = kMemSkinning;
    job.allocatedBuffer = ZENTRO_MALLOC(kMemSkinning, 256);
    void* buffer = job.allocatedBuffer;
    Device().BeginSkinning(1);
    // When the buffer cannot be mapped, SkinMesh returns false and does not skin or count the job.
    // It still calls the finish routine, without which the 256 bytes would leak.
    EXPECT_FALSE(Device().SkinMesh(job, vbo, 0));
    EXPECT_EQ(1, s_FinishedJobs);
    EXPECT_EQ(buffer, s_FinishedBuffer);
    EXPECT_EQ(0, s_SkinnedJobs);
    EXPECT_EQ(0u, Device().GetSkinJobCount());

    // Without a buffer the job is appended, skinned and finished.
    job.allocatedBuffer = ZENTRO_MALLOC(kMemSkinning, 64);
    EXPECT_TRUE(Device().SkinMesh(job, nullptr, 0));
    // The skinning and finish routines have already run when SkinMesh returns, before EndSkinning.
    // The 2 finished jobs include the failed one above.
    EXPECT_EQ(1, s_SkinnedJobs);
    EXPECT_EQ(2, s_FinishedJobs);
    EXPECT_EQ(1u, Device().GetSkinJobCount());
    Device().EndSkinning();
    EXPECT_EQ(0u, Device().GetSkinJobCount());
    EXPECT_FALSE(Device().IsSkinningActive());

    Device().DeleteVBO(vbo);
    // Takes the routines out again so that they do not act on jobs of later tests.
    SetSkinMeshRoutines(nullptr, nullptr);
}

TEST_F(GfxDeviceBase, SkinMeshIntoAMappedBufferWritesItsFirstStreamAndUnmaps)
{
    SetSkinMeshRoutines(
        [](SkinMeshInfo& job) {
            ASSERT_NE(nullptr, job.outVertices);
            ASSERT_NE(nullptr, job.destinationVBO);
            static_cast<float*>(job.outVertices)[0] = 42.0f;
        },
        nullptr);
    float positions[3] = {1.0f, 2.0f, 3.0f};
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = positions;
    data.vertexCount = 1;
    VBO* vbo = Device().CreateVBO();
    // Gives the buffer one vertex with a position, so there is memory to map and a known first
    // float, 1.0, for the routine to overwrite.
    vbo->UpdateVertexData(data);
    SkinMeshInfo job;
    job.allocatedBufferLabel = kMemSkinning;
    job.allocatedBuffer = ZENTRO_MALLOC(kMemSkinning, 32);
    // Cleared so that the unmap entry found below can only come from SkinMesh.
    Device().ClearLog();
    EXPECT_TRUE(Device().SkinMesh(job, vbo, 0));
    // The 1.0 stored above has become 42, so the routine wrote into the buffer's own data.
    EXPECT_EQ(42.0f, *reinterpret_cast<const float*>(static_cast<NullVBO*>(vbo)->GetVertexData().data()));
    const auto& log = Device().GetLog();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "VBO::UnmapVertexStream()"));
    EXPECT_FALSE(vbo->IsMapped());
    Device().DeleteVBO(vbo);
    SetSkinMeshRoutines(nullptr, nullptr);
}

TEST_F(GfxDeviceBase, BaseBodiesAndNoEffectResults)
{
    EXPECT_EQ(0, Device().GetDefaultRTFormat());
    EXPECT_EQ(2, Device().GetDefaultHDRRTFormat());
    EXPECT_EQ(0u, Device().InsertFence());
    EXPECT_EQ(0u, Device().GetNextFence());
    EXPECT_TRUE(Device().HandleInvalidState());
    EXPECT_TRUE(Device().IsValidState());
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());
    EXPECT_FALSE(Device().GetSRGBWrite());
    EXPECT_EQ(0, Device().ReservedQueryOp());
    Device().SetIntSetting(7);
    EXPECT_EQ(7, Device().GetIntSetting());
    Device().ClearLog();
    Device().BeginFrameProxy();
    // The proxy logs itself first and then the BeginFrame it leads to, hence two entries.
    ASSERT_EQ(2u, Device().GetLog().size());
    EXPECT_EQ("BeginFrame()", Device().GetLog()[1]);
    Device().ClearLog();
    // The array exists though its one handle is null, so the log shows "ptr" for the colours and
    // "null" for the depth surface.
    RenderSurfaceHandle colors[1] = {nullptr};
    Device().SetRenderTargetsWithFlags(1, colors, nullptr, -1, 5);
    ASSERT_EQ(2u, Device().GetLog().size());
    EXPECT_EQ("SetRenderTargets(1, ptr, null, -1, 5)", Device().GetLog()[1]);
}

TEST_F(GfxDeviceBase, DestroyingTheDeviceDetachesItsBuffers)
{
    VBO* vbo = nullptr;
    {
        // The inner scope destroys the device while its buffer is still alive.
        RecordingGfxDevice other;
        vbo = other.CreateVBO();
        EXPECT_TRUE(vbo->GetListNode().IsLinked());
        EXPECT_EQ(1u, other.GetVBOList().Size());
    }
    // The device has to unlink the buffer as it goes. Otherwise deleting the buffer would touch a
    // list that no longer exists.
    EXPECT_FALSE(vbo->GetListNode().IsLinked());
    delete vbo;
}

TEST_F(GfxDeviceBase, ReleaseAndInvalidateRecreatesBuffersThenInvalidates)
{
    // Static, so that the hooks can reach it without capturing anything. It points at a local
    // vector and is valid only while this test runs.
    static std::vector<std::string>* order = nullptr;
    std::vector<std::string> steps;
    order = &steps;
    GfxDeviceRecreateHooks hooks;
    hooks.reuploadAllTextures = [] { order->push_back("textures"); };
    hooks.recompileAllShaders = [] { order->push_back("shaders"); };
    hooks.releaseAllRenderTextures = [] { order->push_back("render textures"); };
    SetGfxDeviceRecreateHooks(hooks);
    Device().ReleaseAndInvalidate();
    // Default hooks go back in before steps is destroyed, since the lambdas would otherwise write
    // through a dangling pointer.
    SetGfxDeviceRecreateHooks(GfxDeviceRecreateHooks());
    EXPECT_EQ((std::vector<std::string>{"textures", "shaders", "render textures"}), steps);
    EXPECT_EQ(-1, Device().GetFogParams().mode) << "the fog cache is unknown after InvalidateState";
    // InvalidateState is the last call logged, so the cached state is dropped only after the
    // resources have been dealt with.
    EXPECT_EQ("InvalidateState()", Device().GetLog().back());
}
}
