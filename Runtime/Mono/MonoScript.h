#pragma once
// A script asset: names one managed class by assembly, namespace and class name, carries its
// execution order and, once the assemblies are loaded, binds the class and caches the methods the
// engine calls by message name. Every script component of the class shares these caches.

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Scripting/TextAsset.h"

class MonoScript : public TextAsset
{
public:
    static constexpr int32_t kClassID = ClassID::kMonoScript;

    enum ScriptType : int32_t
    {
        kScriptTypeNotInitialized = -1,
        kScriptTypeMonoBehaviourDerived = 0,
        kScriptTypeScriptableObjectDerived = 1,
        kScriptTypeClassNotDerived = 2,
        // Treated like 1 by its users; never set here.
        kScriptTypeEditorScriptableObjectDerived = 3,
        kScriptTypeClassNotFound = 4,
        kScriptTypeClassIsAbstract = 5,
    };

    // The fixed message slots; slot kMessageSlotCount + j is message j of the engine's message
    // registry.
    enum MessageSlot : int32_t
    {
        kUpdate = 0,
        kLateUpdate = 1,
        kFixedUpdate = 2,
        kAwake = 3,
        kStart = 4,
        kMain = 5,
        kRenderObject = 6,
        kOnEnable = 7,
        kOnDisable = 8,
        kOnDisableInternal = 9,
        kCoroutineStart = 10,
        kCoroutineMain = 11,
        kRenderImageFilter = 12,
        kDrawGizmos = 13,
        kGUI = 14,
        kValidateProperties = 15,
        kSerializeNetView = 16,
        kNetworkInstantiate = 17,
        kOnDestroy = 18,
        kAudioFilterRead = 19,
        kMessageSlotCount = 20,
    };

    MonoScript(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    // Both hooks rebind the class; the main-thread hook leaves it to the loading thread's when
    // that one ran.
    void OnLoadedOrCreated(int32_t mode) override;
    void OnLoadedThreaded(IntegrationEntry& entry) override;
    // The asset collection does not follow a script asset's references.
    bool SkipReferencesInCollection() const override { return true; }
    std::string GetScriptClassName() const override { return m_ClassName; }

    // Namespace + "." + class name, or the class name alone without a namespace.
    std::string GetScriptFullClassName() const;
    // Binds the class the asset names (through the script manager's assembly list).
    void RebindScriptClass();
    // Binds the class and fills the caches; true when the class is usable (derives from
    // MonoBehaviour or ScriptableObject and is not abstract). Invalid message methods are reported
    // and left out.
    bool SetScriptClass(MonoClass* klass);
    // The instance method of that name of the class or its parents up to MonoBehaviour; null when no
    // class is bound or the name is absent.
    MonoMethod* FindMessageMethod(const char* name) const;

    MonoClass* GetScriptClass() const { return m_ScriptClass; }
    int32_t GetScriptType() const { return m_ScriptType; }
    // The cached method (and its direct entry) of a slot; null where the class has no valid method.
    MonoMethod* GetMethod(int32_t slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < m_Methods.size() ? m_Methods.data()[slot] : nullptr;
    }
    ScriptingMethodEntry GetMethodEntry(int32_t slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < m_MethodEntries.size() ? m_MethodEntries.data()[slot] : nullptr;
    }
    const std::vector<MonoMethod*>& GetMethods() const { return m_Methods; }

    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    uint32_t GetPropertiesHash() const { return m_PropertiesHash; }
    const std::string& GetClassName() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    // For the data builder and the tests: what the asset names.
    void Init(const std::string& className, const std::string& nameSpace, const std::string& assemblyName);

    // A script asset for a class that has none, registered with the script manager and bound.
    static MonoScript* CreateRuntimeScript(MonoClass* klass);

    static void RegisterClassInfo();

protected:
    ~MonoScript() override = default;

private:
    void BuildMethodNameMap();
    void FillFixedSlots();
    void FillMessageSlots();
    bool CheckSignature(MonoMethod* method, const std::vector<MonoClass*>& expected);
    void ReportScriptError(const std::string& message);

    int32_t m_ExecutionOrder = 0;
    uint32_t m_PropertiesHash = 0;
    MonoClass* m_ScriptClass = nullptr;
    std::vector<MonoMethod*> m_Methods;
    std::vector<ScriptingMethodEntry> m_MethodEntries;
    std::map<std::string, MonoMethod*> m_MethodNameMap;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    int32_t m_ScriptType = kScriptTypeNotInitialized;
    bool m_IsEditorScript = false;
};

// The engine networking layer installs this to learn the remote procedures of every script class:
// it is called with the name of each method that carries the RPC attribute when the class is
// bound. Null removes it.
using RPCRegistrationCallback = void (*)(const char* methodName);
void SetRPCRegistrationCallback(RPCRegistrationCallback callback);
