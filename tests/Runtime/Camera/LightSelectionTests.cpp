// The light manager's per-camera and per-object light choice on a recording device: which lights
// reach a camera's view, how an object's lights split into the main light, per-pixel lights,
// vertex lights and the spherical-harmonics term with their blend weights, the SH constants against
// the published real spherical-harmonics basis, the light texture matrices, the forward base set-up
// the device receives and the camera's light-culling planes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

using Zentro::GameObject;

namespace
{
const double kPi = 3.14159265358979323846;

int32_t Vector(const char* name)
{
    int index = -1;
    LookupBuiltinVector(name, &index);
    return index;
}

// The object every selection here lights: a unit box at the origin, unscaled.
TransformInfo UnitBoxAt(const Vector3f& centre)
{
    TransformInfo node;
    node.worldMatrix.SetTranslate(centre);
    node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
    node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    node.invScale = 1.0f;
    return node;
}
}

class LightSelectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetLogMessageHook([](const char*, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t, int32_t) {});
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
            {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {RenderSettings::kClassID, &RenderSettings::RegisterClassInfo, &RenderSettings::InitializeClass, nullptr},
            {Light::kClassID, &Light::RegisterClassInfo, &Light::InitializeClass, nullptr},
        });
        SetGfxDevice(&m_Device);

        // The viewer: 10 units behind the origin looking along +z, far plane at 30.
        GameObject* eye = MakeGameObject("eye", Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1));
        m_Camera = Add<Camera>(eye);
        m_Camera->SetFarClipPlane(30.0f);
        eye->Activate();
    }

    void TearDown() override
    {
        GetLightManager().EndVisibleLights();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        for (Object* object : m_Objects)
            Object::DestroyObject(object);
        SetGfxDevice(nullptr);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    template <class T>
    T* Add(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    GameObject* MakeGameObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Add<Transform>(gameObject);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // An active light; directional and spot lights shine along `forward`.
    Light* MakeLight(const char* name, int32_t type, const Vector3f& position, float intensity,
                     const Vector3f& forward = Vector3f(0, 0, 1))
    {
        GameObject* gameObject = MakeGameObject(name, position, FromToQuaternionSafe(Vector3f(0, 0, 1), Normalize(forward)));
        Light* light = Add<Light>(gameObject);
        light->SetType(type);
        light->SetIntensity(intensity);
        gameObject->Activate();
        return light;
    }

    void FindVisibleLights()
    {
        LightCullData data;
        FillLightCullData(*m_Camera, Vector3f(0, 0, -10), data);
        GetLightManager().FindVisibleLights(data);
    }

    // One forward block for a node, in a fresh light-data block kept by the fixture.
    const ForwardLightsBlock& Select(const TransformInfo& node, int32_t pixelLightCount, bool lightmapped = false,
                                     bool noPixelLights = false, const ColorRGBAf& ambient = ColorRGBAf(0, 0, 0, 0))
    {
        m_LightData.Rewind(0);
        m_Scratch.Rewind(0);
        const size_t offset = GetLightManager().SetupForwardObjectLights(node, 1u, lightmapped, false, false, pixelLightCount,
                                                                         noPixelLights, ambient, m_LightData, m_Scratch);
        EXPECT_EQ(0u, m_Scratch.GetSize()) << "the scratch block is rewound";
        return *reinterpret_cast<const ForwardLightsBlock*>(m_LightData.At(offset));
    }

    static std::vector<Light*> Lights(const ForwardLightsBlock& block)
    {
        return std::vector<Light*>(block.GetLights(), block.GetLights() + block.addLightCount + block.vertexLightCount);
    }

    RecordingGfxDevice m_Device{kGfxRendererOpenGLES20};
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    GrowableBuffer m_LightData{256};
    GrowableBuffer m_Scratch{64};
};

// Five point lights at one spot beside the box, importances falling with their intensities, two
// per-pixel lights: the first two are per-pixel, the rest vertex lights. The last per-pixel light
// fades out by (i1 - i2) / (i0 - i2 + 0.001) and comes back as the first vertex light with the
// remaining share, so its two parts add up to its whole contribution.
TEST_F(LightSelectionTest, FivePointLightsSplitIntoPixelAndVertexLightsAndTheBlendsAddUp)
{
    struct Row
    {
        const char* what;
        float intensities[5];
    };
    const Row rows[] = {
        {"evenly spaced", {5, 4, 3, 2, 1}},
        {"2nd and 3rd close", {5, 3.01f, 3, 2, 1}},
        {"2nd close to the 1st", {5, 4.99f, 1, 0.5f, 0.25f}},
    };
    const Vector3f at(1.5f, 0, 0);
    for (const Row& row : rows)
    {
        std::vector<Light*> lights;
        for (int i = 0; i < 5; ++i)
            lights.push_back(MakeLight(("point" + std::to_string(i)).c_str(), kLightPoint, at, row.intensities[i]));
        FindVisibleLights();
        const ForwardLightsBlock& block = Select(UnitBoxAt(Vector3f(0, 0, 0)), 2);

        EXPECT_EQ(nullptr, block.mainLight) << row.what;
        ASSERT_EQ(2, block.addLightCount) << row.what;
        ASSERT_EQ(4, block.vertexLightCount) << row.what;
        EXPECT_EQ((std::vector<Light*>{lights[0], lights[1], lights[1], lights[2], lights[3], lights[4]}), Lights(block))
            << row.what << ": the last per-pixel light is also the first vertex light";
        // Importance = luminance x intensity x 1 / (1 + d^2 x 25 / range^2), d = 1.5, range 10.
        const float attenuation = 1.0f / (1.0f + 1.5f * 1.5f * 25.0f / 100.0f);
        const float i0 = row.intensities[0] * attenuation, i1 = row.intensities[1] * attenuation,
                    i2 = row.intensities[2] * attenuation;
        const float blend = std::clamp((i1 - i2) / (i0 - i2 + 0.001f), 0.0f, 1.0f);
        EXPECT_NEAR(blend, block.lastAddLightBlend, 1e-5f) << row.what;
        EXPECT_EQ(1.0f, block.lastVertexLightBlend) << row.what << ": the last vertex light has no lower neighbour";

        // The forward base pass gets the first vertex light's colour x 2 x intensity x (1 - blend).
        SetupForwardBaseLights(m_Device, block);
        const BuiltinShaderParamValues& params = m_Device.GetBuiltinParamValues();
        EXPECT_TRUE(IsShaderKeywordEnabled(ShaderKeyword::Create("VERTEXLIGHT_ON"))) << row.what;
        const float share = params.GetVectorParam(Vector("zentro_LightColor0")).x / (2.0f * row.intensities[1]);
        EXPECT_NEAR(1.0f, share + block.lastAddLightBlend, 1e-5f) << row.what;
        EXPECT_FLOAT_EQ(2.0f * row.intensities[4], params.GetVectorParam(Vector("zentro_LightColor3")).x) << row.what;
        EXPECT_FLOAT_EQ(25.0f / 100.0f, params.GetVectorParam(Vector("zentro_4LightAtten0")).w) << row.what;
        EXPECT_FLOAT_EQ(1.5f, params.GetVectorParam(Vector("zentro_4LightPosX0")).y) << row.what;
        EXPECT_EQ(Vector4f(0, 0, 0, 0), params.GetVectorParam(Vector("_LightColor0"))) << row.what << ": no main light";

        for (Light* light : lights)
        {
            GameObject* owner = light->GetGameObject();
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), owner));
            DestroyObjectImmediately(owner);
        }
    }
    // Without vertex lights the keyword goes off again.
    FindVisibleLights();
    SetupForwardBaseLights(m_Device, Select(UnitBoxAt(Vector3f(0, 0, 0)), 2));
    EXPECT_FALSE(IsShaderKeywordEnabled(ShaderKeyword::Create("VERTEXLIGHT_ON")));
}

// How single lights are placed: by kind, render mode, cookie, lightmapping and view.
TEST_F(LightSelectionTest, MainPixelVertexAndSHPlacement)
{
    auto* cookie = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    m_Objects.push_back(cookie);
    const TransformInfo box = UnitBoxAt(Vector3f(0, 0, 0));

    // A directional light is the main light, not a per-pixel one.
    Light* sun = MakeLight("sun", kLightDirectional, Vector3f(0, 5, 0), 1.0f, Vector3f(0, -1, 0));
    FindVisibleLights();
    {
        const ForwardLightsBlock& block = Select(box, 4);
        EXPECT_EQ(sun, block.mainLight);
        EXPECT_EQ(0, block.addLightCount + block.vertexLightCount);
    }
    // With a cookie it is never the main light: a per-pixel candidate instead.
    sun->SetCookie(PPtr<Texture>(cookie));
    FindVisibleLights();
    {
        const ForwardLightsBlock& block = Select(box, 4);
        EXPECT_EQ(nullptr, block.mainLight);
        EXPECT_EQ((std::vector<Light*>{sun}), Lights(block));
        EXPECT_EQ(1, block.addLightCount);
    }
    sun->SetCookie(PPtr<Texture>());

    // A force-pixel light is per-pixel with a pixel light count of 0, unless the sub-shader has no
    // additive pass; then it is a vertex light.
    Light* important = MakeLight("important", kLightPoint, Vector3f(1.5f, 0, 0), 1.0f);
    important->SetRenderMode(1);
    FindVisibleLights();
    EXPECT_EQ(1, Select(box, 0).addLightCount);
    {
        const ForwardLightsBlock& block = Select(box, 0, false, true);
        EXPECT_EQ(0, block.addLightCount);
        EXPECT_EQ((std::vector<Light*>{important}), Lights(block));
    }
    // A lightmapped object: its real-time-only lights are still per-pixel, nothing goes to vertex
    // lights or the SH beyond the ambient term.
    MakeLight("other", kLightPoint, Vector3f(-1.5f, 0, 0), 0.5f);
    FindVisibleLights();
    {
        const ForwardLightsBlock& block = Select(box, 1, true, false, ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
        EXPECT_EQ(1, block.addLightCount);
        EXPECT_EQ(0, block.vertexLightCount);
        EXPECT_EQ(important, block.GetLights()[0]);
        EXPECT_FLOAT_EQ(0.2f * 3.5449078f, block.sh[1]);
        for (int i = 3; i < 27; ++i)
            EXPECT_EQ(0.0f, block.sh[i]) << i;
    }
    // Not lightmapped, the weaker light goes to the vertex lights instead.
    EXPECT_EQ(1, Select(box, 1).vertexLightCount);
}

// Lights that cannot reach the view or the object are left out.
TEST_F(LightSelectionTest, VisibleLightsAndObjectOverlap)
{
    // A spot light shining away from the camera from 35 units ahead of it: its bounding sphere reaches
    // into the view, but its whole cone lies beyond the far plane (30).
    Light* beyond = MakeLight("beyond", kLightSpot, Vector3f(0, 0, 25), 1.0f, Vector3f(0, 0, 1));
    beyond->SetRenderMode(1);
    // A spot light beside the box shining at it, and one shining away from it.
    Light* towards = MakeLight("towards", kLightSpot, Vector3f(3, 0, 0), 1.0f, Vector3f(-1, 0, 0));
    Light* away = MakeLight("away", kLightSpot, Vector3f(3, 0, 0), 1.0f, Vector3f(1, 0, 0));
    // A point light too far for its range; one whose culling mask misses the object's layer.
    Light* far = MakeLight("far", kLightPoint, Vector3f(0, 12, 0), 1.0f);
    Light* masked = MakeLight("masked", kLightPoint, Vector3f(1, 0, 0), 1.0f);
    masked->SetCullingMask(2u);
    // Area lights only bake.
    MakeLight("area", kLightArea, Vector3f(1, 0, 0), 1.0f);
    FindVisibleLights();

    const std::vector<VisibleLight>& visible = GetLightManager().GetVisibleLights();
    ASSERT_EQ(5u, visible.size()) << "every light but the area light";
    EXPECT_EQ(beyond, visible[0].light);
    EXPECT_FALSE(visible[0].inView) << "beyond the far plane";
    EXPECT_TRUE(visible[1].inView);
    EXPECT_NEAR(visible[1].bounds.GetCenter().x, 3.0f - 5.0f, 1e-4f) << "the box around the cone";

    size_t first = 0;
    const int32_t count = GetLightManager().SelectObjectLights(UnitBoxAt(Vector3f(0, 0, 0)), 1u, m_Scratch, false, &first);
    ASSERT_EQ(1, count);
    EXPECT_EQ(towards, reinterpret_cast<const LightImportance*>(m_Scratch.At(first))->light);
    (void)away;
    (void)far;
    // A force-pixel light out of view is dropped rather than drawn.
    size_t inCone = 0;
    EXPECT_EQ(1, GetLightManager().SelectObjectLights(UnitBoxAt(Vector3f(0, 0, 28)), 1u, m_Scratch, false, &inCone));
    const ForwardLightsBlock& block = Select(UnitBoxAt(Vector3f(0, 0, 28)), 0);
    EXPECT_EQ(0, block.addLightCount + block.vertexLightCount);
}

// The SH of a directional light against the real spherical-harmonics basis written with sqrt(pi),
// and the packing into the seven device vectors with the cosine lobe's band factors 1, 2/3, 1/4.
TEST_F(LightSelectionTest, SphericalHarmonicsMatchThePublishedBasis)
{
    const Vector3f towardsLight = Normalize(Vector3f(1, 2, 3));
    Light* sun = MakeLight("sun", kLightDirectional, Vector3f(0, 0, 0), 0.5f, -towardsLight);
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1));
    float sh[27] = {};
    LightManager::AddLightToSH(UnitBoxAt(Vector3f(0, 0, 0)), *sun, sh, 0.75f);

    const double x = towardsLight.x, y = towardsLight.y, z = towardsLight.z;
    const double rootPi = std::sqrt(kPi);
    const double basis[9] = {1 / (2 * rootPi),
                             -std::sqrt(3.0) / (2 * rootPi) * y,
                             std::sqrt(3.0) / (2 * rootPi) * z,
                             -std::sqrt(3.0) / (2 * rootPi) * x,
                             std::sqrt(15.0) / (2 * rootPi) * x * y,
                             -std::sqrt(15.0) / (2 * rootPi) * y * z,
                             std::sqrt(5.0) / (4 * rootPi) * (3 * z * z - 1),
                             -std::sqrt(15.0) / (2 * rootPi) * x * z,
                             std::sqrt(15.0) / (4 * rootPi) * (x * x - y * y)};
    const double color[3] = {1.0 * 0.5, 0.5 * 0.5, 0.25 * 0.5};
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(basis[i] * color[c] * 2 * 0.75 * 2.956793, sh[3 * i + c], 2e-6) << "coefficient " << i << " " << c;

    SetSHParameters(m_Device, sh);
    const BuiltinShaderParamValues& params = m_Device.GetBuiltinParamValues();
    const double band1 = std::sqrt(3.0) / (2 * rootPi) * 2.0 / 3.0;
    const double band2 = std::sqrt(15.0) / (2 * rootPi) / 4.0;
    const double band2z = std::sqrt(5.0) / (4 * rootPi) * 3.0 / 4.0;
    const double band2xy = std::sqrt(15.0) / (4 * rootPi) / 4.0;
    const char* const names[3][2] = {{"zentro_SHAr", "zentro_SHBr"}, {"zentro_SHAg", "zentro_SHBg"}, {"zentro_SHAb", "zentro_SHBb"}};
    for (int c = 0; c < 3; ++c)
    {
        auto C = [&](int i) { return static_cast<double>(sh[3 * i + c]); };
        const Vector4f a = params.GetVectorParam(Vector(names[c][0]));
        const Vector4f b = params.GetVectorParam(Vector(names[c][1]));
        EXPECT_NEAR(-band1 * C(3), a.x, 1e-6) << c;
        EXPECT_NEAR(-band1 * C(1), a.y, 1e-6) << c;
        EXPECT_NEAR(band1 * C(2), a.z, 1e-6) << c;
        EXPECT_NEAR(C(0) / (2 * rootPi) - band2z / 3.0 * C(6), a.w, 1e-6) << c;
        EXPECT_NEAR(band2 * C(4), b.x, 1e-6) << c;
        EXPECT_NEAR(-band2 * C(5), b.y, 1e-6) << c;
        EXPECT_NEAR(band2z * C(6), b.z, 1e-6) << c;
        EXPECT_NEAR(-band2 * C(7), b.w, 1e-6) << c;
        EXPECT_NEAR(band2xy * C(8), params.GetVectorParam(Vector("zentro_SHC"))[c], 1e-6) << c;
    }
    EXPECT_EQ(1.0f, params.GetVectorParam(Vector("zentro_SHC")).w);
}

// The light texture matrices take known world points to known texture coordinates.
TEST_F(LightSelectionTest, TextureMatricesOfPointSpotAndCookieLights)
{
    auto* cookie = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    m_Objects.push_back(cookie);
    const Vector3f position(1, 2, 3);
    Light* point = MakeLight("point", kLightPoint, position, 1.0f);
    point->SetRange(4.0f);
    Light* spot = MakeLight("spot", kLightSpot, position, 1.0f, Vector3f(0, 0, 1));
    spot->SetRange(4.0f);
    spot->SetSpotAngle(90.0f);
    Light* sun = MakeLight("sun", kLightDirectional, position, 1.0f, Vector3f(0, 0, 1));
    sun->SetCookie(PPtr<Texture>(cookie));
    EXPECT_EQ(kLightTexturePoint, point->GetLightTextureKind());
    EXPECT_EQ(kLightTextureSpot, spot->GetLightTextureKind());
    EXPECT_EQ(kLightTextureDirectionalCookie, sun->GetLightTextureKind());

    auto apply = [](const Light& light, const Vector3f& world) {
        Matrix4x4f m;
        m.SetIdentity();
        light.ComputeTextureMatrix(light.GetWorldToLightMatrix(), m);
        const float v[4] = {world.x, world.y, world.z, 1.0f};
        Vector4f out(0, 0, 0, 0);
        for (int r = 0; r < 4; ++r)
            out[r] = m.Get(r, 0) * v[0] + m.Get(r, 1) * v[1] + m.Get(r, 2) * v[2] + m.Get(r, 3) * v[3];
        return out;
    };
    // Point: offsets over the range.
    const Vector4f p = apply(*point, position + Vector3f(2, 0, 0));
    EXPECT_NEAR(0.5f, p.x, 1e-5f);
    EXPECT_NEAR(0.0f, p.y, 1e-5f);
    // Spot with a 90 degree cone: a point on the cone's edge at depth 2 maps to xy / w = 0.5, and its
    // squared distance over the range squared stays in xyz.
    const Vector4f s = apply(*spot, position + Vector3f(2, 0, 2));
    EXPECT_NEAR(0.5f, s.x / s.w, 1e-5f);
    EXPECT_NEAR(0.0f, s.y / s.w, 1e-5f);
    EXPECT_NEAR(8.0f / 16.0f, s.x * s.x + s.y * s.y + s.z * s.z, 1e-5f);
    // Directional cookie: world x over the cookie size (10) around the texture's centre.
    const Vector4f d = apply(*sun, position + Vector3f(2.5f, -5, 7));
    EXPECT_NEAR(0.75f, d.x, 1e-5f);
    EXPECT_NEAR(0.0f, d.y, 1e-5f);
    EXPECT_NEAR(0.0f, d.z, 1e-5f);

    // The forward add keyword of each: only its own among the five.
    const char* const keywords[5] = {"SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE"};
    const struct
    {
        Light* light;
        const char* keyword;
    } rows[] = {{point, "POINT"}, {spot, "SPOT"}, {sun, "DIRECTIONAL_COOKIE"}};
    for (const auto& row : rows)
    {
        row.light->SetLightKeyword();
        for (const char* keyword : keywords)
            EXPECT_EQ(std::string(keyword) == row.keyword, IsShaderKeywordEnabled(ShaderKeyword::Create(keyword)))
                << row.keyword << " " << keyword;
    }
}

// Culling planes from the camera's matrix when it is a perspective seen from the camera (an
// off-centre one included); a custom projection whose apex lies elsewhere is replaced by the
// camera's own projection.
TEST_F(LightSelectionTest, LightCullingPlanesComeFromAnOrdinaryProjection)
{
    const Matrix4x4f ordinary = m_Camera->GetProjectionMatrix();
    Matrix4x4f offCentre = ordinary;
    offCentre.Get(0, 2) += 0.3f;
    Matrix4x4f shifted = ordinary;
    shifted.Translate(Vector3f(0.5f, 0, 0));
    const struct
    {
        const char* what;
        const Matrix4x4f& projection;
        const Matrix4x4f& planesFrom;
    } rows[] = {
        {"ordinary", ordinary, ordinary},
        {"off-centre, apex at the camera: kept", offCentre, offCentre},
        {"apex moved: replaced", shifted, ordinary},
    };
    for (const auto& row : rows)
    {
        m_Camera->SetProjectionMatrix(row.projection);
        Matrix4x4f worldToClip = row.planesFrom;
        worldToClip.MultiplyInPlace(m_Camera->GetWorldToCameraMatrix());
        Plane expected[6];
        ExtractProjectionPlanes(worldToClip, expected);
        LightCullData data;
        FillLightCullData(*m_Camera, Vector3f(0, 0, -10), data);
        EXPECT_EQ(m_Camera, data.camera);
        EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, 1), data.viewDirection, 1e-6f)) << row.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(CompareApproximately(expected[i].normal, data.cullingPlanes[i].normal, 1e-5f) &&
                        std::fabs(expected[i].d - data.cullingPlanes[i].d) < 1e-4f)
                << row.what << ": plane " << i;
        // Near and far from the view direction and the clip distances: z = -10 + 0.3 and z = -10 + 30.
        EXPECT_NEAR(data.cullingPlanes[4].GetDistanceToPoint(Vector3f(0, 0, -9.7f)), 0.0f, 1e-4f) << row.what;
        EXPECT_NEAR(data.cullingPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 20.0f)), 0.0f, 1e-4f) << row.what;
    }
    // The rows are told apart: the moved apex's own planes differ from the ordinary ones.
    Matrix4x4f shiftedClip = shifted;
    shiftedClip.MultiplyInPlace(m_Camera->GetWorldToCameraMatrix());
    Plane own[6], ordinaryPlanes[6];
    ExtractProjectionPlanes(shiftedClip, own);
    Matrix4x4f ordinaryClip = ordinary;
    ordinaryClip.MultiplyInPlace(m_Camera->GetWorldToCameraMatrix());
    ExtractProjectionPlanes(ordinaryClip, ordinaryPlanes);
    EXPECT_GT(std::fabs(own[0].d - ordinaryPlanes[0].d), 0.01f);

    // An orthographic camera gets the planes of its own box.
    m_Camera->SetOrthographic(true);
    m_Camera->SetOrthographicSize(5.0f);
    Matrix4x4f box;
    box.SetOrtho(-5.0f * m_Camera->GetAspect(), 5.0f * m_Camera->GetAspect(), -5.0f, 5.0f, m_Camera->GetNear(), m_Camera->GetFar());
    box.MultiplyInPlace(m_Camera->GetWorldToCameraMatrix());
    Plane expected[6];
    ExtractProjectionPlanes(box, expected);
    LightCullData data;
    FillLightCullData(*m_Camera, Vector3f(0, 0, -10), data);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(CompareApproximately(expected[i].normal, data.cullingPlanes[i].normal, 1e-5f) &&
                    std::fabs(expected[i].d - data.cullingPlanes[i].d) < 1e-4f)
            << "orthographic plane " << i;
    EXPECT_NEAR(data.cullingPlanes[0].GetDistanceToPoint(Vector3f(-5.0f * m_Camera->GetAspect(), 0, 0)), 0.0f, 1e-4f);
}

// The forward light block is its declared size plus one pointer (8 bytes here) per listed light,
// and blocks follow one another in the light data.
TEST_F(LightSelectionTest, ForwardBlocksAreSizedFromTheirDeclaration)
{
    static_assert(sizeof(Light*) == 8);
    EXPECT_EQ(sizeof(ForwardLightsBlock) + 3 * sizeof(Light*), ForwardLightsBlock::SizeWithLights(3));
    for (int i = 0; i < 3; ++i)
        MakeLight(("point" + std::to_string(i)).c_str(), kLightPoint, Vector3f(1.5f, 0, 0), 1.0f + i);
    FindVisibleLights();
    GrowableBuffer data(64); // small: it grows, and offsets stay valid
    GrowableBuffer scratch(16);
    const TransformInfo box = UnitBoxAt(Vector3f(0, 0, 0));
    LightManager& manager = GetLightManager();
    const size_t first = manager.SetupForwardObjectLights(box, 1u, false, false, false, 1, false, ColorRGBAf(), data, scratch);
    const size_t second = manager.SetupForwardObjectLights(box, 1u, false, false, false, 3, false, ColorRGBAf(), data, scratch);
    const auto* a = reinterpret_cast<const ForwardLightsBlock*>(data.At(first));
    EXPECT_EQ(3, a->addLightCount + a->vertexLightCount);
    EXPECT_EQ(first + ForwardLightsBlock::SizeWithLights(3), second);
    const auto* b = reinterpret_cast<const ForwardLightsBlock*>(data.At(second));
    EXPECT_EQ(3, b->addLightCount);
    EXPECT_EQ(second + ForwardLightsBlock::SizeWithLights(3), data.GetSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data.At(0)) % 16);

    // The vertex-lit list: at most 8 lights (the device's limit here), the brightest first.
    for (int i = 3; i < 10; ++i)
        MakeLight(("point" + std::to_string(i)).c_str(), kLightPoint, Vector3f(1.5f, 0, 0), 1.0f + i);
    FindVisibleLights();
    data.Rewind(0);
    const size_t list = manager.SetupVertexLitObjectLights(box, 1u, false, data, scratch);
    const auto* vertexLit = reinterpret_cast<const VertexLightsBlock*>(data.At(list));
    ASSERT_EQ(8, vertexLit->lightCount);
    EXPECT_FLOAT_EQ(10.0f, vertexLit->GetLights()[0]->GetIntensity());
    SetupVertexLights(m_Device, vertexLit->lightCount, vertexLit->GetLights());
    EXPECT_EQ(8u, m_Device.CallsOf("SetLight").size());
}
