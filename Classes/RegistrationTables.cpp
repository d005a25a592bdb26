/*
 * Holds the player's fixed lists of managed modules, plug-in functions and engine classes, and
 * hands them out as plain arrays. Plug-in functions are looked up by name at run time and kept in
 * a shared array, so RegisterStaticModules has to run before GetRegisteredPluginEntries gives
 * usable pointers. The class list is independent of that step: it is put together on first use
 * from the engine core's rows followed by the rows below, and then stays unchanged.
 * RegisterAllPlayerClasses passes this same list on to the class table. The arrays belong to this
 * code, and callers must not free them.
 */
#include "Classes/RegistrationTables.h"

#include <dlfcn.h>

#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/ParticleSystem/ParticleRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemRenderer.h"

// The array has no terminating null, so a reader of the bare pointer must stop at
// kStaticModuleCount: index 0 is "PluginScripts" and index 6 is "mscorlib". When a module is added
// or removed, change the count in the header as well. An extra name without it does not compile,
// while a missing one leaves a null pointer at the end.
const char* const kStaticModuleNames[kStaticModuleCount] = {
    "PluginScripts", "GameScripts", "System.Core", "System.Xml", "System", "ZentroEngine", "mscorlib",
};

// Each string is both the key of an entry and the exact symbol looked up for it, so spelling and
// case count, and an odd spelling such as "MessgeBoxMore" has to match the exported function. A
// C++ function needs C linkage to be found under such a plain name. The position here is also the
// position in the bound table. Keep kPluginEntryCount equal to the number of names, since a
// shortfall would leave null names that the binding loop passes to the lookup.
const char* const kPluginEntryNames[kPluginEntryCount] = {
    "Tallyo_StartSession",
    "Tallyo_logEvent",
    "Tallyo_logEventwithParameters",
    "Tallyo_logEventwithTimed",
    "Tallyo_logEventwithParameterswithTimed",
    "Tallyo_endTimedEvent",
    "Tallyo_endTimedEventwithParameters",
    "PurchaseProduct",
    "PurchaseStatus",
    "RestoreProduct",
    "RestoreStatus",
    "RestoreGetProductId",
    "GetIOSYearVal",
    "GetIOSMonthVal",
    "GetIOSDayVal",
    "GetIOSHourVal",
    "GetIOSMinVal",
    "GetIOSSecVal",
    "MessgeBoxMore",
    "Plakard_Initialize",
    "Plakard_Show",
    "Plakard_Hide",
};

namespace
{
// Parallel to kPluginEntryNames: slot i belongs to name i. Static storage starts zeroed, so before
// the binding the name of each slot is null as well as its function, and code that compares names
// must not run earlier.
PluginEntry gPluginEntries[kPluginEntryCount];

// The classes above the engine core; the core's own rows come first.
const NativeClassRegistration kPlayerNatives[] = {
    {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
    {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
    {DelayedCallManager::kClassID, &DelayedCallManager::RegisterClassInfo, nullptr, nullptr},
    {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
    {InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr},
    {TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr},
    {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
    {Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, &Texture2D::CleanupClass},
    {Cubemap::kClassID, &Cubemap::RegisterClassInfo, nullptr, nullptr},
    {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
    {LightmapSettings::kClassID, &LightmapSettings::RegisterClassInfo, nullptr, nullptr},
    {PlayerSettings::kClassID, &PlayerSettings::RegisterClassInfo, &PlayerSettings::InitializeClass, nullptr},
    {BuildSettings::kClassID, &BuildSettings::RegisterClassInfo, nullptr, nullptr},
    {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
    {ResourceManager::kClassID, &ResourceManager::RegisterClassInfo, nullptr, nullptr},
    {AssetBundle::kClassID, &AssetBundle::RegisterClassInfo, nullptr, nullptr},
    {PreloadData::kClassID, &PreloadData::RegisterClassInfo, nullptr, nullptr},
    {NotificationManager::kClassID, &NotificationManager::RegisterClassInfo, nullptr, nullptr},
    {MonoManager::kClassID, &MonoManager::RegisterClassInfo, nullptr, nullptr},
    {MonoScript::kClassID, &MonoScript::RegisterClassInfo, nullptr, nullptr},
    {MonoBehaviour::kClassID, &MonoBehaviour::RegisterClassInfo, &MonoBehaviour::InitializeClass,
     &MonoBehaviour::CleanupClass},
    {Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr},
    {Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr},
    {ScriptMapper::kClassID, &ScriptMapper::RegisterClassInfo, nullptr, nullptr},
    {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
    {AudioManager::kClassID, &AudioManager::RegisterClassInfo, nullptr, nullptr},
    {AudioClip::kClassID, &AudioClip::RegisterClassInfo, nullptr, nullptr},
    {AudioBehaviour::kClassID, &AudioBehaviour::RegisterClassInfo, nullptr, nullptr},
    {AudioListener::kClassID, &AudioListener::RegisterClassInfo, &AudioListener::InitializeClass, nullptr},
    {AudioSource::kClassID, &AudioSource::RegisterClassInfo, &AudioSource::InitializeClass, nullptr},
    {AudioFilter::kClassID, &AudioFilter::RegisterClassInfo, nullptr, nullptr},
    {AudioLowPassFilter::kClassID, &AudioLowPassFilter::RegisterClassInfo, nullptr, nullptr},
    {AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr},
    {AnimationManager::kClassID, &AnimationManager::RegisterClassInfo, nullptr, nullptr},
    {Animation::kClassID, &Animation::RegisterClassInfo, &Animation::InitializeClass, nullptr},
    {PhysicsManager::kClassID, &PhysicsManager::RegisterClassInfo, &PhysicsManager::InitializeClass,
     &PhysicsManager::CleanupClass},
    {Collider::kClassID, &Collider::RegisterClassInfo, &Collider::InitializeClass, nullptr},
    {BoxCollider::kClassID, &BoxCollider::RegisterClassInfo, nullptr, nullptr},
    {SphereCollider::kClassID, &SphereCollider::RegisterClassInfo, nullptr, nullptr},
    {Rigidbody::kClassID, &Rigidbody::RegisterClassInfo, &Rigidbody::InitializeClass, nullptr},
    {NavMeshLayers::kClassID, &NavMeshLayers::RegisterClassInfo, nullptr, nullptr},
    {NavMeshSettings::kClassID, &NavMeshSettings::RegisterClassInfo, &NavMeshSettings::InitializeClass,
     &NavMeshSettings::CleanupClass},
    {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
    {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
    {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
    {SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClassInfo, &SkinnedMeshRenderer::InitializeClass, nullptr},
    {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
    {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
    {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
    {RenderSettings::kClassID, &RenderSettings::RegisterClassInfo, &RenderSettings::InitializeClass, nullptr},
    {Light::kClassID, &Light::RegisterClassInfo, &Light::InitializeClass, nullptr},
    {LODGroup::kClassID, &LODGroup::RegisterClassInfo, &LODGroup::InitializeClass, &LODGroup::CleanupClass},
    {LineRenderer::kClassID, &LineRenderer::RegisterClassInfo, &LineRenderer::InitializeClass, nullptr},
    {TrailRenderer::kClassID, &TrailRenderer::RegisterClassInfo, &TrailRenderer::InitializeClass, nullptr},
    {GUIElement::kClassID, &GUIElement::RegisterClassInfo, nullptr, nullptr},
    {GUILayer::kClassID, &GUILayer::RegisterClassInfo, &GUILayer::InitializeClass, &GUILayer::CleanupClass},
    {GUITexture::kClassID, &GUITexture::RegisterClassInfo, nullptr, &GUITexture::CleanupClass},
    {Font::kClassID, &Font::RegisterClassInfo, nullptr, nullptr},
    {GUIText::kClassID, &GUIText::RegisterClassInfo, nullptr, &GUIText::CleanupClass},
    {Flare::kClassID, &Flare::RegisterClassInfo, nullptr, nullptr},
    {LensFlare::kClassID, &LensFlare::RegisterClassInfo, &LensFlare::InitializeClass, nullptr},
    {FlareLayer::kClassID, &FlareLayer::RegisterClassInfo, nullptr, nullptr},
    {HaloManager::kClassID, &HaloManager::RegisterClassInfo, nullptr, &HaloManager::CleanupClass},
    {Halo::kClassID, &Halo::RegisterClassInfo, &Halo::InitializeClass, nullptr},
    {HaloLayer::kClassID, &HaloLayer::RegisterClassInfo, nullptr, nullptr},
    {MeshCollider::kClassID, &MeshCollider::RegisterClassInfo, &MeshCollider::InitializeClass, nullptr},
    {CharacterController::kClassID, &CharacterController::RegisterClassInfo, &CharacterController::InitializeClass,
     &CharacterController::CleanupClass},
    {Zentro::Joint::kClassID, &Zentro::Joint::RegisterClassInfo, nullptr, nullptr},
    {Zentro::HingeJoint::kClassID, &Zentro::HingeJoint::RegisterClassInfo, nullptr, nullptr},
    {ConstantForce::kClassID, &ConstantForce::RegisterClassInfo, nullptr, nullptr},
    {ParticleSystem::kClassID, &ParticleSystem::RegisterClassInfo, &ParticleSystem::InitializeClass,
     &ParticleSystem::CleanupClass},
    {ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClassInfo,
     &ParticleSystemRenderer::InitializeClass, &ParticleSystemRenderer::CleanupClass},
    {ParticleEmitter::kClassID, &ParticleEmitter::RegisterClassInfo, nullptr, &ParticleEmitter::CleanupClass},
    {EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClassInfo, nullptr, nullptr},
    {ParticleAnimator::kClassID, &ParticleAnimator::RegisterClassInfo, nullptr, nullptr},
    {ParticleRenderer::kClassID, &ParticleRenderer::RegisterClassInfo, &ParticleRenderer::InitializeClass,
     &ParticleRenderer::CleanupClass},
    {NetworkManager::kClassID, &NetworkManager::RegisterClassInfo, &NetworkManager::InitializeClass,
     &NetworkManager::CleanupClass},
    {NetworkView::kClassID, &NetworkView::RegisterClassInfo, &NetworkView::InitializeClass, &NetworkView::CleanupClass},
    {MasterServerInterface::kClassID, &MasterServerInterface::RegisterClassInfo, nullptr, nullptr},
};

// The combined class list, built on the first call and shared by all later ones. Each row of
// kPlayerNatives gives the class ID, the function that registers the class information, then an
// initialize and a cleanup function, with null where the class supplies none. Transform has
// neither, PlayerSettings only the first, GUITexture only the second and Behaviour both. A new
// engine class needs its header included above and a row there to appear in this list.
const std::vector<NativeClassRegistration>& PlayerNatives()
{
    // The initializer of a local static runs once, and the language makes concurrent first callers
    // wait for it. Only the pointer is static: the vector is on the heap and is not deleted, so no
    // destructor takes the rows away at exit while other code may still hold their address.
    static const std::vector<NativeClassRegistration>* natives = [] {
        size_t coreCount;
        const NativeClassRegistration* core = GetNativeClassRegistrations(coreCount);
        // The core's rows are copied, so this list reflects the core table as it was at the first
        // call.
        auto* all = new std::vector<NativeClassRegistration>(core, core + coreCount);
        // Appending may move the rows to a larger block, which is harmless here because no address
        // has been given out yet. With 10 core rows, for example, Transform would land at index
        // 10. Adding rows after this function has returned could leave earlier callers with
        // dangling pointers.
        all->insert(all->end(), std::begin(kPlayerNatives), std::end(kPlayerNatives));
        return all;
    }();
    return *natives;
}
}

// Binds by string, so nothing here refers to the plug-in functions at link time and an absent one
// causes no build error.
const char* const* RegisterStaticModules()
{
    // RTLD_DEFAULT searches the images already loaded into the process in the default order,
    // without loading another library. A name that is not found still fills its slot, with a null
    // function, so indexes stay aligned and the caller has to test the pointer before calling it.
    // Running the loop again looks up every name afresh and overwrites the same slots.
    for (size_t i = 0; i < kPluginEntryCount; ++i)
        gPluginEntries[i] = {kPluginEntryNames[i], dlsym(RTLD_DEFAULT, kPluginEntryNames[i])};
    return kStaticModuleNames;
}

const PluginEntry* GetRegisteredPluginEntries(size_t& count)
{
    // The count is the full table size whether or not the binding has run or found every symbol,
    // so it does not tell how many functions are available.
    count = kPluginEntryCount;
    return gPluginEntries;
}

// Returns the vector's own storage, and since the vector is neither changed nor destroyed after it
// is built, the pointer stays valid for the life of the process and is the same on every call.
const NativeClassRegistration* GetPlayerClassRegistrations(size_t& count)
{
    const std::vector<NativeClassRegistration>& natives = PlayerNatives();
    // The total covers the core's rows too, so it is larger than the table above whenever the core
    // supplies any.
    count = natives.size();
    return natives.data();
}

// Fetching the list builds it if nobody has asked for it before, so no separate preparation is
// needed.
void RegisterAllPlayerClasses()
{
    size_t count;
    const NativeClassRegistration* natives = GetPlayerClassRegistrations(count);
    // The rows are passed without a copy. They outlive the call, so their addresses remain good
    // afterwards.
    RegisterClassTable(natives, count);
}
