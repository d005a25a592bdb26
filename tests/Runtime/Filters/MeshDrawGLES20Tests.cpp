// Meshes of the sample Data drawn on the OpenGL ES 2.0 device of a real Mesa context (the Host's
// headless surface): the built-in cube with the built-in default material and the compressed
// sample sphere with the tinted vertex-lit sample material, all loaded through the persistent
// manager. Each mesh's device buffer is made by the mesh itself (the shared buffer, and a buffer of
// the caller's filled by UploadToVBO), drawn with the material's pass into a 64 x 64 target and
// read back; numpy rasterises the same vertices with the same matrices and light as the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "MeshOracle.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "External/shaderlang/Library/Pass.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/ParticleSystem/ParticleRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"
#include "support/GLES20PixelTarget.h"
#include "tests/Runtime/GfxDevice/GLES20Context.h"

namespace
{
constexpr int kSize = GLES20PixelTest::kTargetSize;
constexpr float kPi = 3.14159265358979f;
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

std::vector<std::string>* s_Errors = nullptr;

void CollectErrors(const char* message, const char*, int32_t logType)
{
    if (s_Errors != nullptr && (logType == kLogTypeError || logType == kLogTypeAssert))
        s_Errors->push_back(message);
}

using Target = GLES20PixelTest::PixelTarget;

std::vector<uint8_t> ReadTarget()
{
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    GLES2.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool Near(const uint8_t* a, const uint8_t* b)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > 1)
            return false;
    return true;
}

std::string PixelText(const uint8_t* p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// A 2 x 2 sheet on one quad in the middle of the view (about pixels 23 to 41), read back as the red
// channel: tile 0 puts its opaque corner at the quad's bottom-right (x 39, y 25 with y up), tile 3
// at its top-left (x 25, y 39), and nothing is drawn outside the quad.
void ExpectSheetTiles(const std::vector<uint8_t>& tile0, const std::vector<uint8_t>& tile3)
{
    auto at = [](const std::vector<uint8_t>& read, int x, int y) { return read[static_cast<size_t>(y * kSize + x) * 4]; };
    EXPECT_GT(at(tile0, 39, 25), 150) << PixelText(&tile0[static_cast<size_t>(25 * kSize + 39) * 4]);
    EXPECT_LT(at(tile0, 25, 39), 40);
    EXPECT_GT(at(tile3, 25, 39), 150) << PixelText(&tile3[static_cast<size_t>(39 * kSize + 25) * 4]);
    EXPECT_LT(at(tile3, 39, 25), 40);
    for (const auto* read : {&tile0, &tile3})
    {
        EXPECT_EQ(at(*read, 5, 5), 0);
        EXPECT_EQ(at(*read, 50, 32), 0);
    }
}

// The read-back against numpy's image: every pixel within 1 per channel, except where a triangle
// edge passes within a pixel of the centre between differing colours; there the pixel may show
// any colour of its 3 x 3 neighbourhood in the reference.
::testing::AssertionResult MatchesReference(const std::vector<uint8_t>& read, const std::vector<uint8_t>& expected,
                                            const std::string& ambiguous)
{
    if (read.size() != expected.size() || ambiguous.size() != read.size() / 4)
        return ::testing::AssertionFailure() << "reference of " << expected.size() << " bytes and "
                                             << ambiguous.size() << " flags for " << read.size() << " bytes read";
    int mismatches = 0;
    std::ostringstream report;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const size_t at = static_cast<size_t>(y * kSize + x);
            const uint8_t* pixel = &read[at * 4];
            bool matched = Near(pixel, &expected[at * 4]);
            for (int dy = -1; !matched && ambiguous[at] == '1' && dy <= 1; ++dy)
                for (int dx = -1; !matched && dx <= 1; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize)
                        matched = Near(pixel, &expected[static_cast<size_t>(ny * kSize + nx) * 4]);
                }
            if (!matched && mismatches++ < 12)
                report << "\n  pixel (" << x << ", " << y << "): read " << PixelText(pixel) << ", numpy "
                       << PixelText(&expected[at * 4]) << (ambiguous[at] == '1' ? " (edge)" : "");
        }
    if (mismatches == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatches << " of " << kSize * kSize << " pixels differ" << report.str();
}

void AppendMatrix(std::ostringstream& out, const Matrix4x4f& matrix)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out << FloatText(matrix.Get(row, column)) << " ";
    out << "\n";
}

void AppendVector(std::ostringstream& out, const Vector4f& value)
{
    out << FloatText(value.x) << " " << FloatText(value.y) << " " << FloatText(value.z) << " " << FloatText(value.w)
        << "\n";
}

// The engine's classes with the mesh, shader, material and script-mapper classes, the OpenGL ES 2.0
// device current with the test's framebuffer as its screen, a persistent manager that finds the
// sample Data's files as the player does, and the engine's errors collected.
class MeshDrawGLES20 : public ::testing::Test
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
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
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

        m_Target = std::make_unique<Target>();
        ASSERT_TRUE(m_Target->IsComplete());
        SetGLES20MainFramebuffer(static_cast<int32_t>(m_Target->Framebuffer()));
        m_Device->InvalidateState();
        m_Device->SetViewport(0, 0, kSize, kSize);

        // The built-in "white" texture that a material's empty main texture samples: one white
        // texel of the device's own. It must be in place before materials load.
        m_White = m_Device->CreateTextureID();
        const uint8_t white[4] = {255, 255, 255, 255};
        m_Device->UploadTexture2D(m_White, kTexDim2D, white, 4, 1, 1, 4, 1, 0, 0, 0, 0);
        m_Device->GetBuiltinParamValues().GetTexEnvParam(0).SetTexture(m_White, kTexDim2D, nullptr, nullptr);

        m_PreviousDirectory = GetCurrentDirectory();
        SetCurrentDirectory(kDataFolder);
        m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kDataFolder + "/zentro default resources");
        GetBuiltinResourceManager().InitializeResources();
    }

    void TearDown() override
    {
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectory(m_PreviousDirectory);
        for (int32_t classID : {Zentro::Material::kClassID, ScriptMapper::kClassID, Object::kClassID})
        {
            std::vector<Object*> alive;
            Object::FindAllDerivedObjects(classID, &alive, false);
            for (Object* object : alive)
                Object::DestroyObject(object);
        }
        SetManagerSlot(kScriptMapperSlot, nullptr);
        m_Manager.reset();
        SetLogCallback(nullptr, false);
        s_Errors = nullptr;
        Shader::Cleanup();
        if (m_Device != nullptr)
        {
            m_Device->DeleteTexture(m_White);
            DisableAllAttributesGLES20();
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        }
        m_Target.reset();
        SetGfxDevice(nullptr);
        m_Device.reset();
        SetActiveColorSpace(kGammaColorSpace);
        Object::CleanupAllClasses();
    }

    // Further classes a derived fixture's tests need.
    virtual void AddClasses(std::vector<NativeClassRegistration>&) {}

    // The first object of the class with this name in the file's object table (any name when the
    // name is empty), loaded through the persistent manager; path IDs are not assumed.
    Object* LoadByName(const std::string& path, int32_t classID, const std::string& name)
    {
        SerializedFile file;
        if (!file.InitializeFromFile(path, nullptr, 4096, 4, 0, 0))
        {
            ADD_FAILURE() << path << ": " << file.GetErrorDescription();
            return nullptr;
        }
        for (const ObjectTableEntry& entry : file.GetObjectTable())
        {
            if (entry.classID != classID)
                continue;
            Object* object = m_Manager->LoadObject(m_Manager->InstanceIDFromPathAndLocalID(path, entry.pathID));
            auto* named = dynamic_cast<NamedObject*>(object);
            if (object != nullptr && (name.empty() || (named != nullptr && name == named->GetName())))
                return object;
        }
        ADD_FAILURE() << path << " has no object of class " << classID << " named '" << name << "'";
        return nullptr;
    }

    std::unique_ptr<GfxDeviceGLES20> m_Device;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::unique_ptr<Target> m_Target;
    std::vector<std::string> m_Errors;
    std::string m_PreviousDirectory;
    int32_t m_White = 0;
};

// Draws one submesh of the mesh (every one for -1) from the buffer with the pass's channel bindings.
void DrawSubMeshes(const Mesh& mesh, VBO& vbo, const ChannelBindings& bindings, uint32_t missing, int submesh)
{
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& sub = mesh.GetSubMeshes()[i];
        if (submesh < 0 || static_cast<size_t>(submesh) == i)
            vbo.DrawVBO(bindings, sub.firstByte, sub.indexCount, sub.isTriStrip != 0, sub.triangleCount,
                        sub.firstVertex, sub.vertexCount, missing);
    }
}

// The numbers the numpy rasteriser reads (mesh_oracle.py raster).
std::string RasterInput(const Matrix4x4f& world, const Matrix4x4f& view, const Matrix4x4f& projection,
                        const Vector4f& lightDirection, const Vector4f& lightColor, const Vector4f& ambient,
                        const Vector4f& color, const std::vector<Vector3f>& positions,
                        const std::vector<Vector3f>& normals, const Mesh::TriangleList& triangles)
{
    std::ostringstream numbers;
    numbers << kSize << "\n";
    AppendMatrix(numbers, world);
    AppendMatrix(numbers, view);
    AppendMatrix(numbers, projection);
    for (const Vector4f& value : {lightDirection, lightColor, ambient, color})
        AppendVector(numbers, value);
    numbers << positions.size() << "\n";
    for (size_t v = 0; v < positions.size(); ++v)
        numbers << FloatText(positions[v].x) << " " << FloatText(positions[v].y) << " " << FloatText(positions[v].z)
                << " " << FloatText(normals[v].x) << " " << FloatText(normals[v].y) << " " << FloatText(normals[v].z)
                << "\n";
    numbers << triangles.size() << "\n";
    for (uint32_t index : triangles)
        numbers << index << " ";
    numbers << "\n";
    return numbers.str();
}

// One mesh with one material: where both come from, the light and what the pass makes of it.
struct DrawRow
{
    const char* label;
    const char* meshFile; // null: the built-in resources
    const char* meshName;
    const char* materialFile; // null: the built-in resources
    const char* materialName;
    bool directionalLight; // else only the ambient light
    float primaryScale; // the pass's factor on the lit colour (the vertex-lit combine doubles it)
    int submesh; // the one drawn, -1 for all
    float turn; // degrees about y added to the common rotation
    size_t shades; // distinct colours numpy's image shows
};

const DrawRow kDrawRows[] = {
    // Per-pixel diffuse lighting: three faces in three shades, so normals and faces are checked.
    {"built-in cube, built-in default material", nullptr, "Cube.fbx", nullptr, "Default-Diffuse.mat", true, 1.0f, -1,
     0.0f, 3},
    // The compressed sample sphere with the fixed-function vertex-lit pass, ambient light only:
    // texture * primary doubled, primary = ambient * _Color.
    {"compressed sample sphere, tinted vertex-lit material", "sharedassets0.assets", "Sphere Compressed 2",
     "sharedassets0.assets", "Tinted VertexLit", false, 2.0f, -1, 0.0f, 1},
    // The sample mesh whose strip (two units tall, facing +z) and list (the lower unit, facing -z)
    // submeshes share its vertices: each drawn alone from the offset its record gives, seen from
    // its front side.
    {"strip submesh of the sample mesh", "sharedassets0.assets", "Strip And List", "sharedassets0.assets",
     "Tinted VertexLit", false, 2.0f, 0, 180.0f, 1},
    {"list submesh of the sample mesh", "sharedassets0.assets", "Strip And List", "sharedassets0.assets",
     "Tinted VertexLit", false, 2.0f, 1, 0.0f, 1},
};

TEST_F(MeshDrawGLES20, SampleMeshesDrawnWithSampleMaterialsCoverWhatNumpyRasterises)
{
    ConsoleCapture console;
    auto* mapper = static_cast<ScriptMapper*>(LoadByName("mainData", ScriptMapper::kClassID, ""));
    ASSERT_NE(nullptr, mapper) << console.Take();
    SetManagerSlot(kScriptMapperSlot, mapper);
    std::vector<std::pair<Mesh*, Zentro::Material*>> loaded;
    for (const DrawRow& row : kDrawRows)
    {
        Object* mesh = row.meshFile == nullptr ? GetBuiltinResourceManager().GetResource(Mesh::kClassID, row.meshName)
                                               : LoadByName(row.meshFile, Mesh::kClassID, row.meshName);
        Object* material = row.materialFile == nullptr
                               ? GetBuiltinMaterial(row.materialName)
                               : LoadByName(row.materialFile, Zentro::Material::kClassID, row.materialName);
        loaded.emplace_back(dynamic_cast<Mesh*>(mesh), dynamic_cast<Zentro::Material*>(material));
    }
    const std::string output = console.Take();
    EXPECT_EQ(10202, FindBuiltinResourceIdentifier("Mesh", "Cube.fbx"));

    // Known matrices: each mesh tilted and spun (plus its row's turn) so that three faces of the
    // cube show, 3 units in front of the camera, under a 60 degree perspective.
    Matrix4x4f view, projection;
    const float tilt = 25.0f * kPi / 360.0f;
    // The view a camera at (0, 0, -3) looking along world +z gives: its world-to-local matrix
    // mirrored in z (the eye looks down its negative z axis), which makes the meshes' clockwise
    // front faces the device's front faces.
    view.SetScale(Vector3f(1, 1, -1));
    view.Translate(Vector3f(0, 0, 3));
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // A directional light from above, the right and behind the camera.
    const Vector4f lightDirection(0.3f, 0.8f, -0.52f, 0.0f);
    const float length = std::sqrt(lightDirection.x * lightDirection.x + lightDirection.y * lightDirection.y +
                                   lightDirection.z * lightDirection.z);
    const Vector4f toLight(lightDirection.x / length, lightDirection.y / length, lightDirection.z / length, 0);
    const float ambient[4] = {0.2f, 0.25f, 0.3f, 1.0f};
    int lightPosIndex = -1, lightColorIndex = -1;
    ASSERT_TRUE(LookupBuiltinVector("_WorldSpaceLightPos0", &lightPosIndex));
    ASSERT_TRUE(LookupBuiltinVector("_LightColor0", &lightColorIndex));

    for (size_t r = 0; r < std::size(kDrawRows); ++r)
    {
        const DrawRow& row = kDrawRows[r];
        SCOPED_TRACE(row.label);
        Matrix4x4f world;
        const float spin = (35.0f + row.turn) * kPi / 360.0f;
        Quaternionf rotation(std::sin(tilt), 0, 0, std::cos(tilt));
        rotation *= Quaternionf(0, std::sin(spin), 0, std::cos(spin));
        world.SetTR(Vector3f(0.1f, -0.05f, 0), rotation);
        Mesh* mesh = loaded[r].first;
        Zentro::Material* material = loaded[r].second;
        ASSERT_NE(nullptr, mesh) << output;
        ASSERT_NE(nullptr, material) << output;
        ASSERT_TRUE(material->GetShader() != nullptr && material->GetShader()->IsSupported()) << output;

        // What numpy is given is checked against the shape the data builder made, so both sides
        // cannot agree on a wrongly read mesh: the unit cube's 24 vertices lie on its faces with
        // their face's normal, the sphere's at radius 0.5.
        Mesh::TriangleList triangles;
        ASSERT_TRUE(mesh->GetTriangles(triangles, row.submesh));
        const VertexData& vertexData = mesh->GetVertexData();
        const auto* normalBytes = static_cast<const uint8_t*>(vertexData.GetChannelPointer(kShaderChannelNormal));
        ASSERT_NE(nullptr, normalBytes);
        std::vector<Vector3f> positions, normals;
        const bool cube = std::string(row.meshName) == "Cube.fbx";
        if (cube)
        {
            ASSERT_EQ(24u, mesh->GetVertexCount());
            ASSERT_EQ(36u, triangles.size());
        }
        for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v)
        {
            Vector3f position = mesh->GetPosition(v), normal;
            std::memcpy(&normal,
                        normalBytes + static_cast<size_t>(v) * vertexData.GetChannelStride(kShaderChannelNormal),
                        sizeof(normal));
            if (cube)
            {
                int unitAxes = 0;
                for (int axis = 0; axis < 3; ++axis)
                {
                    EXPECT_EQ(0.5f, std::fabs(position[axis])) << "vertex " << v;
                    unitAxes += std::fabs(normal[axis]) == 1.0f ? 1 : 0;
                }
                EXPECT_EQ(1, unitAxes) << "vertex " << v << ": a face normal";
                EXPECT_EQ(0.5f, Dot(position, normal)) << "vertex " << v << " lies on its face";
            }
            else if (std::string(row.meshName).find("Sphere") != std::string::npos)
            {
                EXPECT_NEAR(0.5f, Magnitude(position), 1e-3f) << "vertex " << v;
            }
            positions.push_back(position);
            normals.push_back(normal);
        }

        const Vector4f lightColor = row.directionalLight ? Vector4f(0.6f, 0.5f, 0.4f, 1.0f) : Vector4f(0, 0, 0, 1);
        m_Device->GetBuiltinParamValues().SetVectorParam(lightPosIndex, toLight);
        m_Device->GetBuiltinParamValues().SetVectorParam(lightColorIndex, lightColor);
        m_Device->DisableLights(0);
        m_Device->SetAmbient(ambient);
        m_Device->SetProjectionMatrix(projection);
        m_Device->SetViewMatrix(view.GetPtr());
        m_Device->SetWorldMatrix(world.GetPtr());

        const ColorRGBAf color = material->GetColor(FastPropertyName::Init("_Color"));
        const float s = row.primaryScale;
        const std::string reference = RunMeshOracle(
            "raster", RasterInput(world, view, projection, lightDirection, lightColor * s,
                                  Vector4f(ambient[0] * s, ambient[1] * s, ambient[2] * s, ambient[3]),
                                  Vector4f(color.r, color.g, color.b, color.a), positions, normals, triangles));
        const size_t newline = reference.find('\n');
        ASSERT_NE(std::string::npos, newline) << reference;
        const std::vector<uint8_t> expected = FromHex(reference.substr(0, newline));
        std::string ambiguous = reference.substr(newline + 1);
        while (!ambiguous.empty() && (ambiguous.back() == '\n' || ambiguous.back() == '\r'))
            ambiguous.pop_back();
        ASSERT_EQ(static_cast<size_t>(kSize * kSize * 4), expected.size());

        // The reference is not blank: the mesh covers a good part of the target.
        size_t covered = 0;
        std::vector<uint32_t> shades;
        for (size_t at = 0; at < expected.size(); at += 4)
            if (expected[at + 3] != 0)
            {
                ++covered;
                const uint32_t shade = expected[at] | expected[at + 1] << 8 | expected[at + 2] << 16;
                if (std::find(shades.begin(), shades.end(), shade) == shades.end())
                    shades.push_back(shade);
            }
        EXPECT_GT(covered, 100u);
        EXPECT_LT(covered, 2400u);
        EXPECT_EQ(row.shades, shades.size());

        // The shared buffer, made when the mesh loaded on the main thread, brought up to date for
        // the pass's channels; then a buffer of the test's filled through UploadToVBO. Both draw
        // what numpy rasterises.
        for (const bool shared : {true, false})
        {
            SCOPED_TRACE(shared ? "GetSharedVBO" : "UploadToVBO");
            m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            const ChannelBindings* bindings = material->SetPass(0);
            ASSERT_NE(nullptr, bindings);
            const uint32_t wanted = bindings->sourceMap;
            EXPECT_EQ(kVertexMaskVertex | kVertexMaskNormal | kVertexMaskUV0, wanted) << "the pass's inputs";
            uint32_t lacking = ~0u;
            VBO* vbo = nullptr;
            if (shared)
            {
                EXPECT_NE(nullptr, mesh->GetVBOForTests()) << "made at load";
                vbo = mesh->GetSharedVBO(wanted, lacking);
                ASSERT_EQ(mesh->GetVBOForTests(), vbo);
            }
            else
            {
                vbo = m_Device->CreateVBO();
                ASSERT_TRUE(mesh->UploadToVBO(*vbo, wanted, lacking));
            }
            ASSERT_NE(nullptr, vbo);
            EXPECT_EQ(0u, lacking);
            DrawSubMeshes(*mesh, *vbo, *bindings, lacking, row.submesh);
            const std::vector<uint8_t> read = ReadTarget();
            if (!shared)
                m_Device->DeleteVBO(vbo);
            EXPECT_TRUE(MatchesReference(read, expected, ambiguous));
        }
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    }
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front() << "\n" << output;
}

// The same cube and built-in material, now placed in a scene: a camera, a directional light and a
// mesh renderer on game objects, with render settings' ambient light. The camera loop runs as the
// player runs it (renderers registered, then every camera culled and rendered) with the render loop
// the player installs; the frame read back matches numpy's image of the camera's view.
class ForwardLoopGLES20 : public MeshDrawGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        const NativeClassRegistration added[] = {
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
            {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {RenderSettings::kClassID, &RenderSettings::RegisterClassInfo, &RenderSettings::InitializeClass, nullptr},
            {Light::kClassID, &Light::RegisterClassInfo, &Light::InitializeClass, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
            {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
        };
        all.insert(all.end(), std::begin(added), std::end(added));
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
        auto* gameObject =
            static_cast<Zentro::GameObject*>(Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Add<Transform>(gameObject);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    void TearDown() override
    {
        SetCameraRenderLoopFunction(nullptr);
        for (Zentro::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        for (int32_t slot : {kRenderSettingsSlot, kSceneSlot, kRenderManagerSlot, kQualitySettingsSlot})
        {
            GameManager* manager = GetManagerSlotPointer(slot);
            SetManagerSlot(slot, nullptr);
            if (manager != nullptr)
                Object::DestroyObject(manager);
        }
        // The generated textures go with every object at the end: the next test makes them again.
        BuiltinTextures::Forget();
        MeshDrawGLES20::TearDown();
    }

    template <class T>
    T* MakeManager(int32_t slot)
    {
        auto* manager = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        manager->Reset();
        SetManagerSlot(slot, manager);
        return manager;
    }

    std::vector<Zentro::GameObject*> m_GameObjects;
};

TEST_F(ForwardLoopGLES20, ACubeLitByADirectionalLightThroughTheCameraLoopMatchesNumpy)
{
    ConsoleCapture console;
    auto* mapper = static_cast<ScriptMapper*>(LoadByName("mainData", ScriptMapper::kClassID, ""));
    ASSERT_NE(nullptr, mapper) << console.Take();
    SetManagerSlot(kScriptMapperSlot, mapper);
    auto* mesh = dynamic_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::kClassID, "Cube.fbx"));
    auto* material = dynamic_cast<Zentro::Material*>(GetBuiltinMaterial("Default-Diffuse.mat"));
    ASSERT_NE(nullptr, mesh) << console.Take();
    ASSERT_NE(nullptr, material) << console.Take();
    ASSERT_TRUE(material->GetShader() != nullptr && material->GetShader()->IsSupported());

    auto* renderManager = MakeManager<RenderManager>(kRenderManagerSlot);
    renderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
    auto* scene = MakeManager<Zentro::Scene>(kSceneSlot);
    scene->OnLoadedOrCreated(kCreatedAtRuntime);
    auto* settings = MakeManager<RenderSettings>(kRenderSettingsSlot);
    settings->SetFog(false);
    // The device gets half the ambient colour.
    settings->SetAmbientLight(ColorRGBAf(0.4f, 0.5f, 0.6f, 1.0f));
    const Vector4f deviceAmbient(0.2f, 0.25f, 0.3f, 0.5f);
    SetCameraRenderLoopFunction(&DoRenderLoop);

    // The camera 3 units behind the origin looking along +z, 60 degrees, over the whole target,
    // clearing to transparent black.
    Zentro::GameObject* eye = MakeGameObject("eye", Vector3f(0, 0, -3), Quaternionf(0, 0, 0, 1));
    Camera* camera = Add<Camera>(eye);
    camera->SetFieldOfView(60.0f);
    camera->SetNearClipPlane(0.3f);
    camera->SetFarClipPlane(100.0f);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));

    // A directional light shining from above, the right and behind the camera: its forward axis
    // points away from the direction towards the light.
    const Vector3f toLight = Normalize(Vector3f(0.3f, 0.8f, -0.52f));
    Zentro::GameObject* sun = MakeGameObject("sun", Vector3f(0, 5, 0), FromToQuaternionSafe(Vector3f(0, 0, 1), -toLight));
    Light* light = Add<Light>(sun);
    light->SetType(kLightDirectional);
    light->SetColor(ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f));
    light->SetIntensity(1.0f);

    // The cube tilted and spun so three faces show.
    const float tilt = 25.0f * kPi / 360.0f;
    const float spin = 35.0f * kPi / 360.0f;
    Quaternionf rotation(std::sin(tilt), 0, 0, std::cos(tilt));
    rotation *= Quaternionf(0, std::sin(spin), 0, std::cos(spin));
    Zentro::GameObject* box = MakeGameObject("box", Vector3f(0.1f, -0.05f, 0), rotation);
    Add<MeshFilter>(box)->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* renderer = Add<MeshRenderer>(box);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Zentro::Material>(material), 0);

    for (Zentro::GameObject* gameObject : m_GameObjects)
        gameObject->Activate();
    EXPECT_EQ(light, FindMainLight());
    EXPECT_EQ(ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f), light->GetFinalColor());

    // One frame as the player runs it.
    Renderer::UpdateAllRenderers();
    renderManager->RenderCameras();
    const std::vector<uint8_t> read = ReadTarget();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    EXPECT_TRUE(IsShaderKeywordEnabled(ShaderKeyword::Create("SHADOWS_OFF"))) << "after the loop";
    EXPECT_FALSE(IsShaderKeywordEnabled(ShaderKeyword::Create("SHADOWS_SCREEN")));

    // numpy's image from matrices built here, not read from the engine.
    Matrix4x4f world, view, projection;
    world.SetTR(Vector3f(0.1f, -0.05f, 0), rotation);
    view.SetScale(Vector3f(1, 1, -1));
    view.Translate(Vector3f(0, 0, 3));
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    Mesh::TriangleList triangles;
    ASSERT_TRUE(mesh->GetTriangles(triangles, -1));
    const VertexData& vertexData = mesh->GetVertexData();
    const auto* normalBytes = static_cast<const uint8_t*>(vertexData.GetChannelPointer(kShaderChannelNormal));
    ASSERT_NE(nullptr, normalBytes);
    std::vector<Vector3f> positions, normals;
    for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v)
    {
        Vector3f normal;
        std::memcpy(&normal, normalBytes + static_cast<size_t>(v) * vertexData.GetChannelStride(kShaderChannelNormal),
                    sizeof(normal));
        positions.push_back(mesh->GetPosition(v));
        normals.push_back(normal);
    }
    const ColorRGBAf color = material->GetColor(FastPropertyName::Init("_Color"));
    const std::string reference =
        RunMeshOracle("raster", RasterInput(world, view, projection, Vector4f(toLight.x, toLight.y, toLight.z, 0),
                                            Vector4f(0.6f, 0.5f, 0.4f, 1.0f), deviceAmbient,
                                            Vector4f(color.r, color.g, color.b, color.a), positions, normals, triangles));
    const size_t newline = reference.find('\n');
    ASSERT_NE(std::string::npos, newline) << reference;
    const std::vector<uint8_t> expected = FromHex(reference.substr(0, newline));
    std::string ambiguous = reference.substr(newline + 1);
    while (!ambiguous.empty() && (ambiguous.back() == '\n' || ambiguous.back() == '\r'))
        ambiguous.pop_back();
    ASSERT_EQ(static_cast<size_t>(kSize * kSize * 4), expected.size());
    size_t covered = 0;
    for (size_t at = 0; at < expected.size(); at += 4)
        covered += expected[at + 3] != 0 ? 1 : 0;
    EXPECT_GT(covered, 100u);
    EXPECT_TRUE(MatchesReference(read, expected, ambiguous));
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front() << "\n" << console.Take();
}

// The queue split: a transparent cube (queue 3000, no depth writes) in front of an opaque one is
// drawn after it and blends over it; drawn first, the opaque cube behind would cover it again.
TEST_F(ForwardLoopGLES20, ATransparentObjectBlendsOverTheOpaqueOneBehindIt)
{
    ConsoleCapture console;
    auto* mapper = static_cast<ScriptMapper*>(LoadByName("mainData", ScriptMapper::kClassID, ""));
    ASSERT_NE(nullptr, mapper) << console.Take();
    SetManagerSlot(kScriptMapperSlot, mapper);
    auto* mesh = dynamic_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::kClassID, "Cube.fbx"));
    auto* opaque = dynamic_cast<Zentro::Material*>(GetBuiltinMaterial("Default-Diffuse.mat"));
    auto* transparent = dynamic_cast<Zentro::Material*>(
        LoadByName("sharedassets0.assets", Zentro::Material::kClassID, "Transparent Diffuse"));
    ASSERT_TRUE(mesh != nullptr && opaque != nullptr && transparent != nullptr) << console.Take();
    EXPECT_EQ(2000, opaque->GetRenderQueue());
    EXPECT_EQ(3000, transparent->GetRenderQueue());

    auto* renderManager = MakeManager<RenderManager>(kRenderManagerSlot);
    renderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
    MakeManager<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
    MakeManager<RenderSettings>(kRenderSettingsSlot)->SetAmbientLight(ColorRGBAf(0.4f, 0.4f, 0.4f, 1.0f));
    SetCameraRenderLoopFunction(&DoRenderLoop);

    Zentro::GameObject* eye = MakeGameObject("eye", Vector3f(0, 0, -3), Quaternionf(0, 0, 0, 1));
    Camera* camera = Add<Camera>(eye);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));
    Zentro::GameObject* sun =
        MakeGameObject("sun", Vector3f(0, 5, 0), FromToQuaternionSafe(Vector3f(0, 0, 1), Normalize(Vector3f(0, -0.5f, 1))));
    Add<Light>(sun)->SetType(kLightDirectional);
    const struct
    {
        const char* name;
        Zentro::Material* material;
        float z;
        uint32_t layer;
    } objects[] = {{"back", opaque, 0.0f, 8}, {"front", transparent, -1.2f, 9}};
    for (const auto& object : objects)
    {
        Zentro::GameObject* gameObject = MakeGameObject(object.name, Vector3f(0, 0, object.z), Quaternionf(0, 0, 0, 1));
        gameObject->SetLayer(object.layer);
        Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Zentro::Material>(object.material), 0);
    }
    for (Zentro::GameObject* gameObject : m_GameObjects)
        gameObject->Activate();
    Renderer::UpdateAllRenderers();

    // The centre pixel with the back cube only, the front cube only and both.
    auto centre = [&](uint32_t mask) {
        camera->SetCullingMask(mask);
        renderManager->RenderCameras();
        const std::vector<uint8_t> read = ReadTarget();
        const size_t at = static_cast<size_t>((kSize / 2) * kSize + kSize / 2) * 4;
        return std::vector<uint8_t>(read.begin() + at, read.begin() + at + 4);
    };
    const std::vector<uint8_t> back = centre(1u << 8);
    const std::vector<uint8_t> front = centre(1u << 9);
    const std::vector<uint8_t> both = centre((1u << 8) | (1u << 9));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    EXPECT_GT(back[0] + back[1] + back[2], 0) << "the opaque cube is drawn";
    EXPECT_GT(front[0] + front[1] + front[2], 0) << "the transparent cube is drawn";
    // Half the transparent cube's colour over the opaque one: the opaque colour alone would mean
    // the transparent cube went first.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(front[c] + back[c] * 0.5f, both[c], 2.0f) << "channel " << c << ": back " << PixelText(back.data())
                                                             << ", front " << PixelText(front.data()) << ", both "
                                                             << PixelText(both.data());
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front() << "\n" << console.Take();
}

// One billboard particle of the built-in "Default-Particle.mat" (the soft round texture) drawn by
// the camera loop with a 2 x 2 texture sheet: the sheet's tile 0 is the texture's top-left
// quarter, whose opaque corner (the disk's centre) lands at the quad's bottom-right; tile 3 puts it
// at the top-left. Everywhere else the target stays clear.
class ParticleLoopGLES20 : public ForwardLoopGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        ForwardLoopGLES20::AddClasses(all);
        const NativeClassRegistration added[] = {
            {Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, &Texture2D::CleanupClass},
            {ParticleSystem::kClassID, &ParticleSystem::RegisterClassInfo, &ParticleSystem::InitializeClass,
             &ParticleSystem::CleanupClass},
            {ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClassInfo,
             &ParticleSystemRenderer::InitializeClass, &ParticleSystemRenderer::CleanupClass},
        };
        all.insert(all.end(), std::begin(added), std::end(added));
    }
};

TEST_F(ParticleLoopGLES20, ABillboardShowsTheSheetTileItsFrameSelects)
{
    auto console = std::make_unique<ConsoleCapture>();
    auto* mapper = static_cast<ScriptMapper*>(LoadByName("mainData", ScriptMapper::kClassID, ""));
    ASSERT_NE(nullptr, mapper) << console->Take();
    SetManagerSlot(kScriptMapperSlot, mapper);
    auto* material = dynamic_cast<Zentro::Material*>(GetBuiltinMaterial("Default-Particle.mat"));
    ASSERT_NE(nullptr, material) << console->Take();
    ASSERT_TRUE(material->GetShader() != nullptr && material->GetShader()->IsSupported());
    auto* renderManager = MakeManager<RenderManager>(kRenderManagerSlot);
    renderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
    auto* scene = MakeManager<Zentro::Scene>(kSceneSlot);
    scene->OnLoadedOrCreated(kCreatedAtRuntime);
    MakeManager<RenderSettings>(kRenderSettingsSlot)->SetFog(false);
    SetCameraRenderLoopFunction(&DoRenderLoop);

    Zentro::GameObject* eye = MakeGameObject("eye", Vector3f(0, 0, -3), Quaternionf(0, 0, 0, 1));
    Camera* camera = Add<Camera>(eye);
    camera->SetFieldOfView(60.0f);
    camera->SetNearClipPlane(0.3f);
    camera->SetFarClipPlane(100.0f);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));

    // One particle of size 1 at the origin, born by a burst, at rest.
    Zentro::GameObject* fx = MakeGameObject("fx", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    auto* system = Add<ParticleSystem>(fx);
    system->GetConfig().moveWithTransform = false;
    system->GetConfig().randomSeed = 3;
    system->GetEmissionModule().rate.SetScalar(0.0f);
    system->GetEmissionModule().m_BurstCount = 1;
    system->GetEmissionModule().cnt[0] = 1;
    system->GetInitialModule().startSpeed.SetScalar(0.0f);
    system->GetInitialModule().startRotation.SetScalar(0.0f);
    system->GetInitialModule().startLifetime.SetScalar(100.0f);
    system->GetShapeModule().enabled = false;
    UVModule& sheet = system->GetUVModule();
    sheet.enabled = true;
    sheet.tilesX = sheet.tilesY = 2;
    auto* renderer = Add<ParticleSystemRenderer>(fx);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Zentro::Material>(material), 0);
    for (Zentro::GameObject* gameObject : m_GameObjects)
        gameObject->Activate();
    ParticleSystem::UpdateActiveSystems(ParticleSystem::GetActiveSystems(), 0.02f, false);
    const std::string setUpOutput = console->Take();
    console.reset(); // failures below print
    ASSERT_EQ(system->GetParticleCount(), 1u);

    // The quad covers about pixels 23 to 41 (half a unit at distance 3 with 60 degrees): brightness
    // is the texture's alpha over the clear target.
    auto frame = [&](float value) {
        sheet.frameOverTime.SetScalar(value);
        Renderer::UpdateAllRenderers();
        renderManager->RenderCameras();
        return ReadTarget();
    };
    const std::vector<uint8_t> tile0 = frame(0.1f);
    const std::vector<uint8_t> tile3 = frame(0.8f);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    ExpectSheetTiles(tile0, tile3);
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front() << "\n" << setUpOutput;
}

// Legacy particles on the same device and camera loop: one billboard of a legacy emitter, drawn by
// its ParticleRenderer with the built-in particle material and a 2 x 2 sheet whose tile follows
// the particle's remaining energy; then, with the particle texture swapped for plain white, the
// quad's placement in pixels and the size limit of a quarter of the view's width near the camera.
class LegacyParticleLoopGLES20 : public ForwardLoopGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        ForwardLoopGLES20::AddClasses(all);
        const NativeClassRegistration added[] = {
            {Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, &Texture2D::CleanupClass},
            {ParticleEmitter::kClassID, &ParticleEmitter::RegisterClassInfo, nullptr, &ParticleEmitter::CleanupClass},
            {EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClassInfo, nullptr, nullptr},
            {ParticleRenderer::kClassID, &ParticleRenderer::RegisterClassInfo, &ParticleRenderer::InitializeClass,
             &ParticleRenderer::CleanupClass},
        };
        all.insert(all.end(), std::begin(added), std::end(added));
    }

    // The camera 3 units in front of the origin looking at it (60 degrees, square view), the level's
    // managers, and the built-in particle material; false when something is missing.
    bool MakeScene(std::string& output)
    {
        auto console = std::make_unique<ConsoleCapture>();
        auto* mapper = static_cast<ScriptMapper*>(LoadByName("mainData", ScriptMapper::kClassID, ""));
        if (mapper == nullptr)
        {
            output = console->Take();
            return false;
        }
        SetManagerSlot(kScriptMapperSlot, mapper);
        m_Material = dynamic_cast<Zentro::Material*>(GetBuiltinMaterial("Default-Particle.mat"));
        m_RenderManager = MakeManager<RenderManager>(kRenderManagerSlot);
        m_RenderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
        MakeManager<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
        // Woken as a level's settings are: the generated textures (white among them) are made.
        auto* settings = MakeManager<RenderSettings>(kRenderSettingsSlot);
        settings->SetFog(false);
        settings->OnLoadedOrCreated(kCreatedAtRuntime);
        SetCameraRenderLoopFunction(&DoRenderLoop);
        m_Eye = MakeGameObject("eye", Vector3f(0, 0, -3), Quaternionf(0, 0, 0, 1));
        Camera* camera = Add<Camera>(m_Eye);
        camera->SetFieldOfView(60.0f);
        camera->SetNearClipPlane(0.3f);
        camera->SetFarClipPlane(100.0f);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));
        m_Eye->Activate();
        output = console->Take();
        return m_Material != nullptr && m_Material->GetShader() != nullptr && m_Material->GetShader()->IsSupported();
    }

    // A still emitter at the position holding one particle of the size made by a script's Emit,
    // with a renderer of the material whose settings are set as a loaded file would give them.
    ParticleRenderer* MakeLegacyParticle(const Vector3f& position, float size, Zentro::Material* material,
                                         int32_t tiles, float maxParticleSize)
    {
        Zentro::GameObject* fx = MakeGameObject("legacy fx", position, Quaternionf(0, 0, 0, 1));
        m_Emitter = Add<EllipsoidParticleEmitter>(fx);
        m_Emitter->m_Emit = false;
        m_Emitter->m_Ellipsoid = Vector3f::zero;
        m_Emitter->minSize = m_Emitter->maxSize = size;
        m_Emitter->minEnergy = m_Emitter->maxEnergy = 10.0f;
        auto* renderer = Add<ParticleRenderer>(fx);
        renderer->m_UVAnimation.xTile = renderer->m_UVAnimation.yTile = tiles;
        renderer->m_MaxParticleSize = maxParticleSize;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Zentro::Material>(material), 0);
        renderer->CheckConsistency();
        renderer->OnLoadedOrCreated(kCreatedAtRuntime);
        fx->Activate();
        m_Emitter->EmitFromScript(1);
        return renderer;
    }

    // One frame as the player runs it: the emitters' update queues their renderers, the renderers
    // are brought up to date and the cameras draw.
    std::vector<uint8_t> Frame()
    {
        ParticleEmitter::UpdateEmitters(0.02f);
        Renderer::UpdateAllRenderers();
        m_RenderManager->RenderCameras();
        return ReadTarget();
    }

    // The smallest box holding every pixel brighter than half (x from the left, y from the bottom);
    // {-1, -1, -1, -1} for none.
    static std::array<int, 4> LitBox(const std::vector<uint8_t>& read)
    {
        std::array<int, 4> box = {-1, -1, -1, -1};
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (read[static_cast<size_t>(y * kSize + x) * 4] > 128)
                {
                    if (box[0] < 0)
                        box = {x, y, x, y};
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                }
        return box;
    }

    void TearDown() override
    {
        ForwardLoopGLES20::TearDown();
        ParticleEmitter::GetEmitters().Clear();
    }

    RenderManager* m_RenderManager = nullptr;
    Zentro::GameObject* m_Eye = nullptr;
    Zentro::Material* m_Material = nullptr;
    EllipsoidParticleEmitter* m_Emitter = nullptr;
};

TEST_F(LegacyParticleLoopGLES20, ABillboardShowsTheSheetTileItsRemainingEnergySelects)
{
    std::string output;
    ASSERT_TRUE(MakeScene(output)) << output;
    MakeLegacyParticle(Vector3f::zero, 1.0f, m_Material, 2, 0.25f);
    ASSERT_EQ(m_Emitter->GetParticles().size(), 1u);
    Particle& particle = m_Emitter->GetParticles()[0];
    ASSERT_EQ(particle.startEnergy, 10.0f);

    // Full energy shows tile 0, the texture's top-left quarter: its opaque corner (the disk's
    // centre) lands at the quad's bottom-right. A tenth left shows tile 3, the bottom-right quarter,
    // whose opaque corner is the quad's top-left.
    particle.energy = 10.0f;
    const std::vector<uint8_t> tile0 = Frame();
    particle.energy = 1.0f;
    const std::vector<uint8_t> tile3 = Frame();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    ExpectSheetTiles(tile0, tile3);

    // Without particles the renderer leaves the scene and nothing is drawn.
    m_Emitter->ClearParticles();
    EXPECT_EQ(LitBox(Frame()), (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front() << "\n" << output;
}

TEST_F(LegacyParticleLoopGLES20, AQuadLandsWhereTheCameraSeesItAndNeverCoversMoreThanItsShareOfTheView)
{
    std::string output;
    ASSERT_TRUE(MakeScene(output)) << output;
    Texture2D* white = GetWhiteTexture();
    ASSERT_NE(white, nullptr);
    Zentro::Material* plain = Zentro::Material::CreateMaterial(m_Material->GetShader(), 0);
    plain->SetTexture(FastPropertyName::Init("_MainTex"), white);
    plain->SetColor(FastPropertyName::Init("_TintColor"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));

    // 60 degrees over 64 pixels: a unit at distance d spans 32 / (d tan 30) pixels.
    const float tan30 = std::tan(30.0f / 180.0f * kPi);
    auto pixelsPerUnit = [&](float distance) { return (kSize / 2.0f) / (distance * tan30); };
    // Placement: a unit quad at (0.6, -0.3) covers x 0.1 to 1.1 and y -0.8 to 0.2 at distance 3
    // (with the limit of the whole view's width: a quarter of it there would be 0.87 units).
    {
        SCOPED_TRACE("placement");
        MakeLegacyParticle(Vector3f(0.6f, -0.3f, 0.0f), 1.0f, plain, 1, 1.0f);
        const std::array<int, 4> box = LitBox(Frame());
        const float s = pixelsPerUnit(3.0f);
        const float left = kSize / 2.0f + 0.1f * s, right = kSize / 2.0f + 1.1f * s;
        const float bottom = kSize / 2.0f - 0.8f * s, top = kSize / 2.0f + 0.2f * s;
        EXPECT_NEAR(box[0], left, 1.0f);
        EXPECT_NEAR(box[2] + 1, right, 1.0f);
        EXPECT_NEAR(box[1], bottom, 1.0f);
        EXPECT_NEAR(box[3] + 1, top, 1.0f);
        DestroyObjectImmediately(m_Emitter->GetGameObject());
        m_GameObjects.pop_back();
    }

    // A particle of size 50 in front of the camera: limited to a quarter of the view's width
    // (16 of 64 pixels) at any depth, and to the whole view with a limit of 1.
    struct Case
    {
        float distance;
        float maxParticleSize;
        int widest;
    };
    const Case cases[] = {{0.5f, 0.25f, 16}, {1.0f, 0.25f, 16}, {2.5f, 0.25f, 16}, {1.0f, 1.0f, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("distance " + std::to_string(c.distance) + ", limit " + std::to_string(c.maxParticleSize));
        MakeLegacyParticle(Vector3f(0, 0, c.distance - 3.0f), 50.0f, plain, 1, c.maxParticleSize);
        const std::array<int, 4> box = LitBox(Frame());
        ASSERT_GE(box[0], 0) << "nothing drawn";
        const int width = box[2] - box[0] + 1, height = box[3] - box[1] + 1;
        EXPECT_LE(width, c.widest);
        EXPECT_GE(width, c.widest - 1) << "the limit, not the particle's size, sets the width";
        EXPECT_EQ(height, width);
        DestroyObjectImmediately(m_Emitter->GetGameObject());
        m_GameObjects.pop_back();
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front() << "\n" << output;
}
}

namespace
{
std::string JsonOf(const Matrix4x4f& m)
{
    std::string text = "[";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            text += FloatText(m.Get(r, c)) + (r == 3 && c == 3 ? "]" : ",");
    return text;
}

std::string JsonOf(float x, float y, float z)
{
    return "[" + FloatText(x) + "," + FloatText(y) + "," + FloatText(z) + "]";
}
}

// Lights beyond the main light: the unit cube's front face (z = -0.5, facing the camera 2 units
// behind the origin) lit through the forward loop as the player runs it, with the quality level
// "Good" (two per-pixel lights). numpy predicts the face's pixels from the scene's data.
class ForwardLightsGLES20 : public ForwardLoopGLES20
{
protected:
    void AddClasses(std::vector<NativeClassRegistration>& all) override
    {
        ForwardLoopGLES20::AddClasses(all);
        all.push_back({QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr});
        all.push_back({Texture2D::kClassID, &Texture2D::RegisterClassInfo, nullptr, nullptr});
    }

    struct LightSetup
    {
        const char* name;
        int32_t type;
        Vector3f position;
        Vector3f forward;
        ColorRGBAf color;
        float intensity;
        float range;
        float spotAngle;
        int32_t renderMode;
    };

    // MakeScene with the console captured; a failure carries what the loading printed.
    testing::AssertionResult MakeSceneReporting(const ColorRGBAf& ambient)
    {
        ConsoleCapture console;
        if (MakeScene(ambient))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << console.Take();
    }

    // Loads the sample materials and makes the managers, the camera and the cube; false on failure.
    bool MakeScene(const ColorRGBAf& ambient)
    {
        auto* mapper = static_cast<ScriptMapper*>(LoadByName("mainData", ScriptMapper::kClassID, ""));
        m_Mesh = dynamic_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::kClassID, "Cube.fbx"));
        m_Material = dynamic_cast<Zentro::Material*>(GetBuiltinMaterial("Default-Diffuse.mat"));
        if (mapper == nullptr || m_Mesh == nullptr || m_Material == nullptr)
            return false;
        SetManagerSlot(kScriptMapperSlot, mapper);
        m_RenderManager = MakeManager<RenderManager>(kRenderManagerSlot);
        m_RenderManager->SetWindowRect(Rectf(0, 0, kSize, kSize));
        MakeManager<Zentro::Scene>(kSceneSlot)->OnLoadedOrCreated(kCreatedAtRuntime);
        MakeManager<QualitySettings>(kQualitySettingsSlot);
        auto* settings = MakeManager<RenderSettings>(kRenderSettingsSlot);
        settings->SetFog(false);
        settings->SetAmbientLight(ambient);
        // The generated textures (the attenuation ramp) and the light textures' global names.
        settings->OnLoadedOrCreated(kCreatedAtRuntime);
        SetCameraRenderLoopFunction(&DoRenderLoop);

        Zentro::GameObject* eye = MakeGameObject("eye", Vector3f(0, 0, -2), Quaternionf(0, 0, 0, 1));
        m_Camera = Add<Camera>(eye);
        m_Camera->SetFieldOfView(60.0f);
        m_Camera->SetNearClipPlane(0.3f);
        m_Camera->SetFarClipPlane(100.0f);
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 0));
        m_Box = AddCube("box", Vector3f(0, 0, 0), m_Material);
        for (Zentro::GameObject* gameObject : m_GameObjects)
            gameObject->Activate();
        return GetQualitySettings() != nullptr && GetQualitySettings()->GetCurrent().pixelLightCount == 2;
    }

    MeshRenderer* AddCube(const char* name, const Vector3f& position, Zentro::Material* material)
    {
        Zentro::GameObject* gameObject = MakeGameObject(name, position, Quaternionf(0, 0, 0, 1));
        Add<MeshFilter>(gameObject)->SetSharedMesh(PPtr<Mesh>(m_Mesh));
        MeshRenderer* renderer = Add<MeshRenderer>(gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Zentro::Material>(material), 0);
        return renderer;
    }

    Light* AddLight(const LightSetup& setup)
    {
        Zentro::GameObject* gameObject =
            MakeGameObject(setup.name, setup.position, FromToQuaternionSafe(Vector3f(0, 0, 1), Normalize(setup.forward)));
        Light* light = Add<Light>(gameObject);
        light->SetType(setup.type);
        light->SetColor(setup.color);
        light->SetIntensity(setup.intensity);
        light->SetRange(setup.range);
        light->SetSpotAngle(setup.spotAngle);
        light->SetRenderMode(setup.renderMode);
        gameObject->Activate();
        return light;
    }

    void Remove(Zentro::Component* component)
    {
        Zentro::GameObject* owner = component->GetGameObject();
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), owner));
        DestroyObjectImmediately(owner);
    }

    // The scene for numpy: matrices built here, the face, albedo, ambient and the lights' data.
    std::string SceneJson(const std::vector<Light*>& lights, const std::vector<std::pair<int, int>>& pixels,
                          const Vector4f& deviceAmbient)
    {
        Matrix4x4f view, projection;
        view.SetScale(Vector3f(1, 1, -1));
        view.Translate(Vector3f(0, 0, 2));
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        const ColorRGBAf albedo = m_Material->GetColor(FastPropertyName::Init("_Color"));
        std::string json = "{\"size\":" + std::to_string(kSize) + ",\"view\":" + JsonOf(view) +
                           ",\"projection\":" + JsonOf(projection) + ",\"pixels\":[";
        for (size_t i = 0; i < pixels.size(); ++i)
            json += (i ? ",[" : "[") + std::to_string(pixels[i].first) + "," + std::to_string(pixels[i].second) + "]";
        json += "],\"plane\":{\"point\":[0,0,-0.5],\"normal\":[0,0,-1]},\"albedo\":" + JsonOf(albedo.r, albedo.g, albedo.b) +
                ",\"ambient\":" + JsonOf(deviceAmbient.x, deviceAmbient.y, deviceAmbient.z) +
                ",\"centre\":[0,0,0],\"pixelLightCount\":2,\"lights\":[";
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const Light& light = *lights[i];
            const Vector3f& p = light.GetWorldPosition();
            const ColorRGBAf& c = light.GetColor();
            json += std::string(i ? "," : "") + "{\"type\":\"" + (light.GetType() == kLightSpot ? "spot" : "point") +
                    "\",\"position\":" + JsonOf(p.x, p.y, p.z) + ",\"color\":" + JsonOf(c.r, c.g, c.b) +
                    ",\"intensity\":" + FloatText(light.GetIntensity()) + ",\"range\":" + FloatText(light.GetRange()) +
                    ",\"renderMode\":" + std::to_string(light.GetRenderMode());
            if (light.GetType() == kLightSpot)
            {
                auto* cookie = dynamic_cast<Texture2D*>(light.GetLightTexture().Resolve());
                EXPECT_NE(nullptr, cookie) << "the spot light's cookie";
                json += ",\"worldToLight\":" + JsonOf(light.GetWorldToLightMatrix()) +
                        ",\"cotangent\":" + FloatText(light.GetSpotCotangent());
                if (cookie != nullptr)
                {
                    EXPECT_EQ(kTexFormatAlpha8, cookie->GetTextureFormat());
                    const int32_t width = cookie->GetDataWidth(), height = cookie->GetDataHeight();
                    json += ",\"cookie\":{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                            ",\"texels\":[";
                    const uint8_t* texels = cookie->GetRawImageData();
                    for (int32_t t = 0; t < width * height; ++t)
                        json += (t ? "," : "") + std::to_string(texels[t]);
                    json += "]}";
                }
            }
            json += "}";
        }
        return json + "]}";
    }

    // Renders a frame and compares the face's pixels with numpy's within 2 per channel; the lights
    // must brighten the face beyond the base pass somewhere.
    void ExpectFaceMatchesNumpy(const std::vector<Light*>& lights, const Vector4f& deviceAmbient, const char* what)
    {
        Renderer::UpdateAllRenderers();
        m_RenderManager->RenderCameras();
        const std::vector<uint8_t> read = ReadTarget();
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError()) << what;
        std::vector<std::pair<int, int>> pixels;
        for (int y = 16; y <= 47; y += 3)
            for (int x = 16; x <= 47; x += 3)
                pixels.emplace_back(x, y);
        const std::string reference = RunLightsOracle(SceneJson(lights, pixels, deviceAmbient));
        const std::vector<uint8_t> expected = FromHex(reference.substr(0, reference.find('\n')));
        ASSERT_EQ(pixels.size() * 3, expected.size()) << what << ": " << reference;
        int mismatches = 0, brighter = 0;
        std::ostringstream report;
        const ColorRGBAf albedo = m_Material->GetColor(FastPropertyName::Init("_Color"));
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const uint8_t* pixel = &read[static_cast<size_t>(pixels[i].second * kSize + pixels[i].first) * 4];
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(int(pixel[c]) - int(expected[i * 3 + c])) <= 2;
            brighter += pixel[0] > albedo.r * deviceAmbient.x * 255.0f + 8.0f ? 1 : 0;
            if (!near && mismatches++ < 10)
                report << "\n  (" << pixels[i].first << ", " << pixels[i].second << "): read " << PixelText(pixel)
                       << ", numpy (" << int(expected[i * 3]) << ", " << int(expected[i * 3 + 1]) << ", "
                       << int(expected[i * 3 + 2]) << ")";
        }
        EXPECT_EQ(0, mismatches) << what << ": " << mismatches << " of " << pixels.size() << " pixels" << report.str();
        EXPECT_GT(brighter, static_cast<int>(pixels.size() / 4)) << what << ": the lights reach the face";
    }

    // A material on a copy of the diffuse shader drawn at the given render queue ("Transparent",
    // "Geometry+500", ...); null when the shader does not build.
    Zentro::Material* DiffuseAtQueue(const std::string& queue)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        shader->Reset();
        std::string text = m_Material->GetShader()->GetScriptText();
        const std::string tag = "\"RenderType\"=\"Opaque\"", name = "Shader \"Diffuse\"";
        if (text.find(tag) == std::string::npos || text.find(name) == std::string::npos)
            return nullptr;
        text.replace(text.find(tag), tag.size(), "\"Queue\"=\"" + queue + "\"");
        text.replace(text.find(name), name.size(), "Shader \"Test/Diffuse at " + queue + "\"");
        if (!shader->SetScriptText(text))
            return nullptr;
        return Zentro::Material::CreateMaterial(shader, 0);
    }

    RenderManager* m_RenderManager = nullptr;
    Camera* m_Camera = nullptr;
    MeshRenderer* m_Box = nullptr;
    Mesh* m_Mesh = nullptr;
    Zentro::Material* m_Material = nullptr;
};

// One point light (the attenuation ramp) and one spot light (the built-in "Soft.psd" cookie and the
// ramp), each the face's one per-pixel light drawn by the additive pass over the ambient base pass.
TEST_F(ForwardLightsGLES20, APointAndASpotLightThroughTheAdditivePassMatchNumpy)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    const Vector4f deviceAmbient(0.1f, 0.1f, 0.1f, 0.1f);
    const LightSetup rows[] = {
        {"point", kLightPoint, Vector3f(0.3f, 0.2f, -1.2f), Vector3f(0, 0, 1), ColorRGBAf(1.0f, 0.8f, 0.6f, 1), 1.0f, 2.5f,
         30.0f, 0},
        {"spot", kLightSpot, Vector3f(0.2f, -0.1f, -1.6f), Vector3f(-0.1f, 0.05f, 1), ColorRGBAf(0.6f, 0.9f, 1.0f, 1), 1.2f,
         3.0f, 70.0f, 0},
    };
    for (const LightSetup& row : rows)
    {
        Light* light = AddLight(row);
        ExpectFaceMatchesNumpy({light}, deviceAmbient, row.name);
        Remove(light);
    }
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Five point lights with two per-pixel lights: the two most important through the additive pass
// (the second fading by its blend weight), the other three and the second's remaining share as
// cheap lights of the base pass.
TEST_F(ForwardLightsGLES20, FivePointLightsSplitBetweenTheAdditiveAndTheBasePassMatchNumpy)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.1f, 0.1f, 0.1f, 1)));
    const LightSetup setups[] = {
        {"red", kLightPoint, Vector3f(-0.4f, 0.3f, -1.1f), Vector3f(0, 0, 1), ColorRGBAf(1.0f, 0.2f, 0.2f, 1), 1.0f, 3.0f, 30, 0},
        {"green", kLightPoint, Vector3f(0.4f, 0.3f, -1.3f), Vector3f(0, 0, 1), ColorRGBAf(0.2f, 1.0f, 0.2f, 1), 0.9f, 3.0f, 30, 0},
        {"blue", kLightPoint, Vector3f(0.0f, -0.4f, -1.2f), Vector3f(0, 0, 1), ColorRGBAf(0.2f, 0.2f, 1.0f, 1), 0.8f, 3.0f, 30, 0},
        {"white", kLightPoint, Vector3f(0.5f, -0.3f, -1.5f), Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1), 0.3f, 4.0f, 30, 0},
        {"amber", kLightPoint, Vector3f(-0.5f, -0.2f, -1.4f), Vector3f(0, 0, 1), ColorRGBAf(1.0f, 0.7f, 0.2f, 1), 0.25f, 3.0f, 30, 0},
    };
    std::vector<Light*> lights;
    for (const LightSetup& setup : setups)
        lights.push_back(AddLight(setup));
    ExpectFaceMatchesNumpy(lights, Vector4f(0.05f, 0.05f, 0.05f, 0.5f), "five point lights");
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

namespace
{
std::vector<std::string>* s_Steps = nullptr;
std::vector<QueueRenderable> s_Renderables;

const QueueRenderable* ListRenderables(size_t& count)
{
    count = s_Renderables.size();
    return s_Renderables.data();
}

void RecordRenderable(void* name)
{
    s_Steps->push_back(static_cast<const char*>(name));
}
}

// The loop's order of work around the two lists: queue renderables at their queues, the skybox and
// the after-opaque image filters between the opaque and the transparent queues, and the filters'
// temporary buffers handed back when the camera is done.
TEST_F(ForwardLightsGLES20, SkyboxFiltersAndQueueRenderablesRunBetweenTheQueues)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    std::vector<std::string> steps;
    s_Steps = &steps;
    static char early[] = "renderable 1000", halo[] = "renderable 3000", late[] = "renderable 4000";
    s_Renderables = {{1000, &RecordRenderable, early}, {3000, &RecordRenderable, halo}, {4000, &RecordRenderable, late}};
    SetQueueRenderablesSource(&ListRenderables);
    RenderBufferManager pool;
    SetRenderBufferManager(&pool);
    RenderLoopHooks hooks;
    hooks.renderSkybox = [](Camera&) { s_Steps->push_back("skybox"); };
    hooks.afterOpaqueImageFilters = [](Camera&, RenderLoop& loop) {
        s_Steps->push_back("filters");
        for (int i = 0; i < 2; ++i)
            loop.temporaryBuffers[loop.temporaryBufferCount++] =
                GetRenderBufferManagerPtr()->GetTempBuffer(16, 16, 0, 0, false, false, 0);
    };
    SetRenderLoopHooks(hooks);

    Renderer::UpdateAllRenderers();
    m_RenderManager->RenderCameras();
    EXPECT_EQ((std::vector<std::string>{"renderable 1000", "skybox", "filters", "renderable 3000", "renderable 4000"}), steps)
        << "no transparent objects: the transparent queues' renderables at the end of their pass";
    EXPECT_EQ(0u, pool.GetTakenCount()) << "the camera gave its buffers back";
    EXPECT_EQ(2u, pool.GetFreeCount());
    EXPECT_EQ(0, m_Camera->GetRenderLoop()->temporaryBufferCount);

    // A transparent object at queue 3000 draws after the renderable of its queue, before 4000's.
    Zentro::Material* glass = DiffuseAtQueue("Transparent");
    ASSERT_NE(nullptr, glass);
    ASSERT_EQ(3000, glass->GetRenderQueue());
    AddCube("glass", Vector3f(0, 0, 3), glass)->GetGameObject()->Activate();
    steps.clear();
    Renderer::UpdateAllRenderers();
    m_RenderManager->RenderCameras();
    const ForwardRenderLoop& loop = *m_Camera->GetRenderLoop()->forwardLoop;
    ASSERT_EQ(1u, loop.GetPasses().size()) << "the glass cube's base pass";
    EXPECT_EQ((std::vector<std::string>{"renderable 1000", "skybox", "filters", "renderable 3000", "renderable 4000"}), steps);
    EXPECT_EQ(2u, pool.GetFreeCount()) << "the same two buffers lent and returned again";

    SetRenderLoopHooks(RenderLoopHooks());
    SetQueueRenderablesSource(nullptr);
    SetRenderBufferManager(nullptr);
    pool.Cleanup();
    s_Steps = nullptr;
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// The sort rules on real passes: three cubes lit by one force-pixel point light, each with a base
// and an additive pass. Opaque: every first pass of the queue before any second pass, near to far
// within each; transparent: far to near, each cube with both its passes. Objects with two passes
// never share a run; one-pass objects with the same draw state do.
TEST_F(ForwardLightsGLES20, PassesFollowTheSortRulesAndRunsFollowTheDrawState)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    // The fixture's cube at z = 0; two more behind it.
    MeshRenderer* middle = AddCube("middle", Vector3f(0.8f, 0, 2), m_Material);
    MeshRenderer* far = AddCube("far", Vector3f(-0.8f, 0, 4), m_Material);
    middle->GetGameObject()->Activate();
    far->GetGameObject()->Activate();
    Renderer::UpdateAllRenderers();

    RenderLoop& renderLoop = *m_Camera->GetRenderLoop();
    ForwardRenderLoop& loop = *renderLoop.forwardLoop;
    auto order = [&](std::vector<RenderObjectData>& objects, bool opaque) {
        // The frame leaves the last list's passes; the opaque list is drawn again from the frame's
        // records with the frame's visible lights.
        if (opaque)
        {
            GetLightManager().FindVisibleLights(*renderLoop.cullData);
            loop.PerformRendering(objects, true, false);
            GetLightManager().EndVisibleLights();
        }
        std::vector<std::string> names;
        for (const ForwardRenderLoop::PassRecord& pass : loop.GetPasses())
            names.push_back(std::string(objects[static_cast<size_t>(pass.objectIndex)].visibleNode->renderer ==
                                                static_cast<BaseRenderer*>(middle)
                                            ? "middle"
                                        : objects[static_cast<size_t>(pass.objectIndex)].visibleNode->renderer ==
                                                static_cast<BaseRenderer*>(far)
                                            ? "far"
                                            : "box") +
                            (pass.GetLightMode() == ShaderLang::kLightModeForwardAdd ? " add" : " base"));
        return names;
    };

    // Unlit: one base pass each, all in one run.
    m_RenderManager->RenderCameras();
    EXPECT_EQ((std::vector<std::string>{"box base", "middle base", "far base"}), order(renderLoop.opaqueObjects, true));
    EXPECT_EQ(1, loop.GetRunCount()) << "equal draw state: one run";

    Light* lamp = AddLight({"lamp", kLightPoint, Vector3f(0, 1.5f, 1), Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1), 1.0f,
                            10.0f, 30.0f, 1});
    m_RenderManager->RenderCameras();
    EXPECT_EQ((std::vector<std::string>{"box base", "middle base", "far base", "box add", "middle add", "far add"}),
              order(renderLoop.opaqueObjects, true));
    EXPECT_EQ(6, loop.GetRunCount()) << "two-pass objects start a run at every pass";
    for (const ForwardRenderLoop::PassRecord& pass : loop.GetPasses())
        EXPECT_NE(0u, pass.flags & ForwardRenderLoop::kObjectHasSeveralPasses);

    // A statically batched renderer (parts of a combined mesh) sorts before plain ones of its
    // queue, whatever its distance; statically batched objects with two passes still share a run.
    far->SetSubsetIndices({0});
    ASSERT_GT(far->GetStaticBatchKey(), 0);
    m_RenderManager->RenderCameras();
    EXPECT_EQ((std::vector<std::string>{"far base", "box base", "middle base", "far add", "box add", "middle add"}),
              order(renderLoop.opaqueObjects, true));
    for (MeshRenderer* renderer : {m_Box, middle})
        renderer->SetSubsetIndices({0});
    m_RenderManager->RenderCameras();
    EXPECT_EQ((std::vector<std::string>{"box base", "middle base", "far base", "box add", "middle add", "far add"}),
              order(renderLoop.opaqueObjects, true));
    EXPECT_EQ(4, loop.GetRunCount()) << "the three base passes in one run, each additive pass alone";

    // The same three as transparent objects.
    Zentro::Material* glass = DiffuseAtQueue("Transparent");
    ASSERT_NE(nullptr, glass);
    for (Zentro::GameObject* gameObject : m_GameObjects)
        if (auto* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExactClass(MeshRenderer::kClassID)))
            renderer->SetMaterial(PPtr<Zentro::Material>(glass), 0);
    m_RenderManager->RenderCameras();
    EXPECT_EQ((std::vector<std::string>{"far base", "far add", "middle base", "middle add", "box base", "box add"}),
              order(renderLoop.transparentObjects, false));
    EXPECT_TRUE(renderLoop.opaqueObjects.empty());
    (void)lamp;
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Transparent objects draw each base pass right after the previous object's additive pass: three
// cubes apart, lit alike by a directional light (the base passes') and a force-pixel point light
// (the additive ones'), each get the colour they get drawn alone: the additive pass's light values
// and keywords must not stay for the next base pass.
TEST_F(ForwardLightsGLES20, EachBasePassAfterAnAdditiveOneLightsAsItsObjectAlone)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    Remove(m_Box);
    Zentro::Material* glass = DiffuseAtQueue("Transparent");
    ASSERT_NE(nullptr, glass);
    MeshRenderer* cubes[] = {AddCube("near", Vector3f(-1.5f, 0, 4), glass), AddCube("middle", Vector3f(0, 0, 5), glass),
                             AddCube("far", Vector3f(1.5f, 0, 6), glass)};
    for (MeshRenderer* cube : cubes)
        cube->GetGameObject()->Activate();
    Renderer::UpdateAllRenderers();
    AddLight({"sun", kLightDirectional, Vector3f(0, 5, 0), Vector3f(0.3f, -0.5f, 1), ColorRGBAf(0.4f, 0.5f, 0.6f, 1),
              1.0f, 10.0f, 30.0f, 0});
    AddLight({"lamp", kLightPoint, Vector3f(0, 1, 0), Vector3f(0, 0, 1), ColorRGBAf(1, 0.8f, 0.6f, 1), 1.0f, 20.0f,
              30.0f, 1});
    // The pixel at the centre of each cube's front face (60 degrees of view from z = -2).
    auto column = [](float x, float depth) {
        return static_cast<int>((x / (depth * std::tan(30.0f * 3.14159265f / 180.0f)) + 1.0f) * 0.5f * kSize);
    };
    const int columns[] = {column(-1.5f, 5.5f), column(0, 6.5f), column(1.5f, 7.5f)};
    auto colour = [&](int cube) {
        const std::vector<uint8_t> read = ReadTarget();
        const size_t at = (static_cast<size_t>(kSize / 2) * kSize + static_cast<size_t>(columns[cube])) * 4;
        return std::vector<int>{read[at], read[at + 1], read[at + 2]};
    };

    m_RenderManager->RenderCameras();
    RenderLoop& renderLoop = *m_Camera->GetRenderLoop();
    ASSERT_EQ(6u, renderLoop.forwardLoop->GetPasses().size()) << "a base and an additive pass per cube";
    std::vector<std::vector<int>> together;
    for (int cube = 0; cube < 3; ++cube)
        together.push_back(colour(cube));
    for (int cube = 0; cube < 3; ++cube)
    {
        SCOPED_TRACE(cubes[cube]->GetGameObject()->GetName());
        for (int other = 0; other < 3; ++other)
            cubes[other]->GetGameObject()->SetActiveRecursively(other == cube);
        Renderer::UpdateAllRenderers();
        m_RenderManager->RenderCameras();
        const std::vector<int> alone = colour(cube);
        EXPECT_GT(alone[0], 60) << "lit by the lamp";
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(alone[static_cast<size_t>(c)], together[static_cast<size_t>(cube)][static_cast<size_t>(c)], 1)
                << "channel " << c;
    }
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// Render queue 2500 is the last opaque one: its object joins the opaque list, 2501's the transparent.
// Three cubes sharing the diffuse material, one run while their draw state is equal. Custom
// properties on the middle one make it a run of its own, and its _Color reaches its draw only:
// the cubes before and after it keep the material's white, and the material's sheet holds white
// again after the frame. A value the pass does not read changes nothing on screen but still ends
// the run.
TEST_F(ForwardLightsGLES20, CustomPropertiesServeTheirRenderersDrawOnlyInARunOfItsOwn)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.5f, 0.5f, 0.5f, 1)));
    Remove(m_Box);
    MeshRenderer* cubes[] = {AddCube("near", Vector3f(-1.5f, 0, 4), m_Material),
                             AddCube("middle", Vector3f(0, 0, 5), m_Material),
                             AddCube("far", Vector3f(1.5f, 0, 6), m_Material)};
    for (MeshRenderer* cube : cubes)
        cube->GetGameObject()->Activate();
    Renderer::UpdateAllRenderers();
    const int32_t colorID = FastPropertyName::Init("_Color");
    RenderLoop& renderLoop = *m_Camera->GetRenderLoop();
    ForwardRenderLoop& loop = *renderLoop.forwardLoop;
    // The frame ends on the (empty) transparent list: the opaque list is drawn again from the
    // frame's records to count its runs.
    auto opaqueRuns = [&] {
        GetLightManager().FindVisibleLights(*renderLoop.cullData);
        loop.PerformRendering(renderLoop.opaqueObjects, true, false);
        GetLightManager().EndVisibleLights();
        return loop.GetRunCount();
    };
    // The pixel at the centre of each cube's front face (60 degrees of view from z = -2).
    auto column = [](float x, float depth) {
        return static_cast<int>((x / (depth * std::tan(30.0f * 3.14159265f / 180.0f)) + 1.0f) * 0.5f * kSize);
    };
    const int columns[] = {column(-1.5f, 5.5f), column(0, 6.5f), column(1.5f, 7.5f)};
    auto colours = [&] {
        const std::vector<uint8_t> read = ReadTarget();
        std::vector<std::vector<int>> rgb;
        for (int x : columns)
        {
            const size_t at = (static_cast<size_t>(kSize / 2) * kSize + static_cast<size_t>(x)) * 4;
            rgb.push_back({read[at], read[at + 1], read[at + 2]});
        }
        return rgb;
    };

    m_RenderManager->RenderCameras();
    const std::vector<std::vector<int>> white = colours();
    EXPECT_EQ(1, opaqueRuns()) << "equal draw state: one run";
    for (const std::vector<int>& rgb : white)
    {
        EXPECT_GT(rgb[0], 40);
        EXPECT_EQ(rgb[0], rgb[1]);
        EXPECT_EQ(rgb[0], rgb[2]);
    }

    struct Case
    {
        const char* name;
        int32_t nameID;
        bool red;
    };
    const Case cases[] = {
        {"_Color, read by the pass", colorID, true},
        {"a name the pass does not read", FastPropertyName::Init("_CustomUnused"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto block = std::make_unique<CustomProperties>();
        block->SetVector(c.nameID, Vector4f(1, 0, 0, 1));
        cubes[1]->SetCustomProperties(std::move(block));
        m_RenderManager->RenderCameras();
        const std::vector<std::vector<int>> got = colours();
        EXPECT_EQ(3, opaqueRuns()) << "the run before, the middle cube alone, the run after";
        EXPECT_EQ(white[0], got[0]) << "the draw before it";
        EXPECT_EQ(white[2], got[2]) << "the draw after it";
        if (c.red)
            EXPECT_EQ((std::vector<int>{white[1][0], 0, 0}), got[1]);
        else
            EXPECT_EQ(white[1], got[1]);
        const Vector4f* stored = m_Material->GetProperties()->GetVector(colorID);
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(Vector4f(1, 1, 1, 1), *stored) << "the material's own value after the frame";
        EXPECT_EQ(nullptr, m_Material->GetProperties()->GetVector(FastPropertyName::Init("_CustomUnused")));
    }

    cubes[1]->SetCustomProperties(nullptr);
    m_RenderManager->RenderCameras();
    EXPECT_EQ(white, colours());
    EXPECT_EQ(1, opaqueRuns());
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

TEST_F(ForwardLightsGLES20, Queue2500IsOpaqueAnd2501Transparent)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    Zentro::Material* last = DiffuseAtQueue("Geometry+500");
    Zentro::Material* first = DiffuseAtQueue("Geometry+501");
    ASSERT_TRUE(last != nullptr && first != nullptr);
    ASSERT_EQ(2500, last->GetRenderQueue());
    ASSERT_EQ(2501, first->GetRenderQueue());
    AddCube("2500", Vector3f(0.8f, 0, 2), last)->GetGameObject()->Activate();
    AddCube("2501", Vector3f(-0.8f, 0, 2), first)->GetGameObject()->Activate();
    Renderer::UpdateAllRenderers();
    m_RenderManager->RenderCameras();
    const RenderLoop& loop = *m_Camera->GetRenderLoop();
    std::vector<int32_t> opaque, transparent;
    for (const RenderObjectData& object : loop.opaqueObjects)
        opaque.push_back(object.queue);
    for (const RenderObjectData& object : loop.transparentObjects)
        transparent.push_back(object.queue);
    std::sort(opaque.begin(), opaque.end());
    EXPECT_EQ((std::vector<int32_t>{2000, 2500}), opaque) << "the fixture's cube and 2500";
    EXPECT_EQ((std::vector<int32_t>{2501}), transparent);
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// A pass that requires soft vegetation is drawn only while the quality level enables it ("Good"
// does, a level without it does not).
TEST_F(ForwardLightsGLES20, ASoftVegetationPassFollowsTheQualityLevel)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    std::string text = m_Material->GetShader()->GetScriptText();
    const std::string add = "Tags { \"LightMode\" = \"ForwardAdd\" }";
    ASSERT_NE(std::string::npos, text.find(add));
    text.replace(text.find(add), add.size(), "Tags { \"LightMode\" = \"ForwardBase\" \"RequireOptions\" = \"SoftVegetation\" }");
    text.replace(text.find("Shader \"Diffuse\""), std::strlen("Shader \"Diffuse\""), "Shader \"Test/Soft Vegetation\"");
    ASSERT_TRUE(shader->SetScriptText(text));
    m_Box->SetMaterial(PPtr<Zentro::Material>(Zentro::Material::CreateMaterial(shader, 0)), 0);
    Renderer::UpdateAllRenderers();
    ForwardRenderLoop& loop = *m_Camera->GetRenderLoop()->forwardLoop;
    std::vector<RenderObjectData>& opaque = m_Camera->GetRenderLoop()->opaqueObjects;

    ASSERT_TRUE(GetQualitySettings()->GetCurrent().softVegetation);
    m_RenderManager->RenderCameras();
    loop.PerformRendering(opaque, true, false);
    ASSERT_EQ(2u, loop.GetPasses().size()) << "both base passes";
    EXPECT_EQ(1, loop.GetPasses()[1].GetPassIndex());

    // Without quality settings the level in force has soft vegetation off.
    GameManager* quality = GetManagerSlotPointer(kQualitySettingsSlot);
    SetManagerSlot(kQualitySettingsSlot, nullptr);
    m_RenderManager->RenderCameras();
    loop.PerformRendering(opaque, true, false);
    SetManagerSlot(kQualitySettingsSlot, quality);
    ASSERT_EQ(1u, loop.GetPasses().size());
    EXPECT_EQ(0, loop.GetPasses()[0].GetPassIndex());
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}

// An object whose shader serves neither the forward nor the vertex-lit path is not drawn; the
// objects after it keep their per-object records in step with the object list.
TEST_F(ForwardLightsGLES20, AnObjectWithoutAForwardOrVertexLitSubShaderIsSkippedInStep)
{
    ASSERT_TRUE(MakeSceneReporting(ColorRGBAf(0.2f, 0.2f, 0.2f, 1)));
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    ASSERT_TRUE(shader->SetScriptText("Shader \"Test/Shadow caster only\" { SubShader { Pass { Tags { \"LightMode\" = "
                                      "\"ShadowCaster\" } } } }"));
    Zentro::Material* caster = Zentro::Material::CreateMaterial(shader, 0);
    MeshRenderer* middle = AddCube("middle", Vector3f(0.8f, 0, 2), caster);
    MeshRenderer* far = AddCube("far", Vector3f(-0.8f, 0, 4), m_Material);
    middle->GetGameObject()->Activate();
    far->GetGameObject()->Activate();
    Renderer::UpdateAllRenderers();
    m_RenderManager->RenderCameras();

    RenderLoop& renderLoop = *m_Camera->GetRenderLoop();
    ForwardRenderLoop& loop = *renderLoop.forwardLoop;
    loop.PerformRendering(renderLoop.opaqueObjects, true, false);
    const std::vector<RenderObjectData>& objects = renderLoop.opaqueObjects;
    ASSERT_EQ(3u, objects.size());
    ASSERT_EQ(3u, loop.GetPerObjectData().size());
    std::vector<int32_t> drawn;
    for (const ForwardRenderLoop::PassRecord& pass : loop.GetPasses())
        drawn.push_back(pass.objectIndex);
    ASSERT_EQ(2u, drawn.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const bool isCaster = objects[i].material == caster;
        EXPECT_EQ(isCaster, loop.GetPerObjectData()[i].lightBlockOffset == -1) << i;
        EXPECT_EQ(!isCaster, std::find(drawn.begin(), drawn.end(), static_cast<int32_t>(i)) != drawn.end()) << i;
        EXPECT_FLOAT_EQ(objects[i].visibleNode->lodFade, loop.GetPerObjectData()[i].lodFade) << i;
    }
    EXPECT_TRUE(m_Errors.empty()) << m_Errors.front();
}
