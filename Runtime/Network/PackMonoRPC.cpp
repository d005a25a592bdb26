/*
 * Runs a script method on behalf of a remote caller. InvokeRPCOnGameObject looks for the named
 * method on each script of the game object and passes a match to UnpackAndInvokeRPC, which lets
 * the method's own signature decide how the bits are read. The stream therefore carries no types,
 * and caller and receiver must agree on the parameter list. UnpackArgument decodes one parameter
 * at a time, in declaration order. Problems are logged with the network view as context, and some
 * of them end the search while others let it go on to the next script.
 */
#include "Runtime/Network/PackMonoRPC.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kRPCSourceFile = "Runtime/Network/PackMonoRPC";
constexpr uint32_t kMaxRPCStringBytes = 4096;

void RPCError(const std::string& line, int32_t instanceID = 0)
{
    ReportLogMessageString(line, 0, kRPCSourceFile, 0, kLogModeError, instanceID, 0);
}

// Gives null while there is no Mono manager, so callers must be ready for a null class.
MonoClass* Common(int32_t index)
{
    MonoManager* host = GetMonoManagerPtr();
    return host != nullptr ? host->GetCommonClasses().GetClass(index) : nullptr;
}

// One argument's storage: large enough for the biggest value kind (the message info, 24 bytes).
using ArgumentSlot = std::array<uint64_t, 4>;

// Reads one argument of the parameter's type; false for a type that is not supported or bits that
// run short.
bool UnpackArgument(MonoType* type, StatePacker& packer, const NetworkMessageInfo& info, ArgumentSlot& slot,
                    void*& argument)
{
    BitStream& stream = packer.GetStream();
    // Mono expects a pointer to the value for value types and the object itself for reference
    // types. The slot is the default; the string and array cases replace it.
    argument = slot.data();
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_BOOLEAN:
    {
        // Read into a C++ bool first, then widened to Mono's own boolean type, which need not have
        // the same size.
        bool value = false;
        packer.Serialize(value);
        *reinterpret_cast<MonoBoolean*>(slot.data()) = value ? 1 : 0;
        return packer.IsOk();
    }
    case MONO_TYPE_I4:
        packer.Serialize(*reinterpret_cast<int32_t*>(slot.data()));
        return packer.IsOk();
    case MONO_TYPE_R4:
        packer.Serialize(*reinterpret_cast<float*>(slot.data()), 0.0f);
        return packer.IsOk();
    case MONO_TYPE_STRING:
    {
        std::string text;
        if (!StringCompressor::DecodeString(text, kMaxRPCStringBytes, stream))
            return false;
        argument = ScriptingStringNewFromStd(text);
        return true;
    }
    case MONO_TYPE_SZARRAY:
    {
        // Byte arrays only: anything else would hand the method an array of another type.
        MonoClass* element = mono_class_get_element_class(mono_class_from_mono_type(type));
        if (element != mono_get_byte_class())
            return false;
        int32_t length = 0;
        // The byte count travels ahead of the bytes. A count of 100 with 640 bits left is refused
        // below, since it needs 800; widening to 64 bits keeps the multiplication from
        // overflowing.
        packer.Serialize(length);
        // The length is bounded by the bits that are there before anything is allocated.
        if (!packer.IsOk() || length < 0 || static_cast<uint64_t>(length) * 8 > stream.GetNumberOfUnreadBits())
            return false;
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), static_cast<uintptr_t>(length));
        // A length of zero skips the read and yields an empty array, not null.
        if (length > 0 && !stream.ReadBytes(mono_array_addr(array, uint8_t, 0), static_cast<size_t>(length)))
            return false;
        argument = array;
        return true;
    }
    case MONO_TYPE_VALUETYPE:
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        // This test must come before the comparisons: Common can return null too, and a null class
        // would then pass as the first kind.
        if (klass == nullptr)
            return false;
        if (klass == Common(kCommonNetworkPlayer))
        {
            packer.Serialize(*reinterpret_cast<int32_t*>(slot.data()));
            return packer.IsOk();
        }
        if (klass == Common(kCommonNetworkViewID))
        {
            NetworkViewID id;
            packer.Serialize(id);
            // The bytes are copied unchanged, so the managed struct must have the same field order
            // and sizes as the native one.
            memcpy(slot.data(), &id, sizeof(id));
            return packer.IsOk();
        }
        if (klass == Common(kCommonVector3))
        {
            Vector3f value;
            packer.Serialize(value, 0.0f);
            memcpy(slot.data(), &value, sizeof(value));
            return packer.IsOk();
        }
        if (klass == Common(kCommonQuaternion))
        {
            Quaternionf value;
            packer.Serialize(value, 0.0f);
            memcpy(slot.data(), &value, sizeof(value));
            return packer.IsOk();
        }
        // The message info is filled in on this side and takes no bits from the stream, so a
        // method may declare it at any position without shifting the other arguments.
        if (klass == Common(kCommonNetworkMessageInfo))
        {
            static_assert(sizeof(NetworkMessageInfo) <= sizeof(ArgumentSlot), "the message info fits a slot");
            memcpy(slot.data(), &info, sizeof(info));
            return true;
        }
        return false;
    }
    // Types without a case, such as long or double, make the whole call a mismatch.
    default:
        return false;
    }
}

const char* ClassNameOf(MonoBehaviour& behaviour)
{
    MonoClass* klass = behaviour.GetClass();
    return klass != nullptr ? mono_class_get_name(klass) : "";
}
}

bool UnpackAndInvokeRPC(MonoBehaviour& behaviour, MonoMethod* method, BitStream& stream, const NetworkMessageInfo& info,
                        int32_t contextInstanceID)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoMethodSignature* signature = method != nullptr ? mono_method_signature(method) : nullptr;
    // Without an instance or a signature the call ends before any bits are read and without a log
    // line.
    if (instance == nullptr || signature == nullptr)
        return false;
    const uint32_t count = mono_signature_get_param_count(signature);
    // Sized once and never grown, because the argument pointers point into these slots and a
    // reallocation would leave them dangling.
    std::vector<ArgumentSlot> slots(count, ArgumentSlot{});
    std::vector<void*> arguments(count, nullptr);
    // Managed arguments stay reachable for the collector through pinned handles until the call ends.
    std::vector<uint32_t> handles;
    StatePacker packer(stream, nullptr, 0, nullptr, true);
    bool matched = true;
    // Mono keeps its place in the parameter list here. It must start null, and the call below must
    // run exactly once per parameter.
    void* iterator = nullptr;
    for (uint32_t i = 0; i < count && matched; ++i)
    {
        MonoType* type = mono_signature_get_params(signature, &iterator);
        matched = type != nullptr && UnpackArgument(type, packer, info, slots[i], arguments[i]);
        // Only strings and arrays are managed objects; the other arguments live in their slots.
        // Each handle is taken before the next argument is unpacked, as that may allocate and
        // start a collection.
        const int kind = type != nullptr ? mono_type_get_type(type) : 0;
        if (matched && (kind == MONO_TYPE_STRING || kind == MONO_TYPE_SZARRAY))
            handles.push_back(mono_gchandle_new(static_cast<MonoObject*>(arguments[i]), true));
    }
    bool invoked = false;
    if (matched && packer.IsOk())
    {
        MonoObject* exception = nullptr;
        // With an exception pointer supplied, Mono hands a managed exception back through it, and
        // the result is not used in that case.
        MonoObject* result = mono_runtime_invoke(method, instance, arguments.data(), &exception);
        if (exception != nullptr)
            LogScriptingException(exception, behaviour.GetInstanceID(), "");
        else
        {
            // A script method may be a coroutine, whose call only returns an enumerator; it has to
            // be started for its body to run.
            StartCoroutineIfEnumerator(behaviour, method, result);
            invoked = true;
        }
    }
    else
        ReportLogMessageString(FormatString("Failed to invoke arriving RPC method because the parameters didn't match the "
                                            "function declaration. '%s' of '%s'.",
                                            mono_method_get_name(method), ClassNameOf(behaviour)),
                               0, kRPCSourceFile, 0, kLogModeError, contextInstanceID, 0);
    // Every path after the first handle comes through here. An early return added above would leak
    // handles and keep their objects alive.
    for (uint32_t handle : handles)
        mono_gchandle_free(handle);
    return invoked;
}

void InvokeRPCOnGameObject(const char* name, BitStream& stream, const NetworkMessageInfo& info, Zentro::GameObject& target,
                           NetworkView& view)
{
    // The arguments begin here. Each candidate method reads them from this position, as an earlier
    // attempt may have consumed some.
    const size_t start = stream.GetReadOffset();
    MonoClass* rpcAttribute = Common(kCommonRPC);
    bool found = false;
    for (int32_t i = 0; i < target.GetComponentCount(); ++i)
    {
        if (!Object::IsClassDerivedFrom(target.GetComponentClassIDAt(i), MonoBehaviour::kClassID))
            continue;
        Zentro::Component* component = target.GetComponentAt(i);
        // A script entry whose component cannot be had as a script ends the whole call, even if a
        // later script has the method.
        if (component == nullptr || !Object::InheritsFromClass(component, MonoBehaviour::kClassID))
        {
            RPCError("RPC call failed because the observed object is not a script.", view.GetInstanceID());
            return;
        }
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        MonoMethod* method = behaviour->FindMethod(name);
        if (method == nullptr)
        {
            // A missing method has two causes. Without an instance the script itself did not load,
            // and the call ends; with one, this script just lacks the function, and the search
            // goes on.
            if (behaviour->GetInstance() == nullptr)
            {
                RPCError(FormatString("RPC call failed because the script couldn't be loaded. The function was '%s'.", name),
                         view.GetInstanceID());
                return;
            }
            continue;
        }
        // Set before the attribute and argument checks, so the final "does not exist" line appears
        // only when no script had the method. Other failures have logged their own reason.
        found = true;
        // The attribute limits which methods a remote peer can start. If the attribute class
        // itself is unavailable, every method is refused.
        if (rpcAttribute == nullptr || !MethodHasAttribute(method, rpcAttribute))
        {
            RPCError(FormatString("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You "
                                  "need to add the RPC attribute in front of the function declaration",
                                  name, ClassNameOf(*behaviour)),
                     view.GetInstanceID());
            return;
        }
        stream.SetReadOffset(start);
        // The first success ends the search, so at most one script completes the call. After a
        // mismatch or a managed exception the next script is tried.
        if (UnpackAndInvokeRPC(*behaviour, method, stream, info, view.GetInstanceID()))
            return;
    }
    if (!found)
        RPCError(FormatString("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
                              target.GetName()),
                 view.GetInstanceID());
}
