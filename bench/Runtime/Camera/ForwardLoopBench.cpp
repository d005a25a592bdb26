// The forward loop on the OpenGL ES 2.0 device of a headless Mesa context.
// - One forward frame: 100 cubes on the sample "Diffuse" shader lit by a directional main light
//   and a point light drawn per pixel (a base and an additive pass each), through the render
//   manager's camera loop (culling, render objects, light selection, sorting, draw-state runs),
//   against the same draws made straight through the device: the two passes set once each, the
//   lights' parameters computed beforehand, then every cube's world matrix and draw.
// - Dynamic batching: 200 small meshes (24-vertex boxes) drawn as one dynamic batch against 200
//   separate draws with their own world matrices.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "Platform/Host/GLSurface.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "support/BenchmarkRatios.h"

#include "ForwardBenchScene.h"

namespace
{
// Both frames draw at this size: the render manager gets it as its window, the device frame as its
// viewport. A difference would give the two sides unequal pixel work.
constexpr int kTargetWidth = 480;
constexpr int kTargetHeight = 320;
constexpr int kCubes = 100;
constexpr int kSmallMeshes = 200;

// Set by main before anything here is created or drawn; the benchmarks and checks use it without a
// null test.
GfxDeviceGLES20* s_Device = nullptr;

// The index starts at -1, so a lookup that writes nothing yields -1.
int32_t VectorIndex(const char* name)
{
    int index = -1;
    LookupBuiltinVector(name, &index);
    return index;
}

// The classes, the offscreen target, the managers and the lit scene, for the whole run.
struct Scene : ForwardBenchObjects
{
    // Needs the device already installed, as the target and the shader use it. Classes are
    // registered before the first Produce, managers are in their slots before the game objects
    // exist, and activation comes last, when each object has all its components.
    void Create()
    {
        RegisterForwardBenchClasses();

        target.Create(kTargetWidth, kTargetHeight);

        shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        shader->Reset();
        // Without a working shader neither side would draw what it measures, so the process ends
        // here.
        if (!shader->SetScriptText(ForwardBenchShaderText("Normal-Diffuse.shader")) || !shader->IsSupported())
        {
            std::fprintf(stderr, "the Diffuse shader is not supported here\n");
            std::exit(1);
        }
        material = Zentro::Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName::Init("_Color"), ColorRGBAf(0.8f, 0.7f, 0.6f, 1));

        renderManager = Make<RenderManager>(kRenderManagerSlot);
        renderManager->SetWindowRect(Rectf(0, 0, kTargetWidth, kTargetHeight));
        Make<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
        Make<QualitySettings>(kQualitySettingsSlot); // "Good": two per-pixel lights
        settings = Make<RenderSettings>(kRenderSettingsSlot);
        // The device frame sets no fog, so it is off here too and the draws stay comparable.
        settings->SetFog(false);
        settings->OnLoadedOrCreated(kCreatedAtRuntime);
        // Makes DoRenderLoop the function that the cameras render with, which puts the forward
        // loop under test inside RenderCameras.
        SetCameraRenderLoopFunction(&DoRenderLoop);

        // The eye stands at z = -12 with no rotation; the cubes lie at z 0 to 2, well inside the
        // far distance of 100.
        Zentro::GameObject* eye = MakeGameObject(Vector3f(0, 0, -12), Quaternionf(0, 0, 0, 1));
        camera = Add<Camera>(eye);
        camera->SetFarClipPlane(100.0f);
        camera->SetClearFlags(kCameraClearSolidColor);
        // Points from the scene to the light. A light shines along its own +z, so the rotation
        // turns +z to the opposite of this vector.
        const Vector3f toSun = Normalize(Vector3f(0.3f, 0.8f, -0.5f));
        sun = Add<Light>(MakeGameObject(Vector3f(0, 5, 0), FromToQuaternionSafe(Vector3f(0, 0, 1), -toSun)));
        sun->SetType(kLightDirectional);
        lamp = Add<Light>(MakeGameObject(Vector3f(0, 0, -3), Quaternionf(0, 0, 0, 1)));
        lamp->SetType(kLightPoint);
        // The farthest cube is less than 8 units from the lamp, so the light reaches all of them
        // and each gets an additive pass. The draw count checked in main depends on this.
        lamp->SetRange(40.0f);
        cube = MakeForwardBenchBox(0.4f);
        for (int i = 0; i < kCubes; ++i)
        {
            // A grid of 10 columns and 10 rows, staggered in depth: cube 37 goes to x = 7 - 4.5 =
            // 2.5, y = 3 * 0.7 - 3.2 = -1.1 and z = 1.
            const Vector3f position(static_cast<float>(i % 10) - 4.5f, static_cast<float>(i / 10) * 0.7f - 3.2f,
                                    static_cast<float>(i % 3));
            Zentro::GameObject* gameObject = MakeGameObject(position, Quaternionf(0, 0, 0, 1));
            // All the cubes share one mesh and one material, so the draws differ only in their
            // world matrices.
            Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(cube));
            MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Zentro::Material>(material), 0);
            renderers.push_back(renderer);
        }
        for (Zentro::GameObject* gameObject : gameObjects)
            gameObject->Activate();
        // Run after activation, so that the renderers are up to date before the first frame and
        // before the device frame copies their world matrices.
        Renderer::UpdateAllRenderers();
    }


    ForwardBenchTarget target;
    Shader* shader = nullptr;
    Zentro::Material* material = nullptr;
    RenderManager* renderManager = nullptr;
    RenderSettings* settings = nullptr;
    Camera* camera = nullptr;
    Light* sun = nullptr;
    Light* lamp = nullptr;
    Mesh* cube = nullptr;
    // In creation order. The device frame builds its list of matrices from this one and uses the
    // same index for both.
    std::vector<MeshRenderer*> renderers;
};

// Constructed empty at start-up; Create fills it from main once a device exists.
Scene s_Scene;

// Times a whole frame through the render manager. Finish waits until GL has completed the
// commands, so the drawing falls inside the iteration that issued it; the other benchmarks here
// end the same way.
void ForwardFrame_loop(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Scene.renderManager->RenderCameras();
        GLES2.Finish();
    }
}

// Draws the frame by hand as the baseline. What the loop has to work out per frame is found once
// before timing: light colours and positions, parameter indices and world matrices. The sun's
// direction is the third row of its world-to-light matrix, which is the light's +z axis in world
// space, negated to point towards the light.
void ForwardFrame_device(benchmark::State& state)
{
    GfxDevice& device = *s_Device;
    Scene& scene = s_Scene;
    Camera& camera = *scene.camera;
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // The lights' parameters, computed once.
    const Vector3f toSun = -Vector3f(scene.sun->GetWorldToLightMatrix().Get(2, 0), scene.sun->GetWorldToLightMatrix().Get(2, 1),
                                     scene.sun->GetWorldToLightMatrix().Get(2, 2));
    const ColorRGBAf& sunColor = scene.sun->GetFinalColor();
    const Vector3f& lampPosition = scene.lamp->GetWorldPosition();
    const ColorRGBAf& lampColor = scene.lamp->GetFinalColor();
    Matrix4x4f lampMatrix;
    lampMatrix.SetIdentity();
    // Gives the matrix that takes world positions into the lamp's texture space, passed to the
    // additive pass as _LightMatrix0.
    scene.lamp->ComputeTextureMatrix(scene.lamp->GetWorldToLightMatrix(), lampMatrix);
    const int32_t lightPos = VectorIndex("_WorldSpaceLightPos0"), lightColor = VectorIndex("_LightColor0");
    int lightMatrix = -1;
    LookupBuiltinMatrix("_LightMatrix0", &lightMatrix);
    const int32_t lightTexture = FastPropertyName::Init("_LightTexture0");
    Texture* ramp = scene.lamp->GetLightTexture().Resolve();
    // Nothing moves during the run, so matrices copied once stay valid for each iteration.
    std::vector<Matrix4x4f> worlds;
    for (MeshRenderer* renderer : scene.renderers)
        worlds.push_back(renderer->GetWorldMatrix());
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    for (auto _ : state)
    {
        device.SetViewport(0, 0, kTargetWidth, kTargetHeight);
        device.SetProjectionMatrix(camera.GetProjectionMatrix());
        device.SetViewMatrix(camera.GetWorldToCameraMatrix().GetPtr());
        device.Clear(kGfxClearAll, camera.GetBackgroundColor(), 1.0f, 0);
        device.SetAmbient(ambient);
        // Base pass: the main light.
        EnableShaderKeyword(1);
        // w = 0 marks the vector as a direction; the lamp's vector below has w = 1 and is a
        // position.
        params.SetVectorParam(lightPos, Vector4f(toSun.x, toSun.y, toSun.z, 0));
        params.SetVectorParam(lightColor, Vector4f(sunColor.r, sunColor.g, sunColor.b, sunColor.a));
        // The keyword and the light's values are set before this call, so that the pass is applied
        // with them. A null result means that the pass cannot be drawn, and the loop below is then
        // skipped.
        const ChannelBindings* base = scene.material->SetPass(0);
        for (size_t i = 0; i < scene.renderers.size() && base != nullptr; ++i)
        {
            device.SetWorldMatrixAndType(worlds[i].GetPtr(), 0);
            scene.renderers[i]->Render(0, *base);
        }
        // Additive pass: the point light.
        DisableShaderKeyword(1);
        // Keywords are global and stay on until disabled, so the base pass's keyword was switched
        // off first; otherwise both would be on for the additive pass.
        EnableShaderKeyword(3);
        params.SetVectorParam(lightPos, Vector4f(lampPosition.x, lampPosition.y, lampPosition.z, 1));
        params.SetVectorParam(lightColor, Vector4f(lampColor.r, lampColor.g, lampColor.b, lampColor.a));
        params.SetMatrixParam(lightMatrix, lampMatrix);
        // The light's texture goes into the global properties instead of the material, and has to
        // be there before SetPass(1).
        ShaderLang::GetGlobalProperties()->SetTexture(lightTexture, ramp);
        const ChannelBindings* add = scene.material->SetPass(1);
        for (size_t i = 0; i < scene.renderers.size() && add != nullptr; ++i)
        {
            device.SetWorldMatrixAndType(worlds[i].GetPtr(), 0);
            scene.renderers[i]->Render(0, *add);
        }
        // Leaves no additive keyword behind for the next iteration's base pass.
        DisableShaderKeyword(3);
        GLES2.Finish();
    }
}

// 200 small boxes spread over the view, each with its world matrix.
struct SmallMeshes
{
    // Has to run after the scene's Create, whose shader it uses.
    void Create()
    {
        mesh = MakeForwardBenchBox(0.05f);
        for (int i = 0; i < kSmallMeshes; ++i)
        {
            Matrix4x4f world;
            // 20 columns by 10 rows: box 47 goes to x = 7 * 0.4 - 4 = -1.2 and y = 2 * 0.5 - 2.5 =
            // -1.5.
            world.SetTranslate(Vector3f(static_cast<float>(i % 20) * 0.4f - 4.0f, static_cast<float>(i / 20) * 0.5f - 2.5f, 0));
            worlds.push_back(world);
        }
        material = Zentro::Material::CreateMaterial(s_Scene.shader, 0);
    }
    Mesh* mesh = nullptr;
    Zentro::Material* material = nullptr;
    std::vector<Matrix4x4f> worlds;
};

SmallMeshes s_Small;

// Sets up the view, the clear and the pass for both ways of drawing the small boxes, so that they
// differ only in how the meshes are submitted. The channels come back null when the pass cannot be
// set, and both callers then return false.
void SetSmallMeshPass(const ChannelBindings*& channels)
{
    GfxDevice& device = *s_Device;
    device.SetViewport(0, 0, kTargetWidth, kTargetHeight);
    device.SetProjectionMatrix(s_Scene.camera->GetProjectionMatrix());
    device.SetViewMatrix(s_Scene.camera->GetWorldToCameraMatrix().GetPtr());
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EnableShaderKeyword(1);
    channels = s_Small.material->SetPass(0);
}

bool DrawSmallOneByOne()
{
    const ChannelBindings* channels = nullptr;
    SetSmallMeshPass(channels);
    if (channels == nullptr)
        return false;
    uint32_t missing = 0;
    // One buffer serves all the draws. It is fetched for the channels the shader reads, and
    // missing comes back from this call to be handed on to each draw.
    VBO* vbo = s_Small.mesh->GetSharedVBO(channels->sourceMap, missing);
    if (vbo == nullptr)
        return false;
    const SubMesh& sub = s_Small.mesh->GetSubMeshes()[0];
    for (const Matrix4x4f& world : s_Small.worlds)
    {
        s_Device->SetWorldMatrixAndType(world.GetPtr(), 0);
        vbo->DrawVBO(*channels, sub.firstByte, sub.indexCount, false, sub.triangleCount, sub.firstVertex, sub.vertexCount,
                     missing);
    }
    return true;
}

// Submits the same boxes as a single draw. The vertex and index data are read from the mesh in
// main memory, and each box is added to the batch with its own matrix, so no world matrix is set
// per box.
bool DrawSmallBatched()
{
    const ChannelBindings* channels = nullptr;
    SetSmallMeshPass(channels);
    if (channels == nullptr)
        return false;
    uint32_t missing = 0;
    VertexBufferData vertices;
    s_Small.mesh->GetVertexBufferData(vertices, channels->sourceMap, missing);
    const Mesh::IndexBuffer& bytes = s_Small.mesh->GetIndexBuffer();
    IndexBufferData indices;
    indices.indices = reinterpret_cast<const uint16_t*>(bytes.data());
    // Indices are 16 bits wide, so the count is half the byte size: a box has 72 bytes and 36
    // indices.
    indices.count = static_cast<int32_t>(bytes.size() / 2);
    const SubMesh& sub = s_Small.mesh->GetSubMeshes()[0];
    uint32_t mask = 0;
    // Bit c is set when the mesh has data for channel c: data in channels 0 and 2 alone would give
    // 5.
    for (int c = 0; c < kShaderChannelCount; ++c)
        mask |= vertices.channels[c] != nullptr ? 1u << c : 0u;
    // Announces the totals up front: 200 boxes of 24 vertices and 36 indices make 4800 and 7200.
    // The vertex total stays within the reach of 16-bit indices.
    s_Device->BeginDynamicBatching(*channels, mask, sub.vertexCount * kSmallMeshes, sub.indexCount * kSmallMeshes, false);
    int32_t triangles = 0;
    for (const Matrix4x4f& world : s_Small.worlds)
    {
        s_Device->DynamicBatchMesh(world, vertices, sub.firstVertex, sub.vertexCount, indices, sub.firstByte, sub.indexCount);
        triangles += static_cast<int32_t>(sub.triangleCount);
    }
    // The boxes' matrices only translate, so there is no scale to undo.
    s_Device->SetInverseScale(1.0f);
    // Ends the batch with the summed triangle count, 12 for each box and 2400 in all.
    s_Device->EndDynamicBatching(0, triangles);
    return true;
}

void SmallMeshes_oneByOne(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The result is ignored because main has already run this draw through Check and would
        // have stopped on failure.
        DrawSmallOneByOne();
        GLES2.Finish();
    }
}

void SmallMeshes_dynamicBatch(benchmark::State& state)
{
    for (auto _ : state)
    {
        DrawSmallBatched();
        GLES2.Finish();
    }
}

// One run of a side, counted by the device: false when it does not draw what it claims.
bool Check(const char* name, bool (*draw)(), uint32_t draws, uint32_t batchedMeshes)
{
    // Counters are cleared first, so they cover just the one call to draw.
    s_Device->GetFrameStats().ResetFrame();
    const bool ran = draw();
    const GfxDeviceStats& stats = s_Device->GetFrameStats();
    // Both counts have to match exactly. For separate draws the batched count must be 0; for the
    // batch it is the number of meshes merged into the one draw.
    if (ran && stats.drawCalls == draws && stats.batchedDrawCalls == batchedMeshes)
        return true;
    std::fprintf(stderr, "%s made %u draws and batched %u meshes, not %u and %u\n", name, stats.drawCalls,
                 stats.batchedDrawCalls, draws, batchedMeshes);
    return false;
}

// The pairs in main refer to these benchmarks by function name, so a rename has to be made in both
// places.
BENCHMARK(ForwardFrame_loop)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(ForwardFrame_device)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(SmallMeshes_dynamicBatch)->MinTime(0.3)->Unit(benchmark::kMicrosecond);
BENCHMARK(SmallMeshes_oneByOne)->MinTime(0.3)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    // Declared in main so that the context stays alive through the set-up, the checks and the
    // benchmarks.
    std::unique_ptr<Host::GLSurface> surface;
    s_Device = OpenForwardBenchDevice(surface);
    if (s_Device == nullptr)
        return 1;
    // The small meshes borrow the scene's shader and camera, so the scene is created first.
    s_Scene.Create();
    s_Small.Create();
    // Every side must draw what it claims.
    auto loopFrame = []() {
        s_Scene.renderManager->RenderCameras();
        return true;
    };
    // The frame should make 200 draws, one base and one additive for each of the 100 cubes. Checks
    // run in order and the first failure ends the process before anything is timed.
    if (!Check("one forward frame", loopFrame, 2 * kCubes, 0) || !Check("200 draws", &DrawSmallOneByOne, kSmallMeshes, 0) ||
        !Check("one dynamic batch", &DrawSmallBatched, 1, kSmallMeshes))
        return 1;
    // Real time is compared because Finish may spend its time waiting, which CPU time would leave
    // out.
    const int result = RunBenchmarksWithRatios(
        argc, argv, "Forward loop and dynamic batching on the OpenGL ES 2.0 device (real time)",
        {{"ForwardFrame_loop", "ForwardFrame_device", "one forward frame, 100 cubes, base + additive pass, against the same draws"},
         {"SmallMeshes_dynamicBatch", "SmallMeshes_oneByOne", "200 small meshes: one dynamic batch against 200 draws"}},
        BenchmarkClock::kRealTime);
    // The process ends here; the context and the scene's objects go with it.
    SetGfxDevice(nullptr);
    return result;
}
