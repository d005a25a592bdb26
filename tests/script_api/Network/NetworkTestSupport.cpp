// Test-only internal calls of the multiplayer script tests: a script behaviour's state packed and
// unpacked through the state packer, the RPC names registered on the manager's peer, and the
// manager (slot 15) started as a server or connected, with frames run by the player loop.

#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/AppController.h"
#include "Platform/NetKit/BitStream.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RawENetClient.h"
#include "Runtime/Network/NetworkScriptState.h"
#include "Runtime/Network/StatePacker.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
// The baseline that delta packs share: PackScript reads it as the previous state and then replaces
// it, and ForgetState empties it. There is one buffer for every script, so a delta pack of a
// second script compares against the first one's bytes unless ForgetState is called in between.
std::vector<uint8_t> s_LastState;

// The class ID has to be exactly MonoBehaviour's. An object without a native side, or with one of
// another class, gives null, which both callers handle.
MonoBehaviour* Behaviour(MonoObject* script)
{
    Object* native = ScriptingObjectToNative(script);
    return native != nullptr && native->GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoBehaviour*>(native)
                                                                                 : nullptr;
}

// Both directions use the same message info, with a fixed scene view ID; its other fields keep
// their defaults.
NetworkMessageInfo SendInfo()
{
    NetworkMessageInfo info;
    info.viewID = NetworkViewID::Scene(3, 0);
    return info;
}

// Packs the script's state (in delta mode against the state of the last pack when delta is set)
// and answers the bytes; changed tells whether anything counted as changed.
MonoArray* PackScript(MonoObject* script, MonoBoolean delta, MonoBoolean* changed)
{
    MonoBehaviour* behaviour = Behaviour(script);
    BitStream stream;
    std::vector<uint8_t> next;
    // Without delta the packer gets neither a baseline nor a place for the next state. The last
    // argument chooses the direction: false here writes to the stream, true in UnpackScript reads
    // from it.
    StatePacker packer(stream, delta ? s_LastState.data() : nullptr, delta ? s_LastState.size() : 0,
                       delta ? &next : nullptr, false);
    *changed = behaviour != nullptr && SerializeMonoBehaviourState(*behaviour, packer, SendInfo());
    // The swap has to wait until packing is done, because the packer was given a pointer into
    // s_LastState. A full pack skips it and leaves the baseline alone. If the script had no
    // behaviour, next is still empty, so a delta pack then clears the baseline.
    if (delta)
        s_LastState.swap(next);
    // When nothing was written the script gets an empty array, not null.
    MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), stream.GetNumberOfBytesUsed());
    for (size_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
        mono_array_set(bytes, uint8_t, i, stream.GetData()[i]);
    return bytes;
}

MonoBoolean UnpackScript(MonoObject* script, MonoArray* bytes)
{
    MonoBehaviour* behaviour = Behaviour(script);
    // The bytes are copied out of the managed array first, and the vector is declared before the
    // stream so that it outlives it.
    std::vector<uint8_t> data(mono_array_length(bytes));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = mono_array_get(bytes, uint8_t, i);
    BitStream stream(data.data(), data.size());
    StatePacker packer(stream, nullptr, 0, nullptr, true);
    if (behaviour != nullptr)
        SerializeMonoBehaviourState(*behaviour, packer, SendInfo());
    // The answer comes from the packer alone: without a behaviour nothing is read, and the state
    // of a fresh packer is reported.
    return packer.IsOk() ? 1 : 0;
}

void ForgetState()
{
    s_LastState.clear();
}

MonoBoolean IsRPCRegistered(MonoString* name)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The conditional applies to the whole && expression, so a missing manager answers 0 just as
    // an unknown name does.
    return manager != nullptr && manager->GetPeer()->IsRPCRegistered(ScriptingStringToCpp(name).c_str()) ? 1 : 0;
}

MonoString* Environment(MonoString* name)
{
    const char* value = getenv(ScriptingStringToCpp(name).c_str());
    // An unset variable comes back as a managed null, which a test can tell apart from one that is
    // set but empty.
    return value != nullptr ? ScriptingStringNewFromStd(value) : nullptr;
}

int32_t StartServer(int32_t connections, MonoString* password)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    // The password is set before the server starts, so it already applies when the first client
    // arrives.
    manager->SetIncomingPassword(ScriptingStringToCpp(password));
    if (!manager->InitializeServer(connections, 0, "127.0.0.1"))
        return -1;
    // InitializeServer was given port 0, so the port in use is read back from the peer for the
    // test to pass on to a client. A failed start answers -1 instead.
    return manager->GetPeer()->GetInternalAddress().port;
}

MonoBoolean Connect(MonoString* address, int32_t port, MonoString* password)
{
    // The cast keeps the low 16 bits of the port: 70000 would become 4464.
    return GetNetworkManagerPtr()->Connect(ScriptingStringToCpp(address).c_str(), static_cast<uint16_t>(port),
                                           ScriptingStringToCpp(password))
               ? 1
               : 0;
}

void Disconnect(int32_t blockMilliseconds)
{
    GetNetworkManagerPtr()->Disconnect(blockMilliseconds, true);
}

int32_t PeerType() { return GetNetworkManagerPtr()->GetPeerType(); }
int32_t PlayerID() { return GetNetworkManagerPtr()->GetPlayerID(); }
int32_t ConnectionCount() { return GetNetworkManagerPtr()->GetConnectionCount(); }
// The index must lie within the player list. A negative one turns into a huge size_t, so the
// bounds check of at() rejects it too.
int32_t PlayerAt(int32_t index) { return GetNetworkManagerPtr()->GetPlayers().at(static_cast<size_t>(index)).playerID; }

Zentro::GameObject* GameObjectOf(MonoObject* managed)
{
    Object* native = ScriptingObjectToNative(managed);
    return native != nullptr && native->GetClassID() == Zentro::GameObject::kClassID ? static_cast<Zentro::GameObject*>(native)
                                                                                     : nullptr;
}

// Adds a network view with a scene ID observing the game object's component of the class (or
// none for 0) in the mode.
MonoBoolean AddView(MonoObject* gameObject, int32_t sceneID, int32_t observedClassID, int32_t mode)
{
    Zentro::GameObject* target = GameObjectOf(gameObject);
    if (target == nullptr)
        return 0;
    auto* view = static_cast<NetworkView*>(AddComponentByName(*target, "NetworkView", nullptr));
    if (view == nullptr)
        return 0;
    // The view is disabled while its mode and observed component are set, so that enabling it
    // finds both in place. The scene ID follows last.
    view->SetEnabled(false);
    view->SetStateSynchronization(mode);
    view->SetObserved(observedClassID != 0 ? target->FindComponentOfClass(observedClassID) : nullptr);
    view->SetEnabled(true);
    view->SetViewID(NetworkViewID::Scene(static_cast<uint32_t>(sceneID)));
    return 1;
}

// Null covers both an argument that is no game object and an object without a rigidbody. SetBody
// then does nothing, and GetBody leaves the caller's vectors as they were.
Rigidbody* BodyOf(MonoObject* gameObject)
{
    Zentro::GameObject* target = GameObjectOf(gameObject);
    return target != nullptr ? static_cast<Rigidbody*>(target->FindComponentOfClass(Rigidbody::kClassID)) : nullptr;
}

void SetBody(MonoObject* gameObject, Vector3f* position, Vector3f* velocity)
{
    if (Rigidbody* body = BodyOf(gameObject))
    {
        body->SetPosition(*position);
        body->SetVelocity(*velocity);
    }
}

void GetBody(MonoObject* gameObject, Vector3f* position, Vector3f* velocity)
{
    if (Rigidbody* body = BodyOf(gameObject))
    {
        *position = body->GetPosition();
        *velocity = body->GetVelocity();
    }
}

// --- A client on bare ENet beside the server manager ---
networktest::RawENetClient* s_Raw = nullptr;

// Server manager and raw client share one thread, so neither advances while the other waits; every
// wait loop below has to come through here. The pause of 1,000,000 ns, one millisecond, gives
// packets time to cross. The test clock does not move.
void ServiceBoth()
{
    GetNetworkManagerPtr()->NetworkUpdate();
    if (s_Raw != nullptr)
        s_Raw->Service();
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

MonoBoolean RawJoin(int32_t port)
{
    // A client left from an earlier join is dropped first; deleting null does nothing on the first
    // call.
    delete s_Raw;
    s_Raw = new networktest::RawENetClient();
    s_Raw->Connect(static_cast<uint16_t>(port), 77);
    // With a pause of at least 1 ms a round, 3000 rounds wait some three seconds or more before
    // giving up. Running out is not reported here: the message below is sent either way, and the
    // result depends on the reply to it.
    for (int i = 0; i < 3000 && !s_Raw->IsAccepted(); ++i)
        ServiceBoth();
    s_Raw->SendData({131, 0, 0, 0, 1});
    for (int i = 0; i < 3000 && s_Raw->MessagesWithID(129).empty(); ++i)
        ServiceBoth();
    // The loop also ends when its rounds run out, so the reply is looked up once more to tell
    // success from a timeout.
    return s_Raw->MessagesWithID(129).empty() ? 0 : 1;
}

void RawLeave()
{
    if (s_Raw == nullptr)
        return;
    s_Raw->Disconnect();
    // The extra rounds let the disconnect go out and the server handle it while the client still
    // exists.
    for (int i = 0; i < 50; ++i)
        ServiceBoth();
    delete s_Raw;
    // Null makes ServiceBoth skip the client and RawCall answer 0 until the next RawJoin.
    s_Raw = nullptr;
}

// Packs each argument by its managed type, as a sender's script call would.
bool PackArgument(MonoObject* argument, BitStream& stream)
{
    // The argument must not be null, since its class is read from the object itself.
    MonoClass* klass = mono_object_get_class(argument);
    const CommonScriptingClasses& common = GetMonoManagerPtr()->GetCommonClasses();
    // Boxed value types are read through the pointer to their unboxed data. Strings and arrays are
    // reference types, so value stays null and their branches use the argument itself.
    void* value = mono_class_is_valuetype(klass) ? mono_object_unbox(argument) : nullptr;
    // The class must match exactly, and nothing in the stream names the type, so the receiver has
    // to read the same types in the same order. A boolean takes a single bit, which leaves
    // whatever follows it off a byte boundary.
    if (klass == mono_get_boolean_class())
        stream.WriteBit(*static_cast<MonoBoolean*>(value) != 0);
    else if (klass == mono_get_int32_class() || klass == common.GetClass(kCommonNetworkPlayer))
        stream.WriteInt32(*static_cast<int32_t*>(value));
    else if (klass == mono_get_single_class())
        stream.WriteFloat(*static_cast<float*>(value));
    else if (klass == mono_get_string_class())
        StringCompressor::EncodeString(ScriptingStringToCpp(reinterpret_cast<MonoString*>(argument)), 4096, stream);
    else if (klass == common.GetClass(kCommonNetworkViewID))
        static_cast<NetworkViewID*>(value)->WriteCompact(stream);
    else if (klass == common.GetClass(kCommonVector3))
        for (int i = 0; i < 3; ++i)
            stream.WriteFloat(static_cast<float*>(value)[i]);
    else if (klass == common.GetClass(kCommonQuaternion))
        for (int i = 0; i < 4; ++i)
            stream.WriteFloat(static_cast<float*>(value)[i]);
    else if (klass == mono_array_class_get(mono_get_byte_class(), 1))
    {
        auto* array = reinterpret_cast<MonoArray*>(argument);
        const auto length = static_cast<int32_t>(mono_array_length(array));
        stream.WriteInt32(length);
        // An empty array sends its zero length only; there is no first element to take the address
        // of.
        if (length > 0)
            stream.WriteBytes(mono_array_addr(array, uint8_t, 0), static_cast<size_t>(length));
    }
    else
        return false;
    return true;
}

// The raw client calls the script RPC on the scene view with the arguments; keepBits > 0 sends
// only that many bits of the arguments.
MonoBoolean RawCall(MonoString* name, int32_t sceneID, int32_t mode, MonoArray* arguments, int32_t keepBits)
{
    if (s_Raw == nullptr)
        return 0;
    // The arguments get a stream of their own, so an unsupported type ends the call before
    // anything is sent, and their bits can be cut separately from the header.
    BitStream packed;
    for (uintptr_t i = 0; i < mono_array_length(arguments); ++i)
        if (!PackArgument(mono_array_get(arguments, MonoObject*, i), packed))
            return 0;
    BitStream payload;
    NetworkViewID::Scene(static_cast<uint32_t>(sceneID)).WriteCompact(payload);
    const uint8_t bits = static_cast<uint8_t>(mode);
    // Only three bits of the mode travel, enough for the values 0 to 7. They sit between the view
    // ID and the arguments.
    payload.WriteBits(&bits, 3);
    bool bit = false;
    // Copying bit by bit allows a cut in the middle of a value. With keepBits 40 and 64 packed
    // bits, bits 0 to 39 are copied; at i = 40 one more bit is read, but the limit ends the loop
    // before it is written.
    for (size_t i = 0; packed.ReadBit(bit) && (keepBits <= 0 || static_cast<int32_t>(i) < keepBits); ++i)
        payload.WriteBit(bit);
    // The byte copy may end in a partly used byte, so the exact bit count goes along with it.
    s_Raw->SendRPC(ScriptingStringToCpp(name), networktest::Bytes(payload.GetData(), payload.GetData() + payload.GetNumberOfBytesUsed()),
                   static_cast<uint32_t>(payload.GetNumberOfBitsUsed()), 123456);
    // These rounds give the server time to receive and run the call before the test looks at its
    // effect. The result 1 means the call was sent, not that a script method ran.
    for (int i = 0; i < 50; ++i)
        ServiceBoth();
    return 1;
}

// The engine's time source in these tests. RunFrame and PollNetwork move it on by 0.02 each, so 50
// calls make one second however long they really take.
TestSupport::ManualClock s_Clock;

// One player-loop frame of 20 ms, after a real pause of a millisecond for the other host.
void RunFrame()
{
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
    // The clock has to move before the loop runs, or the frame would see no time pass.
    s_Clock.now += 0.02;
    PlayerLoop();
}

// The network manager's update alone, 20 ms of the test clock on: no physics step moves what a
// state just set.
void PollNetwork()
{
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
    s_Clock.now += 0.02;
    GetNetworkManagerPtr()->NetworkUpdate();
}

void SetUpNetworkScriptTests()
{
    InstallPlayerServices(PlayerOptions());
    // The manual clock is installed before the time manager is produced, so the manager never
    // starts on real time.
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers({{kTimeManagerSlot, TimeManager::kClassID},
                                   {kNotificationManagerSlot, NotificationManager::kClassID},
                                   {kPhysicsManagerSlot, PhysicsManager::kClassID},
                                   {kNetworkManagerSlot, NetworkManager::kClassID}});
    ManagedTests::CaptureLog();
    // Names and signatures must agree with the extern methods of the managed class: the runtime
    // binds by name and does not check the native parameter list.
    ManagedTests::InternalCalls("ZentroTests.NetworkNative")
        .Add("TakeLog", &ManagedTests::TakeLog)
        .Add("PackScript", &PackScript)
        .Add("UnpackScript", &UnpackScript)
        .Add("ForgetState", &ForgetState)
        .Add("IsRPCRegistered", &IsRPCRegistered)
        .Add("Environment", &Environment)
        .Add("StartServer", &StartServer)
        .Add("Connect", &Connect)
        .Add("Disconnect", &Disconnect)
        .Add("PeerType", &PeerType)
        .Add("PlayerID", &PlayerID)
        .Add("ConnectionCount", &ConnectionCount)
        .Add("PlayerAt", &PlayerAt)
        .Add("RunFrame", &RunFrame)
        .Add("PollNetwork", &PollNetwork)
        .Add("AddView", &AddView)
        .Add("SetBody", &SetBody)
        .Add("GetBody", &GetBody)
        .Add("RawJoin", &RawJoin)
        .Add("RawLeave", &RawLeave)
        .Add("RawCall", &RawCall);
}
ZENTRO_MANAGED_TEST_SETUP(SetUpNetworkScriptTests);
} // namespace
