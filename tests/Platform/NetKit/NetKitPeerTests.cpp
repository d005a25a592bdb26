// Kit peers on loopback: the connect request and its password, the three reliabilities, broadcast
// with an excluded address, RPC by name, disconnection notices and refusals. Every wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/NetKit/NetKit.h"

namespace
{
// Runs NetKit servers and clients in one test program over loopback and records what each
// receives. Server and Client start peers, and PumpUntil takes their packets into one Received per
// peer until a condition holds or time runs out. Connection results arrive as packets too, told
// apart by their first byte. Log lines and RPC calls go through plain function pointers, so they
// land in the static lists KitLog and Calls, which are cleared before use. PeerDeleter returns a
// peer through NetKitPeer::Destroy, the counterpart of Create.
struct PeerDeleter
{
    void operator()(NetKitPeer* peer) const { NetKitPeer::Destroy(peer); }
};
using Peer = std::unique_ptr<NetKitPeer, PeerDeleter>;

// A function-local static, because the log callback has no captures and so cannot reach a
// fixture's members.
std::vector<std::string>& KitLog()
{
    static std::vector<std::string> lines;
    return lines;
}

// PumpUntil appends to both lists, so packets[i] came from senders[i] until a test clears packets
// alone. After that senders still begins with the oldest sender, which tests use as the client's
// address.
struct Received
{
    std::vector<std::vector<uint8_t>> packets;
    std::vector<SystemAddress> senders;
    bool Has(uint8_t id) const
    {
        // The id is a packet's first byte, so an empty packet is passed over before packet[0] is
        // read.
        for (const auto& packet : packets)
            if (!packet.empty() && packet[0] == id)
                return true;
        return false;
    }
};

class NetKitPeers : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the function is set, so that a count of lines in a test covers that test
        // alone.
        KitLog().clear();
        NetKitPeer::SetLogFunction([](const char* line) { KitLog().push_back(line); });
    }
    // Tests hold their peers in locals, which are destroyed before this runs, so lines logged
    // while they close still reach KitLog.
    void TearDown() override { NetKitPeer::SetLogFunction(nullptr); }

    // Port 0 lets the system choose a free port, so test programs running side by side do not
    // collide. Clients ask GetInternalAddress for the number.
    Peer Server(uint16_t connections = 4, const std::string& password = "")
    {
        Peer peer(NetKitPeer::Create());
        EXPECT_TRUE(peer->Startup(connections, 0, "127.0.0.1"));
        peer->SetIncomingPassword(password);
        return peer;
    }
    // A true result of Connect says just that the attempt has begun; acceptance or refusal arrives
    // later as a packet, so the caller has to pump.
    Peer Client(NetKitPeer& server, const std::string& password = "", int32_t attempts = 12, int32_t interval = 500)
    {
        Peer peer(NetKitPeer::Create());
        EXPECT_TRUE(peer->Startup(1, 0));
        EXPECT_TRUE(peer->Connect("127.0.0.1", server.GetInternalAddress().port, password, attempts, interval));
        return peer;
    }

    // Services every peer (RPCs dispatched when asked) until done() or the time has passed.
    bool PumpUntil(std::vector<NetKitPeer*> peers, std::vector<Received*> into, const std::function<bool()>& done,
                   bool dispatchRPC = false, int milliseconds = 5000)
    {
        // The steady clock keeps a change of the system time from stretching or cutting the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // peers[i] fills into[i], so both lists need the same order and length.
            for (size_t i = 0; i < peers.size(); ++i)
                while (NetKitPacket* packet = peers[i]->Receive(dispatchRPC))
                {
                    // Data and address are copied before DeallocatePacket gives the packet back.
                    into[i]->packets.push_back(packet->data);
                    into[i]->senders.push_back(packet->systemAddress);
                    peers[i]->DeallocatePacket(packet);
                }
            // Tested after a whole round over all peers, so several packets may have come since
            // the last test. A condition with == therefore needs a count that cannot be passed.
            if (done())
                return true;
            // Yields between rounds instead of spinning on the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A server and a client that completed the connect request.
    void Connected(Peer& server, Peer& client, Received& atServer, Received& atClient)
    {
        // The server comes first, since Client reads its port.
        server = Server();
        client = Client(*server);
        // Waits for both notices, as either side may be told first. Their packets stay in the two
        // records, so a test that counts its own messages clears them first.
        ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient}, [&] {
            return atServer.Has(NETKIT_NEW_INCOMING_CONNECTION) && atClient.Has(NETKIT_CONNECTION_REQUEST_ACCEPTED);
        }));
    }
};

// Each side must know the other's GUID under the other's address. The server's first packet is the
// notice of the new connection, so senders[0] is the client.
TEST_F(NetKitPeers, ConnectRequestExchangesGUIDsAndBothSidesAreNotified)
{
    Peer server, client;
    Received atServer, atClient;
    Connected(server, client, atServer, atClient);
    EXPECT_EQ(client->GetGuidOfSystem(server->GetInternalAddress()).value, server->GetGuid().value);
    EXPECT_EQ(server->NumberOfConnections(), 1);
    EXPECT_EQ(server->GetGuidOfSystem(atServer.senders[0]).value, client->GetGuid().value);
    EXPECT_NE(client->GetGuid().value, server->GetGuid().value);
}

TEST_F(NetKitPeers, RefusalsArriveAsTheirNotifications)
{
    struct Case
    {
        const char* name;
        uint16_t connections;
        const char* serverPassword;
        const char* clientPassword;
        uint8_t expected;
    };
    // The last row lets the server start with no free place at all, so the refusal does not depend
    // on another client being connected first.
    const Case cases[] = {
        {"wrong password", 4, "secret", "guess", NETKIT_INVALID_PASSWORD},
        {"missing password", 4, "secret", "", NETKIT_INVALID_PASSWORD},
        {"server full", 0, "", "", NETKIT_NO_FREE_INCOMING_CONNECTIONS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Peer server = Server(c.connections, c.serverPassword);
        Peer client = Client(*server, c.clientPassword);
        Received atServer, atClient;
        // Waits for whatever packet comes first, so that a wrong answer fails at the comparison
        // below instead of as a timeout.
        ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient}, [&] { return !atClient.packets.empty(); }));
        // The refusal is the id byte alone, with nothing behind it.
        EXPECT_EQ(atClient.packets[0], std::vector<uint8_t>{c.expected});
        EXPECT_FALSE(atServer.Has(NETKIT_NEW_INCOMING_CONNECTION));
        EXPECT_EQ(server->NumberOfConnections(), 0);
    }
}

TEST_F(NetKitPeers, ConnectingToNothingFailsAfterTheAttempts)
{
    // Starts a server just to learn a port that was free, then shuts it down so that the connect
    // meets no listener.
    Peer nobody = Server();
    const uint16_t port = nobody->GetInternalAddress().port;
    nobody->Shutdown(0);
    Peer client(NetKitPeer::Create());
    ASSERT_TRUE(client->Startup(1, 0));
    // Two attempts at a short interval, so that the failure comes well within PumpUntil's default
    // five seconds.
    ASSERT_TRUE(client->Connect("127.0.0.1", port, "", 2, 100));
    Received atClient;
    ASSERT_TRUE(PumpUntil({client.get()}, {&atClient}, [&] { return !atClient.packets.empty(); }));
    EXPECT_EQ(atClient.packets[0], std::vector<uint8_t>{NETKIT_CONNECTION_ATTEMPT_FAILED});
}

TEST_F(NetKitPeers, EveryReliabilityDeliversTheBytes)
{
    Peer server, client;
    Received atServer, atClient;
    Connected(server, client, atServer, atClient);
    const SystemAddress serverAddress = server->GetInternalAddress();
    for (PacketReliability reliability : {kReliableOrdered, kUnreliableSequenced, kReliable, kUnreliable})
    {
        const uint8_t message[] = {200, static_cast<uint8_t>(reliability), 1, 2, 3};
        ASSERT_TRUE(client->Send(message, sizeof(message), kHighPacketPriority, reliability, 0, serverAddress, false));
    }
    // Drops the connect notice, so that the size of 4 below counts test messages alone.
    atServer.packets.clear();
    ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient}, [&] { return atServer.packets.size() == 4; }));
    // The order of arrival is not checked, as four different reliabilities need not keep the order
    // of sending. The checked bytes are the same in all four messages.
    for (const auto& packet : atServer.packets)
    {
        ASSERT_EQ(packet.size(), 5u);
        EXPECT_EQ(packet[0], 200);
        EXPECT_EQ(packet[4], 3);
    }
    // Not to an address that is not connected.
    const uint8_t message[] = {200};
    EXPECT_FALSE(client->Send(message, 1, kHighPacketPriority, kReliableOrdered, 0, SystemAddress::FromText("127.0.0.1", 9), false));
}

// With true as its last argument Send goes to every connected peer, and the address names the one
// to leave out.
TEST_F(NetKitPeers, BroadcastSkipsTheExcludedAddress)
{
    Peer server = Server();
    Peer first = Client(*server), second = Client(*server);
    Received atServer, atFirst, atSecond;
    // The server's own count is part of the condition: a broadcast before it reaches 2 could miss
    // a client for another reason than the exclusion.
    ASSERT_TRUE(PumpUntil({server.get(), first.get(), second.get()}, {&atServer, &atFirst, &atSecond}, [&] {
        return atFirst.Has(NETKIT_CONNECTION_REQUEST_ACCEPTED) && atSecond.Has(NETKIT_CONNECTION_REQUEST_ACCEPTED) &&
               server->NumberOfConnections() == 2;
    }));
    // Whichever client the server noticed first; the two may connect in either order, so the test
    // finds out below which one it was.
    const SystemAddress excluded = atServer.senders[0];
    const uint8_t message[] = {201, 9};
    ASSERT_TRUE(server->Send(message, sizeof(message), kHighPacketPriority, kReliableOrdered, 0, excluded, true));
    atFirst.packets.clear();
    atSecond.packets.clear();
    // The result is not checked here: if no copy arrives, the total below is 0 and fails.
    PumpUntil({server.get(), first.get(), second.get()}, {&atServer, &atFirst, &atSecond},
              [&] { return atFirst.packets.size() + atSecond.packets.size() >= 1; });
    // Long enough for a wrongly sent copy to arrive too.
    PumpUntil({server.get(), first.get(), second.get()}, {&atServer, &atFirst, &atSecond}, [] { return false; }, false, 200);
    // One copy in total shows that the excluded client got none; the port comparison then shows
    // that the right one got it.
    EXPECT_EQ(atFirst.packets.size() + atSecond.packets.size(), 1u);
    const bool firstExcluded = first->GetInternalAddress().port == excluded.port;
    EXPECT_EQ((firstExcluded ? atSecond : atFirst).packets.size(), 1u);
}

// Owns copies of the name and bytes, so a test can look at a call after its handler has returned.
struct Call
{
    std::string name;
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    uint64_t time = 0;
};
std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}
// Rounds the bits up to whole bytes: 33 bits give (33 + 7) / 8 = 5.
void RecordCall(RPCParameters* parameters)
{
    Call call;
    call.name = parameters->functionName;
    call.bits = parameters->numberOfBitsOfData;
    call.bytes.assign(parameters->input, parameters->input + (call.bits + 7) / 8);
    call.time = parameters->remoteTimestamp;
    Calls().push_back(call);
}

TEST_F(NetKitPeers, RPCsRunByNameWithTheirBitsAndTime)
{
    // The list is static and outlives a test, so calls of an earlier one would spoil the counts.
    Calls().clear();
    Peer server, client;
    Received atServer, atClient;
    Connected(server, client, atServer, atClient);
    server->RegisterRPC("Fire", &RecordCall);
    BitStream payload;
    payload.WriteBit(true);
    payload.WriteUInt32(0xCAFEF00D);
    ASSERT_TRUE(client->RPC("Fire", &payload, kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false, 1234));
    // Sending succeeds for a name the server does not have; it is looked up when the server
    // handles the packet.
    ASSERT_TRUE(client->RPC("Unknown", nullptr, kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false, 1));

    // Without dispatch the call arrives as a packet for the application to hand back.
    atServer.packets.clear();
    ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient}, [&] { return atServer.packets.size() == 2; }));
    ASSERT_EQ(atServer.packets[0][0], NETKIT_RPC);
    // An empty text means that the call ran; a refusal returns its reason.
    EXPECT_EQ(server->HandleRPCPacket(atServer.packets[0].data(), atServer.packets[0].size(), atServer.senders[0]), "");
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].name, "Fire");
    EXPECT_EQ(Calls()[0].bits, 33u);
    EXPECT_EQ(Calls()[0].time, 1234u);
    // One set bit and then CAFEF00D: 1 1100101, 0 1111111, 0 1111000, 0 0000110 and 1 with seven
    // zero bits, which is E5 7F 78 06 80.
    EXPECT_EQ(Calls()[0].bytes, (std::vector<uint8_t>{0xE5, 0x7F, 0x78, 0x06, 0x80}));
    EXPECT_NE(server->HandleRPCPacket(atServer.packets[1].data(), atServer.packets[1].size(), atServer.senders[1])
                  .find("'Unknown'"),
              std::string::npos);

    // Truncated and lying records are refused with a text, never run.
    std::vector<uint8_t> truncated(atServer.packets[0].begin(), atServer.packets[0].end() - 1);
    EXPECT_NE(server->HandleRPCPacket(truncated.data(), truncated.size(), atServer.senders[0]), "");
    // Tries each shorter length from 0 up to one byte less than the record.
    for (size_t cut = 0; cut < atServer.packets[0].size(); ++cut)
        EXPECT_NE(server->HandleRPCPacket(atServer.packets[0].data(), cut, atServer.senders[0]), "");
    // Still the single call from above, so none of the cut records reached RecordCall.
    EXPECT_EQ(Calls().size(), 1u);

    // With dispatch the kit runs it itself.
    ASSERT_TRUE(client->RPC("Fire", &payload, kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false, 5));
    // The last argument makes Receive dispatch RPCs, so the condition watches Calls and not the
    // packets.
    ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient}, [&] { return Calls().size() == 2; }, true));
}

// Of seven messages five are dropped with one log line each: the four single bytes and the stamped
// one that ends in a notification id. The two without a byte behind the timestamp are delivered.
TEST_F(NetKitPeers, ForgedNotificationsAreDroppedWithALine)
{
    Peer server, client;
    Received atServer, atClient;
    Connected(server, client, atServer, atClient);
    atServer.packets.clear();
    for (uint8_t forged : {uint8_t(NETKIT_CONNECTION_REQUEST_ACCEPTED), uint8_t(NETKIT_DISCONNECTION_NOTIFICATION),
                           uint8_t(NETKIT_RPC), uint8_t(0)})
        ASSERT_TRUE(client->Send(&forged, 1, kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false));
    // Behind a timestamp too: byte 9 of a longer message is its id.
    const uint8_t stamped[10] = {NETKIT_TIMESTAMP_MARKER, 0, 0, 0, 0, 0, 0, 0, 1, NETKIT_CONNECTION_LOST};
    ASSERT_TRUE(client->Send(stamped, sizeof(stamped), kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false));
    const uint8_t timestamp = NETKIT_TIMESTAMP_MARKER;
    ASSERT_TRUE(client->Send(&timestamp, 1, kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false));
    // The same bytes cut to 9: marker and time, but no id that could be refused.
    ASSERT_TRUE(client->Send(stamped, 9, kHighPacketPriority, kReliableOrdered, 0, server->GetInternalAddress(), false));
    // All seven are reliable and ordered, and the two deliverable ones were sent last, so once
    // both have arrived the five before them have been dealt with.
    ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient}, [&] { return atServer.packets.size() >= 2; }));
    EXPECT_EQ(atServer.packets, (std::vector<std::vector<uint8_t>>{{NETKIT_TIMESTAMP_MARKER},
                                                                    {stamped, stamped + 9}}));
    EXPECT_EQ(KitLog().size(), 5u);
    EXPECT_NE(KitLog()[0].find("is a kit notification number"), std::string::npos);
}

TEST_F(NetKitPeers, ClosingAndShuttingDownNotifyTheOtherSide)
{
    Peer server, client;
    Received atServer, atClient;
    Connected(server, client, atServer, atClient);
    // senders[0] is the client, from the connect notice.
    server->CloseConnection(atServer.senders[0], true);
    ASSERT_TRUE(PumpUntil({server.get(), client.get()}, {&atServer, &atClient},
                          [&] { return atClient.Has(NETKIT_DISCONNECTION_NOTIFICATION); }));
    EXPECT_FALSE(client->IsConnected(server->GetInternalAddress()));

    Peer again = Client(*server);
    Received atAgain;
    atServer.packets.clear();
    // A count of 1 also shows that the closed connection no longer takes a place.
    ASSERT_TRUE(PumpUntil({server.get(), again.get()}, {&atServer, &atAgain},
                          [&] { return atAgain.Has(NETKIT_CONNECTION_REQUEST_ACCEPTED) && server->NumberOfConnections() == 1; }));
    again->Shutdown(200);
    // Just the server is pumped, so the notice has to arrive without another Receive on the peer
    // that was shut down.
    ASSERT_TRUE(PumpUntil({server.get()}, {&atServer}, [&] { return atServer.Has(NETKIT_DISCONNECTION_NOTIFICATION); }));
    EXPECT_FALSE(again->IsActive());
}
}
