#pragma once
// The managed classes and methods that the engine uses by name, looked up once per assembly load.
// Entries are addressed by index; each holds a class or a method. Optional entries may be null
// without a report, so their users test them.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

class MonoManager;

enum CommonScriptingClassIndex : int32_t
{
    kCommonMonoBehaviour = 0,
    kCommonComponent = 1,
    kCommonScriptableObject = 2,
    kCommonVector2 = 3,
    kCommonVector3 = 4,
    kCommonVector4 = 5,
    kCommonRect = 6,
    kCommonQuaternion = 7,
    kCommonMatrix4x4 = 8,
    kCommonBounds = 9,
    kCommonResolution = 10,
    kCommonParticle = 11,
    kCommonColor = 12,
    kCommonColor32 = 13,
    kCommonRaycastHit = 14,
    kCommonAnimationState = 15,
    kCommonCollider = 16,
    kCommonCamera = 17,
    kCommonRenderTexture = 18,
    kCommonLayerMask = 19,
    kCommonSerializeField = 20,
    kCommonEnum = 21,
    kCommonIEnumerator = 22,
    kCommonUInt16 = 23,
    kCommonUInt32 = 24,
    kCommonInt16 = 25,
    kCommonInt32 = 26,
    kCommonByte = 27,
    kCommonString = 28,
    kCommonSingle = 29,
    kCommonDouble = 30,
    kCommonWaitForSeconds = 31,
    kCommonWaitForFixedUpdate = 32,
    kCommonWaitForEndOfFrame = 33,
    kCommonAssetBundleCreateRequest = 34,
    kCommonWWW = 35,
    kCommonUnused36 = 36,
    kCommonMesh = 37,
    kCommonCoroutine = 38,
    kCommonCollision = 39,
    kCommonContactPoint = 40,
    kCommonControllerColliderHit = 41,
    kCommonEvent = 42,
    kCommonObject = 43,
    kCommonHideInInspector = 44,
    kCommonSerializePrivateVariables = 45,
    kCommonRPC = 46,
    kCommonHostData = 47,
    kCommonBitStream = 48,
    kCommonNetworkPlayer = 49,
    kCommonNetworkViewID = 50,
    kCommonNetworkMessageInfo = 51,
    kCommonGUIStyle = 52,
    kCommonAnimationCurve = 53,
    kCommonKeyframe = 54,
    kCommonBoneWeight = 55,
    kCommonInvokeMember = 56,
    kCommonInvokeStatic = 57,
    kCommonGetRequiredComponents = 58,
    kCommonCheckIsEditorScript = 59,
    kCommonExtractStackTrace = 60,
    kCommonExtractStringFromException = 61,
    kCommonPostprocessStacktrace = 62,
    kCommonCallLogCallback = 63,
    kCommonCullAllTerrains = 64,
    kCommonCullAllTerrainsShadowCaster = 65,
    kCommonDetailPrototype = 66,
    kCommonTreePrototype = 67,
    kCommonTreeInstance = 68,
    kCommonSplatPrototype = 69,
    kCommonAnimationEvent = 70,
    kCommonAssetBundleRequest = 71,
    kCommonAsyncOperation = 72,
    kCommonCacheIndex = 73,
    kCommonCachedFile = 74,
    kCommonIDList = 75,
    kCommonEventSecond = 76,
    kCommonImageEffectOpaque = 77,
    kCommonImageEffectTransformsToLDR = 78,
    kCommonSetBeginGUIArguments = 79,
    kCommonBeginGUI = 80,
    kCommonEndGUI = 81,
    kCommonBeginTabControlSearch = 82,
    kCommonEndTabControlSearch = 83,
    kCommonGetKeyboardControl = 84,
    kCommonSetKeyboardControl = 85,
    kCommonBeginWindows = 86,
    kCommonEndWindows = 87,
    kCommonClearCachedLayouts = 88,
    kCommonFloatArray = 89,
    kCommonGameCenterPlatform = 90,
    kCommonGcScoreData = 91,
    kCommonGcAchievementData = 92,
    kCommonGcAchievementDescriptionData = 93,
    kCommonGcUserProfileData = 94,

    kCommonScriptingClassCount = 95,
};

class CommonScriptingClasses
{
public:
    // Null for an entry that holds a method, is missing or is out of range.
    MonoClass* GetClass(int32_t index) const;
    // Null for an entry that holds a class, is missing or is out of range.
    MonoMethod* GetMethod(int32_t index) const;

    // Every entry null.
    void Clear();
    // Fills every entry from the manager's loaded assemblies: classes of the engine assembly, of
    // the core library, or of any loaded assembly in list order (with their methods by name). A
    // missing entry that is not optional is reported; every missing entry stays null.
    void Fill(const MonoManager& manager);

private:
    MonoClass* m_Classes[kCommonScriptingClassCount] = {};
    MonoMethod* m_Methods[kCommonScriptingClassCount] = {};
};
