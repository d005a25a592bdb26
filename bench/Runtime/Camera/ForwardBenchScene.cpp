/*
 * Prepares the graphics side of the forward benchmarks: a headless OpenGL ES 2.0 device, the class
 * registry, shader texts, box meshes and an offscreen framebuffer. The device comes first, because
 * the target issues GL calls and uploads a texture through the installed device. Class
 * registration has to precede the box mesh, which is produced by class ID. The functions share no
 * state of their own; they work through the global device, the class table and the current GL
 * context.
 */
#include "ForwardBenchScene.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Platform/Host/GLSurface.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

// The caller owns the surface and has to keep it for as long as the device is used, since the GL
// context belongs to it.
GfxDeviceGLES20* OpenForwardBenchDevice(std::unique_ptr<Host::GLSurface>& surface)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    std::string error;
    surface = Host::GLSurface::Create(config, error);
    // The steps run in order and stop at the first failure, each needing the one before it: a
    // surface, then a version 2 context on it, then that context made current on this thread.
    if (surface == nullptr || !surface->CreateContext(2, error) || !surface->MakeCurrent())
    {
        std::fprintf(stderr, "no OpenGL ES 2.0 context: %s\n", error.c_str());
        return nullptr;
    }
    // GL calls need a current context, so the device is created only now.
    GfxDeviceGLES20* device = CreateGLES20Device();
    if (device != nullptr)
        SetGfxDevice(device);
    return device;
}

// Builds one table from the built-in registrations and the classes below, then initialises in
// stages. Objects of these classes can be produced only after it has run.
void RegisterForwardBenchClasses()
{
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all(natives, natives + count);
    // Each row holds a class ID, the function that registers the class, and its initialise and
    // cleanup functions, null where the row supplies none.
    const NativeClassRegistration added[] = {
        {TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr},
        {Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr},
        {Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr},
        {ScriptMapper::kClassID, &ScriptMapper::RegisterClassInfo, nullptr, nullptr},
        {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
        {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
        {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
        {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
        {Texture2D::kClassID, &Texture2D::RegisterClassInfo, nullptr, nullptr},
        {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
        {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
        {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
        {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
        {RenderSettings::kClassID, &RenderSettings::RegisterClassInfo, &RenderSettings::InitializeClass, nullptr},
        {Light::kClassID, &Light::RegisterClassInfo, &Light::InitializeClass, nullptr},
        {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
        {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
        {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
        {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
    };
    all.insert(all.end(), std::begin(added), std::end(added));
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
    InitializeManagerClassIDs();
    // Message IDs are given out before the class initialisers run, and the dispatch tables are
    // built after them, so that handlers an initialiser registers have their IDs and are present
    // when the tables are made.
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    ShaderLang::InitShaderLang();
}

std::string ForwardBenchShaderText(const char* file)
{
    const std::string path = std::string(ZENTRO_CONTENT_SHADERS) + "/" + file;
    // Binary mode hands the text over byte for byte, without newline conversion.
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read the shader text %s\n", path.c_str());
        std::exit(1);
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the faces one at a time, two per axis. Corners are not shared between faces, because each
// face needs its own normal: 6 faces of 4 vertices make 24, with 36 indices.
Mesh* MakeForwardBenchBox(float half)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    mesh->Reset();
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    std::vector<uint32_t> indices;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            const Vector3f n = axes[axis] * sign;
            // u and v span the face along the other two axes. Multiplying v by the sign as well
            // keeps u x v pointing along the normal on both sides: for +x it is y x z = x, for -x
            // it is y x -z = -x. One index pattern therefore winds all the faces the same way seen
            // from outside.
            const Vector3f u = axes[(axis + 1) % 3] * half, v = axes[(axis + 2) % 3] * half * sign;
            const uint32_t first = static_cast<uint32_t>(positions.size());
            for (const Vector2f& corner : {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1)})
            {
                // For the +x face with half 0.4, corner (-1, 1) lands at (0.4, -0.4, 0.4).
                positions.push_back(n * half + u * corner.x + v * corner.y);
                normals.push_back(n);
                // Maps corner values -1 and 1 to texture coordinates 0 and 1.
                uv.emplace_back(corner.x * 0.5f + 0.5f, corner.y * 0.5f + 0.5f);
            }
            // Two triangles, 0-2-1 and 0-3-2 within the face, both wound against the order in
            // which the corners were added. Swapping two indices of one would turn it to face
            // inwards.
            indices.insert(indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
        }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUv(0, uv.data(), uv.size());
    mesh->SetIndices(indices.data(), static_cast<int64_t>(indices.size()), 0, 0);
    // Called once the vertex and index data are in place.
    mesh->OnLoadedOrCreated(kCreatedAtRuntime);
    return mesh;
}

// Needs a current context and an installed device. The calls go straight to GL, first making the
// framebuffer and then attaching colour in renderbuffers[0] and depth in renderbuffers[1].
void ForwardBenchTarget::Create(int32_t width, int32_t height)
{
    GfxDevice& device = GetGfxDevice();
    GLES2.GenFramebuffers(1, &framebuffer);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLES2.GenRenderbuffers(2, renderbuffers);
    GLES2.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    // An extension format: core OpenGL ES 2.0 offers only 16-bit colour renderbuffers.
    GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    GLES2.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    SetGLES20MainFramebuffer(static_cast<int32_t>(framebuffer));
    // The bindings above were changed without the device knowing, so whatever state it has cached
    // has to be dropped before it draws.
    device.InvalidateState();
    // White samples as 1 in each channel, so a shader that multiplies by this texture keeps the
    // material's own colour.
    const uint8_t white[4] = {255, 255, 255, 255};
    whiteTexture = device.CreateTextureID();
    device.UploadTexture2D(whiteTexture, kTexDim2D, white, 4, 1, 1, 4, 1, 0, 0, 0, 0);
    device.GetBuiltinParamValues().GetTexEnvParam(0).SetTexture(whiteTexture, kTexDim2D, nullptr, nullptr);
}
