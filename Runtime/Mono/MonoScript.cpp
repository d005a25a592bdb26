/*
 * Binds a script asset to the managed class it names and turns that class's methods into caches
 * indexed by message slot. A bind starts from the stored assembly, namespace and class name, which
 * the script manager resolves to a class. SetScriptClass then drops the previous bind, classifies
 * the class, maps its instance methods by name, and fills first the fixed slots and then the slots
 * of the message registry from that map. A method whose signature does not fit is reported as a
 * script error and its slot stays null. Loading, rebinding and run-time creation all end in this
 * one path, so the caches are rebuilt whole and never patched.
 */
#include "Runtime/Mono/MonoScript.h"

#include <set>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Mono/ManagedTypeClassID.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Flags that the editor that made the data gave these fields; carried unchanged.
constexpr int32_t kScriptFieldFlags = 16;
constexpr int32_t kScriptErrorMode = kLogModeCompileError | kLogModeLog; // 0x804

// Indexed by MessageSlot, so the order here must follow that enum. "Start" and "Main" each appear
// twice, at slots 4 and 10 and at 5 and 11, because a plain method and a coroutine of the same
// name are told apart by slot.
constexpr const char* kFixedSlotNames[MonoScript::kMessageSlotCount] = {
    "Update",    "LateUpdate",   "FixedUpdate",   "Awake",      "Start",
    "Main",      "OnRenderObject", "OnEnable",    "OnDisable",  "OnDisableINTERNAL",
    "Start",     "Main",         "OnRenderImage", "OnDrawGizmos", "OnGUI",
    "OnValidate", "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy", "OnAudioFilterRead",
};

// Read only while a class is being bound, so a callback installed later hears nothing of scripts
// that are already bound until they are bound again.
RPCRegistrationCallback s_RPCRegistrationCallback = nullptr;

// Null on either side gives false, so a common class that could not be resolved matches nothing
// instead of matching another null.
bool IsSameOrSubclass(MonoClass* klass, MonoClass* base, bool interfaces)
{
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, interfaces));
}

const CommonScriptingClasses* CommonClasses()
{
    MonoManager* host = GetMonoManagerPtr();
    return host != nullptr ? &host->GetCommonClasses() : nullptr;
}

// Null both without a script manager and where the manager has no such class; callers must allow
// for it.
MonoClass* CommonClass(int32_t index)
{
    const CommonScriptingClasses* common = CommonClasses();
    return common != nullptr ? common->GetClass(index) : nullptr;
}

// The iterator has to start as null for the runtime to hand out the first parameter. Null for a
// method without parameters.
MonoClass* FirstParameterClass(MonoMethod* method)
{
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(mono_method_signature(method), &iterator);
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}

// Whether a message's one parameter can take the class; the tests in order of precedence.
bool MessageAcceptsParameter(const MessageIdentifier& message, MonoClass* parameterClass)
{
    const int32_t code = message.parameterClassID;
    if (message.scriptParameterName != nullptr)
    {
        // A message can name its parameter class directly. A mismatch here does not refuse the
        // method yet, as the tests below may still accept it.
        MonoManager* host = GetMonoManagerPtr();
        MonoClass* named = host != nullptr ? host->FindEngineClass(message.scriptParameterName, true) : nullptr;
        if (named != nullptr && parameterClass == named)
            return true;
    }
    // A parameter declared as plain object takes whatever the message carries.
    if (parameterClass == mono_get_object_class())
        return true;
    // Settled here for good, without reaching the later tests. The null check keeps an unresolved
    // collision class from matching a null parameter class.
    if (code == kMessageParameterCollision)
        return parameterClass == CommonClass(kCommonCollision) && parameterClass != nullptr;
    if (Object::FindClassInfo(code) != nullptr)
    {
        // The message's class must derive from the parameter's class, not the reverse: a method
        // may declare a base class of what it is sent, but not a more derived one.
        const int32_t parameterClassID = ClassIDOfManagedType(parameterClass);
        if (parameterClassID != -1 && Object::IsClassDerivedFrom(code, parameterClassID))
            return true;
    }
    if (code == kMessageParameterManagedObject)
        return true;
    // Plain values must match exactly, with no widening: for an int message an int parameter is
    // accepted, while a long falls to the default and is refused.
    switch (mono_type_get_type(mono_class_get_type(parameterClass)))
    {
    case MONO_TYPE_BOOLEAN:
        return code == kMessageParameterBool;
    case MONO_TYPE_I4:
        return code == kMessageParameterInt;
    case MONO_TYPE_R4:
        return code == kMessageParameterFloat;
    default:
        return false;
    }
}

// The name a refusal gives as the parameter's expected type: the collision class, else the engine
// class the code names (none for the plain kinds).
std::string ExpectedParameterName(int32_t code)
{
    if (code == kMessageParameterCollision)
        return "Collision";
    return Object::ClassNameOfID(code);
}
}

void SetRPCRegistrationCallback(RPCRegistrationCallback callback)
{
    s_RPCRegistrationCallback = callback;
}

// --- Serialization and class registration ---

template <class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The script asset stores the name only, not the text fields of a text asset.
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    // Only the names and settings are transferred. The bound class, the script type and the method
    // caches are not, so a loaded script has no methods until it is rebound.
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldFlags);
    transfer.TransferWithTypeString(m_PropertiesHash, "m_PropertiesHash", "UInt32", kScriptFieldFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kEditorFieldFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(MonoScript)

void MonoScript::RegisterClassInfo()
{
    // The base class has to be known before a class that names it as parent; the check keeps it
    // from being registered twice.
    if (Object::FindClassInfo(TextAsset::kClassID) == nullptr)
        TextAsset::RegisterClassInfo();
    Object::AddClassInfo(kClassID, TextAsset::kClassID, "MonoScript", static_cast<int32_t>(sizeof(MonoScript)),
                         &Object::ProduceInstance<MonoScript>, false);
}

void MonoScript::OnLoadedOrCreated(int32_t mode)
{
    if ((mode & kLoadedOnLoadingThread) == 0)
        RebindScriptClass();
    // On the main thread: scripts read from files join the ones made at run time, so that a
    // look-up by class name (GameObject.GetComponent(string)) finds the scene's scripts too.
    MonoManager* host = GetMonoManagerPtr();
    // Only a script whose class was not found is left out. An abstract or unrelated class still
    // sets m_ScriptClass, so its script is added.
    if (host != nullptr && m_ScriptClass != nullptr)
        host->AddScript(this);
}

void MonoScript::OnLoadedThreaded(IntegrationEntry& /*entry*/)
{
    // The whole bind runs here, the RPC callback and the error reports included, so both must
    // tolerate being called during a threaded load.
    RebindScriptClass();
}

// Stores the names only; a class bound earlier stays bound until RebindScriptClass runs.
void MonoScript::Init(const std::string& className, const std::string& nameSpace, const std::string& assemblyName)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
}

// --- Binding ---

std::string MonoScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

void MonoScript::RebindScriptClass()
{
    MonoManager* host = GetMonoManagerPtr();
    // Without a manager this passes null, which clears the caches and marks the class as not
    // found.
    SetScriptClass(host != nullptr ? host->GetScriptClass(m_AssemblyName, m_Namespace, GetScriptClassName()) : nullptr);
}

MonoMethod* MonoScript::FindMessageMethod(const char* name) const
{
    if (m_ScriptClass == nullptr || name == nullptr)
        return nullptr;
    auto found = m_MethodNameMap.find(name);
    return found != m_MethodNameMap.end() ? found->second : nullptr;
}

bool MonoScript::SetScriptClass(MonoClass* klass)
{
    // Cleared before any test, so that each early return below leaves empty caches and GetMethod
    // answers null for every slot, instead of methods of the former class.
    m_Methods.clear();
    m_MethodEntries.clear();
    m_ScriptClass = nullptr;
    m_MethodNameMap.clear();
    if (klass == nullptr)
    {
        m_ScriptType = kScriptTypeClassNotFound;
        return false;
    }
    m_ScriptClass = klass;
    // Tested before the base class, so an abstract MonoBehaviour is typed as abstract. The class
    // itself stays set although no method is cached.
    if ((mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0)
    {
        m_ScriptType = kScriptTypeClassIsAbstract;
        return false;
    }
    if (IsSameOrSubclass(klass, CommonClass(kCommonMonoBehaviour), true))
        m_ScriptType = kScriptTypeMonoBehaviourDerived;
    else if (IsSameOrSubclass(klass, CommonClass(kCommonScriptableObject), true))
        m_ScriptType = kScriptTypeScriptableObjectDerived;
    else
    {
        m_ScriptType = kScriptTypeClassNotDerived;
        return false;
    }

    // Must come first: the RPC scan and both fill steps read only this map.
    BuildMethodNameMap();
    MonoClass* rpc = CommonClass(kCommonRPC);
    // The map holds one method per name, so a parent's method hidden by a method of the same name
    // in a derived class is not examined for the attribute.
    if (s_RPCRegistrationCallback != nullptr && rpc != nullptr)
        for (const auto& [name, method] : m_MethodNameMap)
            if (MethodHasAttribute(method, rpc))
                s_RPCRegistrationCallback(name.c_str());

    // The order matters: this step resets the arrays to the 20 fixed slots, and the next one
    // extends them. Swapped, the message slots would be cut off again.
    FillFixedSlots();
    FillMessageSlots();
    return true;
}

void MonoScript::BuildMethodNameMap()
{
    MonoClass* monoBehaviour = CommonClass(kCommonMonoBehaviour);
    // Walks from the class towards its parents. MonoBehaviour's own methods are left out; a
    // ScriptableObject class never meets that stop, so its walk runs to the root of the hierarchy.
    for (MonoClass* c = m_ScriptClass; c != nullptr && c != monoBehaviour; c = mono_class_get_parent(c))
    {
        void* iterator = nullptr;
        // emplace keeps the first entry of a name, so the most derived method wins over its
        // parents'. A static method does not claim its name, which leaves it free for an instance
        // method further up.
        while (MonoMethod* method = mono_class_get_methods(c, &iterator))
            if (!IsStaticMethod(method))
                m_MethodNameMap.emplace(mono_method_get_name(method), method);
    }
}

void MonoScript::ReportScriptError(const std::string& message)
{
    MonoManager* host = GetMonoManagerPtr();
    // Carries the ids of this script and of the manager, with 0 for the latter when there is none.
    ReportLogMessageString(message, 0, __FILE__, __LINE__, kScriptErrorMode, GetInstanceID(),
                           host != nullptr ? host->GetInstanceID() : 0);
}

// Compares the count first, then each parameter in order. The first mismatch reports once and ends
// the check.
bool MonoScript::CheckSignature(MonoMethod* method, const std::vector<MonoClass*>& expected)
{
    const std::string header = FormatString("Script error: %s.\n", GetMethodName(method));
    const int32_t count = GetMethodParameterCount(method);
    if (count != static_cast<int32_t>(expected.size()))
    {
        ReportScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s", header.c_str(),
                                       static_cast<int>(expected.size()), "The function will be ignored."));
        return false;
    }
    // One iterator serves the whole loop; each call moves it on, which keeps the parameter in step
    // with the expected class.
    void* iterator = nullptr;
    for (MonoClass* expectedClass : expected)
    {
        MonoType* type = mono_signature_get_params(mono_method_signature(method), &iterator);
        MonoClass* parameterClass = type != nullptr ? mono_class_from_mono_type(type) : nullptr;
        // The parameter may be the expected class, one of its bases or interfaces, or object,
        // since each of these can hold the value passed.
        if (parameterClass == mono_get_object_class() || IsSameOrSubclass(expectedClass, parameterClass, true))
            continue;
        // Lists the full expected signature and not just the failing parameter: two expected
        // classes A and B read "A and B".
        std::string names;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            if (i != 0)
                names += " and ";
            names += ::GetClassName(expected[i]);
        }
        ReportScriptError(header + "The function parameters have to be of type: " + names + "." + "\n" +
                          "The function will be ignored.");
        return false;
    }
    return true;
}

void MonoScript::FillFixedSlots()
{
    m_Methods.assign(kMessageSlotCount, nullptr);
    m_MethodEntries.assign(kMessageSlotCount, nullptr);
    MonoClass* enumerator = CommonClass(kCommonIEnumerator);
    // A method that fills several slots (Start, Main) is reported once per bind.
    std::set<std::string> reported;

    for (int32_t slot = 0; slot < kMessageSlotCount; ++slot)
    {
        const char* name = kFixedSlotNames[slot];
        MonoMethod* method = FindMessageMethod(name);
        if (method == nullptr)
            continue;

        std::vector<MonoClass*> expected;
        bool checkSignature = true;
        switch (slot)
        {
        case kRenderImageFilter:
            expected = {CommonClass(kCommonRenderTexture), CommonClass(kCommonRenderTexture)};
            break;
        case kSerializeNetView:
            // The message info is optional: two parameters are checked against both classes, and
            // any other count against the stream alone, so a method with three is told it must
            // have exactly 1.
            if (GetMethodParameterCount(method) == 2)
                expected = {CommonClass(kCommonBitStream), CommonClass(kCommonNetworkMessageInfo)};
            else
                expected = {CommonClass(kCommonBitStream)};
            break;
        case kNetworkInstantiate:
            expected = {CommonClass(kCommonNetworkMessageInfo)};
            break;
        case kAudioFilterRead:
            expected = {CommonClass(kCommonFloatArray), CommonClass(kCommonInt32)};
            break;
        default:
            // The remaining slots take no parameters and are checked for that below.
            checkSignature = false;
            break;
        }

        if (checkSignature)
        {
            // A build without the classes the signature names (no networking) has no such slot.
            bool known = true;
            for (MonoClass* klass : expected)
                known = known && klass != nullptr;
            if (!known || !CheckSignature(method, expected))
                continue;
        }
        else
        {
            // Applies to both slots of a name: a Start with a parameter fails at slot 4 and again
            // at 10, and the set lets only the first failure be reported.
            if (GetMethodParameterCount(method) != 0)
            {
                if (reported.insert(name).second)
                    ReportScriptError(std::string("Script error: ") + name + "() can not take parameters.");
                continue;
            }
            // Without a resolved IEnumerator class no method counts as a coroutine, and each one
            // is cached like a plain method.
            if (enumerator != nullptr && GetReturnClass(method) == enumerator)
            {
                // Skipped without a report, because the same method is accepted at its coroutine
                // slot: an IEnumerator Start leaves slot 4 null and fills slot 10. A plain Start
                // passes at both and fills both, so a filled slot 10 alone does not mean a
                // coroutine.
                if (slot == kStart || slot == kMain)
                    continue;
                if (slot != kCoroutineStart && slot != kCoroutineMain)
                {
                    if (reported.insert(name).second)
                        ReportScriptError(std::string("Script error: ") + name + "() can not be a coroutine.");
                    continue;
                }
            }
        }
        // Method and entry are written together, so a slot is filled in both arrays or in neither.
        m_Methods[static_cast<size_t>(slot)] = method;
        m_MethodEntries[static_cast<size_t>(slot)] = ::GetMethodEntry(method);
    }
}

void MonoScript::FillMessageSlots()
{
    const MessageHandler& messages = MessageHandler::Instance();
    const int32_t messageCount = messages.GetMessageCount();
    // Sized for every registered message, including those the class lacks: with 50 messages the
    // arrays hold 70 slots. The fixed slots keep their contents.
    m_Methods.resize(kMessageSlotCount + static_cast<size_t>(messageCount), nullptr);
    m_MethodEntries.resize(kMessageSlotCount + static_cast<size_t>(messageCount), nullptr);

    for (int32_t id = 0; id < messageCount; ++id)
    {
        const MessageIdentifier* message = messages.GetMessageByID(id);
        // A skipped message keeps its null slot, so that the ids after it still line up with their
        // slots.
        if (message == nullptr || (message->options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        MonoMethod* method = FindMessageMethod(message->messageName);
        if (method == nullptr)
            continue;

        std::string refusal;
        // A method without parameters is accepted for each message, even one that carries a value.
        const int32_t count = GetMethodParameterCount(method);
        if (count > 1)
            refusal = "The message must have 0 or 1 parameters.\n";
        else if (count == 1 && message->parameterClassID == kMessageNoParameter)
            refusal = "The message may not have any parameters.\n";
        else if (count == 1 && !MessageAcceptsParameter(*message, FirstParameterClass(method)))
            refusal = "This message parameter has to be of type: " + ExpectedParameterName(message->parameterClassID) +
                      "\n";
        if (!refusal.empty())
        {
            ReportScriptError(std::string("Script error: ") + message->messageName + "\n" + refusal +
                              "The message will be ignored.");
            continue;
        }
        // Message 3, for example, goes to slot 23.
        const size_t slot = kMessageSlotCount + static_cast<size_t>(id);
        m_Methods[slot] = method;
        m_MethodEntries[slot] = ::GetMethodEntry(method);
    }
}

// --- Scripts made at run time ---

MonoScript* MonoScript::CreateRuntimeScript(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(kClassID, kNullInstanceID, kMemBaseObject, kCreationModeNormal));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    const char* imagePath = mono_image_get_filename(mono_class_get_image(klass));
    // The assembly is named by file name alone: an image at "Managed/Game.dll" gives "Game.dll".
    // The names must be set before the bind below, which looks the class up by them and does not
    // use klass.
    script->Init(mono_class_get_name(klass), mono_class_get_namespace(klass),
                 PathLastComponent(imagePath != nullptr ? imagePath : ""));
    script->m_PropertiesHash = 0;
    script->m_IsEditorScript = false;
    // Adds the script even if its class is not found by name afterwards; OnLoadedOrCreated adds
    // only scripts with a class.
    if (MonoManager* host = GetMonoManagerPtr())
        host->AddScript(script);
    script->OnLoadedOrCreated(kCreatedAtRuntime);
    return script;
}
