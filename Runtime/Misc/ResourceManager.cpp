/*
 * Finds assets by name through two separate tables. ResourceManager turns a path into a range of
 * project assets, takes the first that fits the wanted class and then loads what that asset
 * depends on; its dependency list must stay sorted by instance ID for the searches to work.
 * BuiltinResourceManager expands the constant rows below into sorted records with an instance ID
 * each, which a request resolves to an object. InitializeResources has to run before the first
 * built-in request, since an empty table answers null without a message.
 */
#include "Runtime/Misc/ResourceManager.h"

#include <algorithm>
#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kBuiltinResourcesPath = "Library/zentro default resources";

// Compares the asset alone, so a search key needs only m_Object filled in.
bool DependencyBefore(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

// A class of the built-in list: its registered name and (local identifier, resource name) rows.
struct BuiltinRow
{
    // Has to be unique across all the arrays, not just within one: the file path and this number
    // are all that is handed over when the instance ID is requested.
    int32_t localIdentifier;
    const char* name;
};
struct BuiltinClassRows
{
    // Must be a name the class registry knows, since InitializeResources turns it into a class ID.
    const char* className;
    const BuiltinRow* rows;
    size_t count;
};

// Names are compared character for character, including case and extension, so "decal.shader" does
// not find "Decal.shader". The identifiers have gaps (16 is followed by 20), so they are written
// out instead of being derived from the position.
const BuiltinRow kShaders[] = {
    {1, "Normal-DiffuseFast.shader"}, {2, "Normal-Bumped.shader"}, {3, "Normal-Glossy.shader"},
    {4, "Normal-BumpSpec.shader"}, {5, "Normal-DiffuseDetail.shader"}, {6, "Normal-VertexLit.shader"},
    {7, "Normal-Diffuse.shader"}, {8, "Normal-Parallax.shader"}, {9, "Normal-ParallaxSpec.shader"},
    {10, "Illumin-Diffuse.shader"}, {11, "Illumin-Bumped.shader"}, {12, "Illumin-Glossy.shader"},
    {13, "Illumin-BumpSpec.shader"}, {14, "Illumin-VertexLit.shader"}, {15, "Illumin-Parallax.shader"},
    {16, "Illumin-ParallaxSpec.shader"}, {20, "Reflect-Diffuse.shader"}, {21, "Reflect-Bumped.shader"},
    {22, "Reflect-Glossy.shader"}, {23, "Reflect-BumpSpec.shader"}, {24, "Reflect-VertexLit.shader"},
    {25, "Reflect-BumpNolight.shader"}, {26, "Reflect-BumpVertexLit.shader"}, {27, "Reflect-Parallax.shader"},
    {28, "Reflect-ParallaxSpec.shader"}, {30, "Alpha-Diffuse.shader"}, {31, "Alpha-Bumped.shader"},
    {32, "Alpha-Glossy.shader"}, {33, "Alpha-BumpSpec.shader"}, {34, "Alpha-VertexLit.shader"},
    {35, "Alpha-Parallax.shader"}, {36, "Alpha-ParallaxSpec.shader"}, {50, "AlphaTest-VertexLit.shader"},
    {51, "AlphaTest-Diffuse.shader"}, {52, "AlphaTest-Bumped.shader"}, {53, "AlphaTest-Glossy.shader"},
    {54, "AlphaTest-BumpSpec.shader"}, {60, "Shadow-ScreenBlur.shader"}, {61, "Camera-DepthTexture.shader"},
    {62, "Camera-DepthNormalTexture.shader"}, {63, "Internal-PrePassLighting.shader"},
    {64, "Internal-PrePassCollectShadows.shader"}, {65, "Internal-CombineDepthNormals.shader"},
    {66, "Internal-BlitCopy.shader"}, {67, "Shadow-ScreenBlurRotated.shader"}, {100, "Decal.shader"},
    {101, "Flare.shader"}, {102, "Internal-Flare.shader"}, {103, "skybox cubed.shader"}, {104, "skybox.shader"},
    {105, "Internal-Halo.shader"}, {200, "Particle Add.shader"}, {201, "Particle AddMultiply.shader"},
    {202, "Particle AddSmooth.shader"}, {203, "Particle Alpha Blend.shader"}, {205, "Particle Multiply.shader"},
    {206, "Particle MultiplyDouble.shader"}, {207, "Particle Premultiply Blend.shader"},
    {208, "Particle VertexLit Blended.shader"}, {9000, "Internal-GUITextureClip.shader"},
    {9001, "Internal-GUITextureClipText.shader"}, {9002, "Internal-GUITexture.shader"},
    {9003, "Internal-GUITextureBlit.shader"}, {10101, "Font.shader"},
};
// A name can occur under several classes: "Arial.ttf" is texture 10103 here, and material 10100
// and font 10102 below. Lookups therefore need the class as well.
const BuiltinRow kTextures[] = {
    {10001, "Soft.psd"}, {10103, "Arial.ttf"}, {10300, "Default-Particle.psd"}, {10401, "EscToExit_back.png"},
    {10402, "EscToExit_text.png"}, {10411, "WarningSign.psd"}, {11001, "GameSkin/box.png"},
    {11002, "GameSkin/button active.png"}, {11003, "GameSkin/button hover.png"},
    {11004, "GameSkin/button on hover.png"}, {11005, "GameSkin/button on.png"}, {11006, "GameSkin/button.png"},
    {11007, "GameSkin/horizontal scrollbar thumb.png"}, {11008, "GameSkin/horizontal scrollbar.png"},
    {11009, "GameSkin/horizontalslider.png"}, {11010, "GameSkin/slider thumb active.png"},
    {11011, "GameSkin/slider thumb.png"}, {11012, "GameSkin/slidert humb hover.png"},
    {11013, "GameSkin/toggle active.png"}, {11014, "GameSkin/toggle hover.png"},
    {11015, "GameSkin/toggle on hover.png"}, {11016, "GameSkin/toggle on.png"},
    {11017, "GameSkin/toggle on active.png"}, {11018, "GameSkin/toggle.png"},
    {11019, "GameSkin/vertical scrollbar thumb.png"}, {11020, "GameSkin/vertical scrollbar.png"},
    {11021, "GameSkin/verticalslider.png"}, {11022, "GameSkin/window on.png"}, {11023, "GameSkin/window.png"},
    {11024, "GameSkin/textfield.png"}, {11025, "GameSkin/textfield on.png"}, {11026, "GameSkin/textfield hover.png"},
};
const BuiltinRow kMaterials[] = {{10100, "Arial.ttf"}, {10301, "Default-Particle.mat"}, {10302, "Default-Diffuse.mat"}};
const BuiltinRow kFonts[] = {{10102, "Arial.ttf"}};
const BuiltinRow kMeshes[] = {
    {10200, "Sphere.fbx"}, {10202, "Cube.fbx"}, {10203, "Cylinder.fbx"}, {10204, "Plane.fbx"}, {10205, "Capsule.fbx"},
    {10206, "New-Cylinder.fbx"}, {10207, "New-Sphere.fbx"}, {10208, "New-Capsule.fbx"}, {10209, "New-Plane.fbx"},
};
const BuiltinRow kBehaviours[] = {{11000, "GameSkin/GameSkin.guiskin"}};
const BuiltinRow kScripts[] = {{11999, "UserAuthorizationDialog"}, {12000, "Terrain"}, {12001, "GUISkin"}};

// Takes the row count from the array type, so a new row needs no second edit. The result points
// into the array and does not copy it.
template <size_t N>
constexpr BuiltinClassRows RowsOf(const char* className, const BuiltinRow (&rows)[N])
{
    return {className, rows, N};
}

// An array takes part in lookups only when it is listed here; the order of the classes does not
// matter, as the records are sorted later.
const BuiltinClassRows kBuiltinClasses[] = {
    RowsOf("Shader", kShaders),   RowsOf("Texture2D", kTextures),     RowsOf("Material", kMaterials),
    RowsOf("Font", kFonts),       RowsOf("Mesh", kMeshes),            RowsOf("MonoBehaviour", kBehaviours),
    RowsOf("MonoScript", kScripts),
};

}

// Reads the constant rows directly, so it works before InitializeResources has run. "Font" with
// "Arial.ttf" skips the texture and material of that name and returns 10102.
int32_t FindBuiltinResourceIdentifier(const std::string& className, const std::string& name)
{
    for (const BuiltinClassRows& rows : kBuiltinClasses)
        if (className == rows.className)
            for (size_t i = 0; i < rows.count; ++i)
                if (name == rows.rows[i].name)
                    return rows.rows[i].localIdentifier;
    // No row uses 0, which leaves it free to mean "not found".
    return 0;
}

namespace
{
// The sort and the binary search must share this order. The class ID separates equal names: the
// "Arial.ttf" material (21) comes before the font (128).
bool ResourceBefore(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    if (a.name != b.name)
        return a.name < b.name;
    return a.classID < b.classID;
}
}

template <class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Object);
    TRANSFER(m_Dependencies);
}

// Only a read sorts, and only once the whole list is in; the stored order is not relied on.
// Writing leaves the list untouched.
template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Container);
    TRANSFER(m_DependentAssets);
    // Dependency lookups are binary searches by the asset's instance ID.
    if constexpr (TransferFunction::IsReading())
        std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyBefore);
}
ZENTRO_IMPLEMENT_TRANSFER(ResourceManager)

void ResourceManager::SetDependentAssets(std::vector<ResourceManager_Dependency> dependent)
{
    m_DependentAssets = std::move(dependent);
    // A stable sort keeps two entries for the same asset in their given order, and the search then
    // finds the earlier one.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyBefore);
}

// Only the argument is lower-cased, not the keys: "Prefabs/Enemy" finds the key "prefabs/enemy".
// An unknown path gives an empty range.
ResourceManager::Range ResourceManager::GetPathRange(const std::string& path) const
{
    std::string lower = path;
    for (char& c : lower)
        c = ToLowerAscii(c);
    return m_Container.equal_range(lower);
}

// If A needs B and C, and B needs D, the loads run B, D, C. The stack points into
// m_DependentAssets, so that list must not change during the walk.
void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    std::set<int32_t> visited;
    // An explicit stack keeps deep dependency chains off the call stack; the order of the loads is
    // that of the recursive walk (depth first, dependencies in stored order).
    std::vector<std::pair<const ResourceManager_Dependency*, size_t>> stack;
    // Pushes an asset that has an entry and was not walked before. Marking it on entry ends
    // cycles: when A and B need each other, the second visit to A returns at once.
    auto enter = [&](int32_t id) {
        if (visited.count(id) != 0)
            return;
        ResourceManager_Dependency key;
        key.m_Object = PPtr<Object>(id);
        auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &DependencyBefore);
        // The search gives the first entry not below the ID, which may belong to another asset,
        // hence the second test.
        if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id)
            return;
        visited.insert(id);
        stack.emplace_back(&*found, 0);
    };
    enter(instanceID);
    while (!stack.empty())
    {
        // Bound anew in every round, because enter can grow the stack and invalidate both
        // references. For the same reason the position advances before enter is called, and
        // neither is used afterwards.
        auto& [entry, next] = stack.back();
        if (next >= entry->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t dependency = entry->m_Dependencies[next++].GetInstanceID();
        // An object already in memory is not loaded again, but its own dependencies are still
        // walked, as some of them may be missing.
        if (dependency != kNullInstanceID && InstanceIDToObject(dependency) == nullptr)
            Object::LoadFromDiskByInstanceID(dependency);
        enter(dependency);
    }
}

// When a game object qualifies through a component, the game object is returned and not the
// component, so the caller has to fetch that itself.
Object* ResourceManager::FindResource(const std::string& path, int32_t classID)
{
    const Range range = GetPathRange(path);
    for (auto it = range.first; it != range.second; ++it)
    {
        Object* asset = it->second.Resolve();
        // An entry that does not resolve is passed over, so later assets under the same path still
        // get their chance.
        if (asset == nullptr)
            continue;
        bool matches = Object::InheritsFromClass(asset, classID);
        if (!matches && asset->GetClassID() == Zentro::GameObject::kClassID)
            matches = static_cast<Zentro::GameObject*>(asset)->FindComponentOfClass(classID) != nullptr;
        if (matches)
        {
            // Runs for the chosen asset only; rejected candidates do not pull in their
            // dependencies.
            PreloadDependencies(asset->GetInstanceID());
            return asset;
        }
    }
    return nullptr;
}

void ResourceManager::RegisterClassInfo()
{
    // The base class is registered first if nobody has done so yet; the check avoids registering
    // it twice.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "ResourceManager",
                         static_cast<int32_t>(sizeof(ResourceManager)), &Object::ProduceInstance<ResourceManager>,
                         false);
}

ResourceManager* GetResourceManager()
{
    // The class is checked before the cast, so a manager of another class in the slot gives null.
    GameManager* manager = GetManagerSlot(kResourceManagerSlot);
    return Object::InheritsFromClass(manager, ResourceManager::kClassID) ? static_cast<ResourceManager*>(manager)
                                                                          : nullptr;
}

void BuiltinResourceManager::InitializeResources()
{
    m_FilePath = kBuiltinResourcesPath;
    m_Resources.clear();
    PersistentManager* persistent = PersistentManager::Instance();
    for (const BuiltinClassRows& rows : kBuiltinClasses)
    {
        // Looked up once per class and stored in each record, so later requests compare numbers.
        const int32_t classID = Object::ClassIDFromName(rows.className);
        for (size_t i = 0; i < rows.count; ++i)
        {
            Resource resource;
            resource.name = rows.rows[i].name;
            resource.classID = classID;
            resource.localIdentifier = rows.rows[i].localIdentifier;
            // Without a persistent manager the records keep the null ID until this method runs
            // again.
            resource.instanceID = persistent != nullptr
                                      ? persistent->InstanceIDFromPathAndLocalID(m_FilePath, resource.localIdentifier)
                                      : kNullInstanceID;
            m_Resources.push_back(std::move(resource));
        }
    }
    // The rows arrive grouped by class, while GetResource searches by name first, so its binary
    // search depends on this sort.
    std::sort(m_Resources.begin(), m_Resources.end(), &ResourceBefore);
}

// The record must carry exactly the given class ID, so asking for a base class finds nothing. The
// object it resolves to may be of a derived class.
Object* BuiltinResourceManager::GetResource(int32_t classID, const std::string& name)
{
    Resource key;
    key.name = name;
    key.classID = classID;
    auto found = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, &ResourceBefore);
    if (found == m_Resources.end() || found->name != name || found->classID != classID)
        return nullptr;
    Object* object = PPtr<Object>::ResolveInstanceID(found->instanceID);
    if (object != nullptr && Object::InheritsFromClass(object, classID))
        return object;
    ErrorStringAt("The resource " + name + " could not be loaded from the resource file!",
                  "Runtime/Misc/ResourceManager", 767);
    return nullptr;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Created on the first call and shared from then on, with an empty table.
    static BuiltinResourceManager manager;
    return manager;
}

Object* GetBuiltinShader(const std::string& name)
{
    // The number must equal the ID the registry gives for "Shader", or no record matches; the font
    // and material functions below depend on their numbers in the same way.
    return GetBuiltinResourceManager().GetResource(48, name);
}

Object* GetBuiltinFont(const std::string& name)
{
    return GetBuiltinResourceManager().GetResource(128, name);
}

Object* GetBuiltinMaterial(const std::string& name)
{
    return GetBuiltinResourceManager().GetResource(21, name);
}
