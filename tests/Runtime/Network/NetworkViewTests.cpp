// Network views on the server manager against clients on bare ENet (RawENetClient.h): what the send
// pass sends to new and old players by synchronisation mode, which states the server takes from
// whom, and the scene view IDs of views being loaded. The send pass runs on a test clock.

#include <chrono>
#include <functional>
#include <thread>

#include "NetworkTestSupport.h"
#include "Platform/NetKit/BitStream.h"
#include "RawENetClient.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"

namespace networktest
{
namespace
{
using Zentro::GameObject;

class TestClock : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

class NetworkViews : public NetworkFixture
{
protected:
    // The clock stands still but where a pass is wanted: one pass a second at most.
    void SetUp() override
    {
        TimeManager::SetTimeSource(&m_Clock);
        NetworkFixture::SetUp();
        m_Network->SetSendRate(1.0f);
    }
    void TearDown() override
    {
        NetworkView::SetWorldNotPlayingForSceneIDs(false);
        TimeManager::SetTimeSource(nullptr);
        NetworkFixture::TearDown();
    }

    // A game object with a transform, the named components and a network view observing the
    // component of observedClass (the transform by default), with the view ID and mode.
    NetworkView* MakeView(const char* name, std::vector<const char*> components, const NetworkViewID& id,
                          int32_t mode = NetworkView::kReliableDeltaCompressed, int32_t observedClass = Transform::kClassID)
    {
        components.insert(components.begin(), "Transform");
        components.push_back("NetworkView");
        components.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(name, components.data());
        EXPECT_NE(gameObject, nullptr);
        auto* view = static_cast<NetworkView*>(gameObject->FindComponentOfClass(NetworkView::kClassID));
        view->SetEnabled(false);
        view->SetStateSynchronization(mode);
        view->SetObserved(gameObject->FindComponentOfClass(observedClass));
        view->SetEnabled(true);
        view->SetViewID(id);
        return view;
    }

    static Transform& TransformOf(NetworkView& view)
    {
        return *static_cast<Transform*>(view.GetGameObject()->FindComponentOfClass(Transform::kClassID));
    }

    uint16_t StartServer()
    {
        EXPECT_TRUE(m_Network->InitializeServer(8, 0, "127.0.0.1"));
        return m_Network->GetPeer()->GetInternalAddress().port;
    }

    // Services the manager and the clients until done() or 5 s.
    bool Pump(std::vector<RawENetClient*> clients, const std::function<bool()>& done)
    {
        return ServicePeersUntil(clients, done);
    }

    // Connects the client and runs the handshake (131, then its 129).
    void Join(RawENetClient& client, uint16_t port, uint64_t guid)
    {
        client.Connect(port, guid);
        ASSERT_TRUE(Pump({&client}, [&] { return client.IsAccepted(); }));
        client.SendData({kRequestClientInitMessage, 0, 0, 0, 1});
        ASSERT_TRUE(Pump({&client}, [&] { return !client.MessagesWithID(kClientInitMessage).empty(); }));
    }

    // One send pass: the clock moves on by a second, and what it sent arrives.
    void SendPass(std::vector<RawENetClient*> clients, size_t expectedMessages)
    {
        m_Clock.now += 1.5;
        m_Network->NetworkUpdate();
        Pump(clients, [&] {
            size_t got = 0;
            for (RawENetClient* client : clients)
                got += client->MessagesWithID(kStateUpdateMessage).size() + client->MessagesWithID(kInitialStateMessage).size();
            return got >= expectedMessages;
        });
        // Give late packets (more than expected) a moment to show.
        for (int i = 0; i < 20; ++i)
        {
            for (RawENetClient* client : clients)
                client->Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The view ID and the bits after it in a received state message.
    static NetworkViewID ViewIDOf(const Bytes& message, BitStream* rest = nullptr)
    {
        BitStream stream(message.data(), message.size());
        stream.IgnoreBits(message[0] == kTimestampMessage ? 80 : 8);
        NetworkViewID id;
        id.ReadCompact(stream);
        if (rest != nullptr)
            *rest = stream;
        return id;
    }

    static std::vector<NetworkViewID> ViewIDsOf(const std::vector<Bytes>& messages)
    {
        std::vector<NetworkViewID> ids;
        for (const Bytes& message : messages)
            ids.push_back(ViewIDOf(message));
        return ids;
    }

    // A state message from a client: timestamp, id, view ID, the transform packed in full.
    static Bytes ClientTransformState(uint8_t id, const NetworkViewID& viewID, const Vector3f& position, bool cut = false)
    {
        BitStream stream;
        WriteTimestamp(stream, 5000);
        stream.WriteUInt8(id);
        viewID.WriteCompact(stream);
        const size_t header = stream.GetNumberOfBitsUsed();
        for (float v : {position.x, position.y, position.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        {
            stream.WriteBit(true); // changed, against the empty previous state of an initial state
            stream.WriteFloat(v);
        }
        Bytes bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        if (cut)
            bytes.resize((header + 40) / 8);
        return bytes;
    }

    TestClock m_Clock;
};

TEST_F(NetworkViews, ANewClientGetsInitialStatesThenUpdatesByMode)
{
    NetworkView* delta = MakeView("Delta", {}, NetworkViewID::Scene(1));
    NetworkView* unreliable = MakeView("Unreliable", {}, NetworkViewID::Scene(2), NetworkView::kUnreliable);
    NetworkView* off = MakeView("Off", {}, NetworkViewID::Scene(3), NetworkView::kSyncOff);
    NetworkView* zero = MakeView("Zero", {}, NetworkViewID::Scene(4));
    TransformOf(*delta).SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(*unreliable).SetLocalPosition(Vector3f(4, 5, 6));
    TransformOf(*zero).SetLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0), Vector3f(0, 0, 0));

    const uint16_t port = StartServer();
    RawENetClient first;
    Join(first, port, 11);

    // The first pass: 128 for every in-scope synchronised view, never for the view that is off.
    SendPass({&first}, 3);
    const std::vector<Bytes> initials = first.MessagesWithID(kInitialStateMessage);
    EXPECT_EQ(ViewIDsOf(initials), (std::vector<NetworkViewID>{NetworkViewID::Scene(1), NetworkViewID::Scene(2),
                                                               NetworkViewID::Scene(4)}));
    EXPECT_TRUE(first.MessagesWithID(kStateUpdateMessage).empty());
    for (const Bytes& message : initials)
    {
        EXPECT_EQ(message[0], kTimestampMessage);
        if (ViewIDOf(message) != NetworkViewID::Scene(4))
            continue;
        // Delta mode against an empty previous state: a zero change bit for every value that is
        // zero (all but the rotation's w, which a transform keeps at 1), then only padding.
        BitStream rest;
        ViewIDOf(message, &rest);
        for (int i = 0; i < 10; ++i)
        {
            bool bit = true;
            ASSERT_TRUE(rest.ReadBit(bit));
            EXPECT_EQ(bit, i == 6) << i;
            float w = 0;
            if (bit)
            {
                ASSERT_TRUE(rest.ReadFloat(w));
                EXPECT_EQ(w, 1.0f);
            }
        }
        EXPECT_LT(rest.GetNumberOfUnreadBits(), 8u);
    }
    // The view that is off is still found by its ID.
    EXPECT_EQ(m_Network->FindView(NetworkViewID::Scene(3)), off);

    // Nothing changed: the unreliable view is sent again, the delta views are not.
    first.Received().clear();
    SendPass({&first}, 1);
    EXPECT_EQ(ViewIDsOf(first.MessagesWithID(kStateUpdateMessage)), std::vector<NetworkViewID>{NetworkViewID::Scene(2)});
    EXPECT_TRUE(first.MessagesWithID(kInitialStateMessage).empty());

    // A second player joins; the first gets 127 for the moved view, the new one 128 for all three.
    RawENetClient second;
    Join(second, port, 12);
    first.Received().clear();
    TransformOf(*delta).SetLocalPosition(Vector3f(1, 2, 4));
    SendPass({&first, &second}, 5);
    EXPECT_EQ(ViewIDsOf(first.MessagesWithID(kStateUpdateMessage)),
              (std::vector<NetworkViewID>{NetworkViewID::Scene(1), NetworkViewID::Scene(2)}));
    EXPECT_TRUE(first.MessagesWithID(kInitialStateMessage).empty());
    EXPECT_EQ(second.MessagesWithID(kInitialStateMessage).size(), 3u);
    EXPECT_TRUE(second.MessagesWithID(kStateUpdateMessage).empty());
    // The update carries only the changed z behind its change bit.
    BitStream rest;
    ViewIDOf(first.MessagesWithID(kStateUpdateMessage)[0], &rest);
    bool bit = true;
    rest.ReadBit(bit);
    EXPECT_FALSE(bit);
    rest.ReadBit(bit);
    EXPECT_FALSE(bit);
    rest.ReadBit(bit);
    EXPECT_TRUE(bit);
    float z = 0;
    ASSERT_TRUE(rest.ReadFloat(z));
    EXPECT_EQ(z, 4.0f);
    first.Disconnect();
    second.Disconnect();
}

TEST_F(NetworkViews, TheServerTakesAStateOnlyFromTheViewsOwnerAndOnlyWhole)
{
    m_Network->SetDebugLevel(0);
    NetworkView* scene = MakeView("Scene", {}, NetworkViewID::Scene(1));
    const uint16_t port = StartServer();
    RawENetClient owner, other;
    Join(owner, port, 21);  // player 1: IDs 100 to 199
    Join(other, port, 22);  // player 2: IDs 200 to 299
    NetworkView* owned = MakeView("Owned", {}, NetworkViewID::Allocated(100));
    EXPECT_EQ(owned->GetOwnerAddress(), m_Network->GetPlayerAddress(1));

    // The owner's initial state is applied; the send pass leaves the owner out of its view's state.
    owner.SendData(ClientTransformState(kInitialStateMessage, NetworkViewID::Allocated(100), Vector3f(5, 6, 7)));
    ASSERT_TRUE(Pump({&owner, &other}, [&] { return TransformOf(*owned).GetLocalPosition() == Vector3f(5, 6, 7); }));
    owner.Received().clear();
    other.Received().clear();
    SendPass({&owner, &other}, 3);
    EXPECT_EQ(ViewIDsOf(owner.MessagesWithID(kInitialStateMessage)), std::vector<NetworkViewID>{NetworkViewID::Scene(1)});
    EXPECT_EQ(ViewIDsOf(other.MessagesWithID(kInitialStateMessage)),
              (std::vector<NetworkViewID>{NetworkViewID::Scene(1), NetworkViewID::Allocated(100)}));

    // Another player's view, the server's scene view and a cut state change nothing.
    LogLines().clear();
    other.SendData(ClientTransformState(kInitialStateMessage, NetworkViewID::Allocated(100), Vector3f(-1, -1, -1)));
    other.SendData(ClientTransformState(kInitialStateMessage, NetworkViewID::Scene(1), Vector3f(-2, -2, -2)));
    owner.SendData(ClientTransformState(kInitialStateMessage, NetworkViewID::Allocated(100), Vector3f(8, 8, 8), true));
    ASSERT_TRUE(Pump({&owner, &other}, [] { return CountLines("Ignored a short or garbled state") == 1; }));
    EXPECT_EQ(CountLines("Refused a state update for view 'AllocatedID: 100' from"), 1u);
    EXPECT_EQ(CountLines("Refused a state update for view 'SceneID: 1 Level Prefix: 0' from"), 1u);
    EXPECT_EQ(TransformOf(*owned).GetLocalPosition(), Vector3f(5, 6, 7));
    EXPECT_EQ(TransformOf(*scene).GetLocalPosition(), Vector3f(0, 0, 0));

    // An unknown view and a delta update before any initial state.
    NetworkView* late = MakeView("Late", {}, NetworkViewID::Allocated(101));
    owner.SendData(ClientTransformState(kStateUpdateMessage, NetworkViewID::Allocated(101), Vector3f(3, 3, 3)));
    owner.SendData(ClientTransformState(kStateUpdateMessage, NetworkViewID::Allocated(150), Vector3f(3, 3, 3)));
    ASSERT_TRUE(Pump({&owner, &other}, [] { return CountLines("but the NetworkView doesn't exist") == 1; }));
    EXPECT_EQ(CountLines("Received state update for view ID AllocatedID: 101 but no initial state has ever been sent"), 1u);
    EXPECT_EQ(TransformOf(*late).GetLocalPosition(), Vector3f(0, 0, 0));
    owner.Disconnect();
    other.Disconnect();
}

TEST_F(NetworkViews, AClientSendsOnlyTheViewsItOwns)
{
    // The server is a second manager; the views belong to the client manager in slot 15.
    auto* server = static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    server->SetDebugLevel(0);
    ASSERT_TRUE(server->InitializeServer(4, 0, "127.0.0.1"));
    ASSERT_TRUE(m_Network->Connect("127.0.0.1", server->GetPeer()->GetInternalAddress().port, ""));
    ASSERT_TRUE(ServiceUntil(
        [&] {
            server->NetworkUpdate();
            m_Network->NetworkUpdate();
        },
        [&] { return m_Network->IsClient(); }));
    MakeView("Scene", {}, NetworkViewID::Scene(7));
    NetworkView* mine = MakeView("Mine", {}, NetworkViewID::Allocated(120));
    MakeView("Theirs", {}, NetworkViewID::Allocated(20));
    EXPECT_EQ(mine->GetOwnerAddress(), m_Network->GetPeer()->GetInternalAddress());

    LogLines().clear();
    m_Clock.now += 1.5;
    m_Network->NetworkUpdate();
    // The server has no views: each state that reaches it is logged by its view ID.
    for (int i = 0; i < 100 && CountLines("View ID AllocatedID: 120 not found") == 0; ++i)
    {
        server->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(CountLines("View ID AllocatedID: 120 not found"), 1u);
    EXPECT_EQ(CountLines("View ID AllocatedID: 20 not found"), 0u);
    EXPECT_EQ(CountLines("View ID SceneID: 7"), 0u);
    m_Network->Disconnect(0, true);
    Object::DestroyObject(server);
}

TEST_F(NetworkViews, ScenesViewIDsAreAssignedAndRepairedWhileNotPlaying)
{
    NetworkView::SetWorldNotPlayingForSceneIDs(true);
    struct Case
    {
        NetworkViewID given;
        NetworkViewID expected;
        bool fixed;
    };
    // Views are made one after another: the first two share scene ID 5.
    const Case cases[] = {
        {NetworkViewID::Scene(5), NetworkViewID::Scene(5), false},
        {NetworkViewID::Scene(5), NetworkViewID::Scene(6), true},
        {NetworkViewID(), NetworkViewID::Scene(7), false},
        {NetworkViewID::Allocated(3), NetworkViewID::Scene(8), true},
        {NetworkViewID::Scene(0), NetworkViewID::Scene(9), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given.ToString());
        LogLines().clear();
        const char* names[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject("View", names);
        auto* view = static_cast<NetworkView*>(Object::Produce(NetworkView::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        view->SetViewID(c.given);
        gameObject->AddComponentInternal(view);
        EXPECT_EQ(view->GetViewID(), c.expected);
        EXPECT_EQ(CountLines("Fixing invalid scene view ID " + c.given.ToString()), c.fixed ? 1u : 0u);
    }
    // While playing nothing is assigned.
    NetworkView::SetWorldNotPlayingForSceneIDs(false);
    NetworkView* playing = MakeView("Playing", {}, NetworkViewID::Scene(5));
    EXPECT_EQ(playing->GetViewID(), NetworkViewID::Scene(5));
}
}
}
