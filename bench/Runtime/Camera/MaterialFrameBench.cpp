// One frame of 1,000 cubes, each with its own material of the sample "Diffuse" shader (its own
// colour), lit by one directional light, on the OpenGL ES 2.0 device of a headless Mesa context:
// through the render manager's camera loop (culling, render objects, sorting, a pass set per
// material, every draw) against a plain ES 2.0 program making the same draws: the base pass's
// program compiled from the same text, its per-frame uniforms sent once, one vertex array object
// for the box, and per cube its colour, its two matrices and the draw. Both frames must give the
// same pixels. The GL calls the engine's frame makes per draw are printed before the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Platform/Host/GLSurface.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "support/BenchmarkRatios.h"

#include "ForwardBenchScene.h"

namespace
{
// The size is shared by the target, the render manager's window, the plain program's viewport and
// the read-back, so both sides fill the same 153,600 pixels.
constexpr int kTargetWidth = 480;
constexpr int kTargetHeight = 320;
constexpr int kColumns = 40;
constexpr int kRows = 25;
// 40 x 25 gives 1,000, and CheckFrames demands exactly this many draws, so the grid must stay
// wholly inside the camera's view when these numbers change.
constexpr int kCubes = kColumns * kRows;

// Set in main before the scene is created. The helpers below use it without a null test.
GfxDeviceGLES20* s_Device = nullptr;

// The base pass of "Diffuse" with the main directional light, as the shader writes it.
const char* const kBasePassVertex = R"(attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	gl_Position = glstate_matrix_mvp * _glesVertex;
	worldNormal = mat3(_Object2World) * _glesNormal;
	worldPosition = (_Object2World * _glesVertex).xyz;
	uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
)";
// The normal is normalised again per fragment because interpolation between vertices shortens it,
// and max keeps faces turned from the light at the ambient term alone.
const char* const kBasePassFragment = R"(precision mediump float;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	float diffuse = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));
	gl_FragColor = vec4(albedo.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse), albedo.a);
}
)";

// Finds the parameter's index by name and reads the value the device holds at that moment, so the
// light values are meaningful only after a frame has been rendered.
Vector4f BuiltinVector(const char* name)
{
    int index = -1;
    LookupBuiltinVector(name, &index);
    return s_Device->GetBuiltinParamValues().GetVectorParam(index);
}

// The classes, the target, the managers, the light and the cubes with their materials.
struct Scene : ForwardBenchObjects
{
    // Needs s_Device and its context. The classes are registered before any object is produced,
    // and the managers exist before the camera, the light and the renderers are added. It is meant
    // to run once, since it appends to the renderer and material lists.
    void Create()
    {
        RegisterForwardBenchClasses();
        target.Create(kTargetWidth, kTargetHeight);
        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        shader->Reset();
        // Without the shader there is nothing to compare, so the process ends here rather than
        // timing a frame drawn some other way.
        if (!shader->SetScriptText(ForwardBenchShaderText("Normal-Diffuse.shader")) || !shader->IsSupported())
        {
            std::fprintf(stderr, "the Diffuse shader is not supported here\n");
            std::exit(1);
        }
        renderManager = Make<RenderManager>(kRenderManagerSlot);
        renderManager->SetWindowRect(Rectf(0, 0, kTargetWidth, kTargetHeight));
        Make<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
        Make<QualitySettings>(kQualitySettingsSlot);
        RenderSettings* settings = Make<RenderSettings>(kRenderSettingsSlot);
        // The plain program computes no fog, so fog in the engine's frame would make the pictures
        // differ.
        settings->SetFog(false);
        settings->OnLoadedOrCreated(kCreatedAtRuntime);
        SetCameraRenderLoopFunction(&DoRenderLoop);

        // The cubes lie at z 0, 1 and 2, so they are 30 to 32 units in front of the camera along
        // z, well within the far plane of 100.
        camera = Add<Camera>(MakeGameObject(Vector3f(0, 0, -30), Quaternionf(0, 0, 0, 1)));
        camera->SetFarClipPlane(100.0f);
        camera->SetClearFlags(kCameraClearSolidColor);
        const Vector3f toSun = Normalize(Vector3f(0.3f, 0.8f, -0.5f));
        // toSun points towards the light, so the light's forward axis, +z, is turned onto the
        // opposite direction, the way the light travels. For a directional light only this
        // rotation matters, not the position.
        Light* sun = Add<Light>(MakeGameObject(Vector3f(0, 5, 0), FromToQuaternionSafe(Vector3f(0, 0, 1), -toSun)));
        sun->SetType(kLightDirectional);
        // One mesh serves all the cubes, which lets the plain program upload a single vertex
        // buffer and keep one vertex array bound for the whole frame.
        box = MakeForwardBenchBox(0.15f);
        const int32_t colour = FastPropertyName::Init("_Color");
        for (int i = 0; i < kCubes; ++i)
        {
            // The integer remainder gives the column and the integer quotient the row, centred on
            // the origin. Cube 0 is at (-23.4, -14.4, 0) and cube 999, in column 39 and row 24, at
            // (23.4, 14.4, 0). The z value cycles through 0, 1 and 2.
            const Vector3f position((static_cast<float>(i % kColumns) - 19.5f) * 1.2f,
                                    (static_cast<float>(i / kColumns) - 12.0f) * 1.2f, static_cast<float>(i % 3));
            Zentro::GameObject* gameObject = MakeGameObject(position, Quaternionf(0, 0, 0, 1));
            Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(box));
            MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
            // A separate material for each cube, even where two colours coincide, is what makes
            // the engine change materials between draws.
            Zentro::Material* material = Zentro::Material::CreateMaterial(shader, 0);
            // Red runs from 0.3 to 1 and green from 0.9 down to 0.3 over 16 steps, while blue runs
            // from 0.2 to 0.7 over 11. The pair of steps repeats after 176 cubes. Alpha stays 1.
            const float shade = static_cast<float>(i % 16) / 15.0f;
            material->SetColor(colour, ColorRGBAf(0.3f + 0.7f * shade, 0.9f - 0.6f * shade,
                                                  0.2f + 0.05f * static_cast<float>(i % 11), 1));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Zentro::Material>(material), 0);
            // Both lists grow together, so index i names the same cube in each. PlainFrame::Create
            // relies on this to pair a world matrix with its colour.
            renderers.push_back(renderer);
            materials.push_back(material);
        }
        // Activation waits until the components have their meshes, materials and settings.
        for (Zentro::GameObject* gameObject : gameObjects)
            gameObject->Activate();
        Renderer::UpdateAllRenderers();
    }


    ForwardBenchTarget target;
    RenderManager* renderManager = nullptr;
    Camera* camera = nullptr;
    Mesh* box = nullptr;
    std::vector<MeshRenderer*> renderers;
    std::vector<Zentro::Material*> materials;
};

Scene s_Scene;

// The plain program's objects and the values it sends, taken once from the scene: the box's
// vertices interleaved in one buffer with its indices, the program, each cube's world matrix and
// colour, and the frame's constants (the light, the ambient, the projection and view).
struct PlainFrame
{
    GLuint program = 0;
    GLuint buffers[2] = {};
    GLuint vertexArray = 0;
    GLsizei indexCount = 0;
    // Minus one is also what GL returns for a name that is not an active uniform, and the
    // glUniform calls silently ignore that location.
    GLint mvp = -1, objectToWorld = -1, colour = -1;
    GLint scaleOffset = -1, lightPosition = -1, lightColour = -1, ambient = -1, sampler = -1;
    // Indexed by cube, in the order of the scene's renderers. Draw walks both with one index, so
    // their lengths must match.
    std::vector<Matrix4x4f> worlds;
    std::vector<Vector4f> colours;
    Matrix4x4f viewProjection;
    Vector4f light, lightColor, ambientColor;
    ColorRGBAf background;

    // Call once, after the scene exists and the engine has rendered a frame, because the light
    // constants are read back from the device. It returns false if a shader does not compile or
    // the program does not link. Values are copied here, so later changes to the scene do not
    // reach the plain frame.
    bool Create()
    {
        const GLuint vertex = GLES2.CreateShader(GL_VERTEX_SHADER);
        const GLuint fragment = GLES2.CreateShader(GL_FRAGMENT_SHADER);
        if (!CompileGLSLShader(vertex, kBasePassVertex) || !CompileGLSLShader(fragment, kBasePassFragment))
            return false;
        program = GLES2.CreateProgram();
        // Attribute bindings take effect only at the next link, so they come before LinkProgram.
        // The numbers 0, 2 and 3 must match the vertex attribute calls below.
        GLES2.BindAttribLocation(program, 0, "_glesVertex");
        GLES2.BindAttribLocation(program, 2, "_glesNormal");
        GLES2.BindAttribLocation(program, 3, "_glesMultiTexCoord0");
        GLES2.AttachShader(program, vertex);
        GLES2.AttachShader(program, fragment);
        GLES2.LinkProgram(program);
        GLint linked = 0;
        GLES2.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == 0)
            return false;
        auto location = [&](const char* name) { return GLES2.GetUniformLocation(program, name); };
        mvp = location("glstate_matrix_mvp");
        objectToWorld = location("_Object2World");
        colour = location("_Color");
        scaleOffset = location("_MainTex_ST");
        lightPosition = location("_WorldSpaceLightPos0");
        lightColour = location("_LightColor0");
        ambient = location("glstate_lightmodel_ambient");
        sampler = location("_MainTex");

        const Mesh& mesh = *s_Scene.box;
        const VertexData& data = mesh.GetVertexData();
        const uint32_t count = mesh.GetVertexCount();
        std::vector<float> interleaved;
        // Each vertex becomes eight floats: three of position, three of normal and two of texture
        // coordinates. That is 32 bytes, with the normal at byte 12 and the coordinates at byte
        // 24, the offsets given to GL below.
        for (uint32_t v = 0; v < count; ++v)
            for (auto [channel, floats] : {std::pair{kVertexChannelVertex, 3}, std::pair{kVertexChannelNormal, 3},
                                           std::pair{kVertexChannelUV0, 2}})
            {
                // The mesh may keep its channels at any stride, so each vertex is found through
                // the channel's own stride and copied out as bytes.
                const auto* base = static_cast<const uint8_t*>(data.GetChannelPointer(channel));
                float values[3];
                std::memcpy(values, base + v * data.GetChannelStride(channel), sizeof(float) * floats);
                interleaved.insert(interleaved.end(), values, values + floats);
            }
        const Mesh::IndexBuffer& indices = mesh.GetIndexBuffer();
        // Only the first submesh is drawn, from the start of the index buffer.
        indexCount = static_cast<GLsizei>(mesh.GetSubMeshes()[0].indexCount);
        GLES2.GenBuffers(2, buffers);
        GLES2.GenVertexArraysOES(1, &vertexArray);
        // The vertex array must be bound before the index buffer and the attributes are set, since
        // it records both. Draw then needs only this one bind.
        GLES2.BindVertexArrayOES(vertexArray);
        GLES2.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        GLES2.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                         interleaved.data(), GL_STATIC_DRAW);
        GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        GLES2.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size()), indices.data(),
                         GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        GLES2.EnableVertexAttribArray(0);
        GLES2.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        GLES2.EnableVertexAttribArray(2);
        GLES2.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        GLES2.EnableVertexAttribArray(3);
        GLES2.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
        // The vertex array is released first, so that a later index buffer bind by the engine
        // cannot change what it has recorded.
        GLES2.BindVertexArrayOES(0);
        GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);

        const int32_t colourID = FastPropertyName::Init("_Color");
        for (size_t i = 0; i < s_Scene.renderers.size(); ++i)
        {
            worlds.push_back(s_Scene.renderers[i]->GetWorldMatrix());
            const ColorRGBAf c = s_Scene.materials[i]->GetColor(colourID);
            colours.emplace_back(c.r, c.g, c.b, c.a);
        }
        const Camera& camera = *s_Scene.camera;
        // Projection times view is the same for every cube, so it is worked out once and Draw only
        // multiplies it by each world matrix.
        MultiplyMatrices4x4(&camera.GetProjectionMatrix(), &camera.GetWorldToCameraMatrix(), &viewProjection);
        background = camera.GetBackgroundColor();
        // The frame's light values as the camera loop leaves them in the device.
        light = BuiltinVector("_WorldSpaceLightPos0");
        lightColor = BuiltinVector("_LightColor0");
        ambientColor = BuiltinVector("glstate_lightmodel_ambient");
        return true;
    }

    // Draws into whatever framebuffer is bound. It sets the state it depends on each time, since
    // the engine's frame may have left other values. It also changes GL state without telling the
    // engine's device, so InvalidateState must follow before the engine draws again.
    void Draw() const
    {
        GLES2.Viewport(0, 0, kTargetWidth, kTargetHeight);
        // Clear obeys the colour and depth masks, so both are opened before it.
        GLES2.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        GLES2.DepthMask(GL_TRUE);
        GLES2.ClearColor(background.r, background.g, background.b, background.a);
        GLES2.ClearDepthf(1.0f);
        GLES2.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLES2.Disable(GL_BLEND);
        GLES2.Enable(GL_DEPTH_TEST);
        GLES2.DepthFunc(GL_LEQUAL);
        // Clockwise triangles count as front faces here. With the GL default of counter-clockwise,
        // culling would remove the visible sides of the box instead.
        GLES2.FrontFace(GL_CW);
        GLES2.CullFace(GL_BACK);
        GLES2.Enable(GL_CULL_FACE);
        GLES2.UseProgram(program);
        // A scale of one and an offset of zero leave the texture coordinates unchanged.
        const float st[4] = {1, 1, 0, 0};
        GLES2.Uniform4fv(scaleOffset, 1, st);
        GLES2.Uniform4fv(lightPosition, 1, &light.x);
        GLES2.Uniform4fv(lightColour, 1, &lightColor.x);
        GLES2.Uniform4fv(ambient, 1, &ambientColor.x);
        // Sampler value 0 refers to texture unit 0, the unit made active on the next line.
        GLES2.Uniform1i(sampler, 0);
        GLES2.ActiveTexture(GL_TEXTURE0);
        GLES2.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s_Scene.target.whiteTexture));
        GLES2.BindVertexArrayOES(vertexArray);
        for (size_t i = 0; i < worlds.size(); ++i)
        {
            Matrix4x4f m;
            // The product is computed inside the loop, so the plain side also pays for one matrix
            // multiplication per cube and frame.
            MultiplyMatrices4x4(&viewProjection, &worlds[i], &m);
            GLES2.Uniform4fv(colour, 1, &colours[i].x);
            GLES2.UniformMatrix4fv(mvp, 1, GL_FALSE, m.GetPtr());
            GLES2.UniformMatrix4fv(objectToWorld, 1, GL_FALSE, worlds[i].GetPtr());
            // With an index buffer recorded in the vertex array, the null pointer means byte
            // offset zero in that buffer.
            GLES2.DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        GLES2.BindVertexArrayOES(0);
    }
};

PlainFrame s_Plain;

void CubeFrame_engine(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Scene.renderManager->RenderCameras();
        // Finish blocks until GL has completed the frame, so the time covers the rendering and not
        // just the queueing of commands.
        GLES2.Finish();
    }
}

void CubeFrame_plain(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Plain.Draw();
        GLES2.Finish();
    }
    // Draw went past the engine's device, so the state it remembers no longer holds. Doing this
    // after the loop keeps it out of the measured time.
    s_Device->InvalidateState();
}

// Reads the bound framebuffer as four bytes per pixel, 614,400 in all. A row of 1,920 bytes is a
// multiple of four, so GL's default pack alignment adds no padding.
std::vector<uint8_t> ReadTarget()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kTargetWidth) * kTargetHeight * 4);
    GLES2.ReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// One frame of each side: the engine's draws counted, its GL calls printed, the two pictures
// compared (one step per channel allowed) and shown not to be the clear colour alone.
bool CheckFrames()
{
    // The draw count is read after the frame, so earlier draws have to be cleared away first.
    s_Device->GetFrameStats().ResetFrame();
    int calls = 0;
    {
        // The log lives only in this block, around the one frame, and its total is taken before it
        // goes out of scope.
        GLES20CallLog log;
        s_Scene.renderManager->RenderCameras();
        calls = log.Total();
    }
    const uint32_t draws = s_Device->GetFrameStats().drawCalls;
    // Culled, merged or extra draws would make the comparison unequal. Passing this test also
    // means the division below is never by zero.
    if (draws != kCubes)
    {
        std::fprintf(stderr, "the engine's frame made %u draws, not %d\n", draws, kCubes);
        return false;
    }
    std::printf("The engine's frame: %d GL calls for %u draws (%.1f per draw)\n", calls, draws,
                static_cast<double>(calls) / draws);
    // The engine's picture must be read before the plain frame clears and overwrites the same
    // target.
    const std::vector<uint8_t> engine = ReadTarget();
    // The light values read in here are those the RenderCameras call above left behind.
    if (!s_Plain.Create())
    {
        std::fprintf(stderr, "the plain program did not build\n");
        return false;
    }
    s_Plain.Draw();
    const std::vector<uint8_t> plain = ReadTarget();
    s_Device->InvalidateState();
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < engine.size(); i += 4)
    {
        bool same = true;
        // The bytes are promoted to int before the subtraction, so a negative difference is
        // handled. Values of 127 and 128 match, while 127 and 129 do not.
        for (size_t c = 0; c < 4; ++c)
            same = same && std::abs(engine[i + c] - plain[i + c]) <= 1;
        differing += same ? 0 : 1;
        // The first pixel read, a corner of the picture, stands for the background, and a pixel
        // counts as lit if its red, green or blue differs from it.
        lit += engine[i] != engine[0] || engine[i + 1] != engine[1] || engine[i + 2] != engine[2] ? 1 : 0;
    }
    // Two empty pictures would agree perfectly, so at least a twentieth of the pixels, 7,680 of
    // 153,600, must also be lit.
    if (differing != 0 || lit < engine.size() / 4 / 20)
    {
        std::fprintf(stderr, "the frames differ in %zu pixels (%zu pixels not the background)\n", differing, lit);
        return false;
    }
    return true;
}

BENCHMARK(CubeFrame_engine)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(CubeFrame_plain)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    // Declared in main so that the surface outlives every benchmark run and the checks before
    // them.
    std::unique_ptr<Host::GLSurface> surface;
    s_Device = OpenForwardBenchDevice(surface);
    if (s_Device == nullptr)
        return 1;
    s_Scene.Create();
    // This check also builds s_Plain, which CubeFrame_plain needs, so it cannot be skipped or
    // moved after the runs. If it fails, no timing is reported.
    if (!CheckFrames())
        return 1;
    // Real time is compared because time spent waiting in Finish for work done elsewhere would
    // hardly show in this thread's CPU time.
    const int result = RunBenchmarksWithRatios(
        argc, argv, "A frame of 1,000 cubes with their own materials on the OpenGL ES 2.0 device (real time)",
        {{"CubeFrame_engine", "CubeFrame_plain", "the camera loop's frame against a plain ES 2.0 program's same draws"}},
        BenchmarkClock::kRealTime);
    // The process ends here; the context and the scene's objects go with it.
    SetGfxDevice(nullptr);
    return result;
}
