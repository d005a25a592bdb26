// Dynamic batching on the OpenGL ES 2.0 device on a headless Mesa context: 200 mesh renderers of a
// small mesh (a quad: 4 vertices, 6 indices) drawn by the mesh renderer's batched drawing against
// the same 200 drawn one by one (world matrix, then the mesh's buffer), one fixed-function
// material.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "support/BenchmarkRatios.h"
#include "support/GLESBenchFixture.h"

namespace
{
// Fills the grid in Create exactly: 10 rows of 20. One pass is 200 quads of 2 triangles, or 400
// triangles.
constexpr int kRenderers = 200;

// Set by main before the benchmarks run and deleted there after them; the benchmarks use it
// without a null check.
GfxDeviceGLES20* s_Device = nullptr;

// The objects both benchmarks draw, and the offscreen target they draw into. Create needs a
// current GL context, the registered classes and the device in place; Destroy must run while these
// still exist. It is an explicit call and not a destructor because the scene is a global, which
// would outlive the context that main closes.
struct BatchScene
{
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    Mesh* mesh = nullptr;
    std::vector<Zentro::GameObject*> gameObjects;
    std::vector<BatchInstanceData> items;
    ChannelBindings channels;

    void Create()
    {
        // The framebuffer stays bound after Create, so the draws of both benchmarks land in this
        // 64 x 64 colour buffer.
        GLES2.GenFramebuffers(1, &framebuffer);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLES2.GenRenderbuffers(1, &renderbuffer);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 64, 64);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // Only the position channel is bound, matching a mesh that is given vertices and indices
        // and nothing else.
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);

        mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0.1f, 0, 0), Vector3f(0, 0.1f, 0), Vector3f(0.1f, 0.1f, 0)};
        // Two triangles sharing the edge between corners 1 and 2, both wound counter-clockwise
        // seen from +z.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        mesh->SetVertices(corners, 4);
        mesh->SetIndices(indices, 6, 0, 0);
        mesh->RecalculateBounds();
        for (int r = 0; r < kRenderers; ++r)
        {
            auto* gameObject = static_cast<Zentro::GameObject*>(
                Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
            gameObject->Reset();
            Add<Transform>(gameObject);
            // One mesh is shared by all the filters and renderers, so the items differ only in
            // their matrix and renderer.
            Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(mesh));
            MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
            renderer->SetSharedMesh(PPtr<Mesh>(mesh));
            // One material slot, to go with the single subset 0 that the items draw. No material
            // is put in it here; the benchmarks set the device state themselves.
            renderer->SetMaterialCount(1);
            gameObjects.push_back(gameObject);
            BatchInstanceData item;
            item.xform.SetIdentity();
            // Column r % 20 in steps of 0.1, row r / 20 in steps of 0.2. Item 45 is column 5, row
            // 2, at (-0.5, -0.6); the last, 199, is at (0.9, 0.8). The position goes into the
            // item's matrix alone, and the object's Transform is not moved.
            item.xform.SetPosition(Vector3f(-1.0f + 0.1f * static_cast<float>(r % 20), -1.0f + 0.2f * static_cast<float>(r / 20), 0));
            item.renderer = renderer;
            item.subsetIndex = 0;
            item.xformType = 1;
            items.push_back(item);
        }
    }

    void Destroy()
    {
        // The objects go before the mesh that their filters and renderers refer to. The items keep
        // their renderer pointers, so nothing may be drawn from them after this.
        for (Zentro::GameObject* gameObject : gameObjects)
            DestroyObjectImmediately(gameObject);
        Object::DestroyObject(mesh);
        GLES2.DeleteRenderbuffers(1, &renderbuffer);
        GLES2.DeleteFramebuffers(1, &framebuffer);
    }

    // Produces a component, resets it and only then attaches it, returning it typed for further
    // setup. Destroy has no separate step for components, only for their game objects.
    template <class T>
    static T* Add(Zentro::GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }
};

BatchScene s_Scene;


void SmallMeshes_batched(benchmark::State& state)
{
    // Set once, outside the timed loop, so its cost is not part of either side.
    SetBenchMaterialState(*s_Device);
    for (auto _ : state)
    {
        MeshRenderer::RenderMultiple(s_Scene.items.data(), s_Scene.items.size(), s_Scene.channels);
        // GL may queue commands and return early; waiting here makes each iteration pay for the
        // drawing it asked for.
        GLES2.Finish();
    }
    // What one pass draws, so the table shows that the meshes went into one batch.
    s_Device->GetFrameStats() = GfxDeviceStats();
    // One extra pass after the timed loop, on zeroed statistics, so the counters describe a single
    // pass however many iterations ran.
    MeshRenderer::RenderMultiple(s_Scene.items.data(), s_Scene.items.size(), s_Scene.channels);
    state.counters["draws"] = s_Device->GetFrameStats().drawCalls;
    state.counters["triangles"] = s_Device->GetFrameStats().triangles;
}

void SmallMeshes_oneByOne(benchmark::State& state)
{
    SetBenchMaterialState(*s_Device);
    for (auto _ : state)
    {
        for (const BatchInstanceData& item : s_Scene.items)
        {
            // Each renderer draws with the matrix the device holds at that moment, so it is set
            // before every Render. The batched path gets the same matrices through the items.
            s_Device->SetWorldMatrixAndType(item.xform.GetPtr(), item.xformType);
            item.renderer->Render(item.subsetIndex, s_Scene.channels);
        }
        GLES2.Finish();
    }
    // As in the batched benchmark, the statistics are cleared and one untimed pass is counted.
    s_Device->GetFrameStats() = GfxDeviceStats();
    for (const BatchInstanceData& item : s_Scene.items)
    {
        s_Device->SetWorldMatrixAndType(item.xform.GetPtr(), item.xformType);
        item.renderer->Render(item.subsetIndex, s_Scene.channels);
    }
    state.counters["draws"] = s_Device->GetFrameStats().drawCalls;
    state.counters["triangles"] = s_Device->GetFrameStats().triangles;
}

// The function names double as the benchmark names, and the ratio table in main looks them up by
// these strings, so a rename has to be made in both places.
BENCHMARK(SmallMeshes_batched)->MinTime(0.5);
BENCHMARK(SmallMeshes_oneByOne)->MinTime(0.5);
}

// Opens the context, starts the classes, installs the device, builds the scene, runs the
// benchmarks and then takes it all down. Returns 1 if there is no context or no device.
int main(int argc, char** argv)
{
    std::unique_ptr<Host::GLSurface> surface = OpenBenchGLESContext(2, "2.0");
    if (surface == nullptr)
        return 1;
    size_t count = 0;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all(natives, natives + count);
    const NativeClassRegistration added[] = {
        {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
        {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
        {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
        {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
        {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
    };
    all.insert(all.end(), std::begin(added), std::end(added));
    // The vector all is a local of main, so the table stays valid through CleanupAllClasses at the
    // end.
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();

    s_Device = CreateGLES20Device();
    if (s_Device == nullptr)
        return 1;
    SetGfxDevice(s_Device);
    s_Scene.Create();
    // Compared by wall clock, since time spent blocked in Finish would not show up as CPU time of
    // this thread.
    const int result = RunBenchmarksWithRatios(
        argc, argv, "Dynamic batching of small meshes on the OpenGL ES 2.0 device",
        {{"SmallMeshes_batched", "SmallMeshes_oneByOne", "200 quads, one dynamic batch against 200 draws"}},
        BenchmarkClock::kRealTime);
    // Taken down in reverse: the scene deletes GL objects and so needs the context, the device is
    // unset before it is deleted, and the context closes last.
    s_Scene.Destroy();
    SetGfxDevice(nullptr);
    delete s_Device;
    Object::CleanupAllClasses();
    surface->DestroyContext();
    return result;
}
