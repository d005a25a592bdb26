/*
 * Runs a managed script object on behalf of a native component. Setting the script reference
 * creates and binds the managed instance; joining the managers then links the component into the
 * passes whose method slots the script fills, and those passes call back through the slots. Flags
 * keep Awake and Start from running twice. Script code may destroy the component in the middle of
 * a call, so a false result from InvokeSlot, CallMethod or CallAwake means that the component is
 * gone and its members must not be touched. Named messages, engine messages and the GUI pass work
 * on the same instance.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstddef>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GUI/InputEvent.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Already due when scheduled: Awake waits for the first pass after loading, Start for the first
// pass after joining.
constexpr float kAwakeDelay = -1000.0f;
constexpr float kStartDelay = -10.0f;

// The cast relies on the scheduling code passing a MonoBehaviour. CallAwake tests its flag again,
// so a component that awoke between the scheduling and this call does not wake twice.
void DelayedCallAwake(Object* object, void* /*userData*/)
{
    static_cast<MonoBehaviour*>(object)->CallAwake();
}

void DelayedCallStart(Object* object, void* /*userData*/)
{
    static_cast<MonoBehaviour*>(object)->CallStart();
}

void ClearWrapperInstanceID(MonoObject* wrapper)
{
    const EngineWrapperFieldOffsets offsets = GetEngineWrapperFieldOffsets();
    // A negative offset means there is no field to write: adding it would address memory in front
    // of the object.
    if (wrapper != nullptr && offsets.instanceID >= 0)
        *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(wrapper) + offsets.instanceID) = 0;
}

// Scripts of these two types get life-cycle calls that do not need an active game object:
// OnLoadedOrCreated runs their OnEnable and Awake itself, and CallOnDisable and
// WillDestroyComponent run their disable slots.
bool IsScriptableType(int32_t type)
{
    return type == MonoScript::kScriptTypeScriptableObjectDerived ||
           type == MonoScript::kScriptTypeEditorScriptableObjectDerived;
}

CollisionToScriptingFunction gCollisionToScripting = nullptr;

// The message's argument as the script method receives it; false when the call must not happen.
bool MessageArgument(MonoBehaviour& behaviour, MonoMethod* method, MessageData& data, void*& argument,
                     int32_t& scalar, MonoObject*& object)
{
    switch (data.type)
    {
    case kMessageNoParameter:
        argument = nullptr;
        return true;
    case kMessageParameterInt:
    case kMessageParameterBool:
    case kMessageParameterFloat:
        // The value's 32 bits (a bool as 0 or 1) by address.
        scalar = static_cast<int32_t>(static_cast<uint32_t>(data.data));
        // The argument points at the caller's variable and not at a local of this function,
        // because the invocation reads it after this function has returned.
        argument = &scalar;
        return true;
    case kMessageParameterCollision:
        // The physics bindings make the managed collision; without them the method gets null.
        object = gCollisionToScripting != nullptr ? gCollisionToScripting(data.GetPointer()) : nullptr;
        argument = object;
        return true;
    case kMessageParameterManagedObject:
    {
        object = reinterpret_cast<MonoObject*>(data.data);
        argument = object;
        MonoMethodSignature* signature = mono_method_signature(method);
        // A null object has no class to compare and a method without parameters has nothing to
        // compare it with, so both skip the check.
        if (object == nullptr || signature == nullptr || mono_signature_get_param_count(signature) == 0)
            return true;
        void* iterator = nullptr;
        MonoClass* parameterClass = mono_class_from_mono_type(mono_signature_get_params(signature, &iterator));
        MonoClass* argumentClass = mono_object_get_class(object);
        // The last argument leaves interfaces out of the test: a parameter declared as an
        // interface refuses an object that merely implements it.
        if (parameterClass == argumentClass || mono_class_is_subclass_of(argumentClass, parameterClass, false))
            return true;
        ZENTRO_REPORT(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                   mono_method_get_name(method), mono_class_get_name(argumentClass),
                                   mono_class_get_name(parameterClass)),
                      kLogModeError, behaviour.GetInstanceID());
        return false;
    }
    default:
        // The remaining types are taken as native objects, which reach the script as their managed
        // wrappers.
        object = ObjectToScriptingObject(data.GetObject());
        argument = object;
        return true;
    }
}

// Runs the script's method for one engine message. Message slots follow the fixed slots in the
// script's method table, so message 3 is found at kMessageSlotCount + 3. A missing instance,
// method or data record ends the call silently.
void HandleScriptMessage(Object* receiver, int32_t messageID, MessageData* data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    MonoObject* instance = behaviour.GetInstance();
    MonoScript* script = behaviour.GetScript();
    MonoMethod* method = script != nullptr ? script->GetMethod(MonoScript::kMessageSlotCount + messageID) : nullptr;
    if (instance == nullptr || method == nullptr || data == nullptr)
        return;
    const MessageIdentifier* message = MessageHandler::Instance().GetMessageByID(messageID);
    // A message the handler does not know has no options to consult, so it is delivered even to a
    // disabled component.
    if (!behaviour.GetEnabled() && message != nullptr && (message->options & MessageIdentifier::kDontSendToDisabled))
        return;
    void* argument = nullptr;
    int32_t scalar = 0;
    MonoObject* object = nullptr;
    if (!MessageArgument(behaviour, method, *data, argument, scalar, object))
        return;
    void* arguments[1] = {argument};
    MonoObject* exception = nullptr;
    // Made before the call because the script may destroy the receiver in it. Afterwards the ID
    // for the log comes from this object, since the behaviour reference may no longer be valid.
    const ObjectAliveCheck alive(&behaviour);
    MonoObject* result = mono_runtime_invoke(method, instance, argument != nullptr ? arguments : nullptr, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, alive.GetInstanceID(), "");
        return;
    }
    // A receiver that destroyed itself starts no coroutine.
    if (alive.IsAlive())
        StartCoroutineIfEnumerator(behaviour, method, result);
}

// Leaves out the enabled test of HandleScriptMessage: true means that the script has the method,
// not that a disabled component will run it.
bool CanHandleScriptMessage(Object* receiver, int32_t messageID, MessageData* /*data*/)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    MonoScript* script = behaviour.GetScript();
    return behaviour.GetInstance() != nullptr && script != nullptr &&
           script->GetMethod(MonoScript::kMessageSlotCount + messageID) != nullptr;
}

Transform* TransformOf(Zentro::GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentExactClass(Transform::kClassID));
}

// Sends depth first, the object itself before its children, and gives true when at least one
// object in the hierarchy had a receiver. An inactive object receives nothing, but its children
// are still visited.
bool BroadcastFrom(Zentro::GameObject& gameObject, const char* name, MonoObject* argument, int depth)
{
    const ObjectAliveCheck alive(&gameObject);
    bool sent = SendScriptMessage(gameObject, name, argument);
    if (!alive.IsAlive())
        return sent;
    Transform* transform = TransformOf(gameObject);
    // Hierarchies are bounded by the transform layer; the depth bound keeps a damaged one finite.
    if (transform == nullptr || depth > 10000)
        return sent;
    // A child may be destroyed by a callee: take each by index and re-check the count. A callee may
    // also destroy this game object (with its transform): then the walk ends here.
    for (int32_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        Zentro::GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        // The recursive call stands left of the "or", so a child is visited even when an earlier
        // receiver has already made the result true.
        if (childObject != nullptr)
            sent = BroadcastFrom(*childObject, name, argument, depth + 1) || sent;
        if (!alive.IsAlive())
            return sent;
    }
    return sent;
}
}

namespace
{
// The hooks are referenced and not copied, so their record must outlive its use here. The record
// and the entry about to be called are both tested, which lets an installer leave entries null.
const ScriptAudioFilterHooks* gScriptAudioFilterHooks = nullptr;
}

void MonoBehaviour::SetScriptAudioFilterHooks(const ScriptAudioFilterHooks* hooks) { gScriptAudioFilterHooks = hooks; }

namespace
{
const ScriptImageFilterHooks* gScriptImageFilterHooks = nullptr;

// Whether the method carries the attribute of the common class (by reflection over its custom
// attributes).
bool HasCommonAttribute(MonoMethod* method, int32_t commonClass)
{
    // Without a script host or a loaded attribute class the answer is false, the same as for a
    // method that lacks the attribute.
    MonoManager* host = GetMonoManagerPtr();
    MonoClass* attribute = host != nullptr ? host->GetCommonClasses().GetClass(commonClass) : nullptr;
    return method != nullptr && attribute != nullptr && MethodHasAttribute(method, attribute);
}
}

void MonoBehaviour::SetScriptImageFilterHooks(const ScriptImageFilterHooks* hooks) { gScriptImageFilterHooks = hooks; }

void MonoBehaviour::CallRenderImage(Object* source, Object* destination)
{
    if (GetInstance() == nullptr || !CallStart())
        return;
    // Both are read after CallStart: Start is script code and may have replaced or released the
    // instance.
    MonoMethod* method = GetMethod(MonoScript::kRenderImageFilter);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    void* arguments[2] = {ObjectToScriptingObject(source), ObjectToScriptingObject(destination)};
    MonoObject* exception = nullptr;
    // No member is read once the script has run, so the ID that the log needs is taken here.
    const int32_t instanceID = GetInstanceID();
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, instanceID, "");
}

// The nodes set up here carry a pointer back to the component. The render-object node also holds a
// function, so a walk of that list can call the script without knowing this class.
MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this),
      m_RenderObjectNode(this, [](RenderObjectListNode& node) { static_cast<MonoBehaviour*>(node.GetData())->CallOnRenderObject(); })
{
}

MonoBehaviour::~MonoBehaviour()
{
    // Told first, while the script instance is still attached. Only a component that has a custom
    // audio filter is announced.
    if (m_AudioCustomFilter != nullptr && gScriptAudioFilterHooks != nullptr && gScriptAudioFilterHooks->destroyed != nullptr)
        gScriptAudioFilterHooks->destroyed(*this);
    // Coroutine records point at this component. Stopping them clears that pointer, so a record
    // that outlives the component has no owner left to call.
    if (!m_ActiveCoroutines.IsEmpty())
        StopAllCoroutines(*this);
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    ReleaseScriptInstance();
}

// The order is fixed: the script reference goes before the script's own fields, because on a read
// CheckScriptReference builds from it the instance that TransferScriptFields then fills.
template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    // The script is read (or remapped) into a copy: changing it rebuilds the instance, whose
    // fields follow.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_OwnName, "m_Name", kEditorFieldFlag);
    transfer.Align();
    // The check is needed just where the transfer can change the reference: on a read, or on a
    // remap that writes its results back. A plain write leaves the instance alone.
    bool checkScript = TransferFunction::IsReading();
    if constexpr (TransferFunction::IsRemapping())
        checkScript = transfer.IsWritingBack();
    if (checkScript)
    {
        MonoScript* resolved = script.Resolve();
        // A script read in the same load may not have been bound by its own hook yet. On the loading
        // thread its hook binds it on the main thread: binding changes tables that thread uses.
        if (resolved != nullptr && resolved->GetScriptType() == MonoScript::kScriptTypeNotInitialized &&
            (transfer.GetFlags() & kLoadingThreadRead) == 0)
            resolved->RebindScriptClass();
        CheckScriptReference(resolved, nullptr);
    }
    // Without an instance, as when the script is missing, the script's fields take no part in the
    // transfer.
    if (MonoObject* instance = GetInstance())
        TransferScriptFields(transfer, instance, m_ScriptClass, this);
}
ZENTRO_IMPLEMENT_TRANSFER(MonoBehaviour)

const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectInstanceID() != 0)
        return Behaviour::GetName();
    return m_OwnName.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    // GetName chooses by the same test, so a name stored while there is no game object is no
    // longer returned once the component has one. A null name is stored as an empty one.
    if (GetGameObjectInstanceID() != 0)
        Behaviour::SetName(name);
    else
        m_OwnName = name != nullptr ? name : "";
}

// Resolves the reference at each call. The per-frame path reads m_ScriptCache instead.
MonoScript* MonoBehaviour::GetScript() const
{
    return m_Script.Resolve();
}

MonoObject* MonoBehaviour::GetInstance() const
{
    return ToMonoObject(GetCachedScriptingObject());
}

// Tests the link in both directions: the component has a managed object, and that object has a
// cached native address. GetInstance tests just the first half.
bool MonoBehaviour::IsBound() const
{
    MonoObject* instance = GetInstance();
    return instance != nullptr && GetWrapperCachedPtr(instance) != nullptr;
}

std::string MonoBehaviour::GetScriptClassName() const
{
    MonoScript* script = GetScript();
    return script != nullptr ? script->GetScriptFullClassName() : std::string();
}

std::string MonoBehaviour::GetScriptName() const
{
    MonoScript* script = GetScript();
    return script != nullptr ? script->GetClassName() : std::string();
}

// Gives null for each slot until CreateScriptInstance has succeeded, and again after
// ReleaseScriptInstance. Callers therefore use a null result both for "the script lacks this
// method" and for "there is no usable script".
MonoMethod* MonoBehaviour::GetMethod(int32_t slot) const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr;
}

ScriptingMethodEntry MonoBehaviour::GetMethodEntry(int32_t slot) const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetMethodEntry(slot) : nullptr;
}

int32_t MonoBehaviour::ExecutionOrder() const
{
    MonoScript* script = GetScript();
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// Rebuilds the managed instance when the script reference differs from the stored one. An
// unchanged reference creates nothing, even when an instance is passed in: outside play mode the
// result is then false, and in play mode it is true unless the script is missing, which is
// reported.
bool MonoBehaviour::CheckScriptReference(MonoScript* script, MonoObject* instance)
{
    if (PPtr<MonoScript>(script) == m_Script)
    {
        if (!IsPlayModeActive())
            return false;
        if (script == nullptr)
        {
            ZENTRO_REPORT("The referenced script on this Behaviour is missing!", kLogModeScriptingWarning,
                          GetInstanceID());
            return false;
        }
        return true;
    }
    m_Script = PPtr<MonoScript>(script);
    // List membership follows from the script's method slots. A component already in the managers
    // therefore leaves them under the old script and rejoins under the new one, provided its game
    // object is active.
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        UpdateEnabledState(false);
    const bool created = CreateScriptInstance(instance);
    if (wasAdded)
        UpdateEnabledState(IsGameObjectActive());
    return created;
}

// Drops the old instance, then binds the given one or makes a new one and runs its default
// constructor. On failure the result is false and m_ScriptCache stays null, so the slots remain
// empty and the component does nothing. Problems are reported in play mode only.
bool MonoBehaviour::CreateScriptInstance(MonoObject* instance)
{
    ReleaseScriptInstance();
    MonoScript* script = GetScript();
    m_ScriptClass = script != nullptr ? script->GetScriptClass() : nullptr;
    m_ScriptType = script != nullptr ? script->GetScriptType() : MonoScript::kScriptTypeNotInitialized;

    const bool report = IsPlayModeActive();
    std::string problem;
    // The order of the tests matters. The null test comes first because the later branches read
    // from the script, and the specific script types come before the last test, whose null-class
    // half could otherwise take their place with a vaguer message.
    if (script == nullptr)
        problem = "The referenced script on this Behaviour is missing!";
    else if (m_ScriptType == MonoScript::kScriptTypeClassNotFound)
        problem = FormatString("The class defined in script file named '%s' does not match the file name!",
                               script->GetName());
    else if (m_ScriptType == MonoScript::kScriptTypeClassNotDerived)
        problem = FormatString(
            "The class defined in the script file named '%s' is not derived from MonoBehaviour or ScriptableObject!",
            script->GetName());
    else if (m_ScriptType == MonoScript::kScriptTypeClassIsAbstract)
        problem = FormatString("The class in script file named '%s' is abstract. Change script to be not abstract!",
                               script->GetClassName().c_str());
    else if (m_ScriptType == MonoScript::kScriptTypeNotInitialized || m_ScriptClass == nullptr)
        problem = FormatString("The class in script file named '%s' is not yet initialized!",
                               script->GetClassName().c_str());
    if (!problem.empty())
    {
        if (report)
            ZENTRO_REPORT(problem, kLogModeScriptingWarning, GetInstanceID());
        return false;
    }

    if (instance != nullptr)
        BindScriptingObject(instance, this);
    else
    {
        // mono_object_new allocates the object but runs no constructor. The constructor is called
        // separately below, after the binding, so that script code in it can already reach the
        // component.
        MonoObject* created = mono_object_new(mono_domain_get(), m_ScriptClass);
        if (created == nullptr)
        {
            if (report)
                ZENTRO_REPORT(FormatString("The script behaviour '%s' could not be instantiated!",
                                           script->GetClassName().c_str()),
                              kLogModeScriptingWarning, GetInstanceID());
            return false;
        }
        BindScriptingObject(created, this);
        InvokeDefaultConstructorLogged(created);
    }
    // Set last: while the managed constructor runs, GetMethod still returns null, so the
    // life-cycle calls that go through the slots find nothing to run on a half-built object.
    m_ScriptCache = script;
    return true;
}

// Cuts the links between the component and its managed objects without destroying them, since
// scripts may still hold them and the garbage collector decides their end. Each part is tested and
// then cleared, so a second call does nothing harmful, and callers need not know whether an
// instance exists.
void MonoBehaviour::ReleaseScriptInstance()
{
    if (MonoObject* instance = GetInstance())
    {
        ClearWrapperInstanceID(instance);
        Object::SetScriptingObject(this, nullptr);
    }
    // The ID list's wrapper may outlive this component in managed hands: it no longer reaches the
    // native list (the GUI bindings refuse a null list with an exception).
    if (m_GUIIDListHandle != 0)
    {
        if (MonoObject* list = mono_gchandle_get_target(m_GUIIDListHandle))
        {
            NativeIDList* none = nullptr;
            // The native pointer is the first field after the object header, the same place where
            // NewManagedIDList writes it.
            std::memcpy(reinterpret_cast<uint8_t*>(list) + sizeof(MonoObject), &none, sizeof(none));
        }
        mono_gchandle_free(m_GUIIDListHandle);
        m_GUIIDListHandle = 0;
    }
    m_ScriptClass = nullptr;
    m_ScriptCache = nullptr;
    m_ScriptType = MonoScript::kScriptTypeNotInitialized;
}

void MonoBehaviour::OnLoadedOrCreated(int32_t mode)
{
    // References the loading thread could not set, to objects of the same load.
    ResolveDeferredScriptReferences(*this);
    if (Zentro::GameObject* gameObject = GetGameObject())
        gameObject->UpdateSupportedMessages();
    // Joining the lists may run Awake and OnEnable, and a script may destroy this component there.
    const ObjectAliveCheck alive(this);
    Behaviour::OnLoadedOrCreated(mode);
    if (!alive.IsAlive())
        return;

    // The base hook may already have run Awake by way of AddToManager, so the flag is tested after
    // it.
    if (IsBound() && !m_DidAwake)
    {
        if (IsGameObjectActive())
        {
            // Either bit is enough to wake the component now. With neither set, the delayed call
            // does it.
            if ((mode & (kCreatedAtRuntime | kGameObjectActivated)) != 0)
            {
                if (!CallAwake())
                    return;
            }
            else
                CallDelayed(&DelayedCallAwake, PPtr<Object>(this), kAwakeDelay, nullptr, 0.0f, nullptr,
                            kScriptStartMode);
        }
        else if (IsScriptableType(m_ScriptType))
        {
            // Set before the calls, so script code that leads back here does not wake the object
            // again. Note the order: for these types OnEnable runs before Awake, the reverse of
            // AddToManager.
            m_DidAwake = true;
            if (!InvokeSlot(MonoScript::kOnEnable) || !InvokeSlot(MonoScript::kAwake))
                return;
        }
    }
    // Validation is left out for objects read from a file. A script derived from MonoBehaviour
    // must also belong to a game object, while the other script types are validated without one.
    if ((mode & kLoadedFromFile) == 0 && IsBound() && GetMethod(MonoScript::kValidateProperties) != nullptr &&
        (m_ScriptType != MonoScript::kScriptTypeMonoBehaviourDerived || GetGameObjectInstanceID() != 0))
        InvokeSlot(MonoScript::kValidateProperties);
}

// Resets the native part first, then calls the script's own Reset, found by name. In play mode the
// script's method is not called.
void MonoBehaviour::Reset()
{
    Behaviour::Reset();
    if (GetInstance() == nullptr || IsPlayModeActive())
        return;
    if (MonoMethod* reset = FindMethod("Reset"))
        CallMethodWithArgument(reset, nullptr, nullptr);
}

// An inactive game object gives true although nothing was called: the result tells whether the
// component still exists, not whether the method ran.
bool MonoBehaviour::CallMethod(int32_t slot)
{
    if (!IsGameObjectActive())
        return true;
    return InvokeSlot(slot);
}

// Calls one slot and tells whether the component survived. A missing method or instance gives
// true, and so does a script exception, which is logged here; false is left for destruction alone.
bool MonoBehaviour::InvokeSlot(int32_t slot)
{
    MonoMethod* method = GetMethod(slot);
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return true;
    MonoObject* exception = nullptr;
    const ObjectAliveCheck alive(this);
    InvokeWithEntry(method, GetMethodEntry(slot), instance, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, alive.GetInstanceID(), "");
    return alive.IsAlive();
}

// An inactive component returns before the flag is set, so a later activation can still wake it.
bool MonoBehaviour::CallAwake()
{
    // A script of an asset (a prefab kept in a file, whose game object keeps its saved active
    // flag) is not in the scene and never wakes; its copies do.
    if (m_DidAwake || GetInstance() == nullptr || !IsGameObjectActive() || IsPersistent())
        return true;
    // Set before the call: Awake may do something that leads back here, and the second entry then
    // returns at once.
    m_DidAwake = true;
    return CallMethod(MonoScript::kAwake);
}

// Not inline: once per behaviour, and it keeps the per-frame calls short.
__attribute__((noinline)) bool MonoBehaviour::StartBeforeUpdate()
{
    // Without an instance the flag stays unset and the caller skips its update, so Start is tried
    // again at the next update call.
    return GetInstance() != nullptr && RunStart();
}

// Runs the Main slot and then the Start slot, each if the script has it. The flag is set first, so
// a Start that throws or that triggers an update call is not run a second time.
bool MonoBehaviour::RunStart()
{
    m_DidStart = true;
    const ObjectAliveCheck alive(this);
    for (int32_t slot : {MonoScript::kCoroutineMain, MonoScript::kCoroutineStart})
        if (MonoMethod* method = GetMethod(slot))
        {
            // Goes through CallMethodWithArgument and not InvokeSlot because either method may
            // return an enumerator, which that method starts as a coroutine.
            CallMethodWithArgument(method, GetMethodEntry(slot), nullptr);
            if (!alive.IsAlive())
                return false;
        }
    return true;
}

namespace
{
// Kept out of the per-frame calls, which it would otherwise give a string and a stack frame.
__attribute__((noinline, cold)) void LogUpdateException(MonoObject* exception, int32_t instanceID)
{
    LogScriptingException(exception, instanceID, "");
}
}

// Once per behaviour and frame from the update passes, so kept short: CallMethod's checks and
// InvokeSlot's call in one, without the alive check after the call, since no caller of the
// per-frame calls reads whether the component survived. Inline in the per-frame calls below, which
// name their slot as a constant.
inline void MonoBehaviour::InvokeUpdateSlot(int32_t slot)
{
    // Start runs once, out of line; it may release the instance, which is read after it.
    if (!m_DidStart && !StartBeforeUpdate())
        return;
    MonoObject* const instance = GetInstance();
    // Start may have deactivated the game object, so activity is tested after it and not before.
    if (instance == nullptr || !IsGameObjectActive() || m_ScriptCache == nullptr)
        return;
    MonoMethod* const method = m_ScriptCache->GetMethod(slot);
    if (method == nullptr)
        return;
    const ScriptingMethodEntry entry = m_ScriptCache->GetMethodEntry(slot);
    // Taken before the call: the script may destroy this component in it.
    const int32_t instanceID = GetInstanceID();
    // InvokeWithEntry's two ways, without its call.
    MonoObject* exception = nullptr;
    // Both ways hand a script exception back through the same variable, so the test below covers
    // them alike.
    if (entry != nullptr)
        entry(instance, &exception);
    else
        mono_runtime_invoke(method, instance, nullptr, &exception);
    if (exception != nullptr)
        LogUpdateException(exception, instanceID);
}

void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    InvokeUpdateSlot(slot);
}

// Reached through the function stored in m_RenderObjectNode. Like the update calls, it runs Start
// first when the component has not started yet.
void MonoBehaviour::CallOnRenderObject()
{
    InvokeUpdateSlot(MonoScript::kRenderObject);
}

void MonoBehaviour::Update()
{
    InvokeUpdateSlot(MonoScript::kUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    InvokeUpdateSlot(MonoScript::kFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    InvokeUpdateSlot(MonoScript::kLateUpdate);
}

// Demands a bound wrapper, so a search by name does not offer a method of a script that has lost
// its native side.
MonoMethod* MonoBehaviour::FindMethod(const char* name) const
{
    if (!IsBound() || m_ScriptCache == nullptr)
        return nullptr;
    return m_ScriptCache->FindMessageMethod(name);
}

// Calls a script method and, when it is declared to return an enumerator, starts the result as a
// coroutine. A method without parameters drops the argument: sending a value to it still calls it.
// A method with parameters goes through the checked invocation, and the entry is then unused. Null
// can mean no instance, an exception or simply no return value, so it does not tell whether the
// call succeeded.
MonoObject* MonoBehaviour::CallMethodWithArgument(MonoMethod* method, ScriptingMethodEntry entry, MonoObject* argument)
{
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    MonoObject* result = nullptr;
    MonoMethodSignature* signature = mono_method_signature(method);
    const ObjectAliveCheck alive(this);
    if (signature != nullptr && mono_signature_get_param_count(signature) == 0)
    {
        MonoObject* exception = nullptr;
        result = InvokeWithEntry(method, entry, instance, &exception);
        if (exception != nullptr)
        {
            LogScriptingException(exception, alive.GetInstanceID(), "");
            return nullptr;
        }
    }
    else
        result = InvokeScriptingMethodChecked(m_ScriptClass, instance, method, argument, this);
    // A component that destroyed itself in the call starts no coroutine.
    if (result != nullptr && alive.IsAlive())
        StartCoroutineIfEnumerator(*this, method, result);
    return result;
}

// A component without an instance or a script runs nothing and gives true. For scripts that are
// not scriptable objects no slot is called here: RemoveFromManager calls their OnDisable.
bool MonoBehaviour::CallOnDisable()
{
    if (GetInstance() == nullptr || GetScript() == nullptr)
        return true;
    if (IsScriptableType(m_ScriptType))
    {
        // A component that destroyed itself is gone: nothing is left to delete.
        if (!InvokeSlot(MonoScript::kOnDisable))
            return false;
        if (IsBound() && !InvokeSlot(MonoScript::kOnDisableInternal))
            return false;
    }
    // The disable code may have cut the wrapper loose without destroying the component, so the
    // binding is tested again.
    return IsBound();
}

// Links the component only into the lists whose slot its script fills, so a script without
// LateUpdate costs the late pass nothing. Awake and OnEnable come after the list work, and a false
// result from either ends the method at once.
void MonoBehaviour::AddToManager()
{
    if (!IsBound())
        return;
    // Scheduled although the update calls run Start themselves: a script that has Start but no
    // update method would otherwise not be started by them.
    if (GetMethod(MonoScript::kCoroutineStart) != nullptr || GetMethod(MonoScript::kCoroutineMain) != nullptr)
        CallDelayed(&DelayedCallStart, PPtr<Object>(this), kStartDelay, nullptr, 0.0f, nullptr, kScriptStartMode);
    // The script's execution order places the component within the three update passes. The
    // render-object and GUI lists take it at their end, whatever its order.
    const int32_t order = ExecutionOrder();
    if (IsBound() && GetMethod(MonoScript::kUpdate) != nullptr)
        BehaviourManager::Instance().Insert(m_UpdateNode, order);
    if (IsBound() && GetMethod(MonoScript::kFixedUpdate) != nullptr)
        FixedBehaviourManager::Instance().Insert(m_FixedUpdateNode, order);
    if (IsBound() && GetMethod(MonoScript::kLateUpdate) != nullptr)
        LateBehaviourManager::Instance().Insert(m_LateUpdateNode, order);
    if (IsBound() && GetMethod(MonoScript::kRenderObject) != nullptr)
        if (IntrusiveList* renderObjects = RenderObjectList::Get())
            renderObjects->PushBack(m_RenderObjectNode);
    if (IsBound() && GetMethod(MonoScript::kGUI) != nullptr && GUIBehaviourList::gInstalled != nullptr)
    {
        // Unlinking first makes joining repeatable: a node still linked from an earlier join moves
        // to the end of the list.
        m_GUINode.Unlink();
        GUIBehaviourList::gInstalled->PushBack(m_GUINode);
    }
    // The two attributes are looked up by reflection once per join and handed to the hook, not
    // looked up again for each rendered image.
    if (IsBound() && gScriptImageFilterHooks != nullptr && gScriptImageFilterHooks->joined != nullptr)
        if (MonoMethod* renderImage = GetMethod(MonoScript::kRenderImageFilter))
            gScriptImageFilterHooks->joined(*this, HasCommonAttribute(renderImage, kCommonImageEffectTransformsToLDR),
                                            HasCommonAttribute(renderImage, kCommonImageEffectOpaque));
    // Awake comes before OnEnable. Without an OnEnable, Awake waits for the loaded-or-created hook:
    // at once for a component made at run time or woken by activation, on the first frame (a delayed
    // call) for one read from a file.
    if (IsBound() && GetMethod(MonoScript::kOnEnable) != nullptr)
    {
        if (!CallAwake())
            return;
        // The enabled flag is read after Awake, so a script that disables itself in Awake gets no
        // OnEnable here.
        if (IsBound() && GetEnabled() && !CallMethod(MonoScript::kOnEnable))
            return;
    }
    // Comes last, so the hook is not handed a component that destroyed itself in Awake or
    // OnEnable.
    if (IsBound() && gScriptAudioFilterHooks != nullptr && gScriptAudioFilterHooks->joined != nullptr)
        gScriptAudioFilterHooks->joined(*this);
}

void MonoBehaviour::RemoveFromManager()
{
    // The nodes go first, so the passes no longer find the component by the time its disable code
    // runs.
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_RenderObjectNode.Unlink();
    m_GUINode.Unlink();
    if (m_AudioCustomFilter != nullptr && gScriptAudioFilterHooks != nullptr && gScriptAudioFilterHooks->left != nullptr)
        gScriptAudioFilterHooks->left(*this);
    if (GetInstance() == nullptr)
        return;
    if (GetMethod(MonoScript::kRenderImageFilter) != nullptr && gScriptImageFilterHooks != nullptr &&
        gScriptImageFilterHooks->left != nullptr)
        gScriptImageFilterHooks->left(*this);
    // The game object is already inactive when it deactivates its components: these calls do not
    // depend on its activity.
    if (IsBound() && m_DidAwake)
    {
        // Only an awakened component gets here: one whose Awake is still pending receives no
        // OnDisable.
        if (!InvokeSlot(MonoScript::kOnDisable))
            return;
        if (IsBound() && !InvokeSlot(MonoScript::kOnDisableInternal))
            return;
    }
    // A Start that is still pending is withdrawn, so it does not run while the component is out of
    // the managers. Joining again schedules a new one.
    if (IsBound() && (GetMethod(MonoScript::kCoroutineStart) != nullptr || GetMethod(MonoScript::kCoroutineMain) != nullptr))
        if (DelayedCallManager* calls = DelayedCallManager::Instance())
            calls->CancelCallDelayed(PPtr<Object>(this), &DelayedCallStart, nullptr, nullptr);
}

void MonoBehaviour::Deactivate(int32_t mode)
{
    // A level change leaves the coroutines running. The other deactivations end them for good, as
    // joining the managers again does not restart them.
    if (mode != Zentro::kDeactivateForLevelChange)
        StopAllCoroutines(*this);
    Behaviour::Deactivate(mode);
}

// A method of one of the engine assembly's GUI classes (the assembly that holds GUIUtility), or null.
static MonoMethod* EngineGUIMethod(const char* className, const char* name, int32_t parameters)
{
    MonoMethod* setBegin = GetMonoManager().GetCommonClasses().GetMethod(kCommonSetBeginGUIArguments);
    if (setBegin == nullptr)
        return nullptr;
    // The engine assembly is reached through a method that is already known: its class gives the
    // image, and the wanted class is looked up by name in that image. A class or method that is
    // not found gives null, and the callers then skip that step.
    MonoClass* klass = mono_class_from_name(mono_class_get_image(mono_method_get_class(setBegin)), "ZentroEngine", className);
    return klass != nullptr ? mono_class_get_method_from_name(klass, name, parameters) : nullptr;
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_IsDestroying)
    {
        ZENTRO_REPORT("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                      kLogModeError, GetInstanceID());
        return;
    }
    // Set before any script code runs: a script that destroys its component again from here ends
    // in the report above and not in a second round of callbacks.
    m_IsDestroying = true;
    // The automatic layout keeps one cache per GUI script: it goes with the script.
    if (GetMethod(MonoScript::kGUI) != nullptr)
        if (MonoMethod* remove = EngineGUIMethod("GUILayoutUtility", "Internal_RemoveLayoutCache", 1))
        {
            int32_t id = GetInstanceID();
            // The runtime takes a value argument by address, so the array holds a pointer to the
            // local ID.
            void* arguments[] = {&id};
            CallStaticMethod(remove, arguments);
        }
    // A component that never awoke gets neither the disable slots nor OnDestroy.
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    // A game object being destroyed is deactivated first: these calls do not depend on activity.
    if (IsScriptableType(m_ScriptType))
    {
        if (!InvokeSlot(MonoScript::kOnDisable))
            return;
        if (IsBound() && !InvokeSlot(MonoScript::kOnDisableInternal))
            return;
    }
    if (IsBound())
        InvokeSlot(MonoScript::kOnDestroy);
}

// Builds a bit mask of the messages that the script handles. Enter and Exit share one bit, so a
// script with just OnCollisionExit sets the same bit as one that has both.
int32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    const MessageHandler& messages = MessageHandler::Instance();
    auto has = [&](const char* name) {
        const int32_t id = messages.GetMessageIDByName(name);
        // The sign test must come first: an unknown name with ID -1 would otherwise read
        // kMessageSlotCount - 1, the last slot in front of the message range.
        return id >= 0 && GetMethod(MonoScript::kMessageSlotCount + id) != nullptr;
    };
    int32_t mask = 0;
    if (has("OnCollisionEnter") || has("OnCollisionExit"))
        mask |= Zentro::kSupportsCollisionEnterOrExit;
    if (has("OnCollisionStay"))
        mask |= Zentro::kSupportsCollisionStay;
    if (has("OnWillRenderObject"))
        mask |= Zentro::kSupportsWillRenderObject;
    return mask;
}

void MonoBehaviour::RegisterClassInfo()
{
    // This class is added under the base class's ID, so the base must be registered first. The
    // lookup keeps it from being registered twice.
    if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "MonoBehaviour", static_cast<int32_t>(sizeof(MonoBehaviour)),
                         &Object::ProduceInstance<MonoBehaviour>, false);
}

void MonoBehaviour::InitializeClass()
{
    // Engine messages for script components arrive at these two functions, which look up the slot
    // of the message in the receiver's own script.
    MessageHandler::Instance().SetScriptHandlers(kClassID, &HandleScriptMessage, &CanHandleScriptMessage);
}

void MonoBehaviour::CleanupClass()
{
}

// Calls the named method on the script components of an active game object. The result is true
// when at least one component had the method, whatever that method returned and even if it threw.
bool SendScriptMessage(Zentro::GameObject& gameObject, const char* name, MonoObject* argument)
{
    if (!gameObject.IsActive())
        return false;
    // Callees may add, remove or destroy components, or the game object itself: the walk goes by the
    // script components' instance IDs taken before the first call and finds each again at its turn.
    dynamic_array<int32_t> scripts(kMemTempAlloc);
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAt(i) == MonoBehaviour::kClassID)
            scripts.push_back(gameObject.GetComponentInstanceIDAt(i));
    const ObjectAliveCheck alive(&gameObject);
    bool sent = false;
    for (int32_t id : scripts)
    {
        // An ID whose component an earlier callee destroyed no longer leads to a script component
        // and is passed over.
        Object* object = InstanceIDToObject(id);
        if (object == nullptr || object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        // The state is tested at each component's turn: an earlier callee may have caused it to
        // lose its instance or its place on this game object.
        if (behaviour->GetInstance() == nullptr || behaviour->GetGameObject() != &gameObject)
            continue;
        MonoMethod* method = behaviour->FindMethod(name);
        if (method == nullptr)
            continue;
        behaviour->CallMethodWithArgument(method, GetMethodEntry(method), argument);
        sent = true;
        if (!alive.IsAlive())
            return sent;
    }
    return sent;
}

// Sends to the object itself and then to each parent up to the root. An inactive object on the way
// receives nothing, but the walk goes on past it.
bool SendScriptMessageUpwards(Zentro::GameObject& gameObject, const char* name, MonoObject* argument)
{
    const ObjectAliveCheck alive(&gameObject);
    bool sent = SendScriptMessage(gameObject, name, argument);
    if (!alive.IsAlive())
        return sent;
    Transform* transform = TransformOf(gameObject);
    // A receiver may destroy the game object it was reached on, and with it every one below: the
    // walk ends at the first parent that did not survive its send.
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (Zentro::GameObject* parentObject = parent->GetGameObject())
        {
            // Watches the parent's transform, because the loop step reads the next parent from it.
            const ObjectAliveCheck parentAlive(parent);
            sent = SendScriptMessage(*parentObject, name, argument) || sent;
            if (!parentAlive.IsAlive())
                return sent;
        }
    return sent;
}

bool BroadcastScriptMessage(Zentro::GameObject& gameObject, const char* name, MonoObject* argument)
{
    return BroadcastFrom(gameObject, name, argument, 0);
}

void SetCollisionToScripting(CollisionToScriptingFunction function)
{
    gCollisionToScripting = function;
}

CollisionToScriptingFunction GetCollisionToScripting()
{
    return gCollisionToScripting;
}

// --- The immediate-mode GUI ---

namespace
{

// The managed event's instance fields start right after the object header, in the record's order.
uint8_t* EventFields(MonoObject* managed)
{
    return reinterpret_cast<uint8_t*>(managed) + sizeof(MonoObject);
}
}

// Copies the leading part of the native record as raw bytes, so the fields of the managed class
// must keep the same order and sizes as InputEvent. Null when the class is not loaded or the
// object cannot be made.
MonoObject* NewManagedEvent(const InputEvent& event)
{
    MonoClass* eventClass = GetMonoManager().GetCommonClasses().GetClass(kCommonEvent);
    if (eventClass == nullptr)
        return nullptr;
    MonoObject* managed = mono_object_new(mono_domain_get(), eventClass);
    if (managed == nullptr)
        return nullptr;
    std::memcpy(EventFields(managed), &event, kInputEventFieldBytes);
    // The managed field receives the address of the command text and not a copy, so both events
    // refer to the same characters.
    char* command = event.commandName;
    std::memcpy(EventFields(managed) + offsetof(InputEvent, commandName), &command, sizeof(command));
    return managed;
}

// The reverse copy, used to see what a script did to the event. A null managed event leaves the
// native record untouched.
void ReadManagedEvent(MonoObject* managed, InputEvent& event)
{
    if (managed != nullptr)
        std::memcpy(static_cast<void*>(&event), EventFields(managed), kInputEventFieldBytes);
}

// Takes two managed calls: the first hands over the arguments, the second begins the pass. Both
// methods are looked up before either is called, so arguments are not set for a pass that cannot
// begin.
void CallManagedBeginGUI(MonoObject* event, int32_t skinMode, int32_t instanceID, bool useLayout, MonoObject* idList)
{
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    MonoMethod* setArguments = common.GetMethod(kCommonSetBeginGUIArguments);
    MonoMethod* begin = common.GetMethod(kCommonBeginGUI);
    if (setArguments == nullptr || begin == nullptr)
        return;
    mono_bool layout = useLayout;
    // Managed objects go in as the object pointers themselves, values as the addresses of their
    // variables. The flag therefore needs a local of the runtime's own boolean type.
    void* arguments[] = {event, &skinMode, &instanceID, &layout, idList};
    CallStaticMethod(setArguments, arguments);
    CallStaticMethod(begin, nullptr);
}

bool MonoBehaviour::HasGUI() const
{
    return GetMethod(MonoScript::kGUI) != nullptr;
}

// Keeps one managed list per component, made at the first request and found again through its
// handle. A handle without a target is reported and freed, and a new list takes its place around
// the same native one.
MonoObject* MonoBehaviour::GetGUIIDList()
{
    if (m_GUIIDListHandle != 0)
    {
        if (MonoObject* list = mono_gchandle_get_target(m_GUIIDListHandle))
            return list;
        ZENTRO_REPORT(FormatString("GUI ID List is invalid. Recreating GUI ID List: %s class: %s", GetName(),
                                   GetScriptClassName().c_str()),
                      kLogModeError, GetInstanceID());
        mono_gchandle_free(m_GUIIDListHandle);
        m_GUIIDListHandle = 0;
    }
    MonoObject* list = NewManagedIDList(&m_GUIIDList);
    if (list == nullptr)
        return nullptr;
    // A strong handle that does not pin: it keeps the list alive but lets the collector move it,
    // so later calls ask the handle for the object instead of storing its address.
    m_GUIIDListHandle = mono_gchandle_new(list, 0);
    return list;
}

// The managed list refers to the native one without owning it. Whoever owns the native list must
// clear this pointer before the list goes, as ReleaseScriptInstance and DoGUI do.
MonoObject* NewManagedIDList(NativeIDList* native)
{
    MonoClass* listClass = GetMonoManager().GetCommonClasses().GetClass(kCommonIDList);
    if (listClass == nullptr)
        return nullptr;
    MonoObject* list = mono_object_new(mono_domain_get(), listClass);
    if (list == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(list, &exception);
    // Written after the constructor, whose field initializers could otherwise overwrite the
    // pointer.
    std::memcpy(EventFields(list), &native, sizeof(native));
    return list;
}

// Runs one GUI pass for one event: begins it on the managed side, calls OnGUI and closes it by
// EndGUI or, after an exception, by EndGUIFromException. True means that the script used up the
// event; false also stands for a pass that could not run or that ended in a logged exception.
bool MonoBehaviour::DoGUI(const InputEvent& event, bool useLayout, bool endLayout, bool windows, int32_t skinMode)
{
    MonoObject* instance = GetInstance();
    MonoMethod* onGUI = GetMethod(MonoScript::kGUI);
    if (instance == nullptr || onGUI == nullptr)
        return false;
    // Tested before the pass begins, because OnGUI is invoked without arguments and a begun pass
    // would have to be closed again.
    if (mono_signature_get_param_count(mono_method_signature(onGUI)) != 0)
    {
        ZENTRO_REPORT("Trying to call input method with no parameters but method requires parameters", kLogModeError,
                      GetInstanceID());
        return false;
    }
    MonoObject* managedEvent = NewManagedEvent(event);
    MonoObject* idList = GetGUIIDList();
    if (managedEvent == nullptr || idList == nullptr)
        return false;
    const int32_t instanceID = GetInstanceID();
    CallManagedBeginGUI(managedEvent, skinMode, instanceID, useLayout, idList);
    MonoObject* exception = nullptr;
    // Past the call only managed objects and the ID are used: OnGUI may have destroyed this component,
    // and with it the native ID list. The pass is then closed over a list of its own.
    const ObjectAliveCheck alive(this);
    InvokeWithEntry(onGUI, GetMethodEntry(MonoScript::kGUI), instance, &exception);
    NativeIDList closingList;
    const bool survived = alive.IsAlive();
    if (!survived)
        idList = NewManagedIDList(&closingList);
    // The closing list lives on this stack: its wrapper lets go of it on every way out.
    struct ClosingListRelease
    {
        // Null when the component survived: its own list then stays connected to the native one
        // for the next pass.
        MonoObject* list;
        ~ClosingListRelease()
        {
            if (list == nullptr)
                return;
            NativeIDList* none = nullptr;
            std::memcpy(EventFields(list), &none, sizeof(none));
        }
    } release{survived ? nullptr : idList};
    if (exception != nullptr)
    {
        MonoMethod* endFromException = EngineGUIMethod("GUIUtility", "EndGUIFromException", 1);
        MonoObject* handled = nullptr;
        if (endFromException != nullptr)
        {
            void* arguments[] = {exception};
            handled = CallStaticMethod(endFromException, arguments);
        }
        // The handler's boxed result tells whether it dealt with the exception. On true the event
        // is still read below; on false, or without a handler or a result, the exception is logged
        // and the event counts as not used.
        if (handled == nullptr || !*static_cast<mono_bool*>(mono_object_unbox(handled)))
        {
            LogScriptingException(exception, instanceID, "");
            return false;
        }
    }
    else if (MonoMethod* end = GetMonoManager().GetCommonClasses().GetMethod(kCommonEndGUI))
    {
        mono_bool endLayoutFlag = endLayout, windowsFlag = windows;
        void* arguments[] = {&endLayoutFlag, &windowsFlag, idList};
        // The list is null here when the replacement for a destroyed component's list could not be
        // made; the closing call is then left out.
        if (idList != nullptr)
            CallStaticMethod(end, arguments);
    }
    InputEvent after;
    // The script worked on the managed copy, so the outcome is read back from there. The event
    // passed in is constant and still holds its old type.
    ReadManagedEvent(managedEvent, after);
    return after.type == kGUIUsed;
}
