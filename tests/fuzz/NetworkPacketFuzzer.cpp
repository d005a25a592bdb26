// libFuzzer target on the network manager's packet dispatch: the first byte chooses the receiver (a
// server with a network view, a client that is connecting to the packet's sender, the
// master-server interface whose master server the sender is, or a server whose proxy the sender
// is), the rest is one packet as the kit hands it over: engine messages, timestamped states, RPC
// records (script calls by mode, instantiations, destructions), relayed messages, relay replies,
// NAT results, master-server replies and host tables, and kit notifications.
// Seeds from network_packet_seeds.py.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"

namespace
{
NetworkManager* gServer = nullptr;
NetworkManager* gClient = nullptr;
MasterServerInterface* gMaster = nullptr;
const SystemAddress kSender = SystemAddress::FromText("127.0.0.1", 9);

void Quiet(const char*, const char*, int32_t) {}

NetworkManager* Make()
{
    return static_cast<NetworkManager*>(Object::Produce(NetworkManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
}

// A client that waits for its initialisation from kSender (the connect itself goes nowhere).
void Reconnect()
{
    gClient->Disconnect(0, true);
    gClient->Connect("127.0.0.1", kSender.port, "");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartClassesWith({
        {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
        {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
        {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
        {NetworkManager::kClassID, &NetworkManager::RegisterClassInfo, &NetworkManager::InitializeClass,
         &NetworkManager::CleanupClass},
        {NetworkView::kClassID, &NetworkView::RegisterClassInfo, &NetworkView::InitializeClass, &NetworkView::CleanupClass},
        {MasterServerInterface::kClassID, &MasterServerInterface::RegisterClassInfo, nullptr, nullptr},
    });
    SetLogCallback(&Quiet, false);
    gServer = Make();
    gServer->SetDebugLevel(2);
    gServer->InitializeServer(4, 0, "127.0.0.1");
    gClient = Make();
    gClient->SetDebugLevel(2);
    SetManagerSlot(kNetworkManagerSlot, gServer);
    gServer->RegisterRPCName("Ping");
    gServer->SetProxyAddress(kSender);
    gServer->SetFacilitatorAddress(kSender);
    // A view on the server for states and calls to reach: scene ID 1.
    const char* names[] = {"Transform", "NetworkView", nullptr};
    if (Zentro::GameObject* target = CreateGameObject("Target", names))
        static_cast<NetworkView*>(target->FindComponentOfClass(NetworkView::kClassID))->SetViewID(NetworkViewID::Scene(1));
    gMaster = static_cast<MasterServerInterface*>(
        Object::Produce(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gMaster->SetMasterServerAddress(kSender);
    SetManagerSlot(kMasterServerInterfaceSlot, gMaster);
    Reconnect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] & 3;
    NetworkManager* receiver = kind == 1 ? gClient : gServer;
    if (receiver == gClient && gClient->GetPeerType() != NetworkManager::kDisconnected)
        Reconnect();
    NetKitPacket packet;
    packet.systemAddress = kSender;
    packet.data.assign(data + 1, data + size);
    if (packet.data.empty())
        return 0;
    gServer->SetUseProxy(kind == 3);
    if (kind == 2)
        gMaster->ProcessPacket(packet);
    else
        receiver->ProcessPacket(packet);
    // The buffer stays bounded however many buffered calls arrive.
    if (gServer->GetRPCBuffer().size() > NetworkManager::kDefaultMaxBufferedRPCsPerPlayer * 2)
        __builtin_trap();
    return 0;
}
