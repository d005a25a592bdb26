// libFuzzer target on the network manager's packet dispatch: the first byte chooses the receiver (a
// server, or a client that is connecting to the packet's sender), the rest is one packet as the
// kit hands it over: engine messages, timestamped states, RPC records and kit notifications.
// Seeds from network_packet_seeds.py.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"

namespace
{
NetworkManager* gServer = nullptr;
NetworkManager* gClient = nullptr;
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
        {NetworkManager::kClassID, &NetworkManager::RegisterClassInfo, &NetworkManager::InitializeClass,
         &NetworkManager::CleanupClass},
    });
    SetLogCallback(&Quiet, false);
    gServer = Make();
    gServer->SetDebugLevel(2);
    gServer->InitializeServer(4, 0, "127.0.0.1");
    gClient = Make();
    gClient->SetDebugLevel(2);
    SetManagerSlot(kNetworkManagerSlot, gServer);
    Reconnect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkManager* receiver = (data[0] & 1) ? gClient : gServer;
    if (receiver == gClient && gClient->GetPeerType() != NetworkManager::kDisconnected)
        Reconnect();
    NetKitPacket packet;
    packet.systemAddress = kSender;
    packet.data.assign(data + 1, data + size);
    if (!packet.data.empty())
        receiver->ProcessPacket(packet);
    return 0;
}
