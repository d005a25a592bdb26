#pragma once
// The script component: runs one script asset's managed class. It owns one managed instance of
// the class (which is also its wrapper), joins the per-frame lists only for the message methods
// the class has (in the script's execution order), calls Awake, OnEnable, Start and the rest at
// their moments, takes engine messages and messages sent by name, and owns its coroutines.
// Without a game object it serves as a scriptable object (script type 1). Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/RenderObjectList.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Utilities/IntrusiveList.h"

class AudioCustomFilter;
struct InputEvent;
class MonoBehaviour;
class MonoScript;

// Script audio filters belong to the audio layer above this one, which installs these hooks at
// start-up: a behaviour that joins its managers un-bypasses its filter (making it when its script
// reads audio), one that leaves bypasses it, and a dying one deletes it.
struct ScriptAudioFilterHooks
{
    void (*joined)(MonoBehaviour& behaviour) = nullptr;
    void (*left)(MonoBehaviour& behaviour) = nullptr;
    void (*destroyed)(MonoBehaviour& behaviour) = nullptr;
};

// The camera's image filters, installed at start-up by the layer that has both: a behaviour whose
// script has OnRenderImage joins its game object's camera as a step when it joins its managers
// (with the method's two attribute flags) and leaves it when it leaves them.
struct ScriptImageFilterHooks
{
    void (*joined)(MonoBehaviour& behaviour, bool transformsToLDR, bool afterOpaque) = nullptr;
    void (*left)(MonoBehaviour& behaviour) = nullptr;
};

class MonoBehaviour : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kMonoBehaviour;

    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    // The game object's name when attached, else the component's own name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptComponent() const override { return true; }
    ZENTRO_DECLARE_TRANSFER()
    int32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(int32_t mode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- The script and its instance ---
    // Replaces the script (and makes the instance, or binds the given one); see MonoBehaviour.cpp.
    bool CheckScriptReference(MonoScript* script, MonoObject* instance);
    void SetScript(MonoScript* script) { CheckScriptReference(script, nullptr); }
    MonoScript* GetScript() const;
    bool CreateScriptInstance(MonoObject* instance);
    void ReleaseScriptInstance();
    // The managed instance, or null.
    MonoObject* GetInstance() const;
    // Has an instance whose cached native pointer is still set.
    bool IsBound() const;
    int32_t GetScriptType() const { return m_ScriptType; }
    MonoClass* GetClass() const { return m_ScriptClass; }
    // Full class name / class name of the script; empty without script.
    std::string GetScriptClassName() const;
    std::string GetScriptName() const;

    // --- Calling the script ---
    // These return false when the script destroyed this component (or its game object) inside the
    // call: the caller then stops touching it.
    bool CallMethod(int32_t slot);
    bool CallAwake();
    // Start runs on the first call (the per-frame calls ask before each call, so the started case
    // is inline).
    bool CallStart() { return m_DidStart || RunStart(); }
    void CallUpdateMethod(int32_t slot);
    // The render manager's call after a camera rendered: Start first when still due, then OnRenderObject.
    void CallOnRenderObject();
    MonoMethod* FindMethod(const char* name) const;
    MonoObject* CallMethodWithArgument(MonoMethod* method, ScriptingMethodEntry entry, MonoObject* argument);
    // Asked by the unused-asset pass before it deletes this unreferenced component: scriptable
    // objects hear OnDisable first. True when the component may be deleted (no instance, no script,
    // or the instance still bound afterwards).
    bool CallOnDisable();
    bool IsAwake() const { return m_DidAwake; }
    bool IsStarted() const { return m_DidStart; }
    bool IsDestroying() const { return m_IsDestroying; }
    // Read by the immediate-mode GUI: set when the component is made.
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    // One GUI pass of OnGUI for the event: a fresh managed event, the managed begin of the pass
    // with this behaviour's ID list, OnGUI, and the managed end (or the end after an exception).
    // True when the managed event came back used. False without instance or OnGUI.
    bool DoGUI(const InputEvent& event, bool useLayout, bool endLayout, bool windows, int32_t skinMode);
    // The managed IDList over this behaviour's native control IDs, made on first use.
    MonoObject* GetGUIIDList();
    NativeIDList& GetNativeGUIIDList() { return m_GUIIDList; }
    bool HasGUI() const;

    // The script audio filter the audio layer made for this behaviour, or null; owned through the
    // destroyed hook.
    AudioCustomFilter* GetAudioCustomFilterPtr() const { return m_AudioCustomFilter; }
    void SetAudioCustomFilterPtr(AudioCustomFilter* filter) { m_AudioCustomFilter = filter; }
    static void SetScriptAudioFilterHooks(const ScriptAudioFilterHooks* hooks);
    static void SetScriptImageFilterHooks(const ScriptImageFilterHooks* hooks);
    // The camera's call of the step: Start first when due, then OnRenderImage(source, destination)
    // with the two render textures' wrappers; an exception is logged.
    void CallRenderImage(Object* source, Object* destination);

    // The running coroutines (Coroutine records' list nodes).
    IntrusiveList& GetActiveCoroutines() { return m_ActiveCoroutines; }

    static void RegisterClassInfo();
    // Registers the generic script message handler with the message handler.
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~MonoBehaviour() override;

private:
    // Runs the slot's method whatever the game object's activity; nothing without method or instance.
    // False when the component did not survive the call.
    bool InvokeSlot(int32_t slot);
    // CallStart's first call: the coroutine main and Start methods.
    bool RunStart();
    // The per-frame calls' first call: Start when the component has an instance. False when there
    // is no instance or the component did not survive Start.
    bool StartBeforeUpdate();
    // CallUpdateMethod's body (MonoBehaviour.cpp).
    inline void InvokeUpdateSlot(int32_t slot);
    MonoMethod* GetMethod(int32_t slot) const;
    ScriptingMethodEntry GetMethodEntry(int32_t slot) const;
    int32_t ExecutionOrder() const;

    PPtr<MonoScript> m_Script;
    std::string m_OwnName;
    MonoClass* m_ScriptClass = nullptr;
    // The script whose caches (method and entry tables, name map) the instance uses; null while
    // released.
    const MonoScript* m_ScriptCache = nullptr;
    // Beside the script's caches: an update call reads both.
    int32_t m_ScriptType = -1;
    bool m_DidAwake = false;
    bool m_DidStart = false;
    bool m_UseGUILayout = true;
    bool m_IsDestroying = false;
    IntrusiveList m_ActiveCoroutines;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    RenderObjectListNode m_RenderObjectNode;
    ListNode<MonoBehaviour> m_GUINode{this};
    NativeIDList m_GUIIDList;
    uint32_t m_GUIIDListHandle = 0;
};

// The GUI manager's list of behaviours with OnGUI (in the order of enabling), installed by the GUI
// layer; behaviours join it in AddToManager and leave it in RemoveFromManager.
namespace GUIBehaviourList
{
inline IntrusiveList* gInstalled = nullptr;
}

// A new managed ZentroEngine.Event holding the record's fields; the command-name pointer is the
// record's own (the managed event lives only for the pass that reads it). Null without the class.
MonoObject* NewManagedEvent(const InputEvent& event);
// The managed event's fields into the record (the command name is left as it is).
void ReadManagedEvent(MonoObject* managed, InputEvent& event);
// A new managed ZentroEngine.IDList over the native list (its address in the first field); the
// native list must outlive it. Null without the class.
MonoObject* NewManagedIDList(NativeIDList* native);
// Calls GUIUtility.SetBeginGUIArguments with the five values, then GUIUtility.BeginGUI.
void CallManagedBeginGUI(MonoObject* event, int32_t skinMode, int32_t instanceID, bool useLayout, MonoObject* idList);

// Calls the named method on every script component (class ID exactly 114) of the game object with
// an instance that has it, disabled ones included; false when the game object is inactive. True
// when at least one method was found and called.
bool SendScriptMessage(Zentro::GameObject& gameObject, const char* name, MonoObject* argument);
// The game object, then each parent's game object up to the root.
bool SendScriptMessageUpwards(Zentro::GameObject& gameObject, const char* name, MonoObject* argument);
// The game object, then its children depth first, parent before children.
bool BroadcastScriptMessage(Zentro::GameObject& gameObject, const char* name, MonoObject* argument);

// Turns the physics layer's collision record into the managed collision a script method receives
// (installed by the physics bindings; without one the method gets null).
using CollisionToScriptingFunction = MonoObject* (*)(const void* record);
void SetCollisionToScripting(CollisionToScriptingFunction function);
CollisionToScriptingFunction GetCollisionToScripting();
