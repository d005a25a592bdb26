/*
 * Holds the class table as a macro that takes another macro, X, and applies it to one row per
 * class, so each user picks the columns it needs by how it defines X. The expansion at the end
 * keeps the ID and the name and turns them into compile-time constants. Rows follow neither ID
 * order nor base-before-derived order: LevelGameManager (3) precedes its base GameManager (9), so
 * an expansion must not expect a base to have been seen. The registry uses the IDs as vector
 * indexes and matrix coordinates, so they must not be negative, and a high one enlarges those
 * tables.
 */
#pragma once
// The engine's class IDs, written once: the class list the registry enters (ClassTable.cpp builds
// its rows from it, in this order) and ClassID::k<Name> for every class, which every class's kClassID
// and every other use of a class ID names. The IDs are those of the data files and the scripts'
// class numbers, so they never change.

#include <cstdint>

// X(ID, name, base class, abstract, callbacks) for each class, in the registry's recording order.
// Object has no base (None).
#define ZENTRO_CLASS_LIST(X) \
    X(1, GameObject, EditorExtension, false, kClassHasRegisterInfoOnly) \
    X(2, Component, EditorExtension, false, kClassHasRegisterInfoOnly) \
    X(3, LevelGameManager, GameManager, true, kClassHasRegisterInfoOnly) \
    X(4, Transform, Component, false, kClassHasRegisterInfoOnly) \
    X(8, Behaviour, Component, true, kClassHasInitializeAndCleanup) \
    X(9, GameManager, Object, true, kClassHasRegisterInfoOnly) \
    X(12, ParticleAnimator, Component, false, kClassHasRegisterInfoOnly) \
    X(15, EllipsoidParticleEmitter, ParticleEmitter, false, kClassHasRegisterInfoOnly) \
    X(18, EditorExtension, Object, false, kClassHasRegisterInfoOnly) \
    X(20, Camera, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(21, Material, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(23, MeshRenderer, Renderer, false, kClassHasInitializeAndCleanup) \
    X(25, Renderer, Component, true, kClassHasInitializeAndCleanup) \
    X(26, ParticleRenderer, Renderer, false, kClassHasRegisterInfoOnly) \
    X(27, Texture, NamedObject, true, kClassHasRegisterInfoOnly) \
    X(28, Texture2D, Texture, false, kClassHasRegisterInfoOnly) \
    X(29, Scene, LevelGameManager, false, kClassHasRegisterInfoOnly) \
    X(33, MeshFilter, Component, false, kClassHasInitializeAndCleanup) \
    X(43, Mesh, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(48, Shader, TextAsset, false, kClassHasRegisterInfoOnly) \
    X(49, TextAsset, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(54, Rigidbody, Component, false, kClassHasInitializeAndCleanup) \
    X(56, Collider, Component, true, kClassHasInitializeAndCleanup) \
    X(64, MeshCollider, Collider, false, kClassHasInitializeAndCleanup) \
    X(65, BoxCollider, Collider, false, kClassHasRegisterInfoOnly) \
    X(74, AnimationClip, NamedObject, false, kClassHasInitializeAndCleanup) \
    X(81, AudioListener, AudioBehaviour, false, kClassHasInitializeAndCleanup) \
    X(82, AudioSource, AudioBehaviour, false, kClassHasInitializeAndCleanup) \
    X(83, AudioClip, NamedObject, false, kClassHasInitializeAndCleanup) \
    X(88, ParticleEmitter, Component, true, kClassHasRegisterInfoOnly) \
    X(92, GUILayer, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(96, TrailRenderer, Renderer, false, kClassHasInitializeAndCleanup) \
    X(104, RenderSettings, LevelGameManager, false, kClassHasInitializeAndCleanup) \
    X(111, Animation, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(114, MonoBehaviour, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(115, MonoScript, TextAsset, false, kClassHasRegisterInfoOnly) \
    X(124, FlareLayer, Behaviour, false, kClassHasRegisterInfoOnly) \
    X(127, HaloManager, LevelGameManager, false, kClassHasInitializeAndCleanup) \
    X(130, NamedObject, EditorExtension, true, kClassHasRegisterInfoOnly) \
    X(135, SphereCollider, Collider, false, kClassHasRegisterInfoOnly) \
    X(137, SkinnedMeshRenderer, Renderer, false, kClassHasInitializeAndCleanup) \
    X(143, CharacterController, Collider, false, kClassHasRegisterInfoOnly) \
    X(157, LightmapSettings, LevelGameManager, false, kClassHasRegisterInfoOnly) \
    X(169, AudioLowPassFilter, AudioFilter, false, kClassHasRegisterInfoOnly) \
    X(180, AudioBehaviour, Behaviour, true, kClassHasRegisterInfoOnly) \
    X(181, AudioFilter, Behaviour, true, kClassHasRegisterInfoOnly) \
    X(196, NavMeshSettings, LevelGameManager, false, kClassHasInitializeAndCleanup) \
    X(198, ParticleSystem, Component, false, kClassHasInitializeAndCleanup) \
    X(199, ParticleSystemRenderer, Renderer, false, kClassHasRegisterInfoOnly) \
    X(150, PreloadData, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(89, Cubemap, Texture2D, false, kClassHasRegisterInfoOnly) \
    X(205, LODGroup, Component, false, kClassHasInitializeAndCleanup) \
    X(55, PhysicsManager, GlobalGameManager, false, kClassHasInitializeAndCleanup) \
    X(84, RenderTexture, Texture, false, kClassHasRegisterInfoOnly) \
    X(5, TimeManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(11, AudioManager, GlobalGameManager, false, kClassHasInitializeAndCleanup) \
    X(13, InputManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(30, RenderManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(47, QualitySettings, GlobalGameManager, false, kClassHasInitializeAndCleanup) \
    X(52, NotificationManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(71, AnimationManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(78, TagManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(94, ScriptMapper, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(98, DelayedCallManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(116, MonoManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(126, NavMeshLayers, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(129, PlayerSettings, GlobalGameManager, false, kClassHasInitializeAndCleanup) \
    X(141, BuildSettings, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(147, ResourceManager, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(155, MasterServerInterface, GlobalGameManager, false, kClassHasRegisterInfoOnly) \
    X(142, AssetBundle, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(75, ConstantForce, Behaviour, false, kClassHasRegisterInfoOnly) \
    X(128, Font, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(121, Flare, NamedObject, false, kClassHasRegisterInfoOnly) \
    X(122, Halo, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(123, LensFlare, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(125, HaloLayer, Behaviour, false, kClassHasRegisterInfoOnly) \
    X(133, GUIElement, Behaviour, true, kClassHasRegisterInfoOnly) \
    X(132, GUIText, GUIElement, false, kClassHasInitializeAndCleanup) \
    X(131, GUITexture, GUIElement, false, kClassHasInitializeAndCleanup) \
    X(59, HingeJoint, Joint, false, kClassHasRegisterInfoOnly) \
    X(57, Joint, Component, true, kClassHasRegisterInfoOnly) \
    X(108, Light, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(120, LineRenderer, Renderer, false, kClassHasInitializeAndCleanup) \
    X(148, NetworkView, Behaviour, false, kClassHasInitializeAndCleanup) \
    X(149, NetworkManager, GlobalGameManager, false, kClassHasInitializeAndCleanup) \
    X(0, Object, None, true, kClassHasNoCallbackEntry) \
    X(6, GlobalGameManager, GameManager, true, kClassHasNoCallbackEntry)

// Classes with an ID of their own that the registry's table does not enter (their tests and users
// register them).
#define ZENTRO_UNLISTED_CLASS_LIST(X) \
    X(117, Texture3D) \
    X(185, ProceduralMaterial) \
    X(195, NavMeshAgent)

namespace ClassID
{
// No class: the base of Object.
constexpr int32_t kNone = -1;
// The trailing "..." takes whatever follows the name, so one macro serves both the five-column
// rows and the two-column unlisted rows, and the base, abstract and callback columns vanish
// without having to be declared here. X(4, Transform, Component, false, kClassHasRegisterInfoOnly)
// becomes constexpr int32_t kTransform = 4. The name is pasted onto k, so renaming a row renames
// its constant and uses of the old one stop compiling.
#define ZENTRO_CLASS_ID(id, name, ...) constexpr int32_t k##name = id;
// Two rows with the same name fail to compile here as a redefinition, but two names sharing one ID
// compile. A clash then shows only at run time: RegisterClassCallbacks reports it and overwrites
// the earlier callbacks, while AddClassInfo keeps the first record and silently drops the second.
// The highest ID in these lists is 205, so when no maximum is set and nothing higher is
// registered, InitializeAllClasses takes 206 as the width. The bit saying that Transform (4)
// derives from Component (2) is then 2 + 4 * 206 = 826. A class above 205 widens each row and adds
// rows, so the matrix grows with the square of the highest ID.
ZENTRO_CLASS_LIST(ZENTRO_CLASS_ID)
ZENTRO_UNLISTED_CLASS_LIST(ZENTRO_CLASS_ID)
#undef ZENTRO_CLASS_ID
} // namespace ClassID
