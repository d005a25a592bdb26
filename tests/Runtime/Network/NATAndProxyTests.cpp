// NAT punch-through and the proxy relay against a stub facilitator and a stub proxy on bare ENet
// (RawENetServer): the relay service reply, relayed handshakes and states, punch-through results,
// pongs and the wait for a NAT target on the kit's clock, and relay messages from anyone else.

#include <chrono>
#include <functional>
#include <thread>

#include "NetworkTestSupport.h"
#include "Platform/NetKit/BitStream.h"
#include "RawENetClient.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkView.h"

namespace networktest
{
namespace
{
// The 48-bit address form: the four bytes complemented, the port big-endian.
Bytes AddressBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    return {static_cast<uint8_t>(~a), static_cast<uint8_t>(~b), static_cast<uint8_t>(~c), static_cast<uint8_t>(~d),
            static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
}

Bytes Relayed(const Bytes& address, const Bytes& message)
{
    Bytes bytes = {kProxyRelayedMessage};
    bytes.insert(bytes.end(), address.begin(), address.end());
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

class NATAndProxy : public NetworkFixture
{
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        ShiftedKitClock::Install();
        m_Network->SetDebugLevel(2);
    }
    void TearDown() override
    {
        m_Network->Disconnect(0, true);
        ShiftedKitClock::Remove();
        NetworkFixture::TearDown();
    }

    bool Pump(std::vector<RawENetServer*> servers, const std::function<bool()>& done, RawENetClient* client = nullptr)
    {
        return ServiceUntil(
            [&] {
                m_Network->NetworkUpdate();
                for (RawENetServer* server : servers)
                    server->Service();
                if (client != nullptr)
                    client->Service();
            },
            done);
    }

    // Starts the server, connects it to the proxy and answers its relay request with port 4000;
    // answers the proxy's peer.
    ENetPeer* StartProxiedServer(RawENetServer& proxy)
    {
        EXPECT_TRUE(m_Network->InitializeServer(4, 0, "127.0.0.1"));
        m_Network->SetUseProxy(true);
        m_Network->SetProxyAddress(SystemAddress::FromText("127.0.0.1", proxy.Port()));
        EXPECT_TRUE(m_Network->ConnectServerToProxy());
        EXPECT_TRUE(Pump({&proxy}, [&] { return DataWithID(proxy, kProxyRelayServiceMessage) != nullptr; }));
        ENetPeer* from = DataWithID(proxy, kProxyRelayServiceMessage)->from;
        proxy.SendData(from, {kProxyRelayServiceMessage, 0, 0, 0, 1, 0x0F, 0xA0});
        EXPECT_TRUE(Pump({&proxy}, [&] { return m_Network->GetRelayPort() == 4000; }));
        return from;
    }

    // The names of the RPCs the server sent through the proxy for the relayed address: data
    // frames of 134, the address, then the RPC record.
    static std::vector<std::string> RelayedRPCNames(RawENetServer& proxy, const Bytes& address)
    {
        std::vector<std::string> names;
        for (const RawENetServer::Received& received : proxy.GetReceived())
        {
            const Bytes& b = received.bytes;
            if (received.frame != NETKIT_FRAME_DATA || b.size() < 9 || b[0] != kProxyServerMessage ||
                Bytes(b.begin() + 1, b.begin() + 7) != address || b[7] != NETKIT_RPC || b.size() < 9u + b[8] + 12)
                continue;
            names.emplace_back(b.begin() + 9, b.begin() + 9 + b[8]);
        }
        return names;
    }

    const RawENetServer::Received* DataWithID(RawENetServer& server, uint8_t id)
    {
        for (const RawENetServer::Received& received : server.GetReceived())
            if (received.frame == NETKIT_FRAME_DATA && !received.bytes.empty() && received.bytes[0] == id)
                return &received;
        return nullptr;
    }
};

TEST_F(NATAndProxy, AProxiedServerGetsItsRelayPortAndServesRelayedClients)
{
    ASSERT_TRUE(m_Network->InitializeServer(4, 0, "127.0.0.1"));
    NetworkView* view = nullptr;
    {
        const char* names[] = {"Transform", "NetworkView", nullptr};
        Zentro::GameObject* owned = CreateGameObject("Owned", names);
        view = static_cast<NetworkView*>(owned->FindComponentOfClass(NetworkView::kClassID));
    }
    RawENetServer proxy;
    m_Network->SetUseProxy(true);
    m_Network->SetProxyAddress(SystemAddress::FromText("127.0.0.1", proxy.Port()));
    ASSERT_TRUE(m_Network->ConnectServerToProxy());
    ASSERT_TRUE(Pump({&proxy}, [&] { return DataWithID(proxy, kProxyRelayServiceMessage) != nullptr; }));
    const RawENetServer::Received request = *DataWithID(proxy, kProxyRelayServiceMessage);
    EXPECT_EQ(request.bytes, (Bytes{kProxyRelayServiceMessage, 0, 0, 0, 1}));

    // Port 0: "OnServerInitialized" -1 and the relay port unchanged; then a port.
    proxy.SendData(request.from, {kProxyRelayServiceMessage, 0, 0, 0, 1, 0, 0});
    ASSERT_TRUE(Pump({&proxy}, [] { return !Heard().empty(); }));
    EXPECT_EQ(Heard(), Strings{"OnServerInitialized -1"});
    EXPECT_EQ(m_Network->GetRelayPort(), 0);
    Heard().clear();
    proxy.SendData(request.from, {kProxyRelayServiceMessage, 0, 0, 0, 1, 0x0F, 0xA0});
    ASSERT_TRUE(Pump({&proxy}, [] { return !Heard().empty(); }));
    EXPECT_EQ(Heard(), Strings{"OnServerInitialized -2"});
    EXPECT_EQ(m_Network->GetRelayPort(), 4000);

    // A relayed client's 131: it becomes player 1, relayed, and its 129 goes to the proxy behind 134.
    Heard().clear();
    const Bytes client = AddressBytes(10, 0, 0, 7, 5000);
    proxy.SendData(request.from, Relayed(client, {kRequestClientInitMessage, 0, 0, 0, 1}));
    ASSERT_TRUE(Pump({&proxy}, [&] { return DataWithID(proxy, kProxyServerMessage) != nullptr; }));
    const Bytes wrapped = DataWithID(proxy, kProxyServerMessage)->bytes;
    EXPECT_EQ(Bytes(wrapped.begin() + 1, wrapped.begin() + 7), client);
    EXPECT_EQ(wrapped[7], kClientInitMessage);
    ASSERT_EQ(m_Network->GetConnectionCount(), 1);
    EXPECT_TRUE(m_Network->GetPlayers()[0].relayed);
    EXPECT_EQ(m_Network->GetPlayers()[0].address, SystemAddress::FromText("10.0.0.7", 5000));
    EXPECT_EQ(Heard(), Strings{"OnPlayerConnected 1"});

    // Its timestamped initial state for its own view, dispatched by byte 16 of the relayed packet.
    view->SetViewID(NetworkViewID::Allocated(100));
    BitStream state;
    WriteTimestamp(state, 1234);
    state.WriteUInt8(kInitialStateMessage);
    NetworkViewID::Allocated(100).WriteCompact(state);
    for (float v : {7.0f, 8.0f, 9.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
    {
        state.WriteBit(true);
        state.WriteFloat(v);
    }
    proxy.SendData(request.from, Relayed(client, Bytes(state.GetData(), state.GetData() + state.GetNumberOfBytesUsed())));
    Transform* transform = static_cast<Transform*>(view->GetGameObject()->FindComponentOfClass(Transform::kClassID));
    ASSERT_TRUE(Pump({&proxy}, [&] { return transform->GetLocalPosition() == Vector3f(7, 8, 9); }));
    EXPECT_EQ(CountLines("State update from client 10.0.0.7:5000, through proxy"), 1u);

    // An unknown relayed id, then the relayed client's departure.
    proxy.SendData(request.from, Relayed(client, {250}));
    proxy.SendData(request.from, Relayed(client, {NETKIT_DISCONNECTION_NOTIFICATION}));
    ASSERT_TRUE(Pump({&proxy}, [&] { return m_Network->GetConnectionCount() == 0; }));
    EXPECT_EQ(CountLines("Unhandled relayed message 250 from 10.0.0.7:5000"), 1u);

    // The same messages from a client that is not the proxy are refused: it cannot speak for others.
    RawENetClient forger;
    forger.Connect(m_Network->GetPeer()->GetInternalAddress().port, 66);
    ASSERT_TRUE(Pump({&proxy}, [&] { return forger.IsAccepted(); }, &forger));
    forger.SendData(Relayed(client, {kRequestClientInitMessage, 0, 0, 0, 1}));
    forger.SendData({kProxyRelayServiceMessage, 0, 0, 0, 1, 0, 9});
    ASSERT_TRUE(Pump({&proxy}, [] { return CountLines("Refused the relay message 136 from") == 1; }, &forger));
    EXPECT_EQ(CountLines("Refused the relay message 135 from"), 1u);
    EXPECT_EQ(m_Network->GetConnectionCount(), 0);
    EXPECT_EQ(m_Network->GetRelayPort(), 4000);
}

// Calls for a relayed player go to the proxy wrapped for it: its buffered calls after its
// handshake, calls by mode, calls relayed to it alone, and the answer to its relayed batch request.
TEST_F(NATAndProxy, CallsForARelayedPlayerGoThroughTheProxy)
{
    RawENetServer proxy;
    ENetPeer* from = StartProxiedServer(proxy);
    BitStream none;
    ASSERT_TRUE(m_Network->SendRPC("Buffered", NetworkViewID::Scene(1), 5, 0, none));
    const Bytes client = AddressBytes(10, 0, 0, 7, 5000);
    proxy.SendData(from, Relayed(client, {kRequestClientInitMessage, 0, 0, 0, 1}));
    ASSERT_TRUE(Pump({&proxy}, [&] { return !RelayedRPCNames(proxy, client).empty(); }));
    EXPECT_EQ(RelayedRPCNames(proxy, client), Strings{"Buffered"});

    ASSERT_TRUE(m_Network->SendRPC("ToOthers", NetworkViewID::Scene(1), 1, 0, none));
    ASSERT_TRUE(m_Network->SendRPC("ToOne", NetworkViewID::Scene(1), 3, 1, none));
    // The relayed client's own call, a view-ID batch request: the batch goes back behind 134.
    Bytes request = {NETKIT_RPC, 22};
    for (char c : std::string("__RPCRequestViewIDBatch"))
        request.push_back(static_cast<uint8_t>(c));
    request[1] = static_cast<uint8_t>(request.size() - 2);
    request.insert(request.end(), 12, 0);
    proxy.SendData(from, Relayed(client, request));
    ASSERT_TRUE(Pump({&proxy}, [&] { return RelayedRPCNames(proxy, client).size() == 4; }));
    EXPECT_EQ(RelayedRPCNames(proxy, client), (Strings{"Buffered", "ToOthers", "ToOne", "__RPCReceiveViewIDBatch"}));
    EXPECT_EQ(CountLines("Server sending proxied relay specific target RPC 'ToOne' to 10.0.0.7:5000"), 1u);
    EXPECT_EQ(CountLines("Couldn't"), 0u);
}

TEST_F(NATAndProxy, AClientThroughTheProxySendsItsRelayedRequest)
{
    RawENetServer proxy;
    m_Network->SetUseProxy(true);
    m_Network->SetProxyAddress(SystemAddress::FromText("127.0.0.1", proxy.Port()));
    ASSERT_EQ(m_Network->ConnectAsClient("10.1.2.3", 7777, "pw"), 0);
    ASSERT_TRUE(Pump({&proxy}, [&] { return DataWithID(proxy, kProxyInitRequestMessage) != nullptr; }));
    BitStream expected;
    expected.WriteUInt8(kProxyInitRequestMessage);
    expected.WriteInt32(1);
    WriteSystemAddress(expected, SystemAddress::FromText("10.1.2.3", 7777));
    expected.WriteBit(true);
    expected.WriteUInt32(2);
    expected.WriteBytes("pw", 2);
    expected.WriteBit(false);
    expected.WriteInt32(1);
    EXPECT_EQ(DataWithID(proxy, kProxyInitRequestMessage)->bytes,
              Bytes(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed()));
    EXPECT_EQ(CountLines("pw"), 0u) << "the password itself is never logged";
    EXPECT_EQ(CountLines("relayed through proxy (with a password)"), 1u);

    // The proxy hands over the server's 129: the client's server address becomes the proxy's.
    proxy.SendData(proxy.Peers()[0], {kClientInitMessage, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 0});
    ASSERT_TRUE(Pump({&proxy}, [&] { return m_Network->IsClient(); }));
    EXPECT_EQ(m_Network->GetServerAddress(), SystemAddress::FromText("127.0.0.1", proxy.Port()));
}

TEST_F(NATAndProxy, PunchThroughResultsPongsAndTheWaitForATarget)
{
    // Setting use NAT twice to one value attaches nothing more.
    m_Network->SetUseNAT(true);
    EXPECT_TRUE(m_Network->GetPeer()->IsNatPunchthroughClientAttached());
    m_Network->GetPeer()->AttachNatPunchthroughClient(false);
    m_Network->SetUseNAT(true);
    EXPECT_FALSE(m_Network->GetPeer()->IsNatPunchthroughClientAttached()) << "the same value changes nothing";
    m_Network->SetUseNAT(false);
    m_Network->SetUseNAT(true);
    EXPECT_TRUE(m_Network->GetPeer()->IsNatPunchthroughClientAttached());

    RawENetServer facilitator, target;
    m_Network->SetFacilitatorAddress(SystemAddress::FromText("127.0.0.1", facilitator.Port()));
    NetKitGUID serverGUID;
    serverGUID.value = 0x0102030405060708ull;
    m_Network->SetServerGUID(serverGUID);
    ASSERT_TRUE(m_Network->ConnectToFacilitator());
    ASSERT_TRUE(Pump({&facilitator}, [&] { return facilitator.First(NETKIT_FRAME_PUNCH_REQUEST) != nullptr; }));
    const RawENetServer::Received punch = *facilitator.First(NETKIT_FRAME_PUNCH_REQUEST);
    EXPECT_EQ(punch.bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // Failures by kind, each "OnFailedToConnect" with its number; a failure this peer did not start only logs.
    const Bytes guid = {0, 0, 0, 0, 0, 0, 0, 9};
    auto result = [&](uint8_t id, Bytes rest) {
        Bytes frame = {NETKIT_FRAME_PUNCH_RESULT, id};
        frame.insert(frame.end(), rest.begin(), rest.end());
        facilitator.Send(punch.from, frame);
    };
    Bytes notStarted = {0x00};
    notStarted.insert(notStarted.end(), guid.begin(), guid.end());
    Bytes started = {0x80};
    started.insert(started.end(), guid.begin(), guid.end());
    result(NETKIT_PUNCHTHROUGH_FAILED, notStarted);
    result(NETKIT_PUNCHTHROUGH_FAILED, started);
    result(NETKIT_NAT_TARGET_NOT_CONNECTED, guid);
    result(NETKIT_NAT_TARGET_UNRESPONSIVE, guid);
    ASSERT_TRUE(Pump({&facilitator}, [] { return Heard().size() == 3; }));
    EXPECT_EQ(Heard(), (Strings{"OnFailedToConnect 73", "OnFailedToConnect 69", "OnFailedToConnect 71"}));
    EXPECT_EQ(CountLines("Receiving NAT punchthrough attempt from target"), 1u);
    EXPECT_EQ(CountLines("NAT target 9 not connected to NAT facilitator"), 1u);

    // Success with the starter bit: the client connects to the path's other end.
    Bytes success = {1, 127, 0, 0, 1, static_cast<uint8_t>(target.Port() >> 8), static_cast<uint8_t>(target.Port())};
    result(NETKIT_PUNCHTHROUGH_SUCCEEDED, success);
    ASSERT_TRUE(Pump({&facilitator, &target}, [&] { return !target.Peers().empty(); }));
    EXPECT_EQ(CountLines("Successfully performed NAT punchthrough to 127.0.0.1:" + std::to_string(target.Port())), 1u);

    // Pongs while waiting: one from another system is ignored; silence ends the wait after 5 s.
    Heard().clear();
    m_Network->WaitForNATTarget(SystemAddress::FromText("10.9.9.9", 1234));
    facilitator.Send(punch.from, {NETKIT_FRAME_PONG, 0, 0, 0, 0, 0, 0, 0, 1});
    ASSERT_TRUE(Pump({&facilitator, &target}, [] { return CountLines("Ignored a pong from") == 1; }));
    EXPECT_EQ(CountLines("Received pong from"), 1u);
    EXPECT_TRUE(Heard().empty());
    ShiftedKitClock::Offset() += 6000;
    m_Network->NetworkUpdate();
    EXPECT_EQ(Heard(), Strings{"OnFailedToConnect -5"});
    EXPECT_EQ(CountLines("Unable to connect internally to NAT target(s), no response."), 1u);
}
}
}
