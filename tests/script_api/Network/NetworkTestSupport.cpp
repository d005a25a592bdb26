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
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkScriptState.h"
#include "Runtime/Network/StatePacker.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
std::vector<uint8_t> s_LastState;

MonoBehaviour* Behaviour(MonoObject* script)
{
    Object* native = ScriptingObjectToNative(script);
    return native != nullptr && native->GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoBehaviour*>(native)
                                                                                 : nullptr;
}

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
    StatePacker packer(stream, delta ? s_LastState.data() : nullptr, delta ? s_LastState.size() : 0,
                       delta ? &next : nullptr, false);
    *changed = behaviour != nullptr && SerializeMonoBehaviourState(*behaviour, packer, SendInfo());
    if (delta)
        s_LastState.swap(next);
    MonoArray* bytes = mono_array_new(mono_domain_get(), mono_get_byte_class(), stream.GetNumberOfBytesUsed());
    for (size_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
        mono_array_set(bytes, uint8_t, i, stream.GetData()[i]);
    return bytes;
}

MonoBoolean UnpackScript(MonoObject* script, MonoArray* bytes)
{
    MonoBehaviour* behaviour = Behaviour(script);
    std::vector<uint8_t> data(mono_array_length(bytes));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = mono_array_get(bytes, uint8_t, i);
    BitStream stream(data.data(), data.size());
    StatePacker packer(stream, nullptr, 0, nullptr, true);
    if (behaviour != nullptr)
        SerializeMonoBehaviourState(*behaviour, packer, SendInfo());
    return packer.IsOk() ? 1 : 0;
}

void ForgetState()
{
    s_LastState.clear();
}

MonoBoolean IsRPCRegistered(MonoString* name)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->GetPeer()->IsRPCRegistered(ScriptingStringToCpp(name).c_str()) ? 1 : 0;
}

MonoString* Environment(MonoString* name)
{
    const char* value = getenv(ScriptingStringToCpp(name).c_str());
    return value != nullptr ? ScriptingStringNewFromStd(value) : nullptr;
}

int32_t StartServer(int32_t connections, MonoString* password)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    manager->SetIncomingPassword(ScriptingStringToCpp(password));
    if (!manager->InitializeServer(connections, 0, "127.0.0.1"))
        return -1;
    return manager->GetPeer()->GetInternalAddress().port;
}

MonoBoolean Connect(MonoString* address, int32_t port, MonoString* password)
{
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
int32_t PlayerAt(int32_t index) { return GetNetworkManagerPtr()->GetPlayers().at(static_cast<size_t>(index)).playerID; }

TestSupport::ManualClock s_Clock;

// One player-loop frame of 20 ms, after a real pause of a millisecond for the other host.
void RunFrame()
{
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
    s_Clock.now += 0.02;
    PlayerLoop();
}

void SetUpNetworkScriptTests()
{
    InstallPlayerServices(PlayerOptions());
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers({{kTimeManagerSlot, TimeManager::kClassID},
                                   {kNotificationManagerSlot, NotificationManager::kClassID},
                                   {kNetworkManagerSlot, NetworkManager::kClassID}});
    ManagedTests::CaptureLog();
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
        .Add("RunFrame", &RunFrame);
}
ZENTRO_MANAGED_TEST_SETUP(SetUpNetworkScriptTests);
} // namespace
