// Remote procedure calls on the server manager against clients on bare ENet: relaying by mode, the
// buffer for later players, removals, network instantiation and destruction, and what the server
// refuses of hostile peers (other players' buffered calls, foreign view IDs, floods, strangers).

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
using Zentro::GameObject;

struct Payload
{
    Bytes bytes;
    uint32_t bits = 0;
};

Payload PayloadOf(const BitStream& stream)
{
    return {Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
            static_cast<uint32_t>(stream.GetNumberOfBitsUsed())};
}

// A script RPC's header (view ID, 3-bit mode, for mode 3 the relay flag and target), then an int.
Payload ScriptCall(const NetworkViewID& viewID, uint8_t mode, int32_t argument, bool relay = false, int32_t target = 0)
{
    BitStream stream;
    viewID.WriteCompact(stream);
    stream.WriteBits(&mode, 3);
    if ((mode & 3) == 3)
    {
        stream.WriteBit(relay);
        if (relay)
            stream.WriteInt32(target);
    }
    stream.WriteInt32(argument);
    return PayloadOf(stream);
}

Payload Instantiation(const GUID& asset, const std::vector<NetworkViewID>& ids, uint32_t group = 0,
                      uint32_t announced = UINT32_MAX)
{
    BitStream stream;
    stream.WriteUInt32(group);
    for (uint32_t word : asset.data)
        stream.WriteUInt32(word);
    stream.WriteUInt8(255);
    for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        stream.WriteFloat(v);
    stream.WriteUInt32(announced != UINT32_MAX ? announced : static_cast<uint32_t>(ids.size()));
    for (const NetworkViewID& id : ids)
        id.WriteCompact(stream);
    return PayloadOf(stream);
}

Payload Destruction(const NetworkViewID& viewID)
{
    BitStream stream;
    viewID.WriteCompact(stream);
    return PayloadOf(stream);
}

Bytes RemoveMessage(int32_t playerID, const NetworkViewID& viewID, uint32_t mask)
{
    BitStream stream;
    stream.WriteUInt8(kRemoveRPCsMessage);
    stream.WriteInt32(playerID);
    viewID.WriteCompact(stream);
    stream.WriteUInt32(mask);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

class RemoteProcedureCalls : public NetworkFixture
{
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        m_Network->SetDebugLevel(1);
        m_Network->RegisterRPCName("Ping");
        EXPECT_TRUE(m_Network->InitializeServer(8, 0, "127.0.0.1"));
        m_Port = m_Network->GetPeer()->GetInternalAddress().port;
        const char* names[] = {"Transform", "NetworkView", nullptr};
        m_Target = CreateGameObject("Target", names);
        auto* view = static_cast<NetworkView*>(m_Target->FindComponentOfClass(NetworkView::kClassID));
        view->SetViewID(NetworkViewID::Scene(1));
        // These cases count what the players receive: no state is sent beside the calls.
        view->SetObserved(nullptr);
    }

    bool Pump(std::vector<RawENetClient*> clients, const std::function<bool()>& done)
    {
        return ServicePeersUntil(clients, done);
    }

    // Lets whatever is under way arrive.
    void Settle(std::vector<RawENetClient*> clients)
    {
        for (int i = 0; i < 30; ++i)
        {
            m_Network->NetworkUpdate();
            for (RawENetClient* client : clients)
                client->Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void Join(RawENetClient& client, uint64_t guid, bool handshake = true)
    {
        client.Connect(m_Port, guid);
        ASSERT_TRUE(Pump({&client}, [&] { return client.IsAccepted(); }));
        if (!handshake)
            return;
        client.SendData({kRequestClientInitMessage, 0, 0, 0, 1});
        ASSERT_TRUE(Pump({&client}, [&] { return !client.MessagesWithID(kClientInitMessage).empty(); }));
    }

    static void Call(RawENetClient& client, const char* name, const Payload& payload)
    {
        client.SendRPC(name, payload.bytes, payload.bits);
    }

    uint16_t m_Port = 0;
    GameObject* m_Target = nullptr;
};

TEST_F(RemoteProcedureCalls, ModesRelayRunAndBuffer)
{
    RawENetClient a, b;
    Join(a, 1);
    Join(b, 2);
    struct Case
    {
        const char* what;
        Payload payload;
        bool runsOnServer;
        bool reachesB;
        bool reachesA;
        size_t buffered;
    };
    const Case cases[] = {
        {"mode 0: the server only", ScriptCall(NetworkViewID::Scene(1), 0, 7), true, false, false, 0},
        {"mode 2: every other player", ScriptCall(NetworkViewID::Scene(1), 2, 7), true, true, false, 0},
        {"mode 5: relayed and buffered", ScriptCall(NetworkViewID::Scene(1), 5, 7), true, true, false, 1},
        {"mode 3 relayed to player 2", ScriptCall(NetworkViewID::Scene(1), 3, 7, true, 2), false, true, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogLines().clear();
        a.Received().clear();
        b.Received().clear();
        Call(a, "Ping", c.payload);
        Pump({&a, &b}, [&] { return CountLines("Ping") > 0 || !b.RPCsNamed("Ping").empty(); });
        Settle({&a, &b});
        // The target has no script: a call that ran on the server says so.
        EXPECT_EQ(CountLines("does not exist in any script attached to'Target'"), c.runsOnServer ? 1u : 0u);
        ASSERT_EQ(b.RPCsNamed("Ping").size(), c.reachesB ? 1u : 0u);
        EXPECT_EQ(a.RPCsNamed("Ping").size(), c.reachesA ? 1u : 0u);
        EXPECT_EQ(m_Network->GetRPCBuffer().size(), c.buffered);
        if (!c.reachesB)
            continue;
        const RawENetClient::Message got = b.RPCsNamed("Ping")[0];
        // Relayed to one player: the same call with the relay flag cleared and no target.
        const Payload expected = c.payload.bits == ScriptCall(NetworkViewID::Scene(1), 3, 7, true, 2).bits
                                     ? ScriptCall(NetworkViewID::Scene(1), 3, 7, false)
                                     : c.payload;
        EXPECT_EQ(got.bits, expected.bits);
        EXPECT_EQ(got.bytes, expected.bytes);
    }

    // A later player gets the buffered call right after its handshake.
    RawENetClient late;
    Join(late, 3);
    Pump({&late}, [&] { return !late.RPCsNamed("Ping").empty(); });
    std::string ids;
    for (const RawENetClient::Message& m : late.Received())
        ids += m.rpc ? m.name + " " : std::to_string(RawENetClient::DispatchID(m.bytes)) + " ";
    ASSERT_EQ(late.Received().size(), 2u) << ids;
    EXPECT_EQ(RawENetClient::DispatchID(late.Received()[0].bytes), kClientInitMessage);
    EXPECT_EQ(late.Received()[1].name, "Ping");
    EXPECT_EQ(late.Received()[1].bytes, ScriptCall(NetworkViewID::Scene(1), 5, 7).bytes);
    a.Disconnect();
    b.Disconnect();
    late.Disconnect();
}

TEST_F(RemoteProcedureCalls, RemovalsByPlayerViewAndGroup)
{
    RawENetClient a, b;
    Join(a, 1);
    Join(b, 2);
    for (RawENetClient* client : {&a, &a, &b})
        Call(*client, "Ping", ScriptCall(NetworkViewID::Scene(1), 5, 1));
    ASSERT_TRUE(Pump({&a, &b}, [&] { return m_Network->GetRPCBuffer().size() == 3; }));

    // A client may not remove another player's calls; "any player" from a client is its own.
    LogLines().clear();
    b.SendData(RemoveMessage(1, NetworkViewID(), 0xFFFFFFFFu));
    ASSERT_TRUE(Pump({&a, &b}, [] { return CountLines("Refused to remove buffered RPCs of player 1") == 1; }));
    EXPECT_EQ(m_Network->GetRPCBuffer().size(), 3u);
    b.SendData(RemoveMessage(-1, NetworkViewID(), 0xFFFFFFFFu));
    ASSERT_TRUE(Pump({&a, &b}, [&] { return m_Network->GetRPCBuffer().size() == 2; }));
    for (const BufferedRpc& rpc : m_Network->GetRPCBuffer())
        EXPECT_EQ(rpc.playerID, 1);

    // The server's own removals: mask 0 and another view remove nothing; -1, zero view, all ones empty it.
    m_Network->RemoveRPCs(-1, NetworkViewID(), 0);
    EXPECT_EQ(m_Network->GetRPCBuffer().size(), 2u);
    m_Network->RemoveRPCs(-1, NetworkViewID::Scene(2), 0xFFFFFFFFu);
    EXPECT_EQ(m_Network->GetRPCBuffer().size(), 2u);
    m_Network->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(m_Network->GetRPCBuffer().empty());
    EXPECT_EQ(CountLines("RPC Ping with SceneID: 1 Level Prefix: 0, player ID 1 and group 0, removed from RPC buffer."), 2u);
    a.Disconnect();
    b.Disconnect();
}

TEST_F(RemoteProcedureCalls, HostileCallersAreRefused)
{
    m_Network->SetMaxBufferedRPCsPerPlayer(3);
    RawENetClient a, stranger;
    Join(a, 1);
    Join(stranger, 9, false); // connected, but never asked for a player ID
    LogLines().clear();
    for (int i = 0; i < 5; ++i)
        Call(a, "Ping", ScriptCall(NetworkViewID::Scene(1), 5, i));
    Call(stranger, "Ping", ScriptCall(NetworkViewID::Scene(1), 5, 0));
    Call(a, "Ping", ScriptCall(NetworkViewID::Scene(9), 2, 0));
    Call(a, "Ping", {{0x40}, 3});
    Call(a, "Ping", ScriptCall(NetworkViewID::Scene(1), 3, 0, true, 42));
    ASSERT_TRUE(Pump({&a, &stranger}, [] { return CountLines("because the player 42 is not connected") == 1; }));
    EXPECT_EQ(m_Network->GetRPCBuffer().size(), 3u);
    EXPECT_EQ(CountLines("Refused to buffer RPC 'Ping' from player 1: it has 3 buffered calls"), 2u);
    EXPECT_EQ(CountLines("Refused the RPC 'Ping' from"), 1u);
    EXPECT_EQ(CountLines("Could't invoke RPC function 'Ping' because the networkView 'SceneID: 9 Level Prefix: 0' "
                         "doesn't exist"),
              1u);
    EXPECT_EQ(CountLines("is too short for its header"), 1u);
    EXPECT_TRUE(m_Network->IsServer());
    EXPECT_EQ(m_Network->GetConnectionCount(), 1);
    a.Disconnect();
    stranger.Disconnect();
}

TEST_F(RemoteProcedureCalls, InstantiateAndDestroyWithTheSendersViewIDs)
{
    // The prefab: a root and a child, each with a network view.
    const char* rootNames[] = {"Transform", "NetworkView", nullptr};
    GameObject* prefab = CreateGameObject("Prefab", rootNames);
    GameObject* child = CreateGameObject("PrefabChild", rootNames);
    static_cast<Transform*>(child->FindComponentOfClass(Transform::kClassID))
        ->SetParent(static_cast<Transform*>(prefab->FindComponentOfClass(Transform::kClassID)), 0);
    GUID asset;
    asset.data[0] = 0xA5;
    m_Network->SetAssetPrefab(asset, prefab);

    RawENetClient a, b;
    Join(a, 1); // IDs 100 to 199
    Join(b, 2); // IDs 200 to 299
    LogLines().clear();
    Call(a, "__RPCNetworkInstantiate", Instantiation(asset, {NetworkViewID::Allocated(100), NetworkViewID::Allocated(101)}));
    ASSERT_TRUE(Pump({&a, &b}, [&] { return !b.RPCsNamed("__RPCNetworkInstantiate").empty(); }));
    NetworkView* root = m_Network->FindView(NetworkViewID::Allocated(100));
    NetworkView* second = m_Network->FindView(NetworkViewID::Allocated(101));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(root->GetGameObject()->GetName(), "Prefab(Clone)");
    EXPECT_STREQ(second->GetGameObject()->GetName(), "PrefabChild");
    EXPECT_EQ(root->GetOwnerAddress(), m_Network->GetPlayerAddress(1));
    EXPECT_EQ(m_Network->GetRPCBuffer().size(), 1u);
    EXPECT_TRUE(a.RPCsNamed("__RPCNetworkInstantiate").empty());

    // Three IDs for two views: the first two are given, the mismatch is logged.
    Call(a, "__RPCNetworkInstantiate",
         Instantiation(asset, {NetworkViewID::Allocated(102), NetworkViewID::Allocated(103), NetworkViewID::Allocated(104)}));
    ASSERT_TRUE(Pump({&a, &b}, [] {
        return CountLines("Network.Instantiate received non-matching number of view id's as contained in prefab") == 1;
    }));
    EXPECT_NE(m_Network->FindView(NetworkViewID::Allocated(103)), nullptr);

    // Foreign, scene and too many IDs, and an unknown asset.
    LogLines().clear();
    Call(b, "__RPCNetworkInstantiate", Instantiation(asset, {NetworkViewID::Allocated(150), NetworkViewID::Allocated(201)}));
    Call(b, "__RPCNetworkInstantiate", Instantiation(asset, {NetworkViewID::Scene(40)}));
    Call(b, "__RPCNetworkInstantiate", Instantiation(asset, {NetworkViewID::Allocated(200)}, 0, 1000000));
    GUID unknown;
    unknown.data[1] = 7;
    Call(b, "__RPCNetworkInstantiate", Instantiation(unknown, {NetworkViewID::Allocated(202)}));
    ASSERT_TRUE(Pump({&a, &b}, [] { return CountLines("the asset couldn't be found in the project") == 1; }));
    EXPECT_EQ(CountLines("Refused Network.Instantiate from"), 2u);
    EXPECT_EQ(CountLines("is too short"), 1u);
    EXPECT_EQ(m_Network->GetRPCBuffer().size(), 2u);

    // Destroying: another player's view is refused, the owner's goes on every peer.
    LogLines().clear();
    b.Received().clear();
    Call(b, "__RPCNetworkDestroy", Destruction(NetworkViewID::Allocated(100)));
    ASSERT_TRUE(Pump({&a, &b}, [] { return CountLines("Refused Network.Destroy of view 'AllocatedID: 100'") == 1; }));
    EXPECT_NE(m_Network->FindView(NetworkViewID::Allocated(100)), nullptr);
    Call(a, "__RPCNetworkDestroy", Destruction(NetworkViewID::Allocated(100)));
    ASSERT_TRUE(Pump({&a, &b}, [&] { return !b.RPCsNamed("__RPCNetworkDestroy").empty(); }));
    EXPECT_EQ(b.RPCsNamed("__RPCNetworkDestroy")[0].bytes, Destruction(NetworkViewID::Allocated(100)).bytes);
    LogLines().clear();
    EXPECT_EQ(m_Network->FindView(NetworkViewID::Allocated(100)), nullptr);
    a.Disconnect();
    b.Disconnect();
}
}
}
