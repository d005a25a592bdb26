#include "Runtime/BaseClasses/ClassTable.h"

#include <array>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const ClassTableRow kClassTable[kClassTableRowCount] = {
    {1, "GameObject", 18, false, kClassHasRegisterInfoOnly},
    {2, "Component", 18, false, kClassHasRegisterInfoOnly},
    {3, "LevelGameManager", 9, true, kClassHasRegisterInfoOnly},
    {4, "Transform", 2, false, kClassHasRegisterInfoOnly},
    {8, "Behaviour", 2, true, kClassHasInitializeAndCleanup},
    {9, "GameManager", 0, true, kClassHasRegisterInfoOnly},
    {12, "ParticleAnimator", 2, false, kClassHasRegisterInfoOnly},
    {15, "EllipsoidParticleEmitter", 88, false, kClassHasRegisterInfoOnly},
    {18, "EditorExtension", 0, false, kClassHasRegisterInfoOnly},
    {20, "Camera", 8, false, kClassHasInitializeAndCleanup},
    {21, "Material", 130, false, kClassHasRegisterInfoOnly},
    {23, "MeshRenderer", 25, false, kClassHasInitializeAndCleanup},
    {25, "Renderer", 2, true, kClassHasInitializeAndCleanup},
    {26, "ParticleRenderer", 25, false, kClassHasRegisterInfoOnly},
    {27, "Texture", 130, true, kClassHasRegisterInfoOnly},
    {28, "Texture2D", 27, false, kClassHasRegisterInfoOnly},
    {29, "Scene", 3, false, kClassHasRegisterInfoOnly},
    {33, "MeshFilter", 2, false, kClassHasInitializeAndCleanup},
    {43, "Mesh", 130, false, kClassHasRegisterInfoOnly},
    {48, "Shader", 49, false, kClassHasRegisterInfoOnly},
    {49, "TextAsset", 130, false, kClassHasRegisterInfoOnly},
    {54, "Rigidbody", 2, false, kClassHasInitializeAndCleanup},
    {56, "Collider", 2, true, kClassHasInitializeAndCleanup},
    {64, "MeshCollider", 56, false, kClassHasInitializeAndCleanup},
    {65, "BoxCollider", 56, false, kClassHasRegisterInfoOnly},
    {74, "AnimationClip", 130, false, kClassHasInitializeAndCleanup},
    {81, "AudioListener", 180, false, kClassHasInitializeAndCleanup},
    {82, "AudioSource", 180, false, kClassHasInitializeAndCleanup},
    {83, "AudioClip", 130, false, kClassHasInitializeAndCleanup},
    {88, "ParticleEmitter", 2, true, kClassHasRegisterInfoOnly},
    {92, "GUILayer", 8, false, kClassHasInitializeAndCleanup},
    {96, "TrailRenderer", 25, false, kClassHasInitializeAndCleanup},
    {104, "RenderSettings", 3, false, kClassHasInitializeAndCleanup},
    {111, "Animation", 8, false, kClassHasInitializeAndCleanup},
    {114, "MonoBehaviour", 8, false, kClassHasInitializeAndCleanup},
    {115, "MonoScript", 49, false, kClassHasRegisterInfoOnly},
    {124, "FlareLayer", 8, false, kClassHasRegisterInfoOnly},
    {127, "HaloManager", 3, false, kClassHasInitializeAndCleanup},
    {130, "NamedObject", 18, true, kClassHasRegisterInfoOnly},
    {135, "SphereCollider", 56, false, kClassHasRegisterInfoOnly},
    {137, "SkinnedMeshRenderer", 25, false, kClassHasInitializeAndCleanup},
    {143, "CharacterController", 56, false, kClassHasRegisterInfoOnly},
    {157, "LightmapSettings", 3, false, kClassHasRegisterInfoOnly},
    {169, "AudioLowPassFilter", 181, false, kClassHasRegisterInfoOnly},
    {180, "AudioBehaviour", 8, true, kClassHasRegisterInfoOnly},
    {181, "AudioFilter", 8, true, kClassHasRegisterInfoOnly},
    {196, "NavMeshSettings", 3, false, kClassHasInitializeAndCleanup},
    {198, "ParticleSystem", 2, false, kClassHasInitializeAndCleanup},
    {199, "ParticleSystemRenderer", 25, false, kClassHasRegisterInfoOnly},
    {150, "PreloadData", 130, false, kClassHasRegisterInfoOnly},
    {89, "Cubemap", 28, false, kClassHasRegisterInfoOnly},
    {205, "LODGroup", 2, false, kClassHasInitializeAndCleanup},
    {55, "PhysicsManager", 6, false, kClassHasInitializeAndCleanup},
    {84, "RenderTexture", 27, false, kClassHasRegisterInfoOnly},
    {5, "TimeManager", 6, false, kClassHasRegisterInfoOnly},
    {11, "AudioManager", 6, false, kClassHasInitializeAndCleanup},
    {13, "InputManager", 6, false, kClassHasRegisterInfoOnly},
    {30, "RenderManager", 6, false, kClassHasRegisterInfoOnly},
    {47, "QualitySettings", 6, false, kClassHasInitializeAndCleanup},
    {52, "NotificationManager", 6, false, kClassHasRegisterInfoOnly},
    {71, "AnimationManager", 6, false, kClassHasRegisterInfoOnly},
    {78, "TagManager", 6, false, kClassHasRegisterInfoOnly},
    {94, "ScriptMapper", 6, false, kClassHasRegisterInfoOnly},
    {98, "DelayedCallManager", 6, false, kClassHasRegisterInfoOnly},
    {116, "MonoManager", 6, false, kClassHasRegisterInfoOnly},
    {126, "NavMeshLayers", 6, false, kClassHasRegisterInfoOnly},
    {129, "PlayerSettings", 6, false, kClassHasInitializeAndCleanup},
    {141, "BuildSettings", 6, false, kClassHasRegisterInfoOnly},
    {147, "ResourceManager", 6, false, kClassHasRegisterInfoOnly},
    {155, "MasterServerInterface", 6, false, kClassHasRegisterInfoOnly},
    {142, "AssetBundle", 130, false, kClassHasRegisterInfoOnly},
    {75, "ConstantForce", 8, false, kClassHasRegisterInfoOnly},
    {128, "Font", 130, false, kClassHasRegisterInfoOnly},
    {121, "Flare", 130, false, kClassHasRegisterInfoOnly},
    {122, "Halo", 8, false, kClassHasInitializeAndCleanup},
    {123, "LensFlare", 8, false, kClassHasInitializeAndCleanup},
    {125, "HaloLayer", 8, false, kClassHasRegisterInfoOnly},
    {133, "GUIElement", 8, true, kClassHasRegisterInfoOnly},
    {132, "GUIText", 133, false, kClassHasInitializeAndCleanup},
    {131, "GUITexture", 133, false, kClassHasInitializeAndCleanup},
    {59, "HingeJoint", 57, false, kClassHasRegisterInfoOnly},
    {57, "Joint", 2, true, kClassHasRegisterInfoOnly},
    {108, "Light", 8, false, kClassHasInitializeAndCleanup},
    {120, "LineRenderer", 25, false, kClassHasInitializeAndCleanup},
    {148, "NetworkView", 8, false, kClassHasInitializeAndCleanup},
    {149, "NetworkManager", 6, false, kClassHasInitializeAndCleanup},
    {0, "Object", -1, true, kClassHasNoCallbackEntry},
    {6, "GlobalGameManager", 9, true, kClassHasNoCallbackEntry},
};

const ClassTableRow* FindClassTableRow(int32_t classID)
{
    for (const ClassTableRow& row : kClassTable)
        if (row.classID == classID)
            return &row;
    return nullptr;
}

namespace
{
// The natives of the last RegisterClassTable; the stand-ins consult them when they enter bases,
// which happens later, in Object::InitializeAllClasses.
std::vector<NativeClassRegistration>& Natives()
{
    static std::vector<NativeClassRegistration>* natives = new std::vector<NativeClassRegistration>;
    return *natives;
}

const NativeClassRegistration* FindNative(int32_t classID)
{
    for (const NativeClassRegistration& native : Natives())
        if (native.classID == classID)
            return &native;
    return nullptr;
}

void EnterClassFromTable(const ClassTableRow& row);

void EnsureClassEntered(int32_t classID)
{
    if (classID < 0 || Object::FindClassInfo(classID) != nullptr)
        return;
    if (const NativeClassRegistration* native = FindNative(classID))
    {
        if (native->registerClassInfo != nullptr)
            native->registerClassInfo();
        return;
    }
    if (const ClassTableRow* row = FindClassTableRow(classID))
        EnterClassFromTable(*row);
}

void EnterClassFromTable(const ClassTableRow& row)
{
    EnsureClassEntered(row.baseClassID);
    Object::AddClassInfo(row.classID, row.baseClassID, row.className, 0, nullptr, row.isAbstract);
}

// One register-info per row, for the classes without a native implementation.
template <size_t Row>
void RegisterStandInClassInfo()
{
    EnterClassFromTable(kClassTable[Row]);
}

template <size_t... Rows>
constexpr std::array<ClassCallback, sizeof...(Rows)> MakeStandIns(std::index_sequence<Rows...>)
{
    return {&RegisterStandInClassInfo<Rows>...};
}

constexpr std::array<ClassCallback, kClassTableRowCount> kStandIns =
    MakeStandIns(std::make_index_sequence<kClassTableRowCount>());
}

void RegisterClassTable(const NativeClassRegistration* natives, size_t nativeCount)
{
    std::vector<NativeClassRegistration>& kept = Natives();
    kept.assign(natives, natives + nativeCount);
    for (const NativeClassRegistration& native : kept)
        if (FindClassTableRow(native.classID) == nullptr)
            ZENTRO_REPORT(FormatString("Class ID %d has a native implementation but is not in the class table",
                                       native.classID),
                          kLogModeInternalError, 0);

    RegisterMaximumClassID(kPredefinedMaximumClassID);
    for (size_t row = 0; row < kClassTableRowCount; ++row)
    {
        const ClassTableRow& entry = kClassTable[row];
        if (entry.callbacks == kClassHasNoCallbackEntry)
            continue;
        if (const NativeClassRegistration* native = FindNative(entry.classID))
            Object::RegisterClassCallbacks(entry.classID, native->registerClassInfo, native->initializeClass,
                                           native->cleanupClass);
        else
            Object::RegisterClassCallbacks(entry.classID, kStandIns[row], nullptr, nullptr);
    }
}
