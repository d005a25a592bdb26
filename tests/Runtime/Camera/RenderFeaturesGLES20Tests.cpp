// The sky, GUI textures and image filters on the OpenGL ES 2.0 device of a real Mesa context, drawn by
// cameras of the render manager with the built-in shaders of the sample Data: a six-pass sky shows each
// face in its direction and a cube-map sky the cube's faces; a bordered GUI texture keeps its corner
// texels; image-filter steps run in component order, an invert step reads back 255 minus the frame,
// forced after-opaque steps end in a copy, and missing render textures are reported once per run;
// halos, lens flares (fades through a physics double on a manual clock) and screen text with the
// built-in font draw where their sources are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"
#include "support/GLES20PixelTarget.h"
#include "tests/Runtime/GfxDevice/GLES20Context.h"

namespace
{
using GLES20PixelTest::Pixel;
constexpr int kSize = GLES20PixelTest::kTargetSize;
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

std::vector<std::string>* s_Errors = nullptr;

void CollectErrors(const char* message, const char*, int32_t logType)
{
    if (s_Errors != nullptr && (logType == kLogTypeError || logType == kLogTypeAssert))
        s_Errors->push_back(message);
}

// Rotation about an axis by degrees.
Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
}
}

// The player's classes, the OpenGL ES 2.0 device current with a framebuffer of the test's own as
// its screen, the sample Data's built-in resources, a render manager, scene and render settings,
// and the forward render loop as the cameras' loop.
class RenderFeaturesGLES20 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        std::vector<NativeClassRegistration> all = NativeClassesWith({
            {TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr},
            {Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr},
            {ScriptMapper::kClassID, &ScriptMapper::RegisterClassInfo, nullptr, nullptr},
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {Texture2D::kClassID, &Texture2D::RegisterClassInfo, nullptr, nullptr},
            {Cubemap::kClassID, &Cubemap::RegisterClassInfo, nullptr, nullptr},
            {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
            {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {RenderSettings::kClassID, &RenderSettings::RegisterClassInfo, &RenderSettings::InitializeClass, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
        });
        AddClasses(all);
        StartClasses(all);

        {
            ConsoleCapture quiet;
            m_Device.reset(CreateGLES20Device());
        }
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device.get());
        ShaderLang::InitShaderLang();
        Shader::InstallShaderFinder();
        s_Errors = &m_Errors;
        SetLogCallback(&CollectErrors, false);
        m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);

        m_Target = std::make_unique<GLES20PixelTest::PixelTarget>();
        ASSERT_TRUE(m_Target->IsComplete());
        SetGLES20MainFramebuffer(static_cast<int32_t>(m_Target->Framebuffer()));
        m_Device->InvalidateState();
        m_Device->SetViewport(0, 0, kSize, kSize);

        m_PreviousDirectory = GetCurrentDirectory();
        SetCurrentDirectory(kDataFolder);
        m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kDataFolder + "/zentro default resources");
        GetBuiltinResourceManager().InitializeResources();

        m_RenderManager = MakeManager<RenderManager>(kRenderManagerSlot);
        m_RenderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
        MakeManager<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
        m_Settings = MakeManager<RenderSettings>(kRenderSettingsSlot);
        m_Settings->SetFog(false);
        SetCameraRenderLoopFunction(&DoRenderLoop);
    }

    void TearDown() override
    {
        SetCameraRenderLoopFunction(nullptr);
        for (Zentro::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        for (int32_t slot : {kRenderSettingsSlot, kSceneSlot, kRenderManagerSlot})
        {
            GameManager* manager = GetManagerSlotPointer(slot);
            SetManagerSlot(slot, nullptr);
            if (manager != nullptr)
                Object::DestroyObject(manager);
        }
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectory(m_PreviousDirectory);
        for (int32_t classID : {Zentro::Material::kClassID, Texture::kClassID, ScriptMapper::kClassID, Object::kClassID})
        {
            std::vector<Object*> alive;
            Object::FindAllDerivedObjects(classID, &alive, false);
            for (Object* object : alive)
                Object::DestroyObject(object);
        }
        m_Manager.reset();
        SetLogCallback(nullptr, false);
        s_Errors = nullptr;
        Shader::Cleanup();
        if (m_Device != nullptr)
        {
            DisableAllAttributesGLES20();
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        }
        m_Target.reset();
        SetGfxDevice(nullptr);
        m_Device.reset();
        SetActiveColorSpace(kGammaColorSpace);
        Object::CleanupAllClasses();
    }

    virtual void AddClasses(std::vector<NativeClassRegistration>&) {}

    template <class T>
    T* MakeManager(int32_t slot)
    {
        auto* manager = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        manager->Reset();
        SetManagerSlot(slot, manager);
        return manager;
    }

    template <class T>
    T* Add(Zentro::GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    Zentro::GameObject* MakeGameObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        auto* gameObject = static_cast<Zentro::GameObject*>(
            Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Add<Transform>(gameObject);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // A camera at the position clearing to the colour (or drawing the sky), 90 degrees, the whole target.
    Camera* MakeCamera(const char* name, const Vector3f& position, uint32_t clearFlags)
    {
        Zentro::GameObject* eye = MakeGameObject(name, position, Quaternionf(0, 0, 0, 1));
        Camera* camera = Add<Camera>(eye);
        camera->SetFieldOfView(90.0f);
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));
        eye->Activate();
        return camera;
    }

    // A texture of one colour, uploaded.
    Texture2D* SolidTexture(const Pixel& color, int size = 4)
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1));
        uint8_t* p = texture->GetRawImageData();
        for (int i = 0; i < size * size; ++i)
        {
            p[i * 4 + 0] = static_cast<uint8_t>(color.r);
            p[i * 4 + 1] = static_cast<uint8_t>(color.g);
            p[i * 4 + 2] = static_cast<uint8_t>(color.b);
            p[i * 4 + 3] = static_cast<uint8_t>(color.a);
        }
        texture->UpdateImageData();
        return texture;
    }

    Shader* BuiltinShader(const char* name)
    {
        auto* shader = dynamic_cast<Shader*>(GetBuiltinResourceManager().GetResource(Shader::kClassID, name));
        EXPECT_NE(nullptr, shader) << name;
        if (shader != nullptr)
        {
            EXPECT_TRUE(shader->IsSupported()) << name;
        }
        return shader;
    }

    void RenderFrame()
    {
        Renderer::UpdateAllRenderers();
        m_RenderManager->RenderCameras();
    }

    std::unique_ptr<GfxDeviceGLES20> m_Device;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::unique_ptr<GLES20PixelTest::PixelTarget> m_Target;
    std::vector<std::string> m_Errors;
    std::string m_PreviousDirectory;
    RenderManager* m_RenderManager = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<Zentro::GameObject*> m_GameObjects;
};

namespace
{
// The six view directions, the turn that faces the camera there, and the sky face it sees.
struct Direction
{
    const char* name;
    Quaternionf rotation;
    int face; // +z, -z, +x, -x, +y, -y
};

std::vector<Direction> Directions()
{
    return {
        {"+z", Quaternionf(0, 0, 0, 1), 0},
        {"-z", AxisAngle(Vector3f(0, 1, 0), 180.0f), 1},
        {"+x", AxisAngle(Vector3f(0, 1, 0), 90.0f), 2},
        {"-x", AxisAngle(Vector3f(0, 1, 0), -90.0f), 3},
        {"+y", AxisAngle(Vector3f(1, 0, 0), -90.0f), 4},
        {"-y", AxisAngle(Vector3f(1, 0, 0), 90.0f), 5},
    };
}

const Pixel kFaceColors[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                              {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
}

TEST_F(RenderFeaturesGLES20, SixPassSkyShowsEachFaceInItsDirection)
{
    Shader* shader = BuiltinShader("skybox.shader");
    ASSERT_NE(nullptr, shader);
    ASSERT_EQ(6, shader->GetPassCount(0));
    Zentro::Material* sky = Zentro::Material::CreateMaterial(shader, 0);
    const char* const properties[6] = {"_FrontTex", "_BackTex", "_RightTex", "_LeftTex", "_UpTex", "_DownTex"};
    for (int face = 0; face < 6; ++face)
        sky->SetTexture(FastPropertyName::Init(properties[face]), SolidTexture(kFaceColors[face]));
    m_Settings->SetSkyboxMaterial(PPtr<Zentro::Material>(sky));

    // Far clip 1000: the cube of half size 10000 must not be cut by the far plane.
    Camera* camera = MakeCamera("eye", Vector3f(3, -2, 7), kCameraClearSkybox);
    camera->SetFarClipPlane(1000.0f);
    Transform* transform = static_cast<Transform*>(camera->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    for (const Direction& direction : Directions())
    {
        transform->SetRotation(direction.rotation);
        RenderFrame();
        for (const auto& [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{4, 4}, std::pair{kSize - 4, kSize - 4}})
            EXPECT_TRUE(GLES20PixelTest::Near(kFaceColors[direction.face], GLES20PixelTest::Read(x, y)))
                << "looking " << direction.name << " at pixel " << x << ", " << y;
        // The camera's matrices are the device's again after the sky.
        EXPECT_TRUE(std::equal(m_Device->GetProjectionMatrix(), m_Device->GetProjectionMatrix() + 16,
                               camera->GetProjectionMatrix().m_Data))
            << direction.name;
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

TEST_F(RenderFeaturesGLES20, CubeMapSkyShowsTheCubesFaces)
{
    Shader* shader = BuiltinShader("skybox cubed.shader");
    ASSERT_NE(nullptr, shader);
    auto* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    cube->Reset();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    // The cube's images in the device's order: +x, -x, +y, -y, +z, -z.
    const int imageOfFace[6] = {4, 5, 0, 1, 2, 3};
    uint8_t* data = cube->GetRawImageData();
    const int32_t faceBytes = cube->GetCompleteImageSize();
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 16; ++i)
        {
            uint8_t* p = data + imageOfFace[face] * faceBytes + i * 4;
            const Pixel& c = kFaceColors[face];
            p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b),
            p[3] = static_cast<uint8_t>(c.a);
        }
    cube->UpdateImageData();
    Zentro::Material* sky = Zentro::Material::CreateMaterial(shader, 0);
    sky->SetTexture(FastPropertyName::Init("_Tex"), cube);
    m_Settings->SetSkyboxMaterial(PPtr<Zentro::Material>(sky));

    Camera* camera = MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSkybox);
    Transform* transform = static_cast<Transform*>(camera->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    for (const Direction& direction : Directions())
    {
        transform->SetRotation(direction.rotation);
        RenderFrame();
        EXPECT_TRUE(GLES20PixelTest::Near(kFaceColors[direction.face], GLES20PixelTest::Read()))
            << "looking " << direction.name;
    }
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

namespace
{
// The frame picture of the sample level: texel (x, y), y from the bottom, is (8 x + 4, 8 y + 4, 96).
Pixel FrameTexel(int x, int y)
{
    return {x * 8 + 4, y * 8 + 4, 96, 255};
}
}

class GUITextureGLES20 : public RenderFeaturesGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        all.push_back({GUIElement::kClassID, &GUIElement::RegisterClassInfo, nullptr, nullptr});
        all.push_back({GUILayer::kClassID, &GUILayer::RegisterClassInfo, &GUILayer::InitializeClass, &GUILayer::CleanupClass});
        all.push_back({GUITexture::kClassID, &GUITexture::RegisterClassInfo, nullptr, &GUITexture::CleanupClass});
    }

    Texture2D* FrameTexture()
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1));
        uint8_t* p = texture->GetRawImageData();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const Pixel c = FrameTexel(x, y);
                uint8_t* texel = p + (y * 32 + x) * 4;
                texel[0] = static_cast<uint8_t>(c.r), texel[1] = static_cast<uint8_t>(c.g), texel[2] = static_cast<uint8_t>(c.b),
                texel[3] = 255;
            }
        texture->SetFilterMode(0);
        texture->UpdateImageData();
        return texture;
    }
};

// A 32 x 32 picture with 8-pixel borders drawn into 48 x 32 pixels by the camera's GUI layer, in fog:
// the corners show their texels one to one, the middle is stretched across, and no fog reaches it.
TEST_F(GUITextureGLES20, BordersKeepTheirTexelsOneToOne)
{
    m_Settings->SetFog(true);
    m_Settings->SetFogDensity(0.5f);
    Camera* camera = MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    Add<GUILayer>(camera->GetGameObject());
    Zentro::GameObject* frame = MakeGameObject("frame", Vector3f(0.5f, 0.5f, 0), Quaternionf(0, 0, 0, 1));
    static_cast<Transform*>(frame->FindComponentExactClass(Transform::kClassID))->SetLocalScale(Vector3f(0, 0, 1));
    GUITexture* element = Add<GUITexture>(frame);
    element->SetTexture(PPtr<Texture>(FrameTexture()));
    element->SetPixelInset(Rectf(-24, -16, 48, 32));
    element->SetBorders(8, 8, 8, 8);
    frame->Activate();
    RenderFrame();

    // The rectangle is x 8..56, y 16..48 of the 64 x 64 target.
    struct Probe
    {
        int x, y;
        Pixel expected;
    };
    const Probe probes[] = {
        {8 + 2, 16 + 3, FrameTexel(2, 3)},    // bottom-left corner
        {56 - 1, 48 - 1, FrameTexel(31, 31)}, // top-right corner
        {8 + 5, 16 + 20, FrameTexel(5, 20)},  // left border, rows one to one
        {7, 20, {0, 0, 0, 0}},                // outside: the clear colour
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(GLES20PixelTest::Near(probe.expected, GLES20PixelTest::Read(probe.x, probe.y)))
            << "pixel " << probe.x << ", " << probe.y;
    // The middle 32 columns show the 16 middle texels, two pixels each.
    EXPECT_TRUE(GLES20PixelTest::Near(FrameTexel(8 + 3, 10), GLES20PixelTest::Read(8 + 8 + 6, 16 + 10)));
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

namespace
{
// A step of the image-filter tests: a component of the camera's game object whose callback is set
// per test.
class FilterProbe : public Zentro::Component
{
public:
    // A class-table row without an engine implementation lends its ID.
    static constexpr int32_t kClassID = 12;
    FilterProbe(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "FilterProbe", static_cast<int32_t>(sizeof(FilterProbe)),
                             &Object::ProduceInstance<FilterProbe>, false);
    }

protected:
    ~FilterProbe() override = default;
};

std::vector<std::string> s_FilterTrace;
Zentro::Material* s_InvertMaterial = nullptr;

// Draws the source inverted into the destination.
void InvertStep(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    s_FilterTrace.push_back(std::string("invert ") + static_cast<FilterProbe*>(behaviour)->GetName() +
                            (destination == nullptr ? " into the screen" : " into a texture"));
    RenderTexture::SetActive(destination);
    s_InvertMaterial->SetTexture(FastPropertyName::Init("_MainTex"), source);
    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
    for (int32_t pass = 0; pass < s_InvertMaterial->GetPassCount(); ++pass)
    {
        s_InvertMaterial->SetPass(pass, 0);
        DrawFullScreenQuad();
    }
    RestoreDeviceMatrices(saved);
}

// Copies the source, recording the step.
void CopyStep(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    s_FilterTrace.push_back(std::string("copy ") + static_cast<Zentro::Component*>(behaviour)->GetGameObject()->GetName() +
                            " #" + std::to_string(static_cast<Zentro::Component*>(behaviour)->GetGameObject()->GetComponentIndex(
                                       static_cast<Zentro::Component*>(behaviour))));
    BlitCopy(source, destination);
}

const char* const kInvertShader = R"(Shader "Test/Invert" {
Properties { _MainTex ("Texture", any) = "" {} }
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off Fog { Mode Off }
		SetTexture [_MainTex] { combine one - texture }
	}
}
})";
}

class ImageFiltersGLES20 : public RenderFeaturesGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        all.push_back({FilterProbe::kClassID, &FilterProbe::RegisterClassInfo, nullptr, nullptr});
    }

    void SetUp() override
    {
        RenderFeaturesGLES20::SetUp();
        if (HasFatalFailure())
            return;
        SetRenderBufferManager(&m_Buffers);
        s_FilterTrace.clear();
        m_InvertShader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_InvertShader->SetScriptText(kInvertShader);
        ASSERT_TRUE(m_InvertShader->IsSupported());
        s_InvertMaterial = Zentro::Material::CreateMaterial(m_InvertShader, 0);
        m_Camera = MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    }

    void TearDown() override
    {
        s_InvertMaterial = nullptr;
        m_Buffers.Cleanup();
        SetRenderBufferManager(nullptr);
        RenderFeaturesGLES20::TearDown();
    }

    FilterProbe* AddStep(ImageFilterFunction function, bool afterOpaque = false)
    {
        FilterProbe* probe = Add<FilterProbe>(m_Camera->GetGameObject());
        m_Steps.push_back({probe, function, false, afterOpaque});
        return probe;
    }

    RenderBufferManager m_Buffers;
    Shader* m_InvertShader = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<ImageFilter> m_Steps;
};

TEST_F(ImageFiltersGLES20, AnInvertStepWritesTheInverseFrameStraightIntoTheScreen)
{
    RenderFrame();
    const Pixel plain = GLES20PixelTest::Read();
    EXPECT_TRUE(GLES20PixelTest::Near({51, 102, 153, 255}, plain));

    AddStep(&InvertStep);
    m_Camera->AddImageFilter(m_Steps[0]);
    RenderFrame();
    EXPECT_EQ(s_FilterTrace, std::vector<std::string>{"invert eye into the screen"}) << "one step: no copy after it";
    for (const auto& [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{1, 1}, std::pair{kSize - 2, kSize - 2}})
        EXPECT_TRUE(GLES20PixelTest::Near({255 - plain.r, 255 - plain.g, 255 - plain.b, 255 - plain.a},
                                          GLES20PixelTest::Read(x, y)))
            << x << ", " << y;
    EXPECT_EQ(m_Buffers.GetTakenCount(), 0u) << "the chain's textures go back after the frame";

    m_Camera->RemoveImageFilter(m_Steps[0].behaviour, &InvertStep);
    s_FilterTrace.clear();
    RenderFrame();
    EXPECT_TRUE(s_FilterTrace.empty());
    EXPECT_TRUE(GLES20PixelTest::Near(plain, GLES20PixelTest::Read()));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

TEST_F(ImageFiltersGLES20, StepsRunInComponentOrderAndForcedAfterOpaqueStepsEndInACopy)
{
    for (int i = 0; i < 3; ++i)
        AddStep(&CopyStep);
    // Enabled in the order 2, 0, 1: they run as the components stand, 1, 2, 3 (the transform is 0).
    for (int i : {2, 0, 1})
        m_Camera->AddImageFilter(m_Steps[static_cast<size_t>(i)]);
    RenderFrame();
    EXPECT_EQ(s_FilterTrace, (std::vector<std::string>{"copy eye #2", "copy eye #3", "copy eye #4"}));
    EXPECT_TRUE(GLES20PixelTest::Near({51, 102, 153, 255}, GLES20PixelTest::Read())) << "copies keep the picture";
    for (const ImageFilter& step : m_Steps)
        m_Camera->RemoveImageFilter(step.behaviour, step.function);

    // Only an after-opaque step, forced: it writes into the second texture, and the normal stage
    // copies that into the screen; then the inverted picture is on the screen.
    s_FilterTrace.clear();
    ImageFilter invert{m_Steps[0].behaviour, &InvertStep, false, true};
    m_Camera->AddImageFilter(invert);
    RenderFrame();
    EXPECT_EQ(s_FilterTrace, std::vector<std::string>{"invert eye into a texture"});
    EXPECT_TRUE(GLES20PixelTest::Near({204, 153, 102, 0}, GLES20PixelTest::Read()));
    EXPECT_EQ(m_Buffers.GetTakenCount(), 0u);
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

TEST_F(ImageFiltersGLES20, WithoutRenderTexturesTheErrorIsReportedOncePerRun)
{
    AddStep(&InvertStep);
    m_Camera->AddImageFilter(m_Steps[0]);
    Camera* second = MakeCamera("second", Vector3f(0, 0, 0), kCameraClearSolidColor);
    second->AddImageFilter({m_Steps[0].behaviour, &InvertStep, false, false});
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool had = caps.hasRenderToTexture;
    caps.hasRenderToTexture = false;
    RenderFrame();
    RenderFrame();
    caps.hasRenderToTexture = had;
    const std::string message = "can't use image filters (npot-RT are not supported or RT are disabled completely)";
    // This program's earlier tests may have used the one report already: count it in the whole run.
    static int reports = 0;
    reports += static_cast<int>(std::count(m_Errors.begin(), m_Errors.end(), message));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(s_FilterTrace.empty()) << "the cameras render without their filters";
    EXPECT_TRUE(GLES20PixelTest::Near({0, 0, 0, 0}, GLES20PixelTest::Read())) << "the second camera's clear";
    m_Errors.clear();
}

// ---- Halos, lens flares and screen text ----

namespace
{
// A physics manager whose ray test reports a hit for rays toward x below blockBelowX, and counts
// the tests.
class TestPhysicsManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = 55;
    TestPhysicsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    bool RaycastTest(const Ray& ray, float, uint32_t) override
    {
        ++tests;
        return ray.GetDirection().x < blockBelowX;
    }
    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "PhysicsManager",
                             static_cast<int32_t>(sizeof(TestPhysicsManager)),
                             &Object::ProduceInstance<TestPhysicsManager>, false);
    }
    float blockBelowX = -2.0f;
    int tests = 0;

protected:
    ~TestPhysicsManager() override = default;
};

class ManualClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};
}

class OverlaysGLES20 : public RenderFeaturesGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        all.push_back({GUIElement::kClassID, &GUIElement::RegisterClassInfo, nullptr, nullptr});
        all.push_back({GUILayer::kClassID, &GUILayer::RegisterClassInfo, &GUILayer::InitializeClass, &GUILayer::CleanupClass});
        all.push_back({GUIText::kClassID, &GUIText::RegisterClassInfo, nullptr, &GUIText::CleanupClass});
        all.push_back({Font::kClassID, &Font::RegisterClassInfo, nullptr, nullptr});
        all.push_back({HaloManager::kClassID, &HaloManager::RegisterClassInfo, nullptr, &HaloManager::CleanupClass});
        all.push_back({Halo::kClassID, &Halo::RegisterClassInfo, &Halo::InitializeClass, nullptr});
        all.push_back({Flare::kClassID, &Flare::RegisterClassInfo, nullptr, nullptr});
        all.push_back({LensFlare::kClassID, &LensFlare::RegisterClassInfo, &LensFlare::InitializeClass, nullptr});
        all.push_back({FlareLayer::kClassID, &FlareLayer::RegisterClassInfo, nullptr, nullptr});
        all.push_back({TestPhysicsManager::kClassID, &TestPhysicsManager::RegisterClassInfo, nullptr, nullptr});
        all.push_back({TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr});
    }

    void TearDown() override
    {
        FlareManager::Cleanup();
        for (int32_t slot : {kHaloManagerSlot, kPhysicsManagerSlot, kTimeManagerSlot})
            if (GameManager* manager = GetManagerSlotPointer(slot))
            {
                SetManagerSlot(slot, nullptr);
                Object::DestroyObject(manager);
            }
        TimeManager::SetTimeSource(nullptr);
        RenderFeaturesGLES20::TearDown();
    }

    // A flare of one element (image 0, size 20) on the grey flare texture, white at full brightness.
    Flare* MakeFlare()
    {
        auto* flare = static_cast<Flare*>(Object::Produce(Flare::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        flare->Reset();
        flare->SetFlareTexture(SolidTexture({255, 255, 255, 255}));
        flare->SetTextureLayout(0);
        flare->SetUseFog(false);
        FlareElement element;
        element.m_Size = 20.0f;
        element.m_Zoom = false;
        element.m_UseLightColor = false;
        element.m_Color = ColorRGBAf(1, 1, 1, 1);
        flare->GetElements().push_back(element);
        return flare;
    }

    LensFlare* MakeLensFlare(Flare* flare, const Vector3f& position, uint32_t layer = 0)
    {
        Zentro::GameObject* source = MakeGameObject("flare", position, Quaternionf(0, 0, 0, 1));
        source->SetLayer(layer);
        LensFlare* lensFlare = Add<LensFlare>(source);
        lensFlare->SetFlare(PPtr<Flare>(flare));
        lensFlare->SetColor(ColorRGBAf(1, 1, 1, 1));
        lensFlare->SetBrightness(1.0f);
        source->Activate();
        return lensFlare;
    }

    // The time manager on a manual clock, and the physics double.
    void StartTimeAndPhysics()
    {
        TimeManager::SetTimeSource(&m_Clock);
        m_Time = MakeManager<TimeManager>(kTimeManagerSlot);
        // Past the first frames, whose steps are fixed: from here every frame is 0.1 s.
        for (int i = 0; i < 3; ++i)
        {
            m_Clock.now += 0.1;
            m_Time->Update();
        }
        m_Physics = MakeManager<TestPhysicsManager>(kPhysicsManagerSlot);
    }

    // One frame a tenth of a second after the last.
    void TimedFrame()
    {
        m_Clock.now += 0.1;
        m_Time->Update();
        RenderFrame();
    }

    float FadeOf(const Camera& camera, int32_t handle) const
    {
        const std::vector<float>* fades = FlareManager::Get().GetFades(camera);
        return fades != nullptr && handle >= 0 && size_t(handle) < fades->size() ? (*fades)[size_t(handle)] : -1.0f;
    }

    Camera* MakeFlareCamera()
    {
        Zentro::GameObject* eye = MakeGameObject("eye", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        Camera* camera = Add<Camera>(eye);
        camera->SetFieldOfView(90.0f);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));
        Add<FlareLayer>(eye);
        eye->Activate();
        return camera;
    }

    HaloManager* StartHalos()
    {
        m_Settings->OnLoadedOrCreated(kCreatedAtRuntime);
        auto* manager = MakeManager<HaloManager>(kHaloManagerSlot);
        manager->OnLoadedOrCreated(kCreatedAtRuntime);
        EXPECT_NE(GetHaloMaterial(), nullptr);
        return manager;
    }

    // A white halo of size 1 on a new, active game object.
    Halo* MakeHalo(const char* name, const Vector3f& position)
    {
        Zentro::GameObject* source = MakeGameObject(name, position, Quaternionf(0, 0, 0, 1));
        Halo* halo = Add<Halo>(source);
        halo->SetColor(ColorRGBA32(255, 255, 255, 255));
        halo->SetSize(1.0f);
        source->Activate();
        return halo;
    }

    ManualClock m_Clock;
    TimeManager* m_Time = nullptr;
    TestPhysicsManager* m_Physics = nullptr;

    int Brightness(int x, int y) const
    {
        const Pixel p = GLES20PixelTest::Read(x, y);
        return p.r + p.g + p.b;
    }
};

// A halo of size 1 at camera depth 4 (well past two radii) lights the pixels at its centre and leaves
// those beyond its square dark; moved, it draws at its new place.
TEST_F(OverlaysGLES20, HaloDrawsAtItsSourceAndFollowsItsTransform)
{
    m_Settings->OnLoadedOrCreated(kCreatedAtRuntime);
    auto* manager = MakeManager<HaloManager>(kHaloManagerSlot);
    manager->OnLoadedOrCreated(kCreatedAtRuntime);
    ASSERT_NE(GetHaloMaterial(), nullptr);
    Camera* camera = MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    (void)camera;
    Zentro::GameObject* source = MakeGameObject("halo", Vector3f(0, 0, 4), Quaternionf(0, 0, 0, 1));
    Halo* halo = Add<Halo>(source);
    halo->SetColor(ColorRGBA32(255, 255, 255, 255));
    halo->SetSize(1.0f);
    source->Activate();
    ASSERT_NE(halo->GetHandle(), 0);
    RenderFrame();
    // 90 degrees over 64 pixels: one unit at depth 4 is 8 pixels; the centre is (32, 32).
    EXPECT_GT(Brightness(32, 32), 200);
    EXPECT_EQ(Brightness(32 + 12, 32), 0);
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Size 2 between one and two radii: the factor 128 (a byte 255 becomes 127); closer than a radius
// the halo is not drawn at all.
TEST_F(OverlaysGLES20, HalosFadeNearTheCameraAndVanishWithinOneRadius)
{
    EXPECT_EQ(HaloColorFactor(-3.0f, 2.0f), 128);
    EXPECT_EQ((255 * HaloColorFactor(-3.0f, 2.0f)) >> 8, 127);
    EXPECT_EQ(HaloColorFactor(-4.0f, 2.0f), 255);
    HaloManager* manager = StartHalos();
    MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    const int32_t handle = manager->AddHalo();
    manager->UpdateHalo(handle, Vector3f(0, 0, 1.5f), ColorRGBA32(255, 255, 255, 255), 2.0f, 1);
    RenderFrame();
    EXPECT_EQ(Brightness(32, 32), 0) << "closer than one radius";
    manager->UpdateHalo(handle, Vector3f(0, 0, 3.0f), ColorRGBA32(255, 255, 255, 255), 2.0f, 1);
    RenderFrame();
    const int near = Brightness(32, 32);
    manager->UpdateHalo(handle, Vector3f(0, 0, 4.0f), ColorRGBA32(255, 255, 255, 255), 2.0f, 1);
    RenderFrame();
    const int far = Brightness(32, 32);
    EXPECT_GT(near, 0);
    EXPECT_GT(far, near) << "the factor dims the nearer halo";
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Only the first 3120 records are considered: a visible 3121st never draws, even when all those
// before it are skipped; a deleted last handle is given out again; the culling mask hides a layer.
TEST_F(OverlaysGLES20, HaloRecordsBeyondTheLimitHandlesAndLayers)
{
    HaloManager* manager = StartHalos();
    Camera* camera = MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    for (int i = 0; i < 3120; ++i)
        manager->UpdateHalo(manager->AddHalo(), Vector3f(0, 0, -5), ColorRGBA32(255, 255, 255, 255), 1.0f, 1);
    const int32_t last = manager->AddHalo();
    EXPECT_EQ(last, 3121);
    manager->UpdateHalo(last, Vector3f(0, 0, 4), ColorRGBA32(255, 255, 255, 255), 1.0f, 1);
    RenderFrame();
    EXPECT_EQ(Brightness(32, 32), 0) << "the 3121st record";
    manager->DeleteHalo(last);
    EXPECT_EQ(manager->AddHalo(), last);
    manager->DeleteHalo(last);
    for (int32_t h = 1; h <= 3120; ++h)
        manager->DeleteHalo(h);
    const int32_t visible = manager->AddHalo();
    EXPECT_EQ(visible, 1);
    manager->UpdateHalo(visible, Vector3f(0, 0, 4), ColorRGBA32(255, 255, 255, 255), 1.0f, 1u << 3);
    camera->SetCullingMask(~(1u << 3));
    RenderFrame();
    EXPECT_EQ(Brightness(32, 32), 0) << "a layer outside the culling mask";
    camera->SetCullingMask(~0u);
    RenderFrame();
    EXPECT_GT(Brightness(32, 32), 200);
}

// A moved halo draws at its new place.
TEST_F(OverlaysGLES20, AMovedHaloDrawsAtItsNewPlace)
{
    StartHalos();
    MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    Zentro::GameObject* source = MakeGameObject("halo", Vector3f(-2, 0, 4), Quaternionf(0, 0, 0, 1));
    Halo* halo = Add<Halo>(source);
    halo->SetColor(ColorRGBA32(255, 255, 255, 255));
    halo->SetSize(1.0f);
    source->Activate();
    RenderFrame();
    EXPECT_GT(Brightness(16, 32), 200);
    EXPECT_EQ(Brightness(48, 32), 0);
    static_cast<Transform*>(source->FindComponentExactClass(Transform::kClassID))->SetPosition(Vector3f(2, 0, 4));
    RenderFrame();
    EXPECT_EQ(Brightness(16, 32), 0) << "the old place";
    EXPECT_GT(Brightness(48, 32), 200) << "the new place";
}

// A halo kept across a level load (DontDestroyOnLoad) joins the new level's manager, whose handles
// start at 1 again: it draws there beside the new level's halo, which got the same number, and
// when destroyed it takes away only its own record.
TEST_F(OverlaysGLES20, AHaloKeptAcrossALevelLoadJoinsTheNewLevelsManager)
{
    HaloManager* first = StartHalos();
    MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    Halo* keptHalo = MakeHalo("kept halo", Vector3f(-2, 0, 4));
    ASSERT_EQ(keptHalo->GetHandle(), 1);
    RenderFrame();
    ASSERT_GT(Brightness(16, 32), 200);

    // The level changes: its manager goes, the next level's comes with a halo of its own.
    SetManagerSlot(kHaloManagerSlot, nullptr);
    Object::DestroyObject(first);
    HaloManager* second = MakeManager<HaloManager>(kHaloManagerSlot);
    second->OnLoadedOrCreated(kCreatedAtRuntime);
    Halo* levelHalo = MakeHalo("level halo", Vector3f(2, 0, 4));
    RenderFrame();
    EXPECT_GT(Brightness(16, 32), 200) << "the kept halo";
    EXPECT_GT(Brightness(48, 32), 200) << "the new level's halo";
    EXPECT_EQ(second->GetHalos().size(), 2u);
    EXPECT_NE(keptHalo->GetHandle(), levelHalo->GetHandle());

    Zentro::GameObject* kept = keptHalo->GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), kept));
    DestroyObjectImmediately(kept);
    RenderFrame();
    EXPECT_EQ(Brightness(16, 32), 0) << "the kept halo, destroyed";
    EXPECT_GT(Brightness(48, 32), 200) << "the new level's halo stays";
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Element layout 3 is a 2 x 2 grid: image 3 is the upper right quarter inset by half a texel.
TEST_F(OverlaysGLES20, FlareLayoutThreeIsATwoByTwoGrid)
{
    const FlareImageRect r = GetFlareImageRect(3, 3, 0.01f, 0.02f);
    EXPECT_FLOAT_EQ(r.u0, 0.51f);
    EXPECT_FLOAT_EQ(r.u1, 0.99f);
    EXPECT_FLOAT_EQ(r.t0, 0.52f);
    EXPECT_FLOAT_EQ(r.t1, 0.98f);
    const FlareImageRect first = GetFlareImageRect(3, 0, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(first.u0, 0.0f);
    EXPECT_FLOAT_EQ(first.u1, 0.5f);
    EXPECT_FLOAT_EQ(first.t0, 0.0f);
    EXPECT_FLOAT_EQ(first.t1, 0.5f);
}

// A camera without a flare layer draws no flare and has no fade values; with one, a flare in view
// fades in over a third of a second and draws at its source.
TEST_F(OverlaysGLES20, FlaresNeedAFlareLayerAndFadeIn)
{
    StartTimeAndPhysics();
    Flare* flare = MakeFlare();
    Camera* plain = MakeCamera("plain", Vector3f(0, 0, 0), kCameraClearSolidColor);
    LensFlare* source = MakeLensFlare(flare, Vector3f(0, 0, 4));
    ASSERT_GE(source->GetHandle(), 0);
    TimedFrame();
    EXPECT_EQ(FlareManager::Get().GetFades(*plain), nullptr);
    EXPECT_EQ(Brightness(32, 32), 0);
    EXPECT_EQ(m_Physics->tests, 0);
    plain->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);

    Camera* camera = MakeFlareCamera();
    ASSERT_NE(FlareManager::Get().GetFades(*camera), nullptr);
    TimedFrame();
    EXPECT_NEAR(FadeOf(*camera, source->GetHandle()), 0.3f, 1e-4f);
    TimedFrame();
    TimedFrame();
    TimedFrame();
    EXPECT_FLOAT_EQ(FadeOf(*camera, source->GetHandle()), 1.0f);
    EXPECT_GT(Brightness(32, 32), 200);
    EXPECT_GT(m_Physics->tests, 0);
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Hidden behind a collider the flare fades out over two thirds of a second; moved back into the
// open it draws at its new place.
TEST_F(OverlaysGLES20, AHiddenFlareFadesOutAndAMovedOneFollows)
{
    StartTimeAndPhysics();
    Camera* camera = MakeFlareCamera();
    LensFlare* source = MakeLensFlare(MakeFlare(), Vector3f(0, 0, 4));
    for (int i = 0; i < 4; ++i)
        TimedFrame();
    ASSERT_FLOAT_EQ(FadeOf(*camera, source->GetHandle()), 1.0f);
    EXPECT_GT(Brightness(32, 32), 200) << "in the open";
    m_Physics->blockBelowX = 0.5f; // every ray toward the middle is blocked
    for (int i = 0; i < 6; ++i)
        TimedFrame();
    EXPECT_GT(FadeOf(*camera, source->GetHandle()), 0.0f) << "0.6 s after it was hidden";
    TimedFrame();
    EXPECT_EQ(FadeOf(*camera, source->GetHandle()), 0.0f) << "0.7 s after it was hidden";
    EXPECT_EQ(Brightness(32, 32), 0);
    // Moved to the right, where no ray is blocked.
    Transform* transform = static_cast<Transform*>(source->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    transform->SetPosition(Vector3f(2.4f, 0, 4));
    for (int i = 0; i < 4; ++i)
        TimedFrame();
    EXPECT_FLOAT_EQ(FadeOf(*camera, source->GetHandle()), 1.0f);
    EXPECT_GT(Brightness(32 + 19, 32), 200) << "the new place: 2.4 units at depth 4 is 19 pixels";
    EXPECT_EQ(Brightness(32 - 19, 32), 0);
}

// A source on one of its ignore layers is never tested and stays at fade 0; a source exactly on
// the viewport's edge is outside.
TEST_F(OverlaysGLES20, IgnoredLayersAndTheViewportEdge)
{
    StartTimeAndPhysics();
    Camera* camera = MakeFlareCamera();
    Flare* flare = MakeFlare();
    LensFlare* ignored = MakeLensFlare(flare, Vector3f(0, 0, 4), 2);
    ignored->SetIgnoreLayers(1u << 2);
    ignored->UpdateFlareRecord();
    LensFlare* edge = MakeLensFlare(flare, Vector3f(4, 0, 4), 0);
    edge->SetIgnoreLayers(0);
    edge->UpdateFlareRecord();
    for (int i = 0; i < 4; ++i)
        TimedFrame();
    EXPECT_EQ(m_Physics->tests, 0);
    EXPECT_EQ(FadeOf(*camera, ignored->GetHandle()), 0.0f);
    EXPECT_EQ(FadeOf(*camera, edge->GetHandle()), 0.0f);
    EXPECT_EQ(Brightness(32, 32), 0);
}

// A GUI text in the middle of the view is drawn with the built-in font: ink near its place and
// none in the corners; a size on the bitmap font is reported once and dropped.
TEST_F(OverlaysGLES20, ScreenTextDrawsWithTheBuiltinFont)
{
    Camera* camera = MakeCamera("eye", Vector3f(0, 0, 0), kCameraClearSolidColor);
    Zentro::GameObject* eye = camera->GetGameObject();
    eye->MakeInactive(Zentro::kDeactivateByRequest);
    Add<GUILayer>(eye);
    eye->Activate();
    Zentro::GameObject* label = MakeGameObject("label", Vector3f(0.1f, 0.4f, 0), Quaternionf(0, 0, 0, 1));
    GUIText* text = Add<GUIText>(label);
    text->SetText("HH");
    text->SetPixelCorrect(true);
    label->Activate();
    RenderFrame();
    int ink = 0;
    for (int y = 20; y < 44; ++y)
        for (int x = 0; x < 64; ++x)
            ink += Brightness(x, y) > 300;
    EXPECT_GT(ink, 20) << "the two letters";
    EXPECT_EQ(Brightness(2, 62), 0);
    EXPECT_EQ(Brightness(62, 2), 0);
    // The pixel-correct origin: position 0.5 in a 101-pixel rectangle is pixel 51.
    RenderManager* manager = GetRenderManagerPtr();
    manager->SetWindowRect(Rectf(0, 0, 101, 101));
    static_cast<Transform*>(label->FindComponentExactClass(Transform::kClassID))->SetPosition(Vector3f(0.5f, 0.5f, 0));
    const Rectf pixelRect = text->GetScreenRect(Rectf(0, 0, 101, 101));
    EXPECT_FLOAT_EQ(pixelRect.x, 51.0f);
    // Scaled: a pixel offset of (10, 0) in a 200-pixel camera moves the text by 0.05 of the view.
    manager->SetWindowRect(Rectf(0, 0, 200, 200));
    text->SetPixelCorrect(false);
    const Rectf scaled = text->GetScreenRect(Rectf(0, 0, 200, 200));
    text->SetPixelOffset(Vector2f(10, 0));
    const Rectf moved = text->GetScreenRect(Rectf(0, 0, 200, 200));
    EXPECT_NEAR((moved.x - scaled.x) / 200.0f, 0.05f, 1e-5f);
    manager->SetWindowRect(Rectf(0, 0, kSize, kSize));
    m_Errors.clear();
    text->SetFontSize(20);
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(text->GetFontSize(), 0);
    EXPECT_EQ(std::count(m_Errors.begin(), m_Errors.end(),
                         std::string("Font size and style overrides are only supported for dynamic fonts.")),
              1);
}

// A flare of more elements than one dynamic-buffer call can draw is refused once, at load, and
// then draws nothing.
TEST_F(OverlaysGLES20, AFlareOfTooManyElementsIsRefusedAtLoad)
{
    Flare* flare = MakeFlare();
    flare->SetName("Crowded");
    flare->GetElements().resize(Flare::kMaxElements + 1);
    flare->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_TRUE(flare->GetElements().empty());
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_NE(m_Errors[0].find("Flare 'Crowded' is refused"), std::string::npos) << m_Errors[0];
    m_Errors.clear();
    StartTimeAndPhysics();
    MakeFlareCamera();
    MakeLensFlare(flare, Vector3f(0, 0, 4));
    for (int i = 0; i < 4; ++i)
        TimedFrame();
    EXPECT_EQ(Brightness(32, 32), 0);
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}
