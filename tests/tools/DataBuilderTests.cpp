// The sample Data folder the build writes: its files open with the engine's reader, hold the
// expected managers and objects, resolve their references across files through the persistent
// manager, and the two levels load on the main thread and through the loading thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/RegistrationTables.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/ParticleSystem/ParticleRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Shader.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TextureServices.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"

using Zentro::GameObject;

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

class SampleDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The player's order: classes, message IDs, the classes' own set-up, then dispatch tables.
        RegisterAllPlayerClasses();
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.BuildDispatchTables();
        m_Persistent = std::make_unique<PathNamePersistentManager>(0, 2);
        // As the player does: relative file names are found in the data folder.
        SetCurrentDirectory(kDataFolder);
        ResetPlayerLevelState();
    }

    void TearDown() override
    {
        m_Operations.clear();
        DestroyPreloadManager();
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        std::stable_partition(alive.begin(), alive.end(), [](Object* object) {
            return Object::InheritsFromClass(object, Zentro::Component::kClassID);
        });
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Persistent.reset();
        GameObject::SetHierarchyCollector(nullptr);
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        ResetPlayerLevelState();
    }

    int32_t IDOf(const std::string& file, int32_t pathID) { return m_Persistent->InstanceIDFromPathAndLocalID(file, pathID); }
    Object* Load(const std::string& file, int32_t pathID) { return m_Persistent->LoadObject(IDOf(file, pathID)); }

    // Queues the load and drives the per-frame update until it is done and reported.
    PreloadLevelOperation* LoadLevel(const std::string& level, const std::string& shared, int32_t index, int32_t mode,
                                     bool synchronous)
    {
        PreloadLevelOperation* operation = QueueLevelLoadOperation(level, shared, index, mode, synchronous);
        PreloadManager& manager = GetPreloadManager();
        for (int frame = 0; frame < 5000 && (!operation->IsDone() || manager.IsLoadingOrQueued()); ++frame)
        {
            manager.UpdatePreloading();
            Thread::Sleep(0.002);
        }
        manager.UpdatePreloading();
        EXPECT_TRUE(operation->IsDone()) << level;
        m_Operations.emplace_back(operation, [](PreloadLevelOperation* held) { held->Release(); });
        return operation;
    }

    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    std::vector<std::unique_ptr<PreloadLevelOperation, void (*)(PreloadLevelOperation*)>> m_Operations;
};

GameObject* FindGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (name == object->GetName())
            return static_cast<GameObject*>(object);
    return nullptr;
}

Transform* TransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
}

std::string ParentName(const std::string& name)
{
    Transform* transform = TransformOf(FindGameObject(name));
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    GameObject* gameObject = parent != nullptr ? parent->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "<none>";
}

struct SceneRow
{
    const char* name;
    const char* parent;
    bool active;
};

// Level 0's hierarchy as content/levels/Start.json gives it.
const SceneRow kStartScene[] = {
    {"World", "<none>", true},  {"Ground", "World", true},        {"Player", "World", true},
    {"Eyes", "Player", true},   {"Main Camera", "<none>", true}, {"Mover", "<none>", true},
};
// Level 1's, from content/levels/Garden.json.
const SceneRow kGardenScene[] = {
    {"Garden", "<none>", true},
    {"Tree", "Garden", true},
    {"Bench", "Garden", false},
};

template <size_t N>
void ExpectScene(const SceneRow (&rows)[N])
{
    for (const SceneRow& row : rows)
    {
        GameObject* gameObject = FindGameObject(row.name);
        ASSERT_NE(gameObject, nullptr) << row.name;
        EXPECT_EQ(ParentName(row.name), row.parent) << row.name;
        EXPECT_EQ(gameObject->IsActive(), row.active) << row.name;
    }
}

TEST(SampleDataFiles, EveryFileOpensWithTheEngineReader)
{
    const struct
    {
        const char* file;
        size_t objects;
        std::vector<std::string> externals;
    } rows[] = {
        // The script mapper names the built-in shaders by the built-in resources' fixed path; the lit
        // scene adds 50 objects to level 0 (lights, mesh renderers, the second camera, its quads, the far
        // panel and the render trace's script and cube), the resource probe and the camera orbiter 3
        // each, the features camera's objects 25, the line's shaper script 1, the character course 34
        // (8 game objects with their transforms and 18 components) the animation sample and the scene
        // 22, the particle effects 14 (4 game objects, 4 transforms, 3 systems and 3 renderers) and
        // the legacy one-shot 5 (game object, transform, emitter, animator, renderer), the particle
        // driver 3, the sound board 4 (its player and its script) and the audio rules 11 (a parent and
        // three rule objects); the network manager 1 and the master-server interface 1; the screen
        // texts, flares and halos 26 (8 game objects, their transforms and 10 components) and the halo
        // manager 1.
        {"mainData", 1 + 49 + 25 + 5 + 3 + 3 + 50 + 25 + 1 + 34 + 22 + 14 + 5 + 3 + 4 + 11 + 1 + 26 + 1, {"library/zentro default resources", "sharedassets0.assets"}},
        // its lightmap is a texture of level 0's assets; its halo manager; the network pieces 20 (a
        // parent and five objects with their views, a rigidbody, an animation and the networked
        // piece's script)
        {"level0", 14 + 1 + 20, {"sharedassets0.assets"}},
        {"sharedassets0.assets", 9 + 8 + 4 + 14 + 4 + 3 + 1 + 1 + 2 + 1 + 9 + 7 + 1 + 2 + 12 + 1 + 4 + 13 + 25 + 2 + 1 + 6, {"library/zentro default resources"}}, // the flare and its images, the networked piece's script and the two-view prefab's 6 objects; the audio rules' 9 clips, 7 scripts and the sound board's script, their six audio-object prefabs' 25 objects; the particle driver's script, the line shaper's script, the character course's 2 scripts, the animation sample's 12 assets; 8 sample meshes, 4 audio clips, 14 textures, 3 animation clips and the bobber script, 3 physics scripts, the streamed clip and the collision sound, the resource probe's script and the twin text, the camera orbiter, the lit scene's four materials, its flat-colour shader and the render trace script, the features camera's 2 textures and 5 materials, the prefab's four objects
        {"sharedassets1.assets", 2, {"sharedassets0.assets"}},
        {"zentro default resources", 10 + 9 + 1 + 2 + 3 + 4 + 3 + 26 + 2 + 1, {}}, // the built-in meshes, the soft spot texture, the two skies and the particles' shader, texture and material, the built-in font with its shader, material and glyph texture, the three GUI shaders, the built-in skin's 26 images, its script and the skin, the user-authorization dialog's script
    };
    for (const auto& row : rows)
    {
        SerializedFile file;
        ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/" + row.file, nullptr, 4096, 4, 0, 0))
            << row.file << ": " << file.GetErrorDescription();
        EXPECT_EQ(file.GetObjectTable().size(), row.objects) << row.file;
        ASSERT_EQ(file.GetExternalRefCount(), row.externals.size()) << row.file;
        for (size_t i = 0; i < row.externals.size(); ++i)
            EXPECT_EQ(file.GetExternalRef(i).pathName, row.externals[i]) << row.file;
    }
}

TEST_F(SampleDataTest, MainDataHoldsEachGlobalManagerUnderItsSlot)
{
    const struct
    {
        int32_t slot;
        int32_t classID;
    } rows[] = {
        {kPlayerSettingsSlot, PlayerSettings::kClassID}, {kInputManagerSlot, 13},
        {kTagManagerSlot, 78},                           {kMonoManagerSlot, 116},
        {kTimeManagerSlot, 5},                           {kDelayedCallManagerSlot, 98},
        {kBuildSettingsSlot, BuildSettings::kClassID},   {kNotificationManagerSlot, 52},
        {kQualitySettingsSlot, 47},                      {kResourceManagerSlot, ResourceManager::kClassID},
        {kNavMeshLayersSlot, NavMeshLayers::kClassID},
        {kRenderManagerSlot, 30},
    };
    // Read from the object table, not loaded: the script manager wakes the managed runtime.
    SerializedFile file;
    ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/mainData", nullptr, 4096, 4, 0, 0));
    for (const auto& row : rows)
    {
        EXPECT_EQ(file.GetClassIDOfObject(row.slot + 1), row.classID) << "slot " << row.slot;
        EXPECT_STREQ(Object::ClassNameOfID(row.classID), GetManagerSlotClassName(row.slot));
        EXPECT_TRUE(Object::IsClassDerivedFrom(row.classID, GlobalGameManager::kClassID)) << "slot " << row.slot;
    }
    // Nothing but managers lies below level 0's first object.
    for (const ObjectTableEntry& entry : file.GetObjectTable())
    {
        if (entry.pathID < 24)
        {
            EXPECT_TRUE(Object::IsClassDerivedFrom(entry.classID, GlobalGameManager::kClassID)) << entry.pathID;
        }
    }

    // The navigation layers load with the reset table.
    auto* layers = dynamic_cast<NavMeshLayers*>(Load("mainData", kNavMeshLayersSlot + 1));
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->GetLayer(2).name, "Jump");
    EXPECT_EQ(layers->GetLayer(2).cost, 2.0f);
    EXPECT_EQ(layers->GetLayer(1).editType, 0);

    auto* build = static_cast<BuildSettings*>(Load("mainData", kBuildSettingsSlot + 1));
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->GetLevelCount(), 2);
    EXPECT_EQ(build->GetLevelName(0), "Start");
    EXPECT_EQ(build->GetLevelName(1), "Garden");
    EXPECT_EQ(build->GetLevelFileName(0), "mainData");
    EXPECT_EQ(build->GetLevelFileName(1), "level0");
    auto* player = static_cast<PlayerSettings*>(Load("mainData", kPlayerSettingsSlot + 1));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetProductName(), "Zentro Sample Game");
    EXPECT_EQ(player->GetCompanyName(), "Zentro Samples");
}

// Each primitive gets its built-in mesh and the built-in "Default-Diffuse.mat" from the built-in
// resources the builder writes.
TEST_F(SampleDataTest, PrimitivesGetTheirBuiltinMeshAndMaterial)
{
    // As the player does: the built-in resources' fixed path names the Data folder's file.
    m_Persistent->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kDataFolder + "/zentro default resources");
    GetBuiltinResourceManager().InitializeResources();
    InstallPrimitiveResources();
    const struct
    {
        int32_t type;
        const char* mesh;
    } rows[] = {{kPrimitiveSphere, "New-Sphere.fbx"},
                {kPrimitiveCapsule, "New-Capsule.fbx"},
                {kPrimitiveCylinder, "New-Cylinder.fbx"},
                {kPrimitiveCube, "Cube.fbx"},
                {kPrimitivePlane, "New-Plane.fbx"}};
    for (const auto& row : rows)
    {
        GameObject* primitive = CreatePrimitive(row.type);
        ASSERT_NE(primitive, nullptr) << row.mesh;
        auto* filter = static_cast<MeshFilter*>(primitive->FindComponentExactClass(MeshFilter::kClassID));
        ASSERT_NE(filter, nullptr) << row.mesh;
        Mesh* mesh = filter->GetSharedMeshPPtr().Resolve();
        ASSERT_NE(mesh, nullptr) << row.mesh;
        EXPECT_STREQ(mesh->GetName(), row.mesh);
        auto* renderer = static_cast<MeshRenderer*>(primitive->FindComponentExactClass(MeshRenderer::kClassID));
        ASSERT_NE(renderer, nullptr) << row.mesh;
        EXPECT_EQ(renderer->GetCachedMesh(), mesh) << "the filter hands its mesh to the renderer";
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        Zentro::Material* material = renderer->GetMaterial(0).Resolve();
        ASSERT_NE(material, nullptr) << row.mesh;
        EXPECT_STREQ(material->GetName(), "Default-Diffuse.mat");
    }
}

// A collider added where there is a mesh sizes itself from the game object's bounds: CreatePrimitive's
// Cube and Sphere from their built-in meshes, and colliders a script adds to a capsule (whose mesh is
// taller than the colliders' defaults).
TEST_F(SampleDataTest, CollidersAddedToAMeshSizeThemselvesFromItsBounds)
{
    m_Persistent->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kDataFolder + "/zentro default resources");
    GetBuiltinResourceManager().InitializeResources();
    InstallPrimitiveResources();
    auto meshBounds = [](GameObject& gameObject) {
        auto* filter = static_cast<MeshFilter*>(gameObject.FindComponentExactClass(MeshFilter::kClassID));
        Mesh* mesh = filter != nullptr ? filter->GetSharedMeshPPtr().Resolve() : nullptr;
        return mesh != nullptr ? mesh->GetLocalAABB() : AABB::zero;
    };
    auto expectBox = [](GameObject& gameObject, const AABB& bounds, const char* what) {
        auto* box = static_cast<BoxCollider*>(gameObject.FindComponentExactClass(BoxCollider::kClassID));
        ASSERT_NE(box, nullptr) << what;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(box->GetSize()[axis], 2.0f * bounds.GetExtent()[axis]) << what << " axis " << axis;
            EXPECT_FLOAT_EQ(box->GetCenter()[axis], bounds.GetCenter()[axis]) << what << " axis " << axis;
        }
    };
    auto expectSphere = [](GameObject& gameObject, const AABB& bounds, const char* what) {
        auto* sphere = static_cast<SphereCollider*>(gameObject.FindComponentExactClass(SphereCollider::kClassID));
        ASSERT_NE(sphere, nullptr) << what;
        const Vector3f& e = bounds.GetExtent();
        EXPECT_FLOAT_EQ(sphere->GetRadius(), std::max({e.x, e.y, e.z})) << what;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(sphere->GetCenter()[axis], bounds.GetCenter()[axis]) << what << " axis " << axis;
    };

    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    const AABB cubeBounds = meshBounds(*cube);
    ASSERT_GT(cubeBounds.GetExtent().x, 0.0f) << "the built-in cube mesh has no bounds";
    expectBox(*cube, cubeBounds, "Cube");

    GameObject* sphere = CreatePrimitive(kPrimitiveSphere);
    ASSERT_NE(sphere, nullptr);
    const AABB sphereBounds = meshBounds(*sphere);
    ASSERT_GT(sphereBounds.GetExtent().x, 0.0f) << "the built-in sphere mesh has no bounds";
    expectSphere(*sphere, sphereBounds, "Sphere");

    GameObject* capsule = CreatePrimitive(kPrimitiveCapsule);
    ASSERT_NE(capsule, nullptr);
    const AABB capsuleBounds = meshBounds(*capsule);
    ASSERT_NE(capsuleBounds.GetExtent().y, capsuleBounds.GetExtent().x) << "the capsule mesh is not taller than wide";
    std::string error;
    ASSERT_NE(AddComponentByName(*capsule, "BoxCollider", &error), nullptr) << error;
    expectBox(*capsule, capsuleBounds, "a box added to the capsule");
    GameObject* second = CreatePrimitive(kPrimitiveCapsule);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(AddComponentByName(*second, "SphereCollider", &error), nullptr) << error;
    expectSphere(*second, capsuleBounds, "a sphere added to a capsule");
    // The plane's mesh collider takes the filter's mesh at its reset.
    GameObject* plane = CreatePrimitive(kPrimitivePlane);
    ASSERT_NE(plane, nullptr);
    auto* planeCollider = static_cast<MeshCollider*>(plane->FindComponentExactClass(MeshCollider::kClassID));
    auto* planeFilter = static_cast<MeshFilter*>(plane->FindComponentExactClass(MeshFilter::kClassID));
    ASSERT_NE(planeCollider, nullptr);
    ASSERT_NE(planeFilter, nullptr);
    EXPECT_EQ(planeCollider->GetSharedMesh(), planeFilter->GetSharedMeshPPtr());

    // Without a mesh or renderer: the unit defaults.
    GameObject* bare = CreateGameObject("bare", nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(AddComponentByName(*bare, "BoxCollider", &error), nullptr) << error;
    auto* unit = static_cast<BoxCollider*>(bare->FindComponentExactClass(BoxCollider::kClassID));
    EXPECT_EQ(unit->GetSize(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(unit->GetCenter(), Vector3f());
}

TEST_F(SampleDataTest, ReferencesResolveAcrossFiles)
{
    const int32_t greetingID = IDOf("sharedassets0.assets", 2);
    auto* resources = static_cast<ResourceManager*>(Load("mainData", kResourceManagerSlot + 1));
    ASSERT_NE(resources, nullptr);
    auto entry = resources->GetContainer().find("greeting");
    ASSERT_NE(entry, resources->GetContainer().end());
    EXPECT_EQ(entry->second.GetInstanceID(), greetingID);

    Object* greeting = m_Persistent->LoadObject(greetingID);
    ASSERT_NE(greeting, nullptr);
    ASSERT_EQ(greeting->GetClassID(), TextAsset::kClassID);
    EXPECT_STREQ(greeting->GetName(), "Greeting");
    EXPECT_EQ(static_cast<TextAsset*>(greeting)->GetScriptText(), "Welcome to the Zentro sample game.");

    // The second level's preload list holds its own asset and level 0's greeting.
    auto* preload = static_cast<PreloadData*>(Load("sharedassets1.assets", PreloadData::kLocalIdentifierInFile));
    ASSERT_NE(preload, nullptr);
    ASSERT_EQ(preload->m_Assets.size(), 2u);
    EXPECT_EQ(preload->m_Assets[0].GetInstanceID(), IDOf("sharedassets1.assets", 2));
    EXPECT_EQ(preload->m_Assets[1].GetInstanceID(), greetingID);
}

// The resources by path as Resources.Load finds them: letter case folded, the second asset under
// a path when the first is of another class, a prefab by its Transform with its child loaded.
TEST_F(SampleDataTest, ResourcesAreFoundByPathWithTheirDependencies)
{
    auto* resources = static_cast<ResourceManager*>(Load("mainData", kResourceManagerSlot + 1));
    ASSERT_NE(resources, nullptr);
    // Finding the prefab loads what it reaches: its transform holds the child, then in memory.
    EXPECT_EQ(FindGameObject("Lid"), nullptr);
    auto* crate = static_cast<GameObject*>(resources->FindResource("props/crate", GameObject::kClassID));
    ASSERT_NE(crate, nullptr);
    auto* transform = static_cast<Transform*>(crate->FindComponentExactClass(Transform::kClassID));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetChildrenCount(), 1);
    EXPECT_NE(FindGameObject("Lid"), nullptr);

    const struct
    {
        const char* path;
        int32_t classID;
        const char* found; // name of the asset found, or null
    } cases[] = {
        {"Greeting", TextAsset::kClassID, "Greeting"},
        {"TEXTURES/Checker", Texture2D::kClassID, "Checker"},
        {"twin", Object::kClassID, "TwinNote"},
        {"twin", Texture2D::kClassID, "GradientRGB"},
        {"twin", Mesh::kClassID, nullptr},
        {"props/crate", Transform::kClassID, "Crate"},
        {"props", Object::kClassID, nullptr},
    };
    for (const auto& c : cases)
    {
        Object* found = resources->FindResource(c.path, c.classID);
        EXPECT_STREQ(found != nullptr ? found->GetName() : nullptr, c.found) << c.path << " as class " << c.classID;
    }
}

TEST_F(SampleDataTest, TheSampleTexturesLoadInTheirFormats)
{
    struct Expected
    {
        const char* name;
        int32_t classID, format, width, height;
        bool mipmaps, readable;
    };
    const Expected textures[] = {
        {"Checker", 28, kTexFormatRGBA32, 64, 64, true, true},
        {"CheckerARGB", 28, kTexFormatARGB32, 64, 64, false, true},
        {"GradientRGB", 28, kTexFormatRGB24, 100, 50, false, true},
        {"GradientRGB565", 28, kTexFormatRGB565, 100, 50, true, false},
        {"Checker4444", 28, kTexFormatARGB4444, 64, 64, false, true},
        {"CheckerAlpha", 28, kTexFormatAlpha8, 64, 64, true, true},
        {"CheckerBGRA", 28, kTexFormatBGRA32, 64, 64, false, false},
        {"Stone", 28, kTexFormatDXT1, 64, 64, false, true},
        {"Glass", 28, kTexFormatDXT5, 32, 32, false, false},
        {"Moss", 28, kTexFormatETC1_RGB, 16, 16, false, true},
        {"Bark", 28, kTexFormatPVRTC4_RGB, 16, 16, false, true},
        {"Leaf", 28, kTexFormatPVRTC2_RGBA, 16, 16, false, false},
        {"SkyBox", 89, kTexFormatRGB24, 32, 32, true, true},
    };
    std::map<std::string, Object*> byName;
    for (int32_t pathID = 2; pathID < 40; ++pathID)
        if (Object* object = m_Persistent->LoadObject(IDOf("sharedassets0.assets", pathID)))
            byName[object->GetName()] = object;
    for (const Expected& e : textures)
    {
        ASSERT_EQ(1u, byName.count(e.name)) << e.name;
        auto* texture = dynamic_cast<Texture2D*>(byName[e.name]);
        ASSERT_NE(nullptr, texture) << e.name;
        EXPECT_EQ(e.classID, texture->GetClassID()) << e.name;
        EXPECT_EQ(e.format, texture->GetTextureFormat()) << e.name;
        EXPECT_EQ(e.width, texture->GetDataWidth()) << e.name;
        EXPECT_EQ(e.height, texture->GetDataHeight()) << e.name;
        EXPECT_EQ(e.mipmaps, texture->HasMipMap()) << e.name;
        EXPECT_EQ(e.readable, texture->IsReadable()) << e.name;
        // No device here: the pixels stay, whatever the readable flag says.
        const int32_t imageSize = e.mipmaps ? CalculateImageSizeWithMips(e.width, e.height, e.format)
                                            : ComputeTextureSize(e.width, e.height, e.format);
        EXPECT_EQ(imageSize, texture->GetCompleteImageSize()) << e.name;
        EXPECT_EQ(e.classID == 89 ? 6 : 1, texture->GetImageCount()) << e.name;
    }
    // The picture of one PNG in two layouts: RGBA32 and ARGB32 hold the same pixels.
    auto* rgba = static_cast<Texture2D*>(byName["Checker"]);
    auto* argb = static_cast<Texture2D*>(byName["CheckerARGB"]);
    for (int32_t i = 0; i < 64 * 64; ++i)
    {
        const uint8_t* p = rgba->GetRawImageData() + i * 4;
        const uint8_t* q = argb->GetRawImageData() + i * 4;
        ASSERT_EQ((std::vector<uint8_t>{p[3], p[0], p[1], p[2]}), (std::vector<uint8_t>{q[0], q[1], q[2], q[3]})) << i;
    }
    // The first level's managers follow its game objects: the lightmap settings name the checker
    // texture, the navigation settings follow, and the render settings carry the level's fog and
    // ambient light; the scene registry closes the list.
    SerializedFile file;
    ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/mainData", nullptr, 4096, 4, 0, 0));
    std::vector<int32_t> pathIDs;
    file.GetAllObjectIDs(pathIDs);
    ASSERT_GE(pathIDs.size(), 3u);
    // The render settings come last but for the scene registry.
    RenderSettings* renderSettings = nullptr;
    for (auto it = pathIDs.rbegin(); it != pathIDs.rend() && renderSettings == nullptr; ++it)
        renderSettings = dynamic_cast<RenderSettings*>(Load("mainData", *it));
    ASSERT_NE(nullptr, renderSettings);
    EXPECT_TRUE(renderSettings->GetUseFog());
    EXPECT_EQ(3, renderSettings->GetFogMode());
    EXPECT_FLOAT_EQ(0.02f, renderSettings->GetFogDensity());
    EXPECT_FLOAT_EQ(0.6f, renderSettings->GetFogColor().g);
    EXPECT_FLOAT_EQ(0.2f, renderSettings->GetAmbientLight().r);
    EXPECT_FLOAT_EQ(1.0f, renderSettings->GetAmbientLight().a);
    auto* lightmaps = dynamic_cast<LightmapSettings*>(Load("mainData", pathIDs[pathIDs.size() - 4]));
    ASSERT_NE(nullptr, lightmaps);
    ASSERT_EQ(1u, lightmaps->GetLightmaps().size());
    EXPECT_EQ(rgba->GetInstanceID(), lightmaps->GetLightmaps()[0].m_Lightmap.GetInstanceID());
    ASSERT_EQ(1, lightmaps->GetLightmapTextureIDCount());
    EXPECT_EQ(rgba->GetTextureID(), lightmaps->GetLightmapTextureIDs()[0]);
    EXPECT_EQ(0, lightmaps->GetLightmapTextureIDs()[1]);
    EXPECT_EQ(1, lightmaps->GetLightmapsMode());

    auto* mirror = dynamic_cast<RenderTexture*>(byName["Mirror"]);
    ASSERT_NE(nullptr, mirror);
    EXPECT_EQ(128, mirror->GetDataWidth());
    EXPECT_EQ(64, mirror->GetDataHeight());
    EXPECT_EQ(1, mirror->GetDepthFormat());
}

TEST_F(SampleDataTest, LevelZeroLoadsOnTheMainThread)
{
    // Every object of level 0, read one by one on the main thread; references are followed as
    // they are read.
    SerializedFile file;
    ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/mainData", nullptr, 4096, 4, 0, 0));
    std::vector<int32_t> pathIDs;
    file.GetAllObjectIDs(pathIDs);
    for (int32_t pathID : pathIDs)
    {
        if (pathID >= 24)
        {
            ASSERT_NE(Load("mainData", pathID), nullptr) << "path ID " << pathID;
        }
    }
    ExpectScene(kStartScene);
    Transform* player = TransformOf(FindGameObject("Player"));
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->GetLocalPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(player->GetLocalPosition().z, -4.0f);
}

class SteppedClock : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 100.0;
};

// The sample level's physics stage through the player loop at 50 frames a second: the authored
// stack lands, every body of it goes to sleep within 5 s of game time, and then none of them moves.
// (Its scripts do not run here: no ray pusher wakes the stack.)
TEST_F(SampleDataTest, ThePhysicsStackGoesToSleepAndStaysPut)
{
    SteppedClock clock;
    TimeManager::SetTimeSource(&clock);
    ResetPlayerLoopState();
    struct Restore
    {
        ~Restore()
        {
            ResetPlayerLoopState();
            SetManagerSlot(kTimeManagerSlot, nullptr);
            SetManagerSlot(kPhysicsManagerSlot, nullptr);
            TimeManager::SetTimeSource(nullptr);
        }
    } restore;
    // As the player's start does for the physics classes only (the kit, the colliders' and bodies'
    // message handlers); the class cleanup at tear-down stops the kit.
    PhysicsManager::InitializeClass();
    Collider::InitializeClass();
    Rigidbody::InitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    // The two managers the stage needs, from mainData (the script host stays down).
    for (int32_t slot : {kTimeManagerSlot, kPhysicsManagerSlot})
    {
        auto* manager = dynamic_cast<GameManager*>(Load("mainData", slot + 1));
        ASSERT_NE(manager, nullptr) << "no manager in slot " << slot << " of mainData";
        SetManagerSlot(slot, manager);
    }
    SetLoadedLevelIndex(0);
    PreloadLevelOperation* level = LoadLevel("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    ASSERT_FALSE(level->HasFailed());

    const char* names[] = {"Stack 0", "Stack 1", "Stack 2"};
    std::vector<Rigidbody*> stack;
    for (const char* name : names)
    {
        GameObject* gameObject = FindGameObject(name);
        ASSERT_NE(gameObject, nullptr) << name;
        auto* body = static_cast<Rigidbody*>(gameObject->FindComponentExactClass(Rigidbody::kClassID));
        ASSERT_NE(body, nullptr) << name;
        ASSERT_FALSE(body->IsSleeping()) << name << " sleeps before it fell";
        stack.push_back(body);
    }
    auto allAsleep = [&] {
        return std::all_of(stack.begin(), stack.end(), [](Rigidbody* body) { return body->IsSleeping(); });
    };
    constexpr int kFramesToSleep = 250;
    int frame = 0;
    for (; frame < kFramesToSleep && !allAsleep(); ++frame)
    {
        clock.now += 0.02;
        PlayerLoop();
    }
    for (size_t i = 0; i < stack.size(); ++i)
        EXPECT_TRUE(stack[i]->IsSleeping()) << names[i] << " still awake after " << kFramesToSleep << " frames";

    std::vector<Vector3f> rest;
    for (Rigidbody* body : stack)
        rest.push_back(TransformOf(body->GetGameObject())->GetPosition());
    for (int more = 0; more < 100; ++more)
    {
        clock.now += 0.02;
        PlayerLoop();
    }
    const float expectedY[] = {0.5f, 1.5f, 2.5f};
    for (size_t i = 0; i < stack.size(); ++i)
    {
        EXPECT_TRUE(stack[i]->IsSleeping()) << names[i] << " woke up";
        EXPECT_EQ(TransformOf(stack[i]->GetGameObject())->GetPosition(), rest[i]) << names[i] << " moved";
        EXPECT_NEAR(rest[i].y, expectedY[i], 0.02f) << names[i];
    }
}

TEST_F(SampleDataTest, BothLevelsLoadThroughTheLoadingThread)
{
    // As the player's first-level load does before it queues the load.
    SetLoadedLevelIndex(0);
    PreloadLevelOperation* first = LoadLevel("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    EXPECT_FALSE(first->HasFailed());
    ExpectScene(kStartScene);
    EXPECT_EQ(GetLoadedLevelIndex(), 0);

    PreloadLevelOperation* second = LoadLevel("level0", "sharedassets1.assets", 1, kLoadLevelSingle, false);
    EXPECT_FALSE(second->HasFailed());
    EXPECT_EQ(GetLoadedLevelIndex(), 1);
    ExpectScene(kGardenScene);
    EXPECT_EQ(FindGameObject("World"), nullptr) << "the single-mode load replaces level 0";
}

// The garden's network pieces load with their views' IDs, synchronisation modes and observed
// components as content/levels/Garden.json gives them (the twin keeps its shared scene ID: IDs are
// repaired only while the world is not playing); the network manager maps the prefab's asset to the
// two-view prefab in the shared assets.
TEST_F(SampleDataTest, TheGardensNetworkViewsAndTheTwoViewPrefabLoad)
{
    SetLoadedLevelIndex(0);
    LoadLevel("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    ASSERT_FALSE(LoadLevel("level0", "sharedassets1.assets", 1, kLoadLevelSingle, false)->HasFailed());
    const struct
    {
        const char* name;
        uint32_t sceneID;
        int32_t synchronization;
        int32_t observedClassID; // -1: nothing observed
    } rows[] = {
        {"Synced Marker", 1, 2, Transform::kClassID},   {"Synced Body", 2, 1, Rigidbody::kClassID},
        {"Synced Animation", 3, 2, Animation::kClassID}, {"Scripted Piece", 4, 2, MonoBehaviour::kClassID},
        {"Twin Marker", 1, 0, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* gameObject = FindGameObject(row.name);
        ASSERT_NE(gameObject, nullptr);
        auto* view = static_cast<NetworkView*>(gameObject->FindComponentOfClass(NetworkView::kClassID));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetViewID(), NetworkViewID::Scene(row.sceneID));
        EXPECT_EQ(view->GetStateSynchronization(), row.synchronization);
        Zentro::Component* observed = view->GetObserved();
        EXPECT_EQ(observed != nullptr ? observed->GetClassID() : -1, row.observedClassID);
        if (observed != nullptr)
        {
            EXPECT_EQ(observed->GetGameObject(), gameObject);
        }
    }

    auto* network = dynamic_cast<NetworkManager*>(Load("mainData", kNetworkManagerSlot + 1));
    ASSERT_NE(network, nullptr);
    ASSERT_EQ(network->GetAssetToPrefab().size(), 1u);
    const auto& [asset, prefabPointer] = *network->GetAssetToPrefab().begin();
    EXPECT_EQ(asset.data[0], 1851876206u);
    EXPECT_EQ(asset.data[3], 1702259052u);
    GameObject* prefab = prefabPointer.Resolve();
    ASSERT_NE(prefab, nullptr);
    EXPECT_STREQ(prefab->GetName(), "Twin Views");
    std::vector<NetworkView*> views;
    std::vector<GameObject*> pending = {prefab};
    while (!pending.empty())
    {
        GameObject* next = pending.back();
        pending.pop_back();
        if (auto* view = static_cast<NetworkView*>(next->FindComponentOfClass(NetworkView::kClassID)))
            views.push_back(view);
        Transform* transform = TransformOf(next);
        for (int32_t i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
            pending.push_back(transform->GetChild(i)->GetGameObject());
    }
    EXPECT_EQ(views.size(), 2u);
}

// The garden joined to level 0 by an additive load, with the player's texture services installed:
// its lightmap follows level 0's, its lightmapped renderer indexes it there, the other keeps none,
// and the garden's own lightmap settings are gone.
TEST_F(SampleDataTest, AnAdditiveLoadJoinsTheGardensLightmapsToLevelZeros)
{
    InstallTextureServices();
    SetLoadedLevelIndex(0);
    LoadLevel("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->GetLightmaps().size(), 1u);

    PreloadLevelOperation* garden = LoadLevel("level0", "sharedassets1.assets", 1, kLoadLevelAdditive, false);
    EXPECT_FALSE(garden->HasFailed());
    ExpectScene(kStartScene);
    ExpectScene(kGardenScene);
    EXPECT_EQ(GetLightmapSettings(), settings);
    ASSERT_EQ(settings->GetLightmaps().size(), 2u);
    auto nameOf = [](const PPtr<Texture2D>& texture) {
        return texture.Resolve() != nullptr ? std::string(texture.Resolve()->GetName()) : std::string("none");
    };
    EXPECT_EQ(nameOf(settings->GetLightmaps()[0].m_Lightmap), "Checker");
    EXPECT_EQ(nameOf(settings->GetLightmaps()[1].m_Lightmap), "Moss");
    std::vector<Object*> all;
    Object::FindAllDerivedObjects(LightmapSettings::kClassID, &all, false);
    EXPECT_EQ(all.size(), 1u) << "the garden's own settings are destroyed";

    auto rendererOf = [](const char* name) {
        GameObject* gameObject = FindGameObject(name);
        return gameObject != nullptr ? static_cast<Renderer*>(gameObject->FindComponentOfClass(Renderer::kClassID)) : nullptr;
    };
    ASSERT_NE(rendererOf("Lit Stone"), nullptr);
    ASSERT_NE(rendererOf("Unlit Stone"), nullptr);
    EXPECT_EQ(rendererOf("Lit Stone")->GetLightmapIndex(), 1);
    EXPECT_EQ(rendererOf("Unlit Stone")->GetLightmapIndex(), -1);
}
}

// A particle system added at run time gets a renderer with the built-in "Default-Particle.mat": the
// alpha-blended particle shader over the generated soft round "Default-Particle.psd".
TEST_F(SampleDataTest, AParticleSystemAddedAtRunTimeGetsARendererWithTheBuiltinParticleMaterial)
{
    m_Persistent->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kDataFolder + "/zentro default resources");
    GetBuiltinResourceManager().InitializeResources();
    // The classes' own set-up, as the player runs it: the particle system's message handler.
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject,
                                                                kCreationModeNormal));
    gameObject->Reset();
    std::string error;
    ASSERT_NE(AddComponent(*gameObject, Transform::kClassID, nullptr, &error), nullptr) << error;
    ASSERT_NE(AddComponent(*gameObject, ParticleSystem::kClassID, nullptr, &error), nullptr) << error;
    auto* renderer =
        static_cast<ParticleSystemRenderer*>(gameObject->FindComponentOfClass(ParticleSystemRenderer::kClassID));
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    Zentro::Material* material = renderer->GetMaterial(0).Resolve();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Default-Particle.mat");
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_STREQ(material->GetShader()->NamedObject::GetName(), "Particle Alpha Blend.shader");
    auto* texture = dynamic_cast<Texture2D*>(material->GetTexture(FastPropertyName::Init("_MainTex")));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Default-Particle.psd");
    ASSERT_EQ(texture->GetDataWidth(), 64);
    ASSERT_EQ(texture->GetDataHeight(), 64);
    // White, opaque at the centre, clear at the corners and beyond the rim, falling off smoothly.
    const uint8_t* texels = texture->GetRawImageData();
    auto alpha = [texels](int x, int y) { return texels[4 * (y * 64 + x) + 3]; };
    EXPECT_EQ(texels[4 * (32 * 64 + 32)], 255);
    EXPECT_GE(alpha(32, 32), 250);
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(32, 0), 0);
    EXPECT_GT(alpha(32, 16), alpha(32, 8));
    EXPECT_GT(alpha(32, 24), alpha(32, 16));
}

// The sample level's effects as the player runs them: loaded through the persistent manager and
// stepped by the player loop's particle hook. The sparks' death sub-emitter and collision floor are
// references to other game objects' components; the debris draws the built-in cube per particle.
TEST_F(SampleDataTest, TheSampleLevelsParticleEffectsEmitCollideAndWakeTheirSubEmitter)
{
    m_Persistent->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kDataFolder + "/zentro default resources");
    GetBuiltinResourceManager().InitializeResources();
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    SteppedClock clock;
    TimeManager::SetTimeSource(&clock);
    ResetPlayerLoopState();
    PlayerLoopHooks hooks;
    hooks.updateParticleSystems = &ParticleSystem::UpdateParticleSystems;
    hooks.updateLegacyParticles = &ParticleEmitter::UpdateAllParticleEmitters;
    SetPlayerLoopHooks(&hooks);
    InstallDelayedDestroyFunction();
    struct Restore
    {
        ~Restore()
        {
            SetPlayerLoopHooks(nullptr);
            ResetPlayerLoopState();
            SetManagerSlot(kTimeManagerSlot, nullptr);
            SetManagerSlot(kPhysicsManagerSlot, nullptr);
            SetManagerSlot(kDelayedCallManagerSlot, nullptr);
            TimeManager::SetTimeSource(nullptr);
        }
    } restore;
    // The time manager, the physics manager whose gravity the sparks follow, and the delayed calls
    // that destroy the legacy one-shot.
    for (int32_t slot : {kTimeManagerSlot, kPhysicsManagerSlot, kDelayedCallManagerSlot})
    {
        auto* manager = dynamic_cast<GameManager*>(Load("mainData", slot + 1));
        ASSERT_NE(manager, nullptr) << "no manager in slot " << slot << " of mainData";
        SetManagerSlot(slot, manager);
    }
    SetLoadedLevelIndex(0);
    PreloadLevelOperation* level = LoadLevel("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    ASSERT_FALSE(level->HasFailed());

    auto systemOf = [](const char* name) {
        GameObject* gameObject = FindGameObject(name);
        return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->FindComponentOfClass(ParticleSystem::kClassID))
                                     : nullptr;
    };
    ParticleSystem* sparks = systemOf("Sparks");
    ParticleSystem* burst = systemOf("Spark Burst");
    ParticleSystem* debris = systemOf("Debris");
    ASSERT_TRUE(sparks != nullptr && burst != nullptr && debris != nullptr);
    EXPECT_TRUE(sparks->IsPlaying());
    EXPECT_FALSE(burst->IsPlaying()); // it plays only for its parent
    ASSERT_EQ(sparks->GetSubModule().subEmitter[kSubEmitterDeath].Resolve(), burst);
    Transform* floor = TransformOf(FindGameObject("Spark Floor"));
    ASSERT_EQ(sparks->GetCollisionModule().plane[0].Resolve(), floor);
    EXPECT_EQ(sparks->GetEmissionModule().m_BurstCount, 1);
    auto* debrisRenderer = static_cast<ParticleSystemRenderer*>(
        debris->GetGameObject()->FindComponentOfClass(ParticleSystemRenderer::kClassID));
    ASSERT_NE(debrisRenderer, nullptr);
    EXPECT_EQ(debrisRenderer->m_RenderMode, ParticleSystemRenderer::kMeshParticles);
    GameObject* puff = FindGameObject("Legacy Puff");
    ASSERT_NE(puff, nullptr);
    const int32_t puffID = puff->GetInstanceID();
    auto* puffEmitter = static_cast<ParticleEmitter*>(puff->FindComponentOfClass(ParticleEmitter::kClassID));
    auto* puffRenderer = static_cast<ParticleRenderer*>(puff->FindComponentOfClass(ParticleRenderer::kClassID));
    ASSERT_TRUE(puffEmitter != nullptr && puffRenderer != nullptr);
    EXPECT_TRUE(puffEmitter->m_OneShot);
    EXPECT_EQ(puffRenderer->GetFrameTable().size(), 4u);

    // The first frame: the burst of 8 at the cycle's start.
    clock.now += 0.02;
    PlayerLoop();
    EXPECT_GE(sparks->GetParticleCount(), 8u);
    EXPECT_EQ(puffEmitter->GetParticles().size(), 6u) << "the legacy one-shot fires at once";
    EXPECT_TRUE(debris->GetParticles().usesRotationAxis) << "mesh particles carry rotation axes";
    float lowest = 1e9f;
    for (int frame = 0; frame < 90; ++frame)
    {
        clock.now += 0.02;
        PlayerLoop();
        const ParticleArrays& p = sparks->GetParticles();
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            lowest = std::min(lowest, sparks->GetRuntime().emitterMatrix.MultiplyPoint3(p.position[i]).y);
    }
    // Gravity brings the sparks down onto the floor, which they never pass; the ones that died
    // (after 1.2 s) woke the sub-emitter with six particles each.
    EXPECT_GE(lowest, -0.01f);
    EXPECT_LT(lowest, 0.2f);
    EXPECT_GT(burst->GetParticleCount(), 0u);
    EXPECT_EQ(burst->GetParticleCount() % 6, 0u);
    EXPECT_TRUE(burst->IsPlaying());
    EXPECT_GT(debris->GetParticleCount(), 0u);
    // The one-shot's particles lived half a second; its animator then destroyed the object.
    EXPECT_EQ(InstanceIDToObject(puffID), nullptr);
}
