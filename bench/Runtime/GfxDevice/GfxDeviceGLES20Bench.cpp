// The OpenGL ES 2.0 device on a headless Mesa context: 10,000 redundant SetBlendState calls
// (one cached state object) against 10,000 glBlendFuncSeparate calls through the function table,
// and 1000 draws of small mesh buffers through the device (state cached, one fixed-function
// material, a new world matrix per draw) against the GL calls those draws make, issued directly
// through the table with their values computed beforehand.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "support/BenchmarkRatios.h"
#include "support/GLESBenchFixture.h"

namespace
{
constexpr int kCalls = 10000;

// Set by main before any benchmark runs and deleted there at the end. DrawScene and the device
// benchmarks use it without a null check, so main leaves early when creation fails.
GfxDeviceGLES20* s_Device = nullptr;

// Sets one state object over and over. The invalidation stands outside the timed loop, so any work
// needed to establish the state again falls on the first call only; the later calls repeat the
// same pointer and the same second argument. One benchmark iteration is kCalls calls, so its time
// has to be divided by 10,000 for the cost of one.
void RedundantBlendState_device(benchmark::State& state)
{
    BlendStateDesc desc;
    desc.srcBlend = desc.srcBlendAlpha = kBlendSrcAlpha;
    desc.dstBlend = desc.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* blend = s_Device->CreateBlendState(desc);
    s_Device->InvalidateState();
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            s_Device->SetBlendState(blend, 0.5f);
}

void RedundantBlendState_raw(benchmark::State& state)
{
    // The same factors as in the device's descriptor, colour and alpha alike, so both sides ask GL
    // for the same blending. Change them together.
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
            GLES2.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

constexpr int kDraws = 1000;
// Draw d uses mesh d % kMeshes, so neighbouring draws differ in mesh and each mesh is drawn ten
// times per iteration: draws 7, 107, ... 907 share mesh 7.
constexpr int kMeshes = 100;

// Small meshes (a quad of 4 vertices, 6 indices each) spread over a 64 x 64 target, the world
// matrices of the draws, and the same meshes as plain GL buffers and vertex array objects.
struct DrawScene
{
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    // Created through the device and given back through DeleteVBO in Destroy.
    std::vector<VBO*> meshes;
    std::vector<Matrix4x4f> worlds;
    // Matrices for the raw side, ready before timing starts. They equal the worlds only as long as
    // view and projection are identity.
    std::vector<Matrix4x4f> mvps;
    // Two buffers per mesh: vertices at 2 * m, indices at 2 * m + 1. Mesh 3 owns entries 6 and 7.
    GLuint rawBuffers[2 * kMeshes] = {};
    GLuint rawObjects[kMeshes] = {};
    ChannelBindings channels;

    // Needs a current context and s_Device. The framebuffer stays bound on return, which is what
    // sends the benchmark draws to the offscreen target.
    void Create()
    {
        GLES2.GenFramebuffers(1, &framebuffer);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLES2.GenRenderbuffers(1, &renderbuffer);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // A sized RGBA8 renderbuffer is an extension format in ES 2.0, hence the OES suffix.
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 64, 64);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        GLES2.GenBuffers(2 * kMeshes, rawBuffers);
        GLES2.GenVertexArraysOES(kMeshes, rawObjects);
        for (int m = 0; m < kMeshes; ++m)
        {
            float positions[12];
            GetBenchQuadPositions(m, positions);
            meshes.push_back(CreateBenchQuadVBO(*s_Device, positions));
            // The same data in buffers of the raw side, with the device's 32 leading bytes.
            uint8_t bytes[32 + sizeof(positions)] = {};
            // 12 floats are 48 bytes, so the buffer holds 80 bytes with the first position at byte
            // 32.
            std::memcpy(bytes + 32, positions, sizeof(positions));
            // The vertex array object must be bound first, because it records the element buffer
            // binding and the attribute setup made below. The array buffer binding itself is not
            // recorded; VertexAttribPointer captures the buffer bound at the time of its call.
            GLES2.BindVertexArrayOES(rawObjects[m]);
            GLES2.BindBuffer(GL_ARRAY_BUFFER, rawBuffers[2 * m]);
            GLES2.BufferData(GL_ARRAY_BUFFER, sizeof(bytes), bytes, GL_STATIC_DRAW);
            GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawBuffers[2 * m + 1]);
            GLES2.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kBenchQuadIndices), kBenchQuadIndices, GL_STATIC_DRAW);
            GLES2.EnableVertexAttribArray(0);
            // Tightly packed positions: stride 12 is three floats, and with a vertex buffer bound
            // the pointer is a byte offset. Vertex 1 starts at 32 + 12 = 44.
            GLES2.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(32));
            // Unbound before the next mesh is created, since an element buffer bound later would
            // otherwise be recorded in this object.
            GLES2.BindVertexArrayOES(0);
        }
        for (int d = 0; d < kDraws; ++d)
        {
            worlds.push_back(GetBenchDrawWorld(d));
            mvps.push_back(worlds.back()); // identity view and projection
        }
    }
    // Needs both the device and the context, so main calls it before it deletes the first and
    // destroys the second.
    void Destroy()
    {
        for (VBO* vbo : meshes)
            s_Device->DeleteVBO(vbo);
        GLES2.DeleteVertexArraysOES(kMeshes, rawObjects);
        GLES2.DeleteBuffers(2 * kMeshes, rawBuffers);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLES2.DeleteFramebuffers(1, &framebuffer);
        GLES2.DeleteRenderbuffers(1, &renderbuffer);
    }
};

DrawScene s_Scene;


void MeshDraws_device(benchmark::State& state)
{
    // The material is set once, outside the timing; inside the loop only the world matrix and the
    // mesh change.
    SetBenchMaterialState(*s_Device);
    for (auto _ : state)
    {
        for (int d = 0; d < kDraws; ++d)
        {
            s_Device->SetWorldMatrix(s_Scene.worlds[d].GetPtr());
            s_Scene.meshes[d % kMeshes]->DrawVBO(s_Scene.channels, 0, 6, false, 2, 0, 4, 0);
        }
        // Waits until GL has carried out the draws, so an iteration measures their execution and
        // not just their submission. The raw side ends its iterations the same way.
        GLES2.Finish();
    }
}

void MeshDraws_raw(benchmark::State& state)
{
    // The program and uniforms the device's draws use, found once.
    SetBenchMaterialState(*s_Device);
    // One draw through the device comes before the reads below, so that the program and the
    // parameter values are taken from state that a real draw has used.
    s_Scene.meshes[0]->DrawVBO(s_Scene.channels, 0, 6, false, 2, 0, 4, 0);
    const GLuint program = static_cast<GLuint>(s_Device->GetState().activeProgram);
    FixedFunctionProgramGLES20& record =
        GetFixedFunctionProgramGLES20(BuildFixedFunctionState(s_Device->GetState(), 0), *s_Device);
    const GLint mvp = record.params.GetBuiltinParam(kShaderInstanceMatMVP).location;
    struct Value
    {
        GLint location;
        Vector4f value;
    };
    std::vector<Value> values;
    // Collects the single-row parameters and pairs each with the fixed-function colour. A material
    // whose draws need other vectors would need its own values here, or the two sides would no
    // longer draw the same thing.
    for (const GpuProgramParameters::ValueParameter& param : record.params.GetValueParams())
        if (param.rows == 1)
            values.push_back({param.index, s_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecFFColor)});
    // Bound once, as all the raw draws share one program.
    GLES2.UseProgram(program);
    for (auto _ : state)
    {
        for (int d = 0; d < kDraws; ++d)
        {
            for (const Value& value : values)
                GLES2.Uniform4fv(value.location, 1, &value.value.x);
            GLES2.UniformMatrix4fv(mvp, 1, GL_FALSE, s_Scene.mvps[d].GetPtr());
            const int m = d % kMeshes;
            GLES2.BindVertexArrayOES(s_Scene.rawObjects[m]);
            // The vertex array object already holds this element buffer, so the bind does not
            // change what is drawn; it counts as one of the calls being measured.
            GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Scene.rawBuffers[2 * m + 1]);
            // With an element buffer bound, the null pointer means offset 0 into it.
            GLES2.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            GLES2.BindVertexArrayOES(0);
        }
        GLES2.Finish();
    }
    // The raw calls changed program and buffer bindings without the device knowing, so what it has
    // cached may no longer match GL and must be dropped before it draws again.
    s_Device->InvalidateState();
}

BENCHMARK(RedundantBlendState_device)->MinTime(0.2);
BENCHMARK(RedundantBlendState_raw)->MinTime(0.2);
BENCHMARK(MeshDraws_device)->MinTime(0.5);
BENCHMARK(MeshDraws_raw)->MinTime(0.5);
}

int main(int argc, char** argv)
{
    std::unique_ptr<Host::GLSurface> surface = OpenBenchGLESContext(2, "2.0");
    if (surface == nullptr)
        return 1;
    // Comes after the context is opened, because creating the device and the scene needs working
    // GL functions.
    s_Device = CreateGLES20Device();
    if (s_Device == nullptr)
        return 1;
    SetGfxDevice(s_Device);
    s_Scene.Create();
    // The pairs are looked up by benchmark name, so the strings must match the registered
    // functions. Wall time is compared, which includes the time spent waiting in Finish.
    const int result = RunBenchmarksWithRatios(
        argc, argv, "OpenGL ES 2.0 device against direct GL calls",
        {{"RedundantBlendState_device", "RedundantBlendState_raw", "10,000 redundant blend states"},
         {"MeshDraws_device", "MeshDraws_raw", "1000 draws of small mesh buffers, one material (goal <= 1.2)"}},
        BenchmarkClock::kRealTime);
    // Teardown runs in reverse: GL objects while device and context exist, then the global device
    // pointer is cleared before the device is deleted, and the context goes last.
    s_Scene.Destroy();
    SetGfxDevice(nullptr);
    delete s_Device;
    surface->DestroyContext();
    return result;
}
