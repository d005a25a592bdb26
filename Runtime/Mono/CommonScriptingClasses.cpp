/*
 * Resolves a fixed table of managed class and method names into runtime pointers that engine code
 * then fetches by index. Each row of the table says how its entry is searched for, and Fill walks
 * the rows in index order, storing a class or a method in one of two parallel arrays. Fill has to
 * run before the getters return anything but null. The row order is part of the contract: a row's
 * position is its index in the header's enumeration, and one later row is built from the result of
 * an earlier one.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Selects the branch of the switch in Fill, and with it which fields of a row are read and whether
// a miss is reported there. A new kind needs its own case, since the switch has no default and the
// entry would silently stay null.
enum LookupKind
{
    kEngineClass,        // "ZentroEngine" class of the engine assembly
    kCoreLibraryClass,   // class of the runtime's core library
    kAnyAssemblyMethod,  // "ZentroEngine" class of any loaded assembly in list order, then its method
    kAnyAssemblyClass,   // class of any loaded assembly in list order, under the given namespace
    kRuntimeEnumClass,   // the runtime's enumeration base class
    kFloatArrayClass,    // float[], built by the runtime
    // Keeps a slot in the numbering without a lookup. Index 36 uses it, so Mesh stays at 37 and
    // the rows after it keep their numbers.
    kNeverFilled,
};

// One row of the table. The strings are literals, so the pointers stay valid for the life of the
// program and nothing has to free them.
struct Lookup
{
    LookupKind kind;
    // Read for core library and any-assembly lookups only. An engine class lookup passes just the
    // class name to the manager, although its row carries a namespace too.
    const char* nameSpace;
    const char* className;
    // Null in every row that looks up a class.
    const char* methodName;
    // True when the entry may be absent without an error being logged.
    bool optional;
};

constexpr const char* kEngine = "ZentroEngine";
constexpr const char* kGameCenter = "ZentroEngine.SocialPlatforms.GameCenter";

constexpr Lookup E(const char* name, bool optional = false)
{
    return {kEngineClass, kEngine, name, nullptr, optional};
}
constexpr Lookup C(const char* nameSpace, const char* name)
{
    return {kCoreLibraryClass, nameSpace, name, nullptr, false};
}
// Yields a method entry: the class serves only to find the method and is not stored, so GetClass
// gives null for the same index.
constexpr Lookup M(const char* name, const char* method, bool optional = false)
{
    return {kAnyAssemblyMethod, kEngine, name, method, optional};
}
// Always optional, because the branch that handles this kind logs nothing when the class is
// absent.
constexpr Lookup N(const char* name)
{
    return {kAnyAssemblyClass, kGameCenter, name, nullptr, true};
}
constexpr bool kOptional = true;

// The array bound rejects surplus rows at compile time but not a shortage: a forgotten row would
// leave zeroed ones at the end, which read as non-optional engine classes with a null name. Insert
// or remove a row only together with its enumerator. The same name may appear twice, as Event does
// at 42 and 76; each index is then resolved separately.
const Lookup kLookups[kCommonScriptingClassCount] = {
    E("MonoBehaviour"),                               // 0
    E("Component"),                                   // 1
    E("ScriptableObject"),                            // 2
    E("Vector2"),                                     // 3
    E("Vector3"),                                     // 4
    E("Vector4"),                                     // 5
    E("Rect"),                                        // 6
    E("Quaternion"),                                  // 7
    E("Matrix4x4"),                                   // 8
    E("Bounds"),                                      // 9
    E("Resolution"),                                  // 10
    E("Particle"),                                    // 11
    E("Color"),                                       // 12
    E("Color32"),                                     // 13
    E("RaycastHit", kOptional),                       // 14
    E("AnimationState", kOptional),                   // 15
    E("Collider", kOptional),                         // 16
    E("Camera"),                                      // 17
    E("RenderTexture"),                               // 18
    E("LayerMask"),                                   // 19
    E("SerializeField"),                              // 20
    {kRuntimeEnumClass, nullptr, nullptr, nullptr, false}, // 21
    C("System.Collections", "IEnumerator"),           // 22
    C("System", "UInt16"),                            // 23
    C("System", "UInt32"),                            // 24
    C("System", "Int16"),                             // 25
    C("System", "Int32"),                             // 26
    C("System", "Byte"),                              // 27
    C("System", "String"),                            // 28
    C("System", "Single"),                            // 29
    C("System", "Double"),                            // 30
    E("WaitForSeconds"),                              // 31
    E("WaitForFixedUpdate"),                          // 32
    E("WaitForEndOfFrame"),                           // 33
    E("AssetBundleCreateRequest"),                    // 34
    E("WWW", kOptional),                              // 35
    {kNeverFilled, nullptr, nullptr, nullptr, true},  // 36
    E("Mesh", kOptional),                             // 37
    E("Coroutine"),                                   // 38
    E("Collision", kOptional),                        // 39
    E("ContactPoint", kOptional),                     // 40
    E("ControllerColliderHit", kOptional),            // 41
    E("Event"),                                       // 42
    E("Object"),                                      // 43
    E("HideInInspector"),                             // 44
    E("SerializePrivateVariables"),                   // 45
    E("RPC", kOptional),                              // 46
    E("HostData", kOptional),                         // 47
    E("BitStream", kOptional),                        // 48
    E("NetworkPlayer", kOptional),                    // 49
    E("NetworkViewID", kOptional),                    // 50
    E("NetworkMessageInfo", kOptional),               // 51
    E("GUIStyle"),                                    // 52
    E("AnimationCurve"),                              // 53
    E("Keyframe"),                                    // 54
    E("BoneWeight"),                                  // 55
    M("SetupCoroutine", "InvokeMember"),              // 56
    M("SetupCoroutine", "InvokeStatic"),              // 57
    M("AttributeHelperEngine", "GetRequiredComponents"), // 58
    M("AttributeHelperEngine", "CheckIsEditorScript"),   // 59
    M("StackTraceUtility", "ExtractStackTrace"),      // 60
    M("StackTraceUtility", "ExtractStringFromExceptionInternal"), // 61
    M("StackTraceUtility", "PostprocessStacktrace"),  // 62
    M("Application", "CallLogCallback"),              // 63
    M("Terrain", "CullAllTerrains", kOptional),       // 64
    M("Terrain", "CullAllTerrainsShadowCaster", kOptional), // 65
    E("DetailPrototype", kOptional),                  // 66
    E("TreePrototype", kOptional),                    // 67
    E("TreeInstance", kOptional),                     // 68
    E("SplatPrototype", kOptional),                   // 69
    E("AnimationEvent"),                              // 70
    E("AssetBundleRequest"),                          // 71
    E("AsyncOperation"),                              // 72
    E("CacheIndex"),                                  // 73
    E("CachedFile", kOptional),                       // 74
    E("IDList"),                                      // 75
    E("Event"),                                       // 76
    E("ImageEffectOpaque"),                           // 77
    E("ImageEffectTransformsToLDR"),                  // 78
    M("GUIUtility", "SetBeginGUIArguments", kOptional), // 79
    M("GUIUtility", "BeginGUI", kOptional),           // 80
    M("GUIUtility", "EndGUI", kOptional),             // 81
    M("GUIUtility", "BeginTabControlSearch", kOptional), // 82
    M("GUIUtility", "EndTabControlSearch", kOptional),   // 83
    M("GUIUtility", "Internal_GetKeyboardControl"),   // 84
    M("GUIUtility", "Internal_SetKeyboardControl"),   // 85
    M("GUI", "BeginWindows", kOptional),              // 86
    M("GUI", "EndWindows", kOptional),                // 87
    M("GUILayoutUtility", "ClearCachedLayouts", kOptional), // 88
    {kFloatArrayClass, nullptr, nullptr, nullptr, false}, // 89
    N("GameCenterPlatform"),                          // 90
    N("GcScoreData"),                                 // 91
    N("GcAchievementData"),                           // 92
    N("GcAchievementDescriptionData"),                // 93
    N("GcUserProfileData"),                           // 94
};

// Accepts 0 to 94. The count itself, 95, and negative values such as -1 are refused, which keeps
// both getters inside their arrays.
bool IsValidIndex(int32_t index)
{
    return index >= 0 && index < kCommonScriptingClassCount;
}
}

MonoClass* CommonScriptingClasses::GetClass(int32_t index) const
{
    return IsValidIndex(index) ? m_Classes[index] : nullptr;
}

MonoMethod* CommonScriptingClasses::GetMethod(int32_t index) const
{
    return IsValidIndex(index) ? m_Methods[index] : nullptr;
}

void CommonScriptingClasses::Clear()
{
    for (int32_t i = 0; i < kCommonScriptingClassCount; ++i)
    {
        m_Classes[i] = nullptr;
        m_Methods[i] = nullptr;
    }
}

// Can be called again after another assembly load, as no result of the previous run survives. For
// example, row 56 finds the class SetupCoroutine in the ZentroEngine namespace, then stores its
// InvokeMember method in m_Methods[56], while m_Classes[56] stays null.
void CommonScriptingClasses::Fill(const MonoManager& manager)
{
    // Must come first. Several branches below write nothing on a miss, so without this an entry
    // could keep a pointer from the previous fill.
    Clear();
    for (int32_t i = 0; i < kCommonScriptingClassCount; ++i)
    {
        const Lookup& lookup = kLookups[i];
        switch (lookup.kind)
        {
        case kEngineClass:
            // The optional flag is passed along with the name; this branch logs nothing itself.
            m_Classes[i] = manager.FindEngineClass(lookup.className, lookup.optional);
            break;
        case kCoreLibraryClass:
            m_Classes[i] = FindCoreLibraryClass(lookup.nameSpace, lookup.className);
            // The flag is not consulted here, as every core library row is required.
            if (m_Classes[i] == nullptr)
                ErrorString(FormatString("Mono Class %s couldn't be found! This might lead to random crashes later on!",
                                         lookup.className));
            break;
        case kAnyAssemblyMethod:
        {
            MonoClass* klass = manager.FindClass(lookup.className, lookup.nameSpace);
            // A parameter count of -1 matches any signature, so the name alone decides. Overloads
            // of such a method would make the choice ambiguous.
            if (klass != nullptr)
                m_Methods[i] = mono_class_get_method_from_name(klass, lookup.methodName, -1);
            // One test covers both a missing class and a missing method, because the slot is still
            // null from Clear when the class was not found.
            if (m_Methods[i] == nullptr && !lookup.optional)
                ErrorString(FormatString("Mono Class %s and method %s couldn't be found! This might lead to random "
                                         "crashes later on!",
                                         lookup.className, lookup.methodName));
            break;
        }
        case kAnyAssemblyClass:
            m_Classes[i] = manager.FindClass(lookup.className, lookup.nameSpace);
            break;
        case kRuntimeEnumClass:
            m_Classes[i] = mono_get_enum_class();
            break;
        case kFloatArrayClass:
            // Depends on System.Single at index 29 having been resolved earlier in this same loop,
            // so the array row at 89 must stay after it. The rank of 1 gives float[]; without the
            // element class the entry stays null.
            if (m_Classes[kCommonSingle] != nullptr)
                m_Classes[i] = mono_array_class_get(m_Classes[kCommonSingle], 1);
            break;
        case kNeverFilled:
            break;
        }
    }
}
